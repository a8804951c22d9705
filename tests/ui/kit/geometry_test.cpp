/*
 * Checks which screen area is chosen for a point or a window's pointer: one containing the point,
 * else the primary, else the first in the list, and no area when the list is empty and there is no
 * primary.
 */
#include "korvid/ui/kit/geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace korvid::ui::kit {
namespace {

struct Area {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  // Both edges count as inside, so neighbours share their border. The sum is made in double
  // because adding a negative x to an unsigned width would wrap.
  bool contains(double px, double py) const {
    return px >= x && px <= static_cast<double>(x) + width && py >= y && py <= static_cast<double>(y) + height;
  }
  friend bool operator==(const Area&, const Area&) = default;
};

TEST(KitGeometry, WorkAreaFallsBackToPrimaryThenFirst) {
  const std::vector<Area> areas{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const Area primary{0, 0, 1920, 1080};
  // x = 1920 lies in both areas, so list order decides.
  EXPECT_EQ(work_area_at_point(areas, {}, 1920.0, 500.0), areas[0]);  // the right edge belongs to it
  EXPECT_EQ(work_area_at_point(areas, {}, 2000.0, 1024.0), areas[1]);
  // Left of both areas, the given primary wins over the first entry.
  EXPECT_EQ(work_area_at_point(areas, std::optional<Area>(areas[1]), -5.0, 0.0), areas[1]);
  EXPECT_EQ(work_area_at_point(areas, {}, -5.0, 0.0), areas[0]);
  EXPECT_EQ(work_area_at_point(std::vector<Area>{}, std::optional<Area>(primary), 5.0, 5.0), primary);
  EXPECT_EQ(work_area_at_point(std::vector<Area>{}, {}, 5.0, 5.0), std::nullopt);

  // The pointer of a window at (1900, 10), 30 logical px in at scale 2, lies on the second.
  EXPECT_EQ(work_area_under_pointer(areas, std::optional<Area>(primary), PointerWindow{1900, 10, 30, 5, 2}), areas[1]);
  EXPECT_EQ(work_area_under_pointer(areas, std::optional<Area>(primary), std::nullopt), primary);
  EXPECT_EQ(work_area_under_pointer(areas, {}, std::nullopt), areas[0]);
  EXPECT_EQ(work_area_under_pointer(std::vector<Area>{}, {}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace korvid::ui::kit
