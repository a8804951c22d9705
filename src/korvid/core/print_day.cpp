// Index: names; byte layouts; probe; day lock; writing; damage; directory operations.
#include "korvid/core/print_day.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::core {
namespace {

// Day files are named by date plus this ending. Side files put a longer suffix in its place, so
// none of them ends in it and passes for a day.
constexpr std::string_view kExt = ".prints";

spdlog::logger& logger() { return log::get("korvid::core::print_day"); }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// For a probe whose io_error is set. A failed read says nothing about the bytes on disk, so
// callers return this before they look at the probe's state.
Error probe_failed(const stdfs::path& path) {
  return Error(ErrorKind::Io, "read " + path.string() + ": the day file could not be probed");
}

// The probe carries the reason and no blocks, even where some were scanned before the fault
// showed. repair_day passes the reason on to its log line.
DayProbe invalid(std::string reason) {
  DayProbe p;
  p.state = DayState::Invalid;
  p.reason = std::move(reason);
  return p;
}

// Takes the minimum and maximum over all blocks instead of the first and last one, because appends
// do not have to arrive in time order. A day without blocks gets zeros throughout.
void fill_totals(DayProbe& p) {
  p.total_rows = 0;
  p.min_first = 0;
  p.max_last = 0;
  p.block_count = static_cast<uint32_t>(p.blocks.size());
  // Without this flag the initial 0 would win each comparison for min_first.
  bool first = true;
  for (const BlockEntry& b : p.blocks) {
    p.total_rows += b.rows;
    if (first || b.first_time < p.min_first) p.min_first = b.first_time;
    if (first || b.last_time > p.max_last) p.max_last = b.last_time;
    first = false;
  }
}

// Sealing and rewriting both build their footer here from fill_totals figures, the same ones
// probe_open_day later compares the footer with.
DayFooter footer_of(const DayProbe& totals, uint32_t crc) {
  return DayFooter{totals.block_count, totals.total_rows, totals.min_first, totals.max_last, crc};
}

// The scan's rules for a block header beyond its magic.
bool block_header_sound(const BlockEntry& e) {
  // DayAppend::append refuses blocks without rows or payload, so a header showing either is not a
  // block it wrote. Equal times are fine: all prints of a block may fall in one second.
  return e.rows != 0 && e.payload_len != 0 && e.first_time <= e.last_time;
}

// The day is half open: a print at day_start belongs to it, one at day_start + kDaySeconds belongs
// to the next. The saturating sum keeps the end from wrapping to a small number when day_start
// comes from a damaged header.
bool times_in_day(uint64_t first, uint64_t last, uint64_t day_start) {
  return first >= day_start && last < sat_add<uint64_t>(day_start, kDaySeconds);
}

bool block_in_day(const PrintBlock& b, uint64_t day_start) { return times_in_day(b.first_time, b.last_time, day_start); }

}  // namespace

// ---- names ---------------------------------------------------------------------------------

stdfs::path day_file_path(const stdfs::path& dir, uint64_t day_start) {
  // The division turns seconds into whole days since the epoch. day_start must be a multiple of
  // kDaySeconds: any other value would name the file of the day it falls in, and the probe would
  // then refuse the header as "ident".
  return dir / (format_ymd(static_cast<int64_t>(day_start / kDaySeconds)) + std::string(kExt));
}

// Swaps the ending, so the suffix has to repeat ".prints": a day X.prints with ".prints.lock"
// gives X.prints.lock. A name without the ending gets the suffix added whole.
stdfs::path day_side_path(const stdfs::path& day_path, std::string_view suffix) {
  std::string name = day_path.filename().string();
  if (ends_with(name, kExt)) name.resize(name.size() - kExt.size());
  name += suffix;
  return day_path.parent_path() / name;
}

// ---- byte layouts ------------------------------------------------------------------------------

std::string encode_day_header(const DayIdent& ident) {
  // The string starts zeroed, so bytes 6 and 7, which no field covers, are the same in each file.
  // They count towards the footer's CRC like the rest of the header.
  std::string out(kDayHeaderSize, '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(b, kDayMagic.data(), 4);
  put_u16(b + 4, kDayVersion);
  put_u64(b + 8, ident.day_start);
  put_u64(b + 16, ident.source_hash);
  put_u64(b + 24, ident.symbol_hash);
  put_u64(b + 32, ident.price_step);
  return out;
}

// Checks the magic and the version alone. Whether the identity is the wanted one is left to the
// caller: the probe compares the day, DayAppend::open the whole DayIdent.
std::optional<DayIdent> decode_day_header(const unsigned char (&b)[kDayHeaderSize]) {
  if (std::memcmp(b, kDayMagic.data(), 4) != 0 || get_u16(b + 4) != kDayVersion) return std::nullopt;
  return DayIdent{get_u64(b + 8), get_u64(b + 16), get_u64(b + 24), get_u64(b + 32)};
}

// The CRC field covers the payload, not these header bytes. Damage to the header itself has to
// show through the scan's rules, the day's time range or the footer totals.
void encode_block_header(unsigned char (&b)[kBlockHeaderSize], const BlockEntry& e) {
  std::memcpy(b, kBlockMagic.data(), 4);
  put_u32(b + 4, e.rows);
  put_u32(b + 8, e.payload_len);
  put_u64(b + 12, e.first_time);
  put_u64(b + 20, e.last_time);
  put_u32(b + 28, e.crc);
}

// The offset is not stored in the file; it is recorded here so that later reads can find the
// payload. Counts and times come back unchecked, and block_header_sound has to pass them before
// they are used.
std::optional<BlockEntry> decode_block_header(const unsigned char (&b)[kBlockHeaderSize], uint64_t offset) {
  if (std::memcmp(b, kBlockMagic.data(), 4) != 0) return std::nullopt;
  BlockEntry e;
  e.offset = offset;
  e.rows = get_u32(b + 4);
  e.payload_len = get_u32(b + 8);
  e.first_time = get_u64(b + 12);
  e.last_time = get_u64(b + 20);
  e.crc = get_u32(b + 28);
  return e;
}

std::string encode_day_footer(const DayFooter& f) {
  std::string out(kDayFooterSize, '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(b, kFooterMagic.data(), 4);
  put_u16(b + 4, kDayVersion);
  // decode_day_footer refuses a footer whose byte 6 is not 1, so this has to be written along with
  // the magic and version.
  b[6] = 1;
  put_u32(b + 8, f.blocks);
  put_u64(b + 12, f.rows);
  put_u64(b + 20, f.min_first);
  put_u64(b + 28, f.max_last);
  put_u32(b + 36, f.crc);
  return out;
}

std::optional<DayFooter> decode_day_footer(const unsigned char (&b)[kDayFooterSize]) {
  if (std::memcmp(b, kFooterMagic.data(), 4) != 0 || get_u16(b + 4) != kDayVersion || b[6] != 1) {
    return std::nullopt;
  }
  return DayFooter{get_u32(b + 8), get_u64(b + 12), get_u64(b + 20), get_u64(b + 28), get_u32(b + 36)};
}

// ---- probe -----------------------------------------------------------------------------------

Result<std::optional<DayIdent>> read_day_header(File& file) {
  // Three outcomes: an error when reading fails, an empty optional when the file is short or its
  // header is foreign, and the identity otherwise. The seek moves the file position, so whoever
  // writes afterwards must set it again.
  if (Status st = file.seek(0); !st) return st.error();
  unsigned char b[kDayHeaderSize];
  auto n = file.read_full(b, sizeof b);
  if (!n) return n.error();
  if (*n < kDayHeaderSize) return std::optional<DayIdent>();
  return decode_day_header(b);
}

// Looks at the last kDayFooterSize bytes. Nothing found usually means a day still open, so a
// failed read is told apart through io_error, which is set on failure and otherwise left alone; it
// may be null.
std::optional<DayFooter> read_day_footer(File& file, uint64_t size, bool* io_error) {
  if (size < kDayFooterSize) return std::nullopt;
  unsigned char b[kDayFooterSize];
  if (!file.read_exact_at(size - kDayFooterSize, b, sizeof b)) {
    if (io_error) *io_error = true;
    return std::nullopt;
  }
  return decode_day_footer(b);
}

// Walks from header to header without reading payloads, so their CRCs stay untested here. limit is
// where blocks must end: the footer's start, or the file size when there is no footer.
BlockScan scan_day_blocks(File& file, uint64_t limit) {
  BlockScan scan;
  uint64_t p = kDayHeaderSize;
  for (;;) {
    // Too few bytes for another header ends the walk as clean even if some are left over.
    // probe_open_day notices those by comparing scan.end with the size.
    if (p + kBlockHeaderSize > limit) {
      scan.clean = true;
      break;
    }
    unsigned char b[kBlockHeaderSize];
    if (!file.read_exact_at(p, b, sizeof b)) {
      scan.io_error = true;
      break;
    }
    auto e = decode_block_header(b, p);
    // A length reaching past the limit stops the walk, so later readers can size their buffers
    // from payload_len without asking for more than the file holds.
    if (!e || !block_header_sound(*e) || p + kBlockHeaderSize + e->payload_len > limit) break;
    scan.blocks.push_back(*e);
    p = e->end();
  }
  // After a stop at a bad block this is where that block starts, which is also the end of the last
  // whole one.
  scan.end = p;
  return scan;
}

// Any failure to open gives a default DayProbe, the same answer seal_day gives for an absent day.
// Callers that must tell the two apart open the file themselves and use probe_open_day.
DayProbe probe_day(const stdfs::path& day_path, fs::FileOps& ops) {
  auto opened = File::open(ops, day_path, O_RDONLY);
  if (!opened) return DayProbe{};
  return probe_open_day(*opened, day_path);
}

// Checks run from cheap to dear: size, header, name, date, then footer and blocks. Only headers
// and the footer are read, so a day can pass here and still hold a payload that fails its CRC;
// verify_blocks and day_file_good look deeper.
DayProbe probe_open_day(File& file, const stdfs::path& day_path) {
  auto size = file.size();
  if (!size) {
    DayProbe p = invalid("header");
    p.io_error = true;
    return p;
  }
  if (*size < kDayHeaderSize) return invalid("header");
  auto header = read_day_header(file);
  if (!header) {
    DayProbe p = invalid("header");
    p.io_error = true;
    return p;
  }
  if (!*header) return invalid("header");
  std::string name = day_path.filename().string();
  if (!name_is_text(name) || !ends_with(name, kExt)) return invalid("header");
  auto days = parse_ymd(std::string_view(name).substr(0, name.size() - kExt.size()));
  if (!days || *days < 0) return invalid("header");
  // The header and the file name must agree on the day. A whole file copied or renamed to another
  // date is caught here.
  if ((**header).day_start != static_cast<uint64_t>(*days) * kDaySeconds) return invalid("ident");
  const uint64_t day_start = (**header).day_start;

  bool footer_io_error = false;
  auto footer = read_day_footer(file, *size, &footer_io_error);
  // A recognised footer is kept out of the walk, or its bytes would be taken for a block header
  // and stop the scan as unclean.
  BlockScan scan = scan_day_blocks(file, footer ? *size - kDayFooterSize : *size);
  const bool io_error = footer_io_error || scan.io_error;
  // Wrapped in a lambda so that each way out, including the invalid() ones that drop the block
  // list, passes the line below that records io_error.
  auto result = [&]() -> DayProbe {
    DayProbe p;
    p.blocks = std::move(scan.blocks);
    fill_totals(p);
    // Without a footer, a block that cannot be followed is what an append cut short leaves, so the
    // day stays Open and the blocks before it remain usable. A footer is written only after whole
    // blocks, so under one the same finding makes the day Invalid.
    if (!scan.clean) {
      if (footer) return invalid("block");
      p.state = DayState::Open;
      p.torn_tail = true;
      return p;
    }
    for (const BlockEntry& b : p.blocks) {
      if (!times_in_day(b.first_time, b.last_time, day_start)) return invalid("range");
    }
    if (footer) {
      // A sealed day must have its blocks end exactly where the footer starts and repeat its
      // counts and times. The footer's CRC is not compared here, as that needs the whole content;
      // day_file_good does it.
      if (*size - scan.end == kDayFooterSize && footer->blocks == p.block_count && footer->rows == p.total_rows &&
          footer->min_first == p.min_first && footer->max_last == p.max_last) {
        p.state = DayState::Sealed;
        return p;
      }
      return invalid("footer");
    }
    p.state = DayState::Open;
    // Here the walk was clean, so what may remain is a piece shorter than a block header.
    p.torn_tail = scan.end != *size;
    return p;
  }();
  // A read failing in mid-scan looks just like a torn tail: state Open with the later blocks
  // absent. Cutting the file on that evidence would destroy good prints, so callers that write
  // must test io_error before state and torn_tail.
  result.io_error = io_error;
  return result;
}

// Reads in 64 KiB pieces and feeds each result into the next call, so memory use does not grow
// with the file. For n = 150000 the pieces are 65536, 65536 and 18928 bytes; n = 0 gives 0 without
// a read.
Result<uint32_t> file_prefix_crc(File& file, uint64_t n) {
  constexpr size_t kChunk = 65536;
  std::string buf(kChunk, '\0');
  uint32_t crc = 0;
  for (uint64_t off = 0; off < n;) {
    size_t len = static_cast<size_t>(std::min<uint64_t>(kChunk, n - off));
    if (Status st = file.read_exact_at(off, buf.data(), len); !st) return st.error();
    crc = crc32_ieee(buf.data(), len, crc);
    off += len;
  }
  return crc;
}

// The CRC stops at the end of the blocks, so a day gives the same value before and after sealing.
// Missing and Invalid days give an empty optional instead of an error.
Result<std::optional<uint32_t>> day_content_crc(const stdfs::path& day_path, fs::FileOps& ops) {
  DayProbe p = probe_day(day_path, ops);
  if (p.state != DayState::Open && p.state != DayState::Sealed) return std::optional<uint32_t>();
  auto file = File::open(ops, day_path, O_RDONLY);
  if (!file) return file.error();
  auto crc = file_prefix_crc(*file, p.content_end());
  if (!crc) return crc.error();
  return std::optional<uint32_t>(*crc);
}

// The payload length is stored in 32 bits, so a payload has to stay below 4 GiB. Rows and times
// are taken from the block as given; the callers check them.
std::string build_block_bytes(const PrintBlock& block) {
  BlockEntry e;
  e.rows = block.rows;
  e.payload_len = static_cast<uint32_t>(block.payload.size());
  e.first_time = block.first_time;
  e.last_time = block.last_time;
  e.crc = crc32_ieee(block.payload);
  unsigned char b[kBlockHeaderSize];
  encode_block_header(b, e);
  std::string out(reinterpret_cast<const char*>(b), sizeof b);
  out += block.payload;
  return out;
}

// Same bytes as build_block_bytes, without a separate payload string. Room for the header is left
// first and filled last, because the length and CRC are known only once the prints are encoded.
// The run must not be empty and must be in time order: its first and last print become the block's
// range.
void append_block_bytes(std::string& out, std::span<const Print> sorted) {
  const size_t head = out.size();
  out.resize(head + kBlockHeaderSize);
  encode_print_block_append(out, sorted);
  BlockEntry e;
  e.rows = static_cast<uint32_t>(sorted.size());
  e.payload_len = static_cast<uint32_t>(out.size() - head - kBlockHeaderSize);
  e.first_time = static_cast<uint64_t>(sorted.front().time);
  e.last_time = static_cast<uint64_t>(sorted.back().time);
  e.crc = crc32_ieee(std::string_view(out).substr(head + kBlockHeaderSize));
  unsigned char b[kBlockHeaderSize];
  encode_block_header(b, e);
  // head is an offset because encoding may have moved the string's storage.
  std::memcpy(out.data() + head, b, kBlockHeaderSize);
}

// Cuts the run into pieces of kPrintsPerBlock, the last one taking what is left; an empty run
// gives no blocks. Each piece starts its deltas afresh, so a block can be dropped without harming
// its neighbours.
std::vector<PrintBlock> blocks_of_prints(std::span<const Print> sorted) {
  std::vector<PrintBlock> out;
  for (size_t i = 0; i < sorted.size(); i += kPrintsPerBlock) {
    auto chunk = sorted.subspan(i, std::min(kPrintsPerBlock, sorted.size() - i));
    out.push_back(PrintBlock{encode_print_block(chunk), static_cast<uint64_t>(chunk.front().time),
                             static_cast<uint64_t>(chunk.back().time), static_cast<uint32_t>(chunk.size())});
  }
  return out;
}

// ---- day lock --------------------------------------------------------------------------------

Result<DayLock> DayLock::take(const stdfs::path& day_path, fs::FileOps& ops) {
  // The lock sits on a file of its own because a rewrite renames the day file. A lock on the day
  // file would travel with the old copy while others locked the new one.
  stdfs::path lock_path = day_side_path(day_path, ".prints.lock");
  auto file = File::open(ops, lock_path, O_WRONLY | O_CREAT, 0644);
  if (!file) return file.error();
  if (Status st = lock_exclusive(*file, lock_path); !st) return st.error();
  return DayLock(std::move(*file));
}

DayLock::~DayLock() {
  // With no open file there is no lock to give back.
  if (!file_.is_open()) return;
  struct flock fl;
  // Zeroed fields make the range start at 0 with length 0, which means the whole file, and
  // F_OFD_SETLK demands l_pid = 0. Unlocking by hand frees the lock even if a duplicate of the
  // descriptor is still open.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  (void)::fcntl(file_.fd(), F_OFD_SETLK, &fl);
}

// ---- writing ---------------------------------------------------------------------------------

Error invalid_input_error(std::string text) { return Error(ErrorKind::Invalid, std::move(text)); }

// Leaves the day locked, free of a torn tail and positioned at its end, ready for append and then
// commit. The lock is held until the DayAppend is destroyed.
Result<DayAppend> DayAppend::open(const stdfs::path& dir, const DayIdent& ident, fs::FileOps& ops) {
  if (Status st = create_dirs(dir); !st) return st.error();
  const stdfs::path path = day_file_path(dir, ident.day_start);
  // Taken before the file is opened: otherwise a rewrite could rename the file away in between,
  // and the append would land in the old copy.
  auto lock = DayLock::take(path, ops);
  if (!lock) return lock.error();

  auto file = File::open(ops, path, O_RDWR | O_CREAT, 0644);
  if (!file) return file.error();
  auto size = file->size();
  if (!size) return size.error();
  if (*size < kDayHeaderSize) {
    // Empty, or a header cut short by a stop during the first append: it holds no print,
    // and left alone it would refuse every later append of the day.
    if (*size != 0) {
      if (Status st = file->truncate(0); !st) return st.error();
    }
    if (Status st = file->write_all(encode_day_header(ident)); !st) return st.error();
    if (Status st = file->sync(); !st) return st.error();
    // The new name must survive a power cut as well as its bytes.
    if (Status st = ops.fsync_dir(dir); !st) return st.error();
  } else {
    auto header = read_day_header(*file);
    if (!header) return header.error();
    if (!*header) return invalid_input_error("the day file is not a day of this build");
    // The comparison covers the source, the symbol and the price step as well as the day, so
    // prints of different steps do not end up in one file.
    if (**header != ident) return invalid_input_error("the day file belongs to another instrument");
  }

  // A file just created goes through the probe too, and comes out as Open with no blocks.
  DayProbe probe = probe_open_day(*file, path);
  // Has to precede the switch and the truncation below, since a failed read may pose as a torn
  // tail.
  if (probe.io_error) return probe_failed(path);
  switch (probe.state) {
    case DayState::Missing: return invalid_input_error("the day file is not open");
    // The footer must stay last in the file. More prints enter a sealed day through
    // merge_into_sealed_day, which writes the file anew.
    case DayState::Sealed: return Error(ErrorKind::Other, "the day is sealed");
    case DayState::Invalid: return invalid_input_error(probe.reason);
    case DayState::Open: break;
  }
  // Scans stop at the first block they cannot follow, so anything written after a torn tail would
  // never be found. The cut is synced before new blocks go in its place.
  if (probe.torn_tail) {
    if (Status st = file->truncate(probe.content_end()); !st) return st.error();
    if (Status st = file->sync(); !st) return st.error();
  }
  // read_day_header moved the position to the front; writing from there would overwrite blocks.
  if (auto end = file->seek_end(); !end) return end.error();
  return DayAppend(std::move(*lock), std::move(*file), ident.day_start);
}

// All blocks are checked before the first byte is written, so a refused list leaves the file as it
// was.
Status DayAppend::append(std::span<const PrintBlock> blocks) {
  std::string bytes;
  uint64_t rows = 0;
  for (const PrintBlock& b : blocks) {
    if (b.rows == 0 || b.payload.empty()) return invalid_input_error("a print block carries rows");
    if (!block_in_day(b, day_start_)) return invalid_input_error("a print block is outside its own day");
    rows += b.rows;
  }
  for (const PrintBlock& b : blocks) bytes += build_block_bytes(b);
  return append_bytes(bytes, rows);
}

// Checks nothing: bytes must be whole blocks of this day, as build_block_bytes or
// append_block_bytes make them, and rows their total. A write that fails may leave part of a
// block, which the next DayAppend::open cuts off as a torn tail.
Status DayAppend::append_bytes(std::string_view bytes, uint64_t rows) {
  if (Status st = file_.write_all(bytes); !st) return st;
  appended_rows_ += rows;
  return {};
}

// Appended prints count as stored only once this succeeds, because the writes before it may still
// sit in the page cache. The file is closed afterwards, so this is the last call on the object.
Result<uint64_t> DayAppend::commit() {
  if (Status st = file_.sync(); !st) return st.error();
  if (Status st = file_.close(); !st) return st.error();
  return appended_rows_;
}

Status append_day_block(const stdfs::path& dir, const DayIdent& ident, const PrintBlock& block, fs::FileOps& ops) {
  // append repeats these checks, but DayAppend::open creates the directory and the day file, and a
  // refused block should leave neither behind.
  if (block.rows == 0 || block.payload.empty()) return invalid_input_error("a print block carries rows");
  if (!block_in_day(block, ident.day_start)) {
    return invalid_input_error("a print block is outside its own day");
  }
  auto day = DayAppend::open(dir, ident, ops);
  if (!day) return day.error();
  if (Status st = day->append(std::span<const PrintBlock>(&block, 1)); !st) return st;
  if (auto done = day->commit(); !done) return done.error();
  return {};
}

// Turns an Open day into a Sealed one and returns the resulting probe. An absent day gives a
// default probe, and a Sealed or Invalid one comes back as found, so the caller must look at the
// state and not just for an error.
Result<DayProbe> seal_day(const stdfs::path& dir, uint64_t day_start, fs::FileOps& ops) {
  const stdfs::path path = day_file_path(dir, day_start);
  // Tested before locking so that asking for an absent day does not create a lock file. The day
  // may still vanish before the open below, hence the NotFound case there.
  if (!path_exists(path)) return DayProbe{};
  auto lock = DayLock::take(path, ops);
  if (!lock) return lock.error();
  auto file = File::open(ops, path, O_RDWR);
  if (!file) {
    if (file.error().kind == ErrorKind::NotFound) return DayProbe{};
    return file.error();
  }
  DayProbe probe = probe_open_day(*file, path);
  if (probe.io_error) return probe_failed(path);
  if (probe.state != DayState::Open) return probe;

  // The content is made durable before a footer vouches for it. Otherwise a power cut could keep
  // the footer and lose blocks it counts.
  if (Status st = file->sync(); !st) return st.error();
  const uint64_t end = probe.content_end();
  // Covers the day header and the whole blocks, the same range day_file_good reads when it checks
  // the footer.
  auto crc = file_prefix_crc(*file, end);
  if (!crc) return crc.error();
  // Blocks have to end right where the footer begins. With torn bytes left in between, the next
  // probe would call the day Invalid.
  if (probe.torn_tail) {
    if (Status st = file->truncate(end); !st) return st.error();
    if (Status st = file->sync(); !st) return st.error();
  }
  if (Status st = file->seek(end); !st) return st.error();
  if (Status st = file->write_all(encode_day_footer(footer_of(probe, *crc))); !st) return st.error();
  if (Status st = file->sync(); !st) return st.error();
  if (Status st = file->close(); !st) return st.error();
  // The probe is brought up to date by hand instead of reading the file again; its blocks and
  // totals were not changed by sealing.
  probe.state = DayState::Sealed;
  probe.torn_tail = false;
  return probe;
}

void real_retry_sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Tries ten times whatever the error is, with 50 ms between tries and none after the last, so a
// rename that keeps failing costs about 450 ms of sleep. The last error is returned.
Status rename_with_retry(const stdfs::path& from, const stdfs::path& to, fs::FileOps& ops, const RetrySleep& sleep) {
  Status last;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    last = ops.rename(from, to);
    if (last) return last;
    if (attempt < 10) sleep(std::chrono::milliseconds(50));
  }
  return last;
}

namespace {

// Header, blocks and (when sealing) the footer of a whole day file.
Result<std::string> build_day_bytes(const DayIdent& ident, const std::vector<PrintBlock>& blocks, bool seal) {
  std::string bytes = encode_day_header(ident);
  // Serves only to run fill_totals over the blocks. Their offset and CRC stay unset here, as the
  // footer needs just rows and times.
  DayProbe totals;
  for (const PrintBlock& b : blocks) {
    if (b.rows == 0 || !block_in_day(b, ident.day_start)) {
      return invalid_input_error("a print block is outside its own day");
    }
    BlockEntry e;
    e.first_time = b.first_time;
    e.last_time = b.last_time;
    e.rows = b.rows;
    totals.blocks.push_back(e);
    bytes += build_block_bytes(b);
  }
  fill_totals(totals);
  // The CRC is computed from the header and blocks before the footer is added to the same string.
  if (seal) bytes += encode_day_footer(footer_of(totals, crc32_ieee(bytes)));
  return bytes;
}

// Puts `bytes` in place of the day file through ".prints.new" and ".prints.old"; the caller
// holds the day lock. `drop_old` deletes ".prints.old" at once: the leftover pass would put
// it back beside a day that is not sealed.
Status replace_day_file(const stdfs::path& dir, const stdfs::path& path, std::string_view bytes, bool drop_old,
                        fs::FileOps& ops) {
  const stdfs::path new_path = day_side_path(path, ".prints.new");
  const stdfs::path old_path = day_side_path(path, ".prints.old");
  {
    // The new file is complete and synced before either rename, so the day's name never points to
    // half-written bytes. O_TRUNC clears what an earlier stopped rewrite left under this name.
    auto file = File::open(ops, new_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) return file.error();
    if (Status st = file->write_all(bytes); !st) return st;
    if (Status st = file->sync(); !st) return st;
    if (Status st = file->close(); !st) return st;
  }
  // The day is moved aside, not overwritten. A stop between the two renames leaves no file under
  // the day's name, but the old copy is still whole, and settle_day_leftovers puts it back.
  if (path_exists(path)) {
    if (path_exists(old_path)) (void)delete_file(old_path);
    if (Status st = rename_with_retry(path, old_path, ops); !st) return st;
  }
  if (Status st = rename_with_retry(new_path, path, ops); !st) return st;
  // Both renames are durable only once the directory is.
  if (Status st = ops.fsync_dir(dir); !st) return st;
  if (drop_old) (void)ops.remove(old_path);
  return {};
}

// The blocks of a probed day with their payloads, split into those whose CRC matches and
// those that fail it.
struct VerifiedBlocks {
  std::vector<PrintBlock> good;
  std::vector<BlockEntry> failed;
};

// A read that fails is an error, not damage: acting on it could throw good prints away.
Result<VerifiedBlocks> verify_blocks(File& file, const DayProbe& probe) {
  VerifiedBlocks out;
  for (const BlockEntry& b : probe.blocks) {
    // The scan has already held payload_len against the file's size, which bounds this allocation.
    std::string payload(b.payload_len, '\0');
    if (Status st = file.read_exact_at(b.offset + kBlockHeaderSize, payload.data(), payload.size()); !st) {
      return st.error();
    }
    if (crc32_ieee(payload) != b.crc) {
      // Only the entry is kept for a failed block: its times say which span was lost. They come
      // from the header, which the CRC does not cover.
      out.failed.push_back(b);
      continue;
    }
    out.good.push_back(PrintBlock{std::move(payload), b.first_time, b.last_time, b.rows});
  }
  return out;
}

std::vector<TimeSpan> spans_of(const std::vector<BlockEntry>& failed) {
  std::vector<TimeSpan> out;
  // Spans exclude their end, while a block's last_time is a print it holds, hence the 1: a block
  // from 100 to 160 gives 100 to 161.
  for (const BlockEntry& b : failed) out.push_back({b.first_time, sat_add<uint64_t>(b.last_time, 1)});
  return out;
}

// A tail that is one block cut short: an append stopped mid-write. Its prints were never
// covered (covers follow the prints), so cutting it loses nothing the covers claim.
bool tail_is_interrupted_append(File& file, const DayProbe& probe, uint64_t size, uint64_t day_start) {
  const uint64_t end = probe.content_end();
  // Too short even for a block header, so there is nothing further to judge it by.
  if (size - end < kBlockHeaderSize) return true;
  unsigned char b[kBlockHeaderSize];
  if (!file.read_exact_at(end, b, sizeof b)) return false;
  auto e = decode_block_header(b, end);
  // The header must be sound, lie in this day and promise more bytes than the file has. A tail
  // that fails any of these was not simply cut short, and repair_day sets the day aside.
  return e && block_header_sound(*e) && times_in_day(e->first_time, e->last_time, day_start) && e->end() > size;
}

// A day under its lock, opened for reading and probed; nothing when there is no day file.
struct HeldDay {
  // Members are destroyed in reverse order, so the file is closed before the lock is released.
  DayLock lock;
  File file;
  DayProbe probe;
};

// Locks before opening, so the file probed is the one under the day's name for as long as the
// HeldDay lives. A missing file is an empty optional; a failed read is an error and never a state
// to act on.
Result<std::optional<HeldDay>> hold_day(const stdfs::path& path, fs::FileOps& ops) {
  auto lock = DayLock::take(path, ops);
  if (!lock) return lock.error();
  auto file = File::open(ops, path, O_RDONLY);
  if (!file) {
    if (file.error().kind == ErrorKind::NotFound) return std::optional<HeldDay>();
    return file.error();
  }
  DayProbe probe = probe_open_day(*file, path);
  if (probe.io_error) return probe_failed(path);
  if (probe.state == DayState::Missing) return std::optional<HeldDay>();
  return std::optional<HeldDay>(HeldDay{std::move(*lock), std::move(*file), std::move(probe)});
}

}  // namespace

// The unnamed parameter makes the caller show a lock; it must be the one taken for this same day.
// The result is always sealed, whatever the day was before.
Status rewrite_day_held(const DayLock&, const stdfs::path& dir, const DayIdent& ident,
                        const std::vector<PrintBlock>& blocks, fs::FileOps& ops) {
  if (blocks.empty()) return invalid_input_error("a rewritten day holds blocks");
  auto bytes = build_day_bytes(ident, blocks, true);
  if (!bytes) return bytes.error();
  if (Status st = create_dirs(dir); !st) return st;
  // The old copy is kept as ".prints.old" until settle_day_leftovers has checked the new file
  // against its footer CRC.
  return replace_day_file(dir, day_file_path(dir, ident.day_start), *bytes, false, ops);
}

// ---- damage ----------------------------------------------------------------------------------

bool day_needs_check(const DayProbe& probe) {
  // Covers what a probe can see. A payload that fails its CRC does not show here;
  // read_day_block_views reports such days in suspect_days.
  return probe.state == DayState::Invalid || (probe.state == DayState::Open && probe.torn_tail);
}

// Ends in one of three ways: the file is left alone, the whole day is set aside, or the day is
// written again without its failed blocks. In each case the lost spans are reported before the
// file is touched. A stop in between then costs a needless fetch, whereas the other order would
// leave covers for prints that are gone.
Result<DayRepair> repair_day(const stdfs::path& dir, uint64_t day_start, const LostSpansHook& lost, fs::FileOps& ops) {
  DayRepair out;
  const stdfs::path path = day_file_path(dir, day_start);
  if (!path_exists(path)) return out;
  auto held = hold_day(path, ops);
  if (!held) return held.error();
  if (!*held) return out;
  File* file = &(*held)->file;
  const DayProbe& probe = (*held)->probe;
  auto size = file->size();
  if (!size) return size.error();

  // Stays empty while the day can be saved; any text in it sends the whole day to
  // ".prints.broken".
  std::string why;
  VerifiedBlocks verified;
  // A torn tail keeps the probe from testing the blocks' times; one claiming another day
  // leaves where the day's prints lay unknown.
  const bool blocks_in_day = std::all_of(probe.blocks.begin(), probe.blocks.end(), [&](const BlockEntry& b) {
    return times_in_day(b.first_time, b.last_time, day_start);
  });
  if (probe.state == DayState::Invalid) {
    why = probe.reason;
  } else if (!blocks_in_day) {
    why = "range";
  } else if (probe.torn_tail && !tail_is_interrupted_append(*file, probe, *size, day_start)) {
    why = "tail";
  } else {
    auto checked = verify_blocks(*file, probe);
    if (!checked) return checked.error();
    verified = std::move(*checked);
    // All whole blocks match their CRCs, so the file is not changed here. A torn tail is left for
    // DayAppend::open or seal_day to cut.
    if (verified.failed.empty()) {
      // An interrupted append lost the prints of its block: nothing past the last whole block
      // may stay covered, or they are never fetched again.
      if (probe.torn_tail) {
        // Taken over all blocks because their file order need not be time order. Blocks ending 500
        // and 300 seconds into the day give a lost span from second 501 to the day's end; with no
        // blocks the span is the whole day.
        uint64_t whole_until = day_start;
        for (const BlockEntry& b : probe.blocks) whole_until = std::max(whole_until, sat_add<uint64_t>(b.last_time, 1));
        const TimeSpan after{whole_until, sat_add<uint64_t>(day_start, kDaySeconds)};
        if (after.start < after.end)
          if (Status st = lost(std::span<const TimeSpan>(&after, 1)); !st) return st.error();
      }
      return out;
    }
    const bool all_in_day = std::all_of(verified.good.begin(), verified.good.end(),
                                        [&](const PrintBlock& b) { return block_in_day(b, day_start); });
    if (verified.good.empty() || !all_in_day) why = "CRC";
  }

  if (!why.empty()) {
    // How much of the day was sound is unknown, so all of it is reported lost. The file is kept
    // under its new name until prune_days_before removes it by age.
    const TimeSpan day{day_start, sat_add<uint64_t>(day_start, kDaySeconds)};
    if (Status st = lost(std::span<const TimeSpan>(&day, 1)); !st) return st.error();
    const stdfs::path broken = day_side_path(path, ".prints.broken");
    if (Status st = rename_with_retry(path, broken, ops); !st) return st.error();
    if (Status st = ops.fsync_dir(dir); !st) return st.error();
    logger().warn("print day: {} does not read whole ({}) — set aside as {}", path.string(), why, broken.string());
    out.kind = DayRepair::Kind::SetAside;
    return out;
  }

  // The caller gives only the day, and the probe does not carry the rest of the identity, so the
  // source, symbol and price step are copied from the file's own header.
  auto header = read_day_header(*file);
  if (!header) return header.error();
  if (!*header) return probe_failed(path);
  const std::vector<TimeSpan> spans = spans_of(verified.failed);
  if (Status st = lost(spans); !st) return st.error();
  // An Open day stays unsealed, so that later appends are still accepted.
  auto bytes = build_day_bytes(**header, verified.good, probe.state == DayState::Sealed);
  if (!bytes) return bytes.error();
  if (Status st = replace_day_file(dir, path, *bytes, true, ops); !st) return st.error();
  logger().warn("print day: {} lost {} block(s) that fail their CRC — written again without them", path.string(),
                verified.failed.size());
  out.kind = DayRepair::Kind::BlocksDropped;
  out.dropped_blocks = verified.failed.size();
  return out;
}

// Adds a run to a sealed day by decoding it all, merging and writing it anew under one lock. False
// means the day is absent or not sealed and nothing was written. The run need not be sorted, but
// repeats are not removed: a print the day already holds would be stored twice.
Result<bool> merge_into_sealed_day(const stdfs::path& dir, const DayIdent& ident, std::span<const Print> run,
                                   const LostSpansHook& lost, fs::FileOps& ops) {
  const stdfs::path path = day_file_path(dir, ident.day_start);
  auto held = hold_day(path, ops);
  if (!held) return held.error();
  if (!*held || (*held)->probe.state != DayState::Sealed) return false;  // changed meanwhile
  File* file = &(*held)->file;
  const DayProbe& probe = (*held)->probe;
  // A rewrite from a partial read would drop prints: a day past the budget is refused.
  uint64_t bytes = 0;
  // Added up from the block headers, so an oversized day is refused before any payload is read.
  for (const BlockEntry& b : probe.blocks) bytes += b.payload_len;
  if (bytes > kPrintReadBudget) return invalid_input_error("the sealed day is larger than the read budget");
  auto checked = verify_blocks(*file, probe);
  if (!checked) return checked.error();
  const VerifiedBlocks& verified = *checked;
  if (!verified.failed.empty()) {
    for (const BlockEntry& b : verified.failed) {
      logger().warn("print day: {} block at {} does not match its CRC — the tail is dropped", path.string(), b.offset);
    }
    // Reported before the rewrite drops these blocks for good. If the hook fails, the day file is
    // still as it was.
    const std::vector<TimeSpan> spans = spans_of(verified.failed);
    if (Status st = lost(spans); !st) return st.error();
  }
  std::vector<Print> all;
  for (const PrintBlock& b : verified.good) (void)decode_print_block_append(b.payload, all);
  all.insert(all.end(), run.begin(), run.end());
  // Being stable, the sort keeps stored prints ahead of the run's within the same second, and each
  // group in its own order. Time order is also what blocks_of_prints needs to set each block's
  // range.
  std::stable_sort(all.begin(), all.end(), [](const Print& a, const Print& b) { return a.time < b.time; });
  if (Status st = rewrite_day_held((*held)->lock, dir, ident, blocks_of_prints(all), ops); !st) return st.error();
  return true;
}

// ---- directory operations --------------------------------------------------------------------

std::vector<DayEntry> list_day_files(const stdfs::path& dir) {
  std::vector<DayEntry> out;
  DirListing listing(dir);
  while (auto e = next_day_file_entry(listing)) out.push_back({e->first, std::move(e->second)});
  // Directory order is arbitrary. read_day_block_views relies on ascending days to walk from the
  // newest and stop early.
  std::stable_sort(out.begin(), out.end(),
                   [](const DayEntry& a, const DayEntry& b) { return a.day_start < b.day_start; });
  return out;
}

// Only whole 2 MiB pages can be advised, so the start is rounded up and the end down: 6 MiB
// starting at address 3 MiB gives the range from 4 to 8 MiB. Buffers below 4 MiB are skipped. The
// result is ignored because this is a hint and the memory works either way.
void advise_huge_pages(const void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t lo = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t hi = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (hi > lo) (void)::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

// Walks days and their blocks from the newest back, so a tight budget keeps the latest prints, and
// returns the blocks in time order. Payloads are views into out.buffers and last only as long as
// those do. No lock is taken.
DayBlockViews read_day_block_views(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget,
                                   fs::FileOps& ops) {
  DayBlockViews out;
  std::vector<DayEntry> days = list_day_files(dir);
  uint64_t taken = 0;
  for (auto it = days.rbegin(); it != days.rend() && !out.truncated; ++it) {
    if (it->day_start >= to) continue;
    // Days are in ascending order, so all that remain end even earlier.
    if (sat_add<uint64_t>(it->day_start, kDaySeconds) <= from) break;
    // One descriptor for the probe and the payloads: a rewrite renaming a new file into
    // place meanwhile cannot mix two files' blocks into one read.
    auto file = File::open(ops, it->path, O_RDONLY);
    if (!file) {
      // Gone since the listing: nothing to read. Any other failure is a day that cannot be read.
      if (file.error().kind == ErrorKind::NotFound) continue;
      logger().warn("print day: {} cannot be opened ({}) — skipped", it->path.string(), file.error().message);
      out.unreadable_days.push_back(it->day_start);
      continue;
    }
    DayProbe probe = probe_open_day(*file, it->path);
    if (probe.state == DayState::Invalid) {
      logger().warn("print day: {} does not prove itself ({}) — skipped", it->path.string(), probe.reason);
      out.unreadable_days.push_back(it->day_start);
      // A failed read makes the day unreadable this time but is no sign of damage, so it is not
      // put forward as suspect.
      if (!probe.io_error) out.suspect_days.push_back(it->day_start);
      continue;
    }
    // Room for every payload the walk may take of this day: the budget admits one block past
    // itself, and the probe bounds each length by the file.
    uint64_t in_range = 0, largest = 0;
    for (const BlockEntry& b : probe.blocks) {
      // A block is taken if it overlaps the range at all, so its prints may reach beyond from and
      // to; trimming them is up to the caller.
      if (b.last_time < from || b.first_time >= to) continue;
      in_range += b.payload_len;
      largest = std::max<uint64_t>(largest, b.payload_len);
    }
    // With a budget of 100, 70 taken, 200 in range and a largest block of 40, the room is min(200,
    // 30 + 40) = 70.
    const uint64_t room = std::min(in_range, sat_add(budget > taken ? budget - taken : 0, largest));
    // new char[] leaves the bytes unset, so large buffers are not touched before the huge page
    // advice, which works best on pages not yet in use.
    std::unique_ptr<char[]> buffer(room > 0 ? new char[room] : nullptr);
    advise_huge_pages(buffer.get(), room);
    uint64_t used = 0;
    bool suspect = probe.torn_tail;
    for (auto b = probe.blocks.rbegin(); b != probe.blocks.rend(); ++b) {
      if (b->last_time < from || b->first_time >= to) continue;
      // The first block is admitted whatever its size, so a budget smaller than one block still
      // yields something. Setting truncated also ends the loop over days.
      if (taken + b->payload_len > budget && !out.blocks.empty()) {
        out.truncated = true;
        break;
      }
      if (used + b->payload_len > room) {  // not reached: the room covers the walk
        out.truncated = true;
        break;
      }
      char* at = buffer.get() + used;
      const std::string_view payload(at, b->payload_len);
      // A failed block does not advance used, so the next one reads over its bytes. No view was
      // handed out for them yet.
      if (!file->read_exact_at(b->offset + kBlockHeaderSize, at, b->payload_len) || crc32_ieee(payload) != b->crc) {
        logger().warn("print day: {} block at {} does not match its CRC — the tail is dropped", it->path.string(),
                      b->offset);
        ++out.dropped_blocks;
        suspect = true;
        continue;
      }
      used += b->payload_len;
      taken += b->payload_len;
      out.blocks.push_back(DayBlockView{payload, b->first_time, b->last_time, b->rows});
    }
    // Moving the pointer does not move the bytes, so the views made above stay valid.
    if (buffer) out.buffers.push_back(std::move(buffer));
    if (suspect) out.suspect_days.push_back(it->day_start);
  }
  // Blocks were collected newest first; this puts them in time order, with the earlier end first
  // where two start together.
  std::stable_sort(out.blocks.begin(), out.blocks.end(), [](const DayBlockView& a, const DayBlockView& b) {
    return a.first_time != b.first_time ? a.first_time < b.first_time : a.last_time < b.last_time;
  });
  return out;
}

// For callers that want to own the payloads: each is copied out, since the buffers behind the
// views are freed on return.
DayBlocksRead read_day_blocks(const stdfs::path& dir, uint64_t from, uint64_t to, uint64_t budget, fs::FileOps& ops) {
  DayBlockViews views = read_day_block_views(dir, from, to, budget, ops);
  DayBlocksRead out;
  out.blocks.reserve(views.blocks.size());
  for (const DayBlockView& v : views.blocks)
    out.blocks.push_back(PrintBlock{std::string(v.payload), v.first_time, v.last_time, v.rows});
  out.truncated = views.truncated;
  out.dropped_blocks = views.dropped_blocks;
  out.unreadable_days = std::move(views.unreadable_days);
  out.suspect_days = std::move(views.suspect_days);
  return out;
}

// A day goes when it starts before the cutoff, even if the cutoff falls inside it. The count
// covers day files alone, not their side files.
uint64_t prune_days_before(const stdfs::path& dir, uint64_t cutoff) {
  uint64_t deleted = 0;
  auto remove_logged = [](const stdfs::path& p) {
    if (::unlink(p.c_str()) == 0) return true;
    // An absent file is the normal case for ".prints.old" and ".prints.new", so it is not logged.
    if (errno != ENOENT) logger().warn("print day: cannot delete {}: {}", p.string(), std::strerror(errno));
    return false;
  };
  for (const DayEntry& d : list_day_files(dir)) {
    if (d.day_start >= cutoff) continue;
    if (remove_logged(d.path)) ++deleted;
    remove_logged(day_side_path(d.path, ".prints.old"));
    remove_logged(day_side_path(d.path, ".prints.new"));
    (void)::unlink(day_side_path(d.path, ".prints.lock").c_str());
  }
  // Days set aside as damaged go by the same age, whether or not the day was written again.
  DirListing listing(dir);
  while (auto name = next_utf8_file_name(listing)) {
    constexpr std::string_view kBroken = ".prints.broken";
    if (!ends_with(*name, kBroken)) continue;
    auto days = parse_ymd(std::string_view(*name).substr(0, name->size() - kBroken.size()));
    // A name whose front part is not a date is left alone.
    if (days && *days >= 0 && static_cast<uint64_t>(*days) * kDaySeconds < cutoff) remove_logged(dir / *name);
  }
  return deleted;
}

namespace {

// Whether the day file is sealed and its footer CRC matches its content; nothing when a
// read failed, so a passing I/O error never throws away a good day.
std::optional<bool> day_file_good(const stdfs::path& day, fs::FileOps& ops) {
  auto file = File::open(ops, day, O_RDONLY);
  if (!file) {
    // An absent day counts as not good, which lets settle_day_leftovers put the old copy back.
    if (file.error().kind == ErrorKind::NotFound) return false;
    return std::nullopt;
  }
  DayProbe probe = probe_open_day(*file, day);
  if (probe.io_error) return std::nullopt;
  if (probe.state != DayState::Sealed) return false;
  // Reads the whole content, the one check here that finds damage inside a payload. The footer is
  // read again below because the probe does not pass on its CRC.
  auto content = file_prefix_crc(*file, probe.content_end());
  if (!content) return std::nullopt;
  auto size = file->size();
  if (!size) return std::nullopt;
  if (*size < kDayHeaderSize + kDayFooterSize) return false;
  bool io_error = false;
  auto footer = read_day_footer(*file, *size, &io_error);
  if (io_error) return std::nullopt;
  return footer && footer->crc == *content;
}

}  // namespace

// Settles one day's leftovers: first the ".prints.old" (kept only when the day file does not
// prove itself), then the ".prints.new". Returns the number of ".prints.new" files settled.
// Runs under the day lock so it never meets a rewrite between its two renames.
uint64_t settle_day_leftovers(const stdfs::path& day, bool has_old, bool has_new, fs::FileOps& ops) {
  auto lock = DayLock::take(day, ops);
  if (!lock) return 0;
  const stdfs::path old_path = day_side_path(day, ".prints.old");
  const stdfs::path new_path = day_side_path(day, ".prints.new");
  // The flags come from a listing made before the lock was held, so the files are looked for
  // again.
  if (has_old && path_exists(old_path)) {
    std::optional<bool> good = day_file_good(day, ops);
    if (!good) {
      // Could not tell; both files stay for the next pass.
    } else if (*good) {
      (void)delete_file(old_path);
    } else {
      // The old copy goes back only once the day's name is free. If the bad day file cannot be
      // deleted, ".prints.old" stays for a later pass.
      bool clear = !path_exists(day) || delete_file(day).ok();
      if (clear) (void)rename_with_retry(old_path, day, ops);
    }
  }
  uint64_t settled = 0;
  // Comes after the old copy is dealt with: if that was put back, the day exists again and the
  // unfinished rewrite is deleted, not moved over it.
  if (has_new && path_exists(new_path)) {
    if (!path_exists(day)) {
      if (rename_with_retry(new_path, day, ops)) {
        ++settled;
      } else if (delete_file(new_path)) {
        ++settled;
      }
    } else if (delete_file(new_path)) {
      ++settled;
    }
  }
  return settled;
}

// Collects names first and acts afterwards, so files are not renamed while the directory is being
// listed, and a day with both leftovers is settled once, under one lock.
uint64_t answer_rewrite_leftovers(const stdfs::path& dir, fs::FileOps& ops) {
  DirListing listing(dir);
  if (!listing.opened()) return 0;
  // Day file name -> (has .old, has .new); ordered, so days settle in date order.
  std::map<std::string, std::pair<bool, bool>> days;
  while (auto name = next_utf8_file_name(listing)) {
    for (int kind = 0; kind < 2; ++kind) {
      std::string_view suffix = kind == 0 ? ".prints.old" : ".prints.new";
      if (name->size() >= suffix.size() && ends_with(*name, suffix)) {
        // Turns X.prints.old or X.prints.new back into X.prints, so both leftovers of a day share
        // one map entry.
        std::string day = name->substr(0, name->size() - suffix.size()) + std::string(kExt);
        (kind == 0 ? days[day].first : days[day].second) = true;
      }
    }
  }
  uint64_t settled = 0;
  for (const auto& [day, sides] : days) {
    settled += settle_day_leftovers(dir / day, sides.first, sides.second, ops);
  }
  return settled;
}

}  // namespace korvid::core
