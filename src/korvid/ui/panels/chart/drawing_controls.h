// The controls of the chart's drawings: the drawing rail with its tooltip, the tool groups'
// flyout, the floating toolbar of the selected drawing and the drawings list. Each is a pure
// layout, a draw routine that only pushes, and a hit test on the same layout; the chart's
// pointer handlers act on what the hits return (the list edits below are theirs to call).
//
// Sections: view inputs · rail · flyout · toolbar · drawings list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/ui/kit/hits.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/panels/chart/drawings_render.h"

namespace korvid::ui::panels::chart {

// What the controls read of the chart's view state, drawing set and chart settings.
struct DrawingControlsView {
  std::optional<size_t> selected;
  uint8_t active_tool = kNoDrawingKind;
  uint8_t open_tool_group = 255;
  bool objects_open = false;
  std::optional<size_t> rail_hover;
  std::optional<size_t> toolbar_hover;
  std::optional<size_t> list_hover;  // row 0..9, or 10 + footer button
  size_t undo_depth = 0, redo_depth = 0;
  bool magnet = false, keep_tool = false;
};

// ---- rail ----

enum class DrawingRailItem : uint8_t {
  Lines = 0,
  Shapes = 1,
  Profile = 2,
  Fibonacci = 3,
  Notes = 4,
  Utilities = 5,
  Toggle = 6,
  Select = 7,
  Objects = 9,
  Magnet = 10,
  KeepTool = 11,
  Undo = 12,
  Redo = 13,
  None = 255,
};
struct RailSlot {
  DrawingRailItem item = DrawingRailItem::None;
  Rect rect;
};
using RailSlots = std::array<RailSlot, 15>;

// The tool group of an armed tool.
DrawingRailItem tool_group_of(DrawingKind k);
RailSlots drawing_rail_slots(const ChartGeometry& g);
// (slot index, item) of the first slot whose closed rect holds the point.
std::optional<std::pair<size_t, DrawingRailItem>> drawing_rail_hit(const ChartGeometry& g, float x, float y);
std::string_view drawing_rail_tooltip_text(DrawingRailItem item, bool rail_hidden);
void draw_drawing_rail(const ChartGeometry& g, const DrawingControlsView& view, const UiMetrics& theme, DrawList& list);
void drawing_rail_tooltip(const ChartGeometry& g, const DrawingControlsView& view, float x, float y, float font_size,
                          const UiMetrics& theme, DrawList& list, DrawingText& text);

// ---- flyout ----

using ToolMenuItem = render::ContextMenuItem<uint8_t>;  // codes 0..16 kinds, 17..19 commands
inline constexpr uint8_t kLockAllCommand = 17, kHideAllCommand = 18, kDeleteAllCommand = 19;

std::vector<ToolMenuItem> tool_group_items(uint8_t group, uint8_t active_tool);
// The flyout's sizes at font size s (k = s / 13): rows 22k, separators 7k, widths 160k..320k.
kit::MenuMetrics tool_flyout_metrics(float font_size);
float tool_flyout_text_width(uint8_t group, const std::function<float(std::string_view)>& width);
float tool_flyout_width(uint8_t group, const kit::MenuMetrics& m, const std::function<float(std::string_view)>& width);
// None while the rail is hidden or too short for the group's button.
std::optional<kit::PopupMenu<uint8_t>> tool_flyout_popup(const ChartGeometry& g, uint8_t group,
                                                        const kit::MenuMetrics& m, float width, const Rect& container,
                                                        uint8_t active_tool);
// The flyout's font: shrunk in proportion when the room right of the rail is short, but not
// below 9 px for a panel font of 9 px or more.
float tool_flyout_font_size(const ChartGeometry& g, uint8_t group, const Rect& container, float font_size,
                            const std::function<float(std::string_view, float)>& width);

// ---- toolbar ----

enum class DrawingToolbarButton : uint8_t {
  Color, Thinner, Thicker, LineStyle, Lock, Hide, Copy, Delete, Properties
};
struct DrawingToolbarSlot {
  DrawingToolbarButton button = DrawingToolbarButton::Color;
  Rect rect;
};
using ToolbarLayout = std::array<DrawingToolbarSlot, 9>;
inline constexpr float kToolbarWidth = 204, kToolbarHeight = 24;

std::optional<Rect> drawing_toolbar_rect(const ChartGeometry& g, const ChartDrawing& d);
ToolbarLayout drawing_toolbar_layout(const Rect& toolbar);
// Slot index under the point (left and top edges inside).
std::optional<size_t> drawing_toolbar_hit(const ToolbarLayout& l, float x, float y);
std::string_view drawing_toolbar_tooltip_text(DrawingToolbarButton b, const ChartDrawing& d);
std::optional<std::pair<std::string_view, Rect>> drawing_toolbar_tooltip(const DrawingControlsView& view,
                                                                         const ChartDrawing& d, const Rect& toolbar);
void draw_drawing_toolbar(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                          const DrawingControlsView& view, const UiMetrics& theme, float font_size, DrawList& list,
                          DrawingText& text);
void draw_eye_icon(const Rect& r, bool hidden, PackedRgba color, DrawList& list);
void draw_lock_icon(const Rect& r, bool locked, PackedRgba color, DrawList& list);
// The drawing after a style button (Thinner, Thicker, LineStyle, Lock, Hide); unchanged for others.
ChartDrawing drawing_toolbar_edit(DrawingToolbarButton b, const ChartDrawing& d);
// The duplicate of Copy: every anchor an hour later (saturating).
ChartDrawing drawing_copy_shifted(const ChartDrawing& d);

// ---- drawings list ----

struct DrawingsListLayout {
  std::vector<Rect> rows, eyes, locks;
  Rect panel;
  std::array<Rect, 3> footer;
};
enum class DrawingListZone : uint8_t { Row, Eye, Lock, Footer };
inline constexpr std::array<std::string_view, 3> kDrawingListFooter = {"Удалить", "Скрыть все", "Показать все"};

std::optional<DrawingsListLayout> drawings_list_layout(const ChartGeometry& g, size_t drawing_count,
                                                       const DrawingControlsView& view);
std::optional<std::pair<DrawingListZone, size_t>> drawing_list_hit_test(const DrawingsListLayout& l, float x, float y);
// The hover value of a point: the row for a row, eye or lock; 10 + k for footer button k.
std::optional<size_t> drawing_list_hover(const DrawingsListLayout& l, float x, float y);
void draw_drawings_list(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                        const DrawingControlsView& view, const UiMetrics& theme, float font_size, DrawList& list,
                        DrawingText& text);
// Hide all, show all, lock all: sets the flag on every drawing; whether any changed (an
// edit that changes nothing pushes no undo copy).
bool drawings_set_flag(std::vector<ChartDrawing>& drawings, bool ChartDrawing::*flag, bool value);

}  // namespace korvid::ui::panels::chart
