// Small pieces the print and segment stores share: little-endian fields, CRC-32 and FNV-1a,
// UTC civil dates, an owned file descriptor over the FileOps seam, and directory walks that
// skip what they cannot read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/util/civil_date.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::core {

namespace stdfs = std::filesystem;

// ---- little-endian fields -------------------------------------------------------------

inline void put_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void put_u64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint16_t get_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t get_u64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- checksums -------------------------------------------------------------------------

// Reflected IEEE 802.3 CRC-32 (zip, PNG); `prev` continues a running checksum; empty input is 0.
uint32_t crc32_ieee(const void* data, size_t size, uint32_t prev = 0);
inline uint32_t crc32_ieee(std::string_view s, uint32_t prev = 0) { return crc32_ieee(s.data(), s.size(), prev); }

// 64-bit FNV-1a.
uint64_t fnv1a64(std::string_view s);

// ---- UTC dates ---------------------------------------------------------------------------

using korvid::civil_from_days;
using korvid::CivilDate;
using korvid::days_from_civil;

// "%Y-%m-%d" of a day number: the year at least four digits, month and day two.
std::string format_ymd(int64_t days);
// "%Y-%m" of a day number.
std::string format_ym(int64_t days);
// Parses "YYYY-MM-DD" (four or more year digits, two-digit month and day, a real date);
// the day number, or nothing.
std::optional<int64_t> parse_ymd(std::string_view text);

// ---- files ------------------------------------------------------------------------------

// An open descriptor that closes itself. Reads, writes, fsyncs and closes go through the
// FileOps seam; seeks, sizes and truncation are direct calls on the descriptor.
class File {
 public:
  File() = default;
  File(fs::FileOps& ops, int fd) : ops_(&ops), fd_(fd) {}
  File(File&& o) noexcept : ops_(o.ops_), fd_(std::exchange(o.fd_, -1)) {}
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      reset();
      ops_ = o.ops_;
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }

  static Result<File> open(fs::FileOps& ops, const stdfs::path& path, int flags, mode_t mode = 0644);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  Result<uint64_t> size() const;
  Status seek(uint64_t offset);
  Result<uint64_t> seek_end();
  // Reads up to `size` bytes, fewer only at the end of the file.
  Result<size_t> read_full(void* data, size_t size);
  // Reads exactly `size` bytes; a short read is an error.
  Status read_exact(void* data, size_t size);
  Status read_exact_at(uint64_t offset, void* data, size_t size);
  Status write_all(std::string_view data);
  Status sync();
  Status truncate(uint64_t length);
  Status close();

 private:
  void reset();
  fs::FileOps* ops_ = nullptr;
  int fd_ = -1;
};

// Waits for an exclusive lock over the whole file, however far it grows. An open-file-
// description lock, so threads of one process exclude each other too; it goes with the
// descriptor.
Status lock_exclusive(File& file, const stdfs::path& path);

// An I/O error of `what` on `path` carrying the system's text for errno `err`.
Error io_error(std::string_view what, const stdfs::path& path, int err);

// Creates a directory and its missing parents.
Status create_dirs(const stdfs::path& dir);

// Deletes a file; a missing file is NotFound.
Status delete_file(const stdfs::path& path);

// True when the path's metadata can be read (links followed).
bool path_exists(const stdfs::path& path);

// ---- directory listings -----------------------------------------------------------------

// A directory listing in progress. A directory that cannot be opened lists nothing; an
// entry that cannot be read ends the listing.
class DirListing {
 public:
  explicit DirListing(const stdfs::path& dir);
  bool opened() const { return opened_; }
  // The next entry, or nothing when the listing is exhausted.
  std::optional<stdfs::directory_entry> next();

 private:
  stdfs::directory_iterator it_;
  bool opened_ = false;
};

// The next entry's file name when it is valid UTF-8; passes over the others.
std::optional<std::string> next_utf8_file_name(DirListing& listing);

// The next entry named "YYYY-MM-DD.prints" with a date from 1970-01-01 on: its day start
// (days since 1970-01-01 x 86400) and its full path.
std::optional<std::pair<uint64_t, stdfs::path>> next_day_file_entry(DirListing& listing);

// Valid UTF-8 test for a file name held as bytes.
bool name_is_text(const std::string& name);

}  // namespace korvid::core
