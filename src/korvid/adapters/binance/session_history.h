// Session history of a newly subscribed symbol: the recent-history job (up to 10 hours of
// aggregated trades as earlier prints, then 1000 candles of seven intervals) and the
// day-levels loader (today's aggregated trades summed per price level). Both share one history
// slot per session so REST history paging never runs in parallel.
#pragma once

#include <absl/container/btree_map.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/pool.h"
#include "korvid/runtime/semaphore.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"
#include "korvid/util/result.h"

namespace korvid::adapters::binance {

struct SessionHistoryShared {
  explicit SessionHistoryShared(rt::Sender<core::AdapterEvent> tx) : events(std::move(tx)) {}
  rt::Sender<core::AdapterEvent> events;
  std::shared_ptr<rt::Semaphore> slot = std::make_shared<rt::Semaphore>(1);
  std::shared_ptr<std::mutex> unsub_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::set<std::string>> unsubscribed = std::make_shared<std::set<std::string>>();  // unsub_mutex
  BinanceMarket market = BinanceMarket::Futures;
  std::string rest_base;  // the market's REST base with its path prefix
};

void mark_unsubscribed(SessionHistoryShared& shared, const std::string& symbol);
bool is_unsubscribed(const SessionHistoryShared& shared, const std::string& symbol);

using AggPageFetch = std::function<Result<std::vector<AggTrade>>(uint64_t end_ms)>;

// Up to 40 pages back from t, oldest page first: the earlier prints of the last 10 hours.
Result<std::vector<core::TradePrint>> collect_last_trades(const AggPageFetch& fetch, uint64_t t_ms,
                                                          uint8_t qty_decimals);

struct DayLevel {
  double price = 0;
  uint64_t total = 0, sell = 0, buy = 0;
  uint32_t sell_count = 0, buy_count = 0;
};

struct DayLevelsState {
  absl::btree_map<uint64_t, DayLevel> levels;  // price key -> running totals
  std::optional<uint64_t> smallest_id;
  uint64_t from = 0, to = 0;  // [from, to) in ms
  uint64_t page_end = 0;
  uint64_t pages = 0, trades = 0;
  bool complete = false;
  bool done = false;
};

DayLevelsState day_levels_start(uint64_t t_ms);
// Applies one page; returns the price keys it touched, ascending, each once.
std::vector<uint64_t> day_levels_apply_page(DayLevelsState& s, const std::vector<AggTrade>& rows, uint8_t qty_decimals);

// Starts both tasks on the current executor (recent-history job first).
void spawn_session_history(rt::executor ex, const SessionHistoryShared& shared, const BinanceInstrument& record,
                           uint64_t t_ms, rt::WatchReceiver<bool> stop, rt::AsyncClock& clock, rt::BlockingPool& pool);

// True when the stop watch changed (or its sender went away) before `d` passed.
rt::awaitable<bool> wait_or_stop(rt::WatchReceiver<bool>& stop, rt::AsyncClock& clock, std::chrono::milliseconds d);

}  // namespace korvid::adapters::binance
