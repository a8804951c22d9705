/*
 * Gives setting identifiers their name and panel group, and applies single edits to the draft of a
 * trading panel. Both lookups rest on the numeric order of SettingId: the name table is indexed by
 * it and the group is found by range, so the enum, the table and the range limits must change
 * together. Applying an edit picks the field from the identifier and clamps numbers instead of
 * rejecting them. The functions keep no state; the draft passed in is all that changes.
 */
#include "korvid/settings/setting_ids.h"

#include <algorithm>
#include <cmath>

namespace korvid::settings {

namespace {

// Entry n names the identifier with value n: DomRowPadding is 0, TapeShowColumnLines is 16. A name
// inserted at a different place than in the enum shifts the names after it.
constexpr std::string_view SETTING_NAMES[] = {
    "DomRowPadding",
    "DomRowHoverMode",
    "DomRowHoverAlpha",
    "DomRowHoverAnimMs",
    "DomShowColumnLines",
    "DomShowRowLines",
    "DomShowMidLine",
    "DomMidLineWidth",
    "DomShowClearBar",
    "DomShowOrderBands",
    "DomGroupPriceDisplay",
    "DomVolumeDisplay",
    "DomDigitsAfterDecimal",
    "DomScrollFastMultiplier",
    "DomAutoCenter",
    "DomAutoCenterDelaySec",
    "TapeShowColumnLines",
    "TapeShowBar",
    "TapeBarDirection",
    "TapeBarAlpha",
    "TapeAlternateBackground",
    "TapeLargeTradeEnabled",
    "TapeLargeTradeQty",
    "TapeLargeTradeAlpha",
    "TapeAggregateEnabled",
    "TapeAggregateWindowMs",
    "TapeMinQtyFilter",
    "TapeFilterMode",
    "TapeVolumeDisplay",
    "TapeDigitsAfterDecimal",
    "TapeTimeSeparatorEnabled",
    "TapeTimeSeparatorSec",
    "TapePeriodSec",
    "ChartIntervalSec",
    "ChartVisibleCandles",
    "ChartShowGrid",
    "ChartShowCrosshair",
    "ChartType",
    "ChartBodyWidth",
    "ChartBodyBorder",
    "ChartLegendSymbol",
    "ChartLegendInterval",
    "ChartLegendOhlc",
    "ChartLegendVolume",
    "ChartLegendChange",
    "ChartLegendTime",
    "ChartShowCountdown",
    "ChartTimeFormat",
    "ChartPriceScale",
    "ChartInvertScale",
    "ChartShowPriceLabels",
    "ChartPriceAxisWidth",
    "ChartShowLastPrice",
    "ChartMarginTop",
    "ChartMarginBottom",
    "ChartLockPrice",
    "ChartGridStyle",
    "ChartCrosshairStyle",
    "ChartCrosshairWidth",
    "ChartShowWatermark",
    "ChartShowPaneSeparator",
    "ChartDrawingWidth",
    "ChartDrawingLine",
    "ChartDrawingFill",
    "ChartDrawingMagnet",
    "ChartDrawingKeep",
    "ChartFootprintContent",
    "ChartFootprintMode",
    "ChartFootprintScheme",
    "ChartFootprintScale",
    "ChartFootprintValueArea",
    "ChartFootprintImbalance",
    "ChartFootprintFilter",
    "ChartFootprintMinDifference",
    "ChartFootprintFooter",
    "ChartFootprintRetention",
    "HeatmapBucketSec",
    "HeatmapVisible",
    "HeatmapPercentile",
    "HeatmapPriceGroup",
    "HeatmapPauseOnOpen",
    "HeatmapShowGrid",
    "HeatmapShowCrosshair",
    "HeatmapMinOpacity",
    "HeatmapMaxOpacity",
    "BubbleScale",
    "BubblePrintRadiusLarge",
    "BubblePrintRadiusMedium",
    "BubblePrintRadiusSmall",
    "BubbleFootprintSec",
    "BubbleFootprintStyle",
    "BubbleFootprintColumns",
    "BubbleFullScaleVolume",
    "BubbleClusterColor",
    "BubbleOrderThrow",
    "BubbleStopThrow",
    "BubbleStopLoss",
    "BubbleTakeProfit",
    "BubbleTrailing",
    "BubbleMarketClose",
    "BubbleMarketReverse",
    "BubbleMarketBuy",
    "BubbleMarketSell",
    "BubbleStopDistanceMode",
    "BubbleVolumeDisplay",
    "BubblePositionPrice",
    "BubbleProfitDisplay",
    "BubbleWorkLot0",
    "BubbleWorkLot1",
    "BubbleWorkLot2",
    "BubbleWorkLot3",
    "BubbleWorkLot4",
    "BubbleWorkUsd0",
    "BubbleWorkUsd1",
    "BubbleWorkUsd2",
    "BubbleWorkUsd3",
    "BubbleWorkUsd4",
    "BubbleShowPoc",
    "BubbleShowVolume",
    "BubbleRingSpread",
    "BubblePrintDistance",
    "BubblePrintTickMs",
    "BubblePrintMinQty",
    "BubblePrintMinUsd",
    "BubblePrintLabelMinQty",
    "BubblePrintLabelMinUsd",
    "BubblePrintDeleteMinQty",
    "BubblePrintDeleteMinUsd",
    "BubblePrintFullScale",
    "BubblePrintNumbers",
    "BubblePrintStyle",
    "BubblePrintAggregate",
    "BubblePrintAggregateMs",
    "BubblePrintMarker",
    "BubblePrintMergeSmall",
    "BubblePrintLineWidth",
    "BubblePrintDimFiltered",
    "BubblePrintNumbersFrom",
    "BubblePrintDrift",
    "BubbleNotificationRibbon",
    "BubbleLinkGroup",
    "BubblePrintBigQty",
    "BubbleFixedDepth",
    "BubbleFootprintColPx",
    "BubbleShowProfile",
    "BubbleProfileShare",
    "BubbleProfilePeriod",
    "BubbleProfileDigits",
    "BubbleProfileDigitsInside",
    "BubbleShowImbalance",
    "BubbleImbalanceRatio",
    "BubbleShowValuesFrom",
    "BubbleMarkValuesFrom",
    "BubblePriceSide",
    "BubbleShowClusters",
    "BubbleShowCandleBody",
    "BubbleSpreadPaint",
    "BubbleSpreadBorders",
    "BubbleSpreadShorten",
    "BubbleShowOrderBands",
    "BubbleAutoCenter",
    "BubbleAutoCenterDelay",
    "BubbleCenterMethod",
    "BubbleFastScroll",
    "BubbleOrderRuler",
    "BubbleLevelLineMinor",
    "BubbleLevelLineMajor",
    "BubbleBigVolume1Lots",
    "BubbleBigVolume1Usd",
    "BubbleBigVolume2Lots",
    "BubbleBigVolume2Usd",
    "BubbleLadderFullScale",
    "BubbleLadderMinVisible",
    "BubbleWorkBlockH",
    "BubbleIcebergDetect",
    "BubbleIcebergMinVisible",
    "BubbleIcebergMultiple",
    "BubbleRulerMode",
    "BubbleBigVolumeUnit",
    "BubbleBigVolumeMark",
    "BubbleFontMode",
    "BubbleClusterFont",
    "BubblePrintFont",
    "BubbleLadderFont",
    "BubbleShortenVolumes",
    "BubbleVolumeInMoney",
    "BubbleVolumeAlignRight",
    "BubbleShortenPriceZeros",
    "BubbleClusterBold",
    "BubblePrintBold",
    "BubbleLadderBold",
    "BubbleFontFamily",
    "BubbleRowBackground",
    "TradingProtectionEnabled",
    "TradingProtectionPreset",
    "TradingSlPct",
    "TradingTpPct",
    "TradingBreakevenPct",
    "TradingTrailingPct",
    "ThemeRowHeight",
    "ThemeFontSizeNormal",
    "ThemeFontSizeSmall",
};
// Catches a missing or extra name at compile time, but by count alone: two swapped names still
// pass, so the order has to be compared by eye.
static_assert(std::size(SETTING_NAMES) == SETTING_ID_COUNT);

}  // namespace

std::string_view setting_id_name(SettingId id) {
  auto i = static_cast<uint8_t>(id);
  // A SettingId can hold any byte, because its underlying type is fixed. The bound keeps 202 to
  // 255 from reading past the table.
  return i < SETTING_ID_COUNT ? SETTING_NAMES[i] : "?";
}

SettingIdGroup setting_id_group(SettingId id) {
  auto i = static_cast<uint8_t>(id);
  // Each limit is the last value of its block, tested in ascending order. TapePeriodSec is 32 and
  // stops at the second test, while ChartIntervalSec, 33, goes on to Chart. Adding an identifier
  // to a block raises its limit and the ones after it.
  if (i <= 15) return SettingIdGroup::Dom;
  if (i <= 32) return SettingIdGroup::Tape;
  if (i <= 75) return SettingIdGroup::Chart;
  if (i <= 84) return SettingIdGroup::Heatmap;
  if (i <= 192) return SettingIdGroup::Bubble;
  if (i <= 198) return SettingIdGroup::Trading;
  // Theme has no test of its own: 199 to 201 arrive here, and so does any byte beyond the list.
  return SettingIdGroup::Theme;
}

namespace {

// Not finite or negative (-0.0 included) -> 0; above the limit -> the limit.
double bounded(double v, double limit) {
  // -0.0 < 0.0 is false, so the sign bit is tested too. Infinity counts as unusable, not as large:
  // with a limit of 50, a value of 70 gives 50 but infinity gives 0.
  if (!std::isfinite(v) || v < 0.0 || std::signbit(v)) return 0.0;
  return std::min(v, limit);
}

}  // namespace

// An edit that does not apply returns just like one that does, leaving the draft as it was.
// Percentages go into the spec of the active template, so a preset edit decides which template
// later percentage edits reach.
void apply_trading_setting_edit(TradingPanelSettings& draft, const TradingSettingEdit& edit) {
  ProtectionConfig& pc = draft.protection;
  const size_t count = pc.templates.size();
  switch (edit.id) {
    case SettingId::TradingProtectionEnabled: pc.enabled = edit.flag; return;
    case SettingId::TradingProtectionPreset:
      // With three templates an index of 7 selects 2, the last one. The empty list is handled
      // first because count - 1 would wrap to the largest size_t.
      pc.active = count == 0 ? 0 : std::min<uint64_t>(edit.index, count - 1);
      return;
    case SettingId::TradingSlPct:
    case SettingId::TradingTpPct:
    case SettingId::TradingBreakevenPct:
    case SettingId::TradingTrailingPct: {
      if (count == 0) return;
      // The clamp serves this lookup and is not written back: with two templates and an active of
      // 5, the edit lands in template 1 and active stays 5. The early return above ensures there
      // is a template to refer to.
      ProtectionSpec& s = pc.templates[std::min<uint64_t>(pc.active, count - 1)].spec;
      if (edit.id == SettingId::TradingSlPct) s.sl_pct = edit.value;
      else if (edit.id == SettingId::TradingTpPct) s.tp_pct = edit.value;
      else if (edit.id == SettingId::TradingBreakevenPct) s.breakeven_pct = edit.value;
      else s.trailing_pct = edit.value;
      // The cap follows the unit the template already has: an sl_pct of 120 stays 120 in Steps and
      // becomes 50 in any other unit.
      const double cap = s.unit == ProtectionUnit::Steps ? 500.0 : 50.0;
      // All five numbers are bounded after each percentage edit, not just the one written, so an
      // out-of-range value already in the template is corrected along with its neighbour.
      s.sl_pct = bounded(s.sl_pct, cap);
      s.tp_pct = bounded(s.tp_pct, cap);
      s.trailing_pct = bounded(s.trailing_pct, cap);
      // The breakeven limit is 50 even in Steps, and stop_throw_steps below has 500 whatever the
      // unit.
      s.breakeven_pct = bounded(s.breakeven_pct, 50.0);
      s.stop_throw_steps = bounded(s.stop_throw_steps, 500.0);
      return;
    }
    // fmax ignores NaN, so a NaN size lands on the lower bound.
    case SettingId::ThemeRowHeight:
      // Clamping happens in double before the narrowing, so the float lies within 5 to 60: 2 gives
      // 5 and infinity gives 60.
      draft.style.row_height = static_cast<float>(std::fmin(std::fmax(edit.value, 5.0), 60.0));
      return;
    case SettingId::ThemeFontSizeNormal:
      // The font sizes share the lower bound of 5 but end at 40. Each is clamped alone, without
      // comparing it with the other or with the row height.
      draft.style.font_size_normal = static_cast<float>(std::fmin(std::fmax(edit.value, 5.0), 40.0));
      return;
    case SettingId::ThemeFontSizeSmall:
      draft.style.font_size_small = static_cast<float>(std::fmin(std::fmax(edit.value, 5.0), 40.0));
      return;
    // Identifiers of the other panel kinds end here, as do bytes outside the list.
    default: return;
  }
}

}  // namespace korvid::settings
