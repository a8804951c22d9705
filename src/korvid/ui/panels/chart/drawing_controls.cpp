// Index: rail icons, in an 11 x 11 box about the centre; rail; flyout; toolbar; drawings list.
#include "korvid/ui/panels/chart/drawing_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/ui/dock/menus.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::panels::chart {

namespace {

using kit::with_alpha;

float right(const Rect& r) { return r.x + r.w; }
float bottom(const Rect& r) { return r.y + r.h; }

void box(DrawList& list, float x, float y, float w, float h, PackedRgba c) { kit::box_push(list, x, y, w, h, c); }
// The last argument is half the thickness, so the default 0.6 draws a 1.2 px line, matching the
// 1.2 px boxes used in the icons.
void stroke(DrawList& list, float x0, float y0, float x1, float y1, PackedRgba c, float half = 0.6f) {
  render::line_segment_push(list, x0, y0, x1, y1, half * 2, render::rgba_to_linear(c));
}

// A labelled tooltip box: panel fill, 1-px frame, the text 4 px in.
void tooltip_box(const Rect& r, std::string_view label, float font_size, const UiMetrics& theme, DrawList& list,
                 DrawingText& text) {
  kit::draw_framed_label(label, r, font_size, theme, list, text.context);
}

// ---- rail icons, in an 11 x 11 box about the centre ----
void draw_rail_icon(DrawingRailItem item, bool rail_hidden, float cx, float cy, PackedRgba c, DrawList& list) {
  switch (item) {
    case DrawingRailItem::Toggle: {
      const float d = rail_hidden ? 2.0f : -2.0f;  // points right while hidden
      stroke(list, cx - d, cy - 2.5f, cx + d, cy, c);
      stroke(list, cx + d, cy, cx - d, cy + 2.5f, c);
      break;
    }
    case DrawingRailItem::Select:
      stroke(list, cx - 3, cy - 5, cx - 3, cy + 4, c);
      stroke(list, cx - 3, cy - 5, cx + 4, cy + 2, c);
      stroke(list, cx - 3, cy + 4, cx + 4, cy + 2, c);
      break;
    case DrawingRailItem::Lines:
      stroke(list, cx - 5.5f, cy + 5.5f, cx + 5.5f, cy - 5.5f, c);
      box(list, cx - 5.5f - 1, cy + 5.5f - 1, 2, 2, c);
      box(list, cx + 5.5f - 1, cy - 5.5f - 1, 2, 2, c);
      break;
    case DrawingRailItem::Shapes:
      box(list, cx - 5.5f, cy - 4, 11, 1.2f, c);
      box(list, cx - 5.5f, cy + 2.8f, 11, 1.2f, c);
      box(list, cx - 5.5f, cy - 4, 1.2f, 8, c);
      box(list, cx + 4.3f, cy - 4, 1.2f, 8, c);
      box(list, cx + 3, cy - 5.5f, 2.5f, 1.5f, c);
      break;
    case DrawingRailItem::Profile:
      box(list, cx - 5.5f, cy - 5.5f, 1.2f, 11, c);
      box(list, cx - 4.3f, cy - 4, 9.075f, 1.68f, c);
      box(list, cx - 4.3f, cy - 0.84f, 6.05f, 1.68f, c);
      box(list, cx - 4.3f, cy + 2.3f, 3.3f, 1.68f, c);
      break;
    case DrawingRailItem::Fibonacci:
      box(list, cx - 5.5f, cy - 4.5f, 1.2f, 9, c);
      box(list, cx - 5.5f, cy - 4.5f, 11, 1.2f, c);
      box(list, cx - 5.5f, cy - 0.6f, 7.975f, 1.2f, c);
      box(list, cx - 5.5f, cy + 3.3f, 4.675f, 1.2f, c);
      break;
    case DrawingRailItem::Notes:
      box(list, cx - 5.5f, cy - 5.5f, 11, 1.92f, c);
      box(list, cx - 0.6f, cy - 5.5f, 1.2f, 11, c);
      break;
    case DrawingRailItem::Utilities:
      stroke(list, cx - 4.5f, cy + 4.5f, cx + 2, cy - 2, c);
      stroke(list, cx + 2, cy - 2, cx + 4.5f, cy - 2, c);
      stroke(list, cx + 2, cy - 2, cx + 2, cy - 4.5f, c);
      break;
    case DrawingRailItem::Objects:
      for (float dy : {-4.0f, -0.6f, 2.8f}) box(list, cx - 5.5f, cy + dy, 11, 1.2f, c);
      break;
    case DrawingRailItem::Magnet:
      box(list, cx - 4.6f, cy - 5.5f, 1.2f, 11, c);
      box(list, cx + 3.4f, cy - 5.5f, 1.2f, 11, c);
      box(list, cx - 4, cy + 4.3f, 8, 1.2f, c);
      break;
    case DrawingRailItem::KeepTool:
      box(list, cx - 3, cy - 5.5f, 6, 2.4f, c);
      box(list, cx - 1.5f, cy - 3.1f, 3, 4, c);
      stroke(list, cx, cy + 0.9f, cx, cy + 5.5f, c);
      break;
    case DrawingRailItem::Undo:
    case DrawingRailItem::Redo: {
      // The sign mirrors the x offsets about the centre, so one set of strokes draws both arrows:
      // the head sits at cx - 4 for Undo and at cx + 4 for Redo.
      const float s = item == DrawingRailItem::Undo ? 1.0f : -1.0f;
      stroke(list, cx - 4 * s, cy - 1, cx + 2 * s, cy - 1, c);
      stroke(list, cx + 2 * s, cy - 1, cx + 4 * s, cy + 1.5f, c);
      stroke(list, cx + 4 * s, cy + 1.5f, cx + 2 * s, cy + 4, c);
      stroke(list, cx - 4 * s, cy - 1, cx - 1.5f * s, cy - 3.5f, c);
      stroke(list, cx - 4 * s, cy - 1, cx - 1.5f * s, cy + 1.5f, c);
      break;
    }
    case DrawingRailItem::None:
      break;
  }
}

// Indexed both by a flyout group number and by the raw value of a DrawingRailItem below 6, so the
// order here, the order of the tool lists and the first six enum values have to stay in step.
constexpr std::array<std::string_view, 6> kGroupTitles = {"Линии", "Фигуры", "Профиль", "Фибоначчи", "Заметки",
                                                          "Утилиты"};
// Group 5 holds commands instead of tools, so it and anything above it give the empty list. The
// lists are static, which keeps the returned reference valid.
const std::vector<DrawingKind>& group_tools(uint8_t group) {
  using K = DrawingKind;
  static const std::vector<DrawingKind> kTools[5] = {
      {K::TrendLine, K::Ray, K::ExtendedLine, K::HorizontalLine, K::HorizontalRay, K::VerticalLine, K::CrossLine},
      {K::Rectangle, K::ParallelChannel, K::Arrow},
      {K::VolumeProfile, K::VolumeProfileDynamic, K::VolumeProfileWindow},
      {K::Fibonacci},
      {K::Text, K::Measure, K::ElliotWave},
  };
  static const std::vector<DrawingKind> kNone;
  return group < 5 ? kTools[group] : kNone;
}

}  // namespace

// ---- rail ----

DrawingRailItem tool_group_of(DrawingKind k) {
  // The reverse of group_tools, used to light the rail button of the armed tool. A kind without a
  // case counts as a line, so a new tool of another group needs a case here as well as its entry
  // in that list, or the wrong button lights up.
  switch (k) {
    case DrawingKind::Rectangle:
    case DrawingKind::ParallelChannel:
    case DrawingKind::Arrow:
      return DrawingRailItem::Shapes;
    case DrawingKind::Fibonacci:
      return DrawingRailItem::Fibonacci;
    case DrawingKind::ElliotWave:
    case DrawingKind::Text:
    case DrawingKind::Measure:
      return DrawingRailItem::Notes;
    case DrawingKind::VolumeProfile:
    case DrawingKind::VolumeProfileDynamic:
    case DrawingKind::VolumeProfileWindow:
      return DrawingRailItem::Profile;
    default:
      return DrawingRailItem::Lines;
  }
}

// The single source of button positions: hit testing, drawing, the tooltip and the flyout each
// rebuild the slots from the geometry, so the slot index held in rail_hover means the same button
// to all of them as long as the geometry is unchanged.
RailSlots drawing_rail_slots(const ChartGeometry& g) {
  RailSlots slots{};
  if (g.rail) {
    const Rect& r = *g.rail;
    using I = DrawingRailItem;
    static constexpr I kTop[] = {I::Toggle,    I::Select, I::Lines,   I::Shapes,  I::Profile,  I::Fibonacci,
                                 I::Notes,     I::Utilities, I::Objects, I::Magnet, I::KeepTool};
    size_t n = 0;
    float last_bottom = r.y;
    for (I item : kTop) {
      // Buttons are 20 px high on a 22 px pitch, starting 4 px down and keeping 4 px free at the
      // end. A 100 px rail fits four, the last ending at 90; all eleven need 248 px.
      const float y = r.y + 4 + 22 * static_cast<float>(n);
      if (y + 20 > bottom(r) - 4) break;
      slots[n] = {item, Rect{r.x + 3, y, 20, 20}};
      last_bottom = y + 20;
      ++n;
    }
    const float undo_top = bottom(r) - 46;
    // Undo and Redo are added as a pair or not at all. With the eleven buttons above ending at
    // 244, the pair needs a rail of 294 px. When the loop stopped early it never fits, so the two
    // hold slots 11 and 12 whenever they are present.
    if (n > 0 && last_bottom <= undo_top - 4) {
      slots[n++] = {I::Undo, Rect{r.x + 3, undo_top, 20, 20}};
      slots[n++] = {I::Redo, Rect{r.x + 3, bottom(r) - 24, 20, 20}};
    }
  } else if (g.show_toggle) {
    // With no rail the button that brings it back takes slot 0, the same index the toggle has on
    // the rail.
    slots[0] = {DrawingRailItem::Toggle, *g.show_toggle};
  }
  return slots;
}

std::optional<std::pair<size_t, DrawingRailItem>> drawing_rail_hit(const ChartGeometry& g, float x, float y) {
  const RailSlots slots = drawing_rail_slots(g);
  for (size_t i = 0; i < slots.size(); ++i) {
    const RailSlot& s = slots[i];
    if (s.item == DrawingRailItem::None) continue;
    // Edges count as inside on all four sides. The slots lie 2 px apart, so no point can match two
    // of them.
    if (x >= s.rect.x && x <= right(s.rect) && y >= s.rect.y && y <= bottom(s.rect)) return std::pair{i, s.item};
  }
  return std::nullopt;
}

std::string_view drawing_rail_tooltip_text(DrawingRailItem item, bool rail_hidden) {
  const uint8_t v = static_cast<uint8_t>(item);
  // Values below 6 are the tool groups, whose tooltip is the title their flyout carries.
  if (v < 6) return kGroupTitles[v];
  switch (item) {
    case DrawingRailItem::Toggle:
      return rail_hidden ? "Показать инструменты" : "Скрыть инструменты";
    case DrawingRailItem::Select:
      return "Выбор";
    case DrawingRailItem::Objects:
      return "Объекты";
    case DrawingRailItem::Magnet:
      return "Магнит (OHLC)";
    case DrawingRailItem::KeepTool:
      return "Оставлять инструмент";
    case DrawingRailItem::Undo:
      return "Отменить";
    case DrawingRailItem::Redo:
      return "Повторить";
    default:
      return {};
  }
}

namespace {

bool rail_item_active(DrawingRailItem item, const DrawingControlsView& view) {
  const uint8_t v = static_cast<uint8_t>(item);
  if (v < 6) {
    // The 255 that stands for no open flyout cannot match here, as v is below 6.
    if (view.open_tool_group == v) return true;
    auto armed = drawing_kind_from_code(view.active_tool);
    // A group also lights up while one of its tools is armed. Utilities is left out because it has
    // only commands, so it lights up just while its flyout is open.
    return armed && item != DrawingRailItem::Utilities && tool_group_of(*armed) == item;
  }
  switch (item) {
    case DrawingRailItem::Select:
      // Select stands for having no tool armed, so it and a tool group are not both lit by the
      // active tool.
      return view.active_tool == kNoDrawingKind;
    case DrawingRailItem::Objects:
      return view.objects_open;
    case DrawingRailItem::Magnet:
      return view.magnet;
    case DrawingRailItem::KeepTool:
      return view.keep_tool;
    default:
      return false;
  }
}

bool rail_item_enabled(DrawingRailItem item, const DrawingControlsView& view) {
  if (item == DrawingRailItem::Undo) return view.undo_depth > 0;
  if (item == DrawingRailItem::Redo) return view.redo_depth > 0;
  return true;
}

// The rail's fill: the panel background a step toward white, so it stands off the plot.
PackedRgba rail_fill(const UiMetrics& theme) { return theme.control_fill; }

}  // namespace

void draw_drawing_rail(const ChartGeometry& g, const DrawingControlsView& view, const UiMetrics& theme,
                       DrawList& list) {
  if (g.rail) {
    const Rect& r = *g.rail;
    render::rect_push_round_bottom(list, r, std::clamp(theme.corner_radius, 0.0f, 12.0f), rail_fill(theme));
    box(list, right(r) - 1, r.y, 1, r.h, with_alpha(theme.border, 140));
  } else if (g.show_toggle) {
    const Rect& t = *g.show_toggle;
    box(list, t.x - 1, t.y - 1, t.w + 2, t.h + 2, rail_fill(theme));
    render::rect_outline_push_rgba8(Rect{t.x - 1, t.y - 1, t.w + 2, t.h + 2}, with_alpha(theme.border, 160), list);
  } else {
    // Neither a rail nor its show button is laid out, so there is nothing to draw.
    return;
  }
  const RailSlots slots = drawing_rail_slots(g);
  for (size_t i = 0; i < slots.size(); ++i) {
    const RailSlot& s = slots[i];
    if (s.item == DrawingRailItem::None) continue;
    const bool active = rail_item_active(s.item, view);
    const bool enabled = rail_item_enabled(s.item, view);
    // A disabled Undo or Redo does not react to the pointer. When a button is both active and
    // hovered, the active look wins for the fill and for the icon.
    const bool hovered = enabled && view.rail_hover == i;
    if (active || hovered) box(list, s.rect.x, s.rect.y, s.rect.w, s.rect.h, with_alpha(theme.border, active ? 210 : 90));
    const PackedRgba c = !enabled ? theme.text_muted
                         : active ? theme.warning
                         : hovered ? theme.text_primary
                                   : theme.text_secondary;
    draw_rail_icon(s.item, g.rail_hidden, s.rect.x + s.rect.w / 2, s.rect.y + s.rect.h / 2, c, list);
  }
}

void drawing_rail_tooltip(const ChartGeometry& g, const DrawingControlsView& view, float x, float y, float font_size,
                          const UiMetrics& theme, DrawList& list, DrawingText& text) {
  // An open flyout or drawings list takes the space beside the rail, so the tooltip stays away.
  if (view.open_tool_group != 255 || view.objects_open) return;
  auto hit = drawing_rail_hit(g, x, y);
  // The slot under the pointer must also be the one recorded as hovered, so a stale or unset
  // rail_hover shows no tooltip.
  if (!hit || view.rail_hover != hit->first) return;
  const std::string_view label = drawing_rail_tooltip_text(hit->second, g.rail_hidden);
  const Rect slot = drawing_rail_slots(g)[hit->first].rect;
  const float w = text.measure(label, font_size) + 8, h = font_size + 8;
  const Rect& c = g.content;
  // The anchor is the slot's right edge, with the box centred on the slot vertically before the 14
  // px offset is added.
  const float ax = right(slot), ay = slot.y + slot.h / 2 - h / 2;
  float bx = ax + 14, by = ay + 14;
  // A box that would pass the far edge flips to the other side of the anchor, and the clamp then
  // keeps 4 px margins. The inner max stops the upper bound from falling below the lower one in a
  // narrow content area, which std::clamp does not allow.
  if (bx + w > right(c) - 4) bx = ax - w - 14;
  if (by + h > bottom(c) - 4) by = ay - h - 14;
  bx = std::clamp(bx, c.x + 4, std::max(right(c) - 4 - w, c.x + 4));
  by = std::clamp(by, c.y + 4, std::max(bottom(c) - 4 - h, c.y + 4));
  // Content smaller than the 4 px margin puts the clamped corner outside it, and the tooltip is
  // dropped.
  if (!c.contains(bx, by)) return;
  tooltip_box(Rect{bx, by, w, h}, label, font_size, theme, list, text);
}

// ---- flyout ----

std::vector<ToolMenuItem> tool_group_items(uint8_t group, uint8_t active_tool) {
  std::vector<ToolMenuItem> items;
  // Only 0 to 5 are groups; any other number, such as the 255 for no open flyout, gives an empty
  // menu.
  if (group > 5) return items;
  items.push_back({ToolMenuItem::Heading{std::string(kGroupTitles[group]), 0}});
  items.push_back({ToolMenuItem::Separator{}});
  if (group == 5) {
    // These commands travel in the same one-byte action as the drawing kinds below, so their
    // values have to differ from every kind's code.
    items.push_back({ToolMenuItem::Action{"Заблокировать все", kLockAllCommand}});
    items.push_back({ToolMenuItem::Action{"Скрыть все", kHideAllCommand}});
    items.push_back({ToolMenuItem::Action{"Удалить всё", kDeleteAllCommand}});
    return items;
  }
  for (DrawingKind k : group_tools(group)) {
    const uint8_t code = static_cast<uint8_t>(k);
    std::string title(drawing_kind_title(k));
    if (code == active_tool) {
      // The armed tool becomes a checked toggle but carries the same code as its plain action, so
      // choosing it reports the same tool.
      items.push_back({ToolMenuItem::Toggle{std::move(title), code, 1}});
    } else {
      items.push_back({ToolMenuItem::Action{std::move(title), code}});
    }
  }
  return items;
}

// Sizes are given for a 13 px font and scale with it: at 26 px an item is 44 px high. The outer
// margin alone stays at 4 px.
kit::MenuMetrics tool_flyout_metrics(float s) {
  const float k = s / 13.0f;
  kit::MenuMetrics m;
  m.font_size = s;
  m.item_height = 22 * k;
  m.separator_height = 7 * k;
  m.pad_left = 8 * k;
  m.label_indent = 16 * k;
  m.chevron_size = 14 * k;
  m.check_size = 6 * k;
  m.min_width = 160 * k;
  m.max_width = 320 * k;
  m.margin = 4;
  return m;
}

float tool_flyout_text_width(uint8_t group, const std::function<float(std::string_view)>& width) {
  // Measured with no tool armed, so the flyout's width does not depend on which tool is checked.
  return kit::item_tree_max_width_by(tool_group_items(group, kNoDrawingKind),
                                     [&](const std::string& s) { return width(s); });
}

float tool_flyout_width(uint8_t group, const kit::MenuMetrics& m, const std::function<float(std::string_view)>& width) {
  return dock::menu_width(tool_flyout_text_width(group, width), m);
}

std::optional<kit::PopupMenu<uint8_t>> tool_flyout_popup(const ChartGeometry& g, uint8_t group,
                                                        const kit::MenuMetrics& m, float width, const Rect& container,
                                                        uint8_t active_tool) {
  // The flyout hangs off the rail, so a hidden rail means no popup.
  if (!g.rail) return std::nullopt;
  const RailSlots slots = drawing_rail_slots(g);
  const RailSlot* button = nullptr;
  for (const RailSlot& s : slots) {
    // A group number equals its rail item's value. If the rail was too short for that button,
    // nothing matches and there is no anchor to open from.
    if (s.item != DrawingRailItem::None && static_cast<uint8_t>(s.item) == group) button = &s;
  }
  if (!button) return std::nullopt;
  // The anchor is a 1 x 1 px rectangle at the rail's right edge, level with the top of the group's
  // button.
  return kit::context_menu_open(Rect{right(*g.rail), button->rect.y, 1, 1}, tool_group_items(group, active_tool), width,
                                container, m);
}

float tool_flyout_font_size(const ChartGeometry& g, uint8_t group, const Rect& container, float s,
                            const std::function<float(std::string_view, float)>& width) {
  // An empty measuring function would throw when called, so the font size is returned as it came.
  if (!g.rail || !width) return s;
  const float k = s / 13.0f;
  const float room = std::max(right(container) - 4 - right(*g.rail), 1.0f);
  // The chevron, both paddings and the label indent repeat the numbers in tool_flyout_metrics and
  // have to change with them. At 13 px with 120 px of text this is 14 + 16 + 16 + 120 = 166.
  const float need = 14 * k + 2 * 8 * k + 16 * k + tool_flyout_text_width(group, [&](std::string_view t) { return width(t, s); });
  if (!(room < need)) return s;
  float f = std::min(s * room / need, s);
  // In that example a room of 83 px gives 13 * 83 / 166 = 6.5, which is raised to 9. The floor may
  // leave the flyout wider than the room; a font already below 9 has no floor.
  if (s >= 9) f = std::max(f, 9.0f);
  return f;
}

// ---- toolbar ----

std::optional<Rect> drawing_toolbar_rect(const ChartGeometry& g, const ChartDrawing& d) {
  const Rect& plot = g.plot;
  // The width limit also protects the clamp below, whose bounds are in order only while the
  // toolbar is no wider than the plot. Without points there would be no box to place it by.
  if (plot.w < 260 || plot.h < 90 || d.points.empty() || !g.placeable()) return std::nullopt;
  // The bounding box starts inverted, so the first point sets all four sides.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const DrawingPoint& p : d.points) {
    const float x = g.x_of(p.time), y = g.y_of(p.price);
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  const float x = std::clamp((x0 + x1) / 2 - kToolbarWidth / 2, plot.x, right(plot) - kToolbarWidth);
  float y = y0 - 6 - kToolbarHeight;
  // The toolbar sits 6 px above the drawing; with no room there it goes 6 px below. It is then
  // held inside the plot, where it may cover a tall drawing.
  if (y < plot.y) y = std::max(std::min(y1 + 6, bottom(plot) - kToolbarHeight), plot.y);
  // A time or price that does not map to a finite pixel ends here as no toolbar, not as a broken
  // rectangle.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Rect{x, y, kToolbarWidth, kToolbarHeight};
}

ToolbarLayout drawing_toolbar_layout(const Rect& t) {
  ToolbarLayout l{};
  l[0] = {DrawingToolbarButton::Color, Rect{t.x + 1, t.y + 1, 26, t.h - 2}};
  for (size_t i = 1; i < l.size(); ++i) {
    // The slot number is cast straight to the button, so the enum's order is the order on screen.
    // Colour takes 26 px and the others 22 each: slot 3 starts at 27 + 44 = 71 px.
    l[i] = {static_cast<DrawingToolbarButton>(i), Rect{t.x + 27 + 22 * static_cast<float>(i - 1), t.y + 1, 22, t.h - 2}};
  }
  return l;
}

std::optional<size_t> drawing_toolbar_hit(const ToolbarLayout& l, float x, float y) {
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i].rect.contains(x, y)) return i;
  }
  return std::nullopt;
}

std::string_view drawing_toolbar_tooltip_text(DrawingToolbarButton b, const ChartDrawing& d) {
  switch (b) {
    case DrawingToolbarButton::Color:
      return "Цвет";
    case DrawingToolbarButton::Thinner:
      return "Тоньше";
    case DrawingToolbarButton::Thicker:
      return "Толще";
    case DrawingToolbarButton::LineStyle:
      return "Стиль линии";
    case DrawingToolbarButton::Lock:
      return d.locked ? "Открепить" : "Закрепить";
    case DrawingToolbarButton::Hide:
      return d.hidden ? "Показать" : "Скрыть";
    case DrawingToolbarButton::Copy:
      return "Копия (Ctrl+D)";
    case DrawingToolbarButton::Delete:
      return "Удалить";
    case DrawingToolbarButton::Properties:
      return "Свойства";
  }
  return {};
}

std::optional<std::pair<std::string_view, Rect>> drawing_toolbar_tooltip(const DrawingControlsView& view,
                                                                         const ChartDrawing& d, const Rect& toolbar) {
  // The hover index is used to index the layout array, so the bound of 9 has to follow the number
  // of buttons.
  if (!view.toolbar_hover || *view.toolbar_hover >= 9) return std::nullopt;
  const DrawingToolbarSlot s = drawing_toolbar_layout(toolbar)[*view.toolbar_hover];
  return std::pair{drawing_toolbar_tooltip_text(s.button, d), s.rect};
}

void draw_eye_icon(const Rect& r, bool hidden, PackedRgba c, DrawList& list) {
  // The width follows the rectangle and the height is fixed: a 22 px toolbar cell gives a
  // half-width of 10, a 16 px list icon 7.
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, half = r.w / 2 - 1;
  stroke(list, cx - half, cy - 2, cx + half, cy - 2, c, 0.5f);
  stroke(list, cx - half, cy + 2, cx + half, cy + 2, c, 0.5f);
  box(list, cx - 1, cy - 1, 2, 2, c);
  if (hidden) stroke(list, cx - half, cy + 3, cx + half, cy - 3, c, 0.5f);
}

// Serves the toolbar and the drawings list. The body is 4 px narrower than the rectangle, and the
// shackle's left side and top are the same in both states.
void draw_lock_icon(const Rect& r, bool locked, PackedRgba c, DrawList& list) {
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  const float bw = r.w - 4;
  box(list, cx - bw / 2, cy - 1, bw, 5, c);
  const float sx0 = cx - bw / 2 + 2, sx1 = cx + bw / 2 - 2, top = cy - 5;
  stroke(list, sx0, cy - 1, sx0, top, c);
  stroke(list, sx0, top, sx1, top, c);
  if (locked) {
    stroke(list, sx1, top, sx1, cy - 1, c);
  } else {
    stroke(list, sx1, top, sx1, top + 1.5f, c);  // the open side lifted
  }
}

void draw_drawing_toolbar(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                          const DrawingControlsView& view, const UiMetrics& theme, float font_size, DrawList& list,
                          DrawingText& text) {
  // The selection is a plain index and may point past the end after drawings were removed, so it
  // is checked before use.
  if (!view.selected || *view.selected >= drawings.size()) return;
  const ChartDrawing& d = drawings[*view.selected];
  auto t = drawing_toolbar_rect(g, d);
  if (!t) return;
  box(list, t->x, t->y, t->w, t->h, theme.background);
  render::rect_outline_push_rgba8(*t, theme.border, list);
  const ToolbarLayout layout = drawing_toolbar_layout(*t);
  for (size_t i = 0; i < layout.size(); ++i) {
    const Rect& r = layout[i].rect;
    // An empty optional equals no index, so without a hover no button is highlighted.
    const bool hovered = view.toolbar_hover == i;
    if (hovered) box(list, r.x, r.y, r.w, r.h, with_alpha(theme.border, 90));
    const auto b = layout[i].button;
    // The warning colour marks a state that is switched on, and it wins over the hover colour.
    const bool accent = (b == DrawingToolbarButton::Lock && d.locked) || (b == DrawingToolbarButton::Hide && d.hidden);
    const PackedRgba c = accent ? theme.warning : hovered ? theme.text_primary : theme.text_secondary;
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    switch (b) {
      case DrawingToolbarButton::Color: {
        const Rect sw{r.x + 2, r.y + 3, r.w - 4, r.h - 6};
        box(list, sw.x, sw.y, sw.w, sw.h, d.color);
        render::rect_outline_push_rgba8(sw, render::packed_rgba(20, 20, 20, 255), list);
        break;
      }
      case DrawingToolbarButton::Thinner:
        box(list, cx - 5, cy - 0.5f, 10, 1.2f, c);
        break;
      case DrawingToolbarButton::Thicker:
        box(list, cx - 5, cy - 0.5f, 10, 1.2f, c);
        box(list, cx - 0.5f, cy - 5, 1.2f, 10, c);
        break;
      case DrawingToolbarButton::LineStyle:
        // Shows the current style, not the next one: 0 is a solid line, 1 two dashes, and any
        // other value three dots.
        if (d.line == 0) {
          box(list, cx - 6, cy - 0.6f, 12, 1.2f, c);
        } else if (d.line == 1) {
          box(list, cx - 6, cy - 0.6f, 4, 1.2f, c);
          box(list, cx + 2, cy - 0.6f, 4, 1.2f, c);
        } else {
          for (int k = 0; k < 3; ++k) box(list, cx - 5 + 4 * k, cy - 0.9f, 1.8f, 1.8f, c);
        }
        break;
      case DrawingToolbarButton::Lock:
        draw_lock_icon(r, d.locked, c, list);
        break;
      case DrawingToolbarButton::Hide:
        draw_eye_icon(r, d.hidden, c, list);
        break;
      case DrawingToolbarButton::Copy:
        render::rect_outline_push_rgba8(Rect{cx - 5, cy - 5, 6, 6}, c, list);
        render::rect_outline_push_rgba8(Rect{cx - 1, cy - 1, 6, 6}, c, list);
        break;
      case DrawingToolbarButton::Delete:
        stroke(list, cx - 4, cy - 4, cx + 4, cy + 4, c);
        stroke(list, cx - 4, cy + 4, cx + 4, cy - 4, c);
        break;
      case DrawingToolbarButton::Properties:
        for (float dy : {-3.0f, 0.0f, 3.0f}) box(list, cx - 5, cy + dy - 0.6f, 10, 1.2f, c);
        box(list, cx - 3, cy - 3.9f, 1.8f, 1.8f, c);
        box(list, cx + 1.5f, cy - 0.9f, 1.8f, 1.8f, c);
        box(list, cx - 1, cy + 2.1f, 1.8f, 1.8f, c);
        break;
    }
  }
  auto tip = drawing_toolbar_tooltip(view, d, *t);
  if (!tip) return;
  const Rect& b = tip->second;
  const float w = text.measure(tip->first, font_size) + 8, h = font_size + 8;
  const Rect& plot = g.plot;
  // The tooltip is centred above its button and moves below when it would leave the top of the
  // plot. The clamps then keep it inside, with the left or top edge winning when the plot is too
  // small.
  float x = b.x + b.w / 2 - w / 2, y = b.y - 6 - h;
  if (y < plot.y) y = bottom(b) + 6;
  x = std::clamp(x, plot.x, std::max(right(plot) - w, plot.x));
  y = std::clamp(y, plot.y, std::max(bottom(plot) - h, plot.y));
  tooltip_box(Rect{x, y, w, h}, tip->first, font_size, theme, list, text);
}

// Works on a copy and leaves d as it was. Colour, Copy, Delete and Properties come back unchanged,
// so the caller has to carry those out itself.
ChartDrawing drawing_toolbar_edit(DrawingToolbarButton b, const ChartDrawing& d) {
  ChartDrawing e = d;
  switch (b) {
    case DrawingToolbarButton::Thinner:
      // The width moves in steps of 0.5 and stays within 1 to 6: from 1.2 this gives 1, not 0.7.
      e.width = std::max(d.width - 0.5f, 1.0f);
      break;
    case DrawingToolbarButton::Thicker:
      e.width = std::min(d.width + 0.5f, 6.0f);
      break;
    case DrawingToolbarButton::LineStyle:
      // Cycles 0, 1, 2 and back to 0; an unknown style also returns to 0.
      e.line = d.line == 0 ? 1 : d.line == 1 ? 2 : 0;
      break;
    case DrawingToolbarButton::Lock:
      e.locked = !d.locked;
      break;
    case DrawingToolbarButton::Hide:
      e.hidden = !d.hidden;
      break;
    default:
      break;
  }
  return e;
}

ChartDrawing drawing_copy_shifted(const ChartDrawing& d) {
  ChartDrawing c = d;
  for (DrawingPoint& p : c.points) {
    // Comparing against the maximum less 3600 avoids the signed overflow that adding first could
    // cause. Times near the end stop at the maximum, so points there may fall together. Prices are
    // not shifted.
    p.time = p.time > std::numeric_limits<int64_t>::max() - 3600 ? std::numeric_limits<int64_t>::max() : p.time + 3600;
  }
  return c;
}

// ---- drawings list ----

std::optional<DrawingsListLayout> drawings_list_layout(const ChartGeometry& g, size_t drawing_count,
                                                       const DrawingControlsView& view) {
  if (!view.objects_open || !g.rail || g.plot.w < 198) return std::nullopt;
  // At most ten drawings get a row; drawing_list_hover relies on this when it numbers the footer
  // from 10.
  const size_t n = std::min<size_t>(drawing_count, 10);
  DrawingsListLayout l;
  const float left = right(*g.rail) + 4, top = g.rail->y + 50;
  // A 22 px title, 20 px for each row and a 22 px footer: three drawings need 104 px, less if the
  // plot ends sooner.
  const float h = std::min(bottom(g.plot) - top, 20.0f * static_cast<float>(n) + 44);
  // 64 px is one row with title and footer, so an empty list, at 44, shows no panel. The negated
  // test also turns away NaN.
  if (!(h >= 64)) return std::nullopt;
  l.panel = Rect{left, top, 178, h};
  const float footer_top = top + h - 22;
  for (size_t i = 0; i < n; ++i) {
    const float y = top + 22 + 20 * static_cast<float>(i);
    // A panel cut short keeps its footer and loses rows: at 104 px the footer starts at 82, so
    // five drawings show the three rows at 22, 42 and 62.
    if (y + 20 > footer_top) break;
    // The three vectors grow together, so one index means the same drawing in rows, eyes and
    // locks.
    l.rows.push_back({left + 1, y, 176, 20});
    l.eyes.push_back({left + 138, y + 2, 16, 16});
    l.locks.push_back({left + 158, y + 2, 16, 16});
  }
  const float bw = 176.0f / 3.0f;
  for (size_t k = 0; k < 3; ++k) l.footer[k] = Rect{left + 1 + bw * static_cast<float>(k), footer_top + 1, bw, 20};
  return l;
}

// The icons are tested before the rows because they lie inside them; in the other order a row
// would take each hit meant for its eye or lock.
std::optional<std::pair<DrawingListZone, size_t>> drawing_list_hit_test(const DrawingsListLayout& l, float x, float y) {
  for (size_t i = 0; i < l.eyes.size(); ++i) {
    if (l.eyes[i].contains(x, y)) return std::pair{DrawingListZone::Eye, i};
  }
  for (size_t i = 0; i < l.locks.size(); ++i) {
    if (l.locks[i].contains(x, y)) return std::pair{DrawingListZone::Lock, i};
  }
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (l.rows[i].contains(x, y)) return std::pair{DrawingListZone::Row, i};
  }
  for (size_t k = 0; k < l.footer.size(); ++k) {
    if (l.footer[k].contains(x, y)) return std::pair{DrawingListZone::Footer, k};
  }
  return std::nullopt;
}

std::optional<size_t> drawing_list_hover(const DrawingsListLayout& l, float x, float y) {
  auto hit = drawing_list_hit_test(l, x, y);
  if (!hit) return std::nullopt;
  // One number covers both zones: 0 to 9 are rows and 10 to 12 the footer buttons. Over an eye or
  // a lock it is the index of that row.
  return hit->first == DrawingListZone::Footer ? 10 + hit->second : hit->second;
}

void draw_drawings_list(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                        const DrawingControlsView& view, const UiMetrics& theme, float font_size, DrawList& list,
                        DrawingText& text) {
  auto l = drawings_list_layout(g, drawings.size(), view);
  if (!l) return;
  const Rect& p = l->panel;
  box(list, p.x, p.y, p.w, p.h, theme.background);
  render::rect_outline_push_rgba8(p, theme.border, list);
  render::push_text_run_at(text.context, "Рисунки", p.x + 6, p.y + (22 - font_size) / 2, font_size, theme.text_primary,
                           std::nullopt);
  for (size_t i = 0; i < l->rows.size(); ++i) {
    // The layout was made from this span's size, so it has no more rows than there are drawings
    // and the index stays in range.
    const ChartDrawing& d = drawings[i];
    const Rect& r = l->rows[i];
    if (view.list_hover == i || view.selected == i) box(list, r.x, r.y, r.w, r.h, with_alpha(theme.border, 80));
    const PackedRgba c = d.hidden ? theme.text_muted : theme.text_secondary;
    render::push_text_run_at(text.context, drawing_kind_title(d.kind), r.x + 6, r.y + (20 - font_size) / 2, font_size,
                             c, std::nullopt);
    draw_eye_icon(l->eyes[i], d.hidden, c, list);
    draw_lock_icon(l->locks[i], d.locked, d.locked ? theme.warning : theme.text_muted, list);
  }
  for (size_t k = 0; k < l->footer.size(); ++k) {
    const Rect& b = l->footer[k];
    // Footer buttons use the numbering of drawing_list_hover, so the third one is lit by 12.
    if (view.list_hover == 10 + k) box(list, b.x, b.y, b.w, b.h, with_alpha(theme.border, 80));
    // A label wider than its button (three share 176 px) is drawn smaller, not into the next one.
    const std::string_view label = kDrawingListFooter[k];
    const float room = b.w - 6, w = text.measure(label, font_size);
    // The button leaves about 52.7 px for the text, so a label 79 px wide at size 12 is drawn at
    // about 8. Sizes do not fall below 1.
    const float size = w > room && room > 0 ? std::max(font_size * room / w, 1.0f) : font_size;
    render::push_text_run_at(text.context, label, b.x + 3, b.y + (20 - size) / 2, size, theme.text_secondary,
                             std::nullopt);
  }
}

// The member pointer picks the flag, so one loop serves any bool of a drawing. The result tells
// whether anything differed; an empty list gives false.
bool drawings_set_flag(std::vector<ChartDrawing>& drawings, bool ChartDrawing::*flag, bool value) {
  bool changed = false;
  for (ChartDrawing& d : drawings) {
    // The comparison has to come before the write, which would hide the difference. The write
    // itself runs for each drawing, even after a change was found.
    changed = changed || d.*flag != value;
    d.*flag = value;
  }
  return changed;
}

}  // namespace korvid::ui::panels::chart
