// The print store: trade prints per instrument directory, one day file per UTC day, and
// ".cover" files of 16-byte records (u64 start, u64 end exclusive) naming the ranges known
// to be stored completely.
#pragma once

#include <atomic>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvid/core/print_day.h"

namespace korvid::core {

inline constexpr size_t kCoverRecordSize = 16;

// A cover record: every print in [start, end) of the instrument is stored.
using CoverRange = TimeSpan;

void encode_cover_record(unsigned char (&out)[kCoverRecordSize], const CoverRange& r);
CoverRange decode_cover_record(const unsigned char (&b)[kCoverRecordSize]);

struct PrintRead {
  std::vector<Print> prints;  // sorted by time
  // End of the gap-free covered stretch of [from, to) that begins at from.
  uint64_t covered_until = 0;
  // The read budget stopped the read: prints older than the oldest returned block may be
  // missing although the covers say they are stored.
  bool truncated = false;
  // Damage met by this read. The covers of what was lost are cut, so the gaps show it and
  // the loader can fetch it again.
  uint64_t dropped_blocks = 0;   // blocks left out: unreadable or failing their CRC
  uint64_t unreadable_days = 0;  // days left out whole: not proving themselves, or set aside
};

// Writes the prints, then records the cover ranges; a range is recorded only once every
// print of the batch is durably stored. Returns prints.size() or the first error.
Result<uint64_t> print_store_write(const stdfs::path& dir, std::string_view source, std::string_view symbol,
                                   uint64_t price_step, std::span<const Print> prints,
                                   std::span<const CoverRange> covers, fs::FileOps& ops = fs::real_file_ops());
// Writes one UTC day's prints in batches: the day is settled and checked once, then held
// under its lock and appended to until finish(), which syncs it once. Nothing added counts as
// stored before finish() succeeds; a writer dropped before it leaves only an uncovered tail.
// A sealed day takes each batch by a merge instead (a rewrite of the day per batch).
class PrintDayWriter {
 public:
  PrintDayWriter(stdfs::path dir, std::string_view source, std::string_view symbol, uint64_t price_step,
                 uint64_t day_start, fs::FileOps& ops = fs::real_file_ops());
  // Prints of this day (any order); an error leaves the writer unusable.
  Status add(std::span<const Print> prints);
  // The number of prints stored, all synced.
  Result<uint64_t> finish();

 private:
  Status open_day();
  stdfs::path dir_;
  DayIdent ident_;
  fs::FileOps* ops_;
  bool opened_ = false;
  bool sealed_ = false;
  std::optional<DayAppend> day_;
  uint64_t merged_rows_ = 0;
  std::vector<Print> sorted_;
  std::string encoded_;  // the blocks of the batch in work
};

PrintRead print_store_read(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget = kPrintReadBudget);
std::vector<CoverRange> print_store_gaps(const stdfs::path& dir, uint64_t from, uint64_t to);
void seal_days_before(const stdfs::path& dir, uint64_t cutoff);
// Takes the spans out of every cover record (a record may be split in two); each cover file
// is replaced whole under its lock, so no append made meanwhile is lost.
Status cut_covers(const stdfs::path& dir, std::span<const TimeSpan> spans, fs::FileOps& ops = fs::real_file_ops());

struct PruneCounts {
  uint64_t days_deleted = 0;
  uint64_t leftovers = 0;
};
// A set `stop` ends the walk between instruments (each instrument's files are whole either way).
PruneCounts print_store_prune(const stdfs::path& root, uint64_t now, uint16_t keep_days,
                              const std::atomic<bool>* stop = nullptr);

std::vector<CoverRange> read_cover_ranges(const stdfs::path& dir);
uint64_t prune_instrument_dir(const stdfs::path& dir, uint64_t cutoff);

}  // namespace korvid::core
