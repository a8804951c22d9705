// The panels' frame work on the CPU: a live DOM frame (rows rebuilt every time, as in trading)
// and one simulated second of a heatmap over a full history. Goals: BM_dom_frame median CPU
// below 200 us; BM_heatmap_second counters cpu_ms_per_s <= 50 and pane_bytes <= 20 MiB.
// BM_wire_to_screen: a depth diff from the fake exchange's socket to the screen, through the
// Binance session, the core loop and the UI loop on an X display (a private Xvfb without
// DISPLAY): p50_ms (goal <= 10) and p99_ms. The diffs until the full book is in sync are held for
// the first snapshot and applied with it, so those overtaken meanwhile never show (held); a
// change sent once the book is in sync that never reaches the screen fails the run (lost).
// BM_live_minute/R/A: a live minute of the outside feed (its diffs, partial books and trades at R
// a second, as panels_feed sends them) replayed on a simulated clock into a DOM, tape, heatmap and
// chart of BTCUSDT (1800x1000 on an X display), after A minutes of the same feed drawn once a
// second: ui_ms_per_frame (the UI thread's CPU per frame, GL front end included), frames,
// ui_share and gl_share (the rest of the process: the software rasteriser's threads) of a core,
// and ratio: ui_ms_per_frame over a fixed baseline (a sort and number formatting, no code of
// ours) timed between the frames, so it holds on a loaded machine; px_*: the pixels a frame hands
// each pass after clipping to its boxes, and shaded_per_px, all of them over the boxes' area.
#include <SDL.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "feed_book.h"
#include "feed_rest.h"
#include "gl_env.h"
#include "korvid/adapters/binance/depth.h"
#include "korvid/adapters/binance/stream.h"
#include "korvid/adapters/control.h"
#include "korvid/app/adapter_task.h"
#include "korvid/app/runtime.h"
#include "korvid/app/startup.h"
#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/runtime/channel.h"
#include "korvid/settings/theme.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/app/frame/perf.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/theme_values.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/manual_clock.h"

namespace {

using namespace korvid;
using namespace korvid::ui;

double cpu_seconds(clockid_t which = CLOCK_PROCESS_CPUTIME_ID) {
  timespec ts{};
  clock_gettime(which, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 1000 levels a side around 100.00 and traded volumes on every price near the top.
core::MarketState dom_market() {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  std::mt19937 rng(3);
  for (int i = 0; i < 1000; ++i) {
    m.partial_book.bids[core::price_key(100.00 - 0.01 * i)] = 1 + rng() % 500;
    m.partial_book.asks[core::price_key(100.01 + 0.01 * i)] = 1 + rng() % 500;
  }
  for (int i = 0; i < 20000; ++i)
    core::market_push_print(m, 1700000000 + i / 20, 0, 99.70 + 0.01 * (rng() % 60), 1 + rng() % 9, rng() % 2);
  return m;
}

void BM_dom_frame(benchmark::State& state) {
  core::MarketState m = dom_market();
  const render::UiMetrics theme = render::derive_header_style(theme_values(settings::ThemeSettings{}));
  settings::DomPanelSettings s;  // the default columns
  const panels::dom::DomRenderContext ctx{theme};
  panels::DomPanelData data;
  panels::dom::DomRowCache cache{64};
  render::DrawList list;
  const std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  render::TextQueues& queues = text->queues;
  panels::TextMeasure measure;
  const panels::dom::DomPanelFrame f{
      1, "BTCUSDT", 1, core::MarketSource::BinanceFutures, {0, 0, 400, 42 + 60 * 18}, s, &m, std::nullopt, 0, ctx};
  for (auto _ : state) {
    ++m.revision;
    list.reset(1920, 1200);
    queues.main.clear();
    const auto r = panels::dom::dom_panel_render(f, data, cache, list, panels::PanelText{*text, measure});
    benchmark::DoNotOptimize(r.rebuilt);
  }
  state.counters["rects"] = static_cast<double>(list.rects.size());
  state.counters["texts"] = static_cast<double>(queues.main.size());
}
BENCHMARK(BM_dom_frame)->Unit(benchmark::kMicrosecond);

core::BookRecord book_second(std::mt19937& rng, uint64_t t) {
  core::BookRecord r{100.0, {}, t, 0};
  for (int i = 0; i < 20; ++i) {
    r.changes.push_back({core::price_key(99.99 - 0.01 * i), 1 + rng() % 300, 0});
    r.changes.push_back({core::price_key(100.00 + 0.01 * i), 0, 1 + rng() % 300});
  }
  return r;
}

// A full history: 300 records of the top 20 levels per side, a 2000-level base.
core::MarketState heatmap_market(std::mt19937& rng) {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  auto& h = m.level_history;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t b = core::price_key(99.99 - 0.01 * i), a = core::price_key(100.00 + 0.01 * i);
    h.base_levels[b] = {b, 1 + rng() % 300, 0};
    h.base_levels[a] = {a, 0, 1 + rng() % 300};
  }
  for (uint64_t t = 0; t < core::kLevelHistoryRecords; ++t) {
    h.records.push_back(book_second(rng, 1700000000 + t));
    h.last_price_points.push_back({1700000000 + t, 100.0 + 0.01 * (rng() % 5)});
  }
  h.mid_price = 100.0;
  h.history_revision = 1;
  return m;
}

void BM_heatmap_second(benchmark::State& state) {
  std::mt19937 rng(5);
  core::MarketState m = heatmap_market(rng);
  auto& h = m.level_history;
  const render::UiMetrics theme = render::derive_header_style(theme_values(settings::ThemeSettings{}));
  settings::HeatmapPanelSettings s;
  s.heatmap.visible_buckets = 300;
  const std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  render::TextQueues& queues = text->queues;
  const size_t heap_before = mallinfo2().uordblks;
  panels::heatmap::HeatmapView view;
  panels::heatmap::HeatmapRenderCache cache;
  render::DrawList list;
  panels::TextMeasure measure;
  size_t pane_bytes = 0;
  uint64_t t = h.records.back().time;
  double cpu = 0;
  for (auto _ : state) {
    // The next second: a new record folds the oldest into the base, then 60 frames each with a
    // changed level merged into it.
    ++t;
    for (const auto& c : h.records.front().changes) h.base_levels[c.price] = c;
    h.records.pop_front();
    h.records.push_back(book_second(rng, t));
    h.last_price_points.pop_front();
    h.last_price_points.push_back({t, 100.0});
    const double c0 = cpu_seconds();
    for (int frame = 0; frame < 60; ++frame) {
      auto& change = h.records.back().changes[rng() % 40];
      (change.bid != 0 ? change.bid : change.ask) = 1 + rng() % 300;
      ++h.history_revision;
      list.reset(1920, 1200);
      queues.main.clear();
      const unsigned __int128 now = static_cast<unsigned __int128>(t) * 1000 + static_cast<uint64_t>(frame) * 16;
      const panels::heatmap::HeatmapPanelFrame f{1, "BTCUSDT", {0, 0, 900 + 76, 600 + 26}, s, &m, theme, now, nullptr};
      panels::heatmap::heatmap_dispatch(f, view, cache, list, panels::PanelText{*text, measure});
    }
    cpu += cpu_seconds() - c0;
    pane_bytes = std::max(pane_bytes, mallinfo2().uordblks - heap_before);
  }
  state.counters["cpu_ms_per_s"] = benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
  state.counters["pane_bytes"] = static_cast<double>(pane_bytes);
  state.counters["incremental"] = static_cast<double>(view.model.incremental_rebuilds);
}
BENCHMARK(BM_heatmap_second)->Unit(benchmark::kMillisecond);


// One window with a DOM of BTCUSDT, bound to nothing: it reads the first market of the symbol.
ui::model::Workspace dom_workspace() {
  ui::model::Workspace ws;
  ws.name = "main";
  ui::model::WindowState w;
  w.name = "Main";
  w.id = 1;
  w.geometry = ui::model::WindowGeometry{0, 0, 600, 800};
  ui::model::panel_map_insert(w.panels, w.panel_id_hint, ui::model::PanelState::make(1, ui::model::PanelKind::Dom, "BTCUSDT"));
  w.dock = ui::model::DockNode::leaf(1);
  ui::model::window_snapshot_dock(w);
  ws.windows.push_back(std::move(w));
  ws.next_window_id = 2;
  ws.next_panel_id = 2;
  return ws;
}

// What main wires between the runtime thread and the UI, with the fake exchange as Binance.
struct WiredTerminal {
  std::unique_ptr<ui::app::App> app;
  std::thread runtime;
  std::shared_ptr<std::atomic<bool>> runtime_done;
};

WiredTerminal wire_terminal(ui::app::EventLoop& loop, const std::filesystem::path& config) {
  settings::Settings loaded = settings::settings_default();
  settings::ConnectionSettings c = settings::connection_settings_default();
  c.id = 1;
  c.kind = settings::ConnectionKind::Binance;
  c.name = "Binance";
  c.market = settings::ConnectionMarket::Futures;
  c.autoconnect = true;
  loaded.connection.items = {c};
  adapters::AutostartList autostart = adapters::autostart_specs(loaded.connection.items);
  auto shared_settings = std::make_shared<Shared<settings::Settings>>(std::move(loaded));
  auto workspace = std::make_shared<Shared<ui::model::Workspace>>(dom_workspace());
  auto market = core::market_store_new();
  auto rows = core::instrument_rows_new();
  auto accounts = core::account_store_new();
  auto expiries = core::instrument_expiries_new();
  auto events = rt::channel<core::AdapterEvent>(korvid::app::kAdapterEventCapacity);
  auto commands = rt::channel<adapters::AdapterCommandMessage>(adapters::kCommandChannelCapacity);
  auto control = rt::channel<adapters::ControlCommand>(adapters::kControlChannelCapacity);
  auto status = std::make_shared<adapters::ConnectionStatusTable>();
  korvid::app::queue_initial_subscriptions(*shared_settings, *workspace, commands.first);

  korvid::app::CoreLoopHandles core_in{loop.proxy(), std::move(events.second),
                                       market,        rows,
                                       make_shared_value<korvid::core::BridgeInfoMap>(), accounts,
                                       expiries,      std::make_shared<korvid::core::SharedOrderFeedback>()};
  core_in.trade_accounts = make_shared_value<korvid::core::TradeAccountTable>();
  korvid::app::RuntimeInputs in{std::move(core_in),      std::move(autostart),        std::move(control.second), status,
                                std::move(events.first), std::move(commands.second), {}};
  in.hooks.task = [market](adapters::AdapterTaskArgs args) { return korvid::app::adapter_task(std::move(args), market); };
  in.hooks.spawn_watchdog = korvid::app::spawn_quik_watchdog;
  WiredTerminal t;
  t.runtime_done = std::make_shared<std::atomic<bool>>(false);
  t.runtime = std::thread([in = std::move(in), done = t.runtime_done]() mutable {
    korvid::app::runtime_thread_main(std::move(in));
    done->store(true);
  });

  ui::app::AppHandles h;
  h.market_store = market;
  h.settings = shared_settings;
  h.workspace = workspace;
  h.start_symbol = "BTCUSDT";
  h.adapter_commands.emplace(std::move(commands.first));
  h.instrument_rows = rows;
  h.accounts_by_connection = accounts;
  h.instrument_index = expiries;
  h.control_commands.emplace(std::move(control.first));  // dropped with the App: the runtime ends
  h.connection_status = status;
  t.app = ui::app::app_new(0, std::move(h), config);
  t.app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
  return t;
}

// One turn of the UI loop as the windowed run makes it, waiting at most `wait_ms` for an event.
void ui_turn(ui::app::App& a, uint32_t wake_type, int wait_ms) {
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, wait_ms) == 1) {
    ui::app::handle_event(a, ev, wake_type);
    while (SDL_PollEvent(&ev) == 1) ui::app::handle_event(a, ev, wake_type);
  }
  ui::app::flush_pending_key(a);
  ui::app::serve_redraws(a);
  ui::app::about_to_wait(a);
}

// The quantity the DOM's last frame shows on the bid row of `price_ticks` (0.1 ticks), if any.
std::optional<uint32_t> shown_bid(ui::app::App& a, int64_t price_ticks) {
  const core::PriceLevelRows* rows = ui::panels::dom::dom_rows_drawn(a.dom_views, 1);
  if (rows == nullptr) return std::nullopt;
  for (const auto& r : rows->rows) {
    if (core::price_key(r.price) == core::price_key(static_cast<double>(price_ticks) / 10.0)) return r.bid_qty;
  }
  return std::nullopt;
}

void BM_wire_to_screen(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  // Kept for the process: DISPLAY stays set for the repetitions after this one.
  if (std::string why; !ui::render::testing::process_display(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  constexpr int kChanges = 200;
  constexpr auto kSpacing = std::chrono::milliseconds(25);
  constexpr uint32_t kBase = 700000;  // thousandths: far above any quantity the book holds
  std::vector<double> samples_ms;
  size_t held = 0, lost = 0;
  for (auto _ : state) {
    std::mutex mutex;
    feed::FeedBook book;  // guarded by mutex
    feed::OrderDesk desk;
    test::FakeHttpServer rest(std::chrono::seconds(60));
    test::FakeWsServer ws(std::chrono::seconds(60));
    feed::serve_feed_rest(rest, book, mutex, desk);
    setenv("KORVID_BINANCE_FUTURES_REST", rest.base().c_str(), 1);
    setenv("KORVID_BINANCE_FUTURES_WS", ws.base().c_str(), 1);

    auto loop = ui::app::EventLoop::create();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (!loop || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
      return;
    }
    const uint32_t wake_type = (*loop)->sdl_event_type();
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "korvid-bench-wire";
    WiredTerminal t = wire_terminal(**loop, config);
    ui::app::App& a = *t.app;
    ui::app::resume(a);

    // Connected, a partial book in and the ladder drawn; bounded.
    const auto ready_by = Clock::now() + std::chrono::seconds(20);
    int64_t level = 0;
    while (Clock::now() < ready_by) {
      if (ws.open_connections("/public/") > 0) {
        std::lock_guard lock(mutex);
        ws.send_text(book.partial_book_json(0), "/public/");
        level = book.best_bid_ticks() - 3;
      }
      for (int i = 0; i < 20; ++i) ui_turn(a, wake_type, 5);
      if (level != 0 && shown_bid(a, level)) break;
    }
    if (level == 0 || !shown_bid(a, level)) {
      state.SkipWithError("the ladder never showed the fake exchange's book");
    } else {
      // The feeder writes one diff every 25 ms, each a new quantity on one bid row.
      std::vector<Clock::time_point> sent(kChanges);
      std::atomic<int> written{0};
      std::thread feeder([&] {
        auto at = Clock::now();
        for (int i = 0; i < kChanges; ++i) {
          at += kSpacing;
          std::this_thread::sleep_until(at);
          std::lock_guard lock(mutex);
          std::string text = book.set_level_diff(true, level, kBase + static_cast<uint32_t>(i), 0);
          sent[static_cast<size_t>(i)] = Clock::now();
          ws.send_text(std::move(text), "/public/");
          written.store(i + 1, std::memory_order_release);
        }
      });
      int next = 0;  // the oldest change not yet seen on screen
      int synced_from = kChanges;  // the first change written once the full book was in sync
      // Changes overtaken before any frame showed them never reach the screen.
      auto missed = [&](int from, int to) {
        for (int i = from; i < to; ++i) ++(i < synced_from ? held : lost);
      };
      const auto end_by = Clock::now() + kSpacing * kChanges + std::chrono::seconds(3);
      while (next < kChanges && Clock::now() < end_by) {
        ui_turn(a, wake_type, 1);
        const auto now = Clock::now();
        if (synced_from == kChanges) {
          bool synced = false;
          {
            auto m = a.handles.market_store->read();
            const core::MarketState* st = core::market_store_find(*m, core::MarketSource::BinanceFutures, "BTCUSDT");
            synced = st != nullptr && core::market_full_book_usable(*st);
          }
          // Read after the book: every change from here on was sent to a book in sync.
          if (synced) synced_from = written.load(std::memory_order_acquire);
        }
        const auto q = shown_bid(a, level);
        if (!q || *q < kBase) continue;
        const int shown = static_cast<int>(*q - kBase);
        if (shown < next || shown >= written.load(std::memory_order_acquire)) continue;
        missed(next, shown);
        samples_ms.push_back(std::chrono::duration<double, std::milli>(now - sent[static_cast<size_t>(shown)]).count());
        next = shown + 1;
      }
      feeder.join();
      missed(next, kChanges);
    }
    t.app.reset();  // drops the control and command senders: the runtime winds down
    // As in the program, a runtime that has not ended within 5 s is left to the end of the process.
    const auto join_by = Clock::now() + std::chrono::seconds(5);
    while (!t.runtime_done->load() && Clock::now() < join_by) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (t.runtime_done->load()) t.runtime.join();
    else t.runtime.detach();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }
  state.counters["p50_ms"] = ui::app::percentile_ms(samples_ms, 50);
  state.counters["p99_ms"] = ui::app::percentile_ms(samples_ms, 99);
  state.counters["samples"] = static_cast<double>(samples_ms.size());
  state.counters["held"] = static_cast<double>(held);
  state.counters["lost"] = static_cast<double>(lost);
  if (lost > 0) {
    state.SkipWithError(fmt::format("{} changes sent with the full book in sync never reached the screen", lost).c_str());
  } else if (held > 0) {
    state.SetLabel(fmt::format("{} changes held for the first snapshot were overtaken before it came", held));
  }
}
BENCHMARK(BM_wire_to_screen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a live minute ----

// One window of 1800x1000 with a DOM, tape, heatmap and chart of BTCUSDT side by side.
ui::model::Workspace live_workspace() {
  ui::model::Workspace ws;
  ws.name = "main";
  ui::model::WindowState w;
  w.name = "Main";
  w.id = 1;
  w.geometry = ui::model::WindowGeometry{0, 0, 1800, 1000};
  const ui::model::PanelKind kinds[] = {ui::model::PanelKind::Dom, ui::model::PanelKind::Tape,
                                        ui::model::PanelKind::Heatmap, ui::model::PanelKind::Chart};
  std::vector<ui::model::DockNode> leaves;
  uint64_t id = 0;
  for (ui::model::PanelKind k : kinds) {
    ui::model::panel_map_insert(w.panels, w.panel_id_hint, ui::model::PanelState::make(++id, k, "BTCUSDT"));
    leaves.push_back(ui::model::DockNode::leaf(id));
  }
  w.dock = ui::model::DockNode::split(ui::model::SplitAxis::Horizontal, {0.22f, 0.22f, 0.28f, 0.28f}, std::move(leaves));
  ui::model::window_snapshot_dock(w);
  ws.windows.push_back(std::move(w));
  ws.next_window_id = 2;
  ws.next_panel_id = id + 1;
  return ws;
}

// The feed's texts on a simulated clock, read by the Binance stream reader and applied as the core
// loop applies them; the App draws on the same clock.
struct LiveReplay {
  ManualClock clock;
  feed::FeedBook book;
  feed::TradePace pace;
  adapters::binance::BinanceInstrumentTable table;
  std::unique_ptr<ui::app::App> app;
  uint64_t feed_tick = 0;

  explicit LiveReplay(double trades_per_second) : pace(trades_per_second, 0.05) {
    using namespace adapters::binance;
    using adapters::BinanceMarket;
    table = parse_exchange_info(BinanceMarket::Futures, test::fake_binance::futures_exchange_info()).value();
    // The chart's history pages go to a loopback port nothing listens on.
    setenv("KORVID_BINANCE_FUTURES_REST", "http://127.0.0.1:9", 1);
    ui::app::AppHandles h;
    h.market_store = core::market_store_new();
    settings::Settings loaded = settings::settings_default();
    loaded.main_window = settings::MainWindowGeometry{0, 0, 1800, 1000, false};
    h.settings = make_shared_value<settings::Settings>(std::move(loaded));
    h.workspace = make_shared_value<ui::model::Workspace>(live_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    app = ui::app::app_new(0, std::move(h), std::filesystem::temp_directory_path() / "korvid-bench-live" / "ui.toml");
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->clock = &clock;
    const BinanceInstrument* record = instrument_table_find(table, "BTCUSDT");
    const core::events::Spec e = spec_event(*record, BinanceMarket::Futures);
    auto snap = parse_depth_snapshot(book.snapshot_json(), record->qty_decimals, 1000).value();
    auto m = app->handles.market_store->write();
    core::market_apply_spec_event(*m, e.source, e.symbol,
                                  core::SpecFields{e.class_code, e.settle, e.tick_size, e.lot, e.step_price,
                                                   e.price_precision, e.qty_decimals, e.qty_scale});
    core::MarketState& st = core::market_store_entry(*m, e.source, "BTCUSDT", "");
    const uint64_t now = unix_seconds_now(clock);
    core::market_record_depth_snapshot(st, snap.bids, snap.asks, now);
    (void)core::market_load_depth_snapshot(st, snap.bids, snap.asks, now, snap.last_update_id);
  }

  uint64_t now_ms() const { return unix_millis(clock.system_now()); }

  // One text as the session reads it and the core loop applies it; true when it moved the market.
  bool apply(const std::string& text, core::MarketStore& store) {
    auto ev = adapters::binance::stream_text_event(table, adapters::BinanceMarket::Futures, text, clock);
    if (!ev) return false;
    const uint64_t now = unix_seconds_now(clock);
    bool moved = false;
    std::visit(
        [&]<class E>(E& e) {
          if constexpr (std::is_same_v<E, core::events::PartialBook> || std::is_same_v<E, core::events::Trade> ||
                        std::is_same_v<E, core::events::DepthDiff>) {
            core::MarketState& m = core::market_store_entry(store, e.source, e.symbol, "");
            if constexpr (std::is_same_v<E, core::events::PartialBook>) {
              core::market_apply_partial_book(m, e.bids, e.asks, e.time);
            } else if constexpr (std::is_same_v<E, core::events::Trade>) {
              core::market_push_print(m, e.time, e.millis, e.price, e.qty, e.side);
            } else {
              core::book_apply_depth_diff(m, e.first_id, e.final_id, e.prev_final_id, e.bids, e.asks, e.time);
            }
            m.last_event_time = now;
            core::market_note_data(m, now);
            m.live = true;
            ++m.revision;
            moved = true;
          }
        },
        *ev);
    return moved;
  }

  // The feed's 50-ms ticks up to the clock: diffs every 100 ms, a partial book every 500 ms, trades
  // at their pace. True when the market moved.
  bool feed_until_now() {
    bool moved = false;
    auto m = app->handles.market_store->write();
    const uint64_t until = now_ms();
    for (;;) {
      const uint64_t at = start_ms + feed_tick * 50;
      if (at > until) break;
      if (feed_tick % 2 == 0) {
        moved = apply(book.next_diff(at, 6), *m) || moved;
        if (feed_tick % 10 == 0) moved = apply(book.partial_book_json(at), *m) || moved;
      }
      for (int n = pace.next_tick(); n > 0; --n) moved = apply(book.next_trade(at), *m) || moved;
      ++feed_tick;
    }
    return moved;
  }

  // The wakes the runtime sends: a data wake when the market moved, the 500-ms tick.
  void wake(uint32_t wake_type, ui::app::UiEvent kind) {
    SDL_Event ev{};
    ev.type = wake_type;
    ev.user.code = static_cast<int32_t>(kind);
    ui::app::handle_event(*app, ev, wake_type);
  }

  uint64_t start_ms = 0;
};

// The fixed work the ratio divides by: a sort and number formatting in the C and C++ libraries.
double baseline_cpu_s() {
  static const std::vector<double> input = [] {
    std::mt19937 rng(11);
    std::vector<double> v(4096);
    for (double& x : v) x = static_cast<double>(rng() % 1000000) / 10.0;
    return v;
  }();
  const double c0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  std::vector<double> v = input;
  std::sort(v.begin(), v.end());
  char buf[32];
  size_t n = 0;
  for (size_t i = 0; i < 256; ++i) n += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.1f", v[i * 16]));
  benchmark::DoNotOptimize(n);
  return cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - c0;
}

void BM_live_minute(benchmark::State& state) {
  using namespace std::chrono_literals;
  if (std::string why; !ui::render::testing::process_display(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  auto loop = ui::app::EventLoop::create();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (!loop || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
    return;
  }
  const uint32_t wake_type = (*loop)->sdl_event_type();
  const double trades = static_cast<double>(state.range(0));
  const int64_t aged_minutes = state.range(1);
  double ui_cpu = 0, all_cpu = 0, base_cpu = 0;
  uint64_t frames = 0, base_runs = 0;
  ui::render::PassPixels pixels;
  bool synced = true;
  for (auto _ : state) {
    LiveReplay r(trades);
    r.start_ms = r.now_ms();
    ui::app::App& a = *r.app;
    ui::app::resume(a);
    // One simulated 60-Hz turn: the feed up to now, its wakes, the redraws and the pacing.
    auto turn = [&](std::chrono::nanoseconds step) {
      const uint64_t half_before = r.now_ms() / 500;
      r.clock.advance(step);
      if (r.feed_until_now()) r.wake(wake_type, ui::app::UiEvent::MarketChanged);
      if (r.now_ms() / 500 != half_before) r.wake(wake_type, ui::app::UiEvent::Tick);
      for (SDL_Event e; SDL_PollEvent(&e);) ui::app::handle_event(a, e, wake_type);
      ui::app::serve_redraws(a);
      ui::app::about_to_wait(a);
    };
    for (int i = 0; i < 12; ++i) turn(16667us);  // windows, GPU, fonts and the first frames
    // The run's age: the same feed, drawn once a second.
    for (int64_t s = 0; s < aged_minutes * 60; ++s) {
      for (int i = 0; i < 59; ++i) {
        r.clock.advance(16667us);
        (void)r.feed_until_now();
      }
      turn(16667us);
    }
    const uint64_t presented = a.frames_presented;
    auto window_pixels = [&a] {
      ui::render::PassPixels sum;
      for (const auto& [id, w] : a.windows.os_windows) sum += w.kept.pixels_total;
      return sum;
    };
    const ui::render::PassPixels px0 = window_pixels();
    const double ui0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID), all0 = cpu_seconds();
    double base = 0;
    for (int i = 0; i < 60 * 60; ++i) {
      turn(16667us);
      if (i % 60 == 0) {
        base += baseline_cpu_s();
        ++base_runs;
      }
    }
    ui_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - ui0 - base;
    all_cpu += cpu_seconds() - all0 - base;
    base_cpu += base;
    frames += a.frames_presented - presented;
    const ui::render::PassPixels px1 = window_pixels();
    pixels.boxes += px1.boxes - px0.boxes;
    pixels.clear += px1.clear - px0.clear;
    pixels.opaque += px1.opaque - px0.opaque;
    pixels.blended += px1.blended - px0.blended;
    pixels.image += px1.image - px0.image;
    pixels.glyphs += px1.glyphs - px0.glyphs;
    pixels.moved += px1.moved - px0.moved;
    pixels.bytes += px1.bytes - px0.bytes;
    {
      auto m = a.handles.market_store->read();
      const core::MarketState* st = core::market_store_find(*m, core::MarketSource::BinanceFutures, "BTCUSDT");
      synced = synced && st != nullptr && core::market_full_book_usable(*st);
    }
    r.app.reset();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "korvid-bench-live", ec);
  if (!synced) {
    state.SkipWithError("the replayed diffs never kept the full book in sync");
    return;
  }
  if (frames == 0) {
    state.SkipWithError("no frame was presented");
    return;
  }
  const double minutes = static_cast<double>(state.iterations());
  const double per_frame_ms = ui_cpu * 1000 / static_cast<double>(frames);
  state.counters["ui_ms_per_frame"] = per_frame_ms;
  state.counters["frames"] = static_cast<double>(frames) / minutes;
  state.counters["ui_share"] = ui_cpu / (60 * minutes);
  state.counters["gl_share"] = (all_cpu - ui_cpu) / (60 * minutes);
  state.counters["baseline_ms"] = base_cpu * 1000 / static_cast<double>(base_runs);
  state.counters["ratio"] = per_frame_ms / (base_cpu * 1000 / static_cast<double>(base_runs));
  // What the frames hand the driver's passes, per frame, and per pixel of the boxes drawn.
  const double nf = static_cast<double>(frames);
  state.counters["px_boxes"] = static_cast<double>(pixels.boxes) / nf;
  state.counters["px_shaded"] = static_cast<double>(pixels.shaded()) / nf;
  state.counters["px_clear"] = static_cast<double>(pixels.clear) / nf;
  state.counters["px_opaque"] = static_cast<double>(pixels.opaque) / nf;
  state.counters["px_blended"] = static_cast<double>(pixels.blended) / nf;
  state.counters["px_image"] = static_cast<double>(pixels.image) / nf;
  state.counters["px_glyphs"] = static_cast<double>(pixels.glyphs) / nf;
  state.counters["px_moved"] = static_cast<double>(pixels.moved) / nf;
  state.counters["px_bytes"] = static_cast<double>(pixels.bytes) / nf;
  state.counters["shaded_per_px"] =
      pixels.boxes ? static_cast<double>(pixels.shaded()) / static_cast<double>(pixels.boxes) : 0.0;
}
BENCHMARK(BM_live_minute)
    ->Args({15, 0})
    ->Args({150, 0})
    ->Args({15, 5})
    ->Args({15, 40})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
