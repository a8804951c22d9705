// History back-fill of one bridge connection: the reader's own buffers of earlier trades (D)
// and bridge candles (K), and their flushes as batch events. Not shared; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/adapters/quik/parser_quote.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/core/bars.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/util/clock.h"

namespace korvid::adapters::quik {

inline constexpr size_t kHistoryFlushRows = 20000;
inline constexpr uint64_t kHistorySeriesMaxBars = 2000;
inline constexpr auto kHistoryQuiet = std::chrono::milliseconds(75);
inline constexpr auto kFlushIdle = std::chrono::hours(1);
inline constexpr auto kHistorySummaryEvery = std::chrono::seconds(2);

// (symbol, interval) -> open time -> candle.
struct CandleSetBuffer {
  std::map<std::pair<std::string, uint64_t>, std::map<uint64_t, core::Bar>> sets;
  bool empty() const { return sets.empty(); }
};

struct CandleSet {
  std::string symbol;
  uint64_t interval = 0;
  std::vector<core::Bar> candles;  // ascending open time
};

// A later candle with the same open time replaces the earlier one.
void candle_buffer_upsert(CandleSetBuffer& b, const BridgeCandle& c);
std::vector<CandleSet> candle_buffer_drain(CandleSetBuffer& b);

struct HistoryBuffer {
  std::map<std::string, std::vector<core::TradePrint>> prints;  // arrival order per symbol
  uint64_t rows = 0;                                            // D records since the last flush
  std::map<std::string, core::BarSeries> series;                // 60 s, at most 2000 closed bars
};

// An unknown side is stored as a buy.
void history_buffer_add(HistoryBuffer& b, const HistoryTrade& t);
std::vector<std::pair<std::string, std::vector<core::TradePrint>>> history_buffer_take_prints(HistoryBuffer& b);
std::vector<std::pair<std::string, std::vector<core::Bar>>> history_buffer_take_candles(HistoryBuffer& b);

struct HistorySummary {
  uint64_t rows = 0, batches = 0, trades = 0, sets = 0;
  std::optional<Instant> first;  // first flush counted since the last summary line
};

// Logs the summary line when 2 s or more passed since the first counted flush.
void history_summary_tick(HistorySummary& s, uint64_t connection_id, Instant now);

// The history flush: print batches and 60 s candle sets of a Ready connection, or the
// buffered history dropped for one that is not ready. Waits for room in the channel.
rt::awaitable<void> flush_history(uint64_t connection_id, HistoryBuffer& b, HistorySummary& summary,
                                  QuikStoreState& store, rt::Sender<core::AdapterEvent>& events, const Clock& clock);
// The candle flush of the timer: sets of a Ready connection go, otherwise they wait.
rt::awaitable<void> flush_candles(uint64_t connection_id, CandleSetBuffer& b, QuikStoreState& store,
                                  rt::Sender<core::AdapterEvent>& events);

}  // namespace korvid::adapters::quik
