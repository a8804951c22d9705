/*
 * Finds the first panel id that is free on disk by scanning file names, without opening the files.
 * panel_id_floor runs the same scan over each store's folder, keeps the maximum and adds one.
 */
#include "korvid/ui/app/roll/panel_ids.h"

#include <algorithm>
#include <charconv>

#include "korvid/common/config_dir.h"
#include "korvid/settings/files.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::app {

namespace stdfs = std::filesystem;

uint64_t highest_panel_id_named_in(const stdfs::path& dir, std::string_view prefix) {
  uint64_t best = 0;
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return 0;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!std::string_view(name).starts_with(prefix)) continue;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    uint64_t id = 0;
    auto [end, err] = std::from_chars(first, last, id);
    // A name with no digits after the prefix, or with a number too large for uint64_t, is skipped.
    if (err != std::errc() || end == first) continue;
    // With prefix "panel-", "panel-12.json" and "panel-12-old" both give 12, while "panel-12x" is
    // passed over.
    if (end != last && *end != '.' && *end != '-') continue;
    best = std::max(best, id);
  }
  return best;
}

uint64_t panel_id_floor(const stdfs::path& config_path) {
  // Each store names its files "<prefix><panel id>" and marks its copies with a suffix.
  uint64_t best = highest_panel_id_named_in(settings::panel_file_path(common::config_dir_of(config_path), 0).parent_path(), "");
  if (auto dir = panels::notes::notes_dir(config_path)) best = std::max(best, highest_panel_id_named_in(*dir, "panel-"));
  if (auto dir = panels::chart::chart_drawings_dir(config_path))
    best = std::max(best, highest_panel_id_named_in(*dir, "panel-"));
  // Where a notebook's side file goes when the notes folder cannot take it.
  if (stdfs::path data = common::data_dir_of(config_path); !data.empty())
    best = std::max(best, highest_panel_id_named_in(data, "panel-"));
  // The addition saturates: a file naming the largest uint64_t must not wrap the floor round to 0.
  return sat_add<uint64_t>(best, 1);
}

}  // namespace korvid::ui::app
