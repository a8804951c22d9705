// Where windows go: the monitor work area under a point or the pointer. Pure: callers pass
// what the App holds.
#pragma once

#include <optional>
#include <vector>

namespace korvid::ui::kit {

// Any work-area record with `contains(x, y)` (right and bottom edges inside).
// The first area holding the point; else the primary; else the first known area.
template <class Area>
std::optional<Area> work_area_at_point(const std::vector<Area>& areas, const std::optional<Area>& primary, double x,
                                       double y) {
  for (const Area& a : areas)
    if (a.contains(x, y)) return a;
  if (primary) return primary;
  if (!areas.empty()) return areas.front();
  return std::nullopt;
}

// The OS window that last had the pointer, when it is open and its outer position reads.
struct PointerWindow {
  double outer_x = 0, outer_y = 0;      // screen px
  float pointer_x = 0, pointer_y = 0;  // logical px inside the window
  double scale = 1;
};

template <class Area>
std::optional<Area> work_area_under_pointer(const std::vector<Area>& areas, const std::optional<Area>& primary,
                                            const std::optional<PointerWindow>& w) {
  if (w)
    return work_area_at_point(areas, primary, w->outer_x + w->pointer_x * w->scale,
                              w->outer_y + w->pointer_y * w->scale);
  if (primary) return primary;
  if (!areas.empty()) return areas.front();
  return std::nullopt;
}

}  // namespace korvid::ui::kit
