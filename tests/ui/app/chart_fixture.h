// A main window holding one BTCUSDT chart over a fixture market of one-minute bars, shared by
// the chart's loop tests.
#pragma once

#include "korvid/core/market.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::app::chart_fixture {

inline constexpr uint64_t kBars = 200;

inline core::MarketState bar_market() {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.1;
  m.price_precision = 1;
  const uint64_t start = 1'700'000'000 / 300 * 300;
  for (uint64_t i = 0; i + 1 < kBars; ++i) {
    const double p = 100 + static_cast<double>(i % 13);
    m.bars.closed.push_back({start + i * 60, p, p + 2, p - 2, p + 1, 10 + i, 3});
  }
  m.bars.current = core::Bar{start + (kBars - 1) * 60, 105, 106, 104, 105.5, 7, 2};
  m.chart_revision = 1;
  return m;
}

inline model::Workspace chart_workspace() {
  model::WindowState w;
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(1, model::PanelKind::Chart, "BTCUSDT"));
  w.dock = model::DockNode::leaf(1);
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "chart";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

}  // namespace korvid::ui::app::chart_fixture
