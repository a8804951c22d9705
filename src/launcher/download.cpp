/*
 * Downloads a release installer into a private folder and returns its path with the identity of
 * the checked file. installer_download opens the folder first, then unlinks, creates and renames
 * relative to that descriptor. Data flows from http_stream through the sink into HashingWriter,
 * which hashes and writes it in one pass. The file carries a ".part" name until its size and
 * SHA-256 match the release, and file_still_verified can later compare the path with the returned
 * identity.
 */
#include "launcher/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::launcher {
namespace stdfs = std::filesystem;
namespace {

std::string errno_text(int e) { return std::strerror(e); }

// Closes the descriptor on every return path of installer_download; a negative value means there
// is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Our update folder: created 0700, and refused when it is a symlink or not ours, so nobody
// else can swap files under it between the check and the start.
Result<int> open_private_dir(const stdfs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) stdfs::create_directories(dir.parent_path(), ec);
  if (ec) return Error(ErrorKind::Io, fmt::format("{}: {}", dir.string(), ec.message()));
  // mkdir makes the last folder alone, so it never exists with wider access. EEXIST passes because
  // the checks below cover an existing folder too.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Error(ErrorKind::Io, fmt::format("{}: {}", dir.string(), errno_text(errno)));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error(ErrorKind::Io, fmt::format("{}: {}", dir.string(), errno_text(errno)));
  struct stat st {};
  // Owner and mode come from the open descriptor, so they describe the folder actually opened,
  // whatever its name points to by now.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return Error(ErrorKind::Io, fmt::format("{}: папка не наша", dir.string()));
  }
  // An existing folder with looser access is tightened: 0755 & 0077 leaves 0055, so it is set to
  // 0700.
  if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
    int e = errno;
    ::close(fd);
    return Error(ErrorKind::Io, fmt::format("{}: {}", dir.string(), errno_text(e)));
  }
  return fd;
}

// Device and inode reveal a replaced file; ctime in nanoseconds reveals one rewritten in place at
// the same size.
FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_uid, st.st_mode, st.st_size,
                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

stdfs::path download_dir_of(const stdfs::path& config_dir) {
  stdfs::path parent = config_dir.parent_path();
  // "a/conf" gives "a/update", while a bare "conf" has no parent and gives "conf/update".
  return parent.empty() ? config_dir / "update" : parent / "update";
}

std::string installer_file_name(std::string_view url, std::string_view version) {
  std::string_view u = url.substr(0, url.find('?'));
  std::size_t slash = u.rfind('/');
  std::string_view last = slash == std::string_view::npos ? u : u.substr(slash + 1);
  std::string kept;
  for (char c : last) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (ok) kept.push_back(c);
  }
  // "x/My%20App.run?id=1" is kept as "My20App.run"; a bare ".run", a leading dot or another ending
  // takes the fallback name.
  if (kept.size() > 4 && kept.ends_with(".run") && kept.front() != '.') return kept;
  return fmt::format("KORVID-Setup-{}.run", version);
}

bool file_still_verified(const stdfs::path& path, const FileIdentity& id) {
  struct stat st {};
  // lstat does not follow links, so a symlink at this path is refused even when it leads to the
  // same file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return identity_of(st) == id;
}

HashingWriter::HashingWriter(int fd) : fd_(fd), ctx_(EVP_MD_CTX_new()) {
  if (ctx_) EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}

HashingWriter::~HashingWriter() { EVP_MD_CTX_free(ctx_); }

bool HashingWriter::write(std::string_view piece) {
  // The piece is hashed and counted whole before writing, so after a failed write both run ahead
  // of the file.
  EVP_DigestUpdate(ctx_, piece.data(), piece.size());
  count_ += piece.size();
  while (!piece.empty()) {
    ssize_t n = ::write(fd_, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the piece; the loop goes on with the rest.
    piece.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Ends the digest, so call it once, after the last write.
std::string HashingWriter::finish() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

Result<DownloadResult> installer_download(const ReleaseInfo& release, const stdfs::path& dir,
                                          const AgentOptions& agent) {
  auto dfd_r = open_private_dir(dir);
  if (!dfd_r) return dfd_r.error();
  Fd dfd{*dfd_r};
  const std::string name = installer_file_name(release.installer_url, release.version);
  const std::string part = name + ".part";
  const stdfs::path path = dir / name;
  const stdfs::path part_path = dir / part;
  // A stale ".part" of an interrupted run (or whatever sits at that name) goes first.
  if (::unlinkat(dfd.fd, part.c_str(), 0) != 0 && errno != ENOENT)
    return Error(ErrorKind::Io, fmt::format("{}: {}", part_path.string(), errno_text(errno)));
  Fd file;
  // O_EXCL makes this fail if the name has reappeared since the unlink, rather than write into
  // someone else's file.
  file.fd = ::openat(dfd.fd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file.fd < 0) return Error(ErrorKind::Io, fmt::format("{}: {}", part_path.string(), errno_text(errno)));
  auto drop_part = [&] { ::unlinkat(dfd.fd, part.c_str(), 0); };

  HashingWriter writer(file.fd);
  // Holds the reason a callback stopped the transfer, which is reported ahead of http_stream's own
  // error.
  std::optional<std::string> failure;
  auto on_head = [&](const StreamHead& h) -> Result<void> {
    // A negative length skips this check; the sink's limit and the final count still apply.
    if (h.content_length >= 0 && static_cast<std::uint64_t>(h.content_length) != release.size) {
      failure = fmt::format("установщик скачался не полностью: {} из {} байт", h.content_length, release.size);
      return Error(ErrorKind::Invalid, *failure);
    }
    return {};
  };
  auto sink = [&](std::string_view piece) -> Result<void> {
    // A server that sends more than the manifest says is cut off at once (it could fill the disk).
    if (writer.count() + piece.size() > release.size) {
      failure = fmt::format("установщик скачался не полностью: {} из {} байт", writer.count() + piece.size(),
                            release.size);
      return Error(ErrorKind::Invalid, *failure);
    }
    if (!writer.write(piece)) {
      failure = fmt::format("{}: {}", part_path.string(), errno_text(errno));
      return Error(ErrorKind::Io, *failure);
    }
    return {};
  };
  auto got = http_stream(agent, release.installer_url, on_head, sink);
  if (!got) {
    drop_part();
    if (failure) return Error(ErrorKind::Invalid, *failure);
    if (writer.count() > 0) return Error(ErrorKind::Network, "чтение установщика: " + got.error().message);
    return Error(ErrorKind::Network, fmt::format("скачивание {}: {}", release.installer_url, got.error().message));
  }
  // Flushed before the rename, so the final name is not given to data still waiting to reach the
  // disk.
  if (::fsync(file.fd) != 0) {
    int e = errno;
    drop_part();
    return Error(ErrorKind::Io, fmt::format("{}: {}", part_path.string(), errno_text(e)));
  }
  const std::string digest = writer.finish();
  // The sink stops a surplus; this catches a body that ended early.
  if (writer.count() != release.size) {
    drop_part();
    return Error(ErrorKind::Invalid,
                 fmt::format("установщик скачался не полностью: {} из {} байт", writer.count(), release.size));
  }
  // A text comparison: finish() gives lower-case hex, so the release's hash must be written that
  // way too.
  if (digest != release.sha256) {
    drop_part();
    return Error(ErrorKind::Invalid, "SHA-256 установщика не совпал с манифестом: " + digest.substr(0, 12));
  }
  // Execute permission comes only after the digest matches; until then the mode is 0600.
  if (::fchmod(file.fd, 0700) != 0) {
    int e = errno;
    drop_part();
    return Error(ErrorKind::Io, fmt::format("{}: {}", part_path.string(), errno_text(e)));
  }
  // rename replaces whatever sits at the final name (a symlink included) without following it.
  if (::renameat(dfd.fd, part.c_str(), dfd.fd, name.c_str()) != 0) {
    int e = errno;
    drop_part();
    return Error(ErrorKind::Io, fmt::format("{}: {}", path.string(), errno_text(e)));
  }
  ::fsync(dfd.fd);
  // Taken after the rename, which changes the inode's ctime.
  struct stat st {};
  // Read through the descriptor that was written, so the identity belongs to the hashed file even
  // if the name has changed hands.
  if (::fstat(file.fd, &st) != 0) return Error(ErrorKind::Io, fmt::format("{}: {}", path.string(), errno_text(errno)));
  log::get("KorvidLogin::update")
      .info("launcher: установщик {} скачан ({} байт, sha256 {})", release.version, writer.count(), digest);
  return DownloadResult{path, identity_of(st)};
}

}  // namespace korvid::launcher
