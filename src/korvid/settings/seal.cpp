/*
 * Seals small values with AES-256-GCM under a key file and opens them again. Both directions load
 * the key afresh through read_master_key, which rejects a file unless its type, owner, mode and
 * size fit. Only sealing may go on to create the file, and it then reads the file back instead of
 * using the key it just made. No key is kept between calls, and a failure returns an error with
 * its reason and no partial result.
 */
#include "korvid/settings/seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvid::settings {
namespace stdfs = std::filesystem;

namespace {

// Wiped on destruction so the key does not linger in freed memory.
struct MasterKey {
  std::array<unsigned char, kSealKeyBytes> bytes{};
  // OPENSSL_cleanse is used because a plain memset on an object about to die may be optimized
  // away.
  ~MasterKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

Error seal_error(std::string msg) { return Error(ErrorKind::Other, std::move(msg)); }

// The error number is a parameter because a close() between the failure and this call may
// overwrite errno.
Error sys_error(std::string_view what, const stdfs::path& path, int err) {
  return seal_error(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

Status read_master_key(const stdfs::path& path, MasterKey& out) {
  if (path.empty()) return seal_error("no master key location (no home directory)");
  int fd;
  do {
    // O_NOFOLLOW refuses a symbolic link as the last path component. The checks below use fstat on
    // this descriptor, so they hold for the very file that is read, even if the path is replaced
    // meanwhile.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return sys_error("master key", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return sys_error("master key", path, err);
  }
  // A key others can read, or that belongs to someone else, seals for nobody in particular.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return seal_error("master key " + path.string() + ": not a private file of this user");
  }
  if (st.st_size != static_cast<off_t>(kSealKeyBytes)) {
    ::close(fd);
    return seal_error("master key " + path.string() + ": wrong size");
  }
  size_t got = 0;
  while (got < kSealKeyBytes) {
    // A read may return less than asked: after 20 bytes the next round asks for the remaining 12
    // at offset 20.
    ssize_t n = ::read(fd, out.bytes.data() + got, kSealKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 means the file ended early although its size was right a moment ago. errno
      // is not set then, so EIO stands in.
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return sys_error("master key", path, err);
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return {};
}

// Creates each missing directory with owner-only access.
Status make_private_dirs(const stdfs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (stdfs::is_directory(dir, ec)) return {};
  // Parents come first. The recursion stops at an existing directory or, for a relative path such
  // as "a/b", at the empty parent of "a".
  if (auto st = make_private_dirs(dir.parent_path()); !st) return st;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return sys_error("mkdir", dir, errno);
  return {};
}

// Writes a fresh key under a temporary name and links it into place, so a key file is never
// seen half-written and two processes creating it at once agree on one key.
Status create_master_key(const stdfs::path& path) {
  if (path.empty()) return seal_error("no master key location (no home directory)");
  if (auto st = make_private_dirs(path.parent_path()); !st) return st;
  MasterKey key;
  if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) {
    return seal_error("no random bytes for a master key");
  }
  stdfs::path tmp = path;
  // The process id keeps processes that create the key at the same time off each other's temporary
  // file. A leftover of that name is removed first, since O_EXCL would fail on it.
  tmp += ".new." + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return sys_error("create", tmp, errno);
  size_t put = 0;
  int err = 0;
  while (put < kSealKeyBytes) {
    ssize_t n = ::write(fd, key.bytes.data() + put, kSealKeyBytes - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    put += static_cast<size_t>(n);
  }
  // The key must reach the disk before it gets its final name, or a crash could leave that name on
  // an incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  // Unlike rename, link does not replace an existing file. EEXIST means another process was first;
  // its key stays and this one is dropped, which still counts as success.
  if (!err && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) err = errno;
  ::unlink(tmp.c_str());
  if (err) return sys_error("create", path, err);
  // Syncing the directory makes the new name itself durable. This is best effort: the key is
  // already in place, so a failure here is not reported.
  int dfd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

stdfs::path default_master_key_path() {
  if (const char* v = std::getenv("KORVID_SEAL_KEY_FILE"); v && *v) return stdfs::path(v);
  if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v) return stdfs::path(v) / "korvid-seal" / "master.key";
  if (const char* v = std::getenv("HOME"); v && *v) {
    return stdfs::path(v) / ".local" / "share" / "korvid-seal" / "master.key";
  }
  return {};
}

Result<std::string> dpapi_seal(std::string_view data, std::string_view entropy, const stdfs::path& master_key) {
  MasterKey key;
  Status st = read_master_key(master_key, key);
  if (!st) {
    std::error_code ec;
    // A key file that exists but cannot be used is reported, not replaced, because a new key would
    // make values sealed earlier impossible to open. symlink_status also counts a dangling link as
    // existing.
    if (master_key.empty() || stdfs::exists(stdfs::symlink_status(master_key, ec))) return st.error();
    if (auto made = create_master_key(master_key); !made) return made.error();
    // Reading again is required: if another process won the race, the file holds its key and not
    // the one generated here.
    if (auto again = read_master_key(master_key, key); !again) return again.error();
  }
  // For 5 bytes of data the string has 34: version at 0, nonce at 1, ciphertext at 13, tag at 18
  // to 33.
  std::string out(kSealOverhead + data.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  o[0] = kSealVersion;
  unsigned char* nonce = o + 1;
  unsigned char* ct = nonce + kSealNonceBytes;
  unsigned char* tag = ct + data.size();
  // GCM must not see the same nonce twice under one key, so each call draws a new one. Equal data
  // therefore seals to different strings.
  if (RAND_bytes(nonce, static_cast<int>(kSealNonceBytes)) != 1) return seal_error("no random bytes for a nonce");
  // The limits, 1 GiB and 1 MiB, keep the sizes within int, which the EVP calls take.
  if (data.size() > static_cast<size_t>(1) << 30 || entropy.size() > static_cast<size_t>(1) << 20) {
    return seal_error("value too large to seal");
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The order is fixed by GCM: key and nonce, then the entropy with a null output as associated
  // data, then the data, and the tag only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(entropy), static_cast<int>(entropy.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), ct, &len, bytes(data), static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealTagBytes), tag) != 1) {
    return seal_error("encryption failed");
  }
  return out;
}

Result<std::string> dpapi_unseal(std::string_view sealed, std::string_view entropy, const stdfs::path& master_key) {
  // The minimum is 29 bytes, which is a sealed empty value. Without this check the subtraction for
  // ct_len would wrap around.
  if (sealed.size() < kSealOverhead) return seal_error("sealed value too short");
  if (static_cast<unsigned char>(sealed[0]) != kSealVersion) return seal_error("unknown sealed value version");
  if (sealed.size() > static_cast<size_t>(1) << 30 || entropy.size() > static_cast<size_t>(1) << 20) {
    return seal_error("sealed value too large");
  }
  MasterKey key;
  if (auto st = read_master_key(master_key, key); !st) return st.error();
  const unsigned char* nonce = bytes(sealed) + 1;
  const unsigned char* ct = nonce + kSealNonceBytes;
  size_t ct_len = sealed.size() - kSealOverhead;
  std::array<unsigned char, kSealTagBytes> tag;
  std::memcpy(tag.data(), ct + ct_len, kSealTagBytes);
  std::string out(ct_len, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The expected tag has to be set before the final call, which does the comparison. Until that
  // call succeeds, the bytes in out are unverified.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(entropy), static_cast<int>(entropy.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), o, &len, ct, static_cast<int>(ct_len)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSealTagBytes), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + len, &len) != 1) {
    // A changed byte, another key and a different entropy text all end here with one message, and
    // the unverified plaintext is wiped.
    OPENSSL_cleanse(out.data(), out.size());
    return seal_error("the sealed value does not open with this user's key");
  }
  return out;
}

}  // namespace korvid::settings
