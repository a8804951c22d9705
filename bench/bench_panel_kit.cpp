// One frame of the kit's example table (60 rows x 5 cells): number texts, cached widths, the
// layout, the pushes and the text preparation on a measuring text layer, with 6 cells taking
// new values every frame. The baseline pushes the same instances and runs from ready texts at
// fixed positions and prepares them alike, in the same run.
//   ratio            kit frame / baseline frame (goal <= 1.5)
//   width_hit_rate   share of width lookups answered by the cache (goal >= 0.95)
//   shapes_per_frame layouts shaped per frame (goal <= 6)
//   shapings_per_frame every shaping, width measures included (a new text is shaped once)
// Goal: median CPU time below 200 us.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "korvid/texts/number_texts.h"
#include "korvid/ui/render/text/text_context.h"
#include "ui/render/widgets/kit_scene.h"
#include "ui/render/widgets/panel_kit_example.h"

using namespace korvid::ui;
using namespace korvid::ui::kit::example;

namespace {

constexpr std::size_t kRows = 60;
constexpr std::size_t kChanged = 6;
constexpr std::size_t kWidthCalls = 5 + kRows * 4;  // header cells and the right-aligned cells
const render::Rect kPanel{0, 0, 480, 48 + 18 * kRows};

ExampleTableState table() {
  ExampleTableState s;
  for (std::size_t i = 0; i < kRows; ++i)
    s.rows.push_back({65000.5 - static_cast<double>(i) * 0.5, 1200 + i * 731, i * 13, 4000 - i * 7, 3 + i * 41});
  return s;
}

// The cell a frame's k-th change lands in: its row and column (2 bid, 3 ask).
struct Cell {
  std::size_t row, column;
};
Cell changed_cell(std::uint64_t frame, std::size_t k) { return {(frame * 7 + k * 11) % kRows, k % 2 ? 2u : 3u}; }
std::uint64_t changed_value(std::uint64_t frame, std::size_t k) { return 1000000 + frame * kChanged + k; }

// Six cells of the bid and ask columns get values never shown before.
void change_cells(ExampleTableState& s, std::uint64_t frame) {
  for (std::size_t k = 0; k < kChanged; ++k) {
    const Cell c = changed_cell(frame, k);
    auto& row = s.rows[c.row];
    (c.column == 2 ? row.bid : row.ask) = changed_value(frame, k);
  }
}

void kit_frame(ExampleTableState& s, std::uint64_t frame, const render::UiMetrics& m, render::DrawList& list,
               render::TextContext& text) {
  change_cells(s, frame);
  list.reset(kPanel.w, kPanel.h);
  const auto layout = example_table_layout(kPanel, m, s);
  draw_example_table(layout, s, -1, -1, m, list, text);
  render::text_prepare_frame(text, kPanel.w, kPanel.h);
}

struct Ready {
  std::vector<render::RectInstance> rects;
  std::vector<render::TextRun> runs;
  std::size_t first_cell = 0;  // the run of row 0, column 0; cells follow row by row
};

// The instances and runs of one kit frame, and where its cells' runs are.
Ready capture(const render::UiMetrics& m) {
  auto text = render::text_measure_context_new();
  render::DrawList list;
  ExampleTableState s = table();
  change_cells(s, 0);
  list.reset(kPanel.w, kPanel.h);
  draw_example_table(example_table_layout(kPanel, m, s), s, -1, -1, m, list, *text);
  Ready r{list.rects, text->queues.main, 0};
  if (r.runs.size() < kRows * kColumns) std::abort();
  r.first_cell = r.runs.size() - kRows * kColumns;
  for (std::size_t i = 0; i < kRows; ++i)  // every row visible, in order
    if (r.runs[r.first_cell + i * kColumns].text != korvid::texts::format_price(s.rows[i].price, s.price_decimals))
      std::abort();
  return r;
}

// The texts the changed cells show in a frame, made before the baseline's clock starts.
std::vector<std::string> changed_texts(std::uint64_t frame) {
  std::vector<std::string> t;
  for (std::size_t k = 0; k < kChanged; ++k)
    t.push_back(
        korvid::texts::format_volume(changed_value(frame, k), korvid::settings::VolumeDisplayMode::Spaced, 0, 0));
  return t;
}

// The ready runs keep the texts the changed cells took, so every frame shows what the kit's does.
void baseline_frame(Ready& ready, std::uint64_t frame, const std::vector<std::string>& changed,
                    render::DrawList& list, render::TextContext& text) {
  for (std::size_t k = 0; k < changed.size(); ++k) {
    const Cell c = changed_cell(frame, k);
    ready.runs[ready.first_cell + c.row * kColumns + c.column].text = changed[k];
  }
  list.reset(kPanel.w, kPanel.h);
  for (const auto& r : ready.rects) list.rects.push_back(r);
  for (const auto& run : ready.runs) text.queues.main.push_back(run);
  render::text_prepare_frame(text, kPanel.w, kPanel.h);
}

double width_hit_rate(const render::UiMetrics& m) {
  auto text = render::text_measure_context_new();
  render::DrawList list;
  ExampleTableState s = table();
  kit_frame(s, 0, m, list, *text);
  const std::size_t before = text->width_cache_size();
  constexpr std::uint64_t kFrames = 1000;  // stays inside one generation of the width cache
  for (std::uint64_t f = 1; f <= kFrames; ++f) kit_frame(s, f, m, list, *text);
  const double misses = static_cast<double>(text->width_cache_size() - before);
  return 1.0 - misses / static_cast<double>(kFrames * kWidthCalls);
}

void BM_panel_table_60(benchmark::State& state) {
  const render::UiMetrics m = scene_metrics();
  Ready ready = capture(m);
  auto kit_text = render::text_measure_context_new();
  auto base_text = render::text_measure_context_new();
  render::DrawList kit_list, base_list;
  ExampleTableState s = table();
  std::uint64_t frame = 0;
  kit_frame(s, frame, m, kit_list, *kit_text);
  baseline_frame(ready, frame, changed_texts(frame), base_list, *base_text);
  const std::uint64_t shaped_before = kit_text->layouts_inserted();
  const std::uint64_t shapings_before = kit_text->shapings();
  double kit_ns = 0, base_ns = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    ++frame;
    const auto t0 = clock::now();
    kit_frame(s, frame, m, kit_list, *kit_text);
    const auto t1 = clock::now();
    kit_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    benchmark::DoNotOptimize(kit_list.rects.data());
    state.PauseTiming();
    const auto changed = changed_texts(frame);
    const auto b0 = clock::now();
    baseline_frame(ready, frame, changed, base_list, *base_text);
    base_ns += std::chrono::duration<double, std::nano>(clock::now() - b0).count();
    state.ResumeTiming();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["ratio"] = base_ns > 0 ? kit_ns / base_ns : 0;
  state.counters["shapes_per_frame"] = static_cast<double>(kit_text->layouts_inserted() - shaped_before) / frames;
  state.counters["shapings_per_frame"] = static_cast<double>(kit_text->shapings() - shapings_before) / frames;
  state.counters["width_hit_rate"] = width_hit_rate(m);
  state.counters["rects"] = static_cast<double>(kit_list.rects.size());
}
BENCHMARK(BM_panel_table_60)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
