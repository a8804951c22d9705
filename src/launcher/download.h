// The installer download: streamed into "{name}.part" in the launcher's own update folder
// while hashed, accepted only when its size and SHA-256 equal the signed manifest's, then
// made executable and renamed to its final name. Nothing unverified ever carries the final
// name; a failed or killed download leaves at most a ".part" file, removed by the next one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "launcher/net.h"
#include "launcher/update.h"

namespace korvid::launcher {

// The parent of config_dir followed by "update" (config_dir itself when it has no parent).
std::filesystem::path download_dir_of(const std::filesystem::path& config_dir);

// The last URL segment before "?" kept to [A-Za-z0-9._-], when it ends in ".run", is longer
// than those four characters and does not start with "."; else "KORVID-Setup-{version}.run".
std::string installer_file_name(std::string_view url, std::string_view version);

// lstat of the path: a regular file (no symlink) owned by us with this identity.
bool file_still_verified(const std::filesystem::path& path, const FileIdentity& id);

// Streams pieces into a file descriptor while hashing them (SHA-256).
class HashingWriter {
 public:
  explicit HashingWriter(int fd);
  ~HashingWriter();
  HashingWriter(const HashingWriter&) = delete;
  HashingWriter& operator=(const HashingWriter&) = delete;
  // False on a write error (errno kept).
  bool write(std::string_view piece);
  // 64 lower-case hex digits.
  std::string finish();
  std::uint64_t count() const { return count_; }

 private:
  int fd_;
  EVP_MD_CTX* ctx_;
  std::uint64_t count_ = 0;
};

struct DownloadResult {
  std::filesystem::path path;
  FileIdentity identity;
};

// The whole download; the error text is the DownloadFailed text.
Result<DownloadResult> installer_download(const ReleaseInfo& release, const std::filesystem::path& dir,
                                          const AgentOptions& agent = AgentOptions::download());

}  // namespace korvid::launcher
