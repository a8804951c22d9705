// Segment store of candle history and other stored series: per kind and period a data file
// (40-byte header, then appended blocks) and an index file of one 40-byte entry per block.
//
//   SegmentHeader (40)       "ZELKSEG\n" u32 version=3 u32 kind u32 0 i64 period_start, 12 zero
//   SegmentBlockHeader (40)  "ZELKBLK\n" u64 first u64 last u32 payload_len u32 crc32 u32 tag
//                            u8 kind u8 0 u16 0, then the payload
//   IndexEntry (40)          u64 offset u32 payload_len u32 crc32 u64 first u64 last u32 tag
//                            u8 kind, 3 zero
//
// Sections: formats; reading and index repair (no lock unless repairing); appending and
// salvage (under history_segment_lock for their whole run).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/history_file.h"
#include "korvid/util/shared.h"

namespace korvid::core {

enum class SegmentKind : uint8_t { Candles = 0, Trades = 1, Depth = 2, Footprint = 3 };

inline constexpr size_t kSegmentHeaderSize = 40;
inline constexpr size_t kSegmentBlockHeaderSize = 40;
inline constexpr size_t kIndexEntrySize = 40;
inline constexpr uint32_t kSegmentVersion = 3;
inline constexpr std::string_view kSegmentMagic{"ZELKSEG\n", 8};
inline constexpr std::string_view kSegmentBlockMagic{"ZELKBLK\n", 8};
static_assert(kSegmentHeaderSize == 8 + 4 + 4 + 4 + 8 + 12);
static_assert(kSegmentBlockHeaderSize == 8 + 8 + 8 + 4 + 4 + 4 + 1 + 1 + 2);
static_assert(kIndexEntrySize == 8 + 4 + 4 + 8 + 8 + 4 + 1 + 3);

std::string_view segment_kind_name(SegmentKind kind);
std::optional<SegmentKind> segment_kind_from(uint64_t value);

struct IndexEntry {
  uint64_t offset = 0;  // of the block header in the data file
  uint32_t payload_len = 0;
  uint32_t crc = 0;
  uint64_t first = 0;
  uint64_t last = 0;
  uint32_t tag = 0;  // candles: the interval in seconds
  SegmentKind kind = SegmentKind::Candles;
  // Offset just past the block, saturating.
  uint64_t block_end() const;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

struct SegmentFiles {
  stdfs::path data;
  stdfs::path index;
};

struct SegmentBlock {
  std::string payload;
  uint32_t tag = 0;
  uint64_t first = 0;
  uint64_t last = 0;
  SegmentKind kind = SegmentKind::Candles;
};

struct SegmentFileStats {
  stdfs::path data;
  uint64_t entries = 0;
  uint64_t unreadable = 0;
};

struct UnreadableBlock {
  uint64_t first = 0;
  uint64_t last = 0;
  uint32_t tag = 0;
  friend bool operator==(const UnreadableBlock&, const UnreadableBlock&) = default;
};

// ---- formats ----------------------------------------------------------------------------------

// "2024-03" for candles, "2024-03-15" for the daily kinds; a first time of 0 counts as 1.
std::string segment_period_text(SegmentKind kind, uint64_t first);
// First second of the period's month; 0 when the text is no plain year and month.
int64_t segment_period_start(std::string_view period);
// One encode/decode pair per header. The segment header: nothing unless "ZELKSEG\n"; the
// version and kind are returned as stored for the caller to judge.
struct SegmentHeaderFields {
  uint32_t version = 0;
  uint32_t kind = 0;
};
std::string build_segment_header(SegmentKind kind, std::string_view period);
std::optional<SegmentHeaderFields> decode_segment_header(const unsigned char (&b)[kSegmentHeaderSize]);
// The block header carries an index entry's fields but its offset.
void encode_segment_block_header(unsigned char (&out)[kSegmentBlockHeaderSize], const IndexEntry& e);
// Nothing unless "ZELKBLK\n" with a kind of at most 3; `offset` is the caller's.
std::optional<IndexEntry> decode_segment_block_header(const unsigned char (&b)[kSegmentBlockHeaderSize],
                                                      uint64_t offset);
std::string build_segment_block(SegmentKind kind, uint32_t tag, uint64_t first, uint64_t last,
                                std::string_view payload);
std::string encode_index_entry(const IndexEntry& e);
// Nothing when the kind byte is above 3.
std::optional<IndexEntry> decode_index_entry(const unsigned char (&b)[kIndexEntrySize]);
// End of an index: past its last block, or 40 when empty.
uint64_t index_end(const std::vector<IndexEntry>& entries);

// ---- reading ----------------------------------------------------------------------------------

// The process-wide lock of segment appends, salvage and index repairs. A holder that leaves
// by an exception marks it broken (poisoned) for the rest of the run.
Shared<char>& history_segment_lock();

std::vector<SegmentFiles> segment_list_files(const stdfs::path& dir, SegmentKind kind);
struct SegmentHeaderInfo {
  SegmentKind kind;
  uint64_t length;
};
std::optional<SegmentHeaderInfo> segment_read_header(File& data);
std::vector<IndexEntry> segment_read_index(const stdfs::path& index_path, SegmentKind kind);
// The caller holds history_segment_lock.
std::vector<IndexEntry> segment_repair_index(File& data, const stdfs::path& index_path, SegmentKind kind,
                                             uint64_t data_len);
std::vector<IndexEntry> segment_load_index(File& data, const stdfs::path& index_path, SegmentKind kind,
                                           uint64_t data_len);
std::optional<std::string> segment_read_block(File& data, const IndexEntry& e);
// Visits every readable block of a kind, file after file, without holding them all.
void segment_for_each_block(const stdfs::path& dir, SegmentKind kind, const std::function<void(SegmentBlock&&)>& fn);
std::vector<SegmentBlock> segment_read_blocks(const stdfs::path& dir, SegmentKind kind);
std::vector<IndexEntry> segment_candle_entries(const stdfs::path& dir);
std::vector<uint64_t> segment_candle_intervals(const stdfs::path& dir);
bool segment_any_exists(const stdfs::path& dir);
std::vector<SegmentFileStats> segment_file_stats(const stdfs::path& dir, SegmentKind kind);
std::vector<UnreadableBlock> segment_unreadable_blocks(const stdfs::path& dir, SegmentKind kind);

// ---- writing ----------------------------------------------------------------------------------

struct SegmentAppend {
  uint64_t data_bytes = 0;   // the block, plus 40 when the file was created
  uint64_t index_bytes = 0;  // always 40
};
Result<SegmentAppend> segment_append_block(const stdfs::path& dir, SegmentKind kind, uint32_t tag, uint64_t first,
                                           uint64_t last, std::string_view payload,
                                           fs::FileOps& ops = fs::real_file_ops());

struct SalvageCounts {
  uint64_t unreadable = 0;  // unreadable blocks found, rewritten or not
  uint64_t dropped = 0;     // of them, removed by rewriting their file
};
Result<SalvageCounts> segment_salvage(const stdfs::path& dir, SegmentKind kind, fs::FileOps& ops = fs::real_file_ops());

}  // namespace korvid::core
