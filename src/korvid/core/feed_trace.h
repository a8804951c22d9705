// Feed statistics (switched on by ZELK_FEED_LOG): per feed and symbol, depth diffs received,
// applied and skipped and print counts with their lag. Owned by the core loop alone; no locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

namespace korvid::core {

struct FeedCounters {
  uint64_t depth_pages = 0;
  uint64_t depth_applied = 0;
  uint64_t depth_skipped = 0;
  uint64_t last_update_id = 0;
  uint64_t depth_lag_sum_ms = 0;
  uint64_t depth_lag_max_ms = 0;
  uint64_t depth_lag_samples = 0;
  uint64_t trades = 0;
  uint64_t trade_lag_sum_ms = 0;
  uint64_t trade_lag_max_ms = 0;
  uint64_t trade_lag_samples = 0;
};

struct FeedTrace {
  bool enabled = false;
  bool started = false;
  uint64_t last_report_second = 0;
  absl::flat_hash_map<std::pair<std::string, std::string>, FeedCounters> counters;  // (feed, symbol)
};

// Whether a ZELK_FEED_LOG value switches the statistics on: "true", "TRUE", "True" or "1".
bool feed_log_switch(std::optional<std::string_view> value);
// Reads ZELK_FEED_LOG from the environment.
FeedTrace feed_trace_new();

FeedCounters& feed_trace_entry(FeedTrace& trace, std::string_view feed, std::string_view symbol);
// Nothing, or the lines of every pair counted since the previous report (the list may be empty).
std::optional<std::vector<std::string>> feed_trace_report(FeedTrace& trace, uint64_t now_second);

// now_ms: the system clock in Unix milliseconds at the moment of recording.
void feed_record_depth(FeedCounters& c, bool changed, uint64_t final_id, uint64_t event_time_ms, uint64_t now_ms);
void feed_record_trade(FeedCounters& c, uint64_t time, uint16_t millis, uint64_t now_ms);

}  // namespace korvid::core
