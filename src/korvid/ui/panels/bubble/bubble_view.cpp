/*
 * Applies single user actions to the panel's view state and works out the zone shares from the
 * settings. The share functions return new values and leave the settings alone, while the others
 * edit the BubbleViewState they are given. Prices that are not finite are never stored as ruler
 * points or signal levels.
 */
#include "korvid/ui/panels/bubble/bubble_view.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::panels::bubble {
namespace {

// The finite test comes first because std::clamp would let NaN through; infinity also takes the
// fallback, not the nearer limit.
float share(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }
float footprint_share(float v) { return share(v, 0.12f, 0.72f, 0.42f); }
float prints_share(float v) { return share(v, 0.15f, 0.8f, 0.38f); }
float ladder_share(float v) { return share(v, 0.12f, 0.45f, 0.27f); }

}  // namespace

ZoneShares bubble_zone_shares(const settings::BubbleDomSettings& s) {
  return {footprint_share(s.footprint_share), prints_share(s.prints_share), ladder_share(s.ladder_share),
          share(s.price_share, 0.25f, 0.75f, 0.42f)};
}

ZoneShares bubble_zone_step(std::uint8_t zone, bool prints, float delta, const settings::BubbleDomSettings& s) {
  ZoneShares z = bubble_zone_shares(s);
  if (!std::isfinite(delta)) return z;
  // The delta is added to the clamped share: a stored footprint of 0.9 counts as 0.72, so a delta
  // of -0.1 gives 0.62.
  if (zone == 0) z.footprint = footprint_share(z.footprint + delta);
  else if (prints) z.prints = prints_share(z.prints + delta);
  else z.ladder = ladder_share(z.ladder + delta);
  return z;
}

BubbleRuler::State bubble_ruler_point(BubbleViewState& v, double price) {
  using S = BubbleRuler::State;
  BubbleRuler& r = v.ruler;
  const S before = r.state;
  if (before == S::Off) return before;
  if (!std::isfinite(price)) {
    v.awaiting_second_point = before == S::Armed || !r.second_set;
    return before;
  }
  // A point after a finished pair starts a new one: 100, 105, 110 leaves first at 110 and
  // second_set false. The old second value stays in place, so readers must test second_set.
  if (before == S::Armed || r.second_set) {
    r.first = price;
    r.second_set = false;
    r.state = S::First;
    v.awaiting_second_point = true;
  } else {
    r.second = price;
    r.second_set = true;
    v.awaiting_second_point = false;
  }
  return before;
}

bool bubble_signal_level_toggle(BubbleViewState& v, double price) {
  if (!std::isfinite(price)) return false;
  v.level_mode = false;
  auto& l = v.signal_levels;
  // Prices within 1e-9 count as the same level. Erasing keeps the ascending order, so only an
  // insertion sorts.
  auto it = std::find_if(l.begin(), l.end(), [&](double x) { return std::fabs(x - price) <= 1e-9; });
  if (it != l.end()) {
    l.erase(it);
  } else {
    l.push_back(price);
    std::sort(l.begin(), l.end());
  }
  return true;
}

bool bubble_cell_select_step(BubbleViewState& v, std::int64_t delta, std::uint64_t n, std::uint64_t default_row,
                             std::uint64_t default_column) {
  if (n == 0) return false;
  std::uint64_t row0, col;
  if (v.cell_selection) {
    row0 = v.cell_selection->first, col = v.cell_selection->second;
  } else if (v.hover_key.kind != 255) {
    row0 = v.hover_key.row, col = v.hover_key.column;
  } else {
    row0 = std::min(n - 1, default_row), col = default_column;
  }
  // The sum is taken in long double because adding signed and unsigned 64-bit values could wrap.
  // With n = 10, row 8 and delta 5 stop at 9, and row 2 with delta -5 stops at 0.
  const long double sum = static_cast<long double>(row0) + static_cast<long double>(delta);
  const std::uint64_t row = sum <= 0 ? 0 : sum >= static_cast<long double>(n - 1) ? n - 1 : static_cast<std::uint64_t>(sum);
  // Selecting the same cell while it is hidden still counts as a change, since it becomes visible.
  if (v.cell_selection && v.cell_selection->first == row && v.cell_selection->second == col && v.selection_shown)
    return false;
  v.cell_selection = std::make_pair(row, col);
  v.selection_shown = true;
  return true;
}

bool runtime_set_hover_key(BubbleViewState& v, const HoverKey& key) {
  // Two keys of kind 255 are equal here even if their other fields differ.
  const bool none_old = v.hover_key.kind == 255, none_new = key.kind == 255;
  if ((none_old && none_new) || (!none_old && !none_new && v.hover_key == key)) return false;
  v.hover_key = key;
  return true;
}

}  // namespace korvid::ui::panels::bubble
