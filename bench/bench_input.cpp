// The cursor-move handler without a drag.
//
// BM_cursor_moved: a main window of four panels (DOM, tape, heatmap, DOM in a 2 x 2 grid),
// 64 cursor points across it; per point the whole cursor_moved: hovered panel, heatmap
// crosshair and cursor shape. Cursor moves are never throttled. Goal: median CPU below 20 us.
#include <benchmark/benchmark.h>

#include "ui/app/fixture.h"
#include "korvid/ui/app/routing/input_handlers.h"

namespace {

using namespace korvid;
using namespace korvid::ui;
using model::DockNode;
using model::PanelKind;

model::Workspace four_panels() {
  model::WindowState w;
  const PanelKind kinds[] = {PanelKind::Dom, PanelKind::Tape, PanelKind::Heatmap, PanelKind::Dom};
  for (uint64_t id = 1; id <= 4; ++id)
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kinds[id - 1], "BTCUSDT"));
  auto row = [](uint64_t a, uint64_t b) {
    return DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f}, {DockNode::leaf(a), DockNode::leaf(b)});
  };
  w.dock = DockNode::split(model::SplitAxis::Vertical, {0.5f, 0.5f}, {row(1, 2), row(3, 4)});
  model::window_snapshot_dock(w);
  return ui::app::testing::workspace_of({std::move(w)});
}

void BM_cursor_moved(benchmark::State& state) {
  ui::app::testing::Fixture f(four_panels());
  render::OsWindow main;
  main.is_main = main.has_title_bar = true;
  main.config.width = 1600;
  main.config.height = 900;
  ui::app::window_registry_insert(f.app->windows, 10, 1, std::move(main));
  render::OsWindow os = std::move(*ui::app::window_registry_take(f.app->windows, 10));
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 64; ++i) points.emplace_back(13.0 + (i * 97 % 1600), 30.0 + (i * 61 % 860));
  size_t k = 0;
  for (auto _ : state) {
    const auto [x, y] = points[k++ % points.size()];
    ui::app::cursor_moved(*f.app, x, y, os, 10);
    benchmark::DoNotOptimize(f.app->panel_views.hovered_panel);
  }
  ui::app::window_registry_put_back(f.app->windows, 10, std::move(os));
}
BENCHMARK(BM_cursor_moved);

}  // namespace
