/*
 * Runs history requests on threads of their own and carries the answers back through a
 * mutex-guarded queue. spawn_history_job moves the job, a sender and an environment into a new
 * thread, where run_history_job picks the body by the variant's type. Senders and the receiver
 * share one State through shared_ptr, so it lives until the last of them goes. The footprint body
 * copies job and environment into WindowInputs, passes partial bars on as they come and sends the
 * full outcome last.
 */
#include "korvid/history_load/jobs.h"

#include <spdlog/spdlog.h>

#include <system_error>

#include "korvid/history_load/archive_download.h"
#include "korvid/core/history_paths.h"
#include "korvid/util/log.h"
#include "korvid/util/overloaded.h"

namespace korvid::history_load {

// The flag is checked and the result queued under one lock, so nothing can enter the queue after
// the receiver has cleared it. On false the result is dropped.
bool HistoryChannel::Sender::send(HistoryResult r) const {
  std::lock_guard g(state_->mutex);
  if (state_->receiver_gone) return false;
  state_->queue.push_back(std::move(r));
  return true;
}

HistoryChannel::Receiver::~Receiver() {
  // A moved-from receiver has a null state_ and must not close the channel its successor now
  // reads.
  if (!state_) return;
  std::lock_guard g(state_->mutex);
  state_->receiver_gone = true;
  state_->queue.clear();
}

// Takes the oldest result first, so a window's partial bars come out before its final answer. A
// moved-from receiver must not be polled, as state_ is null.
std::optional<HistoryResult> HistoryChannel::Receiver::try_recv() {
  std::lock_guard g(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  HistoryResult r = std::move(state_->queue.front());
  state_->queue.pop_front();
  return r;
}

std::pair<HistorySender, HistoryReceiver> history_channel() {
  auto state = std::make_shared<HistoryChannel::State>();
  return {HistorySender(state), HistoryReceiver(state)};
}

JobEnv JobEnv::from_environment() {
  JobEnv env;
  // Only the endpoints are filled in; gate, budget and stop stay null, and clock and sleeper keep
  // their defaults.
  env.endpoints = adapters::binance::endpoints_from_environment();
  return env;
}

void spawn_history_job(HistoryJob job, HistorySender sender, ThreadGroup& threads) {
  spawn_history_job(std::move(job), std::move(sender), JobEnv::from_environment(), threads);
}

void spawn_history_job(HistoryJob job, HistorySender sender, JobEnv env, ThreadGroup& threads) {
  try {
    threads.start("chart-history", [job = std::move(job), sender = std::move(sender),
                                    env = std::move(env)](const std::atomic<bool>& stop) mutable {
      // Replaces any stop flag the caller had set in env. The lambda is mutable for this and for
      // moving the job out.
      env.stop = &stop;
      run_history_job(std::move(job), sender, env);
    });
  } catch (const std::system_error& e) {
    // A dropped job sends no result, so this warning is its only trace.
    log::get(kHistoryLog).warn("chart history: cannot spawn a history job: {}", e.what());
  }
}

void run_history_job(HistoryJob job, const HistorySender& sender, const JobEnv& env) {
  const Instant started = env.clock->now();
  // JobStartupCheck derives from JobCheckKey, yet its own lambda wins as the exact match; without
  // that lambda it would silently run as a key check.
  std::visit(overloaded{
                 [&](const JobHydrate& j) { run_hydrate(j, sender, env, started); },
                 [&](const JobChartPage& j) { run_chart_page(j, sender, env, started); },
                 [&](const JobStartupCheck& j) { run_startup_check(j, sender, env, started); },
                 [&](const JobCheckKey& j) { run_check_key(j, sender, env, started); },
                 [&](const JobSweepArchiveCache& j) { run_sweep_archive_cache(j, env); },
                 [&](const JobScanSegments& j) { run_scan_segments(j, sender, env, started); },
                 [&](const JobRepairCandles& j) { run_repair_candles(j, sender, env, started); },
                 [&](const JobFootprintWindow& j) { run_footprint_window(j, sender, env); },
                 [&](const JobPrunePrintStore& j) { run_prune_print_store(j, env); },
             },
             job);
}

std::string footprint_window_summary(const JobFootprintWindow& job, const FootprintOutcome& out) {
  const std::string cut = out.live_day_cut ? ", the live day was cut by the page budget" : "";
  const std::string failed = out.failed_parts > 0 ? fmt::format(", {} part(s) failed", out.failed_parts) : "";
  const std::string stopped = out.stopped ? ", stopped by the reader" : "";
  return fmt::format("footprint window: {} {} {}s — {} print(s), {} rest page(s), {} archive file(s) -> {} bar(s) of "
                     "[{}..{}){}{}{} ({} ms) source={}",
                     job.key.source, job.key.symbol, job.interval_sec, out.prints, out.rest_pages, out.archive_files,
                     out.bars.size(), job.from_sec, job.to_sec, cut, failed, stopped, out.elapsed_ms,
                     source_kind_text(out.source));
}

void run_footprint_window(const JobFootprintWindow& job, const HistorySender& tx, const JobEnv& env) {
  WindowInputs in;
  in.scratch_dir = job.scratch_dir;
  in.cache_dir = job.cache_dir;
  in.source = job.key.source;
  in.symbol = job.key.symbol;
  in.market = job.market;
  in.instrument = job.instrument;
  in.bucket = job.interval_sec;
  in.from = job.from_sec;
  in.to = job.to_sec;
  in.now = job.now_sec;
  // Borrowed pointers: the job's shared_ptrs keep both atomics alive until the task returns.
  in.progress = job.progress.get();
  in.cancel = job.cancel.get();
  // Without a print root store_dir stays empty, and the task fetches the whole window without
  // reading the store.
  if (job.print_root) in.store_dir = core::history_instrument_dir(*job.print_root, job.key.source, job.key.symbol);
  in.endpoints = env.endpoints;
  in.clock = env.clock;
  in.sleeper = env.sleeper;
  in.gate = env.gate;
  in.budget = env.budget;
  in.stop = env.stop;
  // Captures by reference, so it is valid only during this call. A failed send is ignored and
  // doesn't end the fetch.
  in.on_partial = [&](const std::vector<core::FootprintBar>& bars) {
    (void)tx.send(FootprintPartial{job.key, job.interval_sec, job.from_sec, job.to_sec, bars});
  };
  FootprintOutcome out = footprint_window_task(in);
  auto& logger = log::get(kHistoryLog);
  // The summary must be built before the send below, which moves out away.
  if (logger.should_log(spdlog::level::info)) logger.info("{}", footprint_window_summary(job, out));
  (void)tx.send(FootprintWindowResult{job.key, job.interval_sec, job.from_sec, job.to_sec, std::move(out)});
}

}  // namespace korvid::history_load
