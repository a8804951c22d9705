// Shared bits of the settings storage tests: a configuration directory in a temporary
// directory, a private master key for sealing, file helpers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/settings/files.h"
#include "support/temp_dir.h"

namespace korvid::settings::test {

namespace stdfs = std::filesystem;

inline std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void put_file(const stdfs::path& p, const std::string& s) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

struct StorageTest : ::testing::Test {
  testing::TempDir tmp;
  stdfs::path dir = tmp.path() / "config";
  stdfs::path config_path = dir / "ui.toml";
  stdfs::path master_key = tmp.path() / "seal" / "master.key";
  testing::ScopedEnv seal_env{"KORVID_SEAL_KEY_FILE", master_key.c_str()};

  StorageTest() { clear_protected_files(); }
  ~StorageTest() override { clear_protected_files(); }

  stdfs::path area(const char* name) const { return dir / name; }
  stdfs::path panel_kind(const char* name) const { return dir / "panels" / name; }

  // Every *.toml under the configuration directory, recursively.
  std::vector<stdfs::path> toml_files() const {
    std::vector<stdfs::path> out;
    for (auto& e : stdfs::recursive_directory_iterator(dir)) {
      if (e.path().extension() == ".toml") out.push_back(e.path());
    }
    return out;
  }
};

// The thirteen area and panel-kind files in table order.
inline std::vector<SettingsFileEntry> all_files() {
  std::vector<SettingsFileEntry> out(std::begin(AREA_FILES), std::end(AREA_FILES));
  out.insert(out.end(), std::begin(PANEL_KIND_FILES), std::end(PANEL_KIND_FILES));
  return out;
}

inline settings::PanelSettings panel(uint64_t id, settings::StoredPanelKind kind, std::string symbol = {}) {
  settings::PanelSettings p;
  p.id = id;
  p.kind = kind;
  p.symbol = std::move(symbol);
  return p;
}

}  // namespace korvid::settings::test
