// A fresh directory under the system temp directory, removed with everything in it.
#pragma once

#include <filesystem>
#include <stdlib.h>

#include <string>

namespace korvid::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvid-test-XXXXXX").string();
    // mkdtemp writes the name over the X's in this buffer and returns a pointer into it, so path_
    // takes a copy. On failure path_ stays empty and the destructor removes nothing.
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempDir() {
    // With an error code remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace korvid::testing
