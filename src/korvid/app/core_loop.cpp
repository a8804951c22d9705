// The core event loop: drains the adapter event channel in batches and applies each event to
// the shared stores. A batch takes the market store's write lock once for its run of market
// events (the UI takes the read lock once per frame and would stall on a lock per event
// during bursts); events of the other stores release it first, since the market lock is never
// held together with theirs. Each event kind has its own `on` overload: adding a kind to
// AdapterEvent does not compile until it has one.
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>

#include "korvid/app/runtime.h"
#include "korvid/core/feed_trace.h"
#include "korvid/util/log.h"

namespace korvid::app {
namespace {

using namespace core::events;

spdlog::logger& logger() {
  static spdlog::logger& l = log::get("Korvid");
  return l;
}

// Live with the time the event reached the loop: a kline's candle may have opened a minute
// ago, and an exchange's trade time follows the exchange's clock.
void mark_live(core::MarketState& m, uint64_t now) {
  m.last_event_time = now;
  core::market_note_data(m, now);
  m.live = true;
  ++m.revision;
}

struct AccountCounts {
  std::array<size_t, 7> n{};
  friend bool operator==(const AccountCounts&, const AccountCounts&) = default;
};

// The state of one batch: the market write lock while held, and what to do after it.
class Batch {
 public:
  explicit Batch(core::SharedMarketStore& market) : shared_(market) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // The store under the write lock, taken on first use; nullptr while it is poisoned.
  core::MarketStore* market() {
    market_events_ = true;
    wake_ = true;
    if (!guard_) guard_.emplace(shared_->write());
    return guard_->poisoned() ? nullptr : &guard_->get();
  }
  // Before an event that locks another store.
  void release_market() { guard_.reset(); }
  void wake() { wake_ = true; }

  uint64_t now = 0;  // Unix second, read once per event

  bool market_events() const { return market_events_; }
  bool wakes() const { return wake_; }

 private:
  core::SharedMarketStore& shared_;
  std::optional<Shared<core::MarketStore>::WriteGuard> guard_;
  bool market_events_ = false;  // the feed report follows
  bool wake_ = false;
};

class CoreLoop {
  template <class E>
  using Handler = void (CoreLoop::*)(E&, Batch&);

 public:
  CoreLoop(CoreLoopHandles h, rt::AsyncClock& clock) : h_(std::move(h)), clock_(clock) {}

  rt::awaitable<void> run() {
    logger().info("CoreEventLoop started");
    throttle_.emplace(h_.market, h_.proxy, clock_, co_await boost::asio::this_coro::executor);
    trace_ = core::feed_trace_new();
    std::vector<core::AdapterEvent> batch;
    batch.reserve(kCoreBatchEvents);
    while (auto ev = co_await h_.events.recv()) {
      batch.push_back(std::move(*ev));
      while (batch.size() < kCoreBatchEvents) {
        auto more = h_.events.try_recv();
        if (!more) break;
        batch.push_back(std::move(*more));
      }
      apply(batch);
      batch.clear();
    }
    logger().info("CoreEventLoop finished");
  }

 private:
  void apply(std::vector<core::AdapterEvent>& events) {
    bool market_events = false, wakes = false;
    {
      Batch b(h_.market);
      for (core::AdapterEvent& ev : events) {
        b.now = unix_seconds(clock_.system_now());
        // The exact overload for the kind: none (or only one for a base) does not compile.
        std::visit(
            [&]<class E>(E& e) {
              const Handler<E> handler = &CoreLoop::on;
              (this->*handler)(e, b);
            },
            ev);
      }
      market_events = b.market_events();
      wakes = b.wakes();
    }  // every lock released before the report and the wake
    if (market_events) {
      if (auto lines = core::feed_trace_report(trace_, unix_seconds(clock_.system_now()))) {
        for (const auto& line : *lines) logger().info("{}", line);
      }
    }
    if (wakes) throttle_->wake();
  }

  static core::MarketState& market(core::MarketStore& s, core::MarketSource source, const std::string& symbol) {
    return core::market_store_entry(s, source, symbol, "");
  }

  core::FeedCounters* feed(core::MarketSource source, const std::string& symbol) {
    if (!trace_.enabled) return nullptr;
    return &core::feed_trace_entry(trace_, core::market_source_name(source), symbol);
  }

  // ---- under the market store's write lock ----

  void on(PartialBook& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    core::market_apply_partial_book(m, e.bids, e.asks, e.time);
    mark_live(m, b.now);
  }

  void on(Trade& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    core::market_push_print(m, e.time, e.millis, e.price, e.qty, e.side);
    mark_live(m, b.now);
    if (auto* c = feed(e.source, e.symbol))
      core::feed_record_trade(*c, e.time, e.millis, unix_millis(clock_.system_now()));
  }

  void on(Spec& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    core::SpecFields f{e.class_code, e.settle,          e.tick_size,    e.lot,
                       e.step_price, e.price_precision, e.qty_decimals, e.qty_scale};
    core::market_apply_spec_event(*s, e.source, e.symbol, f);
  }

  void on(LevelVolumeUpdate& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    core::market_add_level_volume(m, e.price, e.total, e.sell, e.buy, e.sell_count, e.buy_count);
  }

  void on(Candles& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    core::market_store_merge_bars(*s, e.source, e.symbol, e.period, e.candles, b.now);
  }

  void on(Kline& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    core::market_apply_kline(m, e.period, e.candle);
    mark_live(m, b.now);
  }

  void on(EarlierPrints& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    const bool quik = e.source == core::MarketSource::Quik;
    const uint64_t taken =
        quik ? core::market_backfill_prints_clusters(m, e.prints) : core::market_backfill_prints(m, e.prints);
    if (taken > 0) {
      logger().debug("{}: {} последних сделок — кластеры{}", e.symbol, taken,
                     quik ? " и уровни стакана" : " (лента с запуска)");
    }
  }

  void on(DepthSnapshot& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    core::market_record_depth_snapshot(m, e.bids, e.asks, e.time);
    const core::SnapshotLoadResult r = core::market_load_depth_snapshot(m, e.bids, e.asks, e.time, e.last_update_id);
    if (r.changed) note_book_changed(e.source, e.symbol, m.full_book.update_id);
    if (r.outcome == core::SnapshotLoad::Refused) {
      logger().info("{}: полная книга: снапшот {} старше буфера диффов (U={}), жду следующий", e.symbol,
                    e.last_update_id, r.first_kept);
    }
    // A snapshot comes over REST: only stream frames tell that the market's stream is alive.
    ++m.revision;
  }

  void on(DepthDiff& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto& m = market(*s, e.source, e.symbol);
    const bool usable_before = core::market_full_book_usable(m);
    const uint64_t dropped_before = m.pending_diffs.dropped;
    const bool changed =
        core::book_apply_depth_diff(m, e.first_id, e.final_id, e.prev_final_id, e.bids, e.asks, e.time);
    if (auto* c = feed(e.source, e.symbol))
      core::feed_record_depth(*c, changed, e.final_id, e.event_time_ms, unix_millis(clock_.system_now()));
    if (changed) note_book_changed(e.source, e.symbol, e.final_id);
    if (usable_before && !core::market_full_book_usable(m)) {
      logger().warn("{}: полная книга: разрыв диффов, жду новый снапшот", e.symbol);
    }
    if (dropped_before == 0 && m.pending_diffs.dropped > 0) {
      logger().warn("{}: полная книга: буфер диффов без снапшота переполнен или прерван, старые диффы отброшены",
                    e.symbol);
    }
    mark_live(m, b.now);
  }

  void note_book_changed(core::MarketSource source, const std::string& symbol, uint64_t u) {
    if (synced_.insert({static_cast<uint8_t>(source), symbol}).second)
      logger().info("{}: полная книга: диффы идут (u={})", symbol, u);
  }

  void on(BookGap& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    auto it = s->markets.find(core::MarketKey{e.source, e.symbol});
    if (it == s->markets.end() || !core::book_diff_stream_lost(it->second)) return;
    logger().warn("{}: полная книга: поток диффов прерван, жду новый снапшот", e.symbol);
  }

  void on(SourceAlive& e, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    for (auto& [key, m] : s->markets) {
      if (key.source != e.source) continue;
      m.last_event_time = e.time;
      // The socket's other streams are alive; a stalled one of them stays stale until it sends.
      if (!m.live && !core::market_stream_stalled(m, b.now)) {
        m.live = true;
        ++m.revision;
      }
    }
  }

  void on(SourceDown&, Batch& b) {
    auto* s = b.market();
    if (!s) return;
    logger().warn("Source disconnected: no live connections");
    for (auto& [key, m] : s->markets) {
      if (key.source != core::MarketSource::Quik) continue;
      m.live = false;
      ++m.revision;
    }
  }

  // The order feedback list is offered under the market lock (its mutex is the one lock
  // ever taken inside it).
  void on(TransactionReply& e, Batch& b) {
    if (!b.market()) return;
    offer(core::FeedbackReply{e.order_num, std::move(e.trans_ref), std::move(e.status_text), std::move(e.message),
                              b.now, e.status, e.extra, e.adapter_id});
  }

  void on(OrderState& e, Batch& b) {
    if (!b.market()) return;
    offer(core::FeedbackState{e.has_price, e.price, std::move(e.status_text), e.has_extra, e.extra, e.order_num,
                              b.now, e.filled, e.remaining, e.adapter_id});
  }

  void on(OrderNotice& e, Batch& b) {
    if (!b.market()) return;
    offer(core::FeedbackNotice{e.a, e.b, e.c, e.value, e.d});
  }

  void offer(core::OrderFeedback entry) {
    std::lock_guard lock(h_.feedback->mutex);
    h_.feedback->list.offer(std::move(entry));
  }

  // ---- under their own stores' locks ----

  void on(Instruments& e, Batch& b) {
    b.release_market();
    b.wake();
    logger().info("Instruments from {} (class={}): {} symbols", core::market_source_name(e.source), e.class_code,
                  e.symbols.size());
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    auto exp = h_.expiries->read();
    if (exp.poisoned()) return;
    core::instrument_catalog_update(*rows, *exp, e.source, e.class_code, e.symbols, b.now);
  }

  void on(InstrumentRowUpdate& e, Batch& b) {
    b.release_market();
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    core::InstrumentRowValues v;
    v.values[0] = e.last_price;
    v.values[1] = e.change_pct;
    v.values[2] = e.quote_volume;
    v.values[3] = e.value4;
    v.display_name = std::move(e.display_name);
    core::instrument_rows_upsert(*rows, e.class_code, e.symbol, v, b.now);
  }

  void on(InstrumentExpiry& e, Batch& b) {
    b.release_market();
    {
      auto exp = h_.expiries->write();
      if (exp.poisoned()) return;
      core::instrument_expiry_apply(*exp, e.symbol, e.expiry);
    }
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    auto exp = h_.expiries->read();
    if (exp.poisoned()) return;
    core::instrument_catalog_rebuild(*rows, *exp, b.now);
  }

  void on(BridgeInfo& e, Batch& b) {
    b.release_market();
    b.wake();
    auto w = h_.bridge_info->write();
    if (!w.poisoned()) w->insert_or_assign(e.connection_id, std::move(e.info));
  }

  void on(AccountInfo& e, Batch& b) {
    b.release_market();
    b.wake();
    core::apply_account_info(h_.trade_accounts, e);
  }

  void on(AccountSnapshot& e, Batch& b) {
    b.release_market();
    auto store = h_.accounts->write();
    if (store.poisoned()) return;
    core::account_state_store_lists(*store, e.connection_id, e.second_id,
                                    std::move(static_cast<core::AccountRowLists&>(e)), b.now);
    AccountCounts counts;
    uint64_t version = 0;
    if (auto it = store->accounts.find(e.connection_id); it != store->accounts.end()) {
      const auto& a = it->second;
      counts.n = {a.money.size(),  a.depo.size(),   a.futures.size(), a.holdings.size(),
                  a.orders.size(), a.trades.size(), a.margins.size()};
      version = a.version;
    }
    auto [it, inserted] = account_counts_.try_emplace(e.connection_id, counts);
    if (inserted || !(it->second == counts)) {
      it->second = counts;
      logger().info(
          "account state (connection {}): {} money, {} depo, {} futures, {} holding(s), {} order(s), {} trade(s), "
          "{} margin(s), version {}",
          e.connection_id, counts.n[0], counts.n[1], counts.n[2], counts.n[3], counts.n[4], counts.n[5], counts.n[6],
          version);
    }
  }

  CoreLoopHandles h_;
  rt::AsyncClock& clock_;
  std::optional<WakeThrottle> throttle_;  // made on the loop's executor
  core::FeedTrace trace_;
  absl::flat_hash_map<uint64_t, AccountCounts> account_counts_;
  absl::flat_hash_set<std::pair<uint8_t, std::string>> synced_;
};

}  // namespace

rt::awaitable<void> core_event_loop(CoreLoopHandles h, rt::AsyncClock& clock) {
  CoreLoop loop(std::move(h), clock);
  co_await loop.run();
}

}  // namespace korvid::app
