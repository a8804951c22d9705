// Frame building and preparation on the processor: what every redraw of a busy workspace
// costs before the GPU sees it.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

using namespace korvid::ui::render;

namespace {

constexpr PackedRgba kText = packed_rgba(220, 224, 232, 255);
constexpr PackedRgba kBid = packed_rgba(38, 166, 154, 90);
constexpr PackedRgba kAsk = packed_rgba(239, 83, 80, 90);

// Four panels of a DOM-like ladder: 2000 rects, 500 text runs. 450 texts are the same every
// frame (prices, labels); 50 change with the frame number (volumes, clock).
void build_frame(DrawList& list, TextContext& text, const std::vector<std::string>& prices, std::uint64_t frame) {
  // The list must start empty, since the row loop below measures its progress by the number of
  // rects in it.
  list.reset(1600, 900);
  const float pw = 396, ph = 860;
  int runs = 0;
  for (int p = 0; p < 4; ++p) {
    float px = 4 + p * 400.0f, py = 32;
    draw_panel_frame(list, {px, py, pw, ph}, 22, 6, packed_rgba(39, 42, 50, 255), packed_rgba(26, 30, 38, 255),
                     packed_rgba(60, 66, 80, 255));
    list.clip = ClipRect{px + 1, py + 22, px + pw - 1, py + ph - 1};
    // The bound is a running total, 500 rects after the first panel and 1000 after the second,
    // panel frames included. It is tested once a row, so a row that adds several may pass it, and
    // the excess counts towards the next panel.
    for (int row = 0; list.rects.size() < static_cast<std::size_t>(500 * (p + 1)); ++row) {
      // 46 rows of 18 px fit the panel body; row 46 returns to the top and is drawn over row 0.
      float y = py + 24 + (row % 46) * 18.0f;
      float bar = 20 + static_cast<float>((row * 37 + p * 11) % 150);
      fill_rect_push(list, {px + 120, y, bar, 17}, row % 2 ? kBid : kAsk);
      if (row % 3 == 0) rounded_rect_push(list, {px + 300, y + 2, 40, 13}, 3, packed_rgba(91, 140, 255, 255));
      if (row % 5 == 0) line_segment_push(list, px, y, px + pw, y, 1, rgba_to_linear(kText));
    }
    // Without this the next panel's frame would be drawn under this panel's clip.
    list.clip.reset();
    for (int r = 0; r < 125; ++r, ++runs) {
      float y = py + 24 + (r % 46) * 18.0f;
      // Each panel has 112 listed texts and 13 numbered ones. In panel 3 the index wraps round the
      // 482 texts: r = 107 gives 0. The numbers move by 7 a frame, 112 to 124 in frame 0 and 119
      // to 131 in frame 1, so seven differ from the frame before, and all four panels show the
      // same ones.
      std::string t = r < 112 ? prices[static_cast<std::size_t>((p * 125 + r) % prices.size())]
                              : fmt::format("{} шт", (frame * 7 + static_cast<std::uint64_t>(r)) % 100000);
      // The width is needed to right-align the run: it ends at px + 110, 10 px before the bars.
      float w = text_width_cached(text, t, 13);
      push_text_run_at(text.queues, t, px + 110 - w, y, 13, kText, ClipRect{px, py, px + pw, py + ph});
    }
  }
  benchmark::DoNotOptimize(runs);
}

std::vector<std::string> price_texts() {
  std::vector<std::string> v;
  for (int i = 0; i < 480; ++i) v.push_back(fmt::format("{:.2f}", 64000.0 + i * 0.5));
  v.push_back("Цена");
  v.push_back("Объём");
  return v;
}

void BM_frame_prepare(benchmark::State& state) {
  auto text = text_measure_context_new();
  DrawList list;
  list.rects.reserve(DrawList::kFirstFrameCapacity);
  auto prices = price_texts();
  std::uint64_t frame = 0;
  // Lets the recurring texts be shaped before counting starts. The frame number runs on, so the
  // timed loop begins at 3.
  for (int warm = 0; warm < 3; ++warm) {
    build_frame(list, *text, prices, frame++);
    text_prepare_frame(*text, 1600, 900);
  }
  std::uint64_t shaped0 = text->layouts_inserted();
  std::size_t rects = 0;
  for (auto _ : state) {
    build_frame(list, *text, prices, frame++);
    // Preparation empties the queues that build_frame fills, so each build needs its own;
    // otherwise runs would pile up.
    text_prepare_frame(*text, 1600, 900);
    rects = list.rects.size();
    benchmark::DoNotOptimize(text->main_glyph_count());
  }
  state.counters["rects"] = static_cast<double>(rects);
  // Four panels of 125 runs, written by hand, so it has to follow the loop in build_frame.
  state.counters["runs"] = 500;
  state.counters["shapes_per_frame"] =
      benchmark::Counter(static_cast<double>(text->layouts_inserted() - shaped0), benchmark::Counter::kAvgIterations);
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_frame_prepare)->Unit(benchmark::kMicrosecond);

// The hot path of every panel: a width asked for again.
void BM_text_width_cached_hit(benchmark::State& state) {
  auto text = text_measure_context_new();
  auto prices = price_texts();
  // Asks for every text once at the same size, so the timed loop measures repeated requests only.
  for (const auto& p : prices) text_width_cached(*text, p, 13);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text_width_cached(*text, prices[i], 13));
    i = (i + 1) % prices.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_text_width_cached_hit);

}  // namespace
