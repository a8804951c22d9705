/*
 * Connects the clock, timer and screener panels, the columns-add dialog and the clock and timer
 * settings page to the App. Body functions paint from the frame's data, link functions return true
 * when they have used up a press, key or wheel event, and the rest edits settings, workspace or
 * dialog state. Settings, workspace and instrument rows sit behind locks that can be poisoned;
 * handlers copy what they need or make their edit, let the lock go, and only then save, open
 * windows or ask for a redraw. Screener states and the columns-add state live in one
 * InfoRoomStates on the App. Hit tests, accessibility items and key handling rebuild their layout
 * from current state instead of reusing what the last paint left.
 */
#include "korvid/ui/app/info_panels.h"
#include "korvid/ui/app/panel_settings_app.h"

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/app/dialog_windows.h"
#include "korvid/ui/app/input_handlers.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/panels/clock/draw.h"
#include "korvid/ui/panels/screener/draw.h"
#include "korvid/ui/dialogs/columns_add/draw.h"
#include "korvid/ui/panels/clock/page_draw.h"
#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/panels/screener/input.h"
#include "korvid/ui/panels/timer/draw.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

using namespace trade_entry;

namespace ck = panels::clock;
namespace tm = panels::timer;

namespace {

// Whole Unix seconds from the App's clock, so a replaced clock also moves these panels. A time
// before 1970 becomes 0.
int64_t unix_now(const App& app) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(app.clock->system_now().time_since_epoch());
  return std::max<int64_t>(s.count(), 0);
}

}  // namespace

void clock_panel_body(const PanelBody& b) {
  // A frame without metrics or settings gets the placeholder, because everything below
  // dereferences both.
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  // The division drops the milliseconds: 1999 ms is still second 1, so the shown time changes on
  // whole seconds.
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  ck::clock_panel_render(b.frame.settings->clock, b.content, *b.frame.ui_metrics, now, b.main, b.text);
}

void timer_panel_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  // The background is already filled here, so a panel without a run shows as an empty panel and
  // not as old pixels.
  if (!b.panel.timer_run) return;
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  // Takes the frame's own clock and the wall second, the same pair timer_a11y_items passes, so the
  // painted and the accessible text come from one calculation.
  const tm::TimerShown shown = tm::timer_shown(*b.panel.timer_run, b.frame.settings->timer, b.frame.now, now);
  tm::timer_panel_render(shown, b.content, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

// Button 0 starts or pauses, and the log calls every other value a reset. The full duration is
// read first and the settings lock released, so the workspace write lock is never held together
// with it.
void timer_button_press(App& app, uint64_t panel_id, int button) {
  // Stays at 300000 ms, which is 5 minutes, when the settings lock is poisoned; the button still
  // works then.
  uint64_t full = 300000;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) full = tm::timer_full_ms(s->timer);
  }
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    for (auto& w : ws->windows) {
      auto p = w.panels.find(panel_id);
      // A window without the panel, or a panel without a run, is passed over. An unknown id
      // therefore changes nothing and only costs the redraw below.
      if (p == w.panels.end() || !p->second.timer_run) continue;
      tm::timer_button(*p->second.timer_run, button, full, app.clock->now());
      log::get("korvid::ui::render::app::clock_timer_ops")
          .info("clock-timer: timer panel={} button {}", panel_id, button == 0 ? "start/pause" : "reset");
    }
  }
  // Asked for after the workspace write lock has gone out of scope.
  request_redraw_all_windows(app);
}

// Takes presses on a timer panel's content and turns them into button presses. False leaves the
// press to other handlers.
bool timer_panel_mouse_down_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto hit = panel_leaf_at(app, *p.os, p.window, p.x, p.y);
  if (!hit || hit->panel.kind != model::PanelKind::Timer) return false;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  // The strip above the content is not the timer's, so a press there stays available to others.
  if (p.y < content.y) return false;
  bool candle = false;
  {
    auto s = app.handles.settings->read();
    // Candle mode changes the button layout, so the mode must be known before the rectangles are
    // made. A poisoned lock counts as not candle.
    candle = !s.poisoned() && s->timer.mode == settings::TimerMode::Candle;
  }
  const tm::TimerLayout l = tm::timer_panel_layout(content, candle);
  // Left and top edges belong to the rectangle, right and bottom do not: with x 10 and width 20, a
  // press at 10 hits and one at 30 misses. Two touching buttons can't both claim a press.
  const auto in = [&](const render::Rect& r) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; };
  if (in(l.first)) timer_button_press(app, hit->panel.id, 0);
  else if (in(l.second)) timer_button_press(app, hit->panel.id, 1);
  // A press on the content that misses both buttons is used up as well.
  return true;
}

// The accessible items of the clock with their rectangles. The list is empty when the settings
// lock is poisoned.
std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(const App& app, const render::Rect& content) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return {};
  return ck::clock_nodes(s->clock, content, unix_now(app));
}

std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(const App& app, uint64_t panel_id,
                                                                    const render::Rect& content) {
  // A copy, so that the settings lock is released before the workspace lock is taken below.
  settings::TimerSettings ts;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return {};
    ts = s->timer;
  }
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return {};
  for (const auto& w : ws->windows) {
    auto p = w.panels.find(panel_id);
    if (p == w.panels.end() || !p->second.timer_run) continue;
    // The first window that holds the panel with a run gives the answer; the workspace read lock
    // is held while the items are built.
    return tm::timer_nodes(tm::timer_shown(*p->second.timer_run, ts, app.clock->now(), unix_now(app)), content);
  }
  return {};
}

}  // namespace korvid::ui::app

// ---- the screener ----

namespace korvid::ui::app {

using namespace trade_entry;

namespace sc = panels::screener;

// Makes the shared state on first use and returns the same object afterwards. It takes a const App
// because the body functions have no other kind, yet the reference it returns can be changed. No
// lock guards it, unlike the settings and workspace handles.
InfoRoomStates& info_room_states(const App& app) {
  if (!app.info_rooms_state) app.info_rooms_state = std::make_shared<InfoRoomStates>();
  return *app.info_rooms_state;
}

// Returns a copy, and uses find so that asking about an unknown panel gives a default state
// without adding an entry. Handlers edit the copy and must store it with screener_state_put for
// the change to last.
sc::ScreenerState screener_state_of(const App& app, uint64_t panel_id) {
  const auto& all = info_room_states(app).screener;
  auto it = all.find(panel_id);
  return it == all.end() ? sc::ScreenerState{} : it->second;
}

namespace {

InfoRoomStates& rooms(const App& app) { return info_room_states(app); }

spdlog::logger& screener_log() { return log::get("korvid::ui::render::app::screener"); }

void screener_state_put(App& app, uint64_t panel_id, const sc::ScreenerState& s) { rooms(app).screener[panel_id] = s; }

// The view from fresh copies: the rows table under its read lock, then the favourites under
// the settings read lock, never both at once. Poisoned: no rows.
sc::ScreenerView screener_view(const App& app, const sc::ScreenerState& state, const render::Rect& content) {
  // Whole copies, so that filtering, sorting and layout run with no lock held.
  core::InstrumentRowsTable table;
  std::vector<std::string> favorites;
  bool ok = true;
  {
    auto t = app.handles.instrument_rows->read();
    if (t.poisoned()) ok = false;
    else table = *t;
  }
  if (ok) {
    auto s = app.handles.settings->read();
    if (s.poisoned()) ok = false;
    else favorites = s->screener.favorites;
  }
  // The layout is still built, for zero rows, so callers can hit-test the view without a special
  // case.
  if (!ok) return sc::ScreenerView{state, {}, sc::screener_layout(content, state, 0)};
  return sc::screener_build_view(state, table, favorites, content);
}

// A screener found under a point, with the content rectangle its view must be laid out for.
struct ScreenerAt {
  uint64_t panel_id = 0;
  render::Rect content;
};

// Finds the screener whose content lies under (x, y). Another kind of panel, or a point above the
// content, gives nothing, and the calling link then returns false.
std::optional<ScreenerAt> screener_at(App& app, const render::OsWindow& os, uint64_t os_id, float x, float y) {
  auto hit = panel_leaf_at(app, os, os_id, x, y);
  if (!hit || hit->panel.kind != model::PanelKind::Screener) return std::nullopt;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  if (y < content.y) return std::nullopt;
  return ScreenerAt{hit->panel.id, content};
}

void screener_open_row(App& app, const sc::ScreenerRow& row) {
  // Stays empty when settings can't be read; the chart is opened all the same, without a chosen
  // connection.
  std::optional<settings::AccountRef> conn;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) conn = binance_connection_for_source(*s, static_cast<core::MarketSource>(row.source()));
  }
  screener_log().info("screener: opening chart {} ({})", row.symbol(), sc::source_name(row.source()));
  new_panel(app, model::PanelKind::Chart, row.symbol(), conn);
}

void screener_toggle_favourite(App& app, const sc::ScreenerRow& row) {
  {
    // The write lock covers the toggle alone and is released before the save is called.
    auto s = app.handles.settings->write();
    if (s.poisoned()) return;
    sc::screener_key_toggle(s->screener.favorites, row.source(), row.symbol());
  }
  // A failed save is only logged. The toggle stays in memory, so the list shows it for as long as
  // the program runs.
  if (Status st = save_settings_now(app); !st) screener_log().warn("screener: favourite not saved: {}", st.error().message);
  screener_log().info("screener: favourite {} {} toggled", row.symbol(), sc::source_name(row.source()));
}

// Runs what the room's outcome asks; whether it was handled.
bool screener_outcome(App& app, const sc::ScreenerView& v, const sc::ScreenerOutcome& o) {
  // Row numbers are checked against the view the outcome was made from: with 12 rows, 0 to 11 pass
  // and 12 is dropped. The view is a copy, so toggling a favourite here can't shift the row that
  // the next line opens.
  if (o.toggle_favourite && *o.toggle_favourite < v.rows.size()) screener_toggle_favourite(app, v.rows[*o.toggle_favourite]);
  if (o.open_row && *o.open_row < v.rows.size()) screener_open_row(app, v.rows[*o.open_row]);
  // An outcome can be handled without a redraw; one that was not handled never causes one here.
  if (o.handled && o.redraw) request_redraw_all_windows(app);
  return o.handled;
}

}  // namespace

void screener_panel_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings || !b.frame.instrument_rows) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  const App* app = app_of(b.frame);
  // Without an App behind the frame the panel is still drawn, from a default state.
  const sc::ScreenerState state = app ? screener_state_of(*app, b.panel.id) : sc::ScreenerState{};
  sc::ScreenerRowsCache scratch;
  // The cache is kept per panel from one frame to the next and is created on the first one. The
  // scratch cache serves a frame without an App and is gone when this returns.
  sc::ScreenerRowsCache& cache = app ? info_room_states(*app).screener_rows[b.panel.id] : scratch;
  sc::screener_frame(state, cache, *b.frame.instrument_rows, b.frame.settings->screener.favorites, b.content,
                     b.frame.popup_rect, *b.frame.ui_metrics, b.main, b.text);
}

// Runs a press in steps: copy the state, build the view, find what was hit, let the press edit the
// copy, store it, then carry out the outcome.
bool screener_click_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto at = screener_at(app, *p.os, p.window, p.x, p.y);
  if (!at) return false;
  sc::ScreenerState state = screener_state_of(app, at->panel_id);
  const sc::ScreenerView v = screener_view(app, state, at->content);
  const sc::ScreenerHit hit = sc::screener_hit(v.layout, p.x, p.y);
  screener_log().debug("screener click ({},{}) section={} rows={} hit={}", p.x, p.y, sc::section_name(state.section),
                       v.rows.size(), sc::hit_text(hit));
  // Remembered because a press may change the search focus and still report itself as not handled.
  // Storing only handled presses would lose that change.
  const bool focused = state.search_focused;
  const sc::ScreenerOutcome o = sc::screener_press(state, v, hit, p.x, app.clock->now());
  if (o.handled || focused != state.search_focused)
    screener_state_put(app, at->panel_id, state);
  // Runs after the state is stored, so whatever the outcome opens or redraws meets the new state.
  return screener_outcome(app, v, o);
}

// Opens the context menu of the row under the press. A press on no row returns false and leaves an
// open menu alone.
bool screener_row_menu_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto at = screener_at(app, *p.os, p.window, p.x, p.y);
  if (!at) return false;
  const sc::ScreenerView v = screener_view(app, screener_state_of(app, at->panel_id), at->content);
  const std::optional<size_t> row = sc::screener_menu_row(v, p.x, p.y);
  if (!row) return false;
  // Names the instrument by symbol and source, not by row number, since the rows may be sorted
  // anew while the menu is open.
  ContextMenuTarget target;
  target.kind = ContextMenuTarget::Kind::ScreenerRow;
  target.instrument = v.rows[*row].symbol();
  target.source = static_cast<core::MarketSource>(v.rows[*row].source());
  // The frame's text context comes first, then the one kept for measuring. With neither, an empty
  // function is passed and the width is found without measuring.
  render::TextContext* text = app.frame_text ? app.frame_text.get() : app.measure_text.get();
  const float size = app.ui_metrics.font_size_normal;
  const float w = sc::screener_menu_width(text ? std::function<float(std::string_view)>([&](std::string_view s) {
    return render::text_width_cached(*text, s, size);
  }) : nullptr);
  MenuPopup menu;
  menu.os_window = p.window;
  menu.panel_id = at->panel_id;
  for (std::string_view label : sc::kScreenerRowMenu) menu.rows.emplace_back(label);
  const auto [lw, lh] = render::window_inner_size_logical(*p.os);
  // Placed by the full height, 22 for each row, so three labels ask for 66, within a rectangle the
  // size of the window in logical units.
  const render::Rect placed =
      dock::popup_place_in_rect(p.x, p.y, w, 22 * static_cast<float>(menu.rows.size()), render::Rect{0, 0, lw, lh});
  // Keeps only the position and the width from the placing; the height is stored as 0.
  menu.placed = render::Rect{placed.x, placed.y, w, 0};
  // Captures by value, because the press and the local target are gone by the time a row is
  // clicked. The App comes in as an argument.
  menu.on_row = [window = p.window, panel = at->panel_id, target](App& a, size_t r) {
    ContextMenuAction action;
    action.kind = ContextMenuAction::Kind::Screener;
    // The row number itself is the action's code, so the order of kScreenerRowMenu must agree with
    // what context_menu_click expects.
    action.open_as = static_cast<uint8_t>(r);
    context_menu_click(a, window, panel, target, action);
  };
  // Drops any open popup menu, so that it doesn't stay up beside the new context menu.
  app.popup_menu.reset();
  app.context_menu = std::move(menu);
  screener_log().info("screener: menu for {} ({})", target.instrument, sc::source_name(v.rows[*row].source()));
  request_redraw(app, p.window);
  return true;
}

// Edits the stored states in place, with no copy to put back. It returns nothing, so the press
// goes on to the other handlers.
void screener_search_blur(App& app, const PressContext& p) {
  auto& all = rooms(app).screener;
  // Most presses come while no search has the focus; this leaves before the hit test is made.
  if (std::none_of(all.begin(), all.end(), [](const auto& e) { return e.second.search_focused; })) return;
  // The screener pressed decides for itself (its field keeps the focus); every other loses it.
  const std::optional<ScreenerAt> at = p.os ? screener_at(app, *p.os, p.window, p.x, p.y) : std::nullopt;
  for (auto& [id, st] : all)
    if (!at || at->panel_id != id) st.search_focused = false;
}

// Keys go to the screener under the pointer, whether or not its search has the focus.
bool screener_key_link(App& app, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed || !k.os) return false;
  const sc::ScreenerKey key = sc::screener_key_of(*k.event);
  // A key the screener has no use for leaves early, before any panel is looked up or any rows are
  // copied.
  if (key == sc::ScreenerKey::Other) return false;
  auto at = screener_at(app, *k.os, k.window, k.os->cursor[0], k.os->cursor[1]);
  if (!at) return false;
  sc::ScreenerState state = screener_state_of(app, at->panel_id);
  const sc::ScreenerView v = screener_view(app, state, at->content);
  const sc::ScreenerOutcome o = sc::screener_key(state, v, key);
  if (o.handled) screener_state_put(app, at->panel_id, state);
  return screener_outcome(app, v, o);
}

bool screener_text_link(App& app, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed) return false;
  // The focused search takes the typing wherever the pointer is, so no letter reaches a hotkey.
  std::optional<uint64_t> focused;
  // Goes through all entries without stopping, so if more than one were focused the last in map
  // order would win.
  for (const auto& [id, r] : rooms(app).screener)
    if (r.search_focused) focused = id;
  if (!focused) return false;
  // Stands in when the focused panel is not in this window. The typing still gets a view to work
  // on, only with a 1 by 1 layout.
  render::Rect content{0, 0, 1, 1};
  if (k.os)
    if (auto r = panel_rect_in_window(app, *k.os, k.window, *focused)) content = *r;
  sc::ScreenerState state = screener_state_of(app, *focused);
  const sc::ScreenerView v = screener_view(app, state, content);
  const sc::ScreenerOutcome o = sc::screener_text(state, v, *k.event, app.modifiers);
  if (o.handled) screener_state_put(app, *focused, state);
  return screener_outcome(app, v, o);
}

// Scrolls the panel the caller names, without a hit test. A panel that is not in this window is
// left as it was.
void screener_wheel_at(App& app, const render::OsWindow& os, uint64_t os_window, uint64_t panel_id, float lines) {
  auto content = panel_rect_in_window(app, os, os_window, panel_id);
  if (!content) return;
  sc::ScreenerState state = screener_state_of(app, panel_id);
  const sc::ScreenerView v = screener_view(app, state, *content);
  // The row count and page size come from the view just built, so they fit the present filter and
  // panel size.
  sc::screener_wheel(state, lines, v.rows.size(), sc::screener_page(v.layout));
  screener_state_put(app, panel_id, state);
  request_redraw(app, os_window);
}

// Moves a dragged column after the pointer, straight in the stored state. Entries without a drag
// are skipped and cause no redraw.
void screener_drag_step(App& app, const render::OsWindow& os, uint64_t os_window) {
  if (!app.left_button_down) return;
  for (auto& [id, r] : rooms(app).screener) {
    if (!r.drag_column) continue;
    sc::screener_drag_to(r, os.cursor[0]);
    request_redraw(app, os_window);
  }
}

// Ends the drag in all screeners, wherever the button is let go, and returns false so that other
// release handlers still run.
bool screener_release_link(App& app, const PressContext&) {
  for (auto& [id, r] : rooms(app).screener) r.drag_column.reset();
  return false;
}

std::vector<std::pair<std::string, render::Rect>> screener_a11y_items(const App& app, uint64_t panel_id,
                                                                       const render::Rect& content) {
  return sc::screener_nodes(screener_view(app, screener_state_of(app, panel_id), content));
}

}  // namespace korvid::ui::app

// ---- the columns-add dialog ----

namespace korvid::ui::app {

using namespace trade_entry;

namespace ca = dialogs::columns_add;

namespace {

spdlog::logger& columns_add_log() { return log::get("korvid::ui::render::app::columns_add"); }

// The log name of a panel kind number: 2 gives "Chart", and 7 or more gives "Other". The array
// order must follow the kind numbers.
std::string_view kind_type_name(uint8_t kind) {
  static constexpr std::string_view kNames[] = {"Dom", "Tape", "Chart", "Heatmap", "BubbleDom", "Trading", "Clock"};
  return kind < std::size(kNames) ? kNames[kind] : "Other";
}

// The dialog's OS window when its panel is the one this window shows.
bool columns_add_in_window(App& app, uint64_t os_window) {
  // A true result also means the dialog state is set. The click and wheel links rely on that when
  // they dereference it without another check.
  if (!rooms(app).columns_add) return false;
  auto p = dialog_panel_in_window(app, os_window, model::PanelKind::Columns);
  return p && *p == rooms(app).columns_add->panel;
}

size_t columns_add_count(const App& app) { return rooms(app).columns_add ? ca::columns_add_rows(*rooms(app).columns_add).size() : 0; }

}  // namespace

// Raises the dialog if it is already open, otherwise adds a window and records its state. The
// state holds the id of the new panel, so it can only be written once the window has been added.
void open_columns_add_dialog(App& app, ca::ColumnsAddMode mode, uint8_t kind, std::optional<uint64_t> target) {
  const std::string_view word = ca::columns_add_log_word(mode);
  // A window counts as the open dialog only when its panel is the one the state records. Any other
  // case goes on to add a window.
  if (auto found = dialog_window_find(app, model::PanelKind::Columns, columns_add_log(), {});
      found && rooms(app).columns_add && rooms(app).columns_add->panel == found->second) {
    columns_add_log().info("{} add: window focused type={}", word, kind_type_name(kind));
    dialog_window_raise(app, found->first);
    return;
  }
  auto id = dialog_window_add(app, ca::columns_add_title(mode, kind), model::PanelKind::Columns, columns_add_log(),
                              "columns add: not opened: workspace lock poisoned");
  // Without an id nothing was opened, and the state stays as it was.
  if (!id) return;
  {
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        if (auto p = w.panels.find(*id); p != w.panels.end())
          p->second.target_kind = static_cast<model::PanelKind>(kind);
  }
  rooms(app).columns_add = ca::ColumnsAddState{*id, target, std::nullopt, 0, mode, kind};
  columns_add_log().info("{} add: window opened type={} source={}", word, kind_type_name(kind),
                         target ? std::to_string(*target) : std::string("none"));
  request_redraw_all_windows(app);
}

// Picks the dialog by the kind of the target panel: a chart gets indicators, a tape or DOM gets
// columns.
void open_columns_add_for_panel(App& app, uint64_t target) {
  std::optional<model::PanelKind> kind;
  // Target 0 means no panel and is not looked up.
  if (target != 0)
    if (auto p = panel_copy(app, target)) kind = p->kind;
  using K = model::PanelKind;
  if (kind == K::Chart) return open_columns_add_dialog(app, ca::ColumnsAddMode::Indicators, 2, target);
  if (kind == K::Tape) return open_columns_add_dialog(app, ca::ColumnsAddMode::Columns, 1, target);
  if (kind == K::Dom) return open_columns_add_dialog(app, ca::ColumnsAddMode::Columns, 0, target);
  // Everything else lands here, including target 0 and a panel that no longer exists: the clock's
  // exchange list, which needs no target.
  open_columns_add_dialog(app, ca::ColumnsAddMode::Exchanges, ca::kClockKind, std::nullopt);
}

// Applies the selected row and returns whether anything changed. With a target panel it adds a
// catalogue entry; in Exchanges mode it toggles an exchange of the clock and saves the settings.
bool apply_columns_add(App& app) {
  if (!rooms(app).columns_add || !rooms(app).columns_add->selected) return false;
  // Refers into the shared state, so the dialog must not be closed while this runs. The callers
  // close it after the return.
  const ca::ColumnsAddState& st = *rooms(app).columns_add;
  const auto rows = ca::columns_add_rows(st);
  // The rows are built anew, so an old selection may point past the end; with 5 rows, 5 is
  // refused.
  if (*st.selected >= rows.size()) return false;
  if (st.mode != ca::ColumnsAddMode::Exchanges) {
    // Only a row with flag 0 can be applied, the same test the click makes before it selects one.
    if (!st.target || rows[*st.selected].flag != 0) return false;
    const bool added = panel_add_from_catalog(app, *st.target, ca::columns_add_catalog(st), rows[*st.selected].id);
    columns_add_log().info("{} add: {} added={}", ca::columns_add_log_word(st.mode), rows[*st.selected].id, added);
    return added;
  }
  const auto e = ca::columns_add_exchange(rows[*st.selected].id);
  if (!e || rows[*st.selected].flag != 0) return false;
  bool changed = false;
  {
    // The lock ends with this block, ahead of the save and the redraw.
    auto s = app.handles.settings->write();
    if (s.poisoned()) return false;
    changed = ca::clock_exchange_toggle(s->clock.exchanges, *e);
  }
  if (!changed) return false;
  // The exchange is already toggled in memory, so a failed save is logged and the call still
  // reports success.
  if (Status saved = save_settings_now(app); !saved)
    columns_add_log().warn("clock exchanges save: {}", saved.error().message);
  log::get("korvid::ui::render::app::clock_timer_ops").info("clock-exchanges: {} toggled", panels::clock::exchange_info(*e).code);
  request_redraw_all_windows(app);
  return true;
}

void close_columns_add_dialog(App& app) {
  if (!rooms(app).columns_add) return;
  // Copied out first, because the reset below destroys the state that holds it.
  const uint64_t panel = rooms(app).columns_add->panel;
  rooms(app).columns_add.reset();
  auto found = dialog_window_find(app, model::PanelKind::Columns, columns_add_log(), {});
  // Closes the window only when its panel is the one the state named. A second call finds no state
  // and returns at the top.
  if (found && found->second == panel) close_panel(app, panel, found->first);
  request_redraw_all_windows(app);
}

void columns_add_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  // A columns panel that the state doesn't name gets the placeholder, as happens between adding
  // the window and recording the state.
  if (!app || !b.frame.ui_metrics || !b.frame.settings || !rooms(*app).columns_add || rooms(*app).columns_add->panel != b.panel.id)
    return panel_placeholder_body(b);
  ca::columns_add_render(*rooms(*app).columns_add, b.frame.settings->clock, b.content, *b.frame.ui_metrics, b.frame.pointer[0],
                         b.frame.pointer[1], b.main, b.text);
}

bool columns_add_click_link(App& app, const PressContext& p) {
  if (!p.os || !columns_add_in_window(app, p.window)) return false;
  auto rect = panel_rect_in_window(app, *p.os, p.window, rooms(app).columns_add->panel);
  if (!rect) return false;
  const ca::ColumnsAddHit hit = ca::columns_add_hit(*rooms(app).columns_add, *rect, columns_add_count(app), p.x, p.y);
  columns_add_log().info("{} add: click hit={}", ca::columns_add_log_word(rooms(app).columns_add->mode), ca::hit_text(hit));
  switch (hit.kind) {
    case ca::HitKind::SelectEntry: {
      const auto rows = ca::columns_add_rows(*rooms(app).columns_add);
      // A flagged row can't be selected, but the press on it is still used up.
      if (hit.index < rows.size() && rows[hit.index].flag == 0) rooms(app).columns_add->selected = hit.index;
      break;
    }
    case ca::HitKind::Add:
      // The exchanges stay open so that more can be toggled.
      if (apply_columns_add(app) && rooms(app).columns_add && rooms(app).columns_add->mode != ca::ColumnsAddMode::Exchanges)
        close_columns_add_dialog(app);
      break;
    case ca::HitKind::Cancel: close_columns_add_dialog(app); break;
    case ca::HitKind::Inside: break;
    // Leaves before the redraw, so that other handlers can have the press.
    case ca::HitKind::Outside: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool columns_add_key_link(App& app, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed || !columns_add_in_window(app, k.window)) return false;
  if (k.event->named == kit::NamedKey::Escape) {
    close_columns_add_dialog(app);
    return true;
  }
  // Enter with nothing selected, or with nothing changed, is not used up, and the dialog stays
  // open.
  if (k.event->named == kit::NamedKey::Enter && apply_columns_add(app)) {
    close_columns_add_dialog(app);
    return true;
  }
  return false;
}

bool columns_add_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  if (!columns_add_in_window(app, os_window)) return false;
  auto rect = panel_rect_in_window(app, os, os_window, rooms(app).columns_add->panel);
  // From here on the wheel belongs to the dialog even when nothing can scroll, so it never reaches
  // what is behind it.
  if (!rect) return true;
  const size_t visible = ca::columns_add_layout(*rect).visible, count = columns_add_count(app);
  if (steps == 0) return true;
  const size_t old = ca::columns_add_wheel_step(*rooms(app).columns_add, steps, count, visible);
  columns_add_log().info("columns-add wheel: lines={} step={} len={} visible={} scroll={}", steps, steps > 0 ? -3 : 3,
                         count, visible, old);
  request_redraw(app, os_window);
  return true;
}

}  // namespace korvid::ui::app

// ---- the clock and timer settings page ----

namespace korvid::ui::app {

using namespace trade_entry;

namespace {

spdlog::logger& clock_ops_log() { return log::get("korvid::ui::render::app::clock_timer_ops"); }

// Returns the workspace window id and the panel id of the first settings page for this kind. The
// first is not an OS window id; the caller has to map it.
std::optional<std::pair<uint64_t, uint64_t>> find_page_of_kind(App& app, model::PanelKind target) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels)
      if (p.kind == model::PanelKind::PanelSettings && p.target_kind == target) return std::make_pair(w.id, id);
  return std::nullopt;
}

// The modes as plain numbers for the page's layout and hit test. When ok is false the zeros mean
// nothing and callers must drop them.
std::pair<uint8_t, uint8_t> page_modes(App& app, bool& ok) {
  auto s = app.handles.settings->read();
  ok = !s.poisoned();
  if (!ok) return {0, 0};
  return {static_cast<uint8_t>(s->clock.mode), static_cast<uint8_t>(s->timer.mode)};
}

}  // namespace

// Raises the open page for this kind of panel, or opens one. Clock and timer each have their own
// page, shared by all panels of that kind; other kinds are ignored.
void clock_timer_open_settings(App& app, uint64_t panel_id) {
  auto panel = panel_copy(app, panel_id);
  if (!panel || (panel->kind != model::PanelKind::Clock && panel->kind != model::PanelKind::Timer)) return;
  const bool clock = panel->kind == model::PanelKind::Clock;
  if (auto found = find_page_of_kind(app, panel->kind)) {
    // Searches the map from OS window to workspace window backwards. If no OS window shows the
    // page found, a new one is opened below.
    for (const auto& [os_id, wid] : app.windows.workspace_of)
      if (wid == found->first) return dialog_window_raise(app, os_id);
  }
  auto id = dialog_window_add(app, clock ? "Настройки: Часы" : "Настройки: Таймер", model::PanelKind::PanelSettings,
                              clock_ops_log(), "clock-timer settings not opened: workspace lock poisoned");
  if (!id) return;
  {
    auto ws = app.handles.workspace->write();
    // The target kind is what tells this page from other settings panels. Without it neither
    // find_page_of_kind nor clock_settings_target_kind would recognise the page.
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        if (auto p = w.panels.find(*id); p != w.panels.end()) p->second.target_kind = panel->kind;
  }
  clock_ops_log().info("clock-timer: {} settings window opened (panel_id={})", clock ? "Clock" : "Timer", *id);
  request_redraw_all_windows(app);
}

// The page is alone in its window, so the window's settings panel is the page when its target is.
std::optional<uint64_t> find_clock_settings_panel(App& app, uint64_t os_window) {
  auto id = dialog_panel_in_window(app, os_window, model::PanelKind::PanelSettings);
  if (!id || clock_settings_target_kind(app, *id) == 255) return std::nullopt;
  return id;
}

// Gives the page's target kind, or 255 when the panel is missing, is no settings panel, or is
// aimed at something other than a clock or timer.
uint8_t clock_settings_target_kind(App& app, uint64_t panel_id) {
  auto p = panel_copy(app, panel_id);
  if (!p || p->kind != model::PanelKind::PanelSettings) return 255;
  const auto t = static_cast<uint8_t>(p->target_kind);
  return t == ck::kPageClock || t == ck::kPageTimer ? t : 255;
}

// Makes one edit, saves it, and sets the timers back if the edit changed the timer interval.
void clock_timer_apply_setting(App& app, uint8_t code) {
  uint32_t before = 0;
  {
    // The interval is read before the edit, because the edit only reports that something changed,
    // not what.
    auto s = app.handles.settings->read();
    if (!s.poisoned()) before = s->timer.interval_sec;
  }
  bool changed = false;
  {
    auto s = app.handles.settings->write();
    if (s.poisoned()) {
      clock_ops_log().warn("clock-timer settings not applied: settings lock poisoned");
      return;
    }
    changed = ck::clock_timer_settings_edit(code, *s);
  }
  // An edit without effect is not saved, does not touch the timers and asks for no redraw.
  if (!changed) return;
  if (Status saved = save_settings_now(app); !saved) clock_ops_log().warn("clock-timer settings save: {}", saved.error().message);
  std::optional<uint32_t> after;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) after = s->timer.interval_sec;
  }
  // Going from 60 to 300 seconds sets every timer idle, while changing the mode at an unchanged 60
  // leaves running timers alone. If the lock can't be read again, no timer is touched.
  if (after && *after != before) {
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        for (auto& [id, p] : w.panels)
          if (p.timer_run) {
            // Phase and start time go together, so no start measured against the old interval is
            // left behind.
            p.timer_run->phase = model::TimerRun::Phase::Idle;
            p.timer_run->started.reset();
          }
  }
  request_redraw_all_windows(app);
  clock_ops_log().info("clock-timer: setting {} applied", ck::clock_timer_setting_name(code));
}

// Finds what was pressed on the page and carries it out. False means the press missed the page or
// its state could not be read.
bool clock_settings_click(App& app, uint64_t os_window, const render::Rect& page, float x, float y) {
  auto panel = find_clock_settings_panel(app, os_window);
  if (!panel) return false;
  const uint8_t target = clock_settings_target_kind(app, *panel);
  if (target == 255) return false;
  bool ok = false;
  // The modes decide how the page is laid out, so the hit test needs the same ones
  // clock_page_items uses.
  const auto [cm, tmode] = page_modes(app, ok);
  if (!ok) return false;
  const uint8_t hit = ck::clock_timer_settings_hit(target, cm, tmode, ck::clock_timer_page_rects(page), x, y);
  if (hit == ck::kHitOutside) return false;
  if (hit == ck::kHitExchanges) open_columns_add_dialog(app, ca::ColumnsAddMode::Exchanges, ca::kClockKind, std::nullopt);
  else if (hit == ck::kHitClose) {
    close_panel(app, *panel, os_window);
  } else if (hit < ck::kHitClose) {
    // Hit codes below kHitClose are the setting codes themselves and are passed on unchanged. A
    // code that fits no branch is used up without effect.
    clock_timer_apply_setting(app, hit);
  }
  return true;
}

bool clock_settings_mouse_down_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto panel = find_clock_settings_panel(app, p.window);
  if (!panel) return false;
  auto page = panel_rect_in_window(app, *p.os, p.window, *panel);
  if (!page) return false;
  return clock_settings_click(app, p.window, *page, p.x, p.y);
}

bool close_settings_in_window_link(App& app, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed || k.event->named != kit::NamedKey::Escape) return false;
  // Escape closes only a clock or timer page here; in other windows the key is left to the next
  // handler.
  auto panel = find_clock_settings_panel(app, k.window);
  if (!panel) return false;
  close_panel(app, *panel, k.window);
  return true;
}

void clock_timer_page_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  ck::clock_timer_settings_render(static_cast<uint8_t>(b.panel.target_kind), *b.frame.settings, b.content,
                                  *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

std::vector<std::pair<std::string, render::Rect>> clock_page_items(App& app, uint64_t panel_id, const render::Rect& page) {
  const uint8_t target = clock_settings_target_kind(app, panel_id);
  bool ok = false;
  const auto [cm, tmode] = page_modes(app, ok);
  std::vector<std::pair<std::string, render::Rect>> out;
  // The rectangles below mean something only for a known target with readable modes, so anything
  // else gives an empty list.
  if (target == 255 || !ok) return out;
  // Built from the same page rectangles as the click's hit test, so each accessible item lies
  // where a press would find it.
  for (auto& item : ck::clock_timer_settings_layout(target, cm, tmode, ck::clock_timer_page_rects(page)))
    out.emplace_back(std::move(item.text), item.rect);
  return out;
}

}  // namespace korvid::ui::app
