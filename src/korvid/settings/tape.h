// The tape's records: the global `tape` section (TapeSettings, tape.toml), a tape column
// (TapeColumnConfig), the tape's colours (TapeColors, all seven required) and a tape panel's
// own settings (TapePanelSettings: tape, style and colors, all three required). Values are
// kept as read; the tape panel applies its own limits when it draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

struct TapeColumnConfig {
  TapeColumnKind kind = TapeColumnKind::Time;  // required when read
  float width = 60.0f;                         // px; a request, the tape sizes columns in characters
  TextAlign text_align = TextAlign::Center;
  std::optional<Rgba> text_color;
  std::optional<Rgba> background;
  std::string header;  // empty: the kind's own title
  std::optional<Rgba> header_background;
  std::optional<Rgba> header_text_color;
  bool show_milliseconds = false;
  friend bool operator==(const TapeColumnConfig&, const TapeColumnConfig&) = default;
};
const RecordDesc<TapeColumnConfig>& record_desc(const TapeColumnConfig*);

// Time 90 px, Price 70 px, Qty 50 px left-aligned, Count 40 px centred.
std::vector<TapeColumnConfig> default_tape_columns();

struct TapeSettings {
  std::vector<TapeColumnConfig> columns = default_tape_columns();
  std::optional<uint64_t> tape_period_sec;  // s before the newest print; none: every print
  bool show_column_lines = true;
  bool show_bar = true;
  BarDirection bar_direction = BarDirection::LeftToRight;
  uint8_t bar_alpha = 40;
  bool aggregate_enabled = true;
  uint64_t aggregate_window_ms = 10;
  // 1 once aggregate_window_ms was moved to its current default; absent reads as 0 so the
  // loader can tell an old record (500 ms) from a new one.
  uint8_t window_version = 1;
  bool large_trade_enabled = true;
  uint32_t large_trade_qty = 50;
  uint8_t large_trade_alpha = 60;
  bool time_separator_enabled = true;
  uint64_t time_separator_sec = 60;  // the tape treats 0 as 1
  uint32_t min_qty_filter = 0;       // 0 lists all
  TapeFilterMode filter_mode = TapeFilterMode::Aggregated;
  bool tape_visible = true;  // kept and written back as read
  std::optional<Rgba> alternate_background;
  VolumeDisplayMode volume_display = VolumeDisplayMode::Raw;
  uint8_t digits_after_decimal = 2;
  float zoom = 1.0f;
  friend bool operator==(const TapeSettings&, const TapeSettings&) = default;
};
const RecordDesc<TapeSettings>& record_desc(const TapeSettings*);

// No defaults when read; in memory they start at what the factory theme derives.
struct TapeColors {
  Rgba buy = rgba(80, 220, 130);
  Rgba sell = rgba(255, 90, 90);
  Rgba bar_buy = rgba(80, 220, 130);
  Rgba bar_sell = rgba(255, 90, 90);
  Rgba text_primary = rgba(230, 233, 239);
  Rgba text_secondary = rgba(167, 174, 187);
  Rgba text_muted = rgba(107, 115, 130);
  friend bool operator==(const TapeColors&, const TapeColors&) = default;
};
const RecordDesc<TapeColors>& record_desc(const TapeColors*);

struct TapePanelSettings {
  TapeSettings tape;
  PanelStyle style;
  TapeColors colors;
  friend bool operator==(const TapePanelSettings&, const TapePanelSettings&) = default;
};
const RecordDesc<TapePanelSettings>& record_desc(const TapePanelSettings*);

}  // namespace korvid::settings
