// Small lookups into the workspace for the frame code, the dock drag and the
// panels; and the order volume a panel's settings choose for a symbol.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/shared.h"

namespace korvid::ui::render {
class TextContext;
}
namespace korvid::ui::panels::bubble {
struct BubbleViews;
}

namespace korvid::ui::app {

bool window_dock_has_no_panels(const model::WindowState& w);
std::optional<uint64_t> window_first_panel(const model::WindowState& w);
// The price of a bubble DOM's drawn row; none past its rows or before its first frame.
std::optional<double> panel_runtime_item_value(const panels::bubble::BubbleViews& views, uint64_t panel_id, size_t row);
// A full copy of the settings; the read guard goes when the copy is made.
settings::Settings settings_clone_and_unlock(Shared<settings::Settings>::ReadGuard guard);
// A copy of the panel's view parameters (its own heatmap block; none when it has none); the
// workspace read guard goes before it returns.
std::optional<settings::HeatmapPanelSettings> panel_view_params(const model::PanelState& panel,
                                                                 Shared<model::Workspace>::ReadGuard guard);
// The print count of the instrument `instrument_for_panel_locked` finds (the tape's rows);
// none when it finds none. The market store's read guard goes in both cases.
std::optional<uint64_t> instrument_lookup_field(Shared<core::MarketStore>::ReadGuard guard, uint8_t account_venue,
                                                std::string_view symbol);

// A chart drawing as far as its properties window copies it: its anchor points.
struct DrawingPoint {
  int64_t time_ms = 0;
  double price = 0;
  friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};
struct ChartDrawing {
  std::vector<DrawingPoint> points;
};
struct DrawingSelectedCopy {
  uint64_t first = 0, second = 0;  // the caller's two values, handed back
  std::vector<DrawingPoint> points;
  size_t index = 0;
};
// None when the selected index is not below the list's length.
std::optional<DrawingSelectedCopy> drawing_selected_copy(const std::vector<ChartDrawing>& drawings,
                                                         const size_t& selected, uint64_t first, uint64_t second);

// The nearest of 1, 5, 15 and 60; ties go to the larger; 0 counts as 1.
uint64_t snap_to_1_5_15_60(uint64_t v);
// "1.50×3, 2.00×10".
std::string format_pair_list(const std::vector<std::pair<double, uint32_t>>& pairs);
// Measures texts at a bound size through the layer's width cache.
std::function<float(std::string_view)> text_width_measurer(render::TextContext& ctx, float size);

}  // namespace korvid::ui::app
