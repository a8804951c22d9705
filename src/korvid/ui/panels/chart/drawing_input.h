// The chart's drawings as the user reaches them: the frame's drawing layers and controls, a
// press routed to the rail, the tools flyout, the drawings list, the floating toolbar and the
// plot, a drag of a drawing and its release, the drawing keys, the hover marks, and the
// drawings file written after every change and read when a chart needs its drawings. The
// application calls these from its chains; settings commands come back as codes for it to run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/chart/drawing_controls.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

inline constexpr std::string_view kDrawingsLog = "korvid::ui::render::app::chart_drawings";

// What the drawings read of the layout: the one conversion from ChartLayout.
ChartGeometry chart_drawing_geometry(const ChartLayout& l);
DrawingControlsView drawing_controls_view(const ChartViewState& v, const settings::ChartSettings& s);

// The anchor under a pointer position; the magnet (setting or Ctrl) snaps the price to the
// nearest of the bar's open, high, low and close.
DrawingPoint chart_point_at(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x,
                            float y, bool ctrl);

// ---- frame ----

// The drawings layer: the list, the selected drawing's handles, the tool's pending anchors, the measure.
void chart_frame_drawings(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                          const UiMetrics& t, float font, DrawList& list, const PanelText& text);
// The rail with its tooltip and flyout, the floating toolbar and the drawings list.
void chart_frame_drawing_controls(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                                  const UiMetrics& t, float font, const float pointer[2], DrawList& list,
                                  const PanelText& text);

// The drawings as accessibility lines ("Рисунков: 1", "Рисунок 1: Тренд, толщина 1.5") and
// the selected drawing's toolbar buttons by their tooltips, on the toolbar's own layout.
std::vector<std::string> chart_drawing_a11y_lines(const ChartViewState& v);
std::vector<std::pair<std::string, Rect>> chart_drawing_a11y_buttons(const ChartViewState& v, const ChartLayout& l);
// The rail's buttons by their tooltips ("Профиль") and the open flyout's rows by their labels,
// where a pointer presses them. The flyout's labels are measured with `text` (the text layer
// the frame draws with; none: not measured).
std::vector<std::pair<std::string, Rect>> chart_drawing_a11y_places(const ChartViewState& v, const ChartLayout& l,
                                                                    render::TextContext* text);
// The open tools flyout's box: drawn over the legend, it takes the presses inside it first.
std::optional<Rect> chart_drawing_flyout_rect(const ChartViewState& v, const ChartLayout& l, render::TextContext* text);

// ---- press, drag, release ----

struct DrawingPress {
  bool handled = false;
  std::optional<uint8_t> settings_command;  // 6 rail hidden, 10 magnet, 11 keep: the application runs them
  bool open_properties = false;
  std::optional<uint32_t> pick_color;  // the colour picker's starting colour
};
struct DrawingTarget {
  uint64_t panel = 0;
  ChartViewState& view;
  const std::string& symbol;
  const ChartLayout& layout;
  const settings::ChartSettings& settings;
};
DrawingPress chart_drawing_press(kit::UiContext& ui, const DrawingTarget& t, float x, float y);
// The selected drawing's toolbar button at `index` of its layout, as a press on it would run it.
DrawingPress chart_drawing_toolbar_button(kit::UiContext& ui, const DrawingTarget& t, size_t index);
// A pointer move with the button held: the drawing drag or the measure; whether anything moved.
bool chart_drawing_drag_move(const DrawingTarget& t, float x, float y, bool ctrl);
// Ends a measure drag or a drawing drag (one undo step and a save when it moved).
bool chart_drawing_release(kit::UiContext& ui, uint64_t panel, ChartViewState& v);
// The rail, flyout, toolbar and list under the pointer; whether a mark changed.
bool chart_drawing_hover(ChartViewState& v, const ChartLayout& l, float x, float y, bool inside,
                         render::TextContext* text);

// ---- keys and commands ----

// Ctrl+C/D/V/Y/Z by the physical key, Escape, Enter and Delete.
bool chart_drawing_key(kit::UiContext& ui, uint64_t panel, ChartViewState& v, const settings::ChartSettings& s,
                       const kit::KeyEvent& e, uint32_t modifiers);
// Drawing commands 2 lock all, 3 hide all, 4 remove all.
bool chart_drawing_tool_command(kit::UiContext& ui, uint64_t panel, ChartViewState& v, uint8_t command);
// A tools-flyout code: 0..16 arm that kind, 17..19 commands 2..4.
void chart_select_drawing_tool(kit::UiContext& ui, uint64_t panel, ChartViewState& v, uint8_t code);
// Undo (or redo) on the list, the selection cleared and the list saved; false on an empty stack.
bool chart_drawing_undo_redo(kit::UiContext& ui, uint64_t panel, ChartViewState& v, bool undo);

// ---- the properties window's edit ----

// A copy of the selected drawing for the properties window; false without a selection.
bool chart_drawing_edit_begin(ChartViewState& v);
// ОК: the copy written into its drawing (one undo step when it differs), the list saved.
bool chart_drawing_edit_commit(kit::UiContext& ui, uint64_t panel, ChartViewState& v);
// A colour picked for a drawing of the chart: into the pending copy when the properties window
// edits one, else into the selected drawing with an undo step, saved.
bool chart_apply_picked_color(kit::UiContext& ui, ChartViews& views, uint64_t chart_panel, uint32_t rgba);

// ---- the file ----

// Writes the panel's list under its drawings key; logged ("saved N object(s)" or the failure).
bool chart_drawings_persist(kit::UiContext& ui, uint64_t panel, const ChartViewState& v);
// Reads the file of (panel, symbol) into the view: the drawings made meanwhile stay after the
// file's; the count loaded. A read failure leaves the view's list and key untouched.
Result<size_t> chart_drawings_load(const std::filesystem::path& config_path, uint64_t panel, ChartViewState& v,
                                   const std::string& symbol);

}  // namespace korvid::ui::panels::chart
