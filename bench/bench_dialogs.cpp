// One frame of the colour picker and of the global settings dialog at their windows' sizes,
// without GPU: the layout, the draw pushes into a draw list and the text queues of a measuring
// text layer. "ratio" compares a frame, in the same run, with pushing the same rect instances
// and text runs from lists prepared beforehand (picker: goal <= 3; global settings, with its
// accessibility rows and a hit test: goal <= 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "korvid/settings/hotkeys.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/dialogs/global_settings/draw.h"
#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/render/text/text_context.h"

namespace cp = korvid::ui::dialogs::color_picker;
namespace gs = korvid::ui::dialogs::global_settings;
namespace render = korvid::ui::render;
namespace st = korvid::settings;

namespace {

render::UiMetrics metrics() {
  render::ThemeValues t;
  t.panel_background = render::packed_rgba(26, 30, 38, 255);
  t.border = render::packed_rgba(60, 60, 70, 255);
  t.text_primary = render::packed_rgba(230, 230, 230, 255);
  t.text_muted = render::packed_rgba(100, 100, 100, 255);
  return render::derive_header_style(t);
}

using Clock = std::chrono::steady_clock;
double micros_since(Clock::time_point t0, double n) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / (n > 0 ? n : 1);
}

// Times `frame` under the benchmark's loop and `bare` for a fixed number of rounds after it;
// sets the time per frame and the ratio of the two.
template <class Frame, class Bare>
void measure(benchmark::State& state, Frame&& frame, Bare&& bare) {
  size_t n = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    frame();
    ++n;
  }
  const double ours = micros_since(t0, double(n));
  const int rounds = 2000;
  const auto b0 = Clock::now();
  for (int k = 0; k < rounds; ++k) bare();
  const double base = micros_since(b0, rounds);
  state.counters["us_per_frame"] = ours;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}

// The same instances and runs as a frame left, pushed one by one into emptied lists.
struct Prepared {
  std::vector<render::RectInstance> main, overlay;
  std::vector<render::TextRun> text;
};
void push_prepared(const Prepared& p, render::DrawList& list, render::DrawList& overlay, render::TextContext& text) {
  list.rects.clear();
  overlay.rects.clear();
  text.queues.main.clear();
  for (const auto& r : p.main) list.rects.push_back(r);
  for (const auto& r : p.overlay) overlay.rects.push_back(r);
  for (const auto& t : p.text) text.queues.main.push_back(t);
}

void BM_color_picker_frame(benchmark::State& state) {
  const render::UiMetrics m = metrics();
  auto text = render::text_measure_context_new();
  cp::ColorPickerState s;
  cp::picker_retarget(s, cp::PickerTarget::Global, 0, {}, render::packed_rgba(200, 80, 40, 200));
  for (uint8_t i = 0; i < 8; ++i) s.recent.push_back(render::packed_rgba(30 * i, 255 - 20 * i, 90, 255));
  const render::Rect content{0, 0, 380, 500};
  render::DrawList list, overlay;
  list.reset(380, 500);
  auto frame = [&] {
    list.rects.clear();
    text->queues.main.clear();
    cp::color_picker_render(s, content, m, 120, 300, 0, list, *text);
    benchmark::DoNotOptimize(list.rects.data());
  };
  frame();
  const Prepared ready{list.rects, {}, text->queues.main};
  measure(state, frame, [&] {
    push_prepared(ready, list, overlay, *text);
    benchmark::DoNotOptimize(list.rects.data());
  });
  state.counters["instances"] = double(ready.main.size());
}
BENCHMARK(BM_color_picker_frame);

// The hotkeys page with every action listed and three pairs of actions on one key each.
struct GlobalFrame {
  st::Settings settings = st::settings_default();
  gs::GlobalSettingsState state;
  GlobalFrame() {
    using A = st::HotkeyAction;
    const std::pair<uint8_t, const char*> shared[] = {{0, "Ctrl+K"}, {1, "Ctrl+K"}, {2, "Ctrl+J"},
                                                      {3, "Ctrl+J"}, {4, "Ctrl+L"}, {5, "Ctrl+L"}};
    for (const auto& [a, key] : shared)
      (void)st::hotkey_binding_set(settings.hotkeys, static_cast<A>(a), *st::parse_hotkey(key));
    state = gs::global_settings_state_new(settings, 1);
    gs::global_settings_set_page(state, 2);
  }
};

void BM_global_settings_frame(benchmark::State& state) {
  const render::UiMetrics m = metrics();
  auto text = render::text_measure_context_new();
  GlobalFrame g;
  const render::Rect panel{0, 0, 560, 420};
  render::DrawList list, overlay;
  list.reset(560, 420);
  overlay.reset(560, 420);
  struct Row {
    std::string label, value;
    render::Rect rect;
  };
  std::vector<Row> rows;
  size_t sink = 0;
  auto frame = [&] {
    list.rects.clear();
    overlay.rects.clear();
    text->queues.main.clear();
    const gs::GlobalSettingsLayout l = gs::global_settings_layout(panel);
    gs::global_settings_render(g.state, g.settings, l.panel, 200, 150, m, list, overlay, *text);
    rows.clear();
    const gs::HotkeyGroupsHeld held(g.state);  // as the accessibility rows hold them
    for (const gs::GlobalRowRect& r : gs::global_settings_row_layout(g.state, l.viewport)) {
      if (!r.usable) continue;
      Row row{std::string(gs::row_label(r.what, g.state)), {}, r.control};
      if (auto v = gs::global_row_access_value(g.state, g.settings, r.what)) row.value = std::move(v->value);
      rows.push_back(std::move(row));
    }
    sink += static_cast<size_t>(gs::global_settings_hit(g.state, l, 300, 200));
    benchmark::DoNotOptimize(list.rects.data());
  };
  frame();
  const Prepared ready{list.rects, overlay.rects, text->queues.main};
  const std::vector<Row> ready_rows = rows;
  measure(state, frame, [&] {
    push_prepared(ready, list, overlay, *text);
    rows.clear();
    for (const Row& r : ready_rows) rows.push_back(r);
    benchmark::DoNotOptimize(rows.data());
  });
  benchmark::DoNotOptimize(sink);
  state.counters["rows"] = double(ready_rows.size());
  state.counters["instances"] = double(ready.main.size() + ready.overlay.size());
  state.counters["runs"] = double(ready.text.size());
}
BENCHMARK(BM_global_settings_frame);

}  // namespace
