// Print day files: the trade prints of one instrument for one UTC day.
//
// Sections: file names; records and byte layouts; probe and checksums (read-only, no lock);
// append, seal and rewrite (under the day lock); damage: repair and the sealed-day merge
// (under the day lock); directory operations (listing, range reads, pruning, leftovers of
// interrupted rewrites). A damaged day is set aside as "<day>.prints.broken".
//
// Layout, little-endian, no gaps:
//   DayHeader (64)  "ZPD2" u16 version=1 u16 0 u64 day_start u64 source_hash u64 symbol_hash
//                   u64 price_step, 24 zero bytes
//   blocks          PrintBlockHeader (32) "ZPBL" u32 rows u32 payload_len u64 first_time
//                   u64 last_time u32 crc32(payload), then the "PRC1" payload
//   DayFooter (64)  "ZPDF" u16 version=1 u8 sealed=1 u8 0 u32 blocks u64 rows u64 min_first
//                   u64 max_last u32 crc32(all bytes before the footer), 24 zero bytes
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/history_file.h"
#include "korvid/core/print_codec.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::core {

inline constexpr size_t kDayHeaderSize = 64;
inline constexpr size_t kBlockHeaderSize = 32;
inline constexpr size_t kDayFooterSize = 64;
inline constexpr uint16_t kDayVersion = 1;
inline constexpr uint64_t kDaySeconds = 86400;
inline constexpr std::string_view kDayMagic = "ZPD2";
inline constexpr std::string_view kBlockMagic = "ZPBL";
inline constexpr std::string_view kFooterMagic = "ZPDF";
static_assert(kDayHeaderSize == 4 + 2 + 2 + 4 * 8 + 24);
static_assert(kBlockHeaderSize == 4 + 4 + 4 + 8 + 8 + 4);
static_assert(kDayFooterSize == 4 + 2 + 1 + 1 + 4 + 8 + 8 + 8 + 4 + 24);

// Payload budget of one range read: the newest blocks are kept when it runs out.
inline constexpr uint64_t kPrintReadBudget = 536870912;
// The prints of a day are cut into blocks of at most this many, in time order.
inline constexpr size_t kPrintsPerBlock = 4096;

// ---- names ---------------------------------------------------------------------------------

// dir / "YYYY-MM-DD.prints" for the UTC day holding day_start.
stdfs::path day_file_path(const stdfs::path& dir, uint64_t day_start);
// The day path less a trailing ".prints", plus `suffix` (".prints.lock", ".prints.new", ...).
stdfs::path day_side_path(const stdfs::path& day_path, std::string_view suffix);

// ---- records ------------------------------------------------------------------------------

struct DayIdent {
  uint64_t day_start = 0;    // 00:00 UTC of the day, a multiple of 86400
  uint64_t source_hash = 0;  // fnv1a64 of the source key text
  uint64_t symbol_hash = 0;  // fnv1a64 of the symbol text
  uint64_t price_step = 0;   // price step in 1e-5 units, as the writer gives it
  friend bool operator==(const DayIdent&, const DayIdent&) = default;
};

// [start, end) in Unix seconds.
struct TimeSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

struct PrintBlock {
  std::string payload;  // a "PRC1" payload
  uint64_t first_time = 0;
  uint64_t last_time = 0;
  uint32_t rows = 0;
};

struct BlockEntry {
  uint64_t offset = 0;  // file offset of the block header
  uint64_t first_time = 0;
  uint64_t last_time = 0;
  uint32_t rows = 0;
  uint32_t payload_len = 0;
  uint32_t crc = 0;
  uint64_t end() const { return offset + kBlockHeaderSize + payload_len; }
};

enum class DayState : uint8_t { Missing, Open, Sealed, Invalid };

struct DayProbe {
  DayState state = DayState::Missing;
  std::string reason;  // Invalid only: "header", "ident", "block", "footer" or "range"
  std::vector<BlockEntry> blocks;
  uint64_t total_rows = 0;
  uint64_t min_first = 0;
  uint64_t max_last = 0;
  uint32_t block_count = 0;
  bool torn_tail = false;  // Open only: bytes after the last good block that are no footer
  // A read failed while probing: the state may be wrong, so writers must not act on it
  // (a torn tail seen through a failed read is no torn tail to cut).
  bool io_error = false;
  // End of the last good block (64 when there is none).
  uint64_t content_end() const { return blocks.empty() ? kDayHeaderSize : blocks.back().end(); }
};

struct DayFooter {
  uint32_t blocks = 0;
  uint64_t rows = 0;
  uint64_t min_first = 0;
  uint64_t max_last = 0;
  uint32_t crc = 0;
  friend bool operator==(const DayFooter&, const DayFooter&) = default;
};

// ---- byte layouts: one encode/decode pair per header -----------------------------------------

std::string encode_day_header(const DayIdent& ident);
// Nothing unless "ZPD2" version 1; the reserved bytes are not looked at.
std::optional<DayIdent> decode_day_header(const unsigned char (&b)[kDayHeaderSize]);
// The 32 header bytes of a block (offset is not stored).
void encode_block_header(unsigned char (&out)[kBlockHeaderSize], const BlockEntry& e);
// Nothing unless "ZPBL"; the fields are taken as stored, `offset` is the caller's.
std::optional<BlockEntry> decode_block_header(const unsigned char (&b)[kBlockHeaderSize], uint64_t offset);
std::string encode_day_footer(const DayFooter& f);
// Nothing unless "ZPDF" version 1 with the sealed marker.
std::optional<DayFooter> decode_day_footer(const unsigned char (&b)[kDayFooterSize]);

struct BlockScan {
  std::vector<BlockEntry> blocks;
  uint64_t end = 0;
  bool clean = false;
  bool io_error = false;  // ended by a failed seek or read, not by a bad header
};

// ---- probe and checksums --------------------------------------------------------------------

DayProbe probe_day(const stdfs::path& day_path, fs::FileOps& ops = fs::real_file_ops());
// The same on a file the caller opened for reading; the name is the day path's.
DayProbe probe_open_day(File& file, const stdfs::path& day_path);
// Nothing when the file holds no header of this build.
Result<std::optional<DayIdent>> read_day_header(File& file);
// `io_error` (when given) tells a failed read from bytes that are no footer.
std::optional<DayFooter> read_day_footer(File& file, uint64_t size, bool* io_error = nullptr);
BlockScan scan_day_blocks(File& file, uint64_t limit);
Result<uint32_t> file_prefix_crc(File& file, uint64_t n);
// Nothing for Missing and Invalid days.
Result<std::optional<uint32_t>> day_content_crc(const stdfs::path& day_path, fs::FileOps& ops = fs::real_file_ops());
std::string build_block_bytes(const PrintBlock& block);
// One block (header and payload) of 1 to kPrintsPerBlock sorted prints, after `out`'s bytes.
void append_block_bytes(std::string& out, std::span<const Print> sorted);
// Sorted prints of one day cut into blocks of at most kPrintsPerBlock.
std::vector<PrintBlock> blocks_of_prints(std::span<const Print> sorted);

// ---- writing (under the day lock) ------------------------------------------------------------

Error invalid_input_error(std::string text);

// Waits for the exclusive lock of the day's ".prints.lock" (an open-file-description lock,
// so threads of one process exclude each other too); released when the object goes.
class DayLock {
 public:
  static Result<DayLock> take(const stdfs::path& day_path, fs::FileOps& ops = fs::real_file_ops());
  DayLock(DayLock&&) = default;
  DayLock& operator=(DayLock&&) = default;
  ~DayLock();

 private:
  explicit DayLock(File f) : file_(std::move(f)) {}
  File file_;
};

Status append_day_block(const stdfs::path& dir, const DayIdent& ident, const PrintBlock& block,
                        fs::FileOps& ops = fs::real_file_ops());

// Appends blocks to one open day under a single hold of its lock: the day is checked once when
// it is opened, blocks go out as written, and commit() syncs them all at once. Until commit()
// nothing of it counts as stored; blocks lost to a crash before it are a torn tail that the next
// writer cuts. open() fails like append_day_block on a sealed or foreign day.
class DayAppend {
 public:
  static Result<DayAppend> open(const stdfs::path& dir, const DayIdent& ident, fs::FileOps& ops = fs::real_file_ops());
  DayAppend(DayAppend&&) = default;
  DayAppend& operator=(DayAppend&&) = default;

  // The blocks must lie inside the day; they are written in one go, not synced.
  Status append(std::span<const PrintBlock> blocks);
  // Whole blocks of this day as append_block_bytes lays them out, holding `rows` prints.
  Status append_bytes(std::string_view bytes, uint64_t rows);
  // Syncs and closes the day; the rows of every block appended count as stored from here. The
  // lock is held until the object goes.
  Result<uint64_t> commit();

 private:
  DayAppend(DayLock lock, File file, uint64_t day_start)
      : lock_(std::move(lock)), file_(std::move(file)), day_start_(day_start) {}
  DayLock lock_;
  File file_;
  uint64_t day_start_ = 0;
  uint64_t appended_rows_ = 0;
};
// The day's state after the call: Missing, Sealed with its totals, or Invalid.
Result<DayProbe> seal_day(const stdfs::path& dir, uint64_t day_start, fs::FileOps& ops = fs::real_file_ops());
// Replaces a sealed day by a new sealed file. The caller holds the day's lock (the store holds
// it from reading the sealed day back to its replacement, so two writers cannot drop each
// other's prints).
Status rewrite_day_held(const DayLock& held, const stdfs::path& dir, const DayIdent& ident,
                        const std::vector<PrintBlock>& blocks, fs::FileOps& ops = fs::real_file_ops());

// ---- damage (under the day lock) --------------------------------------------------------------

// Called under the day lock with the spans whose prints are lost, before the day file
// changes; an error leaves the file as it was (so the damage is found again later).
using LostSpansHook = std::function<Status(std::span<const TimeSpan>)>;

struct DayRepair {
  enum class Kind : uint8_t {
    Sound,          // nothing lost (a tail left by an interrupted append is cut by the next write)
    BlocksDropped,  // blocks failing their CRC were dropped; the day was written again without them
    SetAside,       // the day did not read whole: moved to ".prints.broken", the whole day lost
  };
  Kind kind = Kind::Sound;
  uint64_t dropped_blocks = 0;
};

// Whether a lockless probe shows a day that repair_day must look at under the lock.
bool day_needs_check(const DayProbe& probe);
// Looks at the day again under its lock and cuts it to what is really readable: blocks
// failing their CRC are dropped (their spans lost); a day that does not prove itself, or
// whose tail is no interrupted append (blocks of unknown times may lie behind it), is set
// aside whole. A day shorter than its header counts as not proving itself.
Result<DayRepair> repair_day(const stdfs::path& dir, uint64_t day_start, const LostSpansHook& lost,
                             fs::FileOps& ops = fs::real_file_ops());
// Adds a sorted run of prints to a sealed day: its prints and the run, sorted by time, become
// the new sealed day, all under one hold of the day lock. False when the day is not sealed
// (the caller appends instead). Blocks failing their CRC are reported to `lost` and left out.
Result<bool> merge_into_sealed_day(const stdfs::path& dir, const DayIdent& ident, std::span<const Print> run,
                                   const LostSpansHook& lost, fs::FileOps& ops = fs::real_file_ops());

// How rename_with_retry waits between attempts; tests pass one that only records.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;
void real_retry_sleep(std::chrono::milliseconds d);
// Up to 10 renames that replace the target, 50 ms apart; the last error when all fail.
Status rename_with_retry(const stdfs::path& from, const stdfs::path& to, fs::FileOps& ops = fs::real_file_ops(),
                         const RetrySleep& sleep = real_retry_sleep);

// ---- directory operations (no lock) ---------------------------------------------------------

struct DayEntry {
  uint64_t day_start = 0;
  stdfs::path path;
};

struct DayBlocksRead {
  std::vector<PrintBlock> blocks;  // sorted by (first_time, last_time)
  // The budget stopped the walk: older blocks of the range were left unread.
  bool truncated = false;
  uint64_t dropped_blocks = 0;            // left out: payload unreadable or failing its CRC
  std::vector<uint64_t> unreadable_days;  // left out whole: the day does not prove itself
  // Days the walk found not whole (invalid, a torn tail, a failing block), newest first; a
  // lockless read cannot tell damage from an append in flight, repair_day can.
  std::vector<uint64_t> suspect_days;
};

// The same walk without a string per block: the payloads taken from one day are read into
// one buffer of that day, and the blocks are views into those buffers.
struct DayBlockView {
  std::string_view payload;
  uint64_t first_time = 0;
  uint64_t last_time = 0;
  uint32_t rows = 0;
};
struct DayBlockViews {
  std::vector<std::unique_ptr<char[]>> buffers;  // what the views point into
  std::vector<DayBlockView> blocks;              // sorted by (first_time, last_time)
  bool truncated = false;
  uint64_t dropped_blocks = 0;
  std::vector<uint64_t> unreadable_days;
  std::vector<uint64_t> suspect_days;
};

std::vector<DayEntry> list_day_files(const stdfs::path& dir);
// For a large buffer about to be written front to back: asks the kernel for huge pages over
// its whole 2 MiB pages, which spares a page fault per 4 KiB. Smaller buffers are left alone.
void advise_huge_pages(const void* data, size_t bytes);
DayBlockViews read_day_block_views(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget,
                                   fs::FileOps& ops = fs::real_file_ops());
DayBlocksRead read_day_blocks(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget,
                              fs::FileOps& ops = fs::real_file_ops());
uint64_t prune_days_before(const stdfs::path& dir, uint64_t cutoff);
// Settles one day's leftovers of an interrupted rewrite under the day lock; the number of
// ".prints.new" files settled. The store runs it before it writes a day that has them.
uint64_t settle_day_leftovers(const stdfs::path& day_path, bool has_old, bool has_new,
                              fs::FileOps& ops = fs::real_file_ops());
uint64_t answer_rewrite_leftovers(const stdfs::path& dir, fs::FileOps& ops = fs::real_file_ops());

}  // namespace korvid::core
