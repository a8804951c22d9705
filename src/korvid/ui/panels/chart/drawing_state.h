// A chart panel's drawings in memory and the drawing state of its view: the list with its
// undo history of whole-list snapshots, the armed tool and its pending anchors, the
// selection, a drag, the measure, the clipboard, the controls' hover marks and the copy of a
// drawing before a keyboard edit. Every editing path changes the list through these operations
// or undo and redo, so each user action is one undo step. Pure: no windows, no files
// (drawings_io.h writes the list).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/drawings.h"

namespace korvid::ui::panels::chart {

inline constexpr size_t kDrawingUndoLimit = 50;

// One chart panel's list: `items` in drawing order (later ones on top), snapshots newest last.
struct ChartDrawingSet {
  std::vector<ChartDrawing> items;
  std::vector<std::vector<ChartDrawing>> undo, redo;
  uint64_t revision = 0;
};

// Equality for "did the action change anything": a NaN price never equals itself.
bool drawings_equal(const std::vector<ChartDrawing>& a, const std::vector<ChartDrawing>& b);

void drawings_push_undo(ChartDrawingSet& set, std::vector<ChartDrawing> snapshot);
void drawings_add(ChartDrawingSet& set, ChartDrawing d);
// Pushes `before` and raises the revision when the items differ from it.
bool drawings_commit_if_changed(ChartDrawingSet& set, std::vector<ChartDrawing> before);
bool drawings_remove(ChartDrawingSet& set, size_t index);
std::optional<size_t> drawings_duplicate(ChartDrawingSet& set, size_t index);
bool drawings_undo(ChartDrawingSet& set);
bool drawings_redo(ChartDrawingSet& set);

// A drag of a whole drawing (`handle` none) or of one anchor, from the press.
struct DrawingDrag {
  std::optional<size_t> handle;
  std::vector<DrawingPoint> points_at_press;
  size_t drawing = 0;
  DrawingPoint press;
  bool moved = false;
};
// Moves the dragged drawing's points to follow the pointer's anchor `at`; whether they changed.
bool drawing_drag_apply(ChartDrawingSet& set, DrawingDrag& drag, DrawingPoint at);
// The undo step of a finished drag: the list before it, when the points moved.
bool drawings_commit_drag(ChartDrawingSet& set, const DrawingDrag& drag);

// Where an edit begun on one drawing writes back: the drawing as it was, its list's revision
// and drawings key then. The list may change while a window is open; the write goes only to
// the same drawing of the same symbol's list.
struct DrawingOrigin {
  size_t index = 0;
  ChartDrawing original;
  uint64_t revision = 0;
  std::string key;
};
// Whether `set` under `key` still holds the origin's drawing at its index.
bool drawing_origin_holds(const DrawingOrigin& o, const ChartDrawingSet& set, const std::optional<std::string>& key);

// The properties window's copy of one drawing, written back by ОК.
struct DrawingEdit {
  DrawingOrigin origin;
  ChartDrawing copy;
  uint64_t dialog_panel = 0;  // the window's panel, once it is open
  std::optional<std::string> typing;  // the text row's field while it is open
};

// What the profiles of the profile drawings were built from; any change rebuilds them all.
struct DrawingProfilesKey {
  uint64_t print_revision = 0;
  uint64_t interval = 0;
  double tick = 0;
  bool store = false;   // the instrument's prices are there
  bool window = false;  // the chart's history print window is there
  uint64_t window_revision = 0;
  uint32_t value_area = 0;
  uint64_t hash = 0;  // drawing_profiles_hash
  friend bool operator==(const DrawingProfilesKey&, const DrawingProfilesKey&) = default;
};
// One profile per drawing of the list, in list order (none for the other kinds).
struct DrawingProfiles {
  std::vector<std::optional<core::FootprintProfile>> entries;
  std::optional<DrawingProfilesKey> key;  // none: build at the next refresh
};
// The hash of what the profile drawings take their profiles from: their places in the list,
// anchor times and scale (prices stay out: moving a profile up or down rebuilds nothing).
uint64_t drawing_profiles_hash(const std::vector<ChartDrawing>& drawings);

struct ChartDrawingUi {
  std::optional<size_t> selected;
  std::optional<std::pair<DrawingPoint, DrawingPoint>> measure;
  std::optional<DrawingPoint> measure_origin;
  std::optional<DrawingDrag> drag;
  std::vector<DrawingPoint> pending_points;
  std::string symbol;
  std::optional<ChartDrawing> clipboard;
  std::optional<uint8_t> rail_hover, popup_hover, list_hover, toolbar_hover;
  bool list_open = false;
  uint8_t popup_group = 255;
  uint8_t active_tool = kNoDrawingKind;
  float panel_font = 13;  // px, the panel's font: each frame sets it, the tools flyout fits from it
  std::optional<DrawingEdit> edit;
  std::optional<DrawingOrigin> color_target;  // the toolbar's colour button opened the picker on it
  DrawingProfiles profiles;
};

// The most anchors a tool takes, by kind code.
uint8_t drawing_tool_points(DrawingKind k);

// One press of the armed tool: none (no tool, or a degenerate drawing), more points needed
// (monostate), or the finished drawing with the record's defaults.
using ToolStep = std::variant<std::monostate, ChartDrawing>;
std::optional<ToolStep> drawing_tool_add_point(ChartDrawingUi& ui, DrawingPoint p);
void drawing_ui_clear_selection(ChartDrawingUi& ui);
// Arms a kind (or disarms with kNoDrawingKind): pending points, selection and drag dropped.
void drawing_ui_arm(ChartDrawingUi& ui, uint8_t tool);
// Starts the drawing state over for another symbol; the clipboard stays.
void chart_view_reset_for_symbol(ChartDrawingUi& ui, const std::string& symbol);

// A tool drawing with the chart's drawing defaults (colour, width 1..6, line, fill alpha).
ChartDrawing drawing_with_chart_defaults(ChartDrawing d, const settings::ChartSettings& s);

}  // namespace korvid::ui::panels::chart
