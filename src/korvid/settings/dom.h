// The DOM ladder's records: the global `dom` section (DomSettings, dom.toml), a column of the
// ladder (ColumnConfig), the ladder's colours (DomColors) and a DOM panel's own settings
// (DomPanelSettings: dom, style and colors, all three required). Values are kept as read;
// their users clamp them (the zoom to 0.5 .. 2.0, for one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

using ClickTradesMode = ClickTradesAction;

// One ladder column. Eleven keys are always written, the eleven optional ones only when set.
struct ColumnConfig {
  DomColumnKind kind = DomColumnKind::Price;  // required when read
  float width = 60.0f;                        // px
  bool show_bar = false;
  BarDirection bar_direction = BarDirection::LeftToRight;
  std::optional<BarMetric> bar_metric;  // none: automatic
  TextAlign text_align = TextAlign::Center;
  float text_inset = 0.0f;  // px
  std::optional<Rgba> text_color;
  std::optional<Rgba> background;
  std::optional<Rgba> bar_color;
  std::optional<TradesDisplay> trades_display;  // none: the ladder-wide value
  std::optional<TradesSign> trades_sign;
  std::string header;  // empty: the kind's own title
  std::optional<Rgba> header_background;
  std::optional<Rgba> header_text_color;
  std::optional<uint8_t> price_digits;
  bool shorten_price_zeros = false;
  std::optional<ColumnDataType> data_type;
  std::optional<uint64_t> period_sec;  // seconds; none: the session
  bool load_history = false;
  SideFilter side_filter = SideFilter::Both;
  bool show_unavailable_rows = false;
  friend bool operator==(const ColumnConfig&, const ColumnConfig&) = default;
};
const RecordDesc<ColumnConfig>& record_desc(const ColumnConfig*);

// The seven columns an absent `columns` key yields: VolumeSession, Price, Bid, TradesBid,
// TradesAsk, Ask, Delta.
std::vector<ColumnConfig> dom_columns_default();

struct DomSettings {
  std::vector<ColumnConfig> columns = dom_columns_default();
  float row_padding = 4.0f;  // px
  uint64_t max_levels = 50;  // rows built at the least
  TradesDisplay trades_display = TradesDisplay::Volume;
  TradesSign trades_sign = TradesSign::NoSign;
  bool show_column_lines = true;
  bool show_row_lines = true;
  RowHoverMode row_hover_mode = RowHoverMode::Full;
  uint8_t row_hover_alpha = 25;
  uint32_t row_hover_anim_ms = 150;
  uint32_t tick_group = 1;  // price ticks per row
  GroupPriceDisplay group_price_display = GroupPriceDisplay::Lower;
  uint32_t scroll_fast_multiplier = 10;
  bool show_mid_line = true;
  bool auto_center = false;
  uint32_t auto_center_delay_sec = 60;
  float mid_line_width = 1.0f;  // px
  VolumeDisplayMode volume_display = VolumeDisplayMode::Raw;
  bool volume_in_money = false;
  uint8_t digits_after_decimal = 2;
  float zoom = 1.0f;
  bool font_bold = false;
  bool show_clear_bar = true;
  bool show_order_bands = true;
  ClickTradesMode click_trades = ClickTradesMode::Off;
  friend bool operator==(const DomSettings&, const DomSettings&) = default;
};
const RecordDesc<DomSettings>& record_desc(const DomSettings*);

// The ten required colours have no defaults when read; in memory they start at the factory
// theme's values, which is what a panel without settings of its own derives.
struct DomColors {
  Rgba bid = rgba(90, 170, 255);
  Rgba bid_bar = rgba(40, 80, 130);
  Rgba ask = rgba(255, 130, 90);
  Rgba ask_bar = rgba(130, 60, 40);
  Rgba mid = rgba(200, 200, 210);
  Rgba trade_buy = rgba(80, 220, 130);
  Rgba trade_sell = rgba(255, 90, 90);
  Rgba text_primary = rgba(230, 233, 239);
  Rgba text_secondary = rgba(167, 174, 187);
  Rgba text_muted = rgba(107, 115, 130);
  std::optional<Rgba> marked;  // absent: the panel's own fallbacks
  std::optional<Rgba> bars;
  std::optional<Rgba> clear_bar;
  std::optional<Rgba> header_text;
  friend bool operator==(const DomColors&, const DomColors&) = default;
};
const RecordDesc<DomColors>& record_desc(const DomColors*);

struct DomPanelSettings {
  DomSettings dom;
  PanelStyle style;
  DomColors colors;
  friend bool operator==(const DomPanelSettings&, const DomPanelSettings&) = default;
};
const RecordDesc<DomPanelSettings>& record_desc(const DomPanelSettings*);

}  // namespace korvid::settings
