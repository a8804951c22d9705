// The tape panel's settings record: fields and defaults. Reading and writing live with the
// settings records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvid::core {

using PackedRgba = uint32_t;  // red in the low byte, alpha in the high byte

enum class TapeFilterMode : uint8_t { Raw = 0, Aggregated = 1 };
enum class BarDirection : uint8_t { LeftToRight = 0, RightToLeft = 1 };
enum class VolumeDisplayMode : uint8_t { Raw = 0, Minimize = 1, Spaced = 2 };
enum class TextAlign : uint8_t { Left = 0, Center = 1, Right = 2 };
enum class TapeColumnKind : uint8_t { Time = 0, Price = 1, Qty = 2, Count = 3 };

struct TapeColumnConfig {
  TapeColumnKind kind = TapeColumnKind::Time;
  float width = 0;  // pixels
  TextAlign text_align = TextAlign::Left;
  std::optional<PackedRgba> text_color;
  std::optional<PackedRgba> background;
  std::string header;  // empty: the kind's default title
  std::optional<PackedRgba> header_background;
  std::optional<PackedRgba> header_text_color;
  bool show_milliseconds = false;
  friend bool operator==(const TapeColumnConfig&, const TapeColumnConfig&) = default;
};

// Time 90 px, Price 70 px, Qty 50 px left-aligned; Count 40 px centred.
inline std::vector<TapeColumnConfig> default_tape_columns() {
  return {
      {TapeColumnKind::Time, 90.0f, TextAlign::Left, {}, {}, {}, {}, {}, false},
      {TapeColumnKind::Price, 70.0f, TextAlign::Left, {}, {}, {}, {}, {}, false},
      {TapeColumnKind::Qty, 50.0f, TextAlign::Left, {}, {}, {}, {}, {}, false},
      {TapeColumnKind::Count, 40.0f, TextAlign::Center, {}, {}, {}, {}, {}, false},
  };
}

struct TapeSettings {
  std::vector<TapeColumnConfig> columns = default_tape_columns();
  std::optional<uint64_t> tape_period_sec;  // seconds before the newest print; none: all
  bool show_column_lines = true;
  bool show_bar = true;
  BarDirection bar_direction = BarDirection::LeftToRight;
  uint8_t bar_alpha = 40;
  bool aggregate_enabled = true;
  uint64_t aggregate_window_ms = 10;
  uint8_t window_version = 0;
  bool large_trade_enabled = true;
  uint32_t large_trade_qty = 50;
  uint8_t large_trade_alpha = 60;
  bool time_separator_enabled = true;
  uint64_t time_separator_sec = 60;  // 0 is treated as 1
  uint32_t min_qty_filter = 0;
  TapeFilterMode filter_mode = TapeFilterMode::Aggregated;
  bool tape_visible = true;
  std::optional<PackedRgba> alternate_background;
  VolumeDisplayMode volume_display = VolumeDisplayMode::Raw;
  uint8_t digits_after_decimal = 2;
  float zoom = 1.0f;
  friend bool operator==(const TapeSettings&, const TapeSettings&) = default;
};

}  // namespace korvid::core
