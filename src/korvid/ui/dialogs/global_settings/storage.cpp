#include "korvid/ui/dialogs/global_settings/storage.h"

#include <string>

#include "korvid/texts/small_parsers.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

namespace fs = std::filesystem;

bool stale(const std::string& name) {
  return name.ends_with(".stale") || name.find(".stale.") != std::string::npos;
}

// Real directories only: a link is never entered.
bool plain_dir(const fs::directory_entry& e) {
  std::error_code ec;
  return !e.is_symlink(ec) && e.is_directory(ec);
}

uint64_t bytes_below(const fs::path& root) {
  std::error_code ec;
  const auto st = fs::symlink_status(root, ec);
  if (ec || st.type() != fs::file_type::directory) return 0;
  uint64_t sum = 0;
  (void)texts::dir_size_total(root, sum);  // a subtree that cannot be read adds nothing
  return sum;
}

uint64_t gaps_two_down(const fs::path& root) {
  std::error_code ec;
  if (fs::symlink_status(root, ec).type() != fs::file_type::directory || ec) return 0;
  uint64_t n = 0;
  for (const auto& level1 : fs::directory_iterator(root, ec)) {
    if (!plain_dir(level1) || stale(level1.path().filename().string())) continue;
    std::error_code e1;
    for (const auto& level2 : fs::directory_iterator(level1.path(), e1)) {
      if (!plain_dir(level2) || stale(level2.path().filename().string())) continue;
      std::error_code e2;
      for (const auto& f : fs::directory_iterator(level2.path(), e2))
        if (f.path().filename().string().ends_with(".gaps")) ++n;
    }
  }
  return n;
}

}  // namespace

StorageSummary storage_summary(const fs::path& root) {
  StorageSummary out;
  try {
    out.bytes = bytes_below(root);
    out.damaged_days = gaps_two_down(root);
  } catch (const fs::filesystem_error&) {
    // A directory that vanished mid-walk: what was counted stands.
  }
  return out;
}

}  // namespace korvid::ui::dialogs::global_settings
