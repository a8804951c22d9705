// Index: private helpers; tabs; draft; rows; edits; change detection; choices. The private helpers are
// the tab lists, row tables, step rules, choice lists and colour slots; the draft's stored fields are
// in draft_fields.cpp.
#include "korvid/ui/dialogs/panel_settings/model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/dialogs/panel_settings/columns.h"
#include "korvid/ui/dialogs/panel_settings/draft_fields.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/heatmap_resolution.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::dialogs::panel_settings {
// ---- private helpers ----

namespace {

using namespace detail;
using model::PanelKind;
using S = SettingId;
using C = ColorSettingId;

// ---- tabs ----

constexpr std::array<std::string_view, 14> kTabTitles = {
    "Колонки", "Общие настройки", "Шаблоны", "График", "Шкалы", "Холст", "Цвета",
    "Рисунки", "Индикаторы", "Торговля", "Стакан", "Тики", "Кластеры", "Общие"};
using T = SettingsTab;
// The list order is the tab order: settings_tabs_for_kind emits titles in it and settings_tab_home
// returns positions from it. Templates is the one tab shared by the three lists, at position 6
// here, 5 in kBubbleTabs and 2 in kPlainTabs, so a position means nothing without the list it came
// from.
constexpr std::array kChartTabs = {T::Chart, T::Scales, T::Canvas, T::Colors, T::Drawings, T::Indicators, T::Templates};
constexpr std::array kBubbleTabs = {T::Trading, T::Book, T::Ticks, T::Clusters, T::Common, T::Templates};
constexpr std::array kPlainTabs = {T::Columns, T::General, T::Templates};

// ---- rows ----


constexpr std::array kTypography = {st(S::ThemeRowHeight), st(S::ThemeFontSizeNormal), st(S::ThemeFontSizeSmall)};

// The row tables drive more than the drawing: kind_id_lists walks them to decide which settings
// and colours are compared with the reference. A setting dropped from its table is therefore also
// dropped from change detection unless it is added there by hand, as the tape's alternate
// background is.
constexpr std::array kDomLook = {st(S::DomRowPadding),      dd(S::DomRowHoverMode),    st(S::DomRowHoverAlpha),
                                 st(S::DomRowHoverAnimMs),  tg(S::DomShowColumnLines), tg(S::DomShowRowLines),
                                 tg(S::DomShowMidLine),     st(S::DomMidLineWidth),    tg(S::DomShowClearBar),
                                 tg(S::DomShowOrderBands)};
constexpr std::array kDomData = {dd(S::DomGroupPriceDisplay), dd(S::DomVolumeDisplay), st(S::DomDigitsAfterDecimal)};
constexpr std::array kDomScroll = {st(S::DomScrollFastMultiplier), tg(S::DomAutoCenter),
                                   st(S::DomAutoCenterDelaySec)};
// Swatch rows carry a colour slot number, not a setting number, so each needs its own caption
// here: the fallback in row_label looks the number up among the settings and would find an
// unrelated name.
constexpr std::array kDomColors = {
    sw(C::DomBid, "Бид"),           sw(C::DomBidBar, "Бар бид"),
    sw(C::DomAsk, "Аск"),           sw(C::DomAskBar, "Бар аск"),
    sw(C::DomMid, "Средняя"),       sw(C::DomTradeBuy, "Покупки"),
    sw(C::DomTradeSell, "Продажи"), sw(C::DomTextPrimary, "Текст основной"),
    sw(C::DomTextSecondary, "Текст вторичный"), sw(C::DomTextMuted, "Текст приглушённый"),
    sw(C::DomMarked, "Помеченная строка"),      sw(C::DomBars, "Бары без стороны"),
    sw(C::DomClearBar, "Полоса очистки"),       sw(C::DomHeaderText, "Текст шапки")};

// The last row is a swatch among ordinary settings. Its slot does not lie in the tape's colour
// block: slot_ref sends it to tape.alternate_background, which the change lists also compare as
// the setting TapeAlternateBackground.
constexpr std::array kTapeLook = {tg(S::TapeShowColumnLines),   tg(S::TapeShowBar),        dd(S::TapeBarDirection),
                                  st(S::TapeBarAlpha),          tg(S::TapeLargeTradeEnabled), st(S::TapeLargeTradeQty),
                                  st(S::TapeLargeTradeAlpha),   sw(C::TapeAlternate, "Фон через строку")};
constexpr std::array kTapeData = {dd(S::TapePeriodSec),      tg(S::TapeAggregateEnabled), st(S::TapeAggregateWindowMs),
                                  st(S::TapeMinQtyFilter),   dd(S::TapeFilterMode),       dd(S::TapeVolumeDisplay),
                                  st(S::TapeDigitsAfterDecimal)};
constexpr std::array kTapeSeparators = {tg(S::TapeTimeSeparatorEnabled), st(S::TapeTimeSeparatorSec)};
constexpr std::array kTapeColors = {sw(C::TapeBuy, "Покупки"), sw(C::TapeSell, "Продажи"),
                                    sw(C::TapeTextPrimary, "Основной текст"),
                                    sw(C::TapeTextSecondary, "Вторичный текст"),
                                    sw(C::TapeTextMuted, "Приглушённый текст")};

constexpr std::array kHeatmapView = {dd(S::HeatmapBucketSec),   st(S::HeatmapVisible),      st(S::HeatmapPercentile),
                                     st(S::HeatmapPriceGroup),  tg(S::HeatmapPauseOnOpen),  tg(S::HeatmapShowGrid),
                                     tg(S::HeatmapShowCrosshair), st(S::HeatmapMinOpacity), st(S::HeatmapMaxOpacity)};
constexpr std::array kHeatmapColors = {sw(C::HeatmapBuy, "Покупки"), sw(C::HeatmapSell, "Продажи")};

constexpr std::array kTradingProtection = {tg(S::TradingProtectionEnabled), dd(S::TradingProtectionPreset),
                                           st(S::TradingSlPct),             st(S::TradingTpPct),
                                           st(S::TradingBreakevenPct),      st(S::TradingTrailingPct)};

constexpr std::array kChartDisplay = {dd(S::ChartType), dd(S::ChartIntervalSec), st(S::ChartVisibleCandles),
                                     st(S::ChartBodyWidth), tg(S::ChartBodyBorder)};
constexpr std::array kChartLegend = {tg(S::ChartLegendSymbol), tg(S::ChartLegendInterval), tg(S::ChartLegendOhlc),
                                    tg(S::ChartLegendVolume), tg(S::ChartLegendChange),   tg(S::ChartLegendTime),
                                    tg(S::ChartShowCountdown)};
constexpr std::array kChartTime = {dd(S::ChartTimeFormat)};
constexpr std::array kChartScales = {dd(S::ChartPriceScale),     tg(S::ChartInvertScale), tg(S::ChartShowPriceLabels),
                                     st(S::ChartPriceAxisWidth), tg(S::ChartShowLastPrice), st(S::ChartMarginTop),
                                     st(S::ChartMarginBottom),   tg(S::ChartLockPrice)};
constexpr std::array kChartCanvas = {tg(S::ChartShowGrid),         dd(S::ChartGridStyle),     tg(S::ChartShowCrosshair),
                                     dd(S::ChartCrosshairStyle),   st(S::ChartCrosshairWidth), tg(S::ChartShowWatermark),
                                     tg(S::ChartShowPaneSeparator)};
constexpr std::array kChartDrawings = {dd(S::ChartDrawingWidth), dd(S::ChartDrawingLine), st(S::ChartDrawingFill),
                                       tg(S::ChartDrawingMagnet), tg(S::ChartDrawingKeep)};
// ChartFootprintRetention is the one number here without an entry in kStepRules.
// numeric_setting_value, the typed entry and the typed range each treat it by name, so a change to
// its range has to be made in those functions, in apply_setting_edit and in chart_choices.
constexpr std::array kChartFootprint = {dd(S::ChartFootprintContent),   dd(S::ChartFootprintMode),
                                        dd(S::ChartFootprintScheme),    st(S::ChartFootprintScale),
                                        st(S::ChartFootprintValueArea), st(S::ChartFootprintImbalance),
                                        st(S::ChartFootprintFilter),    st(S::ChartFootprintMinDifference),
                                        tg(S::ChartFootprintFooter),    dd(S::ChartFootprintRetention)};
constexpr std::array kChartCandles = {sw(C::ChartCandleUp, "Рост"), sw(C::ChartCandleDown, "Падение"),
                                      sw(C::ChartCandleWick, "Тень"), sw(C::ChartCandleBorder, "Рамка")};
constexpr std::array kChartVolume = {sw(C::ChartVolumeUp, "Рост объёма"), sw(C::ChartVolumeDown, "Падение объёма")};
constexpr std::array kChartAxes = {sw(C::ChartGrid, "Сетка"), sw(C::ChartAxisLine, "Линия оси"),
                                   sw(C::ChartAxisText, "Текст оси")};
constexpr std::array kChartCross = {sw(C::ChartCrosshair, "Перекрестие"), sw(C::ChartLastUp, "Рост последней"),
                                    sw(C::ChartLastDown, "Падение последней")};
constexpr std::array kChartLegendColors = {sw(C::ChartLegendText, "Текст легенды"),
                                           sw(C::ChartLegendBg, "Фон легенды")};
constexpr std::array kChartBackground = {sw(C::ChartPlotBg, "Фон графика"), sw(C::ChartWatermark, "Водяной знак")};
constexpr std::array kChartDrawingColors = {sw(C::ChartDrawingDefault, "Рисунок по умолчанию"),
                                            sw(C::ChartDrawingSelected, "Выделение")};
constexpr std::array kChartClusterColors = {
    sw(C::ChartFootprintBuy, "Клетки: покупки"),        sw(C::ChartFootprintSell, "Клетки: продажи"),
    sw(C::ChartFootprintHeat, "Схема «нагрев»"),        sw(C::ChartFootprintPoc, "Рамка POC"),
    sw(C::ChartFootprintVa, "Граница зоны стоимости"), sw(C::ChartImbalance, "Полоса имбаланса"),
    sw(C::ChartMuted, "Свечи без кольца")};

// Captions are rows of this table like the settings, so they count in general_tab_section_rows and
// hold an index of their own. Only kind_id_lists drops them, since there is nothing stored behind
// them to compare.
constexpr std::array kBubbleBook = {
    cap("ГЛУБИНА"),
    dd(S::BubbleFixedDepth),
    cap("ВИД СТАКАНА"),
    tg(S::BubbleRingSpread),
    dd(S::BubblePriceSide),
    tg(S::BubbleShowOrderBands),
    cap("ЦЕНТРОВКА"),
    tg(S::BubbleAutoCenter),
    st(S::BubbleAutoCenterDelay),
    st(S::BubbleFastScroll),
    dd(S::BubbleCenterMethod),
    cap("ЛИНЕЙКИ И ОБЪЁМЫ"),
    dd(S::BubbleOrderRuler),
    st(S::BubbleLevelLineMinor),
    st(S::BubbleLevelLineMajor),
    st(S::BubbleWorkBlockH),
    dd(S::BubbleBigVolumeUnit),
    st(S::BubbleBigVolume1Lots),
    st(S::BubbleBigVolume1Usd),
    st(S::BubbleBigVolume2Lots),
    st(S::BubbleBigVolume2Usd),
    st(S::BubbleLadderFullScale),
    st(S::BubbleLadderMinVisible),
    st(S::BubbleIcebergMinVisible),
    st(S::BubbleIcebergMultiple),
    cap("АЙСБЕРГИ"),
    tg(S::BubbleRowBackground),
    tg(S::BubbleIcebergDetect),
    dd(S::BubbleBigVolumeMark),
    dd(S::BubbleRulerMode),
    tg(S::BubbleShortenVolumes),
    tg(S::BubbleVolumeInMoney),
    tg(S::BubbleVolumeAlignRight),
    tg(S::BubbleShortenPriceZeros)};

constexpr std::array kBubbleTicks = {
    cap("РАЗМЕР И ФОРМА"),
    st(S::BubblePrintRadiusLarge),
    st(S::BubblePrintRadiusMedium),
    st(S::BubblePrintRadiusSmall),
    dd(S::BubbleScale),
    cap("СКЛЕЙКА"),
    tg(S::BubblePrintAggregate),
    st(S::BubblePrintAggregateMs),
    dd(S::BubblePrintMarker),
    tg(S::BubblePrintMergeSmall),
    cap("ДВИЖЕНИЕ ЛЕНТЫ"),
    st(S::BubblePrintDistance),
    st(S::BubblePrintTickMs),
    tg(S::BubblePrintDrift),
    tg(S::BubbleNotificationRibbon),
    cap("ФИЛЬТРЫ И ЦИФРЫ"),
    st(S::BubblePrintMinQty),
    st(S::BubblePrintMinUsd),
    st(S::BubblePrintLabelMinQty),
    st(S::BubblePrintLabelMinUsd),
    st(S::BubblePrintDeleteMinQty),
    st(S::BubblePrintDeleteMinUsd),
    st(S::BubblePrintFullScale),
    tg(S::BubblePrintNumbers),
    tg(S::BubblePrintDimFiltered),
    st(S::BubblePrintNumbersFrom),
    st(S::BubblePrintBigQty),
    dd(S::BubblePrintStyle),
    st(S::BubblePrintLineWidth),
    cap("ПРОФИЛЬ"),
    tg(S::BubbleShowProfile),
    dd(S::BubbleProfilePeriod),
    st(S::BubbleProfileShare),
    dd(S::BubbleProfileDigits),
    tg(S::BubbleProfileDigitsInside)};

// A view of one section: the title and a span over a row table. The tables in this file are
// constants at namespace scope, so a SectionDef built from them can be copied and kept without
// owning anything.
struct SectionDef {
  std::string_view title;
  std::span<const SettingRow> rows;
};

// Section numbers are private to each kind: 3 is typography for a DOM, time for a chart. A number
// the kind does not use gives an empty title and no rows, so callers can walk one shared list of
// numbers over several kinds and skip the empty results.
SectionDef section_def(uint8_t s, PanelKind kind) {
  switch (kind) {
    case PanelKind::Dom:
      switch (s) {
        case 0: return {"Внешний вид", kDomLook};
        case 1: return {"Данные", kDomData};
        case 2: return {"Скролл и центровка", kDomScroll};
        case 3: return {"Типографика", kTypography};
        case 4: return {"Цвета панели", kDomColors};
        default: return {};
      }
    case PanelKind::Tape:
      switch (s) {
        case 0: return {"Внешний вид", kTapeLook};
        case 1: return {"Данные", kTapeData};
        case 2: return {"Разделители", kTapeSeparators};
        case 3: return {"Типографика", kTypography};
        case 4: return {"Цвета панели", kTapeColors};
        default: return {};
      }
    case PanelKind::Heatmap:
      switch (s) {
        case 0: return {"Отображение", kHeatmapView};
        case 3: return {"Типографика", kTypography};
        case 4: return {"Цвета панели", kHeatmapColors};
        default: return {};
      }
    case PanelKind::Chart:
      switch (s) {
        case 0: return {"Отображение", kChartDisplay};
        case 2: return {"Легенда", kChartLegend};
        case 3: return {"Время", kChartTime};
        case 4: return {"Типографика", kTypography};
        case 5: return {"Шкалы", kChartScales};
        case 6: return {"Холст", kChartCanvas};
        case 7: return {"Свечи", kChartCandles};
        case 8: return {"Объём", kChartVolume};
        case 9: return {"Сетка и оси", kChartAxes};
        case 10: return {"Перекрестие и последняя цена", kChartCross};
        case 11: return {"Легенда", kChartLegendColors};
        case 12: return {"Фон", kChartBackground};
        case 13: return {"Рисунки", kChartDrawingColors};
        case 14: return {"Стиль рисунков", kChartDrawings};
        case 15: return {"Кластеры", kChartFootprint};
        case 17: return {"Кластеры", kChartClusterColors};
        default: return {};
      }
    case PanelKind::BubbleDom:
      switch (s) {
        case 1: return {"Тики", kBubbleTicks};
        case 2: return {"Стакан", kBubbleBook};
        // Every number other than 1 and 2 goes to bubble_section, including the 0, 3, 4 and 16
        // that the bubble tabs list. A new bubble section is therefore added there, not in this
        // switch.
        default: {
          const BubbleSection b = bubble_section(s);
          return {b.title, b.rows};
        }
      }
    case PanelKind::Trading:
      switch (s) {
        case 0: return {"Защита", kTradingProtection};
        case 3: return {"Типографика", kTypography};
        default: return {};
      }
    default: return {};
  }
}

// Shared by the kinds with plain tabs. Not each of them fills all five: the heatmap has 0, 3 and 4
// and trading has 0 and 3, and the remaining numbers come back from section_def as empty sections.
constexpr std::array<uint8_t, 5> kGeneralSections = {0, 1, 2, 3, 4};
// The numbers are keys into the chart branch of section_def and their order here is the order on
// the tab. Titles do not identify a section: 2 and 11 are both "Легенда", 15 and 17 both
// "Кластеры", the first of each pair holding settings and the second colours.
constexpr std::array<uint8_t, 4> kChartSections = {0, 2, 3, 15};
constexpr std::array<uint8_t, 1> kScalesSections = {5};
constexpr std::array<uint8_t, 2> kCanvasSections = {6, 4};
constexpr std::array<uint8_t, 8> kColorsSections = {7, 8, 9, 10, 11, 12, 13, 17};
constexpr std::array<uint8_t, 1> kDrawingsSections = {14};
constexpr std::array<uint8_t, 1> kTradingSections = {16};
constexpr std::array<uint8_t, 1> kBookSections = {2};
constexpr std::array<uint8_t, 1> kTicksSections = {1};
constexpr std::array<uint8_t, 1> kClustersSections = {0};
constexpr std::array<uint8_t, 2> kCommonSections = {3, 4};

// ---- step rules ----

constexpr std::array kStepRules = {
    StepRule{S::DomRowPadding, 1, 0, 32},
    StepRule{S::DomRowHoverAlpha, 1, 0, 255},
    StepRule{S::DomRowHoverAnimMs, 1, 0, 5000},
    StepRule{S::DomMidLineWidth, 1, 1, 3},
    StepRule{S::DomDigitsAfterDecimal, 1, 0, 4},
    StepRule{S::TapeDigitsAfterDecimal, 1, 0, 4},
    StepRule{S::DomScrollFastMultiplier, 1, 2, 1000},
    StepRule{S::DomAutoCenterDelaySec, 1, 0, 3600},
    StepRule{S::TapeBarAlpha, 1, 0, 255},
    StepRule{S::TapeLargeTradeAlpha, 1, 0, 255},
    StepRule{S::TapeLargeTradeQty, 1, 0, 1000000},
    StepRule{S::TapeMinQtyFilter, 1, 0, 1000000},
    StepRule{S::TapeAggregateWindowMs, 1, 0, 60000},
    StepRule{S::TapeTimeSeparatorSec, 1, 0, 3600},
    StepRule{S::ChartVisibleCandles, 10, 8, 600},
    StepRule{S::ChartBodyWidth, 1, 0, 90},
    StepRule{S::ChartPriceAxisWidth, 4, 40, 160, false, true},
    StepRule{S::ChartMarginTop, 1, 0, 50},
    StepRule{S::ChartMarginBottom, 1, 0, 50},
    StepRule{S::ChartCrosshairWidth, 1, 1, 3, false, true},
    StepRule{S::ChartDrawingFill, 5, 0, 100, false, true},
    StepRule{S::ChartFootprintScale, 1, 0, 100, false, true},
    StepRule{S::ChartFootprintValueArea, 1, 1, 100, false, true},
    StepRule{S::ChartFootprintImbalance, 10, 100, 1000, false, true},
    StepRule{S::ChartFootprintFilter, 100, 0, 1000000},
    StepRule{S::ChartFootprintMinDifference, 10, 0, 1000000},
    StepRule{S::HeatmapVisible, 10, 8, 400},
    StepRule{S::HeatmapPercentile, 1, 50, 100},
    StepRule{S::HeatmapPriceGroup, 1, 1, 100},
    StepRule{S::HeatmapMinOpacity, 1, 0, 95},
    StepRule{S::HeatmapMaxOpacity, 1, 10, 100},
    StepRule{S::TradingSlPct, 0.1, 0, 50, settings::kProtectionDecimals},
    StepRule{S::TradingTpPct, 0.1, 0, 50, settings::kProtectionDecimals},
    StepRule{S::TradingBreakevenPct, 0.1, 0, 50, settings::kProtectionDecimals},
    StepRule{S::TradingTrailingPct, 0.1, 0, 50, settings::kProtectionDecimals},
    StepRule{S::BubbleAutoCenterDelay, 1, 0, 3600, false, true},
    StepRule{S::BubbleFastScroll, 1, 1, 20, false, true},
    StepRule{S::BubbleLevelLineMinor, 1, 0, 1000, false, true},
    StepRule{S::BubbleLevelLineMajor, 1, 0, 1000, false, true},
    StepRule{S::BubbleWorkBlockH, 20, 0, 400},
    StepRule{S::BubbleBigVolume1Lots, 1, 0, 1000000, false, true},
    StepRule{S::BubbleBigVolume2Lots, 1, 0, 1000000, false, true},
    StepRule{S::BubbleBigVolume1Usd, 1, 0, 1000000000, false, true},
    StepRule{S::BubbleBigVolume2Usd, 1, 0, 1000000000, false, true},
    StepRule{S::BubbleLadderFullScale, 1, 0, 1000000000, false, true},
    StepRule{S::BubbleLadderMinVisible, 1, 0, 1000000000, false, true},
    StepRule{S::BubbleIcebergMinVisible, 1, 0, 1000000000, false, true},
    StepRule{S::BubbleIcebergMultiple, 1, 1, 100, false, true},
    StepRule{S::BubblePrintRadiusLarge, 1, 2, 40, false, true},
    StepRule{S::BubblePrintRadiusMedium, 1, 2, 40, false, true},
    StepRule{S::BubblePrintRadiusSmall, 1, 2, 40, false, true},
    StepRule{S::BubblePrintAggregateMs, 10, 0, 1000},
    StepRule{S::BubblePrintDistance, 1, -20, 40, false, true},
    StepRule{S::BubblePrintTickMs, 50, 50, 10000, false, true},
    StepRule{S::BubblePrintMinQty, 10, 0, 4294967295.0},
    StepRule{S::BubblePrintLabelMinQty, 10, 0, 4294967295.0},
    StepRule{S::BubblePrintDeleteMinQty, 10, 0, 4294967295.0},
    StepRule{S::BubblePrintNumbersFrom, 10, 0, 4294967295.0},
    StepRule{S::BubblePrintBigQty, 10, 0, 4294967295.0},
    StepRule{S::BubblePrintMinUsd, 100, 0, 9223372036854775807.0},
    StepRule{S::BubblePrintLabelMinUsd, 100, 0, 9223372036854775807.0},
    StepRule{S::BubblePrintDeleteMinUsd, 100, 0, 9223372036854775807.0},
    StepRule{S::BubblePrintFullScale, 500, 0, 4294967295.0},
    StepRule{S::BubblePrintLineWidth, 1, 1, 3, false, true},
    StepRule{S::BubbleProfileShare, 1, 10, 100},
    StepRule{S::ThemeRowHeight, 0.1, 5, 60, 1},
    StepRule{S::ThemeFontSizeNormal, 0.1, 5, 40, 1},
    StepRule{S::ThemeFontSizeSmall, 0.1, 5, 40, 1},
};
// Looked up by id: the steppers ask for their rule many times a frame.
const StepRule* step_rule(S id) {
  // Built on the first call and then only read. The bubble's rules go in first and kStepRules
  // second, so where both name an id the entry in kStepRules wins. 256 slots cover any id that
  // fits in a byte, which keeps the lookup free of a range check; an id without a rule yields
  // null.
  static const std::array<const StepRule*, 256> table = [] {
    std::array<const StepRule*, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = bubble_step_rule(static_cast<S>(i));
    for (const auto& r : kStepRules) t[static_cast<uint8_t>(r.id)] = &r;
    return t;
  }();
  return table[static_cast<uint8_t>(id)];
}

// The number of grid points in one unit: 1, 10 or 100. More than two decimals are treated as two,
// so a rule asking for 3 would still be rounded to hundredths.
double grid_scale(uint8_t decimals) { return decimals >= 2 ? 100 : decimals == 1 ? 10 : 1; }

// Rounding through an integer count of grid points removes the drift of repeated 0.1 steps:
// 0.30000000000000004 with one decimal becomes 3 and then 0.3. The saturating conversion keeps
// very large products, such as those near the top of the money filters, from overflowing the
// integer.
double round_to_grid(double v, uint8_t decimals) {
  const double k = grid_scale(decimals);
  return static_cast<double>(saturating_round<int64_t>(v * k)) / k;
}

// Fractions edited in whole percent.
bool is_opacity(S id) { return id == S::HeatmapMinOpacity || id == S::HeatmapMaxOpacity || id == S::BubbleProfileShare; }

// ---- choices ----

constexpr std::array<uint64_t, 7> kIntervals = {60, 300, 900, 1800, 3600, 14400, 86400};
// Positions in these value tables are what a dropdown hands to setting_edit_from_choice, and
// chart_choices writes the matching captions as a separate literal list. Reordering or extending
// one without the other would store a different value than the entry the user picked.
constexpr std::array<float, 6> kDrawingWidths = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f};
// The 0 at the end is the entry without a limit, at position 4. Position 5 in the dropdown is the
// custom entry and has no value here.
constexpr std::array<uint32_t, 5> kRetentions = {150, 300, 600, 1440, 0};
constexpr std::array<uint64_t, 4> kBuckets = {1, 5, 15, 60};
// Position 0 is the automatic depth, not a depth of zero rows; bubble_choices starts its search
// for the nearest entry at position 1 for that reason.
constexpr std::array<uint32_t, 6> kFixedDepths = {0, 20, 50, 100, 500, 1000};

// The volume block's height as shown: 60..400 truncated, 0 (automatic) for anything else.
double work_block_shown(double v) { return std::isfinite(v) && v > 0 ? std::trunc(std::clamp(v, 60.0, 400.0)) : 0; }

// The heatmap's own snap of a bucket length.
uint64_t snap_bucket(uint64_t b) { return model::heatmap_snap_resolution(b); }

// The colour slot of a draft: a plain colour (always present) or an optional one.
struct SlotRef {
  // At most one of the two pointers is set. Both null means the draft's kind has no such slot, and
  // callers have to test for that before they dereference either.
  settings::Rgba* plain = nullptr;
  std::optional<settings::Rgba>* optional = nullptr;
};
// Finds where a colour slot is stored in the draft. The pointers go straight into `d`, so they
// hold only while the draft lives and keeps the same alternative; assigning another kind to it
// leaves them dangling.
SlotRef slot_ref(SettingsDraft& d, C slot) {
  if (auto* p = std::get_if<settings::DomPanelSettings>(&d)) {
    auto& c = p->colors;
    switch (slot) {
      case C::DomBid: return {&c.bid};
      case C::DomBidBar: return {&c.bid_bar};
      case C::DomAsk: return {&c.ask};
      case C::DomAskBar: return {&c.ask_bar};
      case C::DomMid: return {&c.mid};
      case C::DomTradeBuy: return {&c.trade_buy};
      case C::DomTradeSell: return {&c.trade_sell};
      case C::DomTextPrimary: return {&c.text_primary};
      case C::DomTextSecondary: return {&c.text_secondary};
      case C::DomTextMuted: return {&c.text_muted};
      // The slots from here on are optional, and an empty one means no colour of its own. They
      // fill the second member, hence the leading nullptr; the ten above are plain and always hold
      // a colour.
      case C::DomMarked: return {nullptr, &c.marked};
      case C::DomBars: return {nullptr, &c.bars};
      case C::DomClearBar: return {nullptr, &c.clear_bar};
      case C::DomHeaderText: return {nullptr, &c.header_text};
      default: return {};
    }
  }
  if (auto* p = std::get_if<settings::TapePanelSettings>(&d)) {
    auto& c = p->colors;
    switch (slot) {
      case C::TapeBuy: return {&c.buy};
      case C::TapeSell: return {&c.sell};
      case C::TapeTextPrimary: return {&c.text_primary};
      case C::TapeTextSecondary: return {&c.text_secondary};
      case C::TapeTextMuted: return {&c.text_muted};
      // The one tape slot stored outside the colour block, and the only optional one, so it alone
      // can be cleared to no colour.
      case C::TapeAlternate: return {nullptr, &p->tape.alternate_background};
      default: return {};
    }
  }
  if (auto* p = std::get_if<settings::ChartPanelSettings>(&d)) {
    auto& c = p->chart.colors;
    // Indexed by distance from ChartCandleUp, so these 25 addresses must stay in the order of the
    // chart's enumerators in ColorSettingId. A colour inserted in the enum but not here would
    // shift each later slot onto its neighbour's field.
    std::optional<settings::Rgba>* slots[] = {
        &c.candle_up,       &c.candle_down,      &c.candle_wick,   &c.candle_border,  &c.volume_up,
        &c.volume_down,     &c.grid,             &c.axis_line,     &c.axis_text,      &c.crosshair,
        &c.last_up,         &c.last_down,        &c.legend_text,   &c.legend_bg,      &c.plot_bg,
        &c.watermark,       &c.drawing_default,  &c.drawing_selected, &c.footprint_buy, &c.footprint_sell,
        &c.footprint_heat,  &c.footprint_poc,    &c.footprint_va,  &c.imbalance,      &c.muted};
    // For a slot before ChartCandleUp the unsigned subtraction wraps to a huge number. The
    // explicit comparison together with the size check rejects such slots as well as those past
    // the last chart colour.
    const auto i = static_cast<size_t>(slot) - static_cast<size_t>(C::ChartCandleUp);
    if (slot >= C::ChartCandleUp && i < std::size(slots)) return {nullptr, slots[i]};
    return {};
  }
  if (auto* p = std::get_if<settings::BubbleDomPanelSettings>(&d)) {
    if (auto* field = bubble_color_field(p->bubble_dom, slot)) return {nullptr, field};
    return {};
  }
  if (auto* p = std::get_if<settings::HeatmapPanelSettings>(&d)) {
    if (slot == C::HeatmapBuy) return {nullptr, &p->heatmap.buy_color};
    if (slot == C::HeatmapSell) return {nullptr, &p->heatmap.sell_color};
  }
  return {};
}

// A kind's settings (rows other than swatches and captions) and colour slots, in table order;
// built once, since the change lists walk them every frame.
struct KindIds {
  // Both spans look into the static lists of kind_id_lists and stay valid for the rest of the
  // program, so the struct is cheap to return by value each frame.
  std::span<const SettingId> settings;
  std::span<const uint8_t> colors;
};
KindIds kind_id_lists(PanelKind kind) {
  struct Lists {
    std::vector<SettingId> settings;
    std::vector<uint8_t> colors;
  };
  // Indexed by the numeric value of PanelKind, so the array size must cover each kind that has
  // settings. A kind numbered 6 or higher gets empty lists, and its drafts would then never report
  // a change.
  static const std::array<Lists, 6> lists = [] {
    std::array<Lists, 6> out;
    for (size_t k = 0; k < out.size(); ++k) {
      const auto kk = static_cast<PanelKind>(k);
      // Tries each section number below kSectionCount and relies on section_def returning no rows
      // for unused ones. A section numbered at or above that constant would be shown but left out
      // of the change lists.
      for (uint8_t s = 0; s < kSectionCount; ++s)
        for (const SettingRow& r : section_def(s, kk).rows) {
          // Row ids come from two separate numberings, so the control decides which list an id
          // belongs to. Mixing them up would compare an unrelated setting that happens to share
          // the number.
          if (r.control == Control::Swatch) out[k].colors.push_back(r.id);
          else if (r.control != Control::Caption) out[k].settings.push_back(static_cast<S>(r.id));
        }
      // The alternate background has no row: the tape's "Фон через строку" swatch edits it.
      if (kk == PanelKind::Tape) out[k].settings.push_back(S::TapeAlternateBackground);
    }
    return out;
  }();
  const auto k = static_cast<size_t>(kind);
  if (k >= lists.size()) return {};
  return {lists[k].settings, lists[k].colors};
}

// The stored values of one setting in two drafts of one kind are the same (two NaNs are);
// none when either has no such field.
std::optional<bool> same_stored(const Field& a, const Field& b) {
  // A missing field or two different types is "not comparable" rather than "different".
  // changed_settings tests the result against false, and an empty optional is not equal to false,
  // so such settings are not reported.
  if (a.type == Field::Type::None || b.type != a.type) return std::nullopt;
  switch (a.type) {
    case Field::Type::Flag: return *static_cast<bool*>(a.p) == *static_cast<bool*>(b.p);
    case Field::Type::Period:
      return *static_cast<std::optional<uint64_t>*>(a.p) == *static_cast<std::optional<uint64_t>*>(b.p);
    case Field::Type::Color:
      return *static_cast<std::optional<settings::Rgba>*>(a.p) == *static_cast<std::optional<settings::Rgba>*>(b.p);
    default: {
      // Numbers are compared exactly; the protection percentages, which need a tolerance, are
      // handled in changed_settings before this is reached. NaN differs from itself under ==, so
      // without the second test a stored NaN would show as changed forever.
      const double x = field_number(a), y = field_number(b);
      return x == y || (std::isnan(x) && std::isnan(y));
    }
  }
}

}  // namespace

// ---- tabs ----

std::string_view settings_tab_title(SettingsTab tab) {
  // The enum value is the index into kTabTitles, so the titles must keep the order of SettingsTab.
  // A value past the table gives an empty title instead of reading outside it.
  const auto i = static_cast<size_t>(tab);
  return i < kTabTitles.size() ? kTabTitles[i] : std::string_view{};
}

std::span<const SettingsTab> settings_tab_list(PanelKind kind) {
  if (kind == PanelKind::Chart) return kChartTabs;
  if (kind == PanelKind::BubbleDom) return kBubbleTabs;
  return kPlainTabs;
}

// The tab selected when the window opens for a kind. It must be one of settings_tab_list for the
// same kind: the chart, heatmap, trading and bubble DOM name theirs, and the rest start on the
// columns.
SettingsTab settings_tab_initial(PanelKind kind) {
  switch (kind) {
    case PanelKind::Chart: return SettingsTab::Chart;
    case PanelKind::Heatmap:
    case PanelKind::Trading: return SettingsTab::General;
    case PanelKind::BubbleDom: return SettingsTab::Book;
    default: return SettingsTab::Columns;
  }
}

std::vector<std::string> settings_tabs_for_kind(PanelKind kind) {
  std::vector<std::string> out;
  for (SettingsTab t : settings_tab_list(kind)) out.emplace_back(settings_tab_title(t));
  return out;
}

// The position of a tab within the list it belongs to. The DOM stands for all kinds with plain
// tabs. Templates occurs in all three lists, so it is accepted only from the DOM's and gives 2,
// not the chart's 6 or the bubble's 5. A tab found nowhere gives 0.
size_t settings_tab_home(SettingsTab tab) {
  for (PanelKind k : {PanelKind::Dom, PanelKind::Chart, PanelKind::BubbleDom}) {
    const auto list = settings_tab_list(k);
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == tab && (tab != SettingsTab::Templates || k == PanelKind::Dom)) return i;
  }
  return 0;
}

// ---- draft ----

std::optional<SettingsDraft> panel_settings_snapshot(const model::PanelState& panel, const settings::Settings& s,
                                                     const std::optional<settings::BubbleDomPanelSettings>& bubble) {
  // Makes the draft the window edits, as a value separate from the panel, so nothing reaches the
  // panel until panel_settings_replace is called with it.
  switch (panel.kind) {
    case PanelKind::Dom: return SettingsDraft{model::effective_dom_settings(panel, s)};
    case PanelKind::Tape: return SettingsDraft{model::effective_tape_settings(panel, s)};
    case PanelKind::Chart: return SettingsDraft{model::effective_chart_settings(panel, s)};
    case PanelKind::Heatmap: return SettingsDraft{model::effective_heatmap_settings(panel, s)};
    case PanelKind::BubbleDom:
      // The bubble DOM's settings are not derived from the panel and the global settings here: the
      // caller has to bring them. Without them there is no draft, the same answer as for a kind
      // that has no settings window.
      if (!bubble) return std::nullopt;
      // The alternative is chosen by position, so BubbleDomPanelSettings has to remain the fifth
      // type of the SettingsDraft variant.
      return SettingsDraft{std::in_place_index<4>, *bubble};
    case PanelKind::Trading: return SettingsDraft{model::effective_trading_settings(panel, s)};
    default: return std::nullopt;
  }
}

bool panel_settings_replace(model::PanelState& panel, const SettingsDraft& draft) {
  // Guards against a draft that outlived a change of the panel's kind: it is refused with false
  // and the panel is left untouched.
  if (panel.kind != draft_kind(draft)) return false;
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        // The stored type picks the destination, one member of the panel for each kind, and only
        // that member is written. The last branch has no test and takes whatever is left, which is
        // the trading record; a type added to the variant needs its own branch before it.
        if constexpr (std::is_same_v<R, settings::DomPanelSettings>) panel.dom_settings = r;
        else if constexpr (std::is_same_v<R, settings::TapePanelSettings>) panel.tape_settings = r;
        else if constexpr (std::is_same_v<R, settings::ChartPanelSettings>) panel.chart_settings = r;
        else if constexpr (std::is_same_v<R, settings::HeatmapPanelSettings>) panel.heatmap_settings = r;
        else if constexpr (std::is_same_v<R, settings::BubbleDomPanelSettings>) panel.bubble_dom_settings = r;
        else panel.trading_settings = r;
      },
      draft);
  return true;
}

// ---- rows ----

std::string_view general_tab_section_titles(uint8_t section, PanelKind kind) { return section_def(section, kind).title; }
std::span<const SettingRow> general_tab_section_row_list(uint8_t section, PanelKind kind) {
  return section_def(section, kind).rows;
}
size_t general_tab_section_rows(uint8_t section, PanelKind kind) { return section_def(section, kind).rows.size(); }

// The sections a tab stacks, in drawing order. Indicators has none because its content is not made
// of setting rows. Columns and Templates fall into the default and get the general sections, so a
// non-empty result does not by itself mean the tab draws them.
std::span<const uint8_t> tab_sections(SettingsTab tab) {
  switch (tab) {
    case T::Chart: return kChartSections;
    case T::Scales: return kScalesSections;
    case T::Canvas: return kCanvasSections;
    case T::Colors: return kColorsSections;
    case T::Drawings: return kDrawingsSections;
    case T::Indicators: return {};
    case T::Trading: return kTradingSections;
    case T::Book: return kBookSections;
    case T::Ticks: return kTicksSections;
    case T::Clusters: return kClustersSections;
    case T::Common: return kCommonSections;
    default: return kGeneralSections;
  }
}

// Returns a copy, so the caller may keep or change it; the change lists read it in table order,
// which makes their results come out in that order too.
std::vector<SettingId> kind_setting_ids(PanelKind kind) {
  const auto ids = kind_id_lists(kind).settings;
  return {ids.begin(), ids.end()};
}

std::string_view row_label(const SettingRow& row) {
  // A caption written in the row table wins over the general name of the setting. Swatches depend
  // on it, because their id counts colour slots and has no meaning for setting_label.
  if (!row.label.empty()) return row.label;
  return kit::setting_label(row.id);
}

// ---- edits ----

std::optional<bool> setting_flag(const SettingsDraft& d, SettingId id) {
  const Field f = field_of(d, id);
  if (f.type != Field::Type::Flag) return std::nullopt;
  return *static_cast<bool*>(f.p);
}

// Only describes the opposite of the stored flag; the draft changes when the result is passed to
// apply_setting_edit. Nothing is returned for a setting that is not a flag or that this kind of
// draft lacks.
std::optional<SettingEdit> setting_toggle_edit(const SettingsDraft& d, SettingId id) {
  auto v = setting_flag(d, id);
  if (!v) return std::nullopt;
  SettingEdit e{id, SettingEdit::Kind::Flag, false, 0, std::nullopt, std::nullopt};
  e.flag = !*v;
  return e;
}

// Turns a dropdown position into the value to store. For most enumerations the position is the
// value itself, and the limits equal the number of entries that setting_choices offers. For others
// the value comes from a table: position 2 of ChartIntervalSec gives 900 seconds. A position past
// the list gives no edit.
std::optional<SettingEdit> setting_edit_from_choice(SettingId id, size_t position) {
  auto number = [&](double v) { return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt}; };
  switch (id) {
    case S::DomRowHoverMode: return position < 4 ? std::optional{number(position)} : std::nullopt;
    case S::DomGroupPriceDisplay:
    case S::DomVolumeDisplay:
    case S::TapeVolumeDisplay: return position < 3 ? std::optional{number(position)} : std::nullopt;
    case S::TapeBarDirection:
    case S::TapeFilterMode: return position < 2 ? std::optional{number(position)} : std::nullopt;
    case S::TradingProtectionPreset: return number(static_cast<double>(position));
    case S::TapePeriodSec: {
      SettingEdit e{id, SettingEdit::Kind::Period, false, 0, std::nullopt, std::nullopt};
      // Position 0 leaves the period empty, which is the entry without a fixed length, and the
      // choices proper start at 1. A position past the list also ends up empty here, while
      // BubbleProfilePeriod below refuses it.
      if (position >= 1 && position <= kPeriodChoices.size()) e.period = kPeriodChoices[position - 1];
      return e;
    }
    case S::ChartType: return position < 5 ? std::optional{number(position)} : std::nullopt;
    case S::ChartTimeFormat:
    case S::ChartGridStyle: return position < 2 ? std::optional{number(position)} : std::nullopt;
    case S::ChartPriceScale:
    case S::ChartCrosshairStyle:
    case S::ChartDrawingLine: return position < 3 ? std::optional{number(position)} : std::nullopt;
    case S::ChartFootprintContent: return position < 9 ? std::optional{number(position)} : std::nullopt;
    case S::ChartFootprintMode: return position < 7 ? std::optional{number(position)} : std::nullopt;
    case S::ChartFootprintScheme: return position < 8 ? std::optional{number(position)} : std::nullopt;
    case S::ChartIntervalSec:
      return position < kIntervals.size() ? std::optional{number(static_cast<double>(kIntervals[position]))}
                                          : std::nullopt;
    case S::ChartDrawingWidth:
      return position < kDrawingWidths.size() ? std::optional{number(kDrawingWidths[position])} : std::nullopt;
    case S::ChartFootprintRetention:  // the last entry opens the typed entry instead
      return position < kRetentions.size() ? std::optional{number(kRetentions[position])} : std::nullopt;
    case S::HeatmapBucketSec:
      return position < kBuckets.size() ? std::optional{number(static_cast<double>(kBuckets[position]))}
                                        : std::nullopt;
    case S::BubblePriceSide:
    case S::BubbleCenterMethod:
    case S::BubbleBigVolumeUnit:
    case S::BubbleBigVolumeMark: return position < 2 ? std::optional{number(position)} : std::nullopt;
    case S::BubbleOrderRuler:
    case S::BubbleRulerMode:
    case S::BubblePrintStyle:
    case S::BubbleProfileDigits: return position < 3 ? std::optional{number(position)} : std::nullopt;
    case S::BubblePrintMarker: return position < 2 ? std::optional{number(position)} : std::nullopt;
    // The first entry is the square-root scale, stored as 1.
    case S::BubbleScale: return position < 2 ? std::optional{number(position == 0 ? 1 : 0)} : std::nullopt;
    case S::BubbleProfilePeriod: {
      if (position > kPeriodChoices.size()) return std::nullopt;
      SettingEdit e{id, SettingEdit::Kind::Period, false, 0, std::nullopt, std::nullopt};
      if (position >= 1) e.period = kPeriodChoices[position - 1];
      return e;
    }
    case S::BubbleFixedDepth:
      // Positions follow the captions in bubble_choices: 0 stores 0 for automatic and 2 stores 50
      // rows.
      return position < kFixedDepths.size() ? std::optional{number(kFixedDepths[position])} : std::nullopt;
    default: return bubble_edit_from_choice(id, position).value_or(std::nullopt);
  }
}

// The number a stepper shows and starts from, in edit units, which may differ from the stored one:
// fractions become whole percent and broken values become defaults. None means the setting has no
// stepper or the draft has no such field. setting_edit_step and stepper_value both build on it, so
// the display and the step agree on the start.
std::optional<double> numeric_setting_value(const SettingsDraft& d, SettingId id) {
  const StepRule* rule = step_rule(id);
  if (!rule && id != S::ChartFootprintRetention) return std::nullopt;
  // A trading draft without an active template has no percentage field but still shows 0, so the
  // row stays in place. The callers that write must check the field themselves, since a value here
  // is no proof that there is somewhere to store it. The range test needs the four percentages to
  // stay adjacent in SettingId.
  if (std::holds_alternative<settings::TradingPanelSettings>(d) && id >= S::TradingSlPct &&
      id <= S::TradingTrailingPct) {
    const Field f = field_of(d, id);
    return f.type == Field::Type::None ? 0.0 : field_number(f);
  }
  const Field f = field_of(d, id);
  if (f.type == Field::Type::None) return std::nullopt;
  const double v = field_number(f);
  if (id == S::ChartFootprintRetention) return v;
  if (id == S::BubbleWorkBlockH) return work_block_shown(v);
  // Stored as a fraction, edited in percent: 0.25 shows as 25, and 0.02 is first raised to 0.1 and
  // shows as 10. The result is already a percentage, which is the unit of the step rule's 10..100
  // range.
  if (id == S::BubbleProfileShare) return std::isfinite(v) ? std::clamp(v, 0.1, 1.0) * 100 : 55.0;
  // Radii and the print distance that are not numbers show their defaults.
  if (!std::isfinite(v)) {
    if (id == S::BubblePrintRadiusLarge) return 11.0;
    if (id == S::BubblePrintRadiusMedium) return 7.0;
    if (id == S::BubblePrintRadiusSmall) return 4.0;
    if (id == S::BubblePrintDistance) return -3.0;
  }
  if (id == S::HeatmapMinOpacity) return std::isfinite(v) ? std::clamp(v, 0.0, 0.95) * 100 : 15.0;
  if (id == S::HeatmapMaxOpacity) return std::isfinite(v) ? std::clamp(v, 0.1, 1.0) * 100 : 100.0;
  if (id == S::HeatmapPercentile && !std::isfinite(v)) return 0.0;
  // Only rules with clamp_start hide an out-of-range stored value. A crosshair width stored as 9
  // shows as 3, and "−" goes to 2. Without the flag the stored value is shown as it is and only
  // the result of a step is held to the range.
  if (rule && rule->clamp_start) return std::clamp(v, rule->lo, rule->hi);
  return v;
}

// Computes the edit for `steps` presses, negative for "−", without touching the draft. The special
// settings are taken first because their scale is not a plain grid: footprint seconds, lot sizes,
// the work block height and the footprint column width. What remains follows the step rule.
std::optional<SettingEdit> setting_edit_step(const SettingsDraft& d, SettingId id, double steps) {
  const auto* bubble = std::get_if<settings::BubbleDomPanelSettings>(&d);
  if (id == S::BubbleFootprintSec) return bubble ? bubble_footprint_step(bubble->bubble_dom, steps) : std::nullopt;
  if (bubble_is_lot(id)) return bubble_lot_edit(d, id, steps, 0, std::nullopt);
  const StepRule* rule = step_rule(id);
  auto cur = numeric_setting_value(d, id);
  if (!rule || !cur || !std::isfinite(steps)) return std::nullopt;
  // Needed because numeric_setting_value answers 0 for a missing protection template; without this
  // check the press would produce an edit with no field behind it.
  if (std::holds_alternative<settings::TradingPanelSettings>(d) && field_of(d, id).type == Field::Type::None)
    return std::nullopt;  // no template to write into
  if (id == S::BubbleWorkBlockH) {
    // From off (0) the steps start at 120; below 60 the block is off again.
    const double from = *cur > 0 ? std::round(*cur) : 120;
    // One "+" from off gives 120 + 20 = 140. One "−" from 60 gives 40, which is below the smallest
    // height drawn, so 0 is stored and the block is off. Anything above 400 is held there.
    const double v = std::round(from + 20 * steps);
    return SettingEdit{id, SettingEdit::Kind::Number, false, v < 60 ? 0 : std::min(v, 400.0), std::nullopt, std::nullopt};
  }
  if (id == S::BubbleFootprintColPx && std::isfinite(*cur)) {
    // 1..23 px are stored as 24: a step from 24 down goes to automatic (0), from 0 up to 24.
    const double v = std::clamp(std::round(*cur) + steps, 0.0, 200.0);
    // Traced: 24 with one "−" is 23, inside the unused gap, and the negative direction sends it to
    // 0. From 0 one "+" is 1, and the positive direction lifts it to 24. Without looking at the
    // sign one of the two moves would get stuck at the edge of the gap.
    return SettingEdit{id, SettingEdit::Kind::Number, false, v <= 0 ? 0 : v < 24 ? (steps > 0 ? 24 : 0) : v,
                       std::nullopt, std::nullopt};
  }
  // A start that is not finite starts from the bottom of the range.
  const double start = std::isfinite(*cur) ? round_to_grid(*cur, rule->decimals) : rule->lo;
  // The start is rounded before the step and the sum after it. A row height stored as 18.26 starts
  // at 18.3 and one "+" gives 18.4. The upper end is asked from step_high, which sees the draft,
  // so it can differ from the rule's own limit; the lower end is the rule's.
  const double v =
      round_to_grid(std::clamp(start + steps * rule->step, rule->lo, step_high(d, id, rule->hi)), rule->decimals);
  return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt};
}

// Turns a typed number into an edit, or nothing when it is not finite or the setting takes no
// number. `typed` is in the units the stepper shows, so percent for the fractions;
// apply_setting_edit divides by 100 later.
std::optional<SettingEdit> setting_edit_from_typed(const SettingsDraft& d, SettingId id, double typed) {
  if (!std::isfinite(typed)) return std::nullopt;
  if (bubble_is_lot(id)) return bubble_lot_edit(d, id, std::nullopt, typed, std::nullopt);
  // Handled before the rule lookup because this setting has no step rule. A typed 0 stays 0 and
  // means no limit, and -5 becomes 10. A typed 5 passes through as 5 and is raised to 10 when
  // apply_setting_edit writes it.
  if (id == S::ChartFootprintRetention) {
    if (field_of(d, id).type == Field::Type::None) return std::nullopt;
    // A negative retention would read as "no limit": it is held to the shortest one instead.
    const double v = typed < 0 ? 10 : std::min(std::round(typed), 4294967295.0);
    return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt};
  }
  const StepRule* rule = step_rule(id);
  if (!rule || !numeric_setting_value(d, id)) return std::nullopt;
  if (id == S::BubbleWorkBlockH) {
    // Below 60 turns the block off, the same threshold as in the steps and in apply_setting_edit.
    // The test comes before rounding, so 59.7 gives 0 and not 60.
    const double v = typed < 60 ? 0 : std::min(std::round(typed), 400.0);
    return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt};
  }
  // The typed value lands on the grid, within the range: the step rule applied to it directly
  // (counting steps from a stored value off the grid would shift it).
  const double v = round_to_grid(std::clamp(typed, rule->lo, step_high(d, id, rule->hi)), rule->decimals);
  // For a trading draft without a template the earlier check passes, because the value reads as 0.
  // This one looks for the field itself and stops the edit.
  if (field_of(d, id).type == Field::Type::None) return std::nullopt;
  return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt};
}

// The limits the typed entry accepts, kept in step with what setting_edit_from_typed and
// apply_setting_edit do to the number. The fourth value is a single number allowed outside the
// range: 0 for the settings that can be switched off. None means the setting cannot be typed in
// this draft.
std::optional<texts::NumberRange> typed_setting_range(const SettingsDraft& d, SettingId id,
                                                      std::optional<uint8_t> lot_decimals) {
  using R = texts::NumberRange;
  if (bubble_is_lot(id)) {
    if (!std::holds_alternative<settings::BubbleDomPanelSettings>(d)) return std::nullopt;
    // Decimals default to 8 and are capped there. The smallest size accepted is one unit of the
    // last decimal: with 3 decimals the range is 0.001..1000000, so zero is not a valid lot.
    const uint8_t dec = std::min<uint8_t>(lot_decimals.value_or(8), 8);
    return R{std::pow(10.0, -static_cast<double>(dec)), 1000000, dec, std::nullopt};
  }
  if (field_of(d, id).type == Field::Type::None) return std::nullopt;
  // 0 switches these off; any other value lies in the range the setting draws with.
  if (id == S::ChartFootprintRetention) return R{10, 1440, 0, 0.0};
  const StepRule* rule = step_rule(id);
  if (!rule || !numeric_setting_value(d, id)) return std::nullopt;
  if (id == S::BubbleWorkBlockH) return R{60, 400, 0, 0.0};
  if (id == S::BubbleFootprintColPx) return R{24, 200, 0, 0.0};
  return R{rule->lo, step_high(d, id, rule->hi), rule->decimals, std::nullopt};
}

// The edit that would bring a setting back to the reference. Protection percentages are looked up
// through reference_field_of, which takes both drafts, exactly as changed_settings does; using
// another lookup here could leave a row marked as changed after its revert.
std::optional<SettingEdit> setting_revert_value(const SettingsDraft& d, const SettingsDraft& reference, SettingId id) {
  if (!trading_pct(id)) return setting_current_value(reference, id);
  const Field f = reference_field_of(d, reference, id);
  if (f.type == Field::Type::None) return std::nullopt;
  return SettingEdit{id, SettingEdit::Kind::Number, false, field_number(f), std::nullopt, std::nullopt};
}

// Reads a stored value as an edit that apply_setting_edit can write into a draft of the same kind.
// Flags, periods and colours are copied as they are, including an empty period or colour. Numbers
// are not clamped here; that happens when the edit is applied.
std::optional<SettingEdit> setting_current_value(const SettingsDraft& d, SettingId id) {
  const Field f = field_of(d, id);
  switch (f.type) {
    case Field::Type::None: return std::nullopt;
    case Field::Type::Flag: return SettingEdit{id, SettingEdit::Kind::Flag, *static_cast<bool*>(f.p), 0, std::nullopt, std::nullopt};
    case Field::Type::Period:
      return SettingEdit{id, SettingEdit::Kind::Period, false, 0, *static_cast<std::optional<uint64_t>*>(f.p), std::nullopt};
    case Field::Type::Color: {
      SettingEdit e{id, SettingEdit::Kind::Color, false, 0, std::nullopt, std::nullopt};
      e.color = *static_cast<std::optional<settings::Rgba>*>(f.p);
      return e;
    }
    default: {
      double v = field_number(f);
      // Undone by the division in apply_setting_edit, so 0.55 travels as 55 and is stored as 0.55
      // again. Each id in is_opacity needs both halves, otherwise a revert would be off by a
      // factor of 100.
      if (is_opacity(id)) v *= 100;  // edits carry whole percent
      return SettingEdit{id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt};
    }
  }
}

// The one place that writes an edit into a draft. Edits arrive from steppers, dropdowns, typed
// entries and reverts, so ranges are enforced here again whatever the source checked. An edit
// whose setting is absent from the draft, or whose kind does not fit the field, changes nothing.
void apply_setting_edit(SettingsDraft& d, const SettingEdit& e) {
  const Field f = field_of(d, e.id);
  if (f.type == Field::Type::None) return;
  if (e.kind == SettingEdit::Kind::Flag) {
    if (f.type == Field::Type::Flag) *static_cast<bool*>(f.p) = e.flag;
    return;
  }
  if (e.kind == SettingEdit::Kind::Period) {
    if (f.type == Field::Type::Period) *static_cast<std::optional<uint64_t>*>(f.p) = e.period;
    return;
  }
  if (e.kind == SettingEdit::Kind::Color) {
    if (f.type == Field::Type::Color) *static_cast<std::optional<settings::Rgba>*>(f.p) = e.color;
    return;
  }
  // A number edit must not reach a field of these three types: the pointer in the field is
  // untyped, and each type has its own branch above that casts it correctly.
  if (f.type == Field::Type::Period || f.type == Field::Type::Flag || f.type == Field::Type::Color) return;
  double v = e.number;
  // NaN has to be dropped before the limits, because std::clamp returns it unchanged. Infinities
  // may pass: a two-sided clamp turns them into the nearest bound.
  if (std::isnan(v)) return;
  // The bubble's own handler gets the number first. When it returns true the write is finished;
  // otherwise the bubble cases in the switch below apply and the value is stored at the end like
  // any other.
  if (auto* b = std::get_if<settings::BubbleDomPanelSettings>(&d); b && bubble_apply_number(b->bubble_dom, e.id, v))
    return;
  switch (e.id) {
    case S::DomRowPadding: v = std::max(v, 0.0); break;
    case S::DomMidLineWidth: v = std::clamp(v, 1.0, 3.0); break;
    case S::DomDigitsAfterDecimal:
    case S::TapeDigitsAfterDecimal: v = std::min(v, 4.0); break;
    case S::DomScrollFastMultiplier: v = std::max(v, 2.0); break;
    // For enumerations the cap is the last position of the matching dropdown: four hover modes
    // give 3, and nine footprint contents give 8. Adding an entry to a list means raising this cap
    // as well as the limit in setting_edit_from_choice, or the new entry would be stored as the
    // one before it.
    case S::DomRowHoverMode: v = std::min(v, 3.0); break;
    case S::DomGroupPriceDisplay:
    case S::DomVolumeDisplay:
    case S::TapeVolumeDisplay: v = std::min(v, 2.0); break;
    case S::TapeBarDirection:
    case S::TapeFilterMode: v = std::min(v, 1.0); break;
    case S::ChartType: v = std::min(v, 4.0); break;
    case S::ChartTimeFormat:
    case S::ChartGridStyle: v = std::min(v, 1.0); break;
    case S::ChartPriceScale:
    case S::ChartCrosshairStyle:
    case S::ChartDrawingLine: v = std::min(v, 2.0); break;
    case S::ChartFootprintContent: v = std::min(v, 8.0); break;
    case S::ChartFootprintMode: v = std::min(v, 6.0); break;
    case S::ChartFootprintScheme: v = std::min(v, 7.0); break;
    case S::ChartIntervalSec: v = std::clamp(v, 60.0, 86400.0); break;
    case S::ChartVisibleCandles: v = std::clamp(v, 8.0, 600.0); break;
    case S::ChartBodyWidth: v = std::min(v, 90.0); break;
    case S::ChartPriceAxisWidth: v = std::clamp(v, 40.0, 160.0); break;
    case S::ChartMarginTop:
    case S::ChartMarginBottom: v = std::min(v, 50.0); break;
    case S::ChartCrosshairWidth: v = v < 1 ? 1 : std::min(v, 3.0); break;
    case S::ChartDrawingWidth: v = std::clamp(v, 1.0, 6.0); break;
    case S::ChartDrawingFill:
    case S::ChartFootprintScale: v = std::min(v, 100.0); break;
    case S::ChartFootprintValueArea: v = v < 1 ? 1 : std::min(v, 100.0); break;
    case S::ChartFootprintImbalance: v = std::clamp(v, 100.0, 1000.0); break;
    case S::ChartFootprintFilter:
    case S::ChartFootprintMinDifference: v = std::min(v, 1000000.0); break;
    // 0 and below mean no limit and are stored as 0. Any positive number is held to 10..1440, so 5
    // becomes 10 instead of falling into the unlimited case.
    case S::ChartFootprintRetention: v = v <= 0 ? 0 : std::clamp(v, 10.0, 1440.0); break;
    // Rounded to a whole number of seconds and then snapped by the heatmap's own function, the
    // same one setting_choices uses to pick the selected entry, so the stored length and the list
    // agree.
    case S::HeatmapBucketSec: v = static_cast<double>(snap_bucket(saturating_round<uint64_t>(v))); break;
    case S::HeatmapVisible: v = std::clamp(v, 8.0, 400.0); break;
    case S::HeatmapPercentile: v = std::clamp(v, 50.0, 100.0); break;
    case S::HeatmapPriceGroup: v = v < 1 ? 1 : std::min(v, 100.0); break;
    // From whole percent back to the stored fraction: 15 becomes 0.15. The division comes before
    // the clamp, since the limits are fractions.
    case S::HeatmapMinOpacity: v = std::clamp(v / 100, 0.0, 0.95); break;
    case S::HeatmapMaxOpacity: v = std::clamp(v / 100, 0.1, 1.0); break;
    case S::ThemeRowHeight: v = std::clamp(v, 5.0, 60.0); break;
    case S::ThemeFontSizeNormal:
    case S::ThemeFontSizeSmall: v = std::clamp(v, 5.0, 40.0); break;
    // The protection percentages are capped by their template's unit when they are applied.
    case S::BubbleFixedDepth: v = std::min(v, 1000.0); break;
    case S::BubblePriceSide:
    case S::BubbleBigVolumeUnit:
    case S::BubbleBigVolumeMark: v = std::min(v, 1.0); break;
    // A negative number is kept apart as -1 and not raised to 0, because 0 is itself a valid
    // choice. BubblePrintStyle is treated the same way.
    case S::BubbleCenterMethod: v = v < 0 ? -1 : std::min(v, 1.0); break;
    case S::BubbleOrderRuler:
    case S::BubbleRulerMode: v = std::min(v, 2.0); break;
    case S::BubbleAutoCenterDelay: v = std::clamp(v, 0.0, 3600.0); break;
    case S::BubbleFastScroll: v = std::clamp(v, 1.0, 20.0); break;
    case S::BubbleLevelLineMinor:
    case S::BubbleLevelLineMajor: v = std::clamp(v, 0.0, 1000.0); break;
    case S::BubbleWorkBlockH: v = v < 60 ? 0 : std::min(v, 400.0); break;
    case S::BubbleBigVolume1Lots:
    case S::BubbleBigVolume2Lots: v = std::clamp(v, 0.0, 1000000.0); break;
    case S::BubbleBigVolume1Usd:
    case S::BubbleBigVolume2Usd:
    case S::BubbleLadderFullScale:
    case S::BubbleLadderMinVisible:
    case S::BubbleIcebergMinVisible: v = std::clamp(v, 0.0, 1000000000.0); break;
    case S::BubbleIcebergMultiple: v = std::clamp(v, 1.0, 100.0); break;
    case S::BubblePrintRadiusLarge:
    case S::BubblePrintRadiusMedium:
    case S::BubblePrintRadiusSmall: v = std::clamp(v, 2.0, 40.0); break;
    case S::BubbleScale:
    case S::BubblePrintMarker: v = std::min(v, 1.0); break;
    case S::BubblePrintAggregateMs: v = std::min(v, 1000.0); break;
    case S::BubblePrintDistance: v = std::clamp(v, -20.0, 40.0); break;
    case S::BubblePrintTickMs: v = std::clamp(v, 50.0, 10000.0); break;
    case S::BubblePrintStyle: v = v < 0 ? -1 : std::min(v, 2.0); break;
    case S::BubblePrintLineWidth: v = std::clamp(v, 1.0, 3.0); break;
    case S::BubbleProfileShare: v = std::clamp(v / 100, 0.1, 1.0); break;
    case S::BubbleProfileDigits: v = std::min(v, 2.0); break;
    default: break;
  }
  // Trading drafts have their own writer, so the function returns before field_set_number. The
  // edit carries the number twice, rounded as an index for choosing a template and unrounded as a
  // value for a percentage; the writer is told which setting is meant by the id.
  if (auto* t = std::get_if<settings::TradingPanelSettings>(&d)) {
    settings::TradingSettingEdit te{e.id};
    te.index = saturating_round<uint64_t>(v);
    te.value = v;
    settings::apply_trading_setting_edit(*t, te);
    return;
  }
  field_set_number(f, v);
}

// Two levels of absence: an empty outer optional means this kind of draft has no such slot, and an
// empty inner one means the slot exists but holds no colour of its own. The const_cast only serves
// to share slot_ref with the writer; the draft is read, not changed.
std::optional<std::optional<settings::Rgba>> draft_color_slot(const SettingsDraft& d, ColorSettingId slot) {
  const SlotRef r = slot_ref(const_cast<SettingsDraft&>(d), slot);
  if (r.plain) return std::optional<settings::Rgba>{*r.plain};
  if (r.optional) return *r.optional;
  return std::nullopt;
}

// Captures a slot so that apply_color_edit can restore it later. `present` is false for an
// optional slot without a colour, and the colour beside it is then only a filler value.
std::optional<ColorEdit> draft_color_slot_edit(const SettingsDraft& d, ColorSettingId slot) {
  const SlotRef r = slot_ref(const_cast<SettingsDraft&>(d), slot);
  if (r.plain) return ColorEdit{slot, true, *r.plain};
  if (r.optional) return ColorEdit{slot, r.optional->has_value(), r.optional->value_or(settings::Rgba{})};
  return std::nullopt;
}

void apply_color_edit(SettingsDraft& d, const ColorEdit& e) {
  // Bubble colours are written through their setter even though slot_ref could find the field, so
  // anything the setter does beyond the assignment is kept. An edit without a colour passes an
  // empty optional.
  if (auto* b = std::get_if<settings::BubbleDomPanelSettings>(&d)) {
    bubble_color_slot_set(b->bubble_dom, e.slot, e.present ? std::optional{e.color} : std::nullopt);
    return;
  }
  const SlotRef r = slot_ref(d, e.slot);
  // The two kinds with plain colours differ on an edit without a colour: the DOM keeps what it
  // has, the tape takes the colour the edit carries.
  if (r.plain) {
    // A plain DOM colour cannot follow the theme: an edit without a colour changes nothing.
    if (e.present || std::holds_alternative<settings::TapePanelSettings>(d)) *r.plain = e.color;
  } else if (r.optional) {
    if (e.present) *r.optional = e.color;
    else r.optional->reset();
  }
}

// Packs a setting for the stepper control, which works on integers: the number is multiplied by
// `scale`, so a row height of 18.3 becomes 183 with scale 10. When the draft has no value, the
// scale and suffix are still filled and the value stays at its default.
StepperValue stepper_value(const SettingsDraft& d, SettingId id) {
  if (bubble_is_lot(id)) return bubble_lot_stepper(d, id);
  const StepRule* rule = step_rule(id);
  auto v = numeric_setting_value(d, id);
  StepperValue out;
  if (rule) out.scale = static_cast<int64_t>(grid_scale(rule->decimals));
  // The same protection percentages can be measured in price steps instead of percent, depending
  // on the draft's template, and only the suffix shows the difference.
  if (trading_pct(id)) out.suffix = draft_in_steps(d) ? " шаг." : " %";
  // The first test takes the theme settings as everything from ThemeRowHeight on, so a setting
  // without pixels added after them in SettingId would wrongly gain this suffix.
  if (id >= S::ThemeRowHeight || id == S::BubbleClusterFont || id == S::BubblePrintFont || id == S::BubbleLadderFont)
    out.suffix = " px";
  if (!v) return out;
  double shown = *v;
  if (id == S::HeatmapPercentile) shown = std::isfinite(shown) ? std::clamp(shown, 50.0, 100.0) : 95.0;
  out.value = saturating_round<int64_t>(shown * static_cast<double>(out.scale));
  return out;
}

// ---- change detection ----

std::vector<uint8_t> changed_settings(const SettingsDraft& d, const std::optional<SettingsDraft>& reference) {
  std::vector<uint8_t> out;
  // With no reference, or one of another kind, nothing counts as changed. The check also protects
  // the comparison below, which reads the same setting from both drafts.
  if (!reference || reference->index() != d.index()) return out;
  for (SettingId id : kind_setting_ids(draft_kind(d))) {
    const Field a = field_of(d, id), b = reference_field_of(d, *reference, id);
    if (trading_pct(id) && a.type != Field::Type::None && b.type == a.type) {
      // Float noise of a typed or stepped value is no change.
      const double x = field_number(a), y = field_number(b);
      // The first half is written as "not within the tolerance" so that a NaN on one side counts
      // as a change; the second half then excludes NaN on both sides. A value reached by steps,
      // 0.1 + 0.2 against a stored 0.3, differs by about 5.6e-17 and is not reported.
      if (!(std::fabs(x - y) <= 1e-9) && !(std::isnan(x) && std::isnan(y))) out.push_back(static_cast<uint8_t>(id));
      continue;
    }
    if (same_stored(a, b) == false) out.push_back(static_cast<uint8_t>(id));
  }
  return out;
}

// Compares the slots with both levels of absence, so a slot without its own colour differs from
// one that stores a colour, even if the two would look the same on screen. The ids returned are
// colour slots and must not be mixed with those of changed_settings.
std::vector<uint8_t> changed_color_settings(const SettingsDraft& d, const std::optional<SettingsDraft>& reference) {
  std::vector<uint8_t> out;
  if (!reference || reference->index() != d.index()) return out;
  for (uint8_t id : kind_id_lists(draft_kind(d)).colors)
    if (draft_color_slot(d, static_cast<C>(id)) != draft_color_slot(*reference, static_cast<C>(id))) out.push_back(id);
  return out;
}

// ---- choices ----

// The steps of setting_choices: the list builder, then the chart's and the bubble DOM's rows.

static DropdownChoices choice_list(std::initializer_list<std::string_view> items, size_t selected) {
  // Copies the texts, so the list does not depend on the literals passed in. `selected` is stored
  // without being compared with the number of items; keeping it in range is up to the caller.
  DropdownChoices c;
  for (auto i : items) c.items.emplace_back(i);
  c.selected = selected;
  return c;
}

static std::optional<DropdownChoices> chart_choices(const Field& f, SettingId id) {
  const auto byte = [&] { return static_cast<size_t>(field_number(f)); };
  switch (id) {
    case S::ChartType: return choice_list({"Свечи", "Бары", "Линия", "Область", "Кластеры"}, byte());
    case S::ChartTimeFormat: return choice_list({"дд.мм чч:мм", "чч:мм"}, byte());
    case S::ChartPriceScale: return choice_list({"Обычная", "Логарифмическая", "Процентная"}, byte());
    case S::ChartGridStyle: return choice_list({"Линии", "Точки"}, byte());
    case S::ChartCrosshairStyle: return choice_list({"Линия", "Пунктир", "Точки"}, byte());
    case S::ChartDrawingLine: return choice_list({"Сплошная", "Пунктир", "Точки"}, byte());
    case S::ChartFootprintContent:
      return choice_list({"Объём", "Сделки", "Объём+Сделки", "Объём+Дельта", "Дельта", "Дельта (центр)", "Бид/Аск",
                   "Бид/Аск (центр)", "Нет"},
                  byte());
    case S::ChartFootprintMode:
      return choice_list({"Полная строка", "Профиль бид/аск", "Профиль объёма", "Профиль сделок", "Профиль дельты",
                   "Лестница бид/аск", "Профиль ±дельты"},
                  byte());
    case S::ChartFootprintScheme:
      return choice_list({"Сплошная", "Пропорция объёма", "Пропорция сделок", "Пропорция бид/аск", "Тепловая карта объёма",
                   "Тепловая карта сделок", "Тепловая карта дельты", "Нет"},
                  byte());
    case S::ChartIntervalSec: {
      // The inner maximum keeps 0 from reaching the snap. The snapped length is then searched in
      // kIntervals, whose order matches the captions: 900 is position 2, "15m". A length not in
      // the table leaves position 0 selected.
      const uint64_t v = texts::snap_interval_sec(std::max<uint64_t>(saturating_round<uint64_t>(field_number(f)), 1));
      size_t sel = 0;
      for (size_t i = 0; i < kIntervals.size(); ++i)
        if (kIntervals[i] == v) sel = i;
      return choice_list({"1m", "5m", "15m", "30m", "1h", "4h", "1D"}, sel);
    }
    case S::ChartDrawingWidth: {
      const double w0 = field_number(f);
      const double w = std::isfinite(w0) ? std::clamp(w0, 1.0, 6.0) : 1.5;
      size_t sel = 0;
      // Nearest entry, with a strict comparison so that a tie stays with the smaller width: 1.75
      // is 0.25 from both 1.5 and 2.0 and selects 1.5. A stored value that is not finite counts as
      // 1.5.
      for (size_t i = 1; i < kDrawingWidths.size(); ++i)
        if (std::abs(kDrawingWidths[i] - w) < std::abs(kDrawingWidths[sel] - w)) sel = i;
      return choice_list({"1.0", "1.5", "2.0", "3.0", "4.0", "6.0"}, sel);
    }
    case S::ChartFootprintRetention: {
      const uint32_t stored = saturating_round<uint32_t>(field_number(f));
      const uint32_t r = stored == 0 ? 0 : std::clamp<uint32_t>(stored, 10, 1440);
      // Starts with position 5 selected, the custom entry appended below. A stored 300 matches the
      // table and moves the selection to 1. A stored 200 matches nothing, so 5 stays and the last
      // caption becomes "Своё (200 мин)". The number is clamped first, so 5 minutes reads as 10.
      DropdownChoices c = choice_list({"150 мин", "300 мин", "600 мин", "1440 мин", "Без ограничения"}, 5);
      for (size_t i = 0; i < kRetentions.size(); ++i)
        if (kRetentions[i] == r) c.selected = i;
      c.items.push_back(c.selected == 5 ? fmt::format("Своё ({} мин)", r) : std::string("Своё\u2026"));
      return c;
    }
    default: return std::nullopt;
  }
}

static std::optional<DropdownChoices> bubble_choices(const SettingsDraft& d, const Field& f, SettingId id) {
  const auto byte = [&] { return static_cast<size_t>(field_number(f)); };
  switch (id) {
    case S::BubbleFixedDepth: {
      // 0 is automatic; any other depth selects the nearest entry, the smaller on a tie.
      const double depth = std::min(field_number(f), 1000.0);
      size_t sel = 0;
      // A depth of 35 lies 15 from both 20 and 50 and selects 20; 700 selects 500. The search
      // starts at position 1 so that a small depth such as 3 selects 20 and is not shown as
      // automatic.
      if (depth > 0) {
        sel = 1;
        for (size_t i = 2; i < kFixedDepths.size(); ++i)
          if (std::abs(kFixedDepths[i] - depth) < std::abs(kFixedDepths[sel] - depth)) sel = i;
      }
      return choice_list({"0 — авто", "20", "50", "100", "500", "1000"}, sel);
    }
    case S::BubblePriceSide: return choice_list({"Справа", "Слева"}, std::min<size_t>(byte(), 1));
    case S::BubbleCenterMethod: {
      const auto& b = std::get<settings::BubbleDomPanelSettings>(d).bubble_dom;
      // The optional field decides when it is set, by its lowest bit; otherwise the older-style
      // flag center_by_spread does, true giving the first entry. The std::get above relies on
      // setting_choices having found the field, which this setting has only in a bubble draft.
      const size_t bit = b.center_method ? static_cast<size_t>(*b.center_method) & 1u : b.center_by_spread ? 0 : 1;
      return choice_list({"Лучшие цены", "Цена последнего тика"}, bit);
    }
    case S::BubbleOrderRuler: return choice_list({"Выкл.", "От цены позиции", "От спреда"}, std::min<size_t>(byte(), 2));
    case S::BubbleRulerMode: return choice_list({"Выкл.", "Проценты", "Пункты"}, std::min<size_t>(byte(), 2));
    case S::BubbleBigVolumeUnit: return choice_list({"Лоты", "$"}, std::min<size_t>(byte(), 1));
    case S::BubbleBigVolumeMark: return choice_list({"Полоска", "Цвет бара"}, std::min<size_t>(byte(), 1));
    // Mirrors the swap in setting_edit_from_choice: stored 1 is the first entry and anything else
    // the second. Changing one side alone would make the list show the opposite of what was
    // picked.
    case S::BubbleScale: return choice_list({"Корневой", "Линейный"}, byte() == 1 ? 0 : 1);
    case S::BubblePrintMarker: return choice_list({"Эллипсы", "Прямоугольники"}, std::min<size_t>(byte(), 1));
    case S::BubblePrintStyle: {
      const auto& b = std::get<settings::BubbleDomPanelSettings>(d).bubble_dom;
      // Same pattern as the centring method: print_style wins when set, capped to the last entry,
      // and otherwise print_polyline selects "Точки и линии" or "Точки".
      const size_t sel = b.print_style ? std::min<size_t>(static_cast<size_t>(*b.print_style), 2) : b.print_polyline ? 2 : 0;
      return choice_list({"Точки", "Линии", "Точки и линии"}, sel);
    }
    case S::BubbleProfileDigits: return choice_list({"Выкл.", "Полные", "Сокращённые (1к)"}, std::min<size_t>(byte(), 2));
    case S::BubbleProfilePeriod: {
      // This field is an optional period and not a number, so it is read through its real type and
      // not through the byte helper. An empty one is the session, which the captions list first.
      const auto& p = *static_cast<std::optional<uint64_t>*>(f.p);
      const size_t sel = period_choice_index(p);
      return choice_list({"Сессия", "30 с", "1 мин", "5 мин", "15 мин", "30 мин", "1 ч"}, sel);
    }
    case S::BubbleShowClusters:
    case S::BubbleFootprintSec:
    case S::BubbleFootprintStyle:
    case S::BubbleClusterColor:
    case S::BubbleFontMode:
    case S::BubbleFontFamily:
    case S::BubbleStopDistanceMode:
    case S::BubbleVolumeDisplay:
    case S::BubblePositionPrice:
    case S::BubbleProfitDisplay:
      return bubble_row_choices(std::get<settings::BubbleDomPanelSettings>(d).bubble_dom, id);
    default: return std::nullopt;
  }
}

// The entries of a dropdown and which one is selected. The missing-field check comes first because
// the helpers below read through the field's pointer. Settings of the DOM, tape, heatmap and
// trading are answered here, then the chart's list is tried, then the bubble's; none means the
// setting is not a dropdown.
std::optional<DropdownChoices> setting_choices(const SettingsDraft& d, SettingId id) {
  const Field f = field_of(d, id);
  if (f.type == Field::Type::None) return std::nullopt;
  const auto byte = [&] { return static_cast<size_t>(field_number(f)); };
  switch (id) {
    case S::DomRowHoverMode: return choice_list({"None", "Full", "Cell", "LeftEdge"}, byte());
    case S::DomGroupPriceDisplay: return choice_list({"Lower", "Upper", "Middle"}, byte());
    case S::DomVolumeDisplay:
    case S::TapeVolumeDisplay: return choice_list({"Raw", "Minimize", "Spaced"}, byte());
    case S::TapeBarDirection: return choice_list({"LeftToRight", "RightToLeft"}, byte());
    case S::TapeFilterMode: return choice_list({"Raw", "Aggregated"}, byte());
    case S::TapePeriodSec: return column_period_choices(*static_cast<std::optional<uint64_t>*>(f.p));
    case S::HeatmapBucketSec: {
      const uint64_t b = snap_bucket(saturating_round<uint64_t>(field_number(f)));
      size_t sel = 0;
      for (size_t i = 0; i < kBuckets.size(); ++i)
        if (kBuckets[i] == b) sel = i;
      return choice_list({"1 s", "5 s", "15 s", "60 s"}, sel);
    }
    case S::TradingProtectionPreset: {
      const auto& t = std::get<settings::TradingPanelSettings>(d);
      DropdownChoices c;
      for (const auto& tpl : t.protection.templates) c.items.push_back(tpl.name);
      // Templates can be fewer than the stored index suggests, so the selection is held to the
      // last one: index 5 with three templates selects 2. The empty case is split off because
      // size() - 1 would wrap around on an unsigned zero.
      c.selected = c.items.empty() ? 0 : std::min<uint64_t>(t.protection.active, c.items.size() - 1);
      return c;
    }
    default: break;
  }
  // The order only matters for ids both helpers would know, and they share none: chart_choices
  // returns nothing for an id outside its switch, and the bubble's list then gives the final
  // answer.
  if (auto c = chart_choices(f, id)) return c;
  return bubble_choices(d, f, id);
}

}  // namespace korvid::ui::dialogs::panel_settings
