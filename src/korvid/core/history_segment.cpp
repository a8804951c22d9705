// Index: formats; reading; writing.
#include "korvid/core/history_segment.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::core {
namespace {

spdlog::logger& logger() { return log::get("korvid::core::history_segment"); }

// An index beyond this is not loaded whole; no real store comes near it (25 million blocks).
constexpr size_t kIndexFileMax = size_t{1} << 30;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Gives ".candles.zelk" and the like; the kind is part of the file name, so one directory can hold
// several kinds for the same period.
std::string data_suffix(SegmentKind kind) { return "." + std::string(segment_kind_name(kind)) + ".zelk"; }

// Only the last extension changes: "2024-05.candles.zelk" pairs with "2024-05.candles.idx".
// segment_repair_index makes the reverse change, so the two must stay in step.
stdfs::path index_path_of(const stdfs::path& data) {
  stdfs::path p = data;
  p.replace_extension(".idx");
  return p;
}

stdfs::path with_suffix(const stdfs::path& p, std::string_view suffix) {
  return stdfs::path(p.string() + std::string(suffix));
}

// Sets the end of a file; failures are ignored (a later load repairs again).
void cut_file(const stdfs::path& path, uint64_t length) {
  auto f = File::open(fs::real_file_ops(), path, O_WRONLY);
  if (f) (void)f->truncate(length);
}

Result<uint64_t> file_length(const stdfs::path& path) {
  std::error_code ec;
  uint64_t n = stdfs::file_size(path, ec);
  if (ec) return io_error("stat", path, ec.value());
  return n;
}

// A salvage that stopped between its renames left ".new" and ".old" files. Once the data
// file was moved to ".old" the new pair was complete on disk, so the salvage is finished
// forwards; before that the ".new" files are dropped. Caller holds history_segment_lock.
void settle_salvage_leftovers(const stdfs::path& data, fs::FileOps& ops) {
  const stdfs::path index = index_path_of(data);
  if (path_exists(with_suffix(data, ".old"))) {
    if (path_exists(with_suffix(data, ".new"))) (void)ops.rename(with_suffix(data, ".new"), data);
    if (path_exists(with_suffix(index, ".new"))) (void)ops.rename(with_suffix(index, ".new"), index);
    (void)ops.remove(with_suffix(data, ".old"));
    (void)ops.remove(with_suffix(index, ".old"));
  } else {
    (void)ops.remove(with_suffix(data, ".new"));
    (void)ops.remove(with_suffix(index, ".new"));
    (void)ops.remove(with_suffix(index, ".old"));
  }
}

// The data paths of a kind's files that have salvage leftovers beside them.
std::vector<stdfs::path> leftover_pairs(const stdfs::path& dir, SegmentKind kind) {
  // One period can leave up to four leftovers, data and index each with ".new" and ".old"; the set
  // turns them into one data path.
  std::set<std::string> names;
  const std::string suffix = data_suffix(kind);
  const std::string index_suffix = "." + std::string(segment_kind_name(kind)) + ".idx";
  DirListing listing(dir);
  while (auto name = next_utf8_file_name(listing)) {
    for (std::string_view side : {".new", ".old"}) {
      if (ends_with(*name, suffix + std::string(side))) names.insert(name->substr(0, name->size() - side.size()));
      if (ends_with(*name, index_suffix + std::string(side))) {
        names.insert(name->substr(0, name->size() - side.size() - index_suffix.size()) + suffix);
      }
    }
  }
  std::vector<stdfs::path> out;
  for (const std::string& n : names) out.push_back(dir / n);
  return out;
}

}  // namespace

// ---- formats ----------------------------------------------------------------------------------

std::string_view segment_kind_name(SegmentKind kind) {
  switch (kind) {
    case SegmentKind::Candles: return "candles";
    case SegmentKind::Trades: return "trades";
    case SegmentKind::Depth: return "depth";
    case SegmentKind::Footprint: return "footprint";
  }
  return "candles";
}

std::optional<SegmentKind> segment_kind_from(uint64_t v) {
  // The number is read from disk, so it is checked before the cast. A new kind needs this bound
  // and segment_kind_name extended.
  if (v > 3) return std::nullopt;
  return static_cast<SegmentKind>(v);
}

uint64_t IndexEntry::block_end() const {
  // Offset and length may come from a damaged index; a saturated sum stays beyond any real file
  // length, where a wrapped one could look valid.
  return sat_add<uint64_t>(sat_add<uint64_t>(offset, kSegmentBlockHeaderSize), payload_len);
}

// The data length the index accounts for; the two files are in line when it equals the data file's
// size. Only the last entry counts, and an empty index ends right after the file header.
uint64_t index_end(const std::vector<IndexEntry>& entries) {
  return entries.empty() ? kSegmentHeaderSize : entries.back().block_end();
}

// Names the file a block goes to: a month for candles, a day for the other kinds. 1714953600 is
// day 19849, so candles go to May 2024 and trades to the 6th of that month.
std::string segment_period_text(SegmentKind kind, uint64_t first) {
  const int64_t days = static_cast<int64_t>(std::max<uint64_t>(first, 1) / 86400);
  return kind == SegmentKind::Candles ? format_ym(days) : format_ymd(days);
}

// Seconds at the start of a year-month text: "2024-05" is day 19844, so 1714521600. Text of
// another form, a month outside 1 to 12 or a date before 1970 gives 0.
int64_t segment_period_start(std::string_view period) {
  size_t dash = period.find('-');
  if (dash == std::string_view::npos) return 0;
  std::string_view y = period.substr(0, dash);
  std::string_view m = period.substr(dash + 1);
  bool neg = false;
  if (!y.empty() && (y[0] == '+' || y[0] == '-')) {
    neg = y[0] == '-';
    y.remove_prefix(1);
  }
  auto number = [](std::string_view s, int64_t limit) -> std::optional<int64_t> {
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      // Tested after each digit, so a long run of digits stops here before v can overflow.
      if (v > limit) return std::nullopt;
    }
    return v;
  };
  auto year = number(y, 1000000000);
  auto month = number(m, 12);
  if (!year || !month || *month < 1) return 0;
  int64_t days = days_from_civil(neg ? -*year : *year, static_cast<unsigned>(*month), 1);
  if (days < 0 || days > INT64_MAX / 86400) return 0;
  return days * 86400;
}

// Layout: magic at 0, version at 8, kind at 12, period start at 20. The other bytes stay zero, and
// decode_segment_header must use the same offsets.
std::string build_segment_header(SegmentKind kind, std::string_view period) {
  std::string out(kSegmentHeaderSize, '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(b, kSegmentMagic.data(), 8);
  put_u32(b + 8, kSegmentVersion);
  put_u32(b + 12, static_cast<uint32_t>(kind));
  put_u64(b + 20, static_cast<uint64_t>(segment_period_start(period)));
  return out;
}

// Checks the magic alone; version and kind come back raw and are judged by segment_read_header,
// which can then warn about a version it does not support.
std::optional<SegmentHeaderFields> decode_segment_header(const unsigned char (&b)[kSegmentHeaderSize]) {
  if (std::memcmp(b, kSegmentMagic.data(), 8) != 0) return std::nullopt;
  return SegmentHeaderFields{get_u32(b + 8), get_u32(b + 12)};
}

void encode_segment_block_header(unsigned char (&b)[kSegmentBlockHeaderSize], const IndexEntry& e) {
  // Clears the bytes that no field fills, so equal entries give equal headers. The offset is not
  // written: a block's position in the file is its offset.
  std::memset(b, 0, sizeof b);
  std::memcpy(b, kSegmentBlockMagic.data(), 8);
  put_u64(b + 8, e.first);
  put_u64(b + 16, e.last);
  put_u32(b + 24, e.payload_len);
  put_u32(b + 28, e.crc);
  put_u32(b + 32, e.tag);
  b[36] = static_cast<unsigned char>(e.kind);
}

std::optional<IndexEntry> decode_segment_block_header(const unsigned char (&b)[kSegmentBlockHeaderSize],
                                                      uint64_t offset) {
  if (std::memcmp(b, kSegmentBlockMagic.data(), 8) != 0) return std::nullopt;
  auto kind = segment_kind_from(b[36]);
  if (!kind) return std::nullopt;
  return IndexEntry{offset, get_u32(b + 24), get_u32(b + 28), get_u64(b + 8), get_u64(b + 16), get_u32(b + 32), *kind};
}

std::string build_segment_block(SegmentKind kind, uint32_t tag, uint64_t first, uint64_t last,
                                std::string_view payload) {
  // The offset is 0 because the block header does not store one. The CRC covers the payload only.
  // The cast relies on the caller keeping the payload length within 32 bits.
  const IndexEntry e{0, static_cast<uint32_t>(payload.size()), crc32_ieee(payload), first, last, tag, kind};
  unsigned char b[kSegmentBlockHeaderSize];
  encode_segment_block_header(b, e);
  std::string out(reinterpret_cast<const char*>(b), sizeof b);
  out += payload;
  return out;
}

std::string encode_index_entry(const IndexEntry& e) {
  // Unlike a block header, an index entry has no magic and starts with the offset. Entries have
  // one fixed size, so the file can be cut at a multiple of it.
  std::string out(kIndexEntrySize, '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  put_u64(b, e.offset);
  put_u32(b + 8, e.payload_len);
  put_u32(b + 12, e.crc);
  put_u64(b + 16, e.first);
  put_u64(b + 24, e.last);
  put_u32(b + 32, e.tag);
  b[36] = static_cast<unsigned char>(e.kind);
  return out;
}

std::optional<IndexEntry> decode_index_entry(const unsigned char (&b)[kIndexEntrySize]) {
  auto kind = segment_kind_from(b[36]);
  if (!kind) return std::nullopt;
  return IndexEntry{get_u64(b),      get_u32(b + 8), get_u32(b + 12), get_u64(b + 16), get_u64(b + 24),
                    get_u32(b + 32), *kind};
}

// ---- reading ----------------------------------------------------------------------------------

Shared<char>& history_segment_lock() {
  // One lock for all directories and kinds; the char carries nothing. segment_load_index takes it
  // itself, so code that already holds it calls segment_repair_index directly.
  static Shared<char> lock;
  return lock;
}

std::vector<SegmentFiles> segment_list_files(const stdfs::path& dir, SegmentKind kind) {
  const std::string suffix = data_suffix(kind);
  std::vector<std::pair<std::string, SegmentFiles>> found;
  DirListing listing(dir);
  while (auto name = next_utf8_file_name(listing)) {
    // Matching the end of the name leaves out the ".zelk.new" and ".zelk.old" files of a salvage.
    if (!ends_with(*name, suffix)) continue;
    stdfs::path data = dir / *name;
    found.push_back({name->substr(0, name->size() - suffix.size()), SegmentFiles{data, index_path_of(data)}});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SegmentFiles> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::optional<SegmentHeaderInfo> segment_read_header(File& data) {
  auto len = data.size();
  if (!len || *len < kSegmentHeaderSize) return std::nullopt;
  unsigned char b[kSegmentHeaderSize];
  if (!data.read_exact_at(0, b, sizeof b)) return std::nullopt;
  auto fields = decode_segment_header(b);
  if (!fields) return std::nullopt;
  if (fields->version != kSegmentVersion) {
    logger().warn("history segment: unsupported version {}", fields->version);
    return std::nullopt;
  }
  auto kind = segment_kind_from(fields->kind);
  if (!kind) return std::nullopt;
  return SegmentHeaderInfo{*kind, *len};
}

std::vector<IndexEntry> segment_read_index(const stdfs::path& index_path, SegmentKind kind) {
  std::vector<IndexEntry> out;
  auto bytes = fs::read_file(index_path, kIndexFileMax);
  // An index that cannot be read counts as empty; segment_repair_index then rebuilds it from the
  // data file.
  if (!bytes) return out;
  for (size_t off = 0; off + kIndexEntrySize <= bytes->size(); off += kIndexEntrySize) {
    unsigned char b[kIndexEntrySize];
    std::memcpy(b, bytes->data() + off, sizeof b);
    auto e = decode_index_entry(b);
    // Stops at the first bad entry instead of skipping it, so the result is an unbroken run from
    // the start of the file and its count tells where to cut.
    if (!e || e->kind != kind) break;
    out.push_back(*e);
  }
  return out;
}

// Brings index and data in line in four steps: cut index bytes after the last good entry, drop
// entries whose blocks reach past the data, add entries for blocks found after the last one, and
// cut a torn data tail. It can change both files, so callers hold history_segment_lock for writing
// and have checked the header.
std::vector<IndexEntry> segment_repair_index(File& data, const stdfs::path& index_path, SegmentKind kind,
                                             uint64_t data_len) {
  std::vector<IndexEntry> entries = segment_read_index(index_path, kind);
  uint64_t end = index_end(entries);
  if (end == data_len) return entries;
  std::error_code ec;
  uint64_t index_len = stdfs::file_size(index_path, ec);
  // New entries are appended below; behind a broken one they would be out of the reader's reach.
  if (!ec && index_len > kIndexEntrySize * entries.size()) cut_file(index_path, kIndexEntrySize * entries.size());
  // Example: entries ending at 500 and 900 with 700 bytes of data keep the first one; end becomes
  // 500 and the scan below looks at the remaining 200 bytes.
  if (data_len < end) {
    std::vector<IndexEntry> kept;
    bool prefix = true;
    for (const IndexEntry& e : entries) {
      if (e.block_end() <= data_len) {
        // The pointer difference is the entry's position in the index. It equals kept.size() only
        // while nothing before it was dropped; otherwise cutting the file would keep the wrong
        // entries.
        prefix = prefix && kept.size() == static_cast<size_t>(&e - entries.data());
        kept.push_back(e);
      }
    }
    if (prefix) {
      cut_file(index_path, kIndexEntrySize * kept.size());
    } else {
      // Entries kept out of order cannot be had by cutting the file; write it anew.
      std::string bytes;
      for (const IndexEntry& e : kept) bytes += encode_index_entry(e);
      (void)fs::write_file_atomic(index_path, bytes);
    }
    entries = std::move(kept);
    end = index_end(entries);
  }
  if (end >= data_len) return entries;

  // Asked anew because the file can have grown after data_len was taken and before the lock was
  // held; the scan then finds the blocks added in between.
  auto size = data.size();
  if (!size) return entries;
  const uint64_t s = *size;
  uint64_t p = end;
  std::vector<IndexEntry> found;
  bool read_failed = false;
  // Walks block by block from the last known end. Each step moves p by at least a block header, so
  // the loop ends. A torn header, foreign bytes, another kind or a payload running past the file
  // stops it.
  while (p + kSegmentBlockHeaderSize <= s) {
    unsigned char b[kSegmentBlockHeaderSize];
    if (!data.read_exact_at(p, b, sizeof b)) {
      read_failed = true;
      break;
    }
    auto e = decode_segment_block_header(b, p);
    if (!e || e->kind != kind) break;
    uint64_t q = e->block_end();
    if (q > s) break;
    // The payload is not checked against its CRC here. A damaged block still gets an entry, so the
    // blocks after it remain reachable, and segment_read_block refuses it later.
    found.push_back(*e);
    p = q;
  }
  if (!found.empty()) {
    std::string bytes;
    for (const IndexEntry& e : found) bytes += encode_index_entry(e);
    // A failed write is not reported: the entries are still returned, and a later load finds the
    // index short and repairs it again.
    if (auto f = File::open(fs::real_file_ops(), index_path, O_WRONLY | O_APPEND | O_CREAT, 0644)) {
      if (f->write_all(bytes)) (void)f->sync();
    }
    logger().info("history segment {}: recovered {} block(s)", index_path.string(), found.size());
    entries.insert(entries.end(), found.begin(), found.end());
  }
  // Bytes that could not be read are not known to be torn; they stay for the next repair.
  if (p < data_len && !read_failed) {
    logger().warn("history segment {}: torn tail truncated at {}", index_path.string(), p);
    stdfs::path data_path = index_path;
    // The caller's File may be open for reading only, so the cut goes through the path. Blocks
    // appended after a torn tail would otherwise lie beyond bytes the scan cannot cross.
    data_path.replace_extension(".zelk");
    cut_file(data_path, p);
  }
  return entries;
}

std::vector<IndexEntry> segment_load_index(File& data, const stdfs::path& index_path, SegmentKind kind,
                                           uint64_t data_len) {
  std::vector<IndexEntry> entries = segment_read_index(index_path, kind);
  // The usual case needs no lock. A mismatch may just be an append between its two writes, so the
  // repair reads the index again under the lock.
  if (index_end(entries) == data_len) return entries;
  auto guard = history_segment_lock().write();
  // After a poisoned lock nothing is repaired; the caller gets the entries as they stand.
  if (guard.poisoned()) return segment_read_index(index_path, kind);
  return segment_repair_index(data, index_path, kind, data_len);
}

std::optional<std::string> segment_read_block(File& data, const IndexEntry& e) {
  // Keeps the read position below from wrapping, as the offset may come from a damaged index.
  if (e.offset > UINT64_MAX - kSegmentBlockHeaderSize) return std::nullopt;
  // A length that runs past the file cannot be read; refuse it before allocating for it.
  auto size = data.size();
  if (!size || e.block_end() > *size) return std::nullopt;
  std::string payload(e.payload_len, '\0');
  if (!data.read_exact_at(e.offset + kSegmentBlockHeaderSize, payload.data(), payload.size())) return std::nullopt;
  if (crc32_ieee(payload) != e.crc) {
    logger().warn("history segment: block at {} fails its CRC, skipped", e.offset);
    return std::nullopt;
  }
  return payload;
}

namespace {

struct OpenedPair {
  File data;
  SegmentHeaderInfo header;
  std::vector<IndexEntry> entries;
};

// Opens a pair for a walk; nothing (silently, or with the warnings of a block read) when
// it cannot be opened, its header is not valid or its kind is another.
std::optional<OpenedPair> open_pair(const SegmentFiles& f, SegmentKind kind, bool warn) {
  auto data = File::open(fs::real_file_ops(), f.data, O_RDONLY);
  if (!data) return std::nullopt;
  auto header = segment_read_header(*data);
  if (!header) {
    if (warn) logger().warn("history segment {}: foreign or unsupported header", f.data.string());
    return std::nullopt;
  }
  if (header->kind != kind) {
    if (warn) {
      logger().warn("history segment {}: kind {} does not match its name", f.data.string(),
                    static_cast<unsigned>(header->kind));
    }
    return std::nullopt;
  }
  // Comes after the header checks because loading can cut or extend files; a file of another
  // format must not reach the repair.
  auto entries = segment_load_index(*data, f.index, kind, header->length);
  return OpenedPair{std::move(*data), *header, std::move(entries)};
}

}  // namespace

// Reads one payload at a time, files in order of period text and blocks in index order. The lock
// is not held while fn runs. Files that do not open and blocks that do not read are passed over.
void segment_for_each_block(const stdfs::path& dir, SegmentKind kind, const std::function<void(SegmentBlock&&)>& fn) {
  for (const SegmentFiles& f : segment_list_files(dir, kind)) {
    auto pair = open_pair(f, kind, true);
    if (!pair) continue;
    for (const IndexEntry& e : pair->entries) {
      auto payload = segment_read_block(pair->data, e);
      if (payload) fn(SegmentBlock{std::move(*payload), e.tag, e.first, e.last, e.kind});
    }
  }
}

std::vector<SegmentBlock> segment_read_blocks(const stdfs::path& dir, SegmentKind kind) {
  std::vector<SegmentBlock> out;
  segment_for_each_block(dir, kind, [&](SegmentBlock&& b) { out.push_back(std::move(b)); });
  return out;
}

std::vector<IndexEntry> segment_candle_entries(const stdfs::path& dir) {
  std::vector<IndexEntry> out;
  for (const SegmentFiles& f : segment_list_files(dir, SegmentKind::Candles)) {
    // No payload is read, so an entry returned here may name a block that fails its CRC later.
    auto pair = open_pair(f, SegmentKind::Candles, false);
    if (pair) out.insert(out.end(), pair->entries.begin(), pair->entries.end());
  }
  return out;
}

std::vector<uint64_t> segment_candle_intervals(const stdfs::path& dir) {
  std::vector<uint64_t> out;
  for (const IndexEntry& e : segment_candle_entries(dir)) out.push_back(e.tag);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool segment_any_exists(const stdfs::path& dir) {
  for (SegmentKind k : {SegmentKind::Candles, SegmentKind::Trades, SegmentKind::Depth}) {
    if (!segment_list_files(dir, k).empty()) return true;
  }
  return false;
}

std::vector<SegmentFileStats> segment_file_stats(const stdfs::path& dir, SegmentKind kind) {
  std::vector<SegmentFileStats> out;
  for (const SegmentFiles& f : segment_list_files(dir, kind)) {
    auto pair = open_pair(f, kind, false);
    if (!pair) continue;
    SegmentFileStats s{f.data, pair->entries.size(), 0};
    for (const IndexEntry& e : pair->entries) {
      // Reading checks the CRC, so the statistics cost a full read of the kind's data. A file that
      // does not open is left out of the result rather than listed with zeros.
      if (!segment_read_block(pair->data, e)) ++s.unreadable;
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<UnreadableBlock> segment_unreadable_blocks(const stdfs::path& dir, SegmentKind kind) {
  std::vector<UnreadableBlock> out;
  for (const SegmentFiles& f : segment_list_files(dir, kind)) {
    auto pair = open_pair(f, kind, false);
    if (!pair) continue;
    for (const IndexEntry& e : pair->entries) {
      if (!segment_read_block(pair->data, e)) out.push_back({e.first, e.last, e.tag});
    }
  }
  return out;
}

// ---- writing ----------------------------------------------------------------------------------

namespace {

// Reports success only after the bytes are synced and the file closed. extra_flags decides about a
// missing file: O_CREAT makes it, 0 gives an error.
Status append_bytes(fs::FileOps& ops, const stdfs::path& path, std::string_view bytes, int extra_flags) {
  auto f = File::open(ops, path, O_WRONLY | O_APPEND | extra_flags, 0644);
  if (!f) return f.error();
  if (Status st = f->write_all(bytes); !st) return st;
  if (Status st = f->sync(); !st) return st;
  return f->close();
}

// flags is O_EXCL for a new file, so an existing one is not overwritten, or O_TRUNC to replace a
// header cut short. The directory sync makes the new name itself durable.
Status create_data_file(fs::FileOps& ops, const stdfs::path& dir, const stdfs::path& data, SegmentKind kind,
                        std::string_view period, int flags) {
  auto f = File::open(ops, data, O_WRONLY | O_CREAT | flags, 0644);
  if (!f) return f.error();
  if (Status st = f->write_all(build_segment_header(kind, period)); !st) return st;
  if (Status st = f->sync(); !st) return st;
  if (Status st = f->close(); !st) return st;
  return ops.fsync_dir(dir);
}

Error lock_error() { return Error(ErrorKind::Poisoned, "history segment lock"); }

}  // namespace

// Writes the block to the data file first and its index entry second. A stop between the two
// leaves data the index does not name, which segment_repair_index recovers; the other order could
// leave an entry pointing at nothing.
Result<SegmentAppend> segment_append_block(const stdfs::path& dir, SegmentKind kind, uint32_t tag, uint64_t first,
                                           uint64_t last, std::string_view payload, fs::FileOps& ops) {
  auto guard = history_segment_lock().write();
  if (guard.poisoned()) return lock_error();
  // The length field has 32 bits: 4294967295 bytes still fit, one more does not.
  if (payload.size() > UINT32_MAX) return Error(ErrorKind::Invalid, "a segment payload is 4 GiB or more");
  if (Status st = create_dirs(dir); !st) return st.error();
  // Only first picks the file; a block running past the end of its period is not split.
  const std::string period = segment_period_text(kind, first);
  const stdfs::path data = dir / (period + data_suffix(kind));
  const stdfs::path index = index_path_of(data);
  SegmentAppend out;
  if (!path_exists(data)) {
    // A salvage stopped between its renames may hold this period's blocks in ".new"/".old".
    settle_salvage_leftovers(data, ops);
  }
  if (!path_exists(data)) {
    if (Status st = create_data_file(ops, dir, data, kind, period, O_EXCL); !st) return st.error();
    out.data_bytes += kSegmentHeaderSize;
  }
  auto len = file_length(data);
  if (!len) return len.error();
  if (*len < kSegmentHeaderSize) {
    // A header cut short by a stop holds nothing; blocks after it would never be read.
    if (Status st = create_data_file(ops, dir, data, kind, period, O_TRUNC); !st) return st.error();
    (void)ops.remove(index);
    out.data_bytes += kSegmentHeaderSize;
    len = file_length(data);
    if (!len) return len.error();
  }
  {
    auto f = File::open(ops, data, O_RDWR);
    if (!f) return f.error();
    auto header = segment_read_header(*f);
    if (!header || header->kind != kind) {
      // Blocks added to a file every reader skips would be lost without a word.
      return Error(ErrorKind::Invalid, "history segment " + data.string() + ": foreign or unsupported header");
    }
    if (index_end(segment_read_index(index, kind)) != *len) {
      (void)segment_repair_index(*f, index, kind, *len);
      if (Status st = f->close(); !st) return st.error();
      // The repair may have cut a torn tail, so the earlier length no longer holds.
      len = file_length(data);
      if (!len) return len.error();
      // An entry put after blocks the index does not name would hide them for good.
      if (index_end(segment_read_index(index, kind)) != *len) {
        return Error(ErrorKind::Io, "history segment " + index.string() + ": the index is not in line with its data");
      }
    }
  }
  const std::string block = build_segment_block(kind, tag, first, last, payload);
  if (Status st = append_bytes(ops, data, block, 0); !st) return st.error();
  // *len is still the end of the old data, as the lock has been held since it was measured: with
  // 900 bytes there, the block starts at 900.
  IndexEntry e{*len, static_cast<uint32_t>(payload.size()), crc32_ieee(payload), first, last, tag, kind};
  // A fresh data file has no index yet, hence O_CREAT. If this fails, the block stays in the data
  // file and the next repair gives it an entry.
  if (Status st = append_bytes(ops, index, encode_index_entry(e), O_CREAT); !st) return st.error();
  out.data_bytes += block.size();
  out.index_bytes = kIndexEntrySize;
  return out;
}

// Rewrites each file that has both readable and unreadable blocks, keeping the readable ones in
// order. The write lock is held throughout, so no append can reach a file while it is being
// replaced.
Result<SalvageCounts> segment_salvage(const stdfs::path& dir, SegmentKind kind, fs::FileOps& ops) {
  auto guard = history_segment_lock().write();
  if (guard.poisoned()) return lock_error();
  // Runs before the files are listed: a stopped salvage can have left a period with only its
  // ".old" and ".new" data, which the listing does not show.
  for (const stdfs::path& data : leftover_pairs(dir, kind)) settle_salvage_leftovers(data, ops);
  SalvageCounts counts;
  const std::string suffix = data_suffix(kind);
  for (const SegmentFiles& f : segment_list_files(dir, kind)) {
    auto data = File::open(ops, f.data, O_RDONLY);
    if (!data) continue;
    auto header = segment_read_header(*data);
    if (!header || header->kind != kind) continue;
    std::vector<IndexEntry> entries = segment_repair_index(*data, f.index, kind, header->length);
    std::vector<std::pair<IndexEntry, std::string>> readable;
    uint64_t unreadable = 0;
    for (const IndexEntry& e : entries) {
      auto payload = segment_read_block(*data, e);
      if (payload) {
        readable.emplace_back(e, std::move(*payload));
      } else {
        ++unreadable;
      }
    }
    if (unreadable == 0) continue;
    // Example: one file with 2 bad blocks of 10 and one with 3 of 3 give 5 unreadable but 2
    // dropped, as the second file is not rewritten.
    counts.unreadable += unreadable;
    if (readable.empty()) {
      logger().warn("history segment: {} has no readable block, kept as is", f.data.string());
      continue;
    }
    std::string name = f.data.filename().string();
    // The header stores the start of the period, which is worked out from the file name, not
    // copied from the old header.
    std::string period = ends_with(name, suffix) ? name.substr(0, name.size() - suffix.size()) : std::string();
    std::string bytes = build_segment_header(kind, period);
    std::string index_bytes;
    for (auto& [e, payload] : readable) {
      // bytes.size() before the block is added is its offset in the new file. Dropped blocks shift
      // all that follow, so the old entry cannot be reused.
      IndexEntry ne{bytes.size(), static_cast<uint32_t>(payload.size()), crc32_ieee(payload), e.first, e.last, e.tag,
                    kind};
      bytes += build_segment_block(kind, e.tag, e.first, e.last, payload);
      index_bytes += encode_index_entry(ne);
    }
    const stdfs::path new_data = with_suffix(f.data, ".new"), new_index = with_suffix(f.index, ".new");
    const stdfs::path old_data = with_suffix(f.data, ".old"), old_index = with_suffix(f.index, ".old");
    // Both files are complete, synced and closed before the first rename, since
    // settle_salvage_leftovers takes an ".old" data file as proof of that.
    for (auto [path, content] :
         {std::pair{new_data, std::string_view(bytes)}, std::pair{new_index, std::string_view(index_bytes)}}) {
      auto out = File::open(ops, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (!out) return out.error();
      if (Status st = out->write_all(content); !st) return st.error();
      if (Status st = out->sync(); !st) return st.error();
      if (Status st = out->close(); !st) return st.error();
    }
    // A failed rename puts back what was moved, so readers never find the period missing.
    const bool had_index = path_exists(f.index);
    // Once this rename is done, a stop is finished forwards by the next settling. The ".old"
    // copies go last, after the directory sync.
    if (Status st = ops.rename(f.data, old_data); !st) return st.error();
    if (had_index) {
      if (Status st = ops.rename(f.index, old_index); !st) {
        (void)ops.rename(old_data, f.data);
        return st.error();
      }
    }
    if (Status st = ops.rename(new_data, f.data); !st) {
      (void)ops.rename(old_data, f.data);
      if (had_index) (void)ops.rename(old_index, f.index);
      return st.error();
    }
    if (Status st = ops.rename(new_index, f.index); !st) {
      // The new data is in place; its index is rebuilt from it by the next load.
      (void)ops.remove(f.index);
      return st.error();
    }
    (void)ops.fsync_dir(dir);
    (void)ops.remove(old_data);
    (void)ops.remove(old_index);
    counts.dropped += unreadable;
    logger().warn("history segment: {} salvaged — {} unreadable block(s) dropped", f.data.string(), unreadable);
  }
  return counts;
}

}  // namespace korvid::core
