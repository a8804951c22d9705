// Routines the bubble-DOM panel and its settings paths use on a BubbleDomSettings record and
// on the panel's lists: the volume choice's text and unit, the footprint bucket step, order
// profiles, prices in a range, merging small prints and the side ladder's DOM settings (the
// working volumes are the trade entry's, work_volume.h). The print marker is the least the
// merge reads; the bubble model carries more.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/dom.h"

namespace korvid::ui::kit {

// "lots:2", "NOTIONAL: 7" (index clamped to 4); none for anything else.
std::optional<settings::VolumeChoice> parse_volume_choice(std::string_view text);
void set_bubble_volume_unit(settings::BubbleDomSettings& s, settings::VolumeChoiceUnit unit);
std::uint64_t step_footprint_bucket(const settings::BubbleDomSettings& s, int step);
bool apply_order_profile(settings::BubbleDomSettings& s, std::string_view name);

// Values v with min(a, b) < v <= max(a, b), ascending; empty for equal or non-finite bounds.
std::vector<double> values_in_range(std::vector<double> values, double a, double b);

struct PrintMarker {
  std::int64_t time = 0;  // unix seconds
  std::uint16_t ms = 0;
  double price = 0;
  std::uint32_t qty = 0;
  std::uint32_t count = 0;
  std::uint32_t peak = 0;
  std::uint8_t merged = 0;
  std::uint8_t side = 0;
  bool keep = false;
};
// Folds small prints less than a second apart into the bubble before them; the new count.
std::size_t merge_small_prints(std::vector<PrintMarker>& markers, std::uint64_t full_scale, bool sqrt_scale);

settings::DomSettings bubble_side_ladder_settings(const settings::DomSettings& dom, std::uint64_t rows,
                                                  bool price_first, bool qty_right, bool shorten_zeros);

}  // namespace korvid::ui::kit
