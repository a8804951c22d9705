/*
 * Fills in the past of a symbol once it is subscribed, by paging aggregated trades backwards over
 * REST. spawn_session_history starts two coroutines that push their blocking requests to the pool
 * and report through the shared event channel. The recent-history job holds the history slot for
 * its whole run, while the day-levels loader takes it for one page at a time and hands its state
 * into the pool step and back. Both look at the stop watch and the unsubscribed set between steps,
 * so a symbol has to be marked there for its work to end early.
 */
#include "korvid/adapters/binance/session_history.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/core/price.h"
#include "korvid/runtime/select.h"
#include "korvid/runtime/task.h"
#include "korvid/util/log.h"

namespace korvid::adapters::binance {

namespace {

spdlog::logger& hlog() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::session");
  return l;
}

constexpr uint64_t kTenHoursMs = 36000000;
constexpr uint64_t kDayMs = 86400000;

}  // namespace

// Copies of SessionHistoryShared point to the same set and mutex, so a mark made through one copy
// is seen by jobs already running with another.
void mark_unsubscribed(SessionHistoryShared& shared, const std::string& symbol) {
  std::lock_guard lock(*shared.unsub_mutex);
  shared.unsubscribed->insert(symbol);
}

bool is_unsubscribed(const SessionHistoryShared& shared, const std::string& symbol) {
  std::lock_guard lock(*shared.unsub_mutex);
  return shared.unsubscribed->count(symbol) != 0;
}

// The first request ends at t_ms, each further one at the oldest time of the page before. One
// failed page returns its error and drops the pages already read; an empty page just ends the
// walk.
Result<std::vector<core::TradePrint>> collect_last_trades(const AggPageFetch& fetch, uint64_t t_ms,
                                                          uint8_t qty_decimals) {
  // Clamped at 0 because the subtraction is unsigned and would wrap for a small t_ms.
  const uint64_t lower = t_ms > kTenHoursMs ? t_ms - kTenHoursMs : 0;
  uint64_t end = t_ms;
  std::vector<std::vector<core::TradePrint>> pages;
  std::optional<uint64_t> smallest;
  bool id_filter = false;
  for (int page = 0; page < 40; ++page) {
    auto rows = fetch(end);
    if (!rows) return rows.error();
    if (rows->empty()) break;
    std::vector<core::TradePrint> prints;
    bool took = false;
    for (const auto& r : *rows) {
      if (r.time_ms < lower) continue;
      if (id_filter && smallest && r.id >= *smallest) continue;
      smallest = smallest ? std::min(*smallest, r.id) : r.id;
      took = true;
      uint32_t units = detail::qty_units_u32(r.qty, qty_decimals);
      if (units == 0) continue;
      // Time is cut to whole seconds. When the buyer was the maker the seller took the liquidity,
      // which is side 0; otherwise the side is 1.
      prints.push_back({r.time_ms / 1000, r.price, units, static_cast<uint8_t>(r.buyer_maker ? 0 : 1)});
    }
    if (took) id_filter = true;
    pages.push_back(std::move(prints));
    const uint64_t oldest = rows->front().time_ms;
    // Stops once the page reaches the lower bound. The second test catches a page that moved no
    // further back, where the next request would repeat this one.
    if (oldest <= lower || oldest >= end) break;
    end = oldest;
  }
  std::vector<core::TradePrint> out;
  // Pages were gathered newest first, so walking them in reverse puts the oldest page at the
  // front.
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
  return out;
}

// The day starts at midnight UTC. For t_ms = 90000000 the range is [86400000, 90000000) and the
// first page ends at 89999999, because `to` itself is excluded. At exactly midnight the range is
// empty and the state starts out complete.
DayLevelsState day_levels_start(uint64_t t_ms) {
  DayLevelsState s;
  s.from = t_ms - t_ms % kDayMs;
  s.to = t_ms;
  s.page_end = t_ms == 0 ? 0 : t_ms - 1;
  s.complete = s.to <= s.from;
  return s;
}

// Consecutive pages overlap in the millisecond where they meet, so rows with an id at or above the
// smallest id of earlier pages are skipped and no trade is summed twice.
std::vector<uint64_t> day_levels_apply_page(DayLevelsState& s, const std::vector<AggTrade>& rows,
                                            uint8_t qty_decimals) {
  std::vector<uint64_t> keys;
  // Kept apart from s.smallest_id until the page is finished: ids rise within a page, so lowering
  // the shared bound after the first row would reject the rest.
  std::optional<uint64_t> page_smallest;
  for (const auto& r : rows) {
    if (r.time_ms < s.from || r.time_ms >= s.to) continue;
    if (s.smallest_id && r.id >= *s.smallest_id) continue;
    // Noted before the zero-unit check, so a row too small to count still moves the id bound.
    page_smallest = page_smallest ? std::min(*page_smallest, r.id) : r.id;
    uint32_t units = detail::qty_units_u32(r.qty, qty_decimals);
    if (units == 0) continue;
    const uint64_t key = core::price_key(r.price);
    DayLevel& lvl = s.levels[key];
    // The price is rebuilt from the key, so trades that share a key also share one exact price.
    lvl.price = core::key_price(key);
    lvl.total = sat_add<uint64_t>(lvl.total, units);
    if (r.buyer_maker) {
      lvl.sell = sat_add<uint64_t>(lvl.sell, units);
      lvl.sell_count = sat_add<uint32_t>(lvl.sell_count, 1);
    } else {
      lvl.buy = sat_add<uint64_t>(lvl.buy, units);
      lvl.buy_count = sat_add<uint32_t>(lvl.buy_count, 1);
    }
    s.trades = sat_add<uint64_t>(s.trades, 1);
    keys.push_back(key);
  }
  if (page_smallest) s.smallest_id = page_smallest;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

namespace {

// Carries the level's running totals so far, not the amount added by the last page.
core::AdapterEvent level_event(const std::string& symbol, const DayLevel& l, core::MarketSource source) {
  core::events::LevelVolumeUpdate ev;
  ev.symbol = symbol;
  ev.price = l.price;
  ev.total = l.total;
  ev.sell = l.sell;
  ev.buy = l.buy;
  ev.sell_count = l.sell_count;
  ev.buy_count = l.buy_count;
  ev.source = source;
  return core::AdapterEvent(std::move(ev));
}

// Runs on the blocking pool.
void recent_history_blocking(BinanceInstrument rec, uint64_t t_ms, rt::WatchReceiver<bool> stop,
                             SessionHistoryShared shared) {
  const std::string& sym = rec.symbol;
  // Checked first because the job may have waited long for the slot.
  if (stop.borrow() || is_unsubscribed(shared, sym)) return;
  auto agent = make_http_agent(30);
  if (!agent) return;
  const BinanceMarket market = shared.market;
  const core::MarketSource source = binance_source(market);
  // Captures locals by reference, which holds because collect_last_trades calls it only before
  // returning.
  AggPageFetch fetch = [&](uint64_t end) { return fetch_agg_trades_page(*agent, shared.rest_base, sym, end); };
  auto prints = collect_last_trades(fetch, t_ms, rec.qty_decimals);
  if (!prints) {
    // A failure here is only logged; the candles below are still requested.
    hlog().warn("Binance: последние сделки {}: {}", sym, prints.error().message);
  } else if (!prints->empty()) {
    hlog().info("Binance: последние сделки {}: {} шт.", sym, prints->size());
    core::events::EarlierPrints ev;
    ev.symbol = sym;
    ev.prints = std::move(*prints);
    ev.source = source;
    if (!shared.events.blocking_send(core::AdapterEvent(std::move(ev)))) return;
  }
  for (uint64_t secs : {60u, 300u, 900u, 1800u, 3600u, 14400u, 86400u}) {
    if (stop.borrow() || is_unsubscribed(shared, sym)) return;
    auto bars = fetch_klines_page(*agent, shared.rest_base, rec, secs, 1000);
    if (!bars) {
      hlog().warn("Binance: свечи {} ({} с): {}", sym, secs, bars.error().message);
      // One failed interval does not cost the others.
      continue;
    }
    if (bars->empty()) continue;
    hlog().info("Binance: свечи {}: {} шт. ({} с)", sym, bars->size(), secs);
    core::events::Candles ev;
    ev.symbol = sym;
    ev.candles = std::move(*bars);
    ev.period = secs;
    ev.source = source;
    // A failed send ends the job, as no later event could be delivered either.
    if (!shared.events.blocking_send(core::AdapterEvent(std::move(ev)))) return;
  }
}

rt::awaitable<void> recent_history_job(BinanceInstrument rec, uint64_t t_ms, rt::WatchReceiver<bool> stop,
                                       SessionHistoryShared shared, rt::BlockingPool* pool) {
  auto permit = co_await shared.slot->acquire();
  auto job = [rec, t_ms, stop, shared]() { recent_history_blocking(rec, t_ms, stop, shared); };
  try {
    // The exception is caught so that control still reaches the release below and the slot is
    // handed on.
    co_await pool->spawn(std::move(job));
  } catch (const std::exception& e) {
    hlog().warn("Binance: история сессии {}: задача упала: {}", rec.symbol, e.what());
  }
  permit.release();
}

void summary(const std::string& sym, const DayLevelsState& s) {
  hlog().info("Binance: история сессии {}: {} сделок, {} уровней, страниц {}{}", sym, s.trades, s.levels.size(),
              s.pages, s.complete ? ", полная" : ", неполная");
}

rt::awaitable<void> day_levels_loader(BinanceInstrument rec, uint64_t t_ms, rt::WatchReceiver<bool> stop,
                                      SessionHistoryShared shared, rt::AsyncClock* clock, rt::BlockingPool* pool) {
  const std::string sym = rec.symbol;
  const bool spot = shared.market == BinanceMarket::Spot;
  // Futures pause 750 ms after a page and 3 s after every 40th, so 40 pages spend at least 39 ×
  // 0.75 + 3 = 32.25 s waiting. Spot pauses only after every 120th page.
  const uint64_t portion = spot ? 120 : 40;
  const auto page_pause = spot ? std::chrono::milliseconds(0) : std::chrono::milliseconds(750);
  DayLevelsState state = day_levels_start(t_ms);
  hlog().info("Binance: история сессии {}: {}..{} мс, порциями по {}", sym, state.from, state.to, portion);
  auto agent = make_http_agent(30);
  if (!agent) {
    hlog().warn("Binance: история сессии {}: HTTP-агент не создан", sym);
    co_return;
  }
  const BinanceMarket market = shared.market;
  const core::MarketSource source = binance_source(market);
  uint64_t in_portion = 0, portion_no = 0;
  for (;;) {
    if (stop.borrow() || is_unsubscribed(shared, sym) || state.complete || state.done) {
      summary(sym, state);
      co_return;
    }
    // Taken anew for each page, which lets another symbol's job run between two pages of a long
    // day.
    auto permit = co_await shared.slot->acquire();
    HttpAgent a = *agent;
    struct StepOut {
      DayLevelsState st;
      std::optional<std::string> error;
    };
    // The state is moved into the step and comes back in StepOut, on errors too; until then
    // `state` must not be read.
    auto step = [a, rec, stop, shared, source, st = std::move(state)]() mutable -> StepOut {
      auto rows = fetch_agg_trades_page(a, shared.rest_base, rec.symbol, st.page_end);
      if (!rows) return {std::move(st), rows.error().message};
      st.pages += 1;
      if (rows->empty()) {
        st.done = true;
        return {std::move(st), std::nullopt};
      }
      auto keys = day_levels_apply_page(st, *rows, rec.qty_decimals);
      // Looked at again after the request, which can take long, so that levels of a symbol dropped
      // meanwhile are not published.
      if (stop.borrow() || is_unsubscribed(shared, rec.symbol)) {
        st.done = true;
        return {std::move(st), std::nullopt};
      }
      for (uint64_t k : keys) {
        // Only levels touched by this page are sent. Each key was inserted by
        // day_levels_apply_page, so the lookup adds nothing.
        if (!shared.events.blocking_send(level_event(rec.symbol, st.levels[k], source))) {
          st.done = true;
          return {std::move(st), std::nullopt};
        }
      }
      const uint64_t oldest = rows->front().time_ms;
      if (oldest <= st.from) {
        // `complete` means the walk got back to midnight; `done` means it ended for another
        // reason, such as a page of under 1000 rows, and the summary then reports the history as
        // incomplete.
        st.complete = true;
      } else if (rows->size() < 1000 || oldest >= st.page_end) {
        st.done = true;
      } else {
        st.page_end = oldest;
      }
      return {std::move(st), std::nullopt};
    };
    std::optional<StepOut> next;
    bool crashed = false;
    try {
      next = co_await pool->spawn(std::move(step));
    } catch (const std::exception& e) {
      hlog().warn("Binance: история сессии {}: задача упала: {}", sym, e.what());
      crashed = true;
    }
    // Released before the pauses below, so waiting does not hold up other history work.
    permit.release();
    // After a crash the moved-out state is lost, so there is no summary to log.
    if (crashed || !next) co_return;
    state = std::move(next->st);
    if (next->error) {
      hlog().warn("Binance: история сессии {}: {}", sym, *next->error);
      summary(sym, state);
      co_return;
    }
    if (state.complete || state.done) {
      summary(sym, state);
      co_return;
    }
    bool stopped = false;
    if (++in_portion >= portion) {
      in_portion = 0;
      ++portion_no;
      hlog().info("Binance: история сессии {}: порция {} — {} сделок, {} уровней, страниц {}", sym, portion_no,
                  state.trades, state.levels.size(), state.pages);
      stopped = co_await wait_or_stop(stop, *clock, std::chrono::seconds(3));
    } else if (page_pause.count() > 0) {
      stopped = co_await wait_or_stop(stop, *clock, page_pause);
    }
    if (stopped) {
      summary(sym, state);
      co_return;
    }
  }
}

}  // namespace

// The clock and the pool are passed on as pointers and must outlive both tasks; the other
// arguments are copied into them.
void spawn_session_history(rt::executor ex, const SessionHistoryShared& shared, const BinanceInstrument& record,
                           uint64_t t_ms, rt::WatchReceiver<bool> stop, rt::AsyncClock& clock, rt::BlockingPool& pool) {
  rt::spawn(ex, recent_history_job(record, t_ms, stop, shared, &pool));
  rt::spawn(ex, day_levels_loader(record, t_ms, stop, shared, &clock, &pool));
}

rt::awaitable<bool> wait_or_stop(rt::WatchReceiver<bool>& stop, rt::AsyncClock& clock, std::chrono::milliseconds d) {
  auto ex = co_await boost::asio::this_coro::executor;
  // Only the first tick, at now + d, matters; the 24-hour period just has to be some value, since
  // the timer dies with this call.
  rt::Interval timer(ex, clock, std::chrono::hours(24), rt::MissedTick::Skip, clock.now() + d);
  rt::Selectable* sources[] = {&stop, &timer};
  size_t which = co_await rt::select(sources);
  // Index 0 is the stop watch, by its place in `sources`. Its change is marked as seen, and the
  // result is true whatever the new value is.
  if (which == 0) {
    (void)stop.borrow_and_update();
    co_return true;
  }
  co_return false;
}

}  // namespace korvid::adapters::binance
