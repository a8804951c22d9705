#include "korvid/core/print_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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

// A function object, so the order checks inline it.
constexpr auto by_time = [](const Print& a, const Print& b) { return a.time < b.time; };

void sort_by_time(std::vector<Print>& prints) {
  if (!std::is_sorted(prints.begin(), prints.end(), by_time)) {
    std::stable_sort(prints.begin(), prints.end(), by_time);
  }
}

spdlog::logger& logger() { return log::get("korvid::core::print_day"); }

stdfs::path cover_path(const stdfs::path& dir, uint64_t start) {
  return dir / (format_ymd(static_cast<int64_t>(start / kDaySeconds)) + std::string(kCoverExt));
}

// Opens a cover file and takes its lock. A cut replaces the file by a rename, so a lock won
// on a descriptor whose file is no longer at the path is let go and taken again there.
Result<File> open_locked_cover(const stdfs::path& path, int flags, fs::FileOps& ops) {
  for (;;) {
    auto file = File::open(ops, path, flags, 0644);
    if (!file) return file.error();
    if (Status st = lock_exclusive(*file, path); !st) return st.error();
    struct stat held, named;
    if (::fstat(file->fd(), &held) != 0) return io_error("stat", path, errno);
    if (::stat(path.c_str(), &named) == 0) {
      if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return file;
    } else if (errno != ENOENT) {
      return io_error("stat", path, errno);
    } else if (!(flags & O_CREAT)) {
      return io_error("open", path, ENOENT);
    }
  }
}

Status append_cover(const stdfs::path& dir, const CoverRange& r, fs::FileOps& ops) {
  if (Status st = create_dirs(dir); !st) return st;
  const stdfs::path path = cover_path(dir, r.start);
  bool existed = path_exists(path);
  auto file = open_locked_cover(path, O_WRONLY | O_APPEND | O_CREAT, ops);
  if (!file) return file.error();
  unsigned char rec[kCoverRecordSize];
  encode_cover_record(rec, r);
  // One write per record, so an appender of an earlier build never interleaves with ours.
  if (Status st = file->write_all(std::string_view(reinterpret_cast<char*>(rec), sizeof rec)); !st) return st;
  if (Status st = file->sync(); !st) return st;
  if (Status st = file->close(); !st) return st;
  if (!existed) return ops.fsync_dir(dir);
  return {};
}

std::vector<CoverRange> decode_cover_records(std::string_view bytes) {
  std::vector<CoverRange> out;
  for (size_t off = 0; off + kCoverRecordSize <= bytes.size(); off += kCoverRecordSize) {
    unsigned char rec[kCoverRecordSize];
    std::memcpy(rec, bytes.data() + off, sizeof rec);
    CoverRange r = decode_cover_record(rec);
    if (r.start < r.end) out.push_back(r);
  }
  return out;
}

// The records less the spans; true when anything was taken out.
bool subtract_spans(std::vector<CoverRange>& records, std::span<const TimeSpan> spans) {
  bool changed = false;
  for (const TimeSpan& s : spans) {
    std::vector<CoverRange> next;
    for (const CoverRange& r : records) {
      if (r.end <= s.start || r.start >= s.end) {
        next.push_back(r);
        continue;
      }
      changed = true;
      if (r.start < s.start) next.push_back({r.start, s.start});
      if (s.end < r.end) next.push_back({s.end, r.end});
    }
    records = std::move(next);
  }
  return changed;
}

// Cuts the covers of what a damaged day lost, under the day lock of the repair.
LostSpansHook cut_hook(const stdfs::path& dir, fs::FileOps& ops) {
  return [&dir, &ops](std::span<const TimeSpan> spans) { return cut_covers(dir, spans, ops); };
}

// A day that a probe shows damaged is cut to what is readable before anything is added to it.
Status check_day(const stdfs::path& dir, uint64_t day_start, const DayProbe& probe, fs::FileOps& ops) {
  if (!day_needs_check(probe)) return {};
  auto repaired = repair_day(dir, day_start, cut_hook(dir, ops), ops);
  if (!repaired) return repaired.error();
  return {};
}

}  // namespace

void encode_cover_record(unsigned char (&out)[kCoverRecordSize], const CoverRange& r) {
  put_u64(out, r.start);
  put_u64(out + 8, r.end);
}

CoverRange decode_cover_record(const unsigned char (&b)[kCoverRecordSize]) { return {get_u64(b), get_u64(b + 8)}; }

Status cut_covers(const stdfs::path& dir, std::span<const TimeSpan> spans, fs::FileOps& ops) {
  std::vector<std::string> names;
  {
    DirListing listing(dir);
    while (auto name = next_utf8_file_name(listing)) {
      if (ends_with(*name, kCoverExt)) names.push_back(std::move(*name));
    }
  }
  for (const std::string& name : names) {
    const stdfs::path path = dir / name;
    auto file = open_locked_cover(path, O_RDWR, ops);
    if (!file) {
      if (file.error().kind == ErrorKind::NotFound) continue;
      return file.error();
    }
    auto size = file->size();
    if (!size) return size.error();
    if (*size > kCoverFileMax) continue;
    std::string bytes(static_cast<size_t>(*size), '\0');
    if (Status st = file->read_exact_at(0, bytes.data(), bytes.size()); !st) return st;
    std::vector<CoverRange> records = decode_cover_records(bytes);
    if (!subtract_spans(records, spans)) continue;
    std::string kept;
    for (const CoverRange& r : records) {
      unsigned char rec[kCoverRecordSize];
      encode_cover_record(rec, r);
      kept.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    const stdfs::path new_path = stdfs::path(path.string() + ".new");
    {
      auto out = File::open(ops, new_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (!out) return out.error();
      if (Status st = out->write_all(kept); !st) return st;
      if (Status st = out->sync(); !st) return st;
      if (Status st = out->close(); !st) return st;
    }
    // Still under the old file's lock: appenders wait, then find the path replaced.
    if (Status st = ops.rename(new_path, path); !st) return st;
    if (Status st = ops.fsync_dir(dir); !st) return st;
    for (const TimeSpan& s : spans) {
      logger().warn("print store: {} no longer covers [{}..{}) — its prints are not all readable", path.string(),
                    s.start, s.end);
    }
  }
  return {};
}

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
    DayProbe probe = probe_day(path, ops);
    if (Status st = check_day(dir, day_start, probe, ops); !st) return st.error();
    if (day_needs_check(probe)) probe = probe_day(path, ops);
    if (probe.state == DayState::Sealed) {
      auto done = merge_into_sealed_day(dir, ident, run, cut_hook(dir, ops), ops);
      if (!done) return done.error();
      if (*done) continue;
    }
    for (const PrintBlock& b : blocks_of_prints(run)) {
      if (Status st = append_day_block(dir, ident, b, ops); !st) return st.error();
    }
  }
  for (const CoverRange& r : covers) {
    if (r.start >= r.end) continue;
    if (Status st = append_cover(dir, r, ops); !st) return st.error();
  }
  return static_cast<uint64_t>(prints.size());
}

PrintDayWriter::PrintDayWriter(stdfs::path dir, std::string_view source, std::string_view symbol,
                               uint64_t price_step, uint64_t day_start, fs::FileOps& ops)
    : dir_(std::move(dir)),
      ident_{day_start - day_start % kDaySeconds, fnv1a64(source), fnv1a64(symbol), price_step},
      ops_(&ops) {}

Status PrintDayWriter::open_day() {
  opened_ = true;
  const stdfs::path path = day_file_path(dir_, ident_.day_start);
  bool has_old = path_exists(day_side_path(path, ".prints.old"));
  bool has_new = path_exists(day_side_path(path, ".prints.new"));
  if (has_old || has_new) settle_day_leftovers(path, has_old, has_new, *ops_);
  DayProbe probe = probe_day(path, *ops_);
  if (Status st = check_day(dir_, ident_.day_start, probe, *ops_); !st) return st;
  if (day_needs_check(probe)) probe = probe_day(path, *ops_);
  if (probe.state == DayState::Sealed) {
    sealed_ = true;
    return {};
  }
  auto day = DayAppend::open(dir_, ident_, *ops_);
  if (!day) return day.error();
  day_.emplace(std::move(*day));
  return {};
}

namespace {
// The first fault of a print that does not belong to the day.
Status check_day_prints(std::span<const Print> prints, uint64_t day_start) {
  for (const Print& p : prints) {
    if (p.time < 0 || p.price < 0) return invalid_input_error("a print carries a negative time or price");
    if (static_cast<uint64_t>(p.time) - day_start >= kDaySeconds) {
      return invalid_input_error("a print lies outside the day in work");
    }
  }
  return {};
}
}  // namespace

Status PrintDayWriter::add(std::span<const Print> prints) {
  if (prints.empty()) return {};
  // Each block's prints are checked and encoded while they are in cache, so a batch in time
  // order is read once; one out of order is sorted and encoded again.
  encoded_.clear();
  bool in_order = true;
  int64_t last = std::numeric_limits<int64_t>::min();
  for (size_t i = 0; i < prints.size(); i += kPrintsPerBlock) {
    const auto chunk = prints.subspan(i, std::min(kPrintsPerBlock, prints.size() - i));
    bool bad = false;
    for (const Print& p : chunk) {
      bad |= ((p.time | p.price) < 0) | (static_cast<uint64_t>(p.time) - ident_.day_start >= kDaySeconds);
      in_order &= p.time >= last;
      last = p.time;
    }
    if (bad) return check_day_prints(chunk, ident_.day_start);  // which fault comes first
    if (in_order) append_block_bytes(encoded_, chunk);
  }
  std::span<const Print> run = prints;
  if (!in_order) {
    sorted_.assign(prints.begin(), prints.end());
    std::stable_sort(sorted_.begin(), sorted_.end(), by_time);
    run = sorted_;
    encoded_.clear();
    for (size_t i = 0; i < run.size(); i += kPrintsPerBlock) {
      append_block_bytes(encoded_, run.subspan(i, std::min(kPrintsPerBlock, run.size() - i)));
    }
  }
  if (!opened_) {
    if (Status st = open_day(); !st) return st;
  }
  if (sealed_) {
    auto done = merge_into_sealed_day(dir_, ident_, run, cut_hook(dir_, *ops_), *ops_);
    if (!done) return done.error();
    if (!*done) return Error(ErrorKind::Other, "the sealed day changed while it was written");
    merged_rows_ += run.size();
    return {};
  }
  if (!day_) return Error(ErrorKind::Other, "the day writer failed earlier");
  if (Status st = day_->append_bytes(encoded_, run.size()); !st) {
    day_.reset();
    return st;
  }
  return {};
}

Result<uint64_t> PrintDayWriter::finish() {
  uint64_t rows = merged_rows_;
  if (day_) {
    auto done = day_->commit();
    day_.reset();
    if (!done) return done.error();
    rows += *done;
  }
  return rows;
}

std::vector<CoverRange> read_cover_ranges(const stdfs::path& dir) {
  std::vector<CoverRange> out;
  DirListing listing(dir);
  while (auto e = listing.next()) {
    std::string name = e->path().filename().string();
    if (!ends_with(name, kCoverExt)) continue;
    auto bytes = fs::read_file(e->path(), kCoverFileMax);
    if (!bytes) continue;
    std::vector<CoverRange> records = decode_cover_records(*bytes);
    out.insert(out.end(), records.begin(), records.end());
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

PrintRead print_store_read(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget) {
  PrintRead out;
  if (to <= from) {
    out.covered_until = to;
    return out;
  }
  DayBlockViews blocks = read_day_block_views(dir, from, to, budget);
  out.truncated = blocks.truncated;
  out.dropped_blocks = blocks.dropped_blocks;
  // What the read found damaged is looked at under the day lock and cut to what is readable
  // before the covers are read below; a day set aside gives nothing, whatever was read of it.
  std::vector<uint64_t> set_aside;
  for (uint64_t day : blocks.suspect_days) {
    auto repaired = repair_day(dir, day, cut_hook(dir, fs::real_file_ops()));
    if (!repaired) {
      logger().warn("print store: cannot repair the day of {} in {}: {}", day, dir.string(), repaired.error().message);
    } else if (repaired->kind == DayRepair::Kind::SetAside) {
      set_aside.push_back(day);
    }
  }
  if (!set_aside.empty()) {
    std::erase_if(blocks.blocks, [&](const DayBlockView& b) {
      const uint64_t day = b.first_time - b.first_time % kDaySeconds;
      return std::find(set_aside.begin(), set_aside.end(), day) != set_aside.end();
    });
  }
  // A day that could not be opened or read (not looked at by the repair) is not covered
  // either, so that its prints are fetched again once it reads.
  for (uint64_t day : blocks.unreadable_days) {
    if (std::find(blocks.suspect_days.begin(), blocks.suspect_days.end(), day) != blocks.suspect_days.end()) continue;
    const TimeSpan span{day, sat_add<uint64_t>(day, kDaySeconds)};
    if (Status st = cut_covers(dir, std::span<const TimeSpan>(&span, 1), fs::real_file_ops()); !st)
      logger().warn("print store: cannot cut the covers of the day of {} in {}: {}", day, dir.string(), st.error().message);
  }
  std::vector<uint64_t> unreadable = blocks.unreadable_days;
  unreadable.insert(unreadable.end(), set_aside.begin(), set_aside.end());
  std::sort(unreadable.begin(), unreadable.end());
  out.unreadable_days = static_cast<uint64_t>(std::unique(unreadable.begin(), unreadable.end()) - unreadable.begin());
  // Row counts come from block headers; a print takes at least 3 payload bytes, which bounds
  // what a damaged header can make us reserve.
  uint64_t rows = 0, bytes = 0;
  for (const DayBlockView& b : blocks.blocks) {
    rows += b.rows;
    bytes += b.payload.size();
  }
  const size_t want = static_cast<size_t>(std::min(rows, bytes / 3));
  out.prints.reserve(want);
  advise_huge_pages(out.prints.data(), want * sizeof(Print));
  // Each block decodes straight onto the end of the result. Its order is checked there, so
  // the whole read is sorted only when some block or block boundary is out of order; a
  // block in order lies inside the range when its first and last prints do.
  auto outside = [&](const Print& p) {
    const uint64_t t = static_cast<uint64_t>(p.time);
    return t < from || t >= to;
  };
  bool sorted = true;
  for (const DayBlockView& b : blocks.blocks) {
    const size_t before = out.prints.size();
    if (!decode_print_block_append(b.payload, out.prints)) continue;
    const auto first = out.prints.begin() + static_cast<ptrdiff_t>(before);
    const bool block_sorted = std::is_sorted(first, out.prints.end(), by_time);
    // Block header times are not under the CRC, so the prints themselves are tested.
    if (!block_sorted || first == out.prints.end() || outside(*first) || outside(out.prints.back())) {
      out.prints.erase(std::remove_if(first, out.prints.end(), outside), out.prints.end());
    }
    if (out.prints.size() == before) continue;
    if (sorted && (!block_sorted || (before > 0 && out.prints[before].time < out.prints[before - 1].time))) {
      sorted = false;
    }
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
    DayProbe probe = probe_day(d.path);
    if (day_needs_check(probe)) {
      if (!check_day(dir, d.day_start, probe, fs::real_file_ops())) continue;
      probe = probe_day(d.path);
    }
    if (probe.state == DayState::Open) (void)seal_day(dir, d.day_start);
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

PruneCounts print_store_prune(const stdfs::path& root, uint64_t now, uint16_t keep_days,
                              const std::atomic<bool>* stop) {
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
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return counts;
      if (!inst->is_directory(ec)) continue;
      counts.days_deleted += prune_instrument_dir(inst->path(), cutoff);
      counts.leftovers += answer_rewrite_leftovers(inst->path());
    }
  }
  return counts;
}

}  // namespace korvid::core
