// Shared bits of the settings storage tests: a configuration directory in a temporary
// directory, a private master key for sealing, file helpers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/settings/files.h"
#include "support/temp_dir.h"

namespace korvid::settings::test {

namespace stdfs = std::filesystem;

using testing::put_file;
using testing::slurp;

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

// Flushing to the disk does not matter for a killed process (the page cache survives it), and
// skipping it keeps the many saves of the crash test fast.
struct NoSync : fs::FileOps {
  Status fsync(int) override { return {}; }
  Status fsync_dir(const stdfs::path&) override { return {}; }
};

// A file layer that kills the process at its n-th call: a crash at that point of a save.
struct KillAt : fs::FileOps {
  int n;
  int calls = 0;
  explicit KillAt(int at) : n(at) {}
  void step() {
    if (calls++ == n) ::raise(SIGKILL);
  }
  Result<int> open(const stdfs::path& p, int f, mode_t m) override {
    step();
    return fs::FileOps::open(p, f, m);
  }
  Result<size_t> write(int fd, const void* d, size_t s) override {
    step();
    return fs::FileOps::write(fd, d, s);
  }
  Status fsync(int) override {
    step();
    return {};
  }
  Status close(int fd) override {
    step();
    return fs::FileOps::close(fd);
  }
  Status rename(const stdfs::path& a, const stdfs::path& b) override {
    step();
    return fs::FileOps::rename(a, b);
  }
  Status fsync_dir(const stdfs::path&) override {
    step();
    return {};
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
