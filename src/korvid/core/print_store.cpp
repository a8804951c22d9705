#include "korvid/core/print_store.h"

#include <fcntl.h>

#include <algorithm>

#include "korvid/core/history_paths.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::core {
namespace {

constexpr std::string_view kCoverExt = ".cover";
// A cover file past this size is passed over rather than loaded whole (a million records).
constexpr size_t kCoverFileMax = size_t{16} << 20;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool by_time(const Print& a, const Print& b) { return a.time < b.time; }

void sort_by_time(std::vector<Print>& prints) {
  if (!std::is_sorted(prints.begin(), prints.end(), by_time)) {
    std::stable_sort(prints.begin(), prints.end(), by_time);
  }
}

std::vector<PrintBlock> make_blocks(std::span<const Print> sorted) {
  std::vector<PrintBlock> out;
  for (size_t i = 0; i < sorted.size(); i += kPrintsPerBlock) {
    auto chunk = sorted.subspan(i, std::min(kPrintsPerBlock, sorted.size() - i));
    out.push_back(PrintBlock{encode_print_block(chunk), static_cast<uint64_t>(chunk.front().time),
                             static_cast<uint64_t>(chunk.back().time), static_cast<uint32_t>(chunk.size())});
  }
  return out;
}

Status append_cover(const stdfs::path& dir, const CoverRange& r, fs::FileOps& ops) {
  if (Status st = create_dirs(dir); !st) return st;
  stdfs::path path = dir / (format_ymd(static_cast<int64_t>(r.start / kDaySeconds)) + std::string(kCoverExt));
  bool existed = path_exists(path);
  auto file = File::open(ops, path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!file) return file.error();
  unsigned char rec[kCoverRecordSize];
  put_u64(rec, r.start);
  put_u64(rec + 8, r.end);
  // One write per record, so two appenders never interleave the halves of their records.
  if (Status st = file->write_all(std::string_view(reinterpret_cast<char*>(rec), sizeof rec)); !st) return st;
  if (Status st = file->sync(); !st) return st;
  if (Status st = file->close(); !st) return st;
  if (!existed) return ops.fsync_dir(dir);
  return {};
}

// Every print of a sealed day, for its rewrite. Unlike a range read it fails on a read
// error or a day past the read budget: a rewrite from a partial read would drop prints.
// Blocks that fail their CRC are damaged and stay out, as in every read.
Result<std::vector<Print>> read_sealed_prints(const stdfs::path& path, fs::FileOps& ops) {
  auto file = File::open(ops, path, O_RDONLY);
  if (!file) return file.error();
  DayProbe probe = probe_open_day(*file, path);
  if (probe.io_error) return Error(ErrorKind::Io, "read " + path.string() + ": the day file could not be probed");
  if (probe.state != DayState::Sealed) return invalid_input_error(probe.reason.empty() ? "the day file is not open" : probe.reason);
  uint64_t bytes = 0;
  for (const BlockEntry& b : probe.blocks) bytes += b.payload_len;
  if (bytes > kPrintReadBudget) return invalid_input_error("the sealed day is larger than the read budget");
  std::vector<Print> all;
  std::string payload;
  for (const BlockEntry& b : probe.blocks) {
    payload.resize(b.payload_len);
    if (Status st = file->read_exact_at(b.offset + kBlockHeaderSize, payload.data(), payload.size()); !st) {
      return st.error();
    }
    if (crc32_ieee(payload) != b.crc) {
      log::get("korvid::core::print_day")
          .warn("print day: {} block at {} does not match its CRC — the tail is dropped", path.string(), b.offset);
      continue;
    }
    (void)decode_print_block_append(payload, all);
  }
  return all;
}

// The prints of one sealed day plus `run`, written back as a new sealed day. The day lock is
// held from the read to the replacement so a second writer cannot drop these prints.
Result<bool> rewrite_sealed(const stdfs::path& dir, const DayIdent& ident, std::span<const Print> run,
                            fs::FileOps& ops) {
  const stdfs::path path = day_file_path(dir, ident.day_start);
  auto lock = DayLock::take(path, ops);
  if (!lock) return lock.error();
  if (probe_day(path, ops).state != DayState::Sealed) return false;  // changed meanwhile
  auto stored = read_sealed_prints(path, ops);
  if (!stored) return stored.error();
  std::vector<Print> all = std::move(*stored);
  all.insert(all.end(), run.begin(), run.end());
  std::stable_sort(all.begin(), all.end(), by_time);
  if (Status st = rewrite_day_held(*lock, dir, ident, make_blocks(all), ops); !st) return st.error();
  return true;
}

}  // namespace

Result<uint64_t> print_store_write(const stdfs::path& dir, std::string_view source, std::string_view symbol,
                                   uint64_t price_step, std::span<const Print> prints,
                                   std::span<const CoverRange> covers, fs::FileOps& ops) {
  for (const Print& p : prints) {
    if (p.time < 0 || p.price < 0) return invalid_input_error("a print carries a negative time or price");
  }
  std::vector<Print> sorted(prints.begin(), prints.end());
  sort_by_time(sorted);
  const uint64_t source_hash = fnv1a64(source);
  const uint64_t symbol_hash = fnv1a64(symbol);
  for (size_t i = 0; i < sorted.size();) {
    const uint64_t t0 = static_cast<uint64_t>(sorted[i].time);
    const uint64_t day_start = t0 - t0 % kDaySeconds;
    size_t j = i;
    while (j < sorted.size() && static_cast<uint64_t>(sorted[j].time) - day_start < kDaySeconds) ++j;
    std::span<const Print> run(sorted.data() + i, j - i);
    i = j;
    const DayIdent ident{day_start, source_hash, symbol_hash, price_step};
    const stdfs::path path = day_file_path(dir, day_start);
    bool has_old = path_exists(day_side_path(path, ".prints.old"));
    bool has_new = path_exists(day_side_path(path, ".prints.new"));
    // A day left between the renames of a rewrite is settled first, or an append would
    // start a fresh file beside the sealed ".prints.old".
    if (has_old || has_new) settle_day_leftovers(path, has_old, has_new, ops);
    if (probe_day(path, ops).state == DayState::Sealed) {
      auto done = rewrite_sealed(dir, ident, run, ops);
      if (!done) return done.error();
      if (*done) continue;
    }
    for (const PrintBlock& b : make_blocks(run)) {
      if (Status st = append_day_block(dir, ident, b, ops); !st) return st.error();
    }
  }
  for (const CoverRange& r : covers) {
    if (r.start >= r.end) continue;
    if (Status st = append_cover(dir, r, ops); !st) return st.error();
  }
  return static_cast<uint64_t>(prints.size());
}

std::vector<CoverRange> read_cover_ranges(const stdfs::path& dir) {
  std::vector<CoverRange> out;
  DirListing listing(dir);
  while (auto e = listing.next()) {
    std::string name = e->path().filename().string();
    if (!ends_with(name, kCoverExt)) continue;
    auto bytes = fs::read_file(e->path(), kCoverFileMax);
    if (!bytes) continue;
    const auto* b = bytes_of(*bytes);
    for (size_t off = 0; off + kCoverRecordSize <= bytes->size(); off += kCoverRecordSize) {
      CoverRange r{get_u64(b + off), get_u64(b + off + 8)};
      if (r.start < r.end) out.push_back(r);
    }
  }
  return out;
}

namespace {
std::vector<CoverRange> sorted_covers(const stdfs::path& dir) {
  std::vector<CoverRange> c = read_cover_ranges(dir);
  std::sort(c.begin(), c.end(), [](const CoverRange& a, const CoverRange& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  return c;
}
}  // namespace

PrintRead print_store_read(const stdfs::path& dir, uint64_t from, uint64_t to) {
  PrintRead out;
  if (to <= from) {
    out.covered_until = to;
    return out;
  }
  DayBlocksRead blocks = read_day_blocks(dir, from, to, kPrintReadBudget);
  out.truncated = blocks.truncated;
  // Row counts come from block headers; a print takes at least 3 payload bytes, which bounds
  // what a damaged header can make us reserve.
  uint64_t rows = 0, bytes = 0;
  for (const PrintBlock& b : blocks.blocks) {
    rows += b.rows;
    bytes += b.payload.size();
  }
  out.prints.reserve(static_cast<size_t>(std::min(rows, bytes / 3)));
  // Each block decodes into a warm scratch buffer; its order is checked there, so the whole
  // read is sorted only when some block or block boundary is out of order.
  std::vector<Print> scratch;
  bool sorted = true;
  for (const PrintBlock& b : blocks.blocks) {
    if (!decode_print_block_into(b.payload, scratch)) continue;
    // Block header times are not under the CRC, so every print is tested against the range.
    std::erase_if(scratch, [&](const Print& p) {
      uint64_t t = static_cast<uint64_t>(p.time);
      return t < from || t >= to;
    });
    if (scratch.empty()) continue;
    if (sorted && ((!out.prints.empty() && scratch.front().time < out.prints.back().time) ||
                   !std::is_sorted(scratch.begin(), scratch.end(), by_time))) {
      sorted = false;
    }
    out.prints.insert(out.prints.end(), scratch.begin(), scratch.end());
  }
  if (!sorted) std::stable_sort(out.prints.begin(), out.prints.end(), by_time);
  uint64_t c = from;
  for (const CoverRange& r : sorted_covers(dir)) {
    if (c >= to) break;
    if (r.start <= c) c = std::max(c, r.end);
  }
  out.covered_until = std::min(c, to);
  return out;
}

std::vector<CoverRange> print_store_gaps(const stdfs::path& dir, uint64_t from, uint64_t to) {
  std::vector<CoverRange> gaps;
  if (to <= from) return gaps;
  uint64_t c = from;
  for (const CoverRange& r : sorted_covers(dir)) {
    if (r.end <= c) continue;
    if (c < r.start) gaps.push_back({c, std::min(r.start, to)});
    c = r.end;
    if (r.end >= to) break;
  }
  if (c < to) gaps.push_back({c, to});
  std::erase_if(gaps, [](const CoverRange& g) { return g.start >= g.end; });
  return gaps;
}

void seal_days_before(const stdfs::path& dir, uint64_t cutoff) {
  for (const DayEntry& d : list_day_files(dir)) {
    if (d.day_start >= cutoff) continue;
    if (probe_day(d.path).state == DayState::Open) (void)seal_day(dir, d.day_start);
  }
}

uint64_t prune_instrument_dir(const stdfs::path& dir, uint64_t cutoff) {
  uint64_t deleted = prune_days_before(dir, cutoff);
  const std::string cutoff_date = format_ymd(static_cast<int64_t>(cutoff / kDaySeconds));
  DirListing listing(dir);
  while (auto name = next_utf8_file_name(listing)) {
    if (!ends_with(*name, kCoverExt)) continue;
    if (name->substr(0, name->size() - kCoverExt.size()) < cutoff_date) (void)delete_file(dir / *name);
  }
  return deleted;
}

PruneCounts print_store_prune(const stdfs::path& root, uint64_t now, uint16_t keep_days) {
  PruneCounts counts;
  if (keep_days == 0) return counts;
  const uint64_t keep = uint64_t{keep_days} * kDaySeconds;
  const uint64_t cutoff = now > keep ? now - keep : 0;
  DirListing sources(root);
  while (auto src = sources.next()) {
    std::error_code ec;
    if (!src->is_directory(ec) || ends_with(src->path().filename().string(), ".stale")) continue;
    DirListing instruments(src->path());
    while (auto inst = instruments.next()) {
      if (!inst->is_directory(ec)) continue;
      counts.days_deleted += prune_instrument_dir(inst->path(), cutoff);
      counts.leftovers += answer_rewrite_leftovers(inst->path());
    }
  }
  return counts;
}

}  // namespace korvid::core
