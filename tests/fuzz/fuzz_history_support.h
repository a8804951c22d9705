// Shared set-up of the history fuzz targets: quiet loggers and one scratch directory.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "korvid/util/log.h"

namespace korvid::fuzz {

inline void quiet_history_logs() {
  for (const char* t : {"korvid::core::print_day", "korvid::core::history_segment", "korvid::core::history_store_io",
                        "korvid::core::history_container"}) {
    log::get(t).set_level(spdlog::level::off);
  }
}

// One scratch directory per fuzzer process, removed when the process exits. The path is
// never destroyed, so the exit handler can still read it.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvid-fuzz-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    auto* p = new std::filesystem::path(made ? made : "");
    if (made) {
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch_dir(), ec);
      });
    }
    return p;
  }();
  return *dir;
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korvid::fuzz
