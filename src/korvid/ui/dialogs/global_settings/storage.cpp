#include "korvid/ui/dialogs/global_settings/storage.h"

#include <string>

#include "korvid/core/history_container.h"
#include "korvid/texts/small_parsers.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

namespace fs = std::filesystem;

uint64_t bytes_below(const fs::path& root) {
  std::error_code ec;
  const auto st = fs::symlink_status(root, ec);
  if (ec || st.type() != fs::file_type::directory) return 0;
  uint64_t sum = 0;
  (void)texts::dir_size_total(root, sum);  // a subtree that cannot be read adds nothing
  return sum;
}

}  // namespace

StorageSummary storage_summary(const fs::path& root) {
  StorageSummary out;
  try {
    out.bytes = bytes_below(root);
    out.damaged_days = core::history_gap_file_count(root);
  } catch (const fs::filesystem_error&) {
    // A directory that vanished mid-walk: what was counted stands.
  }
  return out;
}

}  // namespace korvid::ui::dialogs::global_settings
