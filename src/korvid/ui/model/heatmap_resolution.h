// The heatmap's bucket lengths: the rule its model and its settings page both snap by.
#pragma once

#include <cstdint>

namespace korvid::ui::model {

// 0, 1, 5, 15, 60 stay (0 as 1); others go to the nearest of 1, 5, 15, 60, ties upwards.
uint64_t heatmap_snap_resolution(uint64_t bucket_sec);

}  // namespace korvid::ui::model
