/*
 * Keeps running counts and lags per feed and symbol pair and turns them into sorted text lines at
 * most once per second value. The caller fetches a pair's counters with feed_trace_entry and
 * passes them to the feed_record functions, which do not look at the enabled flag. Only
 * feed_trace_report checks it, and a report also empties the map, so each report covers the time
 * since the one before.
 */
#include "korvid/core/feed_trace.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::core {

bool feed_log_switch(std::optional<std::string_view> value) {
  if (!value || !utf8::is_valid(*value)) return false;
  return *value == "true" || *value == "TRUE" || *value == "True" || *value == "1";
}

FeedTrace feed_trace_new() {
  FeedTrace t;
  const char* v = std::getenv("ZELK_FEED_LOG");
  t.enabled = feed_log_switch(v ? std::optional<std::string_view>(v) : std::nullopt);
  return t;
}

FeedCounters& feed_trace_entry(FeedTrace& trace, std::string_view feed, std::string_view symbol) {
  // A pair seen for the first time starts with zeroed counters. The reference must be used before
  // the next new pair is added, because a flat_hash_map moves its values when it grows.
  return trace.counters[std::make_pair(std::string(feed), std::string(symbol))];
}

namespace {

void add_lag(uint64_t event_ms, uint64_t now_ms, uint64_t& sum, uint64_t& max, uint64_t& samples) {
  // An event stamped ahead of the local clock gives lag 0, yet still counts as a sample and lowers
  // the average.
  const uint64_t lag = sat_sub(now_ms, event_ms);
  sum = sat_add(sum, lag);
  samples += 1;
  max = std::max(max, lag);
}

std::string lag_text(uint64_t sum, uint64_t max, uint64_t samples) {
  if (samples == 0) return "-";
  return fmt::format("avg{:.1f}/max{}", static_cast<double>(sum) / static_cast<double>(samples), max);
}

}  // namespace

void feed_record_depth(FeedCounters& c, bool changed, uint64_t final_id, uint64_t event_time_ms, uint64_t now_ms) {
  c.depth_pages += 1;
  if (changed) {
    c.depth_applied += 1;
  } else {
    c.depth_skipped += 1;
  }
  c.last_update_id = std::max(c.last_update_id, final_id);
  if (event_time_ms != 0) add_lag(event_time_ms, now_ms, c.depth_lag_sum_ms, c.depth_lag_max_ms, c.depth_lag_samples);
}

void feed_record_trade(FeedCounters& c, uint64_t time, uint16_t millis, uint64_t now_ms) {
  c.trades += 1;
  // Time 12 with millis 345 gives 12345; at now_ms 12400 the lag is 55.
  const uint64_t event_ms = sat_add(sat_mul<uint64_t>(time, 1000), uint64_t{millis});
  if (event_ms != 0) add_lag(event_ms, now_ms, c.trade_lag_sum_ms, c.trade_lag_max_ms, c.trade_lag_samples);
}

std::optional<std::vector<std::string>> feed_trace_report(FeedTrace& trace, uint64_t now_second) {
  if (!trace.enabled) return std::nullopt;
  // The first call only sets the starting second: started at 100, the earliest report comes at
  // 101.
  if (!trace.started) {
    trace.started = true;
    trace.last_report_second = now_second;
    return std::nullopt;
  }
  if (now_second <= trace.last_report_second) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(trace.counters.size());
  // Keys are copied first because the loop below extracts entries from the map, which must not
  // happen while iterating over it.
  for (const auto& [k, _] : trace.counters) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> lines;
  lines.reserve(keys.size());
  for (const auto& k : keys) {
    auto node = trace.counters.extract(k);
    const FeedCounters& c = node.mapped();
    lines.push_back(
        fmt::format("feed {} ({}): depth pages={} applied={} skipped={} u={} lag_ms={} | trades={} lag_ms={}", k.second,
                    k.first, c.depth_pages, c.depth_applied, c.depth_skipped, c.last_update_id,
                    lag_text(c.depth_lag_sum_ms, c.depth_lag_max_ms, c.depth_lag_samples), c.trades,
                    lag_text(c.trade_lag_sum_ms, c.trade_lag_max_ms, c.trade_lag_samples)));
  }
  trace.counters = {};  // releases the memory of the reported pairs
  trace.last_report_second = now_second;
  return lines;
}

}  // namespace korvid::core
