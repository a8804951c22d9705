/*
 * Turns days into text and back, checksums bytes, owns file descriptors and walks directories for
 * the stores above. A File holds one descriptor with one position, so seeks, reads and writes on
 * it affect each other. Failures of file calls come back as Error or Status values, while a
 * directory walk that fails simply ends. The day-file walk joins two of these parts: it takes
 * names from a DirListing and turns their dates into seconds through parse_ymd.
 */
#include "korvid/core/history_file.h"

#include "korvid/util/fnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "korvid/util/utf8.h"

namespace korvid::core {

uint32_t crc32_ieee(const void* data, size_t size, uint32_t prev) {
  // An empty view may hold a null pointer, and zlib answers a null buffer with its start value 0,
  // which would wipe the running checksum in prev.
  if (size == 0) return prev;
  return static_cast<uint32_t>(::crc32_z(prev, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

uint64_t fnv1a64(std::string_view s) { return korvid::fnv1a64(s); }

namespace {
// The width counts digits without the sign, and longer numbers are not cut: at width 4, 33 gives
// "0033", -5 gives "-0005" and 12024 stays "12024".
void append_padded(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

std::string format_ymd(int64_t days) {
  CivilDate c = civil_from_days(days);
  std::string out;
  append_padded(out, c.year, 4);
  out += '-';
  append_padded(out, c.month, 2);
  out += '-';
  append_padded(out, c.day, 2);
  return out;
}

std::string format_ym(int64_t days) {
  CivilDate c = civil_from_days(days);
  std::string out;
  append_padded(out, c.year, 4);
  out += '-';
  append_padded(out, c.month, 2);
  return out;
}

std::optional<int64_t> parse_ymd(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  // The fields are cut from the right end, because only the year varies in length: in
  // "12024-01-05" the last two characters are the day, the two at size - 5 the month, and the
  // first size - 6 = 5 the year. The length check above keeps these subtractions from wrapping.
  std::string_view dd = text.substr(text.size() - 2);
  std::string_view mm = text.substr(text.size() - 5, 2);
  std::string_view yy = text.substr(0, text.size() - 6);
  if (text[text.size() - 3] != '-' || text[text.size() - 6] != '-') return std::nullopt;
  // Nine digits of year keep every day number's seconds inside 64 bits.
  if (yy.size() < 4 || yy.size() > 9 || !all_digits(yy) || !all_digits(mm) || !all_digits(dd)) {
    return std::nullopt;
  }
  // std::stoll throws on text it cannot convert or hold; the digit and length checks above rule
  // both out.
  int64_t y = std::stoll(std::string(yy));
  unsigned m = static_cast<unsigned>((mm[0] - '0') * 10 + (mm[1] - '0'));
  unsigned d = static_cast<unsigned>((dd[0] - '0') * 10 + (dd[1] - '0'));
  // The day is checked against the real month, so "2023-02-29" gives nothing while "2024-02-29"
  // passes.
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return days_from_civil(y, m, d);
}

// ---- files ------------------------------------------------------------------------------

Error io_error(std::string_view what, const stdfs::path& path, int err) { return fs::errno_error(what, path, err); }

Status lock_exclusive(File& file, const stdfs::path& path) {
  struct flock fl;
  // Open-file-description locks require l_pid to be 0, which this clearing provides.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole range
  int r;
  do {
    // Blocks until the lock is free; a signal that interrupts the wait starts it again. A write
    // lock needs a descriptor that is open for writing.
    r = ::fcntl(file.fd(), F_OFD_SETLKW, &fl);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return io_error("lock", path, errno);
  return {};
}

// The File keeps a pointer to ops, so ops must outlive it.
Result<File> File::open(fs::FileOps& ops, const stdfs::path& path, int flags, mode_t mode) {
  auto fd = ops.open(path, flags, mode);
  if (!fd) return fd.error();
  return File(ops, *fd);
}

void File::reset() {
  // The result of this close is dropped; a caller that must know whether closing worked calls
  // close() itself before the File goes away.
  if (fd_ >= 0) (void)ops_->close(fd_);
  fd_ = -1;
}

Result<uint64_t> File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Error(ErrorKind::Io, std::string("fstat: ") + std::strerror(errno));
  return static_cast<uint64_t>(st.st_size);
}

Status File::seek(uint64_t offset) {
  // A larger offset would turn negative in the cast to off_t.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return Error(ErrorKind::Io, "seek: offset out of range");
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Error(ErrorKind::Io, std::string("seek: ") + std::strerror(errno));
  }
  return {};
}

// Returns the file's length and leaves the position there, so a following write appends.
Result<uint64_t> File::seek_end() {
  off_t r = ::lseek(fd_, 0, SEEK_END);
  if (r < 0) return Error(ErrorKind::Io, std::string("seek: ") + std::strerror(errno));
  return static_cast<uint64_t>(r);
}

Result<size_t> File::read_full(void* data, size_t size) {
  size_t got = 0;
  auto* p = static_cast<char*>(data);
  while (got < size) {
    // One read may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // a read gives 0. With 40 bytes left and 56 asked, the result is 40 and no error.
    auto n = ops_->read(fd_, p + got, size - got);
    if (!n) return n.error();
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

Status File::read_exact(void* data, size_t size) {
  auto n = read_full(data, size);
  if (!n) return n.error();
  if (*n != size) return Error(ErrorKind::Io, "read: unexpected end of file");
  return {};
}

// Moves the shared position and leaves it after the bytes read; a write that follows lands there
// unless the caller seeks first.
Status File::read_exact_at(uint64_t offset, void* data, size_t size) {
  if (Status st = seek(offset); !st) return st;
  return read_exact(data, size);
}

Status File::write_all(std::string_view data) { return fs::write_all(*ops_, fd_, data); }

Status File::sync() { return ops_->fsync(fd_); }

// The position stays where it was, so after shortening the file a caller must seek before it
// writes, or the gap is filled with zeros.
Status File::truncate(uint64_t length) {
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Error(ErrorKind::Io, std::string("truncate: ") + std::strerror(errno));
  return {};
}

Status File::close() {
  if (fd_ < 0) return {};
  // The descriptor is given up before the call, so even a failed close is not repeated by the
  // destructor, when the number may already belong to another file.
  int fd = std::exchange(fd_, -1);
  return ops_->close(fd);
}

Status create_dirs(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return io_error("create directory", dir, ec.value());
  return {};
}

Status delete_file(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0) return io_error("delete", path, errno);
  return {};
}

bool path_exists(const stdfs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// ---- listings ---------------------------------------------------------------------------

DirListing::DirListing(const stdfs::path& dir) {
  std::error_code ec;
  it_ = stdfs::directory_iterator(dir, ec);
  opened_ = !ec;
  // An end iterator makes next() return nothing at once; opened() still tells a failed open from
  // an empty directory.
  if (ec) it_ = stdfs::directory_iterator();
}

std::optional<stdfs::directory_entry> DirListing::next() {
  if (it_ == stdfs::directory_iterator()) return std::nullopt;
  // The entry is copied before the iterator moves on, and is still returned when that move fails;
  // the failure just makes it the last one.
  stdfs::directory_entry entry = *it_;
  std::error_code ec;
  it_.increment(ec);
  if (ec) it_ = stdfs::directory_iterator();
  return entry;
}

bool name_is_text(const std::string& name) { return utf8::is_valid(name); }

std::optional<std::string> next_utf8_file_name(DirListing& listing) {
  while (auto e = listing.next()) {
    std::string name = e->path().filename().string();
    if (name_is_text(name)) return name;
  }
  return std::nullopt;
}

std::optional<std::pair<uint64_t, stdfs::path>> next_day_file_entry(DirListing& listing) {
  constexpr std::string_view kExt = ".prints";
  while (auto e = listing.next()) {
    std::string name = e->path().filename().string();
    if (!name_is_text(name) || name.size() <= kExt.size() ||
        name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) {
      continue;
    }
    auto days = parse_ymd(std::string_view(name).substr(0, name.size() - kExt.size()));
    // The sign is tested before the cast to unsigned, and the bound keeps the product below from
    // overflowing. For "2024-01-05.prints" the day number is 19727 and the result 1704412800.
    if (!days || *days < 0 || static_cast<uint64_t>(*days) > UINT64_MAX / 86400) continue;
    return std::pair{static_cast<uint64_t>(*days) * 86400, e->path()};
  }
  return std::nullopt;
}

}  // namespace korvid::core
