/*
 * Resolves a setting id to a Field, a type tag with a pointer into the draft, and reads or writes
 * it as a double. Kinds whose settings sit at fixed places go through an offset table built once
 * per kind; the trading record is searched on each call because its percentages depend on the
 * active template. The search checks that the id belongs to the draft's kind, asks the function
 * for that record, and ends at the style shared by all of them. An unknown id gives a Field of
 * type None, which reads as 0 and ignores writes. A Field stays usable only while its draft lives
 * and keeps holding the same record.
 */
#include "korvid/ui/dialogs/panel_settings/draft_fields.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "korvid/util/numeric.h"

// The stored fields of a draft, by kind: where each setting lives, read and written as a number.

namespace korvid::ui::dialogs::panel_settings::detail {

using model::PanelKind;
using S = SettingId;

// Compares enum values, so it depends on declaration order: any id declared between the stop-loss
// and the trailing percentage counts as a template percentage.
bool trading_pct(S id) { return id >= S::TradingSlPct && id <= S::TradingTrailingPct; }

namespace {

// The last stop of each record's lookup. Returning an empty Field here is what finally marks an id
// as unknown.
Field style_field(settings::PanelStyle& s, S id) {
  switch (id) {
    case S::ThemeRowHeight: return of(s.row_height);
    case S::ThemeFontSizeNormal: return of(s.font_size_normal);
    case S::ThemeFontSizeSmall: return of(s.font_size_small);
    default: return {};
  }
}

// The Field points into p itself, so a later write through it changes the record. Ids without a
// case go on to the style, which is how theme settings are found for a DOM panel.
Field dom_field(settings::DomPanelSettings& p, S id) {
  auto& d = p.dom;
  switch (id) {
    case S::DomRowPadding: return of(d.row_padding);
    case S::DomRowHoverMode: return byte_of(d.row_hover_mode);
    case S::DomRowHoverAlpha: return of(d.row_hover_alpha);
    case S::DomRowHoverAnimMs: return of(d.row_hover_anim_ms);
    case S::DomShowColumnLines: return of(d.show_column_lines);
    case S::DomShowRowLines: return of(d.show_row_lines);
    case S::DomShowMidLine: return of(d.show_mid_line);
    case S::DomMidLineWidth: return of(d.mid_line_width);
    case S::DomShowClearBar: return of(d.show_clear_bar);
    case S::DomShowOrderBands: return of(d.show_order_bands);
    case S::DomGroupPriceDisplay: return byte_of(d.group_price_display);
    case S::DomVolumeDisplay: return byte_of(d.volume_display);
    case S::DomDigitsAfterDecimal: return of(d.digits_after_decimal);
    case S::DomScrollFastMultiplier: return of(d.scroll_fast_multiplier);
    case S::DomAutoCenter: return of(d.auto_center);
    case S::DomAutoCenterDelaySec: return of(d.auto_center_delay_sec);
    default: return style_field(p.style, id);
  }
}

// A tape id that has no case here isn't an error: it falls through to the style, comes back empty,
// then reads as 0 and drops writes. A new setting therefore needs its case as well as its group in
// belongs.
Field tape_field(settings::TapePanelSettings& p, S id) {
  auto& t = p.tape;
  switch (id) {
    case S::TapeShowColumnLines: return of(t.show_column_lines);
    case S::TapeShowBar: return of(t.show_bar);
    case S::TapeBarDirection: return byte_of(t.bar_direction);
    case S::TapeBarAlpha: return of(t.bar_alpha);
    case S::TapeLargeTradeEnabled: return of(t.large_trade_enabled);
    case S::TapeLargeTradeQty: return of(t.large_trade_qty);
    case S::TapeLargeTradeAlpha: return of(t.large_trade_alpha);
    case S::TapeAggregateEnabled: return of(t.aggregate_enabled);
    case S::TapeAggregateWindowMs: return of(t.aggregate_window_ms);
    case S::TapeMinQtyFilter: return of(t.min_qty_filter);
    case S::TapeFilterMode: return byte_of(t.filter_mode);
    case S::TapeVolumeDisplay: return byte_of(t.volume_display);
    case S::TapeDigitsAfterDecimal: return of(t.digits_after_decimal);
    case S::TapeTimeSeparatorEnabled: return of(t.time_separator_enabled);
    case S::TapeTimeSeparatorSec: return of(t.time_separator_sec);
    case S::TapePeriodSec: return of(t.tape_period_sec);
    case S::TapeAlternateBackground: return of(t.alternate_background);
    default: return style_field(p.style, id);
  }
}

// Reached for heatmap and theme ids only when called through field_lookup, which has already
// turned the other groups away.
Field heatmap_field(settings::HeatmapPanelSettings& p, S id) {
  auto& h = p.heatmap;
  switch (id) {
    case S::HeatmapBucketSec: return of(h.bucket_sec);
    case S::HeatmapVisible: return of(h.visible_buckets);
    case S::HeatmapPercentile: return of(h.percentile);
    case S::HeatmapPriceGroup: return of(h.price_group);
    case S::HeatmapPauseOnOpen: return of(h.pause_on_open);
    case S::HeatmapShowGrid: return of(h.show_grid);
    case S::HeatmapShowCrosshair: return of(h.show_crosshair);
    case S::HeatmapMinOpacity: return of(h.min_opacity);
    case S::HeatmapMaxOpacity: return of(h.max_opacity);
    default: return style_field(p.style, id);
  }
}

// Legend, footprint and drawing defaults are nested structs held inside the chart record, so their
// members keep a fixed distance from its start and suit the offset table like the direct ones.
Field chart_field(settings::ChartPanelSettings& p, S id) {
  auto& c = p.chart;
  auto& f = c.footprint;
  switch (id) {
    case S::ChartIntervalSec: return of(c.interval_sec);
    case S::ChartVisibleCandles: return of(c.visible_candles);
    case S::ChartShowGrid: return of(c.show_grid);
    case S::ChartShowCrosshair: return of(c.show_crosshair);
    case S::ChartType: return byte_of(c.chart_type);
    case S::ChartBodyWidth: return of(c.candle_body_px);
    case S::ChartBodyBorder: return of(c.candle_border);
    case S::ChartLegendSymbol: return of(c.legend.symbol);
    case S::ChartLegendInterval: return of(c.legend.interval);
    case S::ChartLegendOhlc: return of(c.legend.ohlc);
    case S::ChartLegendVolume: return of(c.legend.volume);
    case S::ChartLegendChange: return of(c.legend.change);
    case S::ChartLegendTime: return of(c.legend.time);
    case S::ChartShowCountdown: return of(c.show_countdown);
    case S::ChartTimeFormat: return byte_of(c.time_format);
    case S::ChartPriceScale: return byte_of(c.price_scale);
    case S::ChartInvertScale: return of(c.invert_scale);
    case S::ChartShowPriceLabels: return of(c.show_price_labels);
    case S::ChartPriceAxisWidth: return of(c.price_axis_px);
    case S::ChartShowLastPrice: return of(c.show_last_price);
    case S::ChartMarginTop: return of(c.price_margin_top);
    case S::ChartMarginBottom: return of(c.price_margin_bottom);
    case S::ChartLockPrice: return of(c.lock_price);
    case S::ChartGridStyle: return byte_of(c.grid_style);
    case S::ChartCrosshairStyle: return byte_of(c.crosshair_style);
    case S::ChartCrosshairWidth: return of(c.crosshair_width);
    case S::ChartShowWatermark: return of(c.show_watermark);
    case S::ChartShowPaneSeparator: return of(c.show_pane_separator);
    case S::ChartDrawingWidth: return of(c.drawing_defaults.width);
    case S::ChartDrawingLine: return byte_of(c.drawing_defaults.line);
    case S::ChartDrawingFill: return of(c.drawing_defaults.fill_alpha);
    case S::ChartDrawingMagnet: return of(c.drawing_magnet);
    case S::ChartDrawingKeep: return of(c.drawing_keep);
    case S::ChartFootprintContent: return byte_of(f.content);
    case S::ChartFootprintMode: return byte_of(f.mode);
    case S::ChartFootprintScheme: return byte_of(f.color_scheme);
    case S::ChartFootprintScale: return of(f.scale);
    case S::ChartFootprintValueArea: return of(f.value_area_percent);
    case S::ChartFootprintImbalance: return of(f.imbalance_percent);
    case S::ChartFootprintFilter: return of(f.volume_filter);
    case S::ChartFootprintMinDifference: return of(f.min_difference);
    case S::ChartFootprintFooter: return of(f.show_footer);
    case S::ChartFootprintRetention: return of(f.retention_min);
    default: return style_field(p.style, id);
  }
}

// Looks in three places in turn: this switch, then bubble_row_field, then the shared style.
Field bubble_field(settings::BubbleDomPanelSettings& p, S id) {
  auto& b = p.bubble_dom;
  switch (id) {
    case S::BubbleFixedDepth: return of(b.fixed_depth);
    case S::BubbleRingSpread: return of(b.ring_spread);
    case S::BubblePriceSide: return byte_of(b.price_side);
    case S::BubbleShowOrderBands: return of(b.show_order_bands);
    case S::BubbleAutoCenter: return of(b.auto_center);
    case S::BubbleAutoCenterDelay: return of(b.auto_center_delay_sec);
    case S::BubbleFastScroll: return of(b.fast_scroll_steps);
    // This choice may be unset, unlike a plain byte. An OptByte field reads as -1 when empty, and
    // a negative number written to it empties it again.
    case S::BubbleCenterMethod: return opt_byte_of(b.center_method);
    case S::BubbleOrderRuler: return byte_of(b.order_ruler);
    case S::BubbleLevelLineMinor: return of(b.level_line_minor);
    case S::BubbleLevelLineMajor: return of(b.level_line_major);
    case S::BubbleWorkBlockH: return of(b.work_block_h);
    case S::BubbleBigVolumeUnit: return byte_of(b.big_volume_unit);
    case S::BubbleBigVolume1Lots: return of(b.big_volume_1_lots);
    case S::BubbleBigVolume1Usd: return of(b.big_volume_1_usd);
    case S::BubbleBigVolume2Lots: return of(b.big_volume_2_lots);
    case S::BubbleBigVolume2Usd: return of(b.big_volume_2_usd);
    case S::BubbleLadderFullScale: return of(b.ladder_full_scale);
    case S::BubbleLadderMinVisible: return of(b.ladder_min_visible);
    case S::BubbleIcebergMinVisible: return of(b.iceberg_min_visible);
    case S::BubbleIcebergMultiple: return of(b.iceberg_multiple);
    case S::BubbleRowBackground: return of(b.row_background);
    case S::BubbleIcebergDetect: return of(b.iceberg_detect);
    case S::BubbleBigVolumeMark: return byte_of(b.big_volume_mark);
    case S::BubbleRulerMode: return byte_of(b.ruler_mode);
    case S::BubbleShortenVolumes: return of(b.shorten_volumes);
    case S::BubbleVolumeInMoney: return of(b.volume_in_money);
    case S::BubbleVolumeAlignRight: return of(b.volume_align_right);
    case S::BubbleShortenPriceZeros: return of(b.shorten_price_zeros);
    case S::BubblePrintRadiusLarge: return of(b.print_radius_large);
    case S::BubblePrintRadiusMedium: return of(b.print_radius_medium);
    case S::BubblePrintRadiusSmall: return of(b.print_radius_small);
    case S::BubbleScale: return byte_of(b.scale);
    case S::BubblePrintAggregate: return of(b.print_aggregate_enabled);
    case S::BubblePrintAggregateMs: return of(b.print_aggregate_ms);
    case S::BubblePrintMarker: return byte_of(b.print_marker);
    case S::BubblePrintMergeSmall: return of(b.print_merge_small);
    case S::BubblePrintDistance: return of(b.print_distance);
    case S::BubblePrintTickMs: return of(b.print_tick_ms);
    case S::BubblePrintDrift: return of(b.print_drift);
    case S::BubbleNotificationRibbon: return of(b.show_notification_ribbon);
    case S::BubblePrintMinQty: return of(b.print_min_qty);
    case S::BubblePrintMinUsd: return of(b.print_min_usd);
    case S::BubblePrintLabelMinQty: return of(b.print_label_min_qty);
    case S::BubblePrintLabelMinUsd: return of(b.print_label_min_usd);
    case S::BubblePrintDeleteMinQty: return of(b.print_delete_min_qty);
    case S::BubblePrintDeleteMinUsd: return of(b.print_delete_min_usd);
    case S::BubblePrintFullScale: return of(b.print_full_scale);
    case S::BubblePrintNumbers: return of(b.print_numbers);
    case S::BubblePrintDimFiltered: return of(b.print_dim_filtered);
    case S::BubblePrintNumbersFrom: return of(b.print_numbers_from);
    case S::BubblePrintBigQty: return of(b.print_big_qty);
    case S::BubblePrintStyle: return opt_byte_of(b.print_style);
    case S::BubblePrintLineWidth: return of(b.print_line_width);
    case S::BubbleShowProfile: return of(b.show_profile);
    case S::BubbleProfilePeriod: return of(b.profile_period_sec);
    case S::BubbleProfileShare: return of(b.profile_share);
    case S::BubbleProfileDigits: return byte_of(b.profile_digits);
    case S::BubbleProfileDigitsInside: return of(b.profile_digits_inside);
    default: {
      // Type None means the row fields don't know the id either, and only then is the style asked.
      const Field f = bubble_row_field(b, id);
      return f.type != Field::Type::None ? f : style_field(p.style, id);
    }
  }
}

// The trading percentages live in the active template: index clamped to the last one.
settings::ProtectionSpec* active_spec(settings::TradingPanelSettings& t) {
  auto& list = t.protection.templates;
  // Has to come before the clamp: on an empty list, size() - 1 would wrap to a huge index. Callers
  // treat the null result as "no percentages to show or change".
  if (list.empty()) return nullptr;
  // With 3 templates and a stored index of 7, template 2 is used; the stored index itself isn't
  // corrected. The pointer leads into the list, so it must not be kept across a change to the
  // list.
  return &list[std::min<uint64_t>(t.protection.active, list.size() - 1)].spec;
}

// One percentage of a template.
Field template_pct_field(settings::ProtectionSpec& spec, S id) {
  // Takes the spec rather than the record, so the draft's active template and a template of the
  // reference can share it.
  switch (id) {
    case S::TradingSlPct: return of(spec.sl_pct);
    case S::TradingTpPct: return of(spec.tp_pct);
    case S::TradingBreakevenPct: return of(spec.breakeven_pct);
    case S::TradingTrailingPct: return of(spec.trailing_pct);
    default: return {};
  }
}

// The four percentages resolve through the active template, so writing the preset index changes
// which numbers they read and write from then on. Without templates they are empty fields, while
// the enabled flag and the preset index still work.
Field trading_field(settings::TradingPanelSettings& t, S id) {
  settings::ProtectionSpec* spec = active_spec(t);
  switch (id) {
    case S::TradingProtectionEnabled: return of(t.protection.enabled);
    case S::TradingProtectionPreset: return of(t.protection.active);
    case S::TradingSlPct:
    case S::TradingTpPct:
    case S::TradingBreakevenPct:
    case S::TradingTrailingPct: return spec ? template_pct_field(*spec, id) : Field{};
    default: return style_field(t.style, id);
  }
}

// Theme ids pass for every kind because each record carries a style. Any other id must come from
// the group of the draft's own kind, so a tape id asked of a chart draft is rejected before a
// record function sees it.
bool belongs(const SettingsDraft& d, S id) {
  using G = settings::SettingIdGroup;
  const G g = settings::setting_id_group(id);
  if (g == G::Theme) return true;
  switch (draft_kind(d)) {
    case PanelKind::Dom: return g == G::Dom;
    case PanelKind::Tape: return g == G::Tape;
    case PanelKind::Chart: return g == G::Chart;
    case PanelKind::Heatmap: return g == G::Heatmap;
    case PanelKind::BubbleDom: return g == G::Bubble;
    case PanelKind::Trading: return g == G::Trading;
    default: return false;
  }
}

Field field_lookup(SettingsDraft& d, S id) {
  if (!belongs(d, id)) return {};
  // The variant's alternative picks the record function at compile time. The last branch takes
  // whatever type isn't named above it, so a new alternative needs its own branch before it.
  return std::visit(
      [&](auto& r) -> Field {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, settings::DomPanelSettings>) return dom_field(r, id);
        else if constexpr (std::is_same_v<R, settings::TapePanelSettings>) return tape_field(r, id);
        else if constexpr (std::is_same_v<R, settings::HeatmapPanelSettings>) return heatmap_field(r, id);
        else if constexpr (std::is_same_v<R, settings::ChartPanelSettings>) return chart_field(r, id);
        else if constexpr (std::is_same_v<R, settings::TradingPanelSettings>) return trading_field(r, id);
        else return bubble_field(r, id);
      },
      d);
}
// Where each setting lives in a record of kind I: its type and offset, found once on a probe
// record (every field but the trading percentages lies at a fixed place in its record).
struct FieldSlot {
  // None marks an id the record doesn't have. It has to be the type that says so, because offset 0
  // is a valid place, that of the first member.
  Field::Type type = Field::Type::None;
  uint32_t offset = 0;
};
template <size_t I>
const std::array<FieldSlot, 256>& field_slots() {
  // A function-local static, so each kind builds its table on its first lookup, once, even if
  // threads race to it. Later calls just return the reference.
  static const std::array<FieldSlot, 256> table = [] {
    std::array<FieldSlot, 256> t{};
    // A default-constructed record is enough, since only the distance of a field from the record's
    // start is kept and not its value. This holds only for members stored in the record itself; a
    // field in separately allocated memory would give a meaningless distance.
    SettingsDraft probe{std::in_place_index<I>};
    // Measured from the record inside the variant and not from the variant, to match slot_field,
    // which adds the offset to the same starting point.
    const auto* base = reinterpret_cast<const char*>(&std::get<I>(probe));
    for (size_t i = 0; i < t.size(); ++i) {
      const Field f = field_lookup(probe, static_cast<S>(i));
      // For a record at address 1000 with a field at 1024, the slot keeps the field's type and
      // offset 24. Ids without a field leave their slot at type None.
      if (f.type != Field::Type::None)
        t[i] = {f.type, static_cast<uint32_t>(reinterpret_cast<const char*>(f.p) - base)};
    }
    return t;
  }();
  return table;
}
template <size_t I>
Field slot_field(SettingsDraft& d, S id) {
  // The id is cut to a byte and the table has 256 slots, so the index can't run past the end.
  const FieldSlot& f = field_slots<I>()[static_cast<uint8_t>(id)];
  if (f.type == Field::Type::None) return {};
  return {f.type, reinterpret_cast<char*>(&std::get<I>(d)) + f.offset};
}

}  // namespace

// The frame reads every setting several times: the fixed places are looked up, not searched.
Field field_of(SettingsDraft& d, S id) {
  // The case numbers are positions in the SettingsDraft variant. The trading record must stay out
  // of the table cases: its percentages would be frozen to wherever the probe had them instead of
  // following the active template.
  switch (d.index()) {
    case 0: return slot_field<0>(d, id);
    case 1: return slot_field<1>(d, id);
    case 2: return slot_field<2>(d, id);
    case 3: return slot_field<3>(d, id);
    case 4: return slot_field<4>(d, id);
    default: return field_lookup(d, id);  // the trading percentages follow the active template
  }
}
// Reads never write: the const draft is only looked at through the field.
Field field_of(const SettingsDraft& d, S id) { return field_of(const_cast<SettingsDraft&>(d), id); }

// The reference's side of a setting: a protection percentage is read from the reference's
// template at the draft's selected index, so switching templates changes none of them.
Field reference_field_of(const SettingsDraft& d, const SettingsDraft& reference, S id) {
  const auto* dt = std::get_if<settings::TradingPanelSettings>(&d);
  auto* rt = std::get_if<settings::TradingPanelSettings>(&const_cast<SettingsDraft&>(reference));
  // Everything but a template percentage is compared with the reference's own field. That includes
  // the preset index, so choosing another template still counts as a difference in that one
  // setting.
  if (!dt || !rt || !trading_pct(id)) return field_of(reference, id);
  auto& list = rt->protection.templates;
  if (list.empty() || dt->protection.templates.empty()) return {};
  // The draft's index is clamped in the same way as in active_spec, so both sides speak of the
  // same template. With the draft on template 2 and the reference on template 0, the percentages
  // are read from the reference's template 2.
  const uint64_t i = std::min<uint64_t>(dt->protection.active, dt->protection.templates.size() - 1);
  // The index is not clamped to the reference's list: if the draft has 4 templates with the last
  // one active and the reference has 3, there is no counterpart and the result is empty instead of
  // the values of an unrelated template.
  return i < list.size() ? template_pct_field(list[i].spec, id) : Field{};
}

// The selected template's unit: steps allow 500 (breakeven 50 in both units), percent 50.
bool draft_in_steps(const SettingsDraft& d) {
  // The const_cast is there only to reuse active_spec; nothing is written. Drafts that aren't
  // trading, and trading drafts without templates, count as percent.
  auto* t = std::get_if<settings::TradingPanelSettings>(&const_cast<SettingsDraft&>(d));
  const settings::ProtectionSpec* spec = t ? active_spec(*t) : nullptr;
  return spec && spec->unit == settings::ProtectionUnit::Steps;
}
double step_high(const SettingsDraft& d, S id, double hi) {
  // The breakeven percentage and every setting outside the template keep the limit the caller
  // passed in; the other template percentages ignore hi and take theirs from the unit.
  if (!trading_pct(id) || id == S::TradingBreakevenPct) return hi;
  return draft_in_steps(d) ? 500.0 : 50.0;
}

// Gives every stored type one common form. A field of type None also yields 0, which can't be told
// from a stored 0, so a caller that cares has to look at the type first.
double field_number(const Field& f) {
  switch (f.type) {
    case Field::Type::Flag: return *static_cast<bool*>(f.p) ? 1 : 0;
    case Field::Type::Byte: return *static_cast<uint8_t*>(f.p);
    case Field::Type::U32: return *static_cast<uint32_t*>(f.p);
    // A double holds whole numbers exactly only up to 2^53, so larger ones may come out rounded:
    // 9007199254740993 reads as 9007199254740992.
    case Field::Type::U64: return static_cast<double>(*static_cast<uint64_t*>(f.p));
    case Field::Type::F32: return *static_cast<float*>(f.p);
    case Field::Type::F64: return *static_cast<double*>(f.p);
    case Field::Type::OptByte: {
      const auto& o = *static_cast<std::optional<uint8_t>*>(f.p);
      // An unset choice reads as -1, which no stored byte (0 to 255) can produce.
      return o ? *o : -1.0;
    }
    default: return 0;
  }
}

// The counterpart of field_number: a number read from a field can be written back to it, with the
// rounding of large U64 values as the exception. Integer types are rounded through
// saturating_round and flags take anything but 0 as true.
void field_set_number(const Field& f, double v) {
  switch (f.type) {
    case Field::Type::Flag: *static_cast<bool*>(f.p) = v != 0; return;
    case Field::Type::Byte: *static_cast<uint8_t*>(f.p) = saturating_round<uint8_t>(v); return;
    case Field::Type::U32: *static_cast<uint32_t*>(f.p) = saturating_round<uint32_t>(v); return;
    // Goes through a signed integer first and turns a negative result into 0, so -3 is stored as 0
    // rather than wrapping to a huge unsigned number.
    case Field::Type::U64: {
      // Held to what a TOML integer (signed 64-bit) holds, so the record can always be written.
      const int64_t i = saturating_round<int64_t>(v);
      *static_cast<uint64_t*>(f.p) = i < 0 ? 0 : static_cast<uint64_t>(i);
      return;
    }
    // Narrowing loses digits: 0.1 written here reads back as about 0.1000000015, so an exact
    // comparison with the double that was written can fail.
    case Field::Type::F32: *static_cast<float*>(f.p) = static_cast<float>(v); return;
    case Field::Type::F64: *static_cast<double*>(f.p) = v; return;
    case Field::Type::OptByte: {
      auto& o = *static_cast<std::optional<uint8_t>*>(f.p);
      // Any negative number clears the choice, which makes the -1 of field_number survive a round
      // trip. Zero is a real value and is stored.
      if (v < 0) o.reset();
      else o = saturating_round<uint8_t>(v);
      return;
    }
    default: return;
  }
}

}  // namespace korvid::ui::dialogs::panel_settings::detail
