// The bubble-DOM panel's interactive view state: zone shares, the two-point
// ruler, the user's signal levels, the keyboard cell selection and the hovered cell. Input
// handlers and the layout step change it through these operations only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/settings/bubble_dom.h"

namespace korvid::ui::panels::bubble {

// Footprint, prints, ladder, price: each within its range, its default when not finite.
struct ZoneShares {
  float footprint = 0.42f, prints = 0.38f, ladder = 0.27f, price = 0.42f;
  friend bool operator==(const ZoneShares&, const ZoneShares&) = default;
};

struct BubbleRuler {
  enum class State : std::uint8_t { Armed = 0, First = 1, Off = 2 };
  State state = State::Off;
  double first = 0;
  bool second_set = false;
  double second = 0;
};

struct HoverKey {
  std::uint64_t row = 0, column = 0;
  std::uint8_t tag = 0;
  std::uint8_t kind = 255;  // 255: nothing hovered
  friend bool operator==(const HoverKey&, const HoverKey&) = default;
};

struct BubbleViewState {
  BubbleRuler ruler;
  bool awaiting_second_point = false;
  bool level_mode = false;
  std::vector<double> signal_levels;  // ascending
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_selection;  // row, column code
  bool selection_shown = false;
  HoverKey hover_key;
};

ZoneShares bubble_zone_shares(const settings::BubbleDomSettings& s);
ZoneShares bubble_zone_step(std::uint8_t zone, bool prints, float delta, const settings::BubbleDomSettings& s);
BubbleRuler::State bubble_ruler_point(BubbleViewState& v, double price);
bool bubble_signal_level_toggle(BubbleViewState& v, double price);
bool bubble_cell_select_step(BubbleViewState& v, std::int64_t delta, std::uint64_t rows, std::uint64_t default_row,
                             std::uint64_t default_column);
bool runtime_set_hover_key(BubbleViewState& v, const HoverKey& key);

}  // namespace korvid::ui::panels::bubble
