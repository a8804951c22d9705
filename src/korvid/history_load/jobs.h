// History jobs: each request runs on a thread of its own ("chart-history") and sends what it
// found back over one channel that the UI drains once per tick. The threads belong to a group
// their owner stops and joins; a job looks at the group's stop flag between its steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/core/history_candle.h"
#include "korvid/core/history_container.h"
#include "korvid/history_load/footprint_window.h"
#include "korvid/history_load/keys.h"
#include "korvid/history_load/rest_budget.h"
#include "korvid/history_load/sleeper.h"
#include "korvid/util/thread_group.h"

namespace korvid::history_load {

inline constexpr uint64_t kStoredCandlesRead = 20000;
inline constexpr uint64_t kChartPageCandles = 1000;
inline constexpr uint64_t kCheckPageCandles = 200;
inline constexpr uint64_t kRepairPages = 8;

// ---- requests ---------------------------------------------------------------------------------

struct JobHydrate {
  SeriesKey key;
  uint64_t interval_sec = 60;
  stdfs::path history_root;
};
struct JobChartPage {
  std::optional<uint64_t> end_sec;  // none: the latest page
  SeriesKey key;
  uint64_t interval_sec = 60;
  InstrumentRef instrument;
  uint8_t market = kMarketFutures;
};
struct JobCheckKey {
  SeriesKey key;
  uint64_t interval_sec = 60;
  InstrumentRef instrument;
  stdfs::path history_root;
  uint8_t market = kMarketFutures;
};
struct JobStartupCheck : JobCheckKey {};
struct JobSweepArchiveCache {
  stdfs::path dir;
  uint64_t max_part_age_h = 24;
};
struct JobScanSegments {
  stdfs::path history_root;
};
struct JobRepairCandles {
  stdfs::path history_root;
  std::string source;
  std::string symbol;
  InstrumentRef instrument;
  uint64_t interval_sec = 60;
  uint64_t first_sec = 0;  // inclusive
  uint64_t last_sec = 0;   // inclusive
  uint8_t market = kMarketFutures;
};
struct JobFootprintWindow {
  SeriesKey key;
  uint64_t interval_sec = 60;
  InstrumentRef instrument;
  stdfs::path scratch_dir;
  std::optional<stdfs::path> cache_dir;
  std::optional<stdfs::path> print_root;
  std::shared_ptr<std::atomic<uint8_t>> progress = std::make_shared<std::atomic<uint8_t>>(0);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  uint64_t from_sec = 0;
  uint64_t to_sec = kOpenEnd;
  uint64_t now_sec = 0;
  uint8_t market = kMarketFutures;
};
struct JobPrunePrintStore {
  stdfs::path dir;  // the history root
  uint64_t now_sec = 0;
  uint16_t keep_days = 90;
};

using HistoryJob = std::variant<JobHydrate, JobChartPage, JobCheckKey, JobStartupCheck, JobSweepArchiveCache,
                                JobScanSegments, JobRepairCandles, JobFootprintWindow, JobPrunePrintStore>;

// ---- results ----------------------------------------------------------------------------------

struct Hydrated {
  uint64_t ms = 0;
  SeriesKey key;
  uint64_t interval_sec = 0;
  core::CandleSeries series;
};
struct ChartPageResult {
  uint64_t ms = 0;
  SeriesKey key;
  uint64_t interval_sec = 0;
  std::vector<core::Candle> candles;  // empty on failure
  std::optional<std::string> error;
};
struct CheckVerdict {
  uint64_t ms = 0;
  SeriesKey key;
  uint64_t interval_sec = 0;
  std::optional<core::CandleComparison> comparison;  // none when the page failed
  std::optional<std::string> error;
};
struct StartupCheckResult {
  uint64_t ms = 0;
  SeriesKey key;
  uint64_t interval_sec = 0;
  core::CandleSeries series;
  std::vector<core::Candle> page;
  std::optional<std::string> error;
};
struct RepairPlan {
  std::vector<core::StoredRange> ranges;  // empty: a repair finished
};
// Partial bars carry their window, so they are spliced like the final answer.
struct FootprintPartial {
  SeriesKey key;
  uint64_t interval_sec = 0;
  uint64_t from_sec = 0;
  uint64_t to_sec = 0;
  std::vector<core::FootprintBar> bars;
};
struct FootprintWindowResult {
  SeriesKey key;
  uint64_t interval_sec = 0;
  uint64_t from_sec = 0;
  uint64_t to_sec = 0;
  FootprintOutcome outcome;
};

using HistoryResult = std::variant<Hydrated, ChartPageResult, CheckVerdict, StartupCheckResult, RepairPlan,
                                   FootprintPartial, FootprintWindowResult>;

// ---- channel ----------------------------------------------------------------------------------

// Unbounded, many senders, one receiver. A send fails only when the receiver is gone.
class HistoryChannel {
 public:
  struct State {
    std::mutex mutex;
    std::deque<HistoryResult> queue;  // guarded by mutex
    bool receiver_gone = false;       // guarded by mutex
  };
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) {}
    bool send(HistoryResult r) const;

   private:
    std::shared_ptr<State> state_;
  };
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    ~Receiver();
    // Never blocks.
    std::optional<HistoryResult> try_recv();

   private:
    std::shared_ptr<State> state_;
  };
};
using HistorySender = HistoryChannel::Sender;
using HistoryReceiver = HistoryChannel::Receiver;
std::pair<HistorySender, HistoryReceiver> history_channel();

// ---- running jobs -----------------------------------------------------------------------------

// The services a job uses: hosts, clock, sleeper, the venue's gate and the history budget.
struct JobEnv {
  adapters::binance::Endpoints endpoints;
  const Clock* clock = &system_clock();
  Sleeper* sleeper = &real_sleeper();
  adapters::binance::RateLimitGate* gate = nullptr;  // the process's gate when not set
  RestBudget* budget = nullptr;                       // the process's budget of the market when not set
  const std::atomic<bool>* stop = nullptr;            // set by the job's group: its owner is going
  bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
  static JobEnv from_environment();
};

// Starts a "chart-history" thread of `threads` for the job; a refused thread is logged once and
// the job dropped.
void spawn_history_job(HistoryJob job, HistorySender sender, ThreadGroup& threads);
void spawn_history_job(HistoryJob job, HistorySender sender, JobEnv env, ThreadGroup& threads);
// The job's body on the calling thread.
void run_history_job(HistoryJob job, const HistorySender& sender, const JobEnv& env);

// ---- bodies (each on its job's thread) ----------------------------------------------------------

void run_hydrate(const JobHydrate& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_chart_page(const JobChartPage& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_check_key(const JobCheckKey& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_startup_check(const JobStartupCheck& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_sweep_archive_cache(const JobSweepArchiveCache& job, const JobEnv& env);
void run_scan_segments(const JobScanSegments& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_repair_candles(const JobRepairCandles& job, const HistorySender& tx, const JobEnv& env, Instant started);
void run_footprint_window(const JobFootprintWindow& job, const HistorySender& tx, const JobEnv& env);
void run_prune_print_store(const JobPrunePrintStore& job, const JobEnv& env);

// One page of candles from the exchange: the latest `limit`, or those opening before `end`.
Result<std::vector<core::Candle>> fetch_candle_page(const JobEnv& env, uint8_t market, const InstrumentRef& instrument,
                                                    uint64_t interval_sec, uint64_t limit,
                                                    std::optional<uint64_t> end_sec);
// The footprint window summary line.
std::string footprint_window_summary(const JobFootprintWindow& job, const FootprintOutcome& out);

}  // namespace korvid::history_load
