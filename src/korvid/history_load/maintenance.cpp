// Housekeeping jobs of the first resume: the archive scratch directory is swept and print
// days past their keep time are pruned.
#include <spdlog/spdlog.h>

#include <vector>

#include "korvid/history_load/archive_download.h"
#include "korvid/history_load/jobs.h"
#include "korvid/core/print_store.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::history_load {

namespace {

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only the directory the application downloads into is ever swept: "<...>/cache/archive".
bool sweepable(const stdfs::path& dir) {
  // Only the last two names are compared, as text: a path with a trailing separator has an empty
  // filename and is refused.
  return dir.filename() == "archive" && dir.parent_path().filename() == "cache";
}

}  // namespace

// Walks the tree with an explicit stack instead of recursion, so a directory that cannot be read
// is logged and skipped while the others are still swept.
void run_sweep_archive_cache(const JobSweepArchiveCache& job, const JobEnv& env) {
  auto& net = log::get(kNetworkLog);
  const SystemTime now = env.clock->system_now();
  // Both steps saturate: an enormous age in hours becomes INT64_MAX seconds, so no part counts as
  // old, where a wrapped product could make fresh parts look old.
  const int64_t max_age = static_cast<int64_t>(std::min<uint64_t>(sat_mul<uint64_t>(job.max_part_age_h, 3600), INT64_MAX));
  std::error_code ec;
  if (!stdfs::is_directory(job.dir, ec)) return;
  if (!sweepable(job.dir)) {
    net.warn("archive cache: {} is not an archive cache directory, not swept", job.dir.string());
    return;
  }
  // A clock before the epoch gives no usable ages; then only .zip files are removed.
  const bool now_ok = now >= SystemTime{};
  uint64_t removed = 0, bytes = 0;
  std::vector<stdfs::path> stack{job.dir};
  while (!stack.empty()) {
    stdfs::path d = std::move(stack.back());
    stack.pop_back();
    stdfs::directory_iterator it(d, ec);
    if (ec) {
      net.warn("archive cache: cannot read {}: {}", d.string(), ec.message());
      continue;
    }
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
      if (ec || env.stopped()) break;
      const stdfs::directory_entry& e = *it;
      std::error_code eec;
      // A link to a directory is not descended into, so links cannot lead the walk out of the tree
      // or into a loop; it is handled below like a file, and removing it takes the link itself.
      if (e.is_directory(eec) && !e.is_symlink(eec)) {
        stack.push_back(e.path());
        continue;
      }
      const std::string name = e.path().filename().string();
      bool old = false;
      auto wt = e.last_write_time(eec);
      if (!eec && now_ok) {
        const auto written = std::chrono::time_point_cast<SystemTime::duration>(std::chrono::file_clock::to_sys(wt));
        if (written >= SystemTime{}) {
          const int64_t age = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
          // A write time in the future counts as age 0. With max_part_age_h = 24 the limit is
          // 86400 s: a part aged 86400 s stays, one aged 86401 s goes.
          old = std::max<int64_t>(age, 0) > max_age;
        }
      }
      if (!ends_with(name, ".zip") && !old) continue;
      // Read before the removal, since the size cannot be asked afterwards; a failed read counts
      // as 0 bytes.
      const uint64_t size = e.is_symlink(eec) ? 0 : e.file_size(eec);
      std::error_code rec;
      // False without an error means the file was already gone; it is still counted as removed.
      if (!stdfs::remove(e.path(), rec) && rec) {
        net.warn("archive cache: cannot remove {}: {}", e.path().string(), rec.message());
        continue;
      }
      ++removed;
      bytes = sat_add<uint64_t>(bytes, eec ? 0 : size);
    }
  }
  if (removed > 0) {
    log::get(kHistoryLog)
        .info("archive cache: swept {} file(s), {} B (parts older than {} h, every .zip)", removed, bytes,
              job.max_part_age_h);
  }
}

void run_prune_print_store(const JobPrunePrintStore& job, const JobEnv& env) {
  // Day files are deleted only under a history root.
  if (job.dir.filename() != "history") return;
  std::error_code ec;
  if (!stdfs::is_directory(job.dir, ec)) return;
  const core::PruneCounts c = core::print_store_prune(job.dir, job.now_sec, job.keep_days, env.stop);
  auto& logger = log::get(kHistoryLog);
  if (c.days_deleted > 0) logger.info("print store: pruned {} day file(s) older than {} day(s)", c.days_deleted, job.keep_days);
  if (c.leftovers > 0) logger.info("print store: {} rewrite leftover(s) answered", c.leftovers);
}

}  // namespace korvid::history_load
