/*
 * Turns presses, releases, cursor moves, the wheel and keys on bubble-DOM panels into view state,
 * settings edits and orders. Presses and keys first resolve a panel and its geometry, then test
 * hits against that layout, while prices come from `row_values`, the rows last drawn. Pressing a
 * splitter, a column divider or the footer's edge starts a drag in the panel's BubbleInputState;
 * bubble_dom_drag_moved updates its current value and bubble_dom_release stores it through
 * bubble_settings_edit. Settings are thus written once per drag, not on each move. The ruler and
 * the level tool take over left presses while they are on.
 */
#include "korvid/ui/panels/bubble/input.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/trade_entry/work_volume.h"
#include "korvid/ui/kit/ladder_view.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/bubble/edits.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::panels::bubble {

using namespace trade_entry;
using dock::PanelRuntime;
using kit::kModAlt;
using kit::kModControl;
using kit::kModShift;
using kit::NamedKey;

using Press = BubblePress::Kind;

namespace {


uint64_t now_ms(const UiContext& ui) { return texts::now_unix_ms(ui.time_source()); }

std::optional<uint64_t> hovered(UiContext& ui, uint64_t os_window_id) {
  const auto& hover = ui.dock_views().hovered_panel;
  auto it = hover.find(os_window_id);
  if (it == hover.end()) return std::nullopt;
  return it->second;
}

PanelRuntime& runtime(UiContext& ui, uint64_t panel_id) {
  return kit::panel_runtime_mut(ui.dock_views(), panel_id, ui.time_source());
}

BubblePanelView& own(BubbleViews& views, uint64_t panel_id) { return views[panel_id]; }

void notice(UiContext& ui, uint64_t panel_id, std::string_view text) {
  kit::panel_notice_put(ui.dock_views(), panel_id, std::string(text), ui.time_source());
}

// A second press on the same tracker within 400 ms; the tracker takes this press either way.
bool second_press(ClickTracker& t, uint8_t index, uint64_t now) {
  const bool twice = t.armed && t.index == index && input::is_double_click(now, t.at_ms, {.at_400_ms = true, .clock_back = false});
  // A press that completes a pair disarms the tracker, so a third quick one starts a new pair:
  // presses at 1000, 1100 and 1200 ms give false, true, false. A press on another index also
  // starts anew.
  t = {!twice, index, now};
  return twice;
}

// The hovered bubble DOM of the window with its geometry.
struct Target {
  uint64_t panel_id = 0;
  BubblePanelGeometry geometry;
};
// Goes by the dock's hovered panel of the window, while target_under goes by the panel the press
// context carries. Empty when there is no such panel or no bubble layout for it.
std::optional<Target> target(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id) {
  auto panel = hovered(ui, os_window_id);
  if (!panel) return std::nullopt;
  auto g = bubble_dom_layout_for_panel(ui, views, os, *panel, os_window_id);
  if (!g) return std::nullopt;
  return Target{*panel, std::move(*g)};
}

// The bubble DOM routing found under the pointer, with its geometry.
std::optional<Target> target_under(UiContext& ui, BubbleViews& views, const PressContext& ctx) {
  if (!ctx.panel) return std::nullopt;
  auto g = bubble_dom_layout_in(ui, views, *ctx.panel, ctx.window);
  if (!g) return std::nullopt;
  return Target{ctx.panel->panel_id, std::move(*g)};
}

// The right and bottom edges are outside, so a point on a shared edge belongs to one rectangle:
// with x 10 and w 5, 10 is in and 15 is out.
bool in_rect(const render::Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Press hits, the column drag, the End key and hover all take the count from here, so they agree
// on where each column lies.
uint32_t visible_columns(const BubblePanelGeometry& g) {
  const auto& s = g.settings.bubble_dom;
  return bubble_footprint_columns_visible(g.layout, s.cluster_font_px, s.footprint_columns);
}

void splitter_press(UiContext& ui, BubblePanelView& rt, const Target& t, uint8_t splitter) {
  PanelRuntime& marks = runtime(ui, t.panel_id);
  std::fill(std::begin(marks.hover_marks), std::end(marks.hover_marks), 0);
  if (second_press(rt.input.splitter_click, splitter, now_ms(ui))) {
    // Drops a drag that is still open, as its release would write the old shares over the reset.
    rt.input.splitter_drag.reset();
    return bubble_zone_reset_1(ui, t.geometry.window_id, t.panel_id);
  }
  // Both copies start at the present shares, so a release without a move stores what was there.
  // `narrow` is kept from the press: the share being dragged must not change if the layout turns
  // narrow or wide on the way.
  const ZoneShares z = bubble_zone_shares(t.geometry.settings.bubble_dom);
  rt.input.splitter_drag = SplitterDrag{splitter, z, z, t.geometry.window_id, t.geometry.layout.narrow};
}

void column_press(UiContext& ui, BubblePanelView& rt, const Target& t, float x) {
  if (second_press(rt.input.column_click, 0, now_ms(ui))) return bubble_zone_reset_2(ui, t.geometry.window_id, t.panel_id);
  const BubbleDomLayout& l = t.geometry.layout;
  // Without a visible footprint there is no width to divide into columns, so no drag starts. The
  // double press above still resets the width.
  if (!l.footprint_shown || l.footprint_collapsed) return;
  const auto n = static_cast<float>(visible_columns(t.geometry));
  float w = std::round(l.footprint_w / n);
  // std::clamp hands a NaN straight back, so finiteness is tested first.
  w = std::isfinite(w) ? std::clamp(w, 24.0f, 200.0f) : 24;
  // Left edge of the last column. With the footprint at 100, 300 wide and three columns, the edge
  // is at 300; a press at 303 gives a grab of 3, which keeps the divider from jumping to the
  // pointer.
  const float edge = l.footprint_x + (n - 1) * l.footprint_w / n;
  rt.input.column_drag = LengthDrag{t.geometry.window_id, w, x - edge, w};
}

void footer_press(UiContext& ui, BubblePanelView& rt, const Target& t, float y) {
  if (second_press(rt.input.footer_click, 0, now_ms(ui))) return bubble_zone_reset_3(ui, t.geometry.window_id, t.panel_id);
  const BubbleDomLayout& l = t.geometry.layout;
  // `grab` is how far below the footer's top the press landed, so the edge keeps that distance
  // from the pointer during the drag. The comparison also turns a NaN height into 0.
  const float h = l.stats_h > 0 ? l.stats_h : 0, grab = y - l.stats_y;
  if (std::isfinite(h) && std::isfinite(grab)) rt.input.footer_drag = LengthDrag{t.geometry.window_id, h, grab, h};
}

std::string price_text(UiContext& ui, TradingUi& tr, uint64_t panel_id, double price) {
  return core::trading::format_number_fixed(price, app_panel_trading_snapshot(ui, tr, panel_id).price_decimals);
}

// Takes the press for whichever tool is on; level mode wins if both are. Level mode stays on
// afterwards, so several levels can be set in a row, whereas the ruler disarms after its second
// point.
void tool_press(UiContext& ui, TradingUi& tr, BubblePanelView& rt, const Target& t, float y) {
  BubbleInputState& b = rt.input;
  std::optional<double> price;
  // The layout is computed for this press but the prices belong to the last drawn frame, so the
  // row may lie past the end of `row_values`.
  if (auto row = bubble_row_at(t.geometry.layout, y); row && *row < rt.row_values.size()) price = rt.row_values[*row];
  // A press off the priced rows leaves both tools and clears the ruler. Signal levels already set
  // stay.
  if (!price) {
    b.view.ruler = {};
    b.ruler_armed = b.view.level_mode = false;
    return notice(ui, t.panel_id, "Уровень: отменено");
  }
  const std::string text = price_text(ui, tr, t.panel_id, *price);
  if (b.view.level_mode) {
    // The toggle's effect is read from the count: going from 3 levels to 2 means the press hit an
    // existing level and removed it.
    const size_t before = b.view.signal_levels.size();
    bubble_signal_level_toggle(b.view, *price);
    if (b.view.signal_levels.size() < before) return notice(ui, t.panel_id, "Уровень снят: " + text);
    return notice(ui, t.panel_id, "Уровень: " + text + " · всего " + std::to_string(b.view.signal_levels.size()));
  }
  bubble_ruler_point(b.view, *price);
  // With both points set the ruler stays on screen but is no longer armed, so the next press
  // reaches the panel again.
  if (b.view.ruler.state != BubbleRuler::State::Off && b.view.ruler.second_set) {
    b.ruler_armed = false;
    return notice(ui, t.panel_id, "Линейка: Esc — сброс");
  }
  notice(ui, t.panel_id, "Линейка: вторая точка · " + text);
}

// The hovered bubble DOM under a press inside its content, with its markers and their bands.
struct PressSite {
  Target target;
  model::PanelState panel;
  std::vector<BubbleOrderMarker> markers;
  std::vector<BubbleBandRect> bands;
};

// Empty for a press outside the panel's content, which makes both press handlers report it as not
// theirs.
std::optional<PressSite> press_site(UiContext& ui, BubbleViews& views, TradingUi& tr, std::optional<Target> t, float x, float y) {
  if (!t || !in_rect(t->geometry.content, x, y)) return std::nullopt;
  auto panel = bubble_dom_panel_state(ui, t->panel_id);
  if (!panel) return std::nullopt;
  PressSite site{std::move(*t), std::move(*panel), {}, {}};
  site.markers = bubble_order_markers(ui, views, tr, site.panel, site.panel.symbol);
  // Built from the same marker list, since a band's `index` is a position in `site.markers`. The
  // two must be replaced together.
  site.bands = order_band_rects(site.target.geometry.layout, site.markers);
  return site;
}

// Returns whether the press was consumed. The site is built once by the caller, so the hit test
// and the action see the same markers and bands.
bool pointer_press(UiContext& ui, BubbleViews& views, TradingUi& tr, std::optional<PressSite> site, float x, float y, uint64_t os_window_id) {
  if (!site) return false;
  const Target* t = &site->target;
  const model::PanelState* panel = &site->panel;
  const std::vector<BubbleOrderMarker>& markers = site->markers;
  const std::vector<BubbleBandRect>& bands = site->bands;
  BubblePanelView& rt = own(views, t->panel_id);
  const uint64_t window_id = t->geometry.window_id;
  const settings::BubbleDomSettings& s = t->geometry.settings.bubble_dom;
  const auto done = [&] {
    ui.redraw(os_window_id);
    return true;
  };
  // Tested before the hit test: while a tool is on, a press on a row places no order and one on a
  // splitter starts no drag.
  if (rt.input.view.level_mode || rt.input.ruler_armed) {
    tool_press(ui, tr, rt, *t, y);
    return done();
  }
  const BubblePress hit = bubble_press_hit(t->geometry.layout, x, y, visible_columns(t->geometry), bands);
  switch (hit.kind) {
    case Press::Splitter: splitter_press(ui, rt, *t, static_cast<uint8_t>(hit.index)); break;
    case Press::Footer: footer_press(ui, rt, *t, y); break;
    case Press::ColumnDivider: column_press(ui, rt, *t, x); break;
    // Changes the unit and keeps the chosen entry; the next case does the reverse. The value not
    // pressed is read from the effective settings.
    case Press::VolumeUnit:
      bubble_dom_volume_edit(ui, t->panel_id, window_id,
                             hit.index == 0 ? settings::VolumeChoiceUnit::Lots : settings::VolumeChoiceUnit::Notional,
                             trade_entry::bubble_volume_choice(s, panel->symbol).slot);
      break;
    case Press::VolumeEntry:
      bubble_dom_volume_edit(ui, t->panel_id, window_id, trade_entry::bubble_volume_choice(s, panel->symbol).unit,
                             static_cast<uint8_t>(hit.index));
      break;
    case Press::Zone:
      // Zones other than 0 and 1 do not collapse, so the toggle returns false and the press counts
      // towards the double press that recenters.
      if (!bubble_zone_toggle(ui, window_id, t->panel_id, s, static_cast<uint8_t>(hit.index)))
        bubble_dom_double_click_recenter(ui, views, os_window_id, t->panel_id);
      break;
    case Press::StatusStrip:
      // Cycles 0, 1, 2 and back to 0: from percent, (2 + 1) % 3 gives money.
      bubble_zone_set(ui, window_id, t->panel_id, static_cast<uint8_t>((static_cast<uint8_t>(s.profit_display) + 1) % 3));
      break;
    case Press::Band: {
      const size_t m = bands[hit.index].index;
      if (m >= markers.size()) return false;
      bubble_band_press(views, tr, t->panel_id, window_id, markers[m]);
      break;
    }
    case Press::Row: bubble_row_press(ui, views, tr, t->panel_id, panel->symbol, hit.index, hit.sell); break;
    // Nothing to act on here, so the press merely counts towards the recentering double press.
    case Press::DeadBand:
    case Press::Other: bubble_dom_double_click_recenter(ui, views, os_window_id, t->panel_id); break;
  }
  return done();
}

}  // namespace

bool bubble_dom_pointer_press(UiContext& ui, BubbleViews& views, TradingUi& tr, const render::OsWindow& os, float x, float y, uint64_t os_window_id) {
  return pointer_press(ui, views, tr, press_site(ui, views, tr, target(ui, views, os, os_window_id), x, y), x, y, os_window_id);
}

bool bubble_dom_press_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const PressContext& ctx) {
  return pointer_press(ui, views, tr, press_site(ui, views, tr, target_under(ui, views, ctx), ctx.x, ctx.y), ctx.x, ctx.y,
                       ctx.window);
}

// Acts on order bands and ladder rows; elsewhere it returns false and asks for no redraw. Unlike
// the left press it does not look at the ruler or level tool.
bool bubble_dom_right_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const PressContext& ctx) {
  const float x = ctx.x, y = ctx.y;
  const uint64_t os_window_id = ctx.window;
  auto site = press_site(ui, views, tr, target_under(ui, views, ctx), x, y);
  if (!site) return false;
  const Target* t = &site->target;
  const std::vector<BubbleOrderMarker>& markers = site->markers;
  const std::vector<BubbleBandRect>& bands = site->bands;
  const BubblePress hit = bubble_press_hit(t->geometry.layout, x, y, visible_columns(t->geometry), bands);
  if (hit.kind == Press::Band) {
    const size_t m = bands[hit.index].index;
    // Among the markers, those of kind 1 can be cancelled from here. For others the press is
    // reported as unhandled before any trading state changes.
    if (m >= markers.size() || markers[m].kind != 1) return false;
    // The cancelled order is no longer picked: a row press must not move it.
    if (auto& pick = tr.state->pending_modify; pick == markers[m].local_id) pick.reset();
    tr.active_trading_panel = t->panel_id;
    app_submit_order(ui, tr, t->panel_id, korvid::trading::order_actions::Cancel{markers[m].local_id});
  } else if (hit.kind == Press::Row) {
    bubble_dom_row_order(ui, views, tr, t->panel_id, hit.index, hit.sell, true);
  } else {
    return false;
  }
  ui.redraw(os_window_id);
  return true;
}

// ---- tools ----

namespace {

// The hovered panel when it is a bubble DOM.
std::optional<uint64_t> hovered_bubble(UiContext& ui, uint64_t os_window_id) {
  auto p = hovered(ui, os_window_id);
  if (!p || !bubble_dom_panel_state(ui, *p)) return std::nullopt;
  return p;
}

}  // namespace

// Switches the ruler on or off for the hovered bubble DOM. The ruler and level mode exclude each
// other, as both want the next press, so switching either one clears the other's flag.
void bubble_dom_hotkey_action(UiContext& ui, BubbleViews& views, const render::OsWindow&, uint64_t os_window_id) {
  auto p = hovered_bubble(ui, os_window_id);
  if (!p) return;
  BubbleInputState& b = own(views, *p).input;
  const bool was = b.ruler_armed;
  b.ruler_armed = !was;
  b.view.level_mode = false;
  ui.redraw(os_window_id);
  // Switching off keeps the ruler's points and state; Escape is what clears them, as the notice
  // says.
  if (was) return notice(ui, *p, "Линейка: Esc — сброс");
  // Switching on drops the previous measurement, so the next press sets a first point and not the
  // second one of an old ruler.
  b.view.ruler = {};
  b.view.ruler.state = BubbleRuler::State::Armed;
  notice(ui, *p, "Линейка: первая точка");
}

void bubble_level_mode_toggle(UiContext& ui, BubbleViews& views, const render::OsWindow&, uint64_t os_window_id) {
  auto p = hovered_bubble(ui, os_window_id);
  if (!p) return;
  BubbleInputState& b = own(views, *p).input;
  const bool was = b.view.level_mode;
  b.view.level_mode = !was;
  b.ruler_armed = false;
  ui.redraw(os_window_id);
  notice(ui, *p, was ? "Уровень: отменено" : "Уровень: клик по книге");
}

void bubble_zone_toggle_at_cursor(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id) {
  auto t = target(ui, views, os, os_window_id);
  if (!t) return;
  const float x = os.cursor[0], y = os.cursor[1];
  if (!in_rect(t->geometry.content, x, y)) return;
  const BubbleDomLayout& l = t->geometry.layout;
  // The layout's content can be narrower than the panel's. Beside it the zone is 4, which
  // bubble_zone_toggle ignores.
  const uint8_t zone = x >= l.content.x && x < l.content.x + l.content.w ? bubble_zone_under(l, x) : 4;
  if (bubble_zone_toggle(ui, t->geometry.window_id, t->panel_id, t->geometry.settings.bubble_dom, zone))
    ui.redraw(os_window_id);
}

void bubble_volume_unit_hotkey(UiContext& ui, const render::OsWindow&, uint64_t os_window_id) {
  auto p = hovered_bubble(ui, os_window_id);
  if (!p) return;
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  // When the OS window has no workspace window the id is 0, and the edit then finds the panel in
  // any window.
  bubble_dom_volume_step(ui, *p, wid.value_or(0));
  ui.redraw(os_window_id);
}

// ---- keys ----

namespace {

bool named_is(const KeyEvent& e, settings::NamedKeyKind k) { return e.logical_named && e.logical_named->kind == k; }

// The cursor to (row, column): false when it is shown there already.
bool cursor_to(BubbleInputState& b, uint64_t row, uint64_t column) {
  BubbleViewState& v = b.view;
  if (v.selection_shown && v.cell_selection && *v.cell_selection == std::make_pair(row, column)) return false;
  v.cell_selection = std::make_pair(row, column);
  v.selection_shown = true;
  b.cursor_by_key = true;
  return true;
}

}  // namespace

// Keys go to the panel under the pointer. True means the key did something here; false leaves it
// to others, which is why several branches report whether anything changed.
bool bubble_dom_key_input(UiContext& ui, BubbleViews& views, TradingUi& tr, const KeyEvent& e, uint64_t os_window_id, const render::OsWindow& os) {
  if (!e.pressed) return false;
  auto t = target(ui, views, os, os_window_id);
  if (!t) return false;
  BubblePanelView& rt = own(views, t->panel_id);
  BubbleInputState& b = rt.input;
  BubbleViewState& v = b.view;
  const BubbleDomLayout& l = t->geometry.layout;
  const bool shift = (ui.held_modifiers() & kModShift) != 0;
  // Rows both laid out and drawn: 40 shown with 35 prices gives 35. The floor of 1 keeps `n - 1`
  // below from wrapping round when nothing is drawn yet.
  const uint64_t n = std::max<uint64_t>(std::min<uint64_t>(l.rows_shown, rt.row_values.size()), 1);
  const uint64_t page = std::max<uint64_t>(l.rows_shown, 1);
  using N = settings::NamedKeyKind;
  const auto move = [&](int64_t step) {
    // A hidden cursor is no start: the hovered cell or the reference row is.
    if (!v.selection_shown) v.cell_selection.reset();
    if (bubble_cell_select_step(v, step, n, b.reference_row.value_or(0), 9)) {
      b.cursor_by_key = true;
      return true;
    }
    // Reached when the step changed nothing, as at the end of the rows. A cursor that already
    // belongs to the keys leaves the key unhandled.
    if (b.cursor_by_key) return false;
    b.cursor_by_key = true;  // shown by Enter: the key takes it over
    return true;
  };
  if (named_is(e, N::ArrowDown)) return move(1);
  if (named_is(e, N::ArrowUp)) return move(-1);
  if (named_is(e, N::PageDown)) return move(static_cast<int64_t>(page));
  if (named_is(e, N::PageUp)) return move(-static_cast<int64_t>(page));
  // The reference row can lie beyond the rows now drawn, so it is held to the last one. Column 9
  // is also where arrow and page steps start.
  if (named_is(e, N::Home)) return cursor_to(b, std::min(b.reference_row.value_or(0), n - 1), 9);
  if (named_is(e, N::End)) {
    // With k footprint columns the cursor goes to column code 10 - k: four give 6 and one gives 9.
    // A hidden or collapsed footprint counts as one.
    const uint64_t k = l.footprint_shown && !l.footprint_collapsed ? visible_columns(t->geometry) : 0;
    return cursor_to(b, n - 1, 10 - std::max<uint64_t>(k, 1));
  }
  // Enter works as a switch: it hides a shown bracket, otherwise puts it on the hovered cell.
  // Either way the cursor stops belonging to the keys.
  if (e.named == NamedKey::Enter || named_is(e, N::Enter)) {
    b.cursor_by_key = false;
    if (v.selection_shown) {
      v.selection_shown = false;
      return true;
    }
    // Kind 255 means that no cell is hovered, so there is nowhere to put the bracket.
    if (v.hover_key.kind == 255) return false;
    v.cell_selection = std::make_pair(v.hover_key.row, v.hover_key.column);
    v.selection_shown = true;
    return true;
  }
  if (e.named == NamedKey::Escape) {
    std::optional<uint32_t>& pick = tr.state->pending_modify;
    // Worked out before the clearing below, since afterwards nothing would be left to find. With
    // nothing to clear Escape returns false and stays free for other handlers.
    const bool any = v.selection_shown || b.cursor_by_key || v.hover_key.kind != 255 ||
                     v.ruler.state != BubbleRuler::State::Off || b.ruler_armed || v.level_mode || pick;
    v.selection_shown = false;
    v.cell_selection.reset();
    b.cursor_by_key = false;
    v.hover_key = {};
    v.ruler = {};
    b.ruler_armed = v.level_mode = false;
    // Escape also drops the order picked for replacement, so a later row press does not move it.
    pick.reset();
    return any;
  }
  const std::string_view code = e.code;
  // Matched by key code and not by the typed character, so holding Shift, which picks the other
  // share, does not break the match. Each press moves the share by 0.02.
  if (code == "BracketLeft" || code == "BracketRight") {
    bubble_share_nudge(ui, t->geometry.window_id, t->panel_id, code == "BracketLeft" ? -0.02f : 0.02f, shift, l.narrow);
    return true;
  }
  // "Digit3" selects entry 2, in lots, or in money with Shift. The length test comes first so that
  // `code[5]` is in range.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '1' && code[5] <= '5') {
    bubble_dom_volume_edit(ui, t->panel_id, t->geometry.window_id,
                           shift ? settings::VolumeChoiceUnit::Notional : settings::VolumeChoiceUnit::Lots,
                           static_cast<uint8_t>(code[5] - '1'));
    return true;
  }
  return false;
}

bool bubble_dom_key_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const KeyContext& ctx) {
  return ctx.os != nullptr && ctx.event != nullptr && bubble_dom_key_input(ui, views, tr, *ctx.event, ctx.window, *ctx.os);
}

// Called for each press that hits nothing else, and recenters the ladder on the second one within
// 400 ms. The time is kept after a hit, so of presses at 1000, 1100 and 1200 ms both the second
// and the third recenter. A stored time of 0 means no earlier press.
void bubble_dom_double_click_recenter(UiContext& ui, BubbleViews& views, uint64_t os_window_id, uint64_t panel_id) {
  const uint64_t now = now_ms(ui);
  BubbleInputState& b = own(views, panel_id).input;
  const uint64_t before = b.last_press_ms;
  b.last_press_ms = now;
  if (before == 0 || !input::is_double_click(now, before, {.at_400_ms = true, .clock_back = false})) return;
  // The hovered cell stays as it was; the ladder goes back to the live price.
  const HoverKey hover = b.view.hover_key;
  kit::ladder_recenter(ui.dock_views(), panel_id, ui.time_source());
  bubble_view_follow_live(own(views, panel_id));
  own(views, panel_id).input.view.hover_key = hover;
  ui.redraw(os_window_id);
}

// ---- drags ----

bool bubble_splitter_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow&, uint64_t os_window_id) {
  auto& rts = views.panels;
  auto it = rts.end();
  // The hovered panel's drag is preferred. If it has none, any panel with an open drag is taken,
  // since the pointer may be let go over another panel.
  if (auto p = hovered(ui, os_window_id)) {
    if (auto h = rts.find(*p); h != rts.end() && h->second.input.splitter_drag) it = h;
  }
  if (it == rts.end())
    it = std::find_if(rts.begin(), rts.end(), [](const auto& kv) { return kv.second.input.splitter_drag.has_value(); });
  if (it == rts.end()) return false;
  const uint64_t panel_id = it->first;
  // Taken out of the panel before the edit, so a second release finds no drag and stores nothing.
  const SplitterDrag d = *std::exchange(it->second.input.splitter_drag, std::nullopt);
  // Uses the window id from the press, not the window of the release. If the panel has closed
  // meanwhile the edit is skipped, yet the drag is over and the function returns true.
  bubble_settings_edit(ui, d.window_id, panel_id, [&](settings::BubbleDomSettings& b) {
    b.footprint_share = d.current.footprint;
    b.ladder_share = d.current.ladder;
    b.prints_share = d.current.prints;
    b.price_share = d.current.price;
  });
  return true;
}

namespace {

template <class Member>
std::optional<std::pair<uint64_t, LengthDrag>> take_first(BubbleViews& views, Member member) {
  // Removes the first drag found as it returns it, so each call ends at most one. The member
  // pointer lets the column and footer drags share this search.
  for (auto& [id, rt] : views.panels) {
    if (auto& d = rt.input.*member) return std::make_pair(id, *std::exchange(d, std::nullopt));
  }
  return std::nullopt;
}

}  // namespace

bool bubble_footprint_width_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow&) {
  auto d = take_first(views, &BubbleInputState::column_drag);
  if (!d) return false;
  const float r = std::round(d->second.current);
  // Finiteness is tested first because converting NaN to an integer is undefined. 57.6 is stored
  // as 58 and 230 as 200; with a floor of 24 a drag cannot store 0, which means automatic width.
  const auto px = static_cast<uint32_t>(std::isfinite(r) ? std::clamp(r, 24.0f, 200.0f) : 24.0f);
  bubble_settings_edit(ui, d->second.window_id, d->first, [px](settings::BubbleDomSettings& b) { b.footprint_col_px = px; });
  return true;
}

bool bubble_footer_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow&) {
  auto d = take_first(views, &BubbleInputState::footer_drag);
  if (!d) return false;
  // std::max(NaN, 0) would return NaN, hence the separate test. Dragging the edge past the bottom
  // stores 0, which puts the footer back to its automatic height.
  const float h = std::isnan(d->second.current) ? 0.0f : std::max(d->second.current, 0.0f);
  bubble_settings_edit(ui, d->second.window_id, d->first, [h](settings::BubbleDomSettings& b) { b.footer_h = h; });
  return true;
}

bool bubble_dom_release(UiContext& ui, BubbleViews& views, TradingUi& tr, const render::OsWindow& os, uint64_t os_window_id) {
  bool any = bubble_splitter_drag_end(ui, views, os, os_window_id);
  // The call stands left of `||` on purpose: with `any` first, short-circuiting would skip it and
  // leave that drag open after the button is up.
  any = bubble_footprint_width_drag_end(ui, views, os) || any;
  any = bubble_footer_drag_end(ui, views, os) || any;
  any = bubble_order_drag_end(ui, views, tr, os, os_window_id) || any;
  if (any) ui.redraw(os_window_id);
  return any;
}

// Moves each open drag to the cursor, wherever the cursor is: a drag goes on when the pointer
// leaves its panel. Nothing is stored until the release.
void bubble_dom_drag_moved(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id) {
  const float x = os.cursor[0], y = os.cursor[1];
  // The ids are gathered first because the second loop passes `views` on to the layout code, which
  // should not happen while the map is being walked.
  std::vector<uint64_t> dragging;
  for (const auto& [id, rt] : views.panels) {
    const BubbleInputState& b = rt.input;
    if (b.splitter_drag || b.column_drag || b.footer_drag || b.order_drag) dragging.push_back(id);
  }
  for (uint64_t id : dragging) {
    auto g = bubble_dom_layout_for_panel(ui, views, os, id, os_window_id);
    // A panel with no layout in this window keeps the drag's last value.
    if (!g) continue;
    BubbleInputState& b = own(views, id).input;
    const BubbleDomLayout& l = g->layout;
    if (auto& d = b.splitter_drag) {
      // With `price_side` 1 the pointer is mirrored inside the ladder: for left 100 and right 300,
      // x 250 becomes 150, so the share grows as the pointer moves left.
      const float left = std::min(l.volume_x, l.price_x), right = l.ladder_right;
      // The price share is the price column's part of the ladder, on whichever side it is.
      const float px = d->splitter == 2 && l.price_side == 1 ? left + right - x : x;
      if (auto f = input::bubble_splitter_fraction(d->splitter, d->narrow, px, left, right, l.content.x, l.content.w)) {
        // Splitter 0 sets the footprint share and 2 the price share. The remaining one sets the
        // prints share in a narrow panel and the ladder share otherwise.
        if (d->splitter == 0) d->current.footprint = *f;
        else if (d->splitter == 2) d->current.price = *f;
        else if (d->narrow) d->current.prints = *f;
        else d->current.ladder = *f;
      }
    }
    if (auto& d = b.column_drag) d->current = input::bubble_footprint_width(l.footprint_x + l.footprint_w, x, d->grab);
    // `y - grab` is where the footer's top now lies. With rows_bottom 600, y 543 and a grab of 3
    // the top is at 540 and the height 60.
    if (auto& d = b.footer_drag) d->current = l.rows_bottom - (y - d->grab);
    if (auto& d = b.order_drag) {
      // Off the rows the order drag keeps the last row it was over.
      if (auto row = bubble_row_at(l, y)) d->row = *row;
    }
    ui.redraw(os_window_id);
  }
}

void bubble_dom_wheel(UiContext& ui, BubbleViews& views, uint64_t panel_id, float d, uint64_t os_window_id) {
  if (d == 0 || !std::isfinite(d)) return;
  // With Control the wheel changes the tick grouping and does not scroll. Zero is already
  // excluded, so `d <= 0` means a negative turn.
  if (ui.held_modifiers() & kModControl) {
    if (kit::ladder_tick_group_step(ui, panel_id, os_window_id, d <= 0)) ui.redraw(os_window_id);
    return;
  }
  // Used when the panel's state or the settings cannot be read, so Alt still scrolls.
  uint32_t fast = 5;
  if (auto p = bubble_dom_panel_state(ui, panel_id)) {
    auto s = ui.shared_handles().settings->read();
    if (!s.poisoned()) fast = bubble_effective_settings(*p, *s).bubble_dom.fast_scroll_steps;
  }
  fast = std::clamp<uint32_t>(fast, 1, 20);
  // Clamped before the cast, since converting a double outside the int32 range is undefined.
  auto rows = [](double x) {
    return static_cast<int32_t>(std::clamp<double>(std::round(x), INT32_MIN, INT32_MAX));
  };
  BubbleInputState& b = own(views, panel_id).input;
  // The rows are about to move under a still pointer, so the old hovered cell no longer matches
  // what is drawn there.
  b.view.hover_key = {};
  if (ui.held_modifiers() & kModShift) {
    // Signed arithmetic keeps a turn past the start from wrapping: 2 buckets and a step of -5 give
    // -3, which is stored as 0. The far limit is 240.
    const int64_t next = static_cast<int64_t>(b.view.scrollback_buckets) + rows(d);
    b.view.scrollback_buckets = static_cast<uint64_t>(std::clamp<int64_t>(next, 0, 240));
    return ui.redraw(os_window_id);
  }
  // The factor is applied before rounding: a turn of 0.4 gives no row on its own, but with Alt and
  // 5 fast steps it gives 2.
  const int32_t n = rows((ui.held_modifiers() & kModAlt) ? d * static_cast<float>(fast) : d);
  if (n != 0) {
    // Added in 64 bits and then clamped, so long scrolling stops at the int32 limit instead of
    // overflowing.
    b.view.manual_row_scroll = clamp_i32(static_cast<int64_t>(b.view.manual_row_scroll) + n);
    b.view.scrolled_by_user = true;
    b.scrolled_at_ms = now_ms(ui);
  }
  ui.redraw(os_window_id);
}

// Gives the panel under the cursor its hovered cell and clears it on the others, so a cell is not
// left lit where the pointer has gone. The panel's view is looked up before the layout is
// computed; without a view there is no key.
void bubble_dom_hover_step(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id) {
  const std::optional<uint64_t> over = hovered(ui, os_window_id);
  std::optional<Target> t;
  std::optional<HoverKey> key;
  if (over && bubble_dom_panel_state(ui, *over)) {
    const BubblePanelView* v = views.find(*over);
    const BubbleInputState* b = v == nullptr ? nullptr : &v->input;
    if (b && (b->splitter_drag || b->column_drag)) return;  // a drag owns the pointer
    t = target(ui, views, os, os_window_id);
    if (t && b) {
      const float x = os.cursor[0], y = os.cursor[1];
      if (in_rect(t->geometry.content, x, y))
        key = bubble_hover_at(t->geometry.layout, x, y, v->row_values.size(), visible_columns(t->geometry));
    }
  }
  bool changed = false;
  for (auto& [id, rt] : views.panels) {
    const bool mine = t && id == t->panel_id;
    const HoverKey next = mine && key ? *key : HoverKey{};
    // Cells of kind 2 and 3 alone set `pointer_over`; other hovered cells leave it false.
    const bool book = mine && key && (key->kind == 2 || key->kind == 3);
    // Panels that are not hovered and already clear are passed over.
    if (!mine && rt.input.view.hover_key == next && !rt.input.view.pointer_over) continue;
    // The call comes before `|| changed` so that it runs for each panel, even after an earlier one
    // has changed.
    changed = runtime_set_hover_key(rt.input.view, next) || changed;
    if (rt.input.view.pointer_over != book) rt.input.view.pointer_over = book, changed = true;
  }
  // A move within the same cell changes nothing and costs no redraw.
  if (changed) ui.redraw(os_window_id);
}

}  // namespace korvid::ui::panels::bubble
