// Identifiers of the settings a user edits one by one in the panel settings window, and of
// the colour settings. Never stored; their only text form is their name. A panel kind accepts
// the identifiers of its own prefix and the three Theme identifiers.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvid/settings/trading.h"

namespace korvid::settings {

// The values are implicit and run from 0 without gaps, in blocks by prefix. setting_id_name uses
// them as table indexes and setting_id_group compares them with fixed limits. A new identifier
// therefore needs its name at the same place in the table, a higher SETTING_ID_COUNT, and raised
// limits for its own block and the later ones.
enum class SettingId : uint8_t {
  DomRowPadding, DomRowHoverMode, DomRowHoverAlpha, DomRowHoverAnimMs, DomShowColumnLines, DomShowRowLines,
  DomShowMidLine, DomMidLineWidth, DomShowClearBar, DomShowOrderBands, DomGroupPriceDisplay,
  DomVolumeDisplay, DomDigitsAfterDecimal, DomScrollFastMultiplier, DomAutoCenter, DomAutoCenterDelaySec,
  // Tape starts at 16, after the sixteen Dom identifiers numbered 0 to 15.
  TapeShowColumnLines, TapeShowBar, TapeBarDirection, TapeBarAlpha, TapeAlternateBackground,
  TapeLargeTradeEnabled, TapeLargeTradeQty, TapeLargeTradeAlpha, TapeAggregateEnabled,
  TapeAggregateWindowMs, TapeMinQtyFilter, TapeFilterMode, TapeVolumeDisplay, TapeDigitsAfterDecimal,
  // The block changes within this line: TapePeriodSec is 32 and ChartIntervalSec is 33.
  TapeTimeSeparatorEnabled, TapeTimeSeparatorSec, TapePeriodSec, ChartIntervalSec, ChartVisibleCandles,
  ChartShowGrid, ChartShowCrosshair, ChartType, ChartBodyWidth, ChartBodyBorder, ChartLegendSymbol,
  ChartLegendInterval, ChartLegendOhlc, ChartLegendVolume, ChartLegendChange, ChartLegendTime,
  ChartShowCountdown, ChartTimeFormat, ChartPriceScale, ChartInvertScale, ChartShowPriceLabels,
  ChartPriceAxisWidth, ChartShowLastPrice, ChartMarginTop, ChartMarginBottom, ChartLockPrice,
  ChartGridStyle, ChartCrosshairStyle, ChartCrosshairWidth, ChartShowWatermark, ChartShowPaneSeparator,
  ChartDrawingWidth, ChartDrawingLine, ChartDrawingFill, ChartDrawingMagnet, ChartDrawingKeep,
  ChartFootprintContent, ChartFootprintMode, ChartFootprintScheme, ChartFootprintScale,
  ChartFootprintValueArea, ChartFootprintImbalance, ChartFootprintFilter, ChartFootprintMinDifference,
  // ChartFootprintRetention closes the Chart block at 75, and HeatmapBucketSec opens the next at
  // 76.
  ChartFootprintFooter, ChartFootprintRetention, HeatmapBucketSec, HeatmapVisible, HeatmapPercentile,
  HeatmapPriceGroup, HeatmapPauseOnOpen, HeatmapShowGrid, HeatmapShowCrosshair, HeatmapMinOpacity,
  // Heatmap ends with HeatmapMaxOpacity at 84; the 108 Bubble identifiers then take 85 to 192.
  HeatmapMaxOpacity, BubbleScale, BubblePrintRadiusLarge, BubblePrintRadiusMedium, BubblePrintRadiusSmall,
  BubbleFootprintSec, BubbleFootprintStyle, BubbleFootprintColumns, BubbleFullScaleVolume,
  BubbleClusterColor, BubbleOrderThrow, BubbleStopThrow, BubbleStopLoss, BubbleTakeProfit, BubbleTrailing,
  BubbleMarketClose, BubbleMarketReverse, BubbleMarketBuy, BubbleMarketSell, BubbleStopDistanceMode,
  BubbleVolumeDisplay, BubblePositionPrice, BubbleProfitDisplay, BubbleWorkLot0, BubbleWorkLot1,
  BubbleWorkLot2, BubbleWorkLot3, BubbleWorkLot4, BubbleWorkUsd0, BubbleWorkUsd1, BubbleWorkUsd2,
  BubbleWorkUsd3, BubbleWorkUsd4, BubbleShowPoc, BubbleShowVolume, BubbleRingSpread, BubblePrintDistance,
  BubblePrintTickMs, BubblePrintMinQty, BubblePrintMinUsd, BubblePrintLabelMinQty, BubblePrintLabelMinUsd,
  BubblePrintDeleteMinQty, BubblePrintDeleteMinUsd, BubblePrintFullScale, BubblePrintNumbers,
  BubblePrintStyle, BubblePrintAggregate, BubblePrintAggregateMs, BubblePrintMarker, BubblePrintMergeSmall,
  BubblePrintLineWidth, BubblePrintDimFiltered, BubblePrintNumbersFrom, BubblePrintDrift,
  BubbleNotificationRibbon, BubbleLinkGroup, BubblePrintBigQty, BubbleFixedDepth, BubbleFootprintColPx,
  BubbleShowProfile, BubbleProfileShare, BubbleProfilePeriod, BubbleProfileDigits,
  BubbleProfileDigitsInside, BubbleShowImbalance, BubbleImbalanceRatio, BubbleShowValuesFrom,
  BubbleMarkValuesFrom, BubblePriceSide, BubbleShowClusters, BubbleShowCandleBody, BubbleSpreadPaint,
  BubbleSpreadBorders, BubbleSpreadShorten, BubbleShowOrderBands, BubbleAutoCenter, BubbleAutoCenterDelay,
  BubbleCenterMethod, BubbleFastScroll, BubbleOrderRuler, BubbleLevelLineMinor, BubbleLevelLineMajor,
  BubbleBigVolume1Lots, BubbleBigVolume1Usd, BubbleBigVolume2Lots, BubbleBigVolume2Usd,
  BubbleLadderFullScale, BubbleLadderMinVisible, BubbleWorkBlockH, BubbleIcebergDetect,
  BubbleIcebergMinVisible, BubbleIcebergMultiple, BubbleRulerMode, BubbleBigVolumeUnit,
  BubbleBigVolumeMark, BubbleFontMode, BubbleClusterFont, BubblePrintFont, BubbleLadderFont,
  BubbleShortenVolumes, BubbleVolumeInMoney, BubbleVolumeAlignRight, BubbleShortenPriceZeros,
  BubbleClusterBold, BubblePrintBold, BubbleLadderBold, BubbleFontFamily, BubbleRowBackground,
  // Trading takes 193 to 198. Its four percentages share one branch of apply_trading_setting_edit,
  // which writes to the active template.
  TradingProtectionEnabled, TradingProtectionPreset, TradingSlPct, TradingTpPct, TradingBreakevenPct,
  // Theme takes 199 to 201. An identifier appended after these would be grouped as Theme, because
  // setting_id_group returns that for whatever lies above the Trading limit.
  TradingTrailingPct, ThemeRowHeight, ThemeFontSizeNormal, ThemeFontSizeSmall
};
// One more than the last value, ThemeFontSizeSmall at 201. The number is kept by hand; the
// static_assert beside the name table compares it with the names, not with the enum.
inline constexpr uint8_t SETTING_ID_COUNT = 202;

// Numbered from 0 on its own, so values overlap with SettingId: DomBid and DomRowPadding are both
// 0, and a bare byte does not tell which enum it came from. The block order differs too, with
// Bubble placed before Chart.
enum class ColorSettingId : uint8_t {
  DomBid, DomBidBar, DomAsk, DomAskBar, DomMid, DomTradeBuy, DomTradeSell, DomTextPrimary,
  DomTextSecondary, DomTextMuted, DomMarked, DomBars, DomClearBar, DomHeaderText, TapeBuy, TapeSell,
  TapeTextPrimary, TapeTextSecondary, TapeTextMuted, TapeAlternate, BubbleBuy, BubbleSell, BubbleSpreadUp,
  BubbleSpreadDown, BubbleBuyText, BubbleSellText, BubbleMid, BubblePoc, BubbleReadoutBg,
  BubbleReadoutBorder, BubbleLevelLine, BubblePrintBuy, BubblePrintSell, BubblePrintDotBuy,
  BubblePrintDotSell, BubblePrintBuyText, BubblePrintSellText, BubblePrintLine, BubbleRowBgBuy,
  BubbleRowBgSell, ChartCandleUp, ChartCandleDown, ChartCandleWick, ChartCandleBorder, ChartVolumeUp,
  ChartVolumeDown, ChartGrid, ChartAxisLine, ChartAxisText, ChartCrosshair, ChartLastUp, ChartLastDown,
  ChartLegendText, ChartLegendBg, ChartPlotBg, ChartWatermark, ChartDrawingDefault, ChartDrawingSelected,
  ChartFootprintBuy, ChartFootprintSell, ChartFootprintHeat, ChartFootprintPoc, ChartFootprintVa,
  ChartImbalance, ChartMuted, HeatmapBuy, HeatmapSell
};
// HeatmapSell is 66, hence 67. A colour added to the enum has to raise this number as well.
inline constexpr uint8_t COLOR_SETTING_ID_COUNT = 67;

// "DomRowPadding", ... ("?" for a byte outside the list).
std::string_view setting_id_name(SettingId id);
std::string_view color_setting_id_name(ColorSettingId id);

// The panel kinds whose drafts take identifiers: each accepts its own prefix and Theme*.
enum class SettingIdGroup : uint8_t { Dom, Tape, Chart, Heatmap, Bubble, Trading, Theme };
// Theme identifiers are reported as Theme and not as a panel kind, so a caller that checks whether
// a panel accepts an identifier has to let Theme through besides the panel's own group.
SettingIdGroup setting_id_group(SettingId id);

// The trading kind's branch of applying one edit: `flag` for TradingProtectionEnabled, `index`
// for TradingProtectionPreset, `value` for the four percentages and the three Theme sizes.
// Identifiers the trading kind does not accept change nothing.
struct TradingSettingEdit {
  // Decides which one of the three fields below is read; the other two are ignored and may keep
  // their defaults.
  SettingId id = SettingId::TradingProtectionEnabled;
  bool flag = false;
  // Counted from 0 in the template list; an index past the end selects the last template.
  uint64_t index = 0;
  // Any double may be passed. NaN, infinity and negative numbers become 0 as a percentage, while a
  // Theme size is clamped to its range, with NaN giving 5.
  double value = 0.0;
};
// Nothing reports that a value was clamped, so a caller that shows the result has to read it back
// from the draft: a row height of 100 is stored as 60.
void apply_trading_setting_edit(TradingPanelSettings& draft, const TradingSettingEdit& edit);

}  // namespace korvid::settings
