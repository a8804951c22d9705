// Operations on one instrument's candle history above the segment files: appending a series
// without writing again what is stored, setting a broken store aside, listing damaged
// blocks, and migrating the legacy stores ("store.zelk" containers and "ZELKHIST" files).
//
//   store.zelk: "ZELKCONT" u32 version (1|2) u32 index_crc u16 len1 text1 u16 len2 text2
//               u32 count, count x 48-byte entries (u64 tag u64 offset u64 length, 16 unread,
//               u32 crc, u32 type (v2)), payloads wherever the entries point
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/history_candle.h"
#include "korvid/core/history_file.h"
#include "korvid/util/result.h"

namespace korvid::core {

inline constexpr std::string_view kContainerMagic = "ZELKCONT";
inline constexpr size_t kContainerEntrySize = 48;
static_assert(kContainerEntrySize == 8 + 8 + 8 + 16 + 4 + 4);

// One damaged block: of a candle series (candles, interval) or of the named series "depth".
struct StoredRange {
  std::string source;
  std::string symbol;
  bool candles = true;
  uint64_t interval = 0;  // candles: the block's tag
  std::string name;       // otherwise: "depth"
  uint64_t first = 0;
  uint64_t last = 0;
};

Status history_segment_write(const stdfs::path& root, std::string_view source, std::string_view symbol,
                             const CandleSeries& series);
// Nothing when there is no store to set aside; else its new path.
Result<std::optional<stdfs::path>> history_store_set_aside(const stdfs::path& root, std::string_view source,
                                                           std::string_view symbol);
std::vector<StoredRange> history_damaged_ranges(const stdfs::path& root);
uint64_t history_gap_file_count(const stdfs::path& root);

struct ContainerBlock {
  std::string payload;
  uint64_t tag = 0;
  uint8_t type = 0;
};
// The accepted blocks of a container, or nothing when it is invalid.
std::optional<std::vector<ContainerBlock>> read_container(std::string_view bytes);

// Moves legacy data of one instrument into its segment store, at most once per directory
// and process, and never when segment files exist.
void history_migrate_legacy(const stdfs::path& root, std::string_view source, std::string_view symbol);
void history_mark_migrated(const std::string& dir_text);

struct StoreStats {
  uint64_t blocks = 0;
  uint64_t unreadable = 0;
};
StoreStats history_store_stats(const stdfs::path& root, std::string_view source, std::string_view symbol);
std::vector<uint64_t> history_stored_timeframes(const stdfs::path& root, std::string_view source,
                                                std::string_view symbol);

}  // namespace korvid::core
