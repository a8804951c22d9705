// One frame's model work of the panel settings window on a bubble DOM's "Стакан" with ten
// settings changed: the snapshot, the change lists, the hit map and the accessibility items
// with their texts, the shown stepper values. "ratio" compares it, in the same run, with
// pushing the same items from a list prepared beforehand (goal <= 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "korvid/ui/dialogs/panel_settings/window.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace model = korvid::ui::model;
using S = st::SettingId;

namespace {

struct Frame {
  model::PanelState panel = model::PanelState::make(1, model::PanelKind::BubbleDom, "BTCUSDT");
  st::Settings settings;
  ps::SettingsWindowState window;
};

Frame fixture() {
  Frame f;
  f.panel.bubble_dom_settings = st::BubbleDomPanelSettings{};
  f.window = ps::settings_window_new(model::PanelKind::BubbleDom, 1,
                                     ps::panel_settings_snapshot(f.panel, f.settings, f.panel.bubble_dom_settings));
  f.window.tab = ps::SettingsTab::Book;
  ps::SettingsDraft d = *f.window.reference;
  for (S id : {S::BubbleAutoCenterDelay, S::BubbleFastScroll, S::BubbleLevelLineMinor, S::BubbleLevelLineMajor,
               S::BubbleWorkBlockH, S::BubbleBigVolume1Lots, S::BubbleBigVolume1Usd, S::BubbleLadderFullScale,
               S::BubbleLadderMinVisible, S::BubbleIcebergMultiple})
    ps::apply_setting_edit(d, *ps::setting_edit_step(d, id, 1));
  ps::panel_settings_replace(f.panel, d);
  return f;
}

const korvid::ui::render::Rect kWindow{0, 0, 560, 900};

void BM_settings_frame(benchmark::State& state) {
  Frame f = fixture();
  size_t n = 0, sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto d = ps::panel_settings_snapshot(f.panel, f.settings, f.panel.bubble_dom_settings);
    auto items = ps::settings_window_click_items(f.window, kWindow, d);
    for (S id : ps::kind_setting_ids(model::PanelKind::BubbleDom)) sink += ps::stepper_value(*d, id).value != 0;
    sink += items.size();
    benchmark::DoNotOptimize(items);
    ++n;
  }
  const double ours =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  // The baseline: the same items pushed from a prepared list, and the same snapshot copy.
  const auto prepared = ps::settings_window_click_items(f.window, kWindow, f.window.reference);
  if (prepared.size() < 30) std::abort();  // the ladder section's rows are there
  const int rounds = 2000;
  const auto b0 = std::chrono::steady_clock::now();
  for (int k = 0; k < rounds; ++k) {
    auto d = ps::panel_settings_snapshot(f.panel, f.settings, f.panel.bubble_dom_settings);
    std::vector<ps::ClickItem> items;
    items.reserve(prepared.size());
    for (const auto& c : prepared) items.push_back(c);
    sink += items.size() + d.has_value();
    benchmark::DoNotOptimize(items);
  }
  const double bare = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - b0).count() / rounds;
  benchmark::DoNotOptimize(sink);
  state.counters["us_per_frame"] = ours;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_settings_frame);

}  // namespace

