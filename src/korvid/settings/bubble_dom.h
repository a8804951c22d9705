// The bubble DOM's records: the global `bubble_dom` section (BubbleDomSettings, 138 keys,
// bubble_dom.toml) with its working volumes and per-instrument volume choices, and a
// bubble-DOM panel's own settings (BubbleDomPanelSettings: bubble_dom and style, each taking
// its defaults when absent). Values are kept as read; the panel and editors bound them.
//
// Sections: working volumes; volume choices; the record; profile cycling.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/util/result.h"
#include "korvid/settings/order_profile.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

using OrderPreset = OrderProfilePreset;
using FootprintStyle = BubbleFootprintStyle;

// ---- Working volumes ----

// Nothing sorts or bounds the volumes: zero, negative and unordered values stay.
struct WorkVolumes {
  std::array<double, 5> lots = {1.0, 2.0, 5.0, 10.0, 25.0};
  std::array<double, 5> notional = {100.0, 250.0, 500.0, 1000.0, 2500.0};  // US dollars
  friend bool operator==(const WorkVolumes&, const WorkVolumes&) = default;
};
const RecordDesc<WorkVolumes>& record_desc(const WorkVolumes*);

// ---- Volume choices ----

enum class VolumeChoiceUnit : uint8_t { Lots, Notional };

// The working volume chosen for one instrument: a unit and a slot 0..4 of that unit's list.
struct VolumeChoice {
  VolumeChoiceUnit unit = VolumeChoiceUnit::Lots;
  uint8_t slot = 0;  // written limited to 4
  friend bool operator==(const VolumeChoice&, const VolumeChoice&) = default;
};

// Stored as "lots:2" / "notional:0". A string that does not read that way is lots, slot 0,
// so one odd entry never costs the user the whole file; a value that is no string fails.
template <>
struct Codec<VolumeChoice> {
  static Status read(const TomlValue& v, VolumeChoice& out, KeyPath& p);
  static Result<TomlValue> write(const VolumeChoice& v, KeyPath& p);
  static void text(const VolumeChoice& v, std::string& out);
};
// "lots:2", " NOTIONAL: +7" (trimmed, the unit in any ASCII case, the slot clamped to 4); none
// for anything else.
std::optional<VolumeChoice> parse_volume_choice(std::string_view text);
std::string volume_choice_text(const VolumeChoice& c);

// ---- The record ----

// Member initializers are the default record. One key reads otherwise when absent:
// `market_switches_version` is 0 then, so a record written before the key existed says so.
struct BubbleDomSettings {
  // Prints: size, aggregation, markers (1-11)
  BubbleScale scale = BubbleScale::Sqrt;
  float print_radius_large = 11.0f;  // px; also read from "max_radius"
  float print_radius_medium = 7.0f;
  float print_radius_small = 4.0f;
  PrintSizeBase print_size_base = PrintSizeBase::Relative;
  uint32_t print_size_2 = 10;
  uint32_t print_size_3 = 20;
  bool print_aggregate_enabled = true;
  uint64_t print_aggregate_ms = 10;  // ms
  PrintMarker print_marker = PrintMarker::Ellipse;
  bool print_merge_small = true;
  // Footprint, profile, spread zone, link group (12-32)
  bool show_volume = true;
  bool ring_spread = true;
  uint64_t footprint_sec = 300;  // s; also read from "cluster_sec"
  FootprintStyle footprint_style = FootprintStyle::Sum;
  uint32_t footprint_columns = 0;  // 0: automatic; also read from "cluster_columns"
  uint32_t footprint_col_px = 0;   // px; 0: automatic
  bool color_by_delta = true;
  std::optional<ClusterColorMode> cluster_color;
  bool show_poc = true;
  bool show_profile = true;
  float profile_share = 0.55f;                 // fraction
  std::optional<uint64_t> profile_period_sec;  // s
  ProfileDigits profile_digits = ProfileDigits::Short;
  bool profile_digits_inside = false;
  ClusterVisibility show_clusters = ClusterVisibility::Auto;
  bool show_candle_body = false;
  bool spread_paint = true;
  bool spread_borders = false;
  bool spread_shorten = false;
  bool show_notification_ribbon = false;
  uint8_t link_group = 0;  // 0: not linked
  // Print stream, filters and lines (33-51)
  float print_distance = -3.0f;  // px; negative overlaps
  float print_blank_shift = 4.0f;
  uint32_t print_tick_ms = 750;  // ms
  bool print_drift = false;      // also read from "print_separate"
  uint32_t print_min_qty = 0;
  uint64_t print_min_usd = 0;  // whole dollars; thresholds of 0 filter nothing
  uint32_t print_label_min_qty = 0;
  uint64_t print_label_min_usd = 0;
  uint32_t print_delete_min_qty = 0;
  uint64_t print_delete_min_usd = 0;
  bool print_dim_filtered = false;
  uint32_t print_numbers_from = 0;
  uint32_t print_big_qty = 0;
  uint32_t print_full_scale = 0;
  bool print_numbers = true;
  bool print_polyline = false;
  std::optional<PrintStyle> print_style;
  uint8_t print_line_width = 1;
  uint32_t full_scale_volume = 0;
  // Zones and marks (52-63)
  float footprint_share = 0.42f;  // fractions of the panel, unbounded here
  float ladder_share = 0.27f;
  float prints_share = 0.38f;
  float price_share = 0.42f;
  bool collapse_footprint = false;
  bool collapse_prints = false;
  uint32_t fixed_depth = 0;
  bool show_imbalance = true;
  uint32_t imbalance_ratio = 3;
  uint32_t show_values_from = 0;
  uint32_t mark_values_from = 0;
  ProfileSide price_side = ProfileSide::Right;
  // Order entry: working volumes, centring, steps, market switches, profiles (64-91)
  WorkVolumes work_volumes;
  float work_block_h = 0.0f;  // px; 0: automatic
  float footer_h = 0.0f;
  bool show_order_bands = true;
  std::map<std::string, VolumeChoice> volume_choices;  // by symbol; written only when not empty
  bool auto_center = true;
  uint32_t auto_center_delay_sec = 60;  // s
  bool center_by_spread = false;
  std::optional<CenterMethod> center_method;
  uint32_t fast_scroll_steps = 5;
  OrderRuler order_ruler = OrderRuler::Off;
  uint32_t order_throw_steps = 0;  // price steps
  uint32_t stop_throw_steps = 0;
  uint32_t stop_loss_steps = 0;
  uint32_t take_profit_steps = 0;
  uint32_t trailing_steps = 0;
  StopDistanceMode stop_distance_mode = StopDistanceMode::Steps;
  VolumeUnit volume_display = VolumeUnit::Lots;
  PositionPriceMethod position_price_method = PositionPriceMethod::Discount;
  ProfitDisplay profit_display = ProfitDisplay::Points;
  bool market_close = true;
  bool market_reverse = true;
  bool market_buy = true;
  bool market_sell = true;
  uint32_t market_switches_version = 1;  // absent: 0
  OrderPreset order_preset = OrderPreset::Qscalp;
  std::vector<OrderProfile> order_profiles;
  std::optional<std::string> active_profile;  // name of the profile last applied
  // Level lines, fonts, volume marks, icebergs, ruler (92-118)
  uint32_t level_line_minor = 0;
  uint32_t level_line_major = 0;
  float cluster_font_px = 0.0f;  // px; 0: automatic
  float print_font_px = 0.0f;
  float ladder_font_px = 0.0f;
  FontMode font_mode = FontMode::Auto;
  uint32_t big_volume_1_lots = 0;
  uint32_t big_volume_1_usd = 0;
  uint32_t big_volume_2_lots = 0;
  uint32_t big_volume_2_usd = 0;
  VolumeUnit big_volume_unit = VolumeUnit::Lots;
  BigVolumeMark big_volume_mark = BigVolumeMark::Cap;
  uint32_t ladder_full_scale = 0;
  uint32_t ladder_min_visible = 0;
  bool shorten_volumes = true;
  bool volume_in_money = false;
  bool volume_align_right = true;
  bool shorten_price_zeros = false;
  BubbleFontFamily font_family = BubbleFontFamily::Auto;
  bool cluster_bold = false;
  bool print_bold = false;
  bool ladder_bold = false;
  bool row_background = false;
  bool iceberg_detect = false;
  uint32_t iceberg_min_visible = 0;
  uint32_t iceberg_multiple = 5;
  RulerMode ruler_mode = RulerMode::Off;
  // Colour overrides, each absent unless set (119-138)
  std::optional<Rgba> buy_color;
  std::optional<Rgba> sell_color;
  std::optional<Rgba> spread_up_color;
  std::optional<Rgba> spread_down_color;
  std::optional<Rgba> buy_text_color;
  std::optional<Rgba> sell_text_color;
  std::optional<Rgba> mid_color;
  std::optional<Rgba> poc_color;
  std::optional<Rgba> readout_bg;
  std::optional<Rgba> readout_border;
  std::optional<Rgba> level_line_color;
  std::optional<Rgba> print_buy_color;
  std::optional<Rgba> print_sell_color;
  std::optional<Rgba> print_dot_buy_color;
  std::optional<Rgba> print_dot_sell_color;
  std::optional<Rgba> print_buy_text_color;
  std::optional<Rgba> print_sell_text_color;
  std::optional<Rgba> print_line_color;
  std::optional<Rgba> row_bg_buy_color;
  std::optional<Rgba> row_bg_sell_color;
  friend bool operator==(const BubbleDomSettings&, const BubbleDomSettings&) = default;
};
const RecordDesc<BubbleDomSettings>& record_desc(const BubbleDomSettings*);

struct BubbleDomPanelSettings {
  BubbleDomSettings bubble_dom;  // absent: the default record
  PanelStyle style;              // absent: 18, 13, 11
  friend bool operator==(const BubbleDomPanelSettings&, const BubbleDomPanelSettings&) = default;
};
const RecordDesc<BubbleDomPanelSettings>& record_desc(const BubbleDomPanelSettings*);

// ---- Profile cycling ----

// The unit of volume_display and of every per-symbol choice (slots kept, clamped to 4).
void set_bubble_volume_unit(BubbleDomSettings& s, VolumeChoiceUnit unit);
// The footprint bucket lengths offered, and the one `step` places from the nearest to
// footprint_sec (a tie goes to the shorter).
inline constexpr std::array<uint64_t, 3> kFootprintBuckets = {60, 300, 900};
uint64_t step_footprint_bucket(const BubbleDomSettings& s, int step);

struct OrderProfileCycle {
  enum class Outcome : uint8_t { Empty, Cleared, Applied };
  Outcome outcome = Outcome::Empty;
  std::string name;  // the profile now active, for Applied
  friend bool operator==(const OrderProfileCycle&, const OrderProfileCycle&) = default;
};

// Steps the active profile through the list in order, then to none, then from the first again.
OrderProfileCycle cycle_order_profile(BubbleDomSettings& b);

}  // namespace korvid::settings
