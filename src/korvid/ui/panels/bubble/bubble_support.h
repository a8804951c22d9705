// Routines the bubble-DOM panel and its settings paths use on a BubbleDomSettings record and
// on the panel's lists: prices in a range and the side ladder's DOM settings (the working
// volumes are the trade entry's, work_volume.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/dom.h"

namespace korvid::ui::panels::bubble {

// Values v with min(a, b) < v <= max(a, b), ascending; empty for equal or non-finite bounds.
std::vector<double> values_in_range(std::vector<double> values, double a, double b);

settings::DomSettings bubble_side_ladder_settings(const settings::DomSettings& dom, std::uint64_t rows,
                                                  bool price_first, bool qty_right, bool shorten_zeros);

}  // namespace korvid::ui::panels::bubble
