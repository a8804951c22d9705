// The dock's per-pointer-move work and one dock frame.
//
// BM_pointer_move: 16 panels, 64 pointer points; per point the divider test, the drop target
// and the header under the point with its hit. Goal: median CPU below 5 us per move.
// BM_dock_frame: render_dock_frame of 8 panels with placeholder bodies, caches warm, then the
// text preparation. Goal: below 250 us; the counter ink_evict (per frame) stays 0.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "ui/app/fixture.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/render/text/text_context.h"

namespace {

using namespace korvid;
using namespace korvid::ui;
using model::DockNode;
using model::PanelKind;

// n panels in a grid of horizontal rows stacked vertically, kinds cycling.
model::WindowState grid(size_t n, size_t per_row) {
  model::WindowState w;
  std::vector<DockNode> rows;
  const PanelKind kinds[] = {PanelKind::Dom, PanelKind::Tape, PanelKind::BubbleDom, PanelKind::Notes};
  for (size_t r = 0; r * per_row < n; ++r) {
    std::vector<DockNode> cells;
    const size_t count = std::min(per_row, n - r * per_row);
    for (size_t c = 0; c < count; ++c) {
      const uint64_t id = r * per_row + c + 1;
      cells.push_back(DockNode::leaf(id));
      model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kinds[id % 4], "BTCUSDT"));
    }
    rows.push_back(DockNode::split(model::SplitAxis::Horizontal, std::vector<float>(count, 1.0f / float(count)),
                                   std::move(cells)));
  }
  const size_t nr = rows.size();
  w.dock = DockNode::split(model::SplitAxis::Vertical, std::vector<float>(nr, 1.0f / float(nr)), std::move(rows));
  model::window_snapshot_dock(w);
  return w;
}

void BM_pointer_move(benchmark::State& state) {
  const model::WindowState w = grid(16, 4);
  const model::DockRect dock{0, 28, 1600, 900};
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 64; ++i) points.emplace_back(13.0f + float(i * 97 % 1600), 30.0f + float(i * 61 % 900));
  auto text = render::text_measure_context_new();  // titles measured, as in the App
  size_t k = 0;
  for (auto _ : state) {
    const auto [x, y] = points[k++ % points.size()];
    auto target = dock::dock_divider_at(w.dock, dock, w.panels, x, y);
    auto drop = dock::dock_panel_at_point(w.dock, dock, x, y, w.panels);
    uint8_t hit = dock::kHeaderNoHit;
    for (const dock::HeaderEntry& e : dock::dock_header_entries(w.dock, dock, w.panels)) {
      if (x < e.rect.x || x >= e.rect.x + e.rect.width || y < e.rect.y || y >= e.rect.y + 22) continue;
      hit = dock::header_hit_test(dock::panel_header_layout(e, w.panels, 11, text.get()), x, y);
      break;
    }
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(drop);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_pointer_move);

void BM_dock_frame(benchmark::State& state) {
  ui::app::testing::Fixture f(ui::app::testing::workspace_of({grid(8, 4)}));
  f.app->windows.workspace_of[100] = 1;
  f.app->handles.instrument_rows = core::instrument_rows_new();
  f.app->frame_text = render::text_measure_context_new();
  render::DrawList overlay;
  ui::app::DockFrameWindow win;
  win.physical_width = 1600;
  win.physical_height = 900;
  win.is_main = true;
  auto frame = [&] {
    f.app->frame_draw_list.reset(1600, 900);
    overlay.reset(1600, 900);
    ui::app::render_dock_frame(*f.app, 100, win, overlay);
    render::text_prepare_frame(*f.app->frame_text, 1600, 900);
  };
  frame();  // warm the caches
  const uint64_t evict_before = f.app->frame_text->ink_evictions;
  for (auto _ : state) frame();
  state.counters["ink_evict"] = benchmark::Counter(
      static_cast<double>(f.app->frame_text->ink_evictions - evict_before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_dock_frame);

}  // namespace
