#include "korvid/ui/app/routing/lookups.h"

#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/kit/venue.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/panels/bubble/views.h"

namespace korvid::ui::app {

bool window_dock_has_no_panels(const model::WindowState& w) { return model::dock_node_panel_ids(w.dock).empty(); }

std::optional<uint64_t> window_first_panel(const model::WindowState& w) {
  auto ids = model::dock_node_panel_ids(w.dock);
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

std::optional<double> panel_runtime_item_value(const panels::bubble::BubbleViews& views, uint64_t panel_id, size_t row) {
  const panels::bubble::BubblePanelView* v = views.find(panel_id);
  if (v == nullptr || row >= v->row_values.size()) return std::nullopt;
  return v->row_values[row];
}

std::optional<settings::HeatmapPanelSettings> panel_view_params(const model::PanelState& panel,
                                                                 Shared<model::Workspace>::ReadGuard guard) {
  std::optional<settings::HeatmapPanelSettings> copy = panel.heatmap_settings;
  { auto gone = std::move(guard); }
  return copy;
}

std::optional<uint64_t> instrument_lookup_field(Shared<core::MarketStore>::ReadGuard guard, uint8_t account_venue,
                                                std::string_view symbol) {
  std::optional<uint64_t> out;
  if (!guard.poisoned()) {
    if (const core::MarketState* st = kit::instrument_for_panel_locked(*guard, account_venue, symbol)) out = st->prints.len;
  }
  { auto gone = std::move(guard); }
  return out;
}

std::optional<DrawingSelectedCopy> drawing_selected_copy(const std::vector<ChartDrawing>& drawings,
                                                         const size_t& selected, uint64_t first, uint64_t second) {
  if (selected >= drawings.size()) return std::nullopt;
  return DrawingSelectedCopy{first, second, drawings[selected].points, selected};
}

settings::Settings settings_clone_and_unlock(Shared<settings::Settings>::ReadGuard guard) {
  settings::Settings copy = *guard;
  { auto gone = std::move(guard); }
  return copy;
}

uint64_t snap_to_1_5_15_60(uint64_t v) {
  uint64_t x = v == 0 ? 1 : v;
  const uint64_t candidates[] = {1, 5, 15, 60};
  uint64_t best = 1, best_d = UINT64_MAX;
  for (uint64_t c : candidates) {
    uint64_t d = x > c ? x - c : c - x;
    if (d <= best_d) {  // later candidates are larger: a tie goes up
      best = c;
      best_d = d;
    }
  }
  return best;
}

std::string format_pair_list(const std::vector<std::pair<double, uint32_t>>& pairs) {
  std::string out;
  for (const auto& [v, n] : pairs) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{:.2f}×{}", v, n);
  }
  return out;
}

std::function<float(std::string_view)> text_width_measurer(render::TextContext& ctx, float size) {
  return [&ctx, size](std::string_view t) { return render::text_width_cached(ctx, t, size); };
}

}  // namespace korvid::ui::app
