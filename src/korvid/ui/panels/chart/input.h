// The chart's pointer input on its view state: what a press does by region (axes, separators,
// plot), how a drag follows the pointer, how it ends, and the wheel. The application finds the
// panel and its layout and runs the settings commands; these only change the view.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <optional>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"

namespace korvid::ui::panels::chart {

// The view buttons card: 0 zoom out, 1 zoom in, 2 reset and live, 3 live.
struct ViewButton {
  uint8_t kind = 0;
  Rect rect;
  std::string_view label, tooltip;
};
std::array<ViewButton, 4> chart_view_buttons(const Rect& card);
std::optional<ViewButton> chart_view_button_hit(const Rect& card, float x, float y);

enum class ChartPressOutcome : uint8_t {
  None,          // not in any region: not handled
  Toolbar,       // in the strip: `slot` holds the button, if any
  PriceDrag,     // a single press on the price axis
  PriceAuto,     // a double press on the price axis: the automatic scale again
  PriceLocked,   // the price axis with lock_price: nothing
  TimeDrag,
  TimeReset,
  VolumeSplit,   // the band above the volume pane
  PaneSeparator, // the band above an indicator pane: the panes' height
  Pan,
  Live,          // a double press in the plot
  Marker,        // a press with Ctrl: the price marker
  ViewButton,    // the view buttons card: `button` ran
};

struct ChartPress {
  ChartPressOutcome outcome = ChartPressOutcome::None;
  std::optional<std::pair<uint8_t, ToolbarSlot>> slot;
  std::optional<uint8_t> button;
};

// The press on a chart at (x, y), at `now_ms`: records the drag the press starts in the view.
ChartPress chart_view_press(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x, float y,
                            uint64_t now_ms, bool ctrl);
// The overlays a press reaches before the drawings, in the order they are tried.
enum class ChartOverlayPress : uint8_t {
  None,
  LoadBox,       // the running history load's box: the application stops the window fetch
  GotoField,     // in the open go-to-date field: it stays open
  GotoClose,     // elsewhere while the field is open on this chart: it closes
  HistoryBadge,  // the edge badge: earlier bars
  LegendChip,    // LIVE / ПРОСМОТР: the view went to the live edge
  IndicatorRow,  // a legend indicator row: `row` is its index
  Legend,        // the rest of the legend strip: its context menu
  SettingsGear,  // the price axis's gear: the chart's settings window
};
struct ChartOverlayHit {
  ChartOverlayPress what = ChartOverlayPress::None;
  size_t row = 0;
};
// The overlay under (x, y) by what the last frame drew (`v.overlays`); `goto_open`: the go-to-date
// field is open on this chart. A chip press takes the view to the live edge.
ChartOverlayHit chart_overlay_press(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                                    bool goto_open, float x, float y);
// A pointer move during a drag; whether the view changed.
bool chart_view_drag_move(ChartViewState& v, float x, float y);
// Ends the drag running (price, time, pan); false when none ran.
bool chart_view_release(ChartViewState& v);
// A wheel notch (positive: away from the user, zoom in) at (x, y): the plot and panes zoom at the
// pointer, the price axis zooms prices, the rest of the chart the bar width. Whether the view changed.
bool chart_view_wheel(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x, float y,
                      float steps);
// The hovered toolbar slot and the hover position; whether either changed.
bool chart_view_hover(ChartViewState& v, const ChartLayout& l, float x, float y, bool inside);

}  // namespace korvid::ui::panels::chart
