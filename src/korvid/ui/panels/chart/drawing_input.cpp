// Index: frame; press, drag, release; keys and commands; the properties window's edit; the file.
#include "korvid/ui/panels/chart/drawing_input.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "korvid/ui/kit/hits.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/drawing_pick.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/chart/volume_profile.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::chart {

namespace {

spdlog::logger& drawings_log() { return log::get(std::string(kDrawingsLog)); }

// The right and bottom edges are outside, so of two rectangles that share an edge just one claims
// a point on it. A NaN coordinate fails every comparison and hits nothing.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The selection is an index into the list, not a pointer, and the list can shrink under it; an
// index past the end counts as no selection. The pointer returned is good only until the list next
// changes.
const ChartDrawing* selected_drawing(const ChartViewState& v) {
  if (!v.drawing_ui.selected || *v.drawing_ui.selected >= v.drawings.items.size()) return nullptr;
  return &v.drawings.items[*v.drawing_ui.selected];
}

// The open flyout, its labels measured with `text`'s cached widths: the frame passes the text
// layer it draws with and the presses the application's (the same one), so the draw and the
// hit test agree. Without a layer the font stays and the width is the least.
std::optional<kit::PopupMenu<uint8_t>> open_flyout(const ChartViewState& v, const ChartGeometry& g,
                                                   render::TextContext* text) {
  // 255 stands for no open group. A hidden rail also means no flyout, even while a group is still
  // noted as open.
  const uint8_t group = v.drawing_ui.popup_group;
  if (group == 255 || !g.rail) return std::nullopt;
  std::function<float(std::string_view, float)> width;
  if (text != nullptr) width = [text](std::string_view s, float size) { return render::text_width_cached(*text, s, size); };
  // At the panel's font, shrunk when the room right of the rail is short.
  const float f = tool_flyout_font_size(g, group, g.content, v.drawing_ui.panel_font, width);
  const kit::MenuMetrics m = tool_flyout_metrics(f);
  // The font is settled first and the width measured at that font, since the flyout may have been
  // shrunk to fit beside the rail.
  const float w = width ? tool_flyout_width(group, m, [&](std::string_view s) { return width(s, f); }) : m.min_width;
  auto p = tool_flyout_popup(g, group, m, w, g.content, v.drawing_ui.active_tool);
  if (p) p->hovered = v.drawing_ui.popup_hover;
  return p;
}

// The flyout row under a point: (row index, its code when it is an item one can choose).
std::optional<std::pair<size_t, std::optional<uint8_t>>> flyout_row_at(const kit::PopupMenu<uint8_t>& p, float x,
                                                                      float y) {
  // There are three answers. Nothing means the point is off the menu. A row without a code means
  // it is on the menu but on nothing one can choose, and the row is items.size() when it falls
  // between rows. A row with a code is an item to run. The press handler closes the flyout only on
  // the first and the last.
  if (!inside(p.menu, x, y)) return std::nullopt;
  const std::optional<size_t> row = kit::popup_menu_row_at(p, x, y);
  if (!row) return std::pair{p.items.size(), std::optional<uint8_t>{}};
  const auto& it = p.items[*row];
  if (auto* a = std::get_if<ToolMenuItem::Action>(&it.v)) return std::pair{*row, std::optional<uint8_t>(a->action)};
  if (auto* t = std::get_if<ToolMenuItem::Toggle>(&it.v)) return std::pair{*row, std::optional<uint8_t>(t->action)};
  return std::pair{*row, std::optional<uint8_t>{}};
}

// Takes in a finished drawing, whether the last click or Enter finished it. A ruler goes to the
// view's own state and never enters the list, so it is neither saved nor undoable; every other
// kind is added, saved and, with the keep-tool setting on, its tool is armed again.
void store_drawing(kit::UiContext& ui, const DrawingTarget& t, ChartDrawing d) {
  ChartDrawingUi& du = t.view.drawing_ui;
  if (d.kind == DrawingKind::Measure) {
    if (d.points.size() >= 2) {
      du.measure = std::pair{d.points[0], d.points[1]};
      // The drag handler looks at this origin before anything else, so one left set would let the
      // next pointer move carry the finished ruler's end along.
      du.measure_origin.reset();
    }
    return;
  }
  // Read before the drawing is moved into the list below, because the re-arming at the end still
  // needs it.
  const DrawingKind kind = d.kind;
  // A list kept for another symbol is not this chart's now: its file is read again when the
  // chart goes back to it, and this one's file is read in after the drawings made meanwhile.
  if (t.view.drawings_key != t.symbol) {
    t.view.drawings = ChartDrawingSet{};
    t.view.drawings_key = t.symbol;
    // While this is false chart_drawings_persist refuses to write, so the symbol's stored drawings
    // are not replaced by a list holding just the new one.
    t.view.drawings_read = false;
  }
  drawings_add(t.view.drawings, drawing_with_chart_defaults(std::move(d), t.settings));
  chart_drawings_persist(ui, t.panel, t.view);
  if (t.settings.drawing_keep) drawing_ui_arm(du, static_cast<uint8_t>(kind));
}

// Takes the index together with a copy of the drawing, the list's revision and its symbol key. An
// index alone could point at another drawing by the time a window writes back.
DrawingOrigin origin_of(const ChartViewState& v, size_t i) {
  return DrawingOrigin{i, v.drawings.items[i], v.drawings.revision, v.drawings_key.value_or(std::string{})};
}

// A window's write-back finds its drawing where it was, else drops with a warning.
bool origin_still_there(uint64_t panel, const ChartViewState& v, const DrawingOrigin& o, std::string_view what) {
  if (drawing_origin_holds(o, v.drawings, v.drawings_key)) return true;
  drawings_log().warn("chart drawings: panel {} {}: drawing {} changed while its {} was open; the edit is dropped",
                      panel, o.key, o.index + 1, what);
  return false;
}

// Toolbar buttons 1..5 and the list's eye and lock: an undo step of the list before the edit.
void edit_with_undo(kit::UiContext& ui, uint64_t panel, ChartViewState& v, size_t i,
                    const std::function<void(ChartDrawing&)>& edit) {
  if (i >= v.drawings.items.size()) return;
  drawings_push_undo(v.drawings, v.drawings.items);
  edit(v.drawings.items[i]);
  ++v.drawings.revision;
  chart_drawings_persist(ui, panel, v);
}

void remove_selected(kit::UiContext& ui, uint64_t panel, ChartViewState& v) {
  if (!v.drawing_ui.selected) return;
  if (drawings_remove(v.drawings, *v.drawing_ui.selected)) chart_drawings_persist(ui, panel, v);
  // The selection goes even when nothing was removed, so no index is left pointing at whatever
  // drawing moved into that place.
  drawing_ui_clear_selection(v.drawing_ui);
}

void duplicate_selected(kit::UiContext& ui, uint64_t panel, ChartViewState& v) {
  if (!v.drawing_ui.selected) return;
  if (auto i = drawings_duplicate(v.drawings, *v.drawing_ui.selected)) {
    drawing_ui_arm(v.drawing_ui, kNoDrawingKind);
    // Set after drawing_ui_arm, so the copy ends up selected whatever that call does to the
    // selection. The list and plot presses keep the same order.
    v.drawing_ui.selected = *i;
    chart_drawings_persist(ui, panel, v);
  }
}

// Runs a rail button. The first switch holds what works on a chart without a symbol: hiding the
// rail, the magnet and keep-tool. These change settings, so they are only reported through
// settings_command for the caller to carry out. Everything after the symbol check acts on this
// chart's drawings or popups.
void rail_command(kit::UiContext& ui, const DrawingTarget& t, DrawingRailItem item, DrawingPress& out) {
  ChartDrawingUi& du = t.view.drawing_ui;
  const uint8_t code = static_cast<uint8_t>(item);
  switch (item) {
    case DrawingRailItem::Toggle:
      du.list_open = false;
      du.popup_group = 255;
      du.rail_hover.reset();
      out.settings_command = 6;
      return;
    case DrawingRailItem::Magnet:
    case DrawingRailItem::KeepTool: out.settings_command = code; return;
    case DrawingRailItem::None: return;
    default: break;
  }
  if (t.symbol.empty()) return;
  switch (item) {
    case DrawingRailItem::Select: drawing_ui_arm(du, kNoDrawingKind); return;
    case DrawingRailItem::Objects:
      du.list_open = !du.list_open;
      if (du.list_open) du.popup_group = 255;
      return;
    case DrawingRailItem::Undo: (void)chart_drawing_undo_redo(ui, t.panel, t.view, true); return;
    case DrawingRailItem::Redo: (void)chart_drawing_undo_redo(ui, t.panel, t.view, false); return;
    default:
      // A press on the open group's button closes its flyout, and a press on another group's
      // button switches straight to that one. The flyout and the drawings list are never left open
      // together from here: opening either closes the other.
      if (du.popup_group == code) {
        du.popup_group = 255;
      } else {
        du.popup_group = code;
        du.list_open = false;
      }
      return;
  }
}

void list_press(kit::UiContext& ui, const DrawingTarget& t, DrawingListZone zone, size_t i) {
  ChartViewState& v = t.view;
  if (t.symbol.empty()) return;
  switch (zone) {
    case DrawingListZone::Row:
      if (i >= v.drawings.items.size()) return;
      drawing_ui_arm(v.drawing_ui, kNoDrawingKind);
      // A row press selects hidden and locked drawings too, which makes the list a way to reach a
      // drawing that cannot be picked on the plot.
      v.drawing_ui.selected = i;
      return;
    case DrawingListZone::Eye: edit_with_undo(ui, t.panel, v, i, [](ChartDrawing& d) { d.hidden = !d.hidden; }); return;
    case DrawingListZone::Lock: edit_with_undo(ui, t.panel, v, i, [](ChartDrawing& d) { d.locked = !d.locked; }); return;
    case DrawingListZone::Footer:
      // Footer button 0 deletes the selected drawing, 1 hides all of them, and any other index
      // shows them all.
      if (i == 0) {
        remove_selected(ui, t.panel, v);
      } else if (!v.drawings.items.empty()) {
        std::vector<ChartDrawing> before = v.drawings.items;
        (void)drawings_set_flag(v.drawings.items, &ChartDrawing::hidden, i == 1);
        // The old list is kept for comparison, and the file is written only when the commit
        // reports a change. Pressing "hide all" when all are hidden already therefore causes no
        // save.
        if (drawings_commit_if_changed(v.drawings, std::move(before))) chart_drawings_persist(ui, t.panel, v);
      }
      return;
  }
}

// Runs a toolbar button on the selected drawing. Edits are done here at once; the properties
// window and the colour picker are only asked for through `out`, and their results come back later
// through chart_drawing_edit_commit and chart_apply_picked_color.
void toolbar_press(kit::UiContext& ui, const DrawingTarget& t, DrawingToolbarButton b, DrawingPress& out) {
  ChartViewState& v = t.view;
  const ChartDrawing* d = selected_drawing(v);
  if (d == nullptr || t.symbol.empty()) return;
  const size_t i = *v.drawing_ui.selected;
  using B = DrawingToolbarButton;
  switch (b) {
    case B::Thinner:
    case B::Thicker:
    case B::LineStyle:
    case B::Lock:
    case B::Hide: edit_with_undo(ui, t.panel, v, i, [b](ChartDrawing& x) { x = drawing_toolbar_edit(b, x); }); return;
    case B::Copy: duplicate_selected(ui, t.panel, v); return;
    case B::Delete: remove_selected(ui, t.panel, v); return;
    case B::Properties: out.open_properties = true; return;
    case B::Color:
      out.pick_color = d->color;
      // With the properties window open the picked colour goes into that window's copy, so no
      // target in the list is noted. Otherwise the drawing is remembered here, because the
      // selection may have changed by the time the colour arrives.
      if (!v.drawing_ui.edit) v.drawing_ui.color_target = origin_of(v, i);
      return;
  }
}

}  // namespace

ChartGeometry chart_drawing_geometry(const ChartLayout& l) {
  ChartGeometry g;
  g.content = l.body;
  g.plot = l.plot;
  g.price_axis = l.price_axis;
  g.time_axis = l.time_axis;
  g.has_bars = l.bar_origin.has_value() && l.filled > 0;
  if (l.bar_origin) {
    g.origin = l.bar_origin->first;
    // Never below 1, since x_of divides by the interval.
    g.interval = std::max<uint64_t>(l.bar_origin->second, 1);
  }
  g.slots = l.slots;
  g.bars = l.filled;
  g.empty_right = l.future;
  g.slot_width = l.slot_width;
  // The layout is captured by value, so the geometry keeps working after the caller's layout is
  // gone. The price is one copy of the layout for each geometry built.
  g.price_to_y = [l](double p) { return chart_price_to_y(l, p); };
  if (l.rail_visible) g.rail = l.rail;
  if (l.rail_toggle_visible) g.show_toggle = l.rail_toggle;
  g.rail_hidden = l.rail_hidden;
  return g;
}

DrawingControlsView drawing_controls_view(const ChartViewState& v, const settings::ChartSettings& s) {
  const ChartDrawingUi& du = v.drawing_ui;
  DrawingControlsView c;
  c.selected = du.selected;
  c.active_tool = du.active_tool;
  c.open_tool_group = du.popup_group;
  c.objects_open = du.list_open;
  // An unset hover is not copied, which leaves the view's own default in place to mean that
  // nothing is hovered.
  if (du.rail_hover) c.rail_hover = *du.rail_hover;
  if (du.toolbar_hover) c.toolbar_hover = *du.toolbar_hover;
  if (du.list_hover) c.list_hover = *du.list_hover;
  c.undo_depth = v.drawings.undo.size();
  c.redo_depth = v.drawings.redo.size();
  c.magnet = s.drawing_magnet;
  c.keep_tool = s.drawing_keep;
  return c;
}

// Turns a pixel into a time and price, the reverse of x_of, with the time snapped to the nearest
// bar centre. With the plot at x 0, 10 px slots, 100 slots, 80 bars and 10 empty on the right, the
// lead is 10. Then x = 257 gives e = 25.7 and g = 15.2, which rounds to bar 15; from origin 6000
// with interval 60 that is time 6900.
DrawingPoint chart_point_at(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x,
                            float y, bool ctrl) {
  DrawingPoint p;
  const double w = l.slot_width;
  const double e = (static_cast<double>(x) - l.plot.x) / w;
  const uint64_t used = l.filled + l.future;
  // The slots left empty before the first bar. The comparison matters because the values are
  // unsigned: a plain difference would wrap to a huge lead when bars and future slots exceed the
  // slot count.
  const uint64_t lead = l.slots > used ? l.slots - used : 0;
  if (std::isfinite(x) && l.bar_origin && std::isfinite(w) && w > 0) {
    const double g = e - static_cast<double>(lead) - 0.5;
    if (std::isfinite(g)) {
      // `g` may be negative or lie past the last bar, so a point can be placed in the empty space
      // on either side and still gets a time on the bar grid.
      const double t = static_cast<double>(l.bar_origin->first) +
                       static_cast<double>(l.bar_origin->second) * std::round(g);
      constexpr double hi = 9.2233720368547748e18;
      // Converting a double outside the int64 range is undefined behaviour, so extreme times are
      // pinned to the ends of the range before the cast.
      p.time = t >= hi ? std::numeric_limits<int64_t>::max() : t <= -hi ? std::numeric_limits<int64_t>::min()
                                                                         : static_cast<int64_t>(t);
    }
  }
  p.price = chart_y_to_price(l, y);
  // From here on only the price can change, and only with the magnet setting on or Ctrl held. The
  // x must be inside the plot; y is not checked, so a drag that runs above or below it still
  // snaps.
  if (!(s.drawing_magnet || ctrl) || !(l.plot.h > 0) || !(x >= l.plot.x && x < l.plot.x + l.plot.w)) return p;
  const double slot = std::floor(e);
  if (!std::isfinite(slot) || slot < 0 || slot < static_cast<double>(lead) || l.filled == 0) return p;
  // The check above keeps this subtraction from wrapping. A pointer in the empty space right of
  // the bars takes the last bar's prices while its time stays its own: with lead 10 and 80 bars,
  // slot 95 gives min(85, 79) = 79.
  const uint64_t i = std::min(static_cast<uint64_t>(slot) - lead, l.filled - 1);
  // The layout and the model are separate, so the bar index from one is checked against the other
  // before use.
  if (i >= v.model.bars.size()) return p;
  const Bar& b = v.model.bars[i];
  // Finds the nearest of open, high, low and close. At price 101.2 with open 100, high 102, low 99
  // and close 101.5 the distances are 1.2, 0.8, 2.2 and 0.3, so the close wins. The comparison is
  // strict, so on a tie the earlier in that order stays.
  double best = p.price, diff = std::fabs(b.open - p.price);
  if (std::isfinite(diff)) best = b.open;
  else diff = std::numeric_limits<double>::infinity();
  for (double c : {b.high, b.low, b.close}) {
    const double d = std::fabs(c - p.price);
    if (d < diff) {
      diff = d;
      best = c;
    }
  }
  p.price = best;
  return p;
}

// ---- frame ----

void chart_frame_drawings(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                          const UiMetrics& t, float font, DrawList& list, const PanelText& text) {
  const ChartGeometry g = chart_drawing_geometry(l);
  const ChartDrawingUi& du = v.drawing_ui;
  DrawingsViewInputs in;
  in.selected = du.selected;
  in.placing = du.pending_points;
  in.active_tool = du.active_tool;
  if (du.measure) {
    in.ruler = true;
    in.ruler_start = du.measure->first;
    in.ruler_end = du.measure->second;
  }
  in.price_decimals = v.model.price_decimals;
  in.pointer = v.hover;
  in.font_size = font;
  in.caches = du.profiles.entries;
  // The labels are cut where the rectangles are: a drawing stays inside its chart.
  DrawingText dt{text.context, [&](std::string_view str, float size) { return measure_sans(text.measure, str, size); },
                 list.clip};
  // After a symbol change the list may still belong to the old symbol. An empty span is drawn
  // then, so one symbol's drawings do not show over another's bars.
  const std::span<const ChartDrawing> items =
      v.drawings_key && *v.drawings_key == v.drawing_ui.symbol ? std::span<const ChartDrawing>(v.drawings.items)
                                                                : std::span<const ChartDrawing>{};
  draw_chart_drawings(g, items, in, t, s.colors, list, dt);
  // The read-out of the profile row under the pointer, the topmost drawing's first.
  if (!v.hover) return;
  const auto [px, py] = *v.hover;
  if (!l.plot.contains(px, py)) return;
  const auto& profiles = du.profiles.entries;
  // Runs from the last drawing back, since later ones are drawn over earlier ones. The profile
  // cache is matched by index and may be shorter than the list or have empty entries, which are
  // passed over. The first hit ends the search, so at most one read-out is shown.
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i].hidden || i >= profiles.size() || !profiles[i]) continue;
    if (auto h = vp_drawing_hover(l, items[i], &*profiles[i], px, py)) {
      draw_vp_hover(*h, l, v.model.price_decimals, font, t, list, text);
      return;
    }
  }
}

// Draws the controls from the bottom up: rail, toolbar, list, flyout and then the tooltip. Later
// ones cover earlier ones, so the order decides what stays readable where they overlap.
void chart_frame_drawing_controls(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                                  const UiMetrics& t, float font, const float pointer[2], DrawList& list,
                                  const PanelText& text) {
  const ChartGeometry g = chart_drawing_geometry(l);
  const DrawingControlsView c = drawing_controls_view(v, s);
  DrawingText dt{text.context, [&](std::string_view str, float size) { return measure_sans(text.measure, str, size); },
                 list.clip};
  draw_drawing_rail(g, c, t, list);
  draw_drawing_toolbar(g, v.drawings.items, c, t, font, list, dt);
  draw_drawings_list(g, v.drawings.items, c, t, font, list, dt);
  if (auto p = open_flyout(v, g, &text.context)) {
    chart_texts_keep_clear(text.context, p->menu);  // over the legend's texts
    kit::draw_popup_menu(*p, t, pointer[0], pointer[1], list, text.context);
  }
  drawing_rail_tooltip(g, c, pointer[0], pointer[1], font, t, list, dt);
}

// Gives nothing while the list belongs to another symbol, as when drawing. Numbers start at 1,
// like those in the log's warnings.
std::vector<std::string> chart_drawing_a11y_lines(const ChartViewState& v) {
  std::vector<std::string> out;
  if (!v.drawings_key || *v.drawings_key != v.drawing_ui.symbol) return out;
  out.push_back(fmt::format("Рисунков: {}", v.drawings.items.size()));
  for (size_t i = 0; i < v.drawings.items.size(); ++i) {
    const ChartDrawing& d = v.drawings.items[i];
    out.push_back(fmt::format("Рисунок {}: {}, толщина {}{}{}", i + 1, drawing_kind_title(d.kind), d.width,
                              d.hidden ? ", скрыт" : "", v.drawing_ui.selected == i ? ", выбран" : ""));
  }
  return out;
}

// The buttons come in the order of drawing_toolbar_layout, the same order
// chart_drawing_toolbar_button indexes. A button's place in this list is therefore the index to
// pass there.
std::vector<std::pair<std::string, Rect>> chart_drawing_a11y_buttons(const ChartViewState& v, const ChartLayout& l) {
  std::vector<std::pair<std::string, Rect>> out;
  const ChartDrawing* d = selected_drawing(v);
  if (d == nullptr) return out;
  const std::optional<Rect> r = drawing_toolbar_rect(chart_drawing_geometry(l), *d);
  if (!r) return out;
  for (const DrawingToolbarSlot& s : drawing_toolbar_layout(*r))
    out.emplace_back(std::string(drawing_toolbar_tooltip_text(s.button, *d)), s.rect);
  return out;
}

std::optional<Rect> chart_drawing_flyout_rect(const ChartViewState& v, const ChartLayout& l, render::TextContext* text) {
  if (auto p = open_flyout(v, chart_drawing_geometry(l), text)) return p->menu;
  return std::nullopt;
}

std::vector<std::pair<std::string, Rect>> chart_drawing_a11y_places(const ChartViewState& v, const ChartLayout& l,
                                                                    render::TextContext* text) {
  std::vector<std::pair<std::string, Rect>> out;
  const ChartGeometry g = chart_drawing_geometry(l);
  if (!g.rail) return out;
  for (const RailSlot& s : drawing_rail_slots(g)) {
    const std::string_view label = drawing_rail_tooltip_text(s.item, g.rail_hidden);
    // Separators, unlabelled slots and slots of no width are left out, since there is nothing to
    // name or to press.
    if (s.item != DrawingRailItem::None && !label.empty() && s.rect.w > 0) out.emplace_back(std::string(label), s.rect);
  }
  if (auto p = open_flyout(v, g, text)) {
    // One rect for each item, in the same order, so the two are walked with one index. Rows
    // without a label are skipped but still count in the index.
    const std::vector<Rect> rows = kit::menu_item_rects(p->items, p->menu, p->metrics);
    for (size_t i = 0; i < p->items.size(); ++i)
      if (const std::string* label = p->items[i].label(); label && !label->empty()) out.emplace_back(*label, rows[i]);
  }
  return out;
}

// ---- press, drag, release ----

DrawingPress chart_drawing_toolbar_button(kit::UiContext& ui, const DrawingTarget& t, size_t index) {
  DrawingPress out;
  const ChartDrawing* d = selected_drawing(t.view);
  if (d == nullptr) return out;
  const std::optional<Rect> r = drawing_toolbar_rect(chart_drawing_geometry(t.layout), *d);
  if (!r) return out;
  const ToolbarLayout tl = drawing_toolbar_layout(*r);
  if (index >= tl.size()) return out;
  toolbar_press(ui, t, tl[index].button, out);
  out.handled = true;
  return out;
}

// Offers the press to each layer in turn, from the controls on top down to the plot, and stops at
// the first that takes it. An unhandled result leaves the press to the caller. A flyout or list
// the press misses is closed, and the same press then goes on to what lies beneath.
DrawingPress chart_drawing_press(kit::UiContext& ui, const DrawingTarget& t, float x, float y) {
  DrawingPress out;
  ChartViewState& v = t.view;
  ChartDrawingUi& du = v.drawing_ui;
  const ChartGeometry g = chart_drawing_geometry(t.layout);
  // 1. The rail and its toggle.
  if ((g.rail && inside(*g.rail, x, y)) || (g.show_toggle && inside(*g.show_toggle, x, y))) {
    if (auto hit = drawing_rail_hit(g, x, y)) rail_command(ui, t, hit->second, out);
    // The rail takes every press on it, also one between buttons, so the plot underneath does not
    // react.
    out.handled = true;
    return out;
  }
  // The open tools flyout: a press on an item runs it, anywhere else closes it.
  if (auto p = open_flyout(v, g, ui.text_layer())) {
    if (auto row = flyout_row_at(*p, x, y)) {
      if (row->second) {
        // Closed before the command runs. The menu in `p` is a separate copy, so the chosen row
        // stays valid.
        du.popup_group = 255;
        chart_select_drawing_tool(ui, t.panel, v, *row->second);
      }
      out.handled = true;
      return out;
    }
    du.popup_group = 255;
  }
  // 2. The drawings list.
  if (auto lst = drawings_list_layout(g, v.drawings.items.size(), drawing_controls_view(v, t.settings))) {
    if (inside(lst->panel, x, y)) {
      if (auto hit = drawing_list_hit_test(*lst, x, y)) list_press(ui, t, hit->first, hit->second);
      out.handled = true;
      return out;
    }
    du.list_open = false;
  }
  // 3. The selected drawing's toolbar.
  if (const ChartDrawing* d = selected_drawing(v)) {
    if (auto r = drawing_toolbar_rect(g, *d)) {
      const ToolbarLayout tl = drawing_toolbar_layout(*r);
      if (auto i = drawing_toolbar_hit(tl, x, y)) {
        toolbar_press(ui, t, tl[*i].button, out);
        out.handled = true;
        return out;
      }
    }
  }
  // 4. The plot.
  if (!inside(t.layout.plot, x, y) || t.symbol.empty()) return out;
  const uint32_t mods = ui.held_modifiers();
  const bool ctrl = (mods & kit::kModControl) != 0;
  // Shift comes before the active tool: it starts a ruler even while a drawing is half placed, and
  // the points placed so far are left as they are. Both ends begin at the press, and the moves
  // that follow pull the second one.
  if ((mods & kit::kModShift) != 0) {
    const DrawingPoint p = chart_point_at(v, t.layout, t.settings, x, y, ctrl);
    du.measure = std::pair{p, p};
    du.measure_origin = p;
    out.handled = true;
    return out;
  }
  if (du.active_tool != kNoDrawingKind) {
    const DrawingPoint p = chart_point_at(v, t.layout, t.settings, x, y, ctrl);
    // The step carries a whole drawing only once the tool has all its points. Until then the click
    // has just added a point, and it is taken all the same.
    if (auto step = drawing_tool_add_point(du, p))
      if (auto* d = std::get_if<ChartDrawing>(&*step)) store_drawing(ui, t, std::move(*d));
    out.handled = true;
    return out;
  }
  const DrawingPick hit = pick_drawing_at(g, v.drawings.items, du.selected, du.profiles.entries, x, y);
  if (hit.tag == DrawingPick::Tag::None || hit.drawing >= v.drawings.items.size()) {
    // A press on empty plot drops the selection but is reported as unhandled, so the caller can
    // still use it for its own purpose.
    drawing_ui_clear_selection(du);
    return out;
  }
  const DrawingPoint p = chart_point_at(v, t.layout, t.settings, x, y, ctrl);
  drawing_ui_arm(du, kNoDrawingKind);
  du.selected = hit.drawing;
  const ChartDrawing& d = v.drawings.items[hit.drawing];
  // A locked drawing can be selected, which is how its toolbar is reached to unlock it, but no
  // drag is started for it.
  if (!d.locked) {
    DrawingDrag drag;
    // With no handle set the drag is of the whole drawing. The points at the press are kept so
    // that each move can be worked out from the start position, not from the previous move.
    if (hit.tag == DrawingPick::Tag::Handle) drag.handle = hit.handle;
    drag.points_at_press = d.points;
    drag.drawing = hit.drawing;
    drag.press = p;
    du.drag = std::move(drag);
  }
  out.handled = true;
  return out;
}

// Follows the pointer for a ruler or a dragged drawing. The list is changed in place as the
// pointer moves, with no save; the undo step and the file wait for chart_drawing_release. False
// means there is neither a ruler nor a drag, or the drag changed nothing.
bool chart_drawing_drag_move(const DrawingTarget& t, float x, float y, bool ctrl) {
  ChartDrawingUi& du = t.view.drawing_ui;
  if (du.measure_origin) {
    const DrawingPoint p = chart_point_at(t.view, t.layout, t.settings, x, y, ctrl);
    du.measure = std::pair{*du.measure_origin, p};
    return true;
  }
  if (!du.drag) return false;
  return drawing_drag_apply(t.view.drawings, *du.drag, chart_point_at(t.view, t.layout, t.settings, x, y, ctrl));
}

bool chart_drawing_release(kit::UiContext& ui, uint64_t panel, ChartViewState& v) {
  ChartDrawingUi& du = v.drawing_ui;
  if (du.measure_origin) {
    // Only the origin is dropped, so the ruler stops following the pointer but stays on screen.
    du.measure_origin.reset();
    return true;
  }
  if (!du.drag) return false;
  const DrawingDrag drag = std::move(*du.drag);
  du.drag.reset();
  // A commit that reports no change, as from a click without a move, does not touch the file. The
  // release is still taken, because the press was.
  if (drawings_commit_drag(v.drawings, drag)) chart_drawings_persist(ui, panel, v);
  return true;
}

bool chart_drawing_hover(ChartViewState& v, const ChartLayout& l, float x, float y, bool inside_panel,
                         render::TextContext* text) {
  ChartDrawingUi& du = v.drawing_ui;
  // All hovers are cleared and found again from scratch, then compared with the old ones. The
  // result says whether anything changed, so moving within one button need not cause a redraw.
  const auto before = std::tuple{du.rail_hover, du.toolbar_hover, du.list_hover, du.popup_hover};
  du.rail_hover.reset();
  du.toolbar_hover.reset();
  du.list_hover.reset();
  du.popup_hover.reset();
  if (inside_panel) {
    const ChartGeometry g = chart_drawing_geometry(l);
    if (auto hit = drawing_rail_hit(g, x, y)) du.rail_hover = static_cast<uint8_t>(hit->first);
    // Only rows with a command light up; titles and separators do not.
    if (auto p = open_flyout(v, g, text))
      if (auto row = flyout_row_at(*p, x, y); row && row->second) du.popup_hover = static_cast<uint8_t>(row->first);
    if (const ChartDrawing* d = selected_drawing(v))
      if (auto r = drawing_toolbar_rect(g, *d))
        if (auto i = drawing_toolbar_hit(drawing_toolbar_layout(*r), x, y)) du.toolbar_hover = static_cast<uint8_t>(*i);
    if (auto lst = drawings_list_layout(g, v.drawings.items.size(), drawing_controls_view(v, {})))
      if (auto i = drawing_list_hover(*lst, x, y)) du.list_hover = static_cast<uint8_t>(*i);
  }
  return before != std::tuple{du.rail_hover, du.toolbar_hover, du.list_hover, du.popup_hover};
}

// ---- keys and commands ----

bool chart_drawing_undo_redo(kit::UiContext& ui, uint64_t panel, ChartViewState& v, bool undo) {
  if (!(undo ? drawings_undo(v.drawings) : drawings_redo(v.drawings))) return false;
  // Indices into the old list may name other drawings in the restored one, so the selection cannot
  // be kept.
  drawing_ui_clear_selection(v.drawing_ui);
  chart_drawings_persist(ui, panel, v);
  return true;
}

// Acts on all drawings at once: 2 is lock, 3 is hide and 4 is delete. It does nothing on an empty
// list, so no empty undo step arises.
bool chart_drawing_tool_command(kit::UiContext& ui, uint64_t panel, ChartViewState& v, uint8_t command) {
  std::vector<ChartDrawing>& items = v.drawings.items;
  if (items.empty() || command < 2 || command > 4) return false;
  if (command == 4) {
    drawings_push_undo(v.drawings, std::move(items));
    // The list was moved from, which leaves its contents unspecified; the clear makes it surely
    // empty.
    items.clear();
    ++v.drawings.revision;
    drawing_ui_clear_selection(v.drawing_ui);
  } else {
    bool ChartDrawing::*flag = command == 2 ? &ChartDrawing::locked : &ChartDrawing::hidden;
    // If any drawing lacks the flag, all get it; only when all have it is it taken off. With on,
    // off, on the first press gives all on and the second all off. Since the list is not empty,
    // each press changes at least one drawing.
    const bool any_off = std::any_of(items.begin(), items.end(), [&](const ChartDrawing& d) { return !(d.*flag); });
    std::vector<ChartDrawing> before = items;
    (void)drawings_set_flag(items, flag, any_off);
    (void)drawings_commit_if_changed(v.drawings, std::move(before));
  }
  chart_drawings_persist(ui, panel, v);
  return true;
}

// Flyout rows carry one byte that is either a drawing kind or a command for all drawings. The
// command codes are shifted so that the first becomes 2, as chart_drawing_tool_command expects. A
// code that is neither is ignored.
void chart_select_drawing_tool(kit::UiContext& ui, uint64_t panel, ChartViewState& v, uint8_t code) {
  if (code >= kLockAllCommand && code <= kDeleteAllCommand) {
    (void)chart_drawing_tool_command(ui, panel, v, static_cast<uint8_t>(code - kLockAllCommand + 2));
    return;
  }
  if (code < kDrawingKindCount) drawing_ui_arm(v.drawing_ui, code);
}

bool chart_drawing_key(kit::UiContext& ui, uint64_t panel, ChartViewState& v, const settings::ChartSettings& s,
                       const kit::KeyEvent& e, uint32_t modifiers) {
  if (!e.pressed || v.drawing_ui.symbol.empty()) return false;
  ChartDrawingUi& du = v.drawing_ui;
  if ((modifiers & kit::kModControl) != 0 && !e.code.empty()) {
    // Shortcuts compare the physical key, not the letter it types, so they work the same under a
    // Cyrillic layout.
    if (e.code == "KeyZ") return chart_drawing_undo_redo(ui, panel, v, true);
    if (e.code == "KeyY") return chart_drawing_undo_redo(ui, panel, v, false);
    if (e.code == "KeyC") {
      const ChartDrawing* d = selected_drawing(v);
      if (d == nullptr) return false;
      // The clipboard holds a copy, so the drawing can still be pasted after the original is
      // changed or deleted.
      du.clipboard = *d;
      return true;
    }
    if (e.code == "KeyD") {
      if (selected_drawing(v) == nullptr) return false;
      duplicate_selected(ui, panel, v);
      return true;
    }
    if (e.code == "KeyV") {
      if (!du.clipboard || !v.drawings_key) return false;
      drawings_add(v.drawings, drawing_copy_shifted(*du.clipboard));
      drawing_ui_arm(du, kNoDrawingKind);
      du.selected = v.drawings.items.size() - 1;
      chart_drawings_persist(ui, panel, v);
      return true;
    }
  }
  const bool del = e.logical_named && e.logical_named->kind == settings::NamedKeyKind::Delete;
  if (e.named == kit::NamedKey::Escape) {
    // Worked out before the resets below, which would make everything look idle. When there was
    // nothing to dismiss the key is reported as unused, so Escape can go on to whatever else wants
    // it.
    const bool idle = du.active_tool == kNoDrawingKind && du.pending_points.empty() && !du.measure &&
                      !du.measure_origin && !du.selected && du.popup_group == 255 && !du.list_open;
    du.list_open = false;
    du.popup_group = 255;
    du.measure.reset();
    du.measure_origin.reset();
    if (idle) return false;
    drawing_ui_arm(du, kNoDrawingKind);
    return true;
  }
  if (e.named == kit::NamedKey::Enter) {
    const std::optional<DrawingKind> kind = drawing_kind_from_code(du.active_tool);
    if (kind) {
      // The points are taken out before the tool is disarmed, so nothing that call does to the
      // pending points can lose them.
      std::vector<DrawingPoint> points = std::move(du.pending_points);
      drawing_ui_arm(du, kNoDrawingKind);
      // Enter finishes a drawing with the points placed so far if the kind can do with that many.
      // With fewer the points are dropped and the tool is disarmed all the same. Enter is taken
      // even with no tool active.
      if (points.size() >= drawing_kind_min_points(*kind)) {
        ChartDrawing d = chart_drawing_new(*kind);
        d.points = std::move(points);
        // store_drawing reads the panel, view, symbol and settings but not the layout, so an empty
        // one is enough here.
        const ChartLayout none{};
        store_drawing(ui, DrawingTarget{panel, v, du.symbol, none, s}, std::move(d));
      }
    }
    return true;
  }
  if (del) {
    if (!du.selected) return false;
    remove_selected(ui, panel, v);
    return true;
  }
  return false;
}

// ---- the properties window's edit ----

bool chart_drawing_edit_begin(ChartViewState& v) {
  const ChartDrawing* d = selected_drawing(v);
  if (d == nullptr) return false;
  // The window works on its own copy, and the drawing in the list stays as it is until the commit.
  // The origin is taken now, so the commit can tell whether the list has changed since.
  v.drawing_ui.edit = DrawingEdit{origin_of(v, *v.drawing_ui.selected), *d, 0, std::nullopt};
  return true;
}

bool chart_drawing_edit_commit(kit::UiContext& ui, uint64_t panel, ChartViewState& v) {
  if (!v.drawing_ui.edit) return false;
  const DrawingEdit e = std::move(*v.drawing_ui.edit);
  // Cleared before the check, so the edit is over whether or not it can be written back.
  v.drawing_ui.edit.reset();
  if (!origin_still_there(panel, v, e.origin, "properties window")) return false;
  // ОК without a change is still one undo step and a save.
  edit_with_undo(ui, panel, v, e.origin.index, [&e](ChartDrawing& d) { d = e.copy; });
  return true;
}

// A picked colour has two possible destinations. With the properties window open it goes into that
// window's copy and makes no undo step or save until the window commits. Otherwise it goes to the
// drawing noted when the picker was opened, as an edit of its own.
bool chart_apply_picked_color(kit::UiContext& ui, ChartViews& views, uint64_t chart_panel, uint32_t rgba) {
  ChartViewState* found = views.find(chart_panel);
  if (found == nullptr) return false;
  ChartViewState& v = *found;
  if (v.drawing_ui.edit) {
    v.drawing_ui.edit->copy.color = rgba;
    return true;
  }
  if (!v.drawing_ui.color_target) return false;
  const DrawingOrigin o = std::move(*v.drawing_ui.color_target);
  // The target serves one colour only. A second one without a new press on the colour button finds
  // no target and returns false.
  v.drawing_ui.color_target.reset();
  if (!origin_still_there(chart_panel, v, o, "colour picker")) return false;
  edit_with_undo(ui, chart_panel, v, o.index, [rgba](ChartDrawing& d) { d.color = rgba; });
  return true;
}

// ---- the file ----

bool chart_drawings_persist(kit::UiContext& ui, uint64_t panel, const ChartViewState& v) {
  if (!v.drawings_key) return false;
  const std::string& key = *v.drawings_key;
  if (!v.drawings_read) {
    drawings_log().info("chart drawings: panel {} {} not saved before its file is read", panel, key);
    return false;
  }
  if (Status st = save_chart_drawings(ui.config_directory(), panel, key, v.drawings.items); !st) {
    drawings_log().warn("chart drawings: save panel {} {}: {}", panel, key, st.error().message);
    return false;
  }
  drawings_log().info("chart drawings: panel {} {} saved {} object(s)", panel, key, v.drawings.items.size());
  return true;
}

Result<size_t> chart_drawings_load(const std::filesystem::path& config_path, uint64_t panel, ChartViewState& v,
                                   const std::string& symbol) {
  auto loaded = load_chart_drawings(config_path, panel, symbol);
  // Nothing in the view has been touched yet, so after a failed read the drawings and the unread
  // mark stay as they were and a later try can still merge them.
  if (!loaded) return loaded.error();
  // Counted before the list is moved away, so the result is what the file held, without the
  // drawings appended below.
  const size_t n = loaded->size();
  const bool same = v.drawings_key && *v.drawings_key == symbol;
  // Drawings made before the file could be read go after the file's and are written once.
  std::vector<ChartDrawing> meanwhile = same ? std::move(v.drawings.items) : std::vector<ChartDrawing>{};
  // A fresh set also drops the undo and redo steps, which belonged to the previous contents.
  v.drawings = ChartDrawingSet{};
  v.drawings.items = std::move(*loaded);
  v.drawings_key = symbol;
  v.drawings_read = true;
  // The list has been replaced, so an old selection index could name another drawing.
  if (v.drawing_ui.symbol == symbol) drawing_ui_clear_selection(v.drawing_ui);
  if (!meanwhile.empty()) {
    for (ChartDrawing& d : meanwhile) v.drawings.items.push_back(std::move(d));
    if (Status st = save_chart_drawings(config_path, panel, symbol, v.drawings.items); !st)
      drawings_log().warn("chart drawings: save panel {} {}: {}", panel, symbol, st.error().message);
  }
  return n;
}

}  // namespace korvid::ui::panels::chart
