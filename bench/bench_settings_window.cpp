// One frame's model work of the panel settings window on a bubble DOM's "Стакан" with ten
// settings changed: the snapshot, the change lists, the hit map and the accessibility items
// with their texts, the shown stepper values. "ratio" compares it, in the same run, with
// pushing the same items from a list prepared beforehand (goal <= 3).
// BM_templates_frame: one frame of the DOM's "Шаблоны" tab over 20 template files, the listing
// and the drawing, against drawing the same list handed in (goal: ratio <= 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/dialogs/panel_settings/window_parts.h"
#include "korvid/ui/render/text/text_context.h"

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

void BM_templates_frame(benchmark::State& state) {
  namespace render = korvid::ui::render;
  std::string pattern = (std::filesystem::temp_directory_path() / "korvid-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const std::filesystem::path base = pattern;
  ::unsetenv("ZELK_CONFIG_DIR");
  ::setenv("KORVID_CONFIG_DIR", base.c_str(), 1);
  for (int i = 0; i < 19; ++i)
    if (!korvid::ui::template_save_dom(fmt::format("layout-{:02}", i), false, i == 7,
                                       korvid::ui::factory_dom_panel_settings()))
      std::abort();
  ps::TemplatesListCache cache;
  if (ps::list_panel_templates(korvid::ui::TemplateKind::Dom, &cache).size() != 20) std::abort();
  const korvid::ui::render::UiMetrics m{};
  auto text = render::text_measure_context_new();
  render::DrawList main, overlay;
  main.reset(560, 900);
  overlay.reset(560, 900);
  ps::TemplatesTabState st;
  st.selected = "layout-03";
  const auto L = ps::settings_window_layout(kWindow);
  auto draw = [&](const std::vector<korvid::ui::TemplateListEntry>& list) {
    main.rects.clear();
    overlay.rects.clear();
    text->queues.main.clear();
    text->queues.overlay.clear();
    ps::detail::templates_tab_render(st, L, model::PanelKind::Dom, list, true, m, 120, 200, main, *text, overlay, 0);
    benchmark::DoNotOptimize(main.rects.data());
  };
  size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    draw(ps::list_panel_templates(korvid::ui::TemplateKind::Dom, &cache));
    ++n;
  }
  const double ours =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  const auto handed = ps::list_panel_templates(korvid::ui::TemplateKind::Dom, &cache);
  const int rounds = 2000;
  const auto b0 = std::chrono::steady_clock::now();
  for (int k = 0; k < rounds; ++k) draw(handed);
  const double bare = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - b0).count() / rounds;
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  state.counters["us_per_frame"] = ours;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_templates_frame);

}  // namespace

