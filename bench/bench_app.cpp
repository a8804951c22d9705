// The application's frame and its wake-to-screen time. Workspace: a 1600x900 main window with
// DOM, tape, chart and bubble DOM of one symbol in a 2x2 split, books from the demo book.
//   BM_app_frame: one frame's processor side (the draw lists and the text preparation), no GPU.
//   BM_live_frame_gl: one presented frame of a DOM, tape and heatmap side by side (1280x800) on
//   an X display, the book and the tape moving between frames; its CPU time is the UI thread's
//   per frame, GL driver work on that thread included (a software rasteriser's workers not).
//   BM_wake_to_present: the real loop on an X display (a private Xvfb without DISPLAY) while a
//   feeder thread applies a book update every 5 ms and wakes the UI through wake_throttle;
//   p50_ms and p99_ms of the samples from a wake's send to the end of the next redraw;
//   frames presented meanwhile, and how many of them were drawn whole.
#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "gl_env.h"
#include "korvid/app/runtime.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/frame/perf.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/ui_run.h"
#include "korvid/ui/app/windows/window_registry.h"

using namespace korvid;
using namespace korvid::ui::app;
namespace model = korvid::ui::model;

namespace {

// One main window of the given size holding BTCUSDT panels of `kinds` (ids 1, 2, ...) in `dock`.
model::Workspace one_window(float width, float height, std::initializer_list<model::PanelKind> kinds,
                            model::DockNode dock) {
  model::Workspace ws;
  ws.name = "main";
  model::WindowState w;
  w.name = "Main";
  w.id = 1;
  w.geometry = model::WindowGeometry{0, 0, width, height};
  uint64_t id = 0;
  for (model::PanelKind k : kinds)
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(++id, k, "BTCUSDT"));
  w.dock = std::move(dock);
  model::window_snapshot_dock(w);
  ws.windows.push_back(std::move(w));
  ws.next_window_id = 2;
  ws.next_panel_id = id + 1;
  return ws;
}

model::Workspace two_by_two() {
  auto row = [](uint64_t a, uint64_t b) {
    return model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                  {model::DockNode::leaf(a), model::DockNode::leaf(b)});
  };
  return one_window(1600, 900,
                    {model::PanelKind::Dom, model::PanelKind::Tape, model::PanelKind::Chart, model::PanelKind::BubbleDom},
                    model::DockNode::split(model::SplitAxis::Vertical, {0.5f, 0.5f}, {row(1, 2), row(3, 4)}));
}

model::Workspace dom_tape_heatmap() {
  return one_window(1280, 800, {model::PanelKind::Dom, model::PanelKind::Tape, model::PanelKind::Heatmap},
                    model::DockNode::split(model::SplitAxis::Horizontal, {0.34f, 0.33f, 0.33f},
                                           {model::DockNode::leaf(1), model::DockNode::leaf(2), model::DockNode::leaf(3)}));
}

std::unique_ptr<App> bench_app(model::Workspace ws = two_by_two()) {
  setenv("ZELK_A11Y_DEMO_BOOK", "1", 1);
  AppHandles h;
  h.market_store = core::market_store_new();
  h.settings = make_shared_value<settings::Settings>(settings::settings_default());
  h.workspace = make_shared_value<model::Workspace>(std::move(ws));
  h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
  auto a = app_new(0, std::move(h), "bench/config/ui.toml");
  a->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
  {
    // 500 prints on the demo book's market, alternating sides around its mid.
    auto m = a->handles.market_store->write();
    core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "BTCUSDT", "SPBFUT");
    for (uint32_t i = 0; i < 500; ++i)
      core::market_push_print(st, 1'700'000'000 + i / 10, (i % 10) * 100, 100.0 + 0.5 * (i % 5), 1 + i % 7,
                              static_cast<uint8_t>(i % 2));
  }
  return a;
}

void BM_app_frame(benchmark::State& state) {
  auto a = bench_app();
  a->frame_text = ui::render::text_measure_context_new();
  a->measure_text = ui::render::text_measure_context_new();
  // The main window as resume registers it, without an OS window behind it.
  constexpr uint64_t kOsId = 100;
  window_registry_insert(a->windows, kOsId, 1, ui::render::OsWindow{});
  FrameInput in;
  in.width = 1600;
  in.height = 900;
  in.is_main = in.has_title_bar = true;
  in.os_id = kOsId;
  in.first_frame_done = true;
  in.title = "KORVID";
  core::SharedMarketStore market = a->handles.market_store;
  uint32_t n = 0;
  size_t texts = 0;
  for (auto _ : state) {
    {
      // A live frame: the book moves between frames, so the rows are built again.
      auto m = market->write();
      core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "BTCUSDT", "SPBFUT");
      core::market_apply_partial_book(st, {{100.0, 10 + n % 7}}, {{100.5, 12 + n % 5}}, n);
      ++n;
    }
    build_window_frame(*a, 1, in);
    benchmark::DoNotOptimize(frame_a11y_tree(*a, 1, in));
    texts = a->frame_text->queues.main.size();
    ui::render::text_prepare_frame(*a->frame_text, in.width, in.height);
    benchmark::DoNotOptimize(a->frame_draw_list.rects.data());
  }
  state.counters["rects"] = static_cast<double>(a->frame_draw_list.rects.size());
  state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_app_frame);

// A display for the GL benchmarks: the one given, else a private Xvfb kept for the process
// (a benchmark function runs several times).
bool have_display(benchmark::State& state) {
  std::string why;
  if (ui::render::testing::process_display(&why)) return true;
  state.SkipWithError(why.c_str());
  return false;
}

// The feeder's book update number n.
void apply_book_step(const core::SharedMarketStore& market, uint32_t n) {
  auto m = market->write();
  core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "BTCUSDT", "SPBFUT");
  core::market_apply_partial_book(st, {{100.0, 10 + n % 7}, {99.5, 11}}, {{100.5, 12}, {101.0, 13 + n % 5}}, n);
}

void BM_live_frame_gl(benchmark::State& state) {
  if (!have_display(state)) return;
  auto loop = ui::app::EventLoop::create();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (!loop || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
    return;
  }
  {
    auto a = bench_app(dom_tape_heatmap());
    resume(*a);
    for (int i = 0; i < 3; ++i) {
      request_redraw_all_windows(*a);
      serve_redraws(*a);
    }
    core::SharedMarketStore market = a->handles.market_store;
    const uint64_t presented = a->frames_presented;
    uint32_t n = 0;
    for (auto _ : state) {
      {
        auto m = market->write();
        core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "BTCUSDT", "SPBFUT");
        core::market_apply_partial_book(st, {{100.0, 10 + n % 7}, {99.5, 11}}, {{100.5, 12}, {101.0, 13 + n % 5}}, n);
        core::market_push_print(st, 1'700'000'050 + n / 10, (n % 10) * 100, 100.0 + 0.5 * (n % 5), 1 + n % 7,
                                static_cast<uint8_t>(n % 2));
        ++n;
      }
      request_redraw_all_windows(*a);
      serve_redraws(*a);
    }
    state.counters["presented"] =
        benchmark::Counter(static_cast<double>(a->frames_presented - presented), benchmark::Counter::kAvgIterations);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_live_frame_gl)->Unit(benchmark::kMillisecond);

void BM_wake_to_present(benchmark::State& state) {
  if (!have_display(state)) return;
  for (auto _ : state) {
    auto loop = ui::app::EventLoop::create();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (!loop || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
      return;
    }
    auto a = bench_app();
    a->perf_log = true;
    a->wake_to_present.keep_all = true;
    // Windows, GPU and fonts first, and a few frames of moving data (the driver builds its
    // shader variants for the first frames that draw only part of the window): the samples
    // time wakes, not the start-up.
    resume(*a);
    core::SharedMarketStore market = a->handles.market_store;
    for (uint32_t i = 0; i < 12; ++i) {
      // The windows' first events (shown, exposed) belong to the start-up too.
      for (SDL_Event e; SDL_PollEvent(&e);) handle_event(*a, e, 0);
      if (i >= 3) apply_book_step(market, 1'000'000 + i);
      request_redraw_all_windows(*a);
      serve_redraws(*a);
    }
    ui::app::WakeProxy proxy = (*loop)->proxy();
    std::thread feeder([market, proxy]() mutable {
      Instant last_wake{};
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      for (uint32_t n = 0; std::chrono::steady_clock::now() < end; ++n) {
        apply_book_step(market, n);
        app::wake_throttle(market, proxy, last_wake, system_clock());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    auto kept_counts = [&] {
      std::pair<uint64_t, uint64_t> n;  // frames presented, of them drawn in part
      for (const auto& [id, w] : a->windows.os_windows) n = {n.first + w.frames_presented, n.second + w.kept.partial_frames};
      return n;
    };
    const auto before = kept_counts();
    ui::app::UiRunStats stats;
    ui::app::run_windowed(*a, **loop, stats);
    feeder.join();
    const auto after = kept_counts();
    state.counters["whole_frames"] = static_cast<double>((after.first - before.first) - (after.second - before.second));
    state.counters["frames"] = static_cast<double>(after.first - before.first);
    state.counters["p50_ms"] = percentile_ms(a->wake_to_present.all_ms, 50);
    state.counters["p99_ms"] = percentile_ms(a->wake_to_present.all_ms, 99);
    state.counters["samples"] = static_cast<double>(a->wake_to_present.all_ms.size());
    a.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}
BENCHMARK(BM_wake_to_present)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
