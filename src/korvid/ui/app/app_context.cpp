// The App's side of the room contract: each call is the App's own routine of that name.
#include <utility>

#include <SDL.h>

#include "korvid/common/config_dir.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dialogs/columns_add/catalog.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/panels/dom/price_note.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/adapters/binance/key_check.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/util/log.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/kit/text_fit.h"

namespace korvid::ui::app {
namespace {

spdlog::logger& context_log() { return log::get("korvid::ui::render::app::context"); }
spdlog::logger& settings_log() { return log::get("korvid::ui::render::app::settings"); }

// The indicators tab's names live with the chart and the add dialog.
void set_indicator_names(App& app) {
  // indicator_names() hands out a reference to one shared set of callbacks, so this writes
  // straight into what the settings dialog reads. open_dialog runs it each time before it opens a
  // panel settings window; running it again only stores the same lambdas and pointer.
  dialogs::panel_settings::IndicatorNames& n = dialogs::panel_settings::indicator_names();
  n.label = [](const settings::IndicatorConfig& c) { return panels::chart::indicator_label(c); };
  // The catalogue lists its kinds in kind order.
  n.title = [](settings::IndicatorKind k) {
    const auto items = dialogs::columns_add::indicator_catalog().items();
    // The kind's number is used as the index, so kind 2 reads items[2]. A kind at or past the end,
    // such as 12 in a list of 12, gives an empty title instead of a read out of bounds. Reordering
    // the catalogue without the enum would mix up the titles.
    const auto i = static_cast<size_t>(k);
    return i < items.size() ? items[i].title : std::string();
  };
  n.color = [](settings::IndicatorKind k, const render::UiMetrics& m) {
    return panels::chart::indicator_default_color(k, m);
  };
  // Only the address is kept, so the dialog sees later changes to ui_metrics, and the App has to
  // outlive every use of these names.
  n.metrics = &app.ui_metrics;
}

// The OS window showing the dialog panel, when that panel is the open one of its kind.
std::optional<uint64_t> dialog_os_window(App& app, model::PanelKind kind, uint64_t panel_id) {
  // The lookup answers with a pair: the OS window first, the dialog's panel second. The panel is
  // compared as well, so that an outdated id does not reach a newer window of the same kind: with
  // panel 9 open, asking for panel 7 gives nullopt.
  auto found = dialog_window_find(app, kind, context_log(), {});
  if (!found || found->second != panel_id) return std::nullopt;
  return found->first;
}

}  // namespace

dialogs::columns_add::ColumnsAddRoom& columns_add_room(const DialogsState& dialogs_state) {
  // The room is made on first use and the same one is returned from then on, so the dialog's state
  // lasts between calls. It is stored through a const reference, so the member has to stay
  // assignable from const code. The returned reference is good for as long as that pointer is not
  // replaced.
  if (!dialogs_state.columns_add_state) dialogs_state.columns_add_state = std::make_shared<dialogs::columns_add::ColumnsAddRoom>();
  return *dialogs_state.columns_add_state;
}

kit::UiHandles& App::shared_handles() { return handles; }
dock::DockState& App::dock_views() { return panel_views; }
const Clock& App::time_source() const { return *clock; }
uint32_t App::held_modifiers() const { return modifiers; }
input::Clipboard& App::text_clipboard() { return *clipboard; }
const std::filesystem::path& App::config_directory() const { return config_dir; }
void App::redraw(uint64_t os_window) { request_redraw(*this, os_window); }
void App::redraw_all() { request_redraw_all_windows(*this); }
// The App's saves (roll/persistence.h): here, so that the persistence code needs only the stores.
namespace {
// A failing save shows in the status bar until one succeeds.
Status note_settings_save(App& app, Status st) {
  // Success becomes an empty value, so both outcomes can be compared with the stored one. Two good
  // saves in a row change nothing. A failure after them stores its message and redraws, the same
  // message again does not redraw, and the next good save clears it and redraws once more.
  std::optional<std::string> now = st ? std::nullopt : std::optional<std::string>(st.error().message);
  if (now != app.settings_save_failed) {
    app.settings_save_failed = std::move(now);
    request_redraw_all_windows(app);
  }
  // A key file the save set aside or could not read is named now, not at the next tick.
  set_aside_notice_show(app, app, common::config_dir_of(app.config_dir));
  // The status goes back unchanged, so callers can still log the error or test it; showing it in
  // the status bar does not use it up.
  return st;
}
}  // namespace

// The inner call is not recursion: its argument list picks the overload that takes the stores, the
// directory and the writer. Code that holds an App should come through here, or a failed save
// never reaches the status bar.
Status save_workspace(App& app) {
  return note_settings_save(
      app, save_workspace(*app.handles.workspace, *app.handles.settings, app.config_dir, app.settings_writer));
}
Status save_settings_now(App& app) {
  return note_settings_save(app, save_settings_now(*app.handles.settings, app.config_dir, app.settings_writer));
}

Status App::save_settings() { return save_settings_now(*this); }
void App::resubscribe() { sync_subscriptions(*this, *this); }

// True means that the kind has a dialog here and its open routine was called, not that a window is
// now on screen. The target is handed on only where a dialog works on something given; Connections
// and GlobalSettings ignore it.
bool App::open_dialog(model::PanelKind kind, uint64_t target) {
  switch (kind) {
    case model::PanelKind::Connections: dialogs::connections::connections_window_open(*this, connections_room); return true;
    case model::PanelKind::ConnectionSettings:
      dialogs::connection_settings::connection_settings_open(*this, connection_settings_room, target);
      return true;
    case model::PanelKind::InstrumentPicker:
      dialogs::instrument_picker::instrument_picker_open_for_panel(*this, instrument_picker_room, target);
      return true;
    case model::PanelKind::AccountPicker:
      dialogs::account_picker::account_picker_open_for_panel(*this, account_picker_room, target);
      return true;
    case model::PanelKind::Columns:
      dialogs::columns_add::open_columns_add_for_panel(*this, columns_add_room(*this), target);
      return true;
    case model::PanelKind::PanelSettings:
      // The names go in before the window opens, so that its indicators tab has its labels, titles
      // and colours from the first frame.
      set_indicator_names(*this);
      dialogs::panel_settings::panel_settings_open(*this, panel_settings_room, target);
      return true;
    case model::PanelKind::DrawingProperties:
      dialogs::drawing_properties::drawing_properties_open(*this, drawing_properties_room, target);
      return true;
    case model::PanelKind::GlobalSettings:
      dialogs::global_settings::open_global_settings(*this, dialog_rooms(*this));
      return true;
    default: return false;
  }
}

// Closes the dialog of this kind only when panel_id is the one that is open. Kinds without a case,
// drawing properties and global settings among them, return false even when such a window is open,
// so they have to be closed by another route.
bool App::close_dialog(model::PanelKind kind, uint64_t panel_id) {
  // Panel settings go first because their room keeps a map of several windows, each with its own
  // target, while the lookup below deals with one open window per kind.
  if (kind == model::PanelKind::PanelSettings)
    return dialogs::panel_settings::panel_settings_close(*this, panel_settings_room, panel_id);
  const std::optional<uint64_t> os = dialog_os_window(*this, kind, panel_id);
  if (!os) return false;
  switch (kind) {
    case model::PanelKind::Connections:
      dialogs::connections::connections_window_close(*this, connections_room, panel_id, *os);
      return true;
    case model::PanelKind::ConnectionSettings:
      dialogs::connection_settings::connection_settings_close(*this, connection_settings_room, panel_id, *os,
                                                              std::nullopt);
      return true;
    case model::PanelKind::InstrumentPicker:
      dialogs::instrument_picker::instrument_picker_close(*this, instrument_picker_room, panel_id);
      return true;
    case model::PanelKind::AccountPicker:
      dialogs::account_picker::account_picker_close(*this, account_picker_room, panel_id);
      return true;
    case model::PanelKind::Columns:
      // Finding the OS window is not enough here: the room must also hold an open dialog for this
      // very panel. Otherwise the close, which takes no panel id, would act on a dialog the caller
      // did not name.
      if (const auto& open = columns_add_room(*this).columns_add; !open || open->panel != panel_id) return false;
      dialogs::columns_add::close_columns_add_dialog(*this, columns_add_room(*this));
      return true;
    default: return false;
  }
}

std::optional<render::Rect> App::panel_rect_in(const render::OsWindow& os, uint64_t os_window, uint64_t panel_id) {
  return panel_rect_in_window(*this, os, os_window, panel_id);
}

void App::show_notice(std::string title, std::vector<std::string> lines, uint64_t ms) {
  timed_notice_show(*this, *this, std::move(title), std::move(lines), ms);
}

bool App::open_color_picker(std::optional<uint64_t> panel, kit::ColorTarget target, uint32_t initial) {
  return dialogs::color_picker::open_color_picker(*this, color_picker_room, panel, target, initial);
}
bool App::open_color_picker_for_setting(uint64_t panel, kit::ColorTarget target) {
  return dialogs::color_picker::open_color_picker_for_setting(*this, color_picker_room, panel, target);
}
const render::UiMetrics& App::theme_metrics() const { return ui_metrics; }
void App::theme_changed() { refresh_ui_metrics(*this); }
uint32_t App::indicator_default_color(settings::IndicatorKind kind) const {
  return panels::chart::indicator_default_color(kind, ui_metrics);
}
// The drawing and notes colours belong to their rooms.
bool App::apply_room_color(uint64_t panel, kit::ColorTarget target, uint32_t rgba) {
  // The return value says whether the colour kind was routed to a room, not whether a colour
  // changed: the chart's own result is dropped. Only the notes use target.detail. Any other kind
  // gives false and is left to the caller.
  switch (target.kind) {
    case kit::ColorTargetKind::NotesColor: panels::notes::notes_apply_picked_color(*this, notes_room, panel, target.detail, rgba); return true;
    case kit::ColorTargetKind::DrawingColor: (void)panels::chart::chart_apply_picked_color(*this, chart_views, panel, rgba); return true;
    default: return false;
  }
}
bool App::left_button_held() const { return left_button_down; }
std::optional<uint64_t> App::main_os_window() const {
  for (const auto& [id, os] : windows.os_windows)
    if (os.is_main) return id;
  return std::nullopt;
}
size_t App::status_bar_window_button() const {
  // The loop does not stop at a match, so the last item with id 1 wins: ids 3, 1, 2 give index 1.
  // With no such item the answer is 0, which a caller cannot tell from a match in first place.
  size_t button = 0;
  for (size_t i = 0; i < status_bar.toolbar.items.size(); ++i)
    if (status_bar.toolbar.items[i].id == 1) button = i;
  return button;
}
// trade entry, the order-confirm dialog and the trading panel
std::optional<uint64_t> App::workspace_window_of(uint64_t os_window) const {
  return window_registry_workspace_id(windows, os_window);
}
std::optional<uint64_t> App::os_window_of(uint64_t window_id) const { return window_registry_os_id(windows, window_id); }
const render::OsWindow* App::os_window(uint64_t os_window) const {
  // The pointer leads into the window map itself. It is null for an unknown id and must not be
  // kept once the window may have been removed from the map.
  auto it = windows.os_windows.find(os_window);
  return it == windows.os_windows.end() ? nullptr : &it->second;
}
uint64_t App::tick_unix_seconds() const { return now_unix_secs; }
// The app:: prefix is needed: inside the class the plain name finds this member first, which takes
// no arguments and hides the free function. The same holds for the other forwards that share their
// name with a free function.
Status App::save_workspace() { return app::save_workspace(*this); }
void App::close_panel(uint64_t panel_id, uint64_t os_window) { app::close_panel(*this, panel_id, os_window); }
// An unknown window is not raised, but its id still goes into force_frames.
void App::raise_window(uint64_t os_window) {
  if (auto it = windows.os_windows.find(os_window); it != windows.os_windows.end()) {
    // A window entry can exist without a native window behind it; then the raise is skipped and
    // only the repaint is asked for.
    if (it->second.window) raise_window_with_dialogs(*this, *this, it->second.window.get(), os_window);
    it->second.repaint_pending = true;
    // A full redraw request takes the place of a pending data redraw for the same window, so the
    // id leaves data_redraws as it enters redraw_requests.
    redraw_requests.insert(os_window);
    data_redraws.erase(os_window);
  }
  force_frames.insert(os_window);
}
void App::forget_window(uint64_t os_window) {
  keyboard.forget(os_window);
  forget_os_window(*this, os_window);
}
bool App::draw_window_now(uint64_t os_window, render::OsWindow& w) { return redraw_window(*this, os_window, w); }
void App::close_window(uint64_t os_window) {
  // The registry entry is taken out while the arguments are built, so by the time
  // window_close_request runs the window is no longer registered, and the request works from the
  // value it was handed.
  window_close_request(*this, os_window, window_registry_take(windows, os_window));
}
void App::close_main_window() { main_window_close(*this); }

// ---- the connection dialogs and the pickers ----
std::optional<uint64_t> App::dialog_window_add(std::string name, model::PanelKind kind, spdlog::logger& log,
                                               std::string_view poisoned) {
  return app::dialog_window_add(*this, std::move(name), kind, log, poisoned);
}
std::optional<std::pair<uint64_t, uint64_t>> App::dialog_window_find(model::PanelKind kind, spdlog::logger& log,
                                                                     std::string_view poisoned) {
  return app::dialog_window_find(*this, kind, log, poisoned);
}
std::optional<uint64_t> App::dialog_panel_in_window(uint64_t os_window, model::PanelKind kind) {
  return app::dialog_panel_in_window(*this, os_window, kind);
}
bool App::dialog_window_close(uint64_t os_window, uint64_t panel_id, spdlog::logger& log, std::string_view poisoned,
                              std::string_view save_label) {
  return app::dialog_window_close(*this, *this, os_window, panel_id, log, poisoned, save_label);
}
void App::dialog_window_raise(uint64_t os_window) { app::dialog_window_raise(*this, os_window); }
void App::dialog_window_rename(uint64_t os_window, const std::string& name) {
  app::dialog_window_rename(*this, os_window, name);
}
bool App::escape_guarded() const { return app::escape_guarded(*this, *this); }
void App::escape_guard_arm() { app::escape_guard_arm(*this, *this); }
bool App::dialog_double_click() { return app::dialog_double_click(*this, *this); }
void App::prune_dialogs() { dialog_states_prune(*this, *this); }
void App::connections_note(std::optional<std::string> status, std::optional<uint64_t> removed_row) {
  dialogs::connections::connections_note(connections_room, std::move(status), removed_row);
}
bool App::spawn_key_check(uint64_t connection_id, const settings::ConnectionSettings& entry) {
  // False covers three cases: there is no trading state, that state has no key checker, or the
  // checker's spawn itself said no. The caller cannot tell them apart.
  auto* state = trading_ui.state.get();
  if (!state || !state->key_checks) return false;
  // Spot is the only market tested for; every other value is checked as Futures, so a new market
  // added to the enum would go there without a compile error.
  const auto market = entry.market == settings::ConnectionMarket::Spot ? adapters::BinanceMarket::Spot
                                                                        : adapters::BinanceMarket::Futures;
  return state->key_checks->spawn({connection_id, market, entry.api_key, entry.api_secret});
}
void App::add_market_panel(model::PanelKind kind, std::string symbol, std::optional<settings::AccountRef> account) {
  new_panel(*this, kind, std::move(symbol), account);
}
history::HistoryPumpState& App::history_state() { return history_pump; }
void App::open_chart_menu(panels::chart::ChartMenuOpen m) {
  // The popup is built in full before any other menu is closed, and moved into context_menu last.
  // The argument is taken by value, which is why its rows can be moved out.
  MenuPopup menu;
  menu.os_window = m.os_window;
  menu.rows = std::move(m.rows);
  menu.placed = m.placed;
  menu.metrics = m.metrics;
  menu.panel_id = m.panel_id;
  menu.chart_point = m.chart_point;
  // It closes the other popups a chart menu would lie over.
  popup_menu.reset();
  panel_menu.reset();
  window_menu_open = false;
  header_more_menu.reset();
  context_menu = std::move(menu);
}
void App::open_indicator_settings(uint64_t panel, size_t indicator) {
  (void)open_dialog(model::PanelKind::PanelSettings, panel);
  // The window is looked up by its target after open_dialog has run, so one that was open already
  // is switched over as well. If no window came of it, the loop matches nothing. tabs_state is
  // keyed by the window's own id, not by the panel it edits.
  for (auto& [id, w] : panel_settings_room.windows)
    if (w.target == panel) {
      w.tab = dialogs::panel_settings::SettingsTab::Indicators;
      dialogs::panel_settings::tabs_state(id).indicators.selected = indicator;
    }
}

// ---- the notes, journal, screener, clock and timer panels; the DOM's price notes ----
render::TextContext* App::text_layer() { return frame_text ? frame_text.get() : measure_text.get(); }
void App::open_row_menu(const render::OsWindow& os, uint64_t os_window, uint64_t panel, float x, float y,
                        std::vector<kit::RowMenuItem> items,
                        std::function<void(kit::UiContext&, size_t)> on_row) {
  MenuPopup menu;
  menu.os_window = os_window;
  // The rows come before the placement because menu_place_for needs their kinds to work out the
  // size. Each item's action byte is widened to the 64-bit value the menu rows carry.
  menu.rows = dock::menu_label_rows(items, [](uint8_t a) { return static_cast<uint64_t>(a); });
  const auto [lw, lh] = render::window_inner_size_logical(os);
  const dock::MenuPlace at = kit::menu_place_for(text_layer(), items, dock::menu_row_kinds(menu.rows), x, y, lw, lh);
  menu.placed = at.frame;
  menu.metrics = at.metrics;
  menu.panel_id = panel;
  // on_row is kept inside the popup and can run long after this call has returned, so it must not
  // hold references to the caller's locals.
  menu.on_row = std::move(on_row);
  popup_menu.reset();
  context_menu = std::move(menu);
}
void App::save_price_notes(std::string_view symbol, const std::map<uint64_t, std::pair<std::string, bool>>& notes) {
  // A file not read yet is never written from memory alone: its rows join the markets first
  // (memory keeps its own prices), and what is written is taken from the markets again.
  const std::string sym(symbol);
  std::optional<panels::dom::PriceNoteSnapshot> merged;
  // The load is tried only for a symbol that is not marked as loaded. When it reports nothing
  // loaded, the lock is poisoned or no market has the symbol, merged stays empty and the caller's
  // notes are written as they came.
  if (!price_notes_loaded.count(sym) && load_symbol_price_notes(*this, sym)) {
    auto m = handles.market_store->read();
    if (!m.poisoned())
      for (const auto& [key, market] : m->markets)
        if (key.symbol == sym) {
          // The snapshot is copied out under the read lock, and the first market with this symbol
          // supplies it. The file is written after the lock is released, so slow disk work does
          // not hold up the store.
          merged = panels::dom::price_note_snapshot(*m, market);
          break;
        }
  }
  panels::notes::PriceNoteMap map;
  for (const auto& [k, v] : merged ? *merged : notes) map[k] = panels::notes::PriceNoteValue{v.first, v.second};
  panels::notes::price_notes_write(config_dir, symbol, map);
}

// ---- the market panels' per-panel state ----

// ---- the columns-add, drawing properties, panel settings and global settings dialogs ----
bool App::add_catalog_entry(uint64_t target, const dialogs::columns_add::AddCatalog& catalog, std::string_view id) {
  // The settings are copied so that their read lock is gone before the workspace is locked for
  // writing; this function never holds both. Either lock being poisoned ends the call with false
  // and nothing changed.
  settings::Settings copy;
  {
    auto s = handles.settings->read();
    if (s.poisoned()) return false;
    copy = *s;
  }
  bool added = false;
  {
    auto ws = handles.workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = model::workspace_panel(*ws, target);
    if (!p || p->kind == model::PanelKind::BubbleDom) return false;
    namespace ps = dialogs::panel_settings;
    // The edit is made on a draft of the panel's settings, not on the panel. The list pointers
    // below lead into this draft, so it has to stay alive and in place until catalog.add has
    // returned.
    std::optional<ps::SettingsDraft> d = ps::panel_settings_snapshot(*p, copy, std::nullopt);
    if (!d) return false;
    dialogs::columns_add::CatalogLists lists;
    // The draft is a variant, so at most one of these three tests succeeds and at most one list is
    // set. For a panel of another kind all of them keep their defaults and the catalogue decides
    // what to do.
    if (auto* dom = std::get_if<settings::DomPanelSettings>(&*d)) lists.dom_columns = &dom->dom.columns;
    if (auto* tape = std::get_if<settings::TapePanelSettings>(&*d)) lists.tape_columns = &tape->tape.columns;
    if (auto* chart = std::get_if<settings::ChartPanelSettings>(&*d)) lists.indicators = &chart->chart.indicators;
    // The order matters: the panel is replaced only if the catalogue accepted the id, so a refused
    // entry leaves the panel as it was. added is true only when both steps worked.
    added = catalog.add(lists, id) && ps::panel_settings_replace(*p, *d);
  }
  // The log line and the redraw wait until the workspace lock is released at the end of the block
  // above.
  if (added) {
    settings_log().info("settings: added {} to panel {}", id, target);
    request_redraw_all_windows(*this);
  }
  return added;
}

settings::BubbleDomPanelSettings App::bubble_settings_of(const model::PanelState& panel,
                                                       const settings::Settings& s) const {
  return panels::bubble::bubble_effective_settings(panel, s);
}
float App::text_width(std::string_view text, float size) {
  // Without a measuring context the width is only an estimate, so a layout made that early can
  // differ slightly from a later one.
  if (measure_text) return render::text_width_cached(*measure_text, std::string(text), size);
  return estimate_text_width(std::string(text), size);
}
void App::settings_window_opened(uint64_t settings_panel) {
  // Assigning through the key replaces an older record for the same settings panel, so opening
  // again starts from a fresh state.
  settings_windows[settings_panel] = DialogState{settings_panel, std::nullopt};
}
void App::global_settings_marked(std::optional<uint64_t> panel) {
  if (panel)
    global_settings_dialog = DialogState{*panel, std::nullopt};
  else
    global_settings_dialog.reset();
}
void App::hotkey_capture_marked(std::optional<uint32_t> action) {
  // Without a global settings dialog the mark is dropped and not kept for the next one. An empty
  // action ends the capture.
  if (global_settings_dialog) global_settings_dialog->capturing_action = action;
}
bool App::open_color_picker_for_theme(uint8_t slot) {
  return dialogs::color_picker::open_color_picker_for_theme_color(*this, color_picker_room, slot);
}
std::optional<std::filesystem::path> App::history_root() const { return history_pump.history_root; }
void App::run_history_job(std::function<void()> work) {
  // With the hook set, the job is handed to it and may finish after this call. Without it, the job
  // runs right here, on the caller's thread, and is done on return. Jobs have to work both ways.
  if (history_pump.run_off_ui)
    history_pump.run_off_ui(history_pump, std::move(work));
  else
    work();
}
// The stored data's jobs go through the replay's slots, which start-up points at the history room.
void App::check_stored_data() { a11y_replay.history_check_data(*this); }
void App::clear_stored_data() { a11y_replay.history_clear_data(*this); }
// The drawing properties window's copy lives in the chart's view state.
std::optional<size_t> App::drawing_edit_begin(uint64_t chart_panel) {
  panels::chart::ChartViewState* v = chart_views.find(chart_panel);
  // Nothing else is touched until this chart's own edit has begun, so a failed begin leaves a copy
  // pending on another chart alone.
  if (v == nullptr || !panels::chart::chart_drawing_edit_begin(*v)) return std::nullopt;
  // One window: a copy pending on another chart is dropped.
  for (auto& [id, other] : chart_views.panels)
    if (id != chart_panel) other.drawing_ui.edit.reset();
  // The answer is the index of the original drawing, which the copy remembers in origin. The copy
  // is not tied to a window yet; drawing_edit_bind does that next.
  return v->drawing_ui.edit->origin.index;
}
void App::drawing_edit_bind(uint64_t chart_panel, std::optional<uint64_t> dialog_panel) {
  panels::chart::ChartViewState* v = chart_views.find(chart_panel);
  if (v == nullptr || !v->drawing_ui.edit) return;
  // An id ties the copy to its window, which is how drawing_edit_of and drawing_edit_end find it
  // later. No id means that no window came up, so the copy is thrown away.
  if (dialog_panel)
    v->drawing_ui.edit->dialog_panel = *dialog_panel;
  else
    v->drawing_ui.edit.reset();
}
std::optional<dialogs::drawing_properties::DrawingEditRef> App::drawing_edit_of(uint64_t dialog_panel) {
  // The result holds pointers to the copy and its typing state inside the chart's view. They die
  // with the edit, so they must be fetched anew after drawing_edit_end or a new
  // drawing_edit_begin.
  for (auto& [id, v] : chart_views.panels)
    if (auto& e = v.drawing_ui.edit; e && e->dialog_panel == dialog_panel)
      return dialogs::drawing_properties::DrawingEditRef{id, &e->copy, &e->typing};
  return std::nullopt;
}
void App::drawing_edit_end(uint64_t dialog_panel, bool ok) {
  for (auto& [id, v] : chart_views.panels) {
    if (!v.drawing_ui.edit || v.drawing_ui.edit->dialog_panel != dialog_panel) continue;
    // OK writes the copy back to the chart; anything else discards it and leaves the drawing as it
    // was. An id that no edit carries does nothing, so ending twice does no harm.
    if (ok)
      (void)panels::chart::chart_drawing_edit_commit(*this, id, v);
    else
      v.drawing_ui.edit.reset();
    return;
  }
}

}  // namespace korvid::ui::app
