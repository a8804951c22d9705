// Application-wide choices: `interface`, `renderer`, `data` and `screener` sections, and the
// toolbar, layout and main-window geometry sections of app.toml. Every key of the first four
// is optional; toolbar, layout and main_window have required keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"

namespace korvid::settings {

struct InterfaceSettings {
  ColorScheme scheme = ColorScheme::Graphite;  // unknown texts read as Unknown
  Language language = Language::Ru;            // stored only; texts stay Russian
  bool dim_inactive = false;
  bool tooltips = false;
  bool scheme_chosen = false;  // one-shot upgrade marker of the loader
  friend bool operator==(const InterfaceSettings&, const InterfaceSettings&) = default;
};
const RecordDesc<InterfaceSettings>& record_desc(const InterfaceSettings*);

struct RendererSettings {
  RendererBackend backend = RendererBackend::Auto;
  friend bool operator==(const RendererSettings&, const RendererSettings&) = default;
};
const RecordDesc<RendererSettings>& record_desc(const RendererSettings*);

struct DataSettings {
  ArchiveMode archive_mode = ArchiveMode::Cache;  // unknown texts read as Unknown
  friend bool operator==(const DataSettings&, const DataSettings&) = default;
};
const RecordDesc<DataSettings>& record_desc(const DataSettings*);

struct ScreenerSettings {
  // Instrument keys "source/symbol" in the order they were added; not checked on reading.
  std::vector<std::string> favorites;
  friend bool operator==(const ScreenerSettings&, const ScreenerSettings&) = default;
};
const RecordDesc<ScreenerSettings>& record_desc(const ScreenerSettings*);

// A favourites key split into its market source byte (0 quik, 1 binance:futures,
// 2 binance:spot) and symbol.
struct FavoriteKey {
  uint8_t source = 0;
  std::string symbol;
  friend bool operator==(const FavoriteKey&, const FavoriteKey&) = default;
};
// Splits at the first "/": the source text must match exactly and the symbol (everything after,
// further "/" included) must not be empty; otherwise nothing.
std::optional<FavoriteKey> parse_favorite_key(std::string_view text);

// All lengths below are f32 pixels; main_window in logical pixels, x and y may be negative.
struct ToolbarSettings {
  float height = 32.0f;
  float button_height = 22.0f;
  float button_padding = 8.0f;
  float button_spacing = 6.0f;
  friend bool operator==(const ToolbarSettings&, const ToolbarSettings&) = default;
};
const RecordDesc<ToolbarSettings>& record_desc(const ToolbarSettings*);

struct LayoutSettings {
  float status_bar_height = 22.0f;
  float dom_min_width = 360.0f;
  float dom_max_width = 500.0f;
  float tape_min_width = 260.0f;
  float tape_max_width = 400.0f;
  float dom_width_current = 360.0f;  // the only optional key
  friend bool operator==(const LayoutSettings&, const LayoutSettings&) = default;
};
const RecordDesc<LayoutSettings>& record_desc(const LayoutSettings*);

struct MainWindowGeometry {
  float x = 0.0f;       // required
  float y = 0.0f;       // required
  float width = 0.0f;   // required
  float height = 0.0f;  // required
  bool maximized = false;
  friend bool operator==(const MainWindowGeometry&, const MainWindowGeometry&) = default;
};
const RecordDesc<MainWindowGeometry>& record_desc(const MainWindowGeometry*);

}  // namespace korvid::settings
