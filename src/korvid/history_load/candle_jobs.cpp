// Candle jobs: reading the candle store, exchange pages, the check against the exchange, the
// segment scan and the repair of damaged candle ranges.
#include <spdlog/spdlog.h>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/history_load/archive_download.h"
#include "korvid/history_load/jobs.h"
#include "korvid/history_load/archive_reader.h"
#include "korvid/core/history_paths.h"
#include "korvid/core/history_segment.h"
#include "korvid/core/history_store_io.h"
#include "korvid/util/civil_date.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::history_load {

namespace {

// Elapsed time is cut to whole milliseconds, and a negative difference becomes 0. Without the
// clamp, -5 cast to unsigned would be reported as an enormous duration.
uint64_t ms_since(const JobEnv& env, Instant started) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(env.clock->now() - started).count();
  return static_cast<uint64_t>(std::max<int64_t>(d, 0));
}

// Hydrate, the key check and the startup check share this read and its limit, so all three work on
// the same stretch of the store.
core::CandleSeries read_stored(const stdfs::path& root, const SeriesKey& key, uint64_t interval) {
  return core::history_read_candles(root, key.source, key.symbol, interval, kStoredCandlesRead);
}

// The initializer is positional, so its order must follow the fields of Candle. Two swapped prices
// would still compile.
core::Candle candle_of(const core::Bar& b) { return {b.time, b.open, b.high, b.low, b.close, b.volume, b.trades}; }

// Gives the jobs an optional text to put in their result message: nothing on success, a copy of
// the error's message otherwise.
std::optional<std::string> error_of(const Result<std::vector<core::Candle>>& r) {
  if (r) return std::nullopt;
  return r.error().message;
}

// Month of a candle, for one segment block per month.
int64_t month_index(uint64_t t) {
  // `t` is in seconds and 86400 of them make a day. Counting year * 12 + month keeps equal months
  // of different years apart: December 2024 gives 24300 and January 2025 gives 24301.
  CivilDate d = civil_from_days(static_cast<int64_t>(t / 86400));
  return d.year * 12 + static_cast<int64_t>(d.month);
}

// Appends the candles as they are, one block per month: the repaired range goes in whether
// or not the index says it is stored (its blocks are the damaged ones), and salvage then
// drops the damaged blocks.
Status append_unfiltered(const stdfs::path& dir, const core::CandleSeries& series) {
  size_t i = 0;
  const auto& c = series.candles;
  while (i < c.size()) {
    // Only neighbouring candles are grouped, so the series must be in time order for front and
    // back to be the ends of the block's range. The candle at `i` matches its own month, so each
    // group holds at least one candle and the outer loop advances. An empty series writes nothing
    // and succeeds.
    size_t j = i;
    const int64_t m = month_index(c[i].time);
    while (j < c.size() && month_index(c[j].time) == m) ++j;
    std::span<const core::Candle> group(c.data() + i, j - i);
    auto r = core::segment_append_block(dir, core::SegmentKind::Candles, static_cast<uint32_t>(series.interval),
                                        group.front().time, group.back().time, core::encode_candle_payload(group));
    // Blocks of earlier months are already appended when a later one fails; they are not taken
    // back here.
    if (!r) return r.error();
    i = j;
  }
  return {};
}

}  // namespace

// Fetches one page of candles and converts it, blocking for the budget and the request. Every
// failure comes back as an error: a refused symbol, no agent, a stop, the request itself or an
// unparsable body. An empty page is a success with no candles.
Result<std::vector<core::Candle>> fetch_candle_page(const JobEnv& env, uint8_t market, const InstrumentRef& instrument,
                                                    uint64_t interval_sec, uint64_t limit,
                                                    std::optional<uint64_t> end_sec) {
  namespace bn = adapters::binance;
  // Tested first, so a refused symbol never reaches a URL and costs no budget.
  if (Status ok = bn::check_request_symbol(instrument.venue_symbol); !ok) return ok.error();
  auto agent = bn::make_http_agent(30);
  if (!agent) return agent.error();
  // Any market value other than kMarketFutures is treated as spot.
  const auto m = market == kMarketFutures ? adapters::BinanceMarket::Futures : adapters::BinanceMarket::Spot;
  const std::string base = env.endpoints.rest_base(m);
  const std::string url = end_sec ? bn::binance_klines_url_until(base, instrument.venue_symbol, interval_sec, *end_sec, limit)
                                  : bn::binance_klines_url(base, instrument.venue_symbol, interval_sec, limit);
  // A budget or gate set in the environment replaces the shared one, for the budget the one kept
  // per market.
  RestBudget& budget = env.budget ? *env.budget : history_rest_budget(market);
  // The weight depends on the page size asked for and is taken before the request goes out. A
  // false answer is passed on as a cancelled read, with nothing sent.
  if (!budget.take(klines_weight(limit), *env.clock, *env.sleeper, env.stop)) return cancelled_error();
  auto body = bn::binance_rest_get(*agent, url, env.gate ? *env.gate : bn::rate_limit_gate());
  if (!body) return body.error();
  bn::BinanceInstrument bi;
  bi.symbol = instrument.venue_symbol;
  bi.tick_size = instrument.tick_size;
  bi.price_decimals = instrument.price_decimals;
  bi.qty_decimals = instrument.qty_decimals;
  auto bars = bn::parse_klines_page(*body, bi);
  if (!bars) return bars.error();
  std::vector<core::Candle> out;
  out.reserve(bars->size());
  for (const auto& b : *bars) out.push_back(candle_of(b));
  return out;
}

void run_hydrate(const JobHydrate& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  core::CandleSeries series = read_stored(job.history_root, job.key, job.interval_sec);
  (void)tx.send(Hydrated{ms_since(env, started), job.key, job.interval_sec, std::move(series)});
}

void run_chart_page(const JobChartPage& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  auto page = fetch_candle_page(env, job.market, job.instrument, job.interval_sec, kChartPageCandles, job.end_sec);
  // An empty candle list alone is ambiguous: with no error text the venue had no candles, with one
  // the fetch failed.
  auto err = error_of(page);
  (void)tx.send(ChartPageResult{ms_since(env, started), job.key, job.interval_sec,
                                page ? std::move(*page) : std::vector<core::Candle>{}, std::move(err)});
}

void run_check_key(const JobCheckKey& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  core::CandleSeries stored = read_stored(job.history_root, job.key, job.interval_sec);
  auto page = fetch_candle_page(env, job.market, job.instrument, job.interval_sec, kCheckPageCandles, std::nullopt);
  // Taken before the comparison, so the reported time covers the store read and the fetch only.
  const uint64_t ms = ms_since(env, started);
  CheckVerdict v{ms, job.key, job.interval_sec, std::nullopt, error_of(page)};
  // The comparison needs wall-clock seconds to set against candle times, hence system_now() and
  // not the now() used for durations. After a failed fetch it stays unset and the error text is
  // filled.
  if (page) v.comparison = core::compare_closed_candles(stored, *page, unix_seconds(env.clock->system_now()));
  (void)tx.send(std::move(v));
}

// Sends both sides uncompared. The stored candles go out even when the fetch fails, so the
// receiver still has them to use.
void run_startup_check(const JobStartupCheck& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  core::CandleSeries stored = read_stored(job.history_root, job.key, job.interval_sec);
  auto page = fetch_candle_page(env, job.market, job.instrument, job.interval_sec, kCheckPageCandles, std::nullopt);
  auto err = error_of(page);
  (void)tx.send(StartupCheckResult{ms_since(env, started), job.key, job.interval_sec, std::move(stored),
                                   page ? std::move(*page) : std::vector<core::Candle>{}, std::move(err)});
}

void run_scan_segments(const JobScanSegments& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  auto& logger = log::get(kHistoryLog);
  const core::SegmentScanTotals t = core::history_scan_segments(job.history_root);
  const uint64_t ms = ms_since(env, started);
  if (t.unreadable > 0) {
    logger.warn("check data: segments — {} of {} block(s) damaged in {} store(s), {} damaged day(s) ({} ms)",
                t.unreadable, t.blocks, t.stores, t.damaged_days, ms);
  } else {
    logger.info("check data: segments clean — {} block(s) in {} store(s) ({} ms)", t.blocks, t.stores, ms);
  }
  std::vector<core::StoredRange> ranges = core::history_damaged_ranges(job.history_root);
  if (!ranges.empty()) {
    size_t candles = 0;
    // Whatever is not a candle range is counted as depth: 5 ranges with 3 of candles log 3
    // refetchable and 2 permanent.
    for (const auto& r : ranges) candles += r.candles ? 1 : 0;
    logger.warn("check data: repair plan — {} candle range(s) refetchable, {} depth range(s) permanent", candles,
                ranges.size() - candles);
    for (const auto& r : ranges) {
      if (r.candles) continue;
      logger.warn("check data: {} {} stays lost for {}..={} — the book is never recorded (U-136)", r.symbol, r.name,
                  r.first, r.last);
    }
  }
  (void)tx.send(RepairPlan{std::move(ranges)});
}

// Pages backwards from the end of the damaged range, merges the pages into one series, appends it
// and then salvages the store. Every ending except a stop sends an empty RepairPlan; a stop sends
// nothing.
void run_repair_candles(const JobRepairCandles& job, const HistorySender& tx, const JobEnv& env, Instant started) {
  auto& logger = log::get(kNetworkLog);
  std::vector<core::Candle> fetched;
  uint64_t pages = 0;
  std::optional<std::string> failure;
  // The first bound lies one interval past the last damaged candle: last 7200 with interval 3600
  // gives 10800.
  uint64_t end = sat_add<uint64_t>(job.last_sec, job.interval_sec);
  while (pages < kRepairPages) {
    if (env.stopped()) return;  // nothing stored: the next start plans the repair again
    auto page = fetch_candle_page(env, job.market, job.instrument, job.interval_sec, kChartPageCandles, end);
    if (!page) {
      failure = page.error().message;
      break;
    }
    if (page->empty()) break;
    fetched.insert(fetched.end(), page->begin(), page->end());
    ++pages;
    // The minimum is searched for, so the paging does not depend on the order of candles within a
    // page.
    uint64_t oldest = page->front().time;
    for (const auto& c : *page) oldest = std::min(oldest, c.time);
    if (oldest <= job.first_sec) break;
    // The next page ends where this one began. Pages therefore arrive newest first, and `fetched`
    // as a whole is not in time order.
    end = oldest;
  }
  // A stop during a fetch leaves the loop as an ordinary failure. This test catches it before
  // anything is logged or stored.
  if (env.stopped()) return;
  const uint64_t ms = ms_since(env, started);
  if (fetched.empty()) {
    logger.warn("check data: cannot repair {} {} {}s {}..={} — the venue served nothing ({})", job.source, job.symbol,
                job.interval_sec, job.first_sec, job.last_sec, failure.value_or("empty page"));
    (void)tx.send(RepairPlan{});
    return;
  }
  // An interval of 0 is raised to 1 for the series.
  core::CandleSeries series = core::candle_series_new(job.symbol, std::max<uint64_t>(job.interval_sec, 1), core::kSeriesMaxLen);
  uint64_t newest = 0;
  // The merge bound comes from the fetched data, not the clock: one interval past the newest
  // candle.
  for (const auto& c : fetched) newest = std::max(newest, c.time);
  (void)core::history_merge_bars(series, fetched, sat_add<uint64_t>(newest, series.interval));
  const stdfs::path dir = core::history_instrument_dir(job.history_root, job.source, job.symbol);
  // The append must come before the salvage. If it fails, the job returns with the damaged blocks
  // still in place, so a later scan can find the range again.
  if (Status st = append_unfiltered(dir, series); !st) {
    logger.warn("check data: cannot store the repair of {} {} {}s: {}", job.source, job.symbol, job.interval_sec,
                st.error().message);
    (void)tx.send(RepairPlan{});
    return;
  }
  auto salvaged = core::segment_salvage(dir, core::SegmentKind::Candles);
  const uint64_t dropped = salvaged ? salvaged->dropped : 0;
  logger.info("check data: repaired {} {} {}s — {} candle(s) for {}..={} in {} page(s), {} damaged block(s) dropped ({} ms)",
              job.source, job.symbol, job.interval_sec, series.candles.size(), job.first_sec, job.last_sec, pages,
              dropped, ms);
  (void)tx.send(RepairPlan{});
}

}  // namespace korvid::history_load
