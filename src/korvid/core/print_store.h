// The print store: trade prints per instrument directory, one day file per UTC day, and
// ".cover" files of 16-byte records (u64 start, u64 end exclusive) naming the ranges known
// to be stored completely.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "korvid/core/print_codec.h"
#include "korvid/core/print_day.h"

namespace korvid::core {

inline constexpr size_t kPrintsPerBlock = 4096;
inline constexpr size_t kCoverRecordSize = 16;

struct CoverRange {
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
  friend bool operator==(const CoverRange&, const CoverRange&) = default;
};

struct PrintRead {
  std::vector<Print> prints;  // sorted by time
  // End of the gap-free covered stretch of [from, to) that begins at from.
  uint64_t covered_until = 0;
  // The read budget stopped the read: prints older than the oldest returned block may be
  // missing although the covers say they are stored.
  bool truncated = false;
};

// Writes the prints, then records the cover ranges; a range is recorded only once every
// print of the batch is durably stored. Returns prints.size() or the first error.
Result<uint64_t> print_store_write(const stdfs::path& dir, std::string_view source, std::string_view symbol,
                                   uint64_t price_step, std::span<const Print> prints,
                                   std::span<const CoverRange> covers,
                                   fs::FileOps& ops = fs::real_file_ops());
PrintRead print_store_read(const stdfs::path& dir, uint64_t from, uint64_t to);
std::vector<CoverRange> print_store_gaps(const stdfs::path& dir, uint64_t from, uint64_t to);
void seal_days_before(const stdfs::path& dir, uint64_t cutoff);

struct PruneCounts {
  uint64_t days_deleted = 0;
  uint64_t leftovers = 0;
};
PruneCounts print_store_prune(const stdfs::path& root, uint64_t now, uint16_t keep_days);

std::vector<CoverRange> read_cover_ranges(const stdfs::path& dir);
uint64_t prune_instrument_dir(const stdfs::path& dir, uint64_t cutoff);

}  // namespace korvid::core
