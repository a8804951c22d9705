/*
 * Removes the prints of a time span from stored day files, one day at a time: the day is locked,
 * read whole, filtered in memory, and then rewritten, deleted or left alone. An error stops at
 * that day; earlier days stay changed.
 */
#include "korvid/history_load/store_span.h"

#include <algorithm>
#include <vector>

#include "korvid/core/print_codec.h"
#include "korvid/core/print_store.h"
#include "korvid/util/fileio.h"
#include "korvid/util/fnv.h"

namespace korvid::history_load {

Status print_store_clear_span(const std::filesystem::path& dir, std::string_view source, std::string_view symbol,
                              uint64_t price_step, core::TimeSpan span) {
  if (span.start >= span.end) return {};
  if (core::print_store_read(dir, span.start, span.end).prints.empty()) return {};
  for (uint64_t day = span.start - span.start % core::kDaySeconds; day < span.end; day += core::kDaySeconds) {
    const uint64_t day_end = day + core::kDaySeconds;
    const auto path = core::day_file_path(dir, day);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Held from before the read until the day is rewritten, so a writer taking the same lock
    // cannot add prints that the rewrite would lose.
    auto lock = core::DayLock::take(path);
    if (!lock) return lock.error();
    auto blocks = core::read_day_blocks(dir, day, day_end, core::kPrintReadBudget);
    // Rewriting from a partial read would lose the prints that were not returned, so such a day is
    // refused before anything in it changes.
    if (blocks.truncated || blocks.dropped_blocks > 0 || !blocks.unreadable_days.empty()) {
      return Error(ErrorKind::Io, "print store: the day to rewrite does not read whole");
    }
    std::vector<core::Print> all, scratch;
    for (const auto& b : blocks.blocks) {
      if (!core::decode_print_block_into(b.payload, scratch)) {
        return Error(ErrorKind::Io, "print store: the day to rewrite does not read whole");
      }
      all.insert(all.end(), scratch.begin(), scratch.end());
    }
    const size_t before = all.size();
    std::erase_if(all, [&](const core::Print& p) {
      const uint64_t t = static_cast<uint64_t>(p.time);
      return t >= span.start && t < span.end;
    });
    if (all.size() == before) continue;
    if (all.empty()) {
      if (Status st = fs::real_file_ops().remove(path); !st) return st;
      continue;
    }
    // Stable, so prints of the same second keep the order they had in the blocks.
    std::stable_sort(all.begin(), all.end(), [](const core::Print& a, const core::Print& b) { return a.time < b.time; });
    const core::DayIdent ident{day, fnv1a64(source), fnv1a64(symbol), price_step};
    if (Status st = core::rewrite_day_held(*lock, dir, ident, core::blocks_of_prints(all)); !st) return st;
  }
  return {};
}

}  // namespace korvid::history_load
