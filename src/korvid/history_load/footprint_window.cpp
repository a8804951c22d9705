#include "korvid/history_load/footprint_window.h"

#include <spdlog/spdlog.h>

#include "korvid/history_load/archive_download.h"
#include "korvid/history_load/fetch_locks.h"
#include "korvid/core/print_store.h"
#include "korvid/core/price.h"
#include "korvid/util/log.h"

namespace korvid::history_load {

namespace {

spdlog::logger& net_log() { return log::get(kNetworkLog); }

uint64_t ms_since(const Clock& clock, Instant start) {
  auto d = clock.now() - start;
  return static_cast<uint64_t>(std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count(), 0));
}

core::FootprintPrint to_footprint(const core::Print& p) {
  return {static_cast<uint64_t>(p.time), core::key_price(static_cast<uint64_t>(p.price)), p.qty, p.side};
}

bool in_any(uint64_t t, const std::vector<core::CoverRange>& gaps) {
  for (const auto& g : gaps) {
    if (t >= g.start && t < g.end) return true;
  }
  return false;
}

struct StoreScan {
  uint64_t rows = 0;  // stored prints outside the gaps, all added to the accumulator
  std::optional<uint64_t> first;
  bool unreadable = false;  // a day over the read budget: older prints of it were left unread
};

// Stored prints of [from, e) outside the gaps, day by day so no read holds more than a day.
StoreScan scan_store(const stdfs::path& dir, uint64_t budget, uint64_t from, uint64_t e,
                     const std::vector<core::CoverRange>& gaps, core::FootprintAccumulator& acc,
                     uint64_t* rows_in_gaps) {
  StoreScan scan;
  std::vector<core::FootprintPrint> batch;
  for (uint64_t d = from; d < e;) {
    const uint64_t next = std::min(e, d - d % kDay + kDay);
    core::PrintRead r = core::print_store_read(dir, d, next, budget);
    scan.unreadable = scan.unreadable || r.truncated;
    for (const core::Print& p : r.prints) {
      if (in_any(static_cast<uint64_t>(p.time), gaps)) {
        if (rows_in_gaps) ++*rows_in_gaps;
        continue;
      }
      ++scan.rows;
      if (!scan.first) scan.first = static_cast<uint64_t>(p.time);
      batch.push_back(to_footprint(p));
    }
    core::footprint_add_prints(acc, batch, kValueAreaPercent);
    batch.clear();
    d = next;
  }
  return scan;
}

SourceKind kind_of(uint64_t rest_pages, uint64_t archive_files) {
  if (rest_pages > 0 && archive_files > 0) return SourceKind::VenueAndArchive;
  if (rest_pages > 0) return SourceKind::Venue;
  if (archive_files > 0) return SourceKind::Archive;
  return SourceKind::Venue;
}

// Route 3 over the work's window: archive files, then REST pages for today.
void fetch_window(WindowWork& work) {
  const WindowInputs& in = work.in;
  auto cached = [&](std::string_view month) {
    if (!in.cache_dir) return false;
    std::error_code ec;
    return stdfs::exists(archive_cache_path(*in.cache_dir, in.source, in.symbol, in.market, month), ec);
  };
  const ArchivePlan plan = plan_archive_periods(in.from, in.to, in.now, cached);
  import_archive_periods(work, plan);
  if (!work.stopped && plan.recent) fetch_recent_trades(work, *plan.recent);
}

void take_counts(FootprintOutcome& out, const WindowWork& w) {
  out.prints += w.prints;
  out.rest_pages += w.rest_pages;
  out.archive_files += w.archive_files;
  out.failed_parts += w.failed_parts;
  out.live_day_cut = out.live_day_cut || w.live_day_cut;
  if (w.earliest) out.earliest = out.earliest ? std::min(*out.earliest, *w.earliest) : *w.earliest;
}

}  // namespace

std::string_view source_kind_text(SourceKind k) {
  switch (k) {
    case SourceKind::Session: return "сессия";
    case SourceKind::Venue: return "биржа";
    case SourceKind::Archive: return "архив";
    default: return "биржа + архив";
  }
}

FootprintOutcome footprint_window_task(const WindowInputs& in) {
  const Instant started = in.clock->now();
  const uint64_t e = std::min(in.to, in.now);
  const uint64_t today0 = in.now - in.now % kDay;
  FootprintOutcome out;
  std::unique_lock<std::mutex> window_lock;

  if (in.store_dir) {
    const Instant t0 = in.clock->now();
    auto gaps = core::print_store_gaps(*in.store_dir, in.from, e);
    if (!gaps.empty()) {
      // One fetching window per instrument: the gaps are read again under its lock, so a
      // stretch another job just fetched is not fetched and stored a second time.
      window_lock = lock_fetch_name("window:" + in.source + "/" + in.symbol);
      gaps = core::print_store_gaps(*in.store_dir, in.from, e);
    }
    // The percent is shown only once the venue is asked: a window on disk leaves it alone.
    WindowInputs quiet = in;
    quiet.progress = nullptr;
    WindowWork work(quiet);
    uint64_t rows_in_gaps = 0;
    StoreScan scan = scan_store(*in.store_dir, in.store_read_budget, in.from, e, gaps, work.acc, &rows_in_gaps);
    net_log().info("print store: {} {} {}s — read {} row(s) in {} ms, {} range(s) missing", in.source, in.symbol,
                   in.bucket, scan.rows + rows_in_gaps, ms_since(*in.clock, t0), gaps.size());
    if (scan.unreadable) {
      // The bars of such a day would miss its older prints although the covers vouch for
      // them: the whole window comes from the venue. The day cannot be rewritten whole
      // either, so the store keeps what it holds and nothing fetched is added to it.
      net_log().warn("print store: {} {} — a day of the window is too large to read whole, the venue is asked",
                     in.source, in.symbol);
      if (window_lock) window_lock.unlock();
      WindowInputs whole = in;
      whole.store_dir.reset();
      FootprintOutcome fetched = footprint_window_task(whole);
      fetched.elapsed_ms = ms_since(*in.clock, started);
      return fetched;
    }
    if (gaps.empty()) {
      net_log().info("print store: {} {} {}s — {} row(s) on disk, the venue is not asked", in.source, in.symbol,
                     in.bucket, scan.rows);
      out.earliest = scan.first;
      out.prints = scan.rows;
      out.bars = core::footprint_finish(std::move(work.acc), kValueAreaPercent);
      out.source = SourceKind::Archive;
      out.elapsed_ms = ms_since(*in.clock, started);
      return out;
    }
    if (scan.rows > 0) {
      // Stored and fetched prints go into one accumulator, so a bar across a gap edge holds
      // both sides, exactly as one pass over all prints would build it.
      if (!work.acc.bars.empty()) work.send_partial();
      out.earliest = scan.first;
      out.prints = scan.rows;
      const uint64_t span = e > in.from ? e - in.from : 0;
      uint64_t covered = span;
      for (const auto& g : gaps) covered -= std::min(covered, overlap(g, {in.from, e}));
      work.progress.shared = in.progress;
      progress_add_done(work.progress, covered);
      for (const auto& g : gaps) {
        WindowInputs sub = in;
        std::atomic<uint8_t> own_progress{0};
        sub.from = g.start;
        sub.to = g.end;
        sub.progress = &own_progress;
        WindowWork gap_work(sub, &work.acc);
        fetch_window(gap_work);  // a gap run never asks the store again
        take_counts(out, gap_work);
        if (gap_work.stopped) {
          out.bars.clear();
          out.stopped = true;
          out.source = SourceKind::Venue;
          out.elapsed_ms = ms_since(*in.clock, started);
          return out;
        }
        progress_add_done(work.progress, overlap(g, {in.from, e}));
        net_log().info("print store: {} {} {}s — filled the gap [{}..{})", in.source, in.symbol, in.bucket, g.start,
                       g.end);
      }
      progress_store(work.progress);
      out.bars = core::footprint_finish(std::move(work.acc), kValueAreaPercent);
      out.source = SourceKind::VenueAndArchive;
      core::seal_days_before(*in.store_dir, today0);
      out.elapsed_ms = ms_since(*in.clock, started);
      return out;
    }
  }

  WindowWork work(in);
  fetch_window(work);
  take_counts(out, work);
  out.elapsed_ms = ms_since(*in.clock, started);
  if (work.stopped) {
    out.stopped = true;
    out.source = SourceKind::Venue;
    return out;
  }
  out.bars = core::footprint_finish(std::move(work.acc), kValueAreaPercent);
  work.progress.done = work.progress.window_end - work.progress.window_start;
  work.progress.current.reset();
  progress_store(work.progress);
  out.source = kind_of(out.rest_pages, out.archive_files);
  if (in.store_dir) core::seal_days_before(*in.store_dir, today0);
  out.elapsed_ms = ms_since(*in.clock, started);
  return out;
}

}  // namespace korvid::history_load
