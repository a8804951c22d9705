// One frame of the panel settings window on a bubble DOM's "Тики" with ten settings changed:
// the window's body (the snapshot, the change lists, the hits, the rows drawn), its
// accessibility items with their texts, and the text preparation on a measuring text layer.
// "ratio" compares it, in the same run, with taking the snapshot, pushing the same instances
// and runs and copying the same items from lists prepared beforehand, prepared alike.
//   us_per_frame  the frame (goal <= 300)
//   ratio         frame / baseline (goal <= 3)
// BM_templates_frame: one frame of the DOM's "Шаблоны" tab over 20 template files, the listing
// and the drawing, against drawing the same list handed in (goal: ratio <= 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/dialogs/panel_settings/window_parts.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/text/text_context.h"
#include "ui/panels/support.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace model = korvid::ui::model;
namespace render = korvid::ui::render;
using S = st::SettingId;

namespace {

constexpr uint64_t kBubble = 1, kSettingsPanel = 2;
const render::Rect kWindow{0, 0, 560, 900};

struct Frame {
  st::Settings settings;
  model::Workspace ws;
  model::PanelState settings_panel = model::PanelState::make(kSettingsPanel, model::PanelKind::PanelSettings, "");
  ps::Room room;
  render::UiMetrics theme = korvid::ui::panels::testing::factory_theme();
  korvid::ui::dock::DockState dock;
  korvid::ui::kit::PanelFrameContext ctx;
  render::DrawList main, overlay;

  const model::PanelState& bubble() const { return *model::workspace_panel(ws, kBubble); }
  std::optional<ps::SettingsDraft> snapshot() const {
    return ps::panel_settings_snapshot(bubble(), settings, bubble().bubble_dom_settings);
  }
  ps::SettingsWindowState& window() { return room.windows[kSettingsPanel]; }

  // Draws the window and names its items, as the frame and the accessibility pass do; the
  // text preparation follows.
  std::vector<ps::ClickItem> draw(render::TextContext& text) {
    main.reset(kWindow.w, kWindow.h);
    overlay.reset(kWindow.w, kWindow.h);
    ps::body(korvid::ui::kit::PanelBody{settings_panel, kWindow, ctx, dock, main, text, overlay}, room);
    return ps::settings_window_click_items(window(), kWindow, snapshot());
  }
};

void fixture(Frame& f) {
  model::WindowState w;
  w.name = "main";
  model::PanelState p = model::PanelState::make(kBubble, model::PanelKind::BubbleDom, "BTCUSDT");
  p.bubble_dom_settings = st::BubbleDomPanelSettings{};
  (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  f.ws.add_window("main", std::move(w));
  f.room.windows[kSettingsPanel] = ps::settings_window_new(model::PanelKind::BubbleDom, kBubble, f.snapshot());
  f.window().tab = ps::SettingsTab::Ticks;
  ps::SettingsDraft d = *f.window().reference;
  for (S id : {S::BubblePrintRadiusLarge, S::BubblePrintRadiusMedium, S::BubblePrintRadiusSmall,
               S::BubblePrintAggregateMs, S::BubblePrintDistance, S::BubblePrintTickMs, S::BubblePrintMinQty,
               S::BubblePrintMinUsd, S::BubblePrintLabelMinQty, S::BubblePrintFullScale})
    ps::apply_setting_edit(d, *ps::setting_edit_step(d, id, 1));
  for (auto& win : f.ws.windows)
    if (auto* panel = model::panel_by_id(win.panels, kBubble)) ps::panel_settings_replace(*panel, d);
  f.ctx.settings = &f.settings;
  f.ctx.workspace = &f.ws;
  f.ctx.ui_metrics = &f.theme;
}

struct Ready {
  std::vector<render::RectInstance> main, overlay;
  std::vector<render::TextRun> runs, overlay_runs;
  std::vector<ps::ClickItem> items;
};

size_t baseline_frame(const Frame& f, const Ready& r, render::DrawList& main, render::DrawList& overlay,
                      render::TextContext& text) {
  main.reset(kWindow.w, kWindow.h);
  overlay.reset(kWindow.w, kWindow.h);
  const auto d = f.snapshot();
  for (const auto& x : r.main) main.rects.push_back(x);
  for (const auto& x : r.overlay) overlay.rects.push_back(x);
  for (const auto& x : r.runs) text.queues.main.push_back(x);
  for (const auto& x : r.overlay_runs) text.queues.overlay.push_back(x);
  std::vector<ps::ClickItem> items;
  items.reserve(r.items.size());
  for (const auto& c : r.items) items.push_back(c);
  render::text_prepare_frame(text, kWindow.w, kWindow.h);
  benchmark::DoNotOptimize(items.data());
  return items.size() + d.has_value();
}

void BM_settings_frame(benchmark::State& state) {
  Frame f;
  fixture(f);
  auto text = render::text_measure_context_new();
  auto base_text = render::text_measure_context_new();
  Ready ready;
  ready.items = f.draw(*text);
  // The ticks' rows are there, with their revert marks, labels and values.
  if (ready.items.size() < 60 || f.main.rects.size() < 60 || text->queues.main.size() < 40) std::abort();
  render::text_prepare_frame(*text, kWindow.w, kWindow.h);
  render::DrawList base_main, base_overlay;
  size_t sink = 0;
  double ns = 0, base_ns = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = clock::now();
    auto items = f.draw(*text);
    ns += std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    // The baseline gets this frame's own instances, runs and items; the preparation empties
    // the queues, so they are taken before it.
    state.PauseTiming();
    ready.main = f.main.rects;
    ready.overlay = f.overlay.rects;
    ready.runs = text->queues.main;
    ready.overlay_runs = text->queues.overlay;
    ready.items = items;
    state.ResumeTiming();
    const auto t1 = clock::now();
    render::text_prepare_frame(*text, kWindow.w, kWindow.h);
    ns += std::chrono::duration<double, std::nano>(clock::now() - t1).count();
    sink += items.size();
    benchmark::DoNotOptimize(items.data());
    state.PauseTiming();
    const auto b0 = clock::now();
    sink += baseline_frame(f, ready, base_main, base_overlay, *base_text);
    base_ns += std::chrono::duration<double, std::nano>(clock::now() - b0).count();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sink);
  const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["us_per_frame"] = ns / frames / 1000;
  state.counters["ratio"] = base_ns > 0 ? ns / base_ns : 0;
}
BENCHMARK(BM_settings_frame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_templates_frame(benchmark::State& state) {
  namespace render = korvid::ui::render;
  std::string pattern = (std::filesystem::temp_directory_path() / "korvid-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const std::filesystem::path base = pattern;
  ::unsetenv("ZELK_CONFIG_DIR");
  ::setenv("KORVID_CONFIG_DIR", base.c_str(), 1);
  for (int i = 0; i < 19; ++i)
    if (!korvid::ui::model::template_save_dom(fmt::format("layout-{:02}", i), false, i == 7,
                                       korvid::ui::model::factory_dom_panel_settings()))
      std::abort();
  ps::TemplatesListCache cache;
  if (ps::list_panel_templates(korvid::ui::model::TemplateKind::Dom, &cache)->size() != 20) std::abort();
  const korvid::ui::render::UiMetrics m{};
  auto text = render::text_measure_context_new();
  render::DrawList main, overlay;
  main.reset(560, 900);
  overlay.reset(560, 900);
  ps::TemplatesTabState st;
  st.selected = "layout-03";
  const auto L = ps::settings_window_layout(kWindow);
  auto draw = [&](const std::vector<korvid::ui::model::TemplateListEntry>& list) {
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
    draw(*ps::list_panel_templates(korvid::ui::model::TemplateKind::Dom, &cache));
    ++n;
  }
  const double ours =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  const auto handed = *ps::list_panel_templates(korvid::ui::model::TemplateKind::Dom, &cache);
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
