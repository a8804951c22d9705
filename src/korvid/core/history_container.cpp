/*
 * Appends candle series to an instrument's segment files and moves older stores, a container file
 * or per-interval candle files, over to segments. The statistics and timeframe queries run
 * history_migrate_legacy first, so they see data that was still in an old form. A migration tries
 * the container before the candle files, runs under one process-wide lock and is attempted once
 * per directory path. The remaining functions rename an instrument directory aside or walk the
 * whole root for damaged ranges and gap files.
 */
#include "korvid/core/history_container.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "korvid/core/history_paths.h"
#include "korvid/core/history_segment.h"
#include "korvid/core/history_legacy_candles.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::core {
namespace {

spdlog::logger& logger() { return log::get("korvid::core::history_container"); }

// A container past this is left in place rather than loaded whole.
constexpr size_t kContainerFileMax = size_t{1} << 30;

struct MonthKey {
  int64_t year;
  unsigned month;
  bool operator==(const MonthKey&) const = default;
};
// Whole days since the epoch pick the UTC month: 2678399 is still January 1970, 2678400 (31 x
// 86400) is February.
MonthKey month_of(uint64_t t) {
  CivilDate d = civil_from_days(static_cast<int64_t>(t / 86400));
  return {d.year, d.month};
}

bool is_dir_followed(const stdfs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// File names as text, invalid sequences replaced by U+FFFD.
std::string lossy_text(const std::string& bytes) {
  std::string out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t start = pos;
    if (utf8::decode(bytes, pos)) {
      out.append(bytes, start, pos - start);
    } else {
      // Goes on one byte past the start wherever decode left pos, so the loop always advances: an
      // "a", a byte 0xFF and a "b" become "a", U+FFFD, "b".
      pos = start + 1;
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

// Calls fn(source name, symbol name, instrument dir) for every instrument directory of the
// root that is not set aside.
template <class Fn>
void walk_instruments(const stdfs::path& root, Fn&& fn) {
  // Symbolic links to directories are followed at both levels. Names reach fn as raw file name
  // bytes, which need not be valid UTF-8.
  DirListing sources(root);
  while (auto src = sources.next()) {
    std::string src_name = src->path().filename().string();
    if (!is_dir_followed(src->path()) || !history_walk_name_passes(src_name)) continue;
    DirListing instruments(src->path());
    while (auto inst = instruments.next()) {
      std::string inst_name = inst->path().filename().string();
      if (!is_dir_followed(inst->path()) || !history_walk_name_passes(inst_name)) continue;
      fn(src_name, inst_name, inst->path());
    }
  }
}

std::mutex& migration_lock() {
  static std::mutex m;
  return m;
}

// Has its own mutex, apart from migration_lock, because history_migrate_legacy marks a directory
// while holding that lock; sharing one non-recursive mutex would deadlock. Entries are never
// removed.
struct MigratedDirs {
  std::mutex mutex;
  std::set<std::string> dirs;
};
MigratedDirs& migrated_dirs() {
  static MigratedDirs m;
  return m;
}

bool is_migrated(const std::string& key) {
  auto& m = migrated_dirs();
  std::lock_guard lock(m.mutex);
  return m.dirs.count(key) != 0;
}

}  // namespace

Status history_segment_write(const stdfs::path& root, std::string_view source, std::string_view symbol,
                             const CandleSeries& series) {
  const stdfs::path dir = history_instrument_dir(root, source, symbol);
  bool any = false;
  uint64_t newest = 0, oldest = 0;
  // Finds the time span already stored for this interval, so that only candles outside it are
  // appended. With 100 to 500 stored, a candle at 300 is skipped, while those below 100 and from
  // 500 on are written; 500 itself goes again, so a later state of the newest candle reaches the
  // disk.
  for (const IndexEntry& e : segment_candle_entries(dir)) {
    if (e.tag != series.interval) continue;
    newest = any ? std::max(newest, e.last) : e.last;
    oldest = any ? std::min(oldest, e.first) : e.first;
    any = true;
  }
  std::vector<std::vector<Candle>> groups;
  std::optional<MonthKey> last_key;
  for (const Candle& c : series.candles) {
    if (any && !(c.time >= newest || c.time < oldest)) continue;
    MonthKey k = month_of(c.time);
    // One block per month: the series is ascending, so a month forms a single run and front and
    // back hold its first and last times.
    if (!last_key || !(*last_key == k)) groups.emplace_back();
    last_key = k;
    groups.back().push_back(c);
  }
  for (const auto& g : groups) {
    auto r = segment_append_block(dir, SegmentKind::Candles, static_cast<uint32_t>(series.interval), g.front().time,
                                  g.back().time, encode_candle_payload(g));
    if (!r) return r.error();
  }
  return {};
}

Result<std::optional<stdfs::path>> history_store_set_aside(const stdfs::path& root, std::string_view source,
                                                           std::string_view symbol) {
  const stdfs::path dir = history_instrument_dir(root, source, symbol);
  if (!is_dir_followed(dir)) return std::optional<stdfs::path>();
  stdfs::path candidate(dir.string() + ".stale");
  // With .stale and .stale.1 taken, the name becomes .stale.2. The counter stays at UINT32_MAX
  // instead of wrapping, and the break ends the search there, leaving the outcome to rename.
  for (uint32_t n = 1; path_exists(candidate); n = n == UINT32_MAX ? n : n + 1) {
    candidate = stdfs::path(dir.string() + ".stale." + std::to_string(n));
    if (n == UINT32_MAX && path_exists(candidate)) break;
  }
  if (::rename(dir.c_str(), candidate.c_str()) != 0) return io_error("rename", dir, errno);
  logger().warn("history store: set aside {} -> {}", dir.string(), candidate.string());
  return std::optional<stdfs::path>(candidate);
}

std::vector<StoredRange> history_damaged_ranges(const stdfs::path& root) {
  std::vector<StoredRange> out;
  walk_instruments(root, [&](const std::string& src, const std::string& sym, const stdfs::path& dir) {
    for (const UnreadableBlock& b : segment_unreadable_blocks(dir, SegmentKind::Candles)) {
      out.push_back({lossy_text(src), lossy_text(sym), true, b.tag, "", b.first, b.last});
    }
    for (const UnreadableBlock& b : segment_unreadable_blocks(dir, SegmentKind::Depth)) {
      out.push_back({lossy_text(src), lossy_text(sym), false, 0, "depth", b.first, b.last});
    }
  });
  return out;
}

uint64_t history_gap_file_count(const stdfs::path& root) {
  uint64_t count = 0;
  walk_instruments(root, [&](const std::string&, const std::string&, const stdfs::path& dir) {
    DirListing listing(dir);
    while (auto name = next_utf8_file_name(listing)) {
      // Without the size test, size() - 5 would wrap for a shorter name and compare would throw
      // std::out_of_range.
      if (name->size() >= 5 && name->compare(name->size() - 5, 5, ".gaps") == 0) ++count;
    }
  });
  return count;
}

// Damage to the header or index refuses the whole container, since no offset could then be relied
// on; a bad block is only skipped and the others are still returned. Payloads are copied, so the
// result does not depend on the input bytes.
std::optional<std::vector<ContainerBlock>> read_container(std::string_view bytes) {
  const uint64_t s = bytes.size();
  if (s < 24 || bytes.substr(0, 8) != kContainerMagic) return std::nullopt;
  const auto* b = bytes_of(bytes);
  const uint32_t version = get_u32(b + 8);
  if (version != 1 && version != 2) {
    logger().warn("history container: unsupported version {}", version);
    return std::nullopt;
  }
  const uint32_t index_crc = get_u32(b + 12);
  const uint64_t len1 = get_u16(b + 16);
  // Both ends are tested before the second length is read. With len1 = 3 that length is at 21 and
  // its text at 23; with len2 = 4 the block count follows at 27.
  if (18 + len1 > s || 20 + len1 > s) return std::nullopt;
  const uint64_t len2 = get_u16(b + 18 + len1);
  const uint64_t p = 20 + len1 + len2;
  if (p > s || p + 4 > s) return std::nullopt;
  const uint64_t count = get_u32(b + p);
  if (p + 4 + kContainerEntrySize * count > s) return std::nullopt;
  if (!utf8::is_valid(bytes.substr(18, len1)) || !utf8::is_valid(bytes.substr(20 + len1, len2))) return std::nullopt;
  std::string_view index = bytes.substr(p + 4, kContainerEntrySize * count);
  if (crc32_ieee(index) != index_crc) {
    logger().warn("history container: index CRC mismatch");
    return std::nullopt;
  }
  std::vector<ContainerBlock> out;
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* e = bytes_of(index) + i * kContainerEntrySize;
    const uint64_t tag = get_u64(e), off = get_u64(e + 8), len = get_u64(e + 16);
    const uint32_t crc = get_u32(e + 40);
    // Version 1 entries carry no type and count as type 0, which the migration reads as candles.
    const uint32_t type = version == 2 ? get_u32(e + 44) : 0;
    if (version == 2 && type > 3) {
      logger().warn("history container: unknown block type {}", type);
      continue;
    }
    // Comes before the range test, which a wrapped off + len could pass.
    if (off > UINT64_MAX - len) continue;
    if (off + len > s) {
      logger().warn("history container: block {} out of range", tag);
      continue;
    }
    std::string_view payload = bytes.substr(off, len);
    if (!(len == 0 && crc == 0) && crc32_ieee(payload) != crc) {
      logger().warn("history container: block {} CRC mismatch", tag);
      continue;
    }
    out.push_back({std::string(payload), tag, static_cast<uint8_t>(type)});
  }
  return out;
}

void history_mark_migrated(const std::string& dir_text) {
  auto& m = migrated_dirs();
  std::lock_guard lock(m.mutex);
  m.dirs.insert(dir_text);
}

namespace {

// The container part of a migration; true when blocks were appended (the legacy candle
// files are then not looked at).
bool migrate_container(const stdfs::path& dir, std::string_view source, std::string_view symbol) {
  const stdfs::path path = dir / "store.zelk";
  auto bytes = fs::read_file(path, kContainerFileMax);
  if (!bytes) {
    if (bytes.error().kind == ErrorKind::Invalid) {
      logger().warn("history container: {} is larger than {} bytes, left in place", path.string(), kContainerFileMax);
    }
    return false;
  }
  auto blocks = read_container(*bytes);
  if (!blocks) return false;
  uint64_t appended = 0;
  for (const ContainerBlock& blk : *blocks) {
    if (blk.type == 3) continue;
    const size_t rs = blk.type == 0 ? kCandleRecordSize : 32;
    if (blk.payload.size() < 4 + rs) continue;
    const auto* p = bytes_of(blk.payload);
    const uint64_t count = get_u32(p);
    const uint64_t first = get_u64(p + 4);
    uint64_t last = first;
    // Reads the last record's time only if its 8 bytes lie inside the payload. For 116 bytes of
    // candles (116 - 12) / 56 = 1, so a count of 2 reads at offset 60, while a count of 3 leaves
    // last equal to first. The size test above keeps size() - 12 from wrapping.
    if (count > 0 && (count - 1) <= (blk.payload.size() - 12) / rs) last = get_u64(p + 4 + (count - 1) * rs);
    auto r = segment_append_block(dir, static_cast<SegmentKind>(blk.type), static_cast<uint32_t>(blk.tag), first, last,
                                  blk.payload);
    // A failed append keeps the container; the legacy candle files are tried next.
    if (!r) return false;
    ++appended;
  }
  if (appended == 0) return false;
  // The container is renamed only after its blocks are appended. A failed rename is just logged:
  // segments now exist, and they alone stop a later migration from appending the blocks again.
  const stdfs::path backup = dir / "store.zelk.v2.bak";
  if (::rename(path.c_str(), backup.c_str()) != 0) {
    logger().warn("history container: cannot rename {} to {}: {}", path.string(), backup.string(),
                  std::strerror(errno));
  }
  logger().info("history container: migrated {} v2 block(s) of {} {} to v3 segments", appended, source, symbol);
  return true;
}

void migrate_candle_files(const stdfs::path& root, std::string_view source, std::string_view symbol) {
  const std::vector<uint64_t> intervals = history_legacy_intervals(root, symbol);
  if (intervals.empty()) return;
  uint64_t appended = 0;
  for (uint64_t tf : intervals) {
    CandleSeries series = candle_store_load(history_timeframe_path(root, symbol, tf), symbol, tf, kSeriesMaxLen);
    if (series.candles.empty()) continue;
    // Returning here leaves every legacy file in place, as removal starts only after all series
    // are written.
    if (!history_segment_write(root, source, symbol, series)) return;
    ++appended;
  }
  if (appended == 0) return;
  logger().info("history container: migrated {} legacy file(s) for {} {}", appended, source, symbol);
  for (uint64_t tf : intervals) {
    const stdfs::path p = history_timeframe_path(root, symbol, tf);
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
      logger().warn("history container: cannot remove legacy {}: {}", p.string(), std::strerror(errno));
    }
  }
  (void)::rmdir((root / sanitize_file_name(symbol)).c_str());
}

}  // namespace

void history_migrate_legacy(const stdfs::path& root, std::string_view source, std::string_view symbol) {
  const stdfs::path dir = history_instrument_dir(root, source, symbol);
  if (segment_any_exists(dir)) return;
  const std::string key = dir.string();
  std::lock_guard lock(migration_lock());
  if (is_migrated(key)) return;
  // Segments are looked for again under the lock, because another thread may have written them
  // while this one waited. The directory is marked whatever the outcome, so a failed migration is
  // not tried again in this process.
  if (!segment_any_exists(dir) && !migrate_container(dir, source, symbol)) migrate_candle_files(root, source, symbol);
  history_mark_migrated(key);
}

StoreStats history_store_stats(const stdfs::path& root, std::string_view source, std::string_view symbol) {
  history_migrate_legacy(root, source, symbol);
  StoreStats s;
  for (const SegmentFileStats& f :
       segment_file_stats(history_instrument_dir(root, source, symbol), SegmentKind::Candles)) {
    s.blocks += f.entries;
    s.unreadable += f.unreadable;
  }
  return s;
}

std::vector<uint64_t> history_stored_timeframes(const stdfs::path& root, std::string_view source,
                                                std::string_view symbol) {
  // Without this step, an instrument that has only legacy files would report no intervals.
  history_migrate_legacy(root, source, symbol);
  return segment_candle_intervals(history_instrument_dir(root, source, symbol));
}

}  // namespace korvid::core
