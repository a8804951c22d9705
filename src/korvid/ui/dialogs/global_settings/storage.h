// The storage summary of the history root: the bytes of its regular files (links neither
// followed nor counted) and the days marked damaged (the history store's count of ".gaps"
// files in its instrument directories). Runs off the UI thread: months of day files take a while.
#pragma once

#include <cstdint>
#include <filesystem>

namespace korvid::ui::dialogs::global_settings {

struct StorageSummary {
  uint64_t bytes = 0;
  uint64_t damaged_days = 0;
};
StorageSummary storage_summary(const std::filesystem::path& root);

}  // namespace korvid::ui::dialogs::global_settings
