// The journal room's state, one per application: the fills loaded from the day files (one
// reader for every journal panel, reloaded when the directory's stamp changes) and each
// panel's view. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "korvid/core/trading/journal_read.h"
#include "korvid/ui/panels/journal/model.h"

namespace korvid::ui::panels::journal {

struct JournalStore {
  core::trading::JournalReader reader;
  std::vector<core::trading::JournalEntry> entries;
  uint64_t files_read = 0, lines_parsed = 0, lines_rejected = 0;
  core::trading::JournalStamp stamp;
  bool loaded = false;
  std::optional<core::trading::JournalStamp> skipped_warned;  // the stamp last warned about
  // Each panel's view; the body rebuilds it while drawing (a cache of what it shows).
  mutable std::unordered_map<uint64_t, JournalView> views;
  // Reads the journal directory again now (the tick's poll waits its 0.5 s from here); whether
  // the fills changed. The App fills it (app.cpp).
  std::function<bool()> reload;
};

// The journal directory below the configuration directory, joined as a native path.
std::filesystem::path journal_dir(const std::filesystem::path& config_path);

}  // namespace korvid::ui::panels::journal
