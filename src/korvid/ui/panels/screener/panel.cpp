/*
 * Routes presses, keys, typed text, wheel steps and column drags to the screener panels, and draws
 * them. Most input handlers work alike: find the panel, copy its state out of the room, build a
 * view, let a screener function change the copy, then store it back. Rows named by an outcome are
 * indexes into the view that produced it, so the same view has to go on to screener_outcome.
 * Drawing takes the frame's own rows and settings with a cache per panel, while input copies both
 * under their locks.
 */
#include "korvid/ui/panels/screener/panel.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/panels/screener/draw.h"
#include "korvid/ui/panels/screener/input.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::screener {

// Gives a copy, so a change is lost until the caller writes it back to room.panels. An unknown
// panel yields the defaults without an entry being made for it.
ScreenerState screener_state_of(const ScreenerRoom& room, uint64_t panel_id) {
  auto it = room.panels.find(panel_id);
  return it == room.panels.end() ? ScreenerState{} : it->second;
}

namespace {

spdlog::logger& screener_log() { return log::get("korvid::ui::render::app::screener"); }

// The view from fresh copies: the rows table under its read lock, then the favourites under
// the settings read lock, never both at once. Poisoned: no rows.
ScreenerView screener_view(UiContext& ui, const ScreenerState& state, const render::Rect& content) {
  kit::UiHandles& h = ui.shared_handles();
  core::InstrumentRowsTable table;
  std::vector<std::string> favorites;
  bool ok = true;
  {
    // The guard lives only in this block, so the rows lock is released before the settings lock is
    // taken.
    auto t = h.instrument_rows->read();
    if (t.poisoned()) ok = false;
    else table = *t;
  }
  if (ok) {
    auto s = h.settings->read();
    if (s.poisoned()) ok = false;
    else favorites = s->screener.favorites;
  }
  // The state and a layout for zero rows are still filled in, so callers can hit-test the view as
  // they would an empty list.
  if (!ok) return ScreenerView{state, {}, screener_layout(content, state, 0)};
  return screener_build_view(state, table, favorites, content);
}

struct ScreenerAt {
  uint64_t panel_id = 0;
  render::Rect content;
};

std::optional<ScreenerAt> screener_at(const std::optional<kit::PointerPanel>& under, float y) {
  if (!under || under->kind != model::PanelKind::Screener || y < under->content.y) return std::nullopt;
  return ScreenerAt{under->panel_id, under->content};
}

// An empty result has two meanings, and `ok` tells them apart: false when the settings lock is
// poisoned, true when the settings were read and the lookup gave no connection.
std::optional<settings::AccountRef> connection_for(UiContext& ui, uint8_t source, bool& ok) {
  auto s = ui.shared_handles().settings->read();
  ok = !s.poisoned();
  if (!ok) return std::nullopt;
  return kit::binance_connection_for_source(*s, static_cast<core::MarketSource>(source));
}

void screener_open_row(UiContext& ui, const ScreenerRow& row) {
  bool ok = false;
  std::optional<settings::AccountRef> conn = connection_for(ui, row.source(), ok);
  screener_log().info("screener: opening chart {} ({})", row.symbol(), source_name(row.source()));
  ui.add_market_panel(model::PanelKind::Chart, row.symbol(), conn);
}

}  // namespace

void screener_open_as(UiContext& ui, const std::string& symbol, uint8_t source, size_t open_as) {
  // Indexed by the position chosen in the row menu, so the order must stay in step with
  // kScreenerRowMenu. The strings serve the log only.
  static constexpr std::pair<std::string_view, model::PanelKind> kOpen[] = {
      {"Dom", model::PanelKind::Dom},
      {"BubbleDom", model::PanelKind::BubbleDom},
      {"Tape", model::PanelKind::Tape},
      {"Chart", model::PanelKind::Chart},
  };
  if (open_as >= std::size(kOpen)) return;
  bool ok = false;
  std::optional<settings::AccountRef> conn = connection_for(ui, source, ok);
  // With unreadable settings nothing opens, rather than a panel that lacks the connection of its
  // source.
  if (!ok) return;
  const auto& [name, kind] = kOpen[open_as];
  screener_log().info("screener: opening {} for {} ({})", name, symbol, source_name(source));
  ui.add_market_panel(kind, symbol, conn);
}

namespace {

void screener_toggle_favourite(UiContext& ui, const ScreenerRow& row) {
  {
    // The write lock ends with this block, before save_settings runs. A poisoned lock leaves the
    // favourites as they are and skips the save.
    auto s = ui.shared_handles().settings->write();
    if (s.poisoned()) return;
    screener_key_toggle(s->screener.favorites, row.source(), row.symbol());
  }
  // A failed save is only logged: the toggle stays in the settings in memory.
  if (Status st = ui.save_settings(); !st) screener_log().warn("screener: favourite not saved: {}", st.error().message);
  screener_log().info("screener: favourite {} {} toggled", row.symbol(), source_name(row.source()));
}

// Runs what the room's outcome asks; whether it was handled.
bool screener_outcome(UiContext& ui, const ScreenerView& v, const ScreenerOutcome& o) {
  // Each index is checked against the view's rows before use. The view holds its own rows, so
  // toggling a favourite here does not shift the row that open_row names next.
  if (o.toggle_favourite && *o.toggle_favourite < v.rows.size()) screener_toggle_favourite(ui, v.rows[*o.toggle_favourite]);
  if (o.open_row && *o.open_row < v.rows.size()) screener_open_row(ui, v.rows[*o.open_row]);
  if (o.handled && o.redraw) ui.redraw_all();
  return o.handled;
}

}  // namespace

void screener_panel_body(const PanelBody& b, const ScreenerRoom& room) {
  const ScreenerState state = screener_state_of(room, b.panel.id);
  // Makes an empty cache on the panel's first frame. The map is mutable, which lets drawing fill
  // it through a const room.
  ScreenerRowsCache& cache = room.rows[b.panel.id];
  screener_frame(state, cache, *b.frame.instrument_rows, b.frame.settings->screener.favorites, b.content,
                 b.frame.popup_rect, *b.frame.ui_metrics, b.main, b.text);
}

bool screener_click_link(UiContext& ui, ScreenerRoom& room, const PressContext& p) {
  auto at = screener_at(p.panel, p.y);
  if (!at) return false;
  ScreenerState state = screener_state_of(room, at->panel_id);
  const ScreenerView v = screener_view(ui, state, at->content);
  const ScreenerHit hit = screener_hit(v.layout, p.x, p.y);
  screener_log().debug("screener click ({},{}) section={} rows={} hit={}", p.x, p.y, section_name(state.section),
                       v.rows.size(), hit_text(hit));
  const bool focused = state.search_focused;
  const ScreenerOutcome o = screener_press(state, v, hit, p.x, ui.time_source().now());
  // A press that is not handled may still have changed the search focus, and that must be kept.
  // The function then returns false although the state was stored.
  if (o.handled || focused != state.search_focused) room.panels[at->panel_id] = state;
  return screener_outcome(ui, v, o);
}

bool screener_row_menu_link(UiContext& ui, ScreenerRoom& room, const PressContext& p) {
  // The window is needed further down, where open_row_menu takes it by reference.
  if (!p.os) return false;
  auto at = screener_at(p.panel, p.y);
  if (!at) return false;
  const ScreenerView v = screener_view(ui, screener_state_of(room, at->panel_id), at->content);
  const std::optional<size_t> row = screener_menu_row(v, p.x, p.y);
  if (!row) return false;
  // Copied out because the menu's callback runs after this view is gone. It holds the symbol and
  // source, not a row index, so a later re-sort cannot make it open another instrument.
  const std::string symbol = v.rows[*row].symbol();
  const uint8_t source = v.rows[*row].source();
  // The row pressed is marked first: the menu acts on the row the list shows selected.
  ScreenerState state = screener_state_of(room, at->panel_id);
  state.selection = ScreenerSelection{symbol, source};
  room.panels[at->panel_id] = state;
  std::vector<kit::RowMenuItem> items;
  for (size_t i = 0; i < std::size(kScreenerRowMenu); ++i)
    items.push_back(kit::RowMenuItem{kit::RowMenuItem::Action{std::string(kScreenerRowMenu[i]), static_cast<uint8_t>(i)}});
  ui.open_row_menu(*p.os, p.window, at->panel_id, p.x, p.y, std::move(items),
                   [symbol, source](UiContext& u, size_t r) { screener_open_as(u, symbol, source, r); });
  screener_log().info("screener: menu for {} ({})", symbol, source_name(source));
  ui.redraw(p.window);
  return true;
}

void screener_search_blur(ScreenerRoom& room, const PressContext& p) {
  auto& all = room.panels;
  // Leaves early when no panel has the focus, the usual case for a press.
  if (std::none_of(all.begin(), all.end(), [](const auto& e) { return e.second.search_focused; })) return;
  // The screener pressed decides for itself (its field keeps the focus); every other loses it.
  const std::optional<ScreenerAt> at = screener_at(p.panel, p.y);
  for (auto& [id, st] : all)
    if (!at || at->panel_id != id) st.search_focused = false;
}

bool screener_key_link(UiContext& ui, ScreenerRoom& room, const KeyContext& k) {
  if (!k.event || !k.event->pressed || !k.os) return false;
  const ScreenerKey key = screener_key_of(*k.event);
  // Keys the screener has no use for leave here, before the rows table is copied for a view.
  if (key == ScreenerKey::Other) return false;
  // Keys go to the screener under the pointer, unlike typed text, which follows the search focus.
  auto at = screener_at(k.panel, k.os->cursor[1]);
  if (!at) return false;
  ScreenerState state = screener_state_of(room, at->panel_id);
  const ScreenerView v = screener_view(ui, state, at->content);
  const ScreenerOutcome o = screener_key(state, v, key);
  if (o.handled) room.panels[at->panel_id] = state;
  return screener_outcome(ui, v, o);
}

bool screener_text_link(UiContext& ui, ScreenerRoom& room, const KeyContext& k) {
  if (!k.event || !k.event->pressed) return false;
  // The focused search takes the typing wherever the pointer is, so no letter reaches a hotkey.
  std::optional<uint64_t> focused;
  // screener_search_blur takes the focus from every panel but the one pressed, so normally one
  // match at most is found.
  for (const auto& [id, r] : room.panels)
    if (r.search_focused) focused = id;
  if (!focused) return false;
  // Stands in when the window is absent or gives no rectangle for the panel, so that a view can
  // still be built and the typing still reaches the search.
  render::Rect content{0, 0, 1, 1};
  if (k.os)
    if (auto r = ui.panel_rect_in(*k.os, k.window, *focused)) content = *r;
  ScreenerState state = screener_state_of(room, *focused);
  const ScreenerView v = screener_view(ui, state, content);
  const ScreenerOutcome o = screener_text(state, v, *k.event, ui.held_modifiers());
  if (o.handled) room.panels[*focused] = state;
  return screener_outcome(ui, v, o);
}

// The row count and the page size come from a fresh view, so the step is measured against the list
// as it is now, after search and section. The state is stored and the window redrawn on every
// call.
void screener_wheel_at(UiContext& ui, ScreenerRoom& room, const kit::PointerPanel& at, uint64_t os_window, float lines) {
  ScreenerState state = screener_state_of(room, at.panel_id);
  const ScreenerView v = screener_view(ui, state, at.content);
  screener_wheel(state, lines, v.rows.size(), screener_page(v.layout));
  room.panels[at.panel_id] = state;
  ui.redraw(os_window);
}

void screener_drag_step(UiContext& ui, ScreenerRoom& room, const render::OsWindow& os, uint64_t os_window) {
  // Goes through all panels, not the one under the pointer, so a resize goes on when the pointer
  // leaves its panel. The states are changed in place, and only the cursor's x matters.
  for (auto& [id, r] : room.panels) {
    if (!r.drag_column) continue;
    screener_drag_to(r, os.cursor[0]);
    ui.redraw(os_window);
  }
}

bool screener_release_link(ScreenerRoom& room, const PressContext&) {
  // Ends the resize in whichever panel holds one, wherever the button came up. Returning false
  // reports the release as not handled.
  for (auto& [id, r] : room.panels) r.drag_column.reset();
  return false;
}

std::vector<std::pair<std::string, render::Rect>> screener_a11y_items(UiContext& ui, const ScreenerRoom& room,
                                                                       uint64_t panel_id, const render::Rect& content) {
  // Built from the same kind of view as the input handlers use, so the names and rectangles match
  // what a press would hit.
  return screener_nodes(screener_view(ui, screener_state_of(room, panel_id), content));
}

}  // namespace korvid::ui::panels::screener
