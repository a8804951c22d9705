// The trading pump's per-tick step and a panel's trading snapshot over a busy book: 20 symbols
// on demo, a Binance connection (a venue answering at once), a QUIK connection with 2,000
// broker trade rows, 20 trading panels, protected positions and the given number of open
// orders. "ratio" is the step's time over the same loop with 10 open orders.
// BM_trading_panel_frame/N: one Binance panel's frame (its snapshot and its drawing, the notice
// of N orders gone from the exchange among it) while the book lists N orders placed elsewhere on
// its symbol: us_per_frame, the bytes of text it queues, and the text caches' entries after the
// frames (what a frame keeps).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "korvid/core/trading/book.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/render/text/text_context.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
namespace core = korvid::core;

namespace {

// Connection ids: the settings entries, the panels' account references and the QUIK account rows
// are tied together by these values.
constexpr uint64_t kDemo = 1, kBinance = 2, kQuik = 3;
// A fixed time, so the ages and order of the rows do not depend on when the benchmark runs.
constexpr uint64_t kNow = 1767225600;

// Answers inside the call itself, with no network or delay. An order with local id 7 is accepted
// as "b7"; poll reports nothing, so the venue never announces a fill and an order rests until it
// is cancelled.
struct InstantVenue final : tr::Venue {
  std::string name() const override { return "instant"; }
  std::vector<tr::VenueEvent> place(const tr::Order& o, const tr::OrderInstrument&, uint64_t now) override {
    return {tr::venue_events::Accepted{o.local_id, "b" + std::to_string(o.local_id), now}};
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& o, uint64_t now) override {
    return {tr::venue_events::Cancelled{o.local_id, now}};
  }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t) override { return {}; }
  bool supports_stop_orders() const override { return true; }
};

// Names the market rows and the panels alike, S0 and up; both must use it, or a panel would find
// no prices.
std::string symbol(size_t i) { return "S" + std::to_string(i); }

// A journal directory of the run's own, so earlier runs' files do not make opens slower.
struct JournalDir {
  std::filesystem::path path;
  JournalDir() {
    static int n = 0;
    // The counter separates scenes that live at once in one process, as the pump benchmark's two
    // do; the process id separates runs. The directory is still removed first, because a process
    // id can come round again.
    path = std::filesystem::temp_directory_path() /
           ("korvid-bench-trading-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
  }
  ~JournalDir() {
    // The overload with an error code does not throw, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct Scene {
  // Declared before the state, so it is destroyed after it: the directory goes only when nothing
  // in the state can still be using it.
  JournalDir journal;
  std::unique_ptr<kt::TradingState> s;
  std::vector<kt::TradingPanelRef> panels;

  explicit Scene(size_t open_orders) {
    st::Settings settings;
    auto demo = st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures);
    demo.id = kDemo;
    auto binance = st::default_connection_entry(st::ConnectionKind::Binance, st::ConnectionMarket::Futures);
    binance.id = kBinance;
    binance.api_key = "k";
    binance.api_secret = "s";
    auto quik = st::default_connection_entry(st::ConnectionKind::Quik, st::ConnectionMarket::Futures);
    quik.id = kQuik;
    // The account code "ACC" and firm "F1" are repeated in the broker rows below; the strings must
    // stay equal for the rows to belong to this account.
    quik.accounts = {st::Account{1, "Основной", "ACC", "RUB", "F1", {}}};
    settings.connection.items = {demo, binance, quik};
    kt::TradingHandles h;
    h.settings = korvid::make_shared_value<st::Settings>(std::move(settings));
    h.market_store = core::market_store_new();
    h.accounts = core::account_store_new();
    h.trade_accounts = korvid::make_shared_value<korvid::core::TradeAccountTable>();
    h.journal_dir = journal.path;
    s = std::make_unique<kt::TradingState>(std::move(h));
    // Replaces the real connection and ignores the keys it is given. It is set before the first
    // pump and the first order, so that neither can reach the exchange.
    s->start_binance = [](const st::ConnectionSettings&, const std::string&) -> korvid::Result<std::unique_ptr<tr::Venue>> {
      return std::unique_ptr<tr::Venue>(std::make_unique<InstantVenue>());
    };
    // Takes every outgoing line, reports success and drops it.
    s->quik_sink = [](uint64_t) -> korvid::adapters::quik::OrderLineSink { return [](std::string) { return true; }; };
    {
      // The write handle ends with this block, before the pump works on the same store.
      auto w = s->handles.market_store->write();
      for (size_t i = 0; i < 20; ++i) {
        auto& m = core::market_store_entry(*w, core::MarketSource::BinanceFutures, symbol(i), "");
        m.tick_size = 0.01;
        core::book_replace_sides(m.partial_book, {{99.99, 100}}, {{100, 100}}, 1);
        core::print_ring_push(m.prints, core::TradePrint{1, 100, 1, 1}, 0);
      }
      auto& q = core::market_store_entry(*w, core::MarketSource::Quik, "SiH6", "");
      q.class_code = "SPBFUT";
      q.tick_size = 1;
      q.step_price = 1;
      core::book_replace_sides(q.partial_book, {{99, 100}}, {{100, 100}}, 1);
    }
    {
      auto w = s->handles.accounts->write();
      auto& a = w->accounts[kQuik];
      // Trade numbers run from 1 to 2000 without repeats, flags alternate between 0 and 4, and
      // prices cycle from 100 to 106. Four rows share each second, from kNow - 1000 up to kNow -
      // 501.
      for (uint64_t i = 0; i < 2000; ++i) {
        core::TradeRow t;
        t.account = "ACC";
        t.sec = "SiH6";
        t.trade_num = i + 1;
        t.flags = i % 2 ? 4 : 0;
        t.price = 100 + static_cast<double>(i % 7);
        t.qty = 1;
        t.unix_ts = kNow - 1000 + i / 4;
        a.trades.push_back(t);
      }
      core::MoneyRow m;
      m.firm = "F1";
      m.client = "C1";
      m.currency = "SUR";
      m.limit_kind = 1;
      m.currentbal = 1e6;
      a.money = {m};
      a.version = 1;
    }
    st::TradingPanelSettings protect;
    protect.protection.enabled = true;
    protect.protection.templates = {st::ProtectionTemplate{"b", st::ProtectionSpec{st::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
    for (size_t i = 0; i < 20; ++i) {
      // Panels 0 to 13 are demo, 14 to 16 Binance and 17 to 19 QUIK, the last three all on one
      // symbol. The 17 in the loops below, index 15 in the frame benchmark and back() in the
      // snapshot benchmark rely on this layout.
      const uint64_t conn = i < 14 ? kDemo : i < 17 ? kBinance : kQuik;
      panels.push_back(kt::TradingPanelRef{i + 1, 5, st::AccountRef{conn, 1}, conn == kQuik ? "SiH6" : symbol(i),
                                           protect});
    }
    kt::trading_pump(*s, panels, kNow);
    // A protected position on every demo and Binance symbol, then the resting orders.
    for (size_t i = 0; i < 17; ++i) place(panels[i], tr::OrderKind::Market, std::nullopt);
    // Orders go round the 17 demo and Binance panels, with prices cycling from 95.00 to 95.49.
    // With 1000 orders each demo panel gets 59 and each Binance panel 58.
    for (size_t n = 0; n < open_orders; ++n) place(panels[n % 17], tr::OrderKind::Limit, 95.0 + 0.01 * static_cast<double>(n % 50));
    kt::trading_pump(*s, panels, kNow);
    // Messages from the setup would otherwise be carried into the first measured step.
    s->statuses.clear();
  }

  void place(const kt::TradingPanelRef& p, tr::OrderKind kind, std::optional<double> price) {
    // The panel's account and symbol must resolve to a context, since the result is used at once;
    // the scene's settings and panels are built to match.
    auto ctx = kt::trading_resolve_context(*s, p.account, p.symbol);
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = ctx->connection_id;
    r.symbol = p.symbol;
    r.quantity = 1;
    r.kind = kind;
    r.price = price;
    r.tif = kind == tr::OrderKind::Market ? tr::TimeInForce::Ioc : tr::TimeInForce::Gtc;
    // Only a market order takes its panel along, and with it the panel's protection settings; a
    // limit order goes without them.
    kt::trading_submit_order(*s, p.panel_id, kind == tr::OrderKind::Market ? std::optional(p) : std::nullopt,
                             kt::order_actions::Place{r}, kNow);
  }
};

// Microseconds per pump step over `steps` steps.
double pump_us(Scene& scene, int steps) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    // Integer division moves the clock one second every hundred steps, as a 10 ms tick would:
    // steps 0 to 99 run at kNow, step 100 at kNow + 1.
    benchmark::DoNotOptimize(kt::trading_pump(*scene.s, scene.panels, kNow + static_cast<uint64_t>(i) / 100));
    // Emptied at each step, so the list does not grow with the number of steps. The measured loop
    // does the same, which keeps the two times comparable.
    scene.s->statuses.clear();
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / steps;
}

void BM_trading_pump_step(benchmark::State& state) {
  Scene scene(static_cast<size_t>(state.range(0)));
  size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kt::trading_pump(*scene.s, scene.panels, kNow + n / 100));
    scene.s->statuses.clear();
    ++n;
  }
  const double ours = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(n ? n : 1);
  // The baseline is built and run after the measured time has been taken, so its setup does not
  // count. Both scenes are alive here, each with its own journal directory.
  Scene small(10);
  const double base = pump_us(small, 2000);
  size_t open = 0;
  // Counted in the book after the run, not taken from the argument, so orders that were filled or
  // cancelled on the way are left out.
  for (const auto& [id, o] : scene.s->book.orders.all()) open += tr::order_is_open(o) ? 1 : 0;
  state.counters["open_orders"] = static_cast<double>(open);
  state.counters["us_per_step"] = ours;
  // For example, 60 us against a base of 20 us gives 3; a value near 1 means the step hardly
  // depends on the number of open orders.
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_trading_pump_step)->Arg(1000);

void BM_panel_trading_snapshot(benchmark::State& state) {
  Scene scene(1000);
  // The last panel is a QUIK one, so the snapshot meets the 2,000 broker trades. Nothing is pumped
  // in the loop: each pass reads the same state.
  const kt::TradingPanelRef& quik = scene.panels.back();
  size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto snap = kt::panel_trading_snapshot(*scene.s, quik, quik.symbol);
    benchmark::DoNotOptimize(snap);
    ++n;
  }
  state.counters["us_per_snapshot"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_panel_trading_snapshot);

void BM_trading_panel_frame(benchmark::State& state) {
  namespace tl = korvid::ui::panels::trading;
  namespace render = korvid::ui::render;
  const auto n = static_cast<uint32_t>(state.range(0));
  Scene scene(10);
  const kt::TradingPanelRef& panel = scene.panels[15];  // Binance
  const auto ctx = kt::trading_resolve_context(*scene.s, panel.account, panel.symbol);
  std::vector<tr::BookNotice> gone;
  // The orders go straight into the book, without the venue. Each has an exchange id of its own,
  // 900000 and up, while prices repeat every 1000 orders, from 90.00 down to 80.01.
  for (uint32_t i = 0; i < n; ++i) {
    tr::venue_events::Held h;
    h.account = tr::AccountRef{ctx->account, ctx->connection_id};
    h.symbol = panel.symbol;
    h.venue_order_id = std::to_string(900000 + i);
    h.price = 90 - 0.01 * static_cast<double>(i % 1000);
    h.quantity = 1;
    h.time = kNow;
    tr::book_apply_event(scene.s->book, h);
    gone.push_back(tr::book_notices::OrderGone{tr::PositionKey{ctx->account, ctx->connection_id, panel.symbol}, i + 1});
  }
  const std::string notice = tr::book_notice_lines(gone, [](const tr::PositionKey&) -> uint8_t { return 2; })[0].text;
  // One context serves all the frames, so its caches carry over from frame to frame and their
  // final sizes can be read at the end.
  auto text = render::text_measure_context_new();
  const render::UiMetrics m{};
  size_t frames = 0, bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const kt::PanelTradingView v = kt::panel_trading_snapshot(*scene.s, panel, panel.symbol);
    tl::TradingPanelFields fields;
    fields.notice = notice;
    const tl::TradingPanelFrame f{fields, v, *panel.trading, false, std::nullopt, -1, -1, 0};
    // Must come before the drawing: runs left from earlier frames would be added to the byte count
    // again and the queue would grow without end.
    text->queues.main.clear();
    render::DrawList list;
    tl::trading_panel_render(f, {0, 0, 420, 900}, m, list, *text);
    for (const auto& run : text->queues.main) bytes += run.text.size();
    benchmark::DoNotOptimize(list);
    ++frames;
  }
  const double f = static_cast<double>(frames ? frames : 1);
  state.counters["listed"] = static_cast<double>(tr::book_listed_orders(scene.s->book, {ctx->account, ctx->connection_id, panel.symbol}).size());
  state.counters["us_per_frame"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / f;
  state.counters["text_bytes_per_frame"] = static_cast<double>(bytes) / f;
  state.counters["layouts_cached"] = static_cast<double>(text->layout_cache_size());
  state.counters["widths_cached"] = static_cast<double>(text->width_cache_size());
}
// The two sizes are meant to be read side by side: a frame whose cost depends on the listed orders
// shows it between 20 and 20000.
BENCHMARK(BM_trading_panel_frame)->Arg(20)->Arg(20000);

}  // namespace


