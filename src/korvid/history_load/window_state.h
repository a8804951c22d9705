// What a footprint window task works with: its inputs (the FootprintWindow job's fields and
// the services it uses) and the running state its archive and REST steps share.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/core/footprint_accumulator.h"
#include "korvid/history_load/archive_plan.h"
#include "korvid/history_load/keys.h"
#include "korvid/history_load/rest_budget.h"
#include "korvid/history_load/sleeper.h"
#include "korvid/core/print_day.h"

namespace korvid::history_load {

inline constexpr uint32_t kValueAreaPercent = 70;
inline constexpr size_t kFootprintBatch = 4096;
inline constexpr size_t kStoreBatch = 65536;

using PartialBars = std::function<void(const std::vector<core::FootprintBar>&)>;

struct WindowInputs {
  stdfs::path scratch_dir;
  std::optional<stdfs::path> cache_dir;  // archive mode "cache"
  std::string source;                    // "binance:futures" or "binance:spot"
  std::string symbol;
  uint8_t market = kMarketFutures;
  InstrumentRef instrument;
  uint64_t bucket = 60;
  uint64_t from = 0;
  uint64_t to = kOpenEnd;
  uint64_t now = 0;
  std::atomic<uint8_t>* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* stop = nullptr;  // the job's group is going: read as a cancel
  std::optional<stdfs::path> store_dir;  // the instrument's print store directory
  uint64_t store_read_budget = core::kPrintReadBudget;  // payload bytes of one day's read
  PartialBars on_partial;
  adapters::binance::Endpoints endpoints;
  const Clock* clock = &system_clock();
  Sleeper* sleeper = &real_sleeper();
  adapters::binance::RateLimitGate* gate = nullptr;  // the process's gate when not set
  RestBudget* budget = nullptr;                       // the process's budget of the market when not set
};

struct WindowWork {
  const WindowInputs& in;
  uint64_t effective_end = 0;
  uint64_t price_step = 0;
  WindowProgress progress;
  core::FootprintAccumulator own_acc;
  core::FootprintAccumulator& acc;  // own_acc, or the one a gap run shares with its window
  uint64_t archive_files = 0;
  uint64_t failed_parts = 0;
  uint64_t prints = 0;
  uint64_t rest_pages = 0;
  std::optional<uint64_t> earliest;
  bool stopped = false;
  bool live_day_cut = false;

  explicit WindowWork(const WindowInputs& inputs, core::FootprintAccumulator* shared = nullptr);
  WindowWork(const WindowWork&) = delete;
  WindowWork& operator=(const WindowWork&) = delete;
  bool cancelled() const {
    return (in.cancel != nullptr && in.cancel->load(std::memory_order_relaxed)) ||
           (in.stop != nullptr && in.stop->load(std::memory_order_relaxed));
  }
  void note_earliest(uint64_t t) { earliest = earliest ? std::min(*earliest, t) : t; }
  void send_partial() const;
};

// tick x 100000 rounded, 0 for a negative tick, saturating.
uint64_t store_price_step(double tick);

// The archive loop: every month, then every day of the plan.
void import_archive_periods(WindowWork& work, const ArchivePlan& plan);

inline constexpr uint64_t kRestPageRows = 1000;
inline constexpr uint64_t kRestPageBudget = 40;
inline constexpr uint64_t kThrottleWaitMax = 600;

// The recent part of the window from aggregated-trade pages, newest first.
void fetch_recent_trades(WindowWork& work, TimeSpan recent);

}  // namespace korvid::history_load
