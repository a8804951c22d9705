// Drawing of the main window's status bar from the application's chip model and chip layout
// (one layout: the press handler hit-tests the same slots). The bar: a lighter fill and a top
// line, the status text at the right, and per laid-out chip a pill with its state dot and
// label.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::kit {

// One chip as drawn: state 0 live, 1 waiting, 2 failed, 3 off, 4 demo.
struct StatusChipView {
  std::string_view label;
  std::uint8_t state = 3;
};
struct ChipPlace {
  float x = 0, w = 0;
  std::size_t chip = 0;  // position in the chip list
};

struct StatusText {
  std::string_view text;
  bool warning = false;
  bool success = false;
};

PackedRgba status_chip_dot_color(std::uint8_t state, const UiMetrics& m);
void draw_status_bar_views(std::span<const StatusChipView> chips, std::span<const ChipPlace> places, const Rect& bar,
                           const StatusText& status, float label_size, const UiMetrics& m, float px, float py,
                           TextContext& text, DrawList& list);

// Chips with `label`, `index` and `state`; slots with `x`, `w` and the `index` of their chip.
template <class Chip, class Slot>
void draw_status_bar(const std::vector<Chip>& chips, const std::vector<Slot>& slots, const Rect& bar,
                     const StatusText& status, float label_size, const UiMetrics& m, float px, float py,
                     TextContext& text, DrawList& list) {
  std::vector<StatusChipView> views;
  views.reserve(chips.size());
  for (const auto& c : chips) views.push_back({c.label, static_cast<std::uint8_t>(c.state)});
  std::vector<ChipPlace> places;
  for (const auto& s : slots)
    for (std::size_t i = 0; i < chips.size(); ++i)
      if (chips[i].index == s.index) {
        places.push_back({s.x, s.w, i});
        break;
      }
  draw_status_bar_views(views, places, bar, status, label_size, m, px, py, text, list);
}

}  // namespace korvid::ui::kit
