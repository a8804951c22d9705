// Which colour the colour picker edits: a kind byte, a detail byte and an index used by the
// column and indicator kinds. Shared by the rooms that open the picker and the picker itself.
#pragma once

#include <cstdint>

namespace korvid::ui::kit {

enum class ColorTargetKind : uint8_t {
  SettingColor = 0,    // detail: a ColorSettingId of the target panel's record
  ColumnColor = 1,     // detail: a column colour role; index: the column
  ThemeColor = 2,      // detail: a theme colour slot (the picker's target is global)
  DrawingColor = 3,    // the selected drawing of a chart, or the open drawing-properties copy
  IndicatorColor = 4,  // detail: which colour, 0..3; index: the indicator
  NotesColor = 5,      // detail: 0 text colour, 1 highlight
};

struct ColorTarget {
  ColorTargetKind kind = ColorTargetKind::SettingColor;
  uint8_t detail = 0;
  uint64_t index = 0;
  friend bool operator==(const ColorTarget&, const ColorTarget&) = default;
};

}  // namespace korvid::ui::kit
