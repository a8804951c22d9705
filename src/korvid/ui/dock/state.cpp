/*
 * Sweeps the per-panel tables once panels have gone, judging each entry by its panel id against
 * the live list; an empty list therefore empties all four tables.
 */
#include "korvid/ui/dock/state.h"

#include <algorithm>

#include "korvid/util/log.h"

namespace korvid::ui::dock {

void DockState::purge_orphans(std::span<const uint64_t> live) {
  auto gone = [&](uint64_t id) { return std::find(live.begin(), live.end(), id) == live.end(); };
  const size_t before = runtime.size();
  std::erase_if(runtime, [&](const auto& e) { return gone(e.first); });
  std::erase_if(row_hover, [&](const auto& e) { return gone(e.first); });
  std::erase_if(layouts, [&](const auto& e) { return gone(e.first); });
  // Keyed by window, so the panel id to test is the value here.
  std::erase_if(hovered_panel, [&](const auto& e) { return gone(e.second); });
  if (runtime.size() != before)
    log::get("korvid::ui::render::dock::state")
        .info("DockState::purge_orphans: {} -> {} panels", before, runtime.size());
}

}  // namespace korvid::ui::dock
