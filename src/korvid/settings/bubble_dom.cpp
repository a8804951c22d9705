/*
 * Builds the field tables of the bubble DOM settings, converts volume choices to and from text,
 * and changes or steps a few settings already in memory. Nine helpers each add one group of fields
 * to a single descriptor, which is then kept as a constant. A volume choice travels from TOML text
 * through parse_volume_choice into a unit and slot, and back through volume_choice_text; the Codec
 * members only wrap these two. The highest slot, 4, is enforced separately in the parser, the text
 * writer and set_bubble_volume_unit, so those places must change together.
 */
#include "korvid/settings/bubble_dom.h"

#include <algorithm>
#include <charconv>

#include "korvid/settings/kit.h"
#include "korvid/util/utf8.h"

namespace korvid::settings {

// ---- Working volumes ----

const RecordDesc<WorkVolumes>& record_desc(const WorkVolumes*) {
  using R = WorkVolumes;
  static const RecordDesc<R> d("WorkVolumes", {
                                                  field("lots", &R::lots),
                                                  field("notional", &R::notional),
                                              });
  return d;
}

// ---- Volume choices ----

namespace {
// Text that is not valid UTF-8 comes back unchanged, so utf8::trim is only given valid input. Any
// blanks around such text then stay and make the unit or digit checks of the parser fail.
std::string_view trimmed(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : s; }
// Sizes are compared first because this form of std::equal reads as many characters from b as a
// has. Only A to Z are folded, independent of locale; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}
}  // namespace

// Reads "unit:number". For example "Lots:+07" splits into "Lots" and "+07", loses the plus, parses
// as 7 and ends as slot 4. The number is trimmed again after the colon but the unit is not, so
// "lots: 2" is accepted and "lots :2" is refused.
std::optional<VolumeChoice> parse_volume_choice(std::string_view text) {
  const std::string_view s = trimmed(text);
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view unit = s.substr(0, colon);
  std::string_view num = trimmed(s.substr(colon + 1));
  // std::from_chars does not accept a leading plus, so a single one is removed here. "+" alone and
  // "++2" still fail the next check.
  if (!num.empty() && num.front() == '+') num.remove_prefix(1);
  // The empty test is needed because all_of is true for an empty range. Requiring digits
  // throughout also refuses a minus sign and blanks between digits.
  if (num.empty() || !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  // With only digits left, the failure to expect is a number too large for 64 bits. That gives
  // nothing rather than the highest slot: "lots:99" becomes slot 4, but
  // "lots:99999999999999999999" is refused.
  if (ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
  VolumeChoice c;
  if (ascii_iequal(unit, "lots")) c.unit = VolumeChoiceUnit::Lots;
  else if (ascii_iequal(unit, "notional")) c.unit = VolumeChoiceUnit::Notional;
  else return std::nullopt;
  // The cap comes before the narrowing cast. Casting first would turn 256 into 0 instead of 4.
  c.slot = static_cast<uint8_t>(std::min<uint64_t>(v, 4));
  return c;
}

// A slot above 4 is written as 4, the same cap the parser applies, so writing a choice and parsing
// it again settles on one value. Slot 7 in notional units gives "notional:4". A unit other than
// Notional is written as lots.
std::string volume_choice_text(const VolumeChoice& c) {
  unsigned slot = c.slot > 4 ? 4u : c.slot;
  return (c.unit == VolumeChoiceUnit::Notional ? "notional:" : "lots:") + std::to_string(slot);
}

// A value that is not a string is an error, but a string that does not parse is not: it yields a
// default VolumeChoice, so one malformed choice does not make the read fail.
Status Codec<VolumeChoice>::read(const TomlValue& v, VolumeChoice& out, KeyPath& p) {
  const std::string* s = v.as_string();
  if (!s) return invalid_type(p, v, "a string");
  out = parse_volume_choice(*s).value_or(VolumeChoice{});
  return {};
}

// Has no failing path, so the key path is unused. The stored text is already capped by
// volume_choice_text.
Result<TomlValue> Codec<VolumeChoice>::write(const VolumeChoice& v, KeyPath&) {
  return TomlValue(volume_choice_text(v));
}

// Goes through the same function as write, so the quoted text and the TOML value carry the same
// content.
void Codec<VolumeChoice>::text(const VolumeChoice& v, std::string& out) { text_quoted(out, volume_choice_text(v)); }

// ---- The record ----

namespace {

using BubbleDesc = RecordDesc<BubbleDomSettings>;

// The print bubbles: their scale, sizes and aggregation.
void print_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  // Besides its own key, print_radius_large carries the alias max_radius. An alias belongs to its
  // field, so another field of this record must not take that name as its key.
  d.add({
      field("scale", &R::scale),
      field("print_radius_large", &R::print_radius_large).alias("max_radius"),
      field("print_radius_medium", &R::print_radius_medium),
      field("print_radius_small", &R::print_radius_small),
      field("print_size_base", &R::print_size_base),
      field("print_size_2", &R::print_size_2),
      field("print_size_3", &R::print_size_3),
      field("print_aggregate_enabled", &R::print_aggregate_enabled),
      field("print_aggregate_ms", &R::print_aggregate_ms),
      field("print_marker", &R::print_marker),
      field("print_merge_small", &R::print_merge_small),
      field("show_volume", &R::show_volume),
      field("ring_spread", &R::ring_spread),
  });
}

// The footprint columns and the volume profile.
void footprint_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  // The stored names cluster_sec and cluster_columns are aliases of footprint fields here, while
  // cluster_color is a field of its own.
  d.add({
      field("footprint_sec", &R::footprint_sec).alias("cluster_sec"),
      field("footprint_style", &R::footprint_style),
      field("footprint_columns", &R::footprint_columns).alias("cluster_columns"),
      field("footprint_col_px", &R::footprint_col_px),
      field("color_by_delta", &R::color_by_delta),
      field("cluster_color", &R::cluster_color),
      field("show_poc", &R::show_poc),
      field("show_profile", &R::show_profile),
      field("profile_share", &R::profile_share),
      field("profile_period_sec", &R::profile_period_sec),
      field("profile_digits", &R::profile_digits),
      field("profile_digits_inside", &R::profile_digits_inside),
      field("show_clusters", &R::show_clusters),
      field("show_candle_body", &R::show_candle_body),
  });
}

// The spread band, the ribbon and the link group.
void spread_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  d.add({
      field("spread_paint", &R::spread_paint),
      field("spread_borders", &R::spread_borders),
      field("spread_shorten", &R::spread_shorten),
      field("show_notification_ribbon", &R::show_notification_ribbon),
      field("link_group", &R::link_group),
  });
}

// Where prints stand, which show, which carry numbers, how they are drawn.
void print_filter_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  // Quantity and usd limits are separate fields, so changing one leaves the other as stored.
  d.add({
      field("print_distance", &R::print_distance),
      field("print_blank_shift", &R::print_blank_shift),
      field("print_tick_ms", &R::print_tick_ms),
      field("print_drift", &R::print_drift).alias("print_separate"),
      field("print_min_qty", &R::print_min_qty),
      field("print_min_usd", &R::print_min_usd),
      field("print_label_min_qty", &R::print_label_min_qty),
      field("print_label_min_usd", &R::print_label_min_usd),
      field("print_delete_min_qty", &R::print_delete_min_qty),
      field("print_delete_min_usd", &R::print_delete_min_usd),
      field("print_dim_filtered", &R::print_dim_filtered),
      field("print_numbers_from", &R::print_numbers_from),
      field("print_big_qty", &R::print_big_qty),
      field("print_full_scale", &R::print_full_scale),
      field("print_numbers", &R::print_numbers),
      field("print_polyline", &R::print_polyline),
      field("print_style", &R::print_style),
      field("print_line_width", &R::print_line_width),
      field("full_scale_volume", &R::full_scale_volume),
  });
}

// The shares of the columns and the ladder's values.
void share_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  d.add({
      field("footprint_share", &R::footprint_share),
      field("ladder_share", &R::ladder_share),
      field("prints_share", &R::prints_share),
      field("price_share", &R::price_share),
      field("collapse_footprint", &R::collapse_footprint),
      field("collapse_prints", &R::collapse_prints),
      field("fixed_depth", &R::fixed_depth),
      field("show_imbalance", &R::show_imbalance),
      field("imbalance_ratio", &R::imbalance_ratio),
      field("show_values_from", &R::show_values_from),
      field("mark_values_from", &R::mark_values_from),
      field("price_side", &R::price_side),
  });
}

// Working volumes, centring, order steps and the market buttons.
void trading_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  // volume_choices is written only when the map has entries, so a record without choices gets no
  // empty table.
  d.add({
      field("work_volumes", &R::work_volumes),
      field("work_block_h", &R::work_block_h),
      field("footer_h", &R::footer_h),
      field("show_order_bands", &R::show_order_bands),
      field("volume_choices", &R::volume_choices).write_if([](const auto& m) { return !m.empty(); }),
      field("auto_center", &R::auto_center),
      field("auto_center_delay_sec", &R::auto_center_delay_sec),
      field("center_by_spread", &R::center_by_spread),
      field("center_method", &R::center_method),
      field("fast_scroll_steps", &R::fast_scroll_steps),
      field("order_ruler", &R::order_ruler),
      field("order_throw_steps", &R::order_throw_steps),
      field("stop_throw_steps", &R::stop_throw_steps),
      field("stop_loss_steps", &R::stop_loss_steps),
      field("take_profit_steps", &R::take_profit_steps),
      field("trailing_steps", &R::trailing_steps),
      field("stop_distance_mode", &R::stop_distance_mode),
      field("volume_display", &R::volume_display),
      field("position_price_method", &R::position_price_method),
      field("profit_display", &R::profit_display),
      field("market_close", &R::market_close),
      field("market_reverse", &R::market_reverse),
      field("market_buy", &R::market_buy),
      field("market_sell", &R::market_sell),
      field("market_switches_version", &R::market_switches_version).absent(0),
      field("order_preset", &R::order_preset),
      field("order_profiles", &R::order_profiles),
      field("active_profile", &R::active_profile),
  });
}

// Level lines, fonts, the big volumes and how numbers read.
void text_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  d.add({
      field("level_line_minor", &R::level_line_minor),
      field("level_line_major", &R::level_line_major),
      field("cluster_font_px", &R::cluster_font_px),
      field("print_font_px", &R::print_font_px),
      field("ladder_font_px", &R::ladder_font_px),
      field("font_mode", &R::font_mode),
      field("big_volume_1_lots", &R::big_volume_1_lots),
      field("big_volume_1_usd", &R::big_volume_1_usd),
      field("big_volume_2_lots", &R::big_volume_2_lots),
      field("big_volume_2_usd", &R::big_volume_2_usd),
      field("big_volume_unit", &R::big_volume_unit),
      field("big_volume_mark", &R::big_volume_mark),
      field("ladder_full_scale", &R::ladder_full_scale),
      field("ladder_min_visible", &R::ladder_min_visible),
      field("shorten_volumes", &R::shorten_volumes),
      field("volume_in_money", &R::volume_in_money),
      field("volume_align_right", &R::volume_align_right),
      field("shorten_price_zeros", &R::shorten_price_zeros),
      field("font_family", &R::font_family),
      field("cluster_bold", &R::cluster_bold),
      field("print_bold", &R::print_bold),
      field("ladder_bold", &R::ladder_bold),
      field("row_background", &R::row_background),
  });
}

// Iceberg marks and the ruler.
void iceberg_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  d.add({
      field("iceberg_detect", &R::iceberg_detect),
      field("iceberg_min_visible", &R::iceberg_min_visible),
      field("iceberg_multiple", &R::iceberg_multiple),
      field("ruler_mode", &R::ruler_mode),
  });
}

// The colours.
void color_fields(BubbleDesc& d) {
  using R = BubbleDomSettings;
  // The prints have their own buy, sell and text colours beside the general ones, each under its
  // own key, so setting one pair does not alter the other.
  d.add({
      field("buy_color", &R::buy_color),
      field("sell_color", &R::sell_color),
      field("spread_up_color", &R::spread_up_color),
      field("spread_down_color", &R::spread_down_color),
      field("buy_text_color", &R::buy_text_color),
      field("sell_text_color", &R::sell_text_color),
      field("mid_color", &R::mid_color),
      field("poc_color", &R::poc_color),
      field("readout_bg", &R::readout_bg),
      field("readout_border", &R::readout_border),
      field("level_line_color", &R::level_line_color),
      field("print_buy_color", &R::print_buy_color),
      field("print_sell_color", &R::print_sell_color),
      field("print_dot_buy_color", &R::print_dot_buy_color),
      field("print_dot_sell_color", &R::print_dot_sell_color),
      field("print_buy_text_color", &R::print_buy_text_color),
      field("print_sell_text_color", &R::print_sell_text_color),
      field("print_line_color", &R::print_line_color),
      field("row_bg_buy_color", &R::row_bg_buy_color),
      field("row_bg_sell_color", &R::row_bg_sell_color),
  });
}

}  // namespace

const RecordDesc<BubbleDomSettings>& record_desc(const BubbleDomSettings*) {
  // The lambda lets the helpers fill a mutable descriptor before it becomes the constant d, and it
  // runs once. A new group helper must be called here, or its fields stay out of the record.
  // Nothing can be added after this point.
  static const BubbleDesc d = [] {
    BubbleDesc r("BubbleDomSettings", {});
    print_fields(r);
    footprint_fields(r);
    spread_fields(r);
    print_filter_fields(r);
    share_fields(r);
    trading_fields(r);
    text_fields(r);
    iceberg_fields(r);
    color_fields(r);
    return r;
  }();
  return d;
}

const RecordDesc<BubbleDomPanelSettings>& record_desc(const BubbleDomPanelSettings*) {
  using R = BubbleDomPanelSettings;
  static const RecordDesc<R> d("BubbleDomPanelSettings", {
                                                             field("bubble_dom", &R::bubble_dom),
                                                             field("style", &R::style),
                                                         });
  return d;
}

// ---- Profile cycling ----

OrderProfileCycle cycle_order_profile(BubbleDomSettings& b) {
  // The two optional layers carry three outcomes. An empty outer one returns the default
  // OrderProfileCycle, an empty inner one means Cleared with no name, and a text means Applied
  // with that name. The outer layer must be tested first, since the inner one may be read only
  // when it exists.
  std::optional<std::optional<std::string>> r = bubble_dom_profile_cycle(b);
  if (!r) return {};
  if (!*r) return {OrderProfileCycle::Outcome::Cleared, {}};
  return {OrderProfileCycle::Outcome::Applied, std::move(**r)};
}

// ---- Volume unit and footprint bucket ----

void set_bubble_volume_unit(BubbleDomSettings& s, VolumeChoiceUnit unit) {
  // The display unit and the stored choices change together, so the symbols in the map agree with
  // what is shown. The limits kept in lots or usd elsewhere in the settings are neither converted
  // nor changed.
  s.volume_display = unit == VolumeChoiceUnit::Notional ? VolumeUnit::Usd : VolumeUnit::Lots;
  for (auto& [sym, c] : s.volume_choices) {
    c.unit = unit;
    // The slot number is kept across the switch, only capped: "lots:3" becomes "notional:3",
    // pointing at the same position in the other unit.
    c.slot = std::min<uint8_t>(c.slot, 4);
  }
}

// Finds which of 60, 300 and 900 seconds lies nearest to the current value, then moves step places
// from it. With 400 the nearest is 300, position 1, so a step of 1 gives the entry at 2 and a step
// of -1 the entry at 0. The settings are only read; storing the result is up to the caller.
uint64_t step_footprint_bucket(const BubbleDomSettings& s, int step) {
  // The value is held between 1 and 3600 before distances are taken, so a stored 0 counts as 1 and
  // lands on position 0.
  const uint64_t cur = std::clamp<uint64_t>(s.footprint_sec == 0 ? 1 : s.footprint_sec, 1, 3600);
  // The larger value is always the one subtracted from, because an unsigned difference would
  // otherwise wrap to a huge distance.
  auto d = [&](uint64_t k) { return k > cur ? k - cur : cur - k; };
  int pos = 0;
  // The comparisons are strict, so a tie goes to the shorter bucket: 180 is 120 away from both 60
  // and 300 and takes position 0, and 600 takes position 1, while 601 takes position 2.
  if (d(900) < d(60) && d(900) < d(300)) pos = 2;
  else if (d(300) < d(60)) pos = 1;
  // Clamping stops at the ends instead of wrapping round, and keeps the index from going negative
  // before the cast to size_t. kFootprintBuckets must keep at least three entries, in the order
  // the positions above assume.
  return kFootprintBuckets[static_cast<size_t>(std::clamp(pos + step, 0, 2))];
}

}  // namespace korvid::settings
