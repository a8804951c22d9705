#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "korvid/app/runtime.h"
#include "korvid/core/feed_trace.h"
#include "korvid/util/log.h"
#include "korvid/util/overloaded.h"

namespace korvid::app {
namespace {

using namespace core::events;

spdlog::logger& logger() {
  static spdlog::logger& l = log::get("Korvid");
  return l;
}


void mark_live(core::MarketState& m, uint64_t time) {
  m.last_event_time = time;
  m.live = true;
  ++m.revision;
}

struct AccountCounts {
  std::array<size_t, 7> n{};
  friend bool operator==(const AccountCounts&, const AccountCounts&) = default;
};

class CoreLoop {
 public:
  CoreLoop(CoreLoopHandles h, rt::AsyncClock& clock) : h_(std::move(h)), clock_(clock) {}

  rt::awaitable<void> run() {
    logger().info("CoreEventLoop started");
    Instant now_mono = clock_.now();
    last_wake_ = now_mono - kWakeInterval;
    trace_ = core::feed_trace_new();
    while (auto ev = co_await h_.events.recv()) apply(std::move(*ev));
    logger().info("CoreEventLoop finished");
  }

  // One event, as the loop applies it (also used by tests).
  void apply(core::AdapterEvent ev) {
    const uint64_t now = unix_seconds(clock_.system_now());
    const size_t tag = ev.index();
    switch (tag) {
      case 3: apply_instruments(std::get<Instruments>(ev), now); wake(); return;
      case 4: apply_row(std::get<InstrumentRowUpdate>(ev), now); return;
      case 5: apply_expiry(std::get<InstrumentExpiry>(ev), now); return;
      case 12: {
        auto& b = std::get<BridgeInfo>(ev);
        auto w = h_.bridge_info->write();
        if (!w.poisoned()) w->insert_or_assign(b.connection_id, std::move(b.info));
      }
        wake();
        return;
      case 13: apply_accounts(std::get<AccountSnapshot>(ev), now); return;
      case 19: apply_account_info(h_.trade_accounts, std::get<AccountInfo>(ev)); return;
      default: break;
    }
    {
      auto store = h_.market->write();
      if (!store.poisoned()) apply_market(*store, ev, now);
    }
    if (auto lines = core::feed_trace_report(trace_, now)) {
      for (const auto& line : *lines) logger().info("{}", line);
    }
    wake();
  }

 private:
  void wake() { wake_throttle(h_.market, h_.proxy, last_wake_, clock_); }

  core::MarketState& market(core::MarketStore& s, core::MarketSource source, const std::string& symbol) {
    return core::market_store_entry(s, source, symbol, "");
  }

  void apply_market(core::MarketStore& s, core::AdapterEvent& ev, uint64_t now) {
    std::visit(overloaded{
                   [&](PartialBook& e) {
                     auto& m = market(s, e.source, e.symbol);
                     core::market_apply_partial_book(m, e.bids, e.asks, e.time);
                     mark_live(m, e.time);
                   },
                   [&](Trade& e) {
                     auto& m = market(s, e.source, e.symbol);
                     core::market_push_print(m, e.time, e.millis, e.price, e.qty, e.side);
                     mark_live(m, e.time);
                     if (trace_.enabled) {
                       auto& c = core::feed_trace_entry(trace_, core::market_source_name(e.source), e.symbol);
                       core::feed_record_trade(c, e.time, e.millis, unix_millis(clock_.system_now()));
                     }
                   },
                   [&](Spec& e) {
                     core::SpecFields f{e.class_code, e.settle,          e.tick_size,    e.lot,
                                        e.step_price, e.price_precision, e.qty_decimals, e.qty_scale};
                     core::market_apply_spec_event(s, e.source, e.symbol, f);
                   },
                   [&](LevelVolumeUpdate& e) {
                     auto& m = market(s, e.source, e.symbol);
                     core::market_add_level_volume(m, e.price, e.total, e.sell, e.buy, e.sell_count, e.buy_count);
                   },
                   [&](Candles& e) { core::market_store_merge_bars(s, e.source, e.symbol, e.period, e.candles, now); },
                   [&](Kline& e) {
                     auto& m = market(s, e.source, e.symbol);
                     core::market_apply_kline(m, e.period, e.candle);
                     mark_live(m, e.candle.time);
                   },
                   [&](EarlierPrints& e) {
                     auto& m = market(s, e.source, e.symbol);
                     const bool quik = e.source == core::MarketSource::Quik;
                     uint64_t taken = quik ? core::market_backfill_prints_clusters(m, e.prints)
                                           : core::market_backfill_prints(m, e.prints);
                     if (taken > 0) {
                       logger().debug("{}: {} последних сделок — кластеры{}", e.symbol, taken,
                                      quik ? " и уровни стакана" : " (лента с запуска)");
                     }
                   },
                   [&](DepthSnapshot& e) {
                     auto& m = market(s, e.source, e.symbol);
                     core::market_record_depth_snapshot(m, e.bids, e.asks, e.time);
                     core::market_load_depth_snapshot(m, e.bids, e.asks, e.time, e.last_update_id);
                     mark_live(m, e.time);
                   },
                   [&](DepthDiff& e) {
                     auto& m = market(s, e.source, e.symbol);
                     const bool usable_before = core::market_full_book_usable(m);
                     bool changed = core::book_apply_depth_diff(m, e.first_id, e.final_id, e.prev_final_id, e.bids,
                                                                e.asks, e.time);
                     if (trace_.enabled) {
                       auto& c = core::feed_trace_entry(trace_, core::market_source_name(e.source), e.symbol);
                       core::feed_record_depth(c, changed, e.final_id, e.event_time_ms,
                                               unix_millis(clock_.system_now()));
                     }
                     if (changed && synced_.insert({static_cast<uint8_t>(e.source), e.symbol}).second) {
                       logger().info("{}: полная книга: диффы идут (u={})", e.symbol, e.final_id);
                     }
                     if (usable_before && !core::market_full_book_usable(m)) {
                       logger().warn("{}: полная книга: разрыв диффов, жду новый снапшот", e.symbol);
                     }
                     mark_live(m, e.time);
                   },
                   [&](SourceAlive& e) {
                     for (auto& [key, m] : s.markets) {
                       if (key.source != e.source) continue;
                       m.last_event_time = e.time;
                       if (!m.live) {
                         m.live = true;
                         ++m.revision;
                       }
                     }
                   },
                   [&](SourceDown&) {
                     logger().warn("Source disconnected: no live connections");
                     for (auto& [key, m] : s.markets) {
                       if (key.source != core::MarketSource::Quik) continue;
                       m.live = false;
                       ++m.revision;
                     }
                   },
                   [&](TransactionReply& e) {
                     offer(FeedbackReply{e.order_num, std::move(e.trans_ref), std::move(e.status_text),
                                         std::move(e.message), now, e.status, e.extra, e.adapter_id});
                   },
                   [&](OrderState& e) {
                     offer(FeedbackState{e.has_price, e.price, std::move(e.status_text), e.has_extra, e.extra,
                                         e.order_num, now, e.filled, e.remaining, e.adapter_id});
                   },
                   [&](OrderNotice& e) { offer(FeedbackNotice{e.a, e.b, e.c, e.value, e.d}); },
                   [&](auto&) {},  // handled outside the market lock
               },
               ev);
  }

  void offer(OrderFeedback entry) {
    std::lock_guard lock(h_.feedback->mutex);
    h_.feedback->list.offer(std::move(entry));
  }

  void apply_instruments(Instruments& e, uint64_t now) {
    logger().info("Instruments from {} (class={}): {} symbols", core::market_source_name(e.source), e.class_code,
                  e.symbols.size());
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    auto exp = h_.expiries->read();
    if (exp.poisoned()) return;
    core::instrument_catalog_update(*rows, *exp, e.source, e.class_code, e.symbols, now);
  }

  void apply_row(InstrumentRowUpdate& e, uint64_t now) {
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    core::InstrumentRowValues v;
    v.values[0] = e.last_price;
    v.values[1] = e.change_pct;
    v.values[2] = e.quote_volume;
    v.values[3] = e.value4;
    v.display_name = std::move(e.display_name);
    core::instrument_rows_upsert(*rows, e.class_code, e.symbol, v, now);
  }

  void apply_expiry(InstrumentExpiry& e, uint64_t now) {
    {
      auto exp = h_.expiries->write();
      if (exp.poisoned()) return;
      core::instrument_expiry_apply(*exp, e.symbol, e.expiry);
    }
    auto rows = h_.rows->write();
    if (rows.poisoned()) return;
    auto exp = h_.expiries->read();
    if (exp.poisoned()) return;
    core::instrument_catalog_rebuild(*rows, *exp, now);
  }

  void apply_accounts(AccountSnapshot& e, uint64_t now) {
    auto store = h_.accounts->write();
    if (store.poisoned()) return;
    core::account_state_store_lists(*store, e.connection_id, e.second_id,
                                    std::move(static_cast<core::AccountRowLists&>(e)), now);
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
  Instant last_wake_{};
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
