/*
 * Supplies the texts and rectangles of the panel settings window. The label functions look a small
 * code up in a fixed table and return an empty view past its end. The layout functions are pure:
 * they compute rectangles from the given body or pane and keep nothing between calls, so painting
 * and hit-testing agree as long as both pass the same rectangle. The codes tie the two halves
 * together: the templates layout hands out the action codes that `template_action_label` names,
 * and the indicator layout hands out the parameter kinds that `indicator_param_label` names.
 */
#include "korvid/ui/kit/settings_tab.h"

#include <algorithm>
#include <array>

namespace korvid::ui::kit {
namespace {

// Looked up by position, so an entry's place is its setting id: a text inserted or removed in the
// middle shifts the labels of all ids after it. The size is fixed at 202: an extra text does not
// compile, while a missing one leaves an empty label at the end without an error. Equal texts are
// fine, as with ids 4 and 16, since nothing searches by text.
constexpr std::array<std::string_view, 202> kSettingLabels = {
      "Отступ в ячейке, px",  // 0 DomRowPadding
      "Подсветка строки",  // 1 DomRowHoverMode
      "Прозрачность подсветки",  // 2 DomRowHoverAlpha
      "Анимация подсветки, мс",  // 3 DomRowHoverAnimMs
      "Вертикальные линии",  // 4 DomShowColumnLines
      "Горизонтальные линии",  // 5 DomShowRowLines
      "Средняя линия",  // 6 DomShowMidLine
      "Толщина средней линии, px",  // 7 DomMidLineWidth
      "Полоса очистки",  // 8 DomShowClearBar
      "Полосы заявок и позиции",  // 9 DomShowOrderBands
      "Цена группы",  // 10 DomGroupPriceDisplay
      "Формат объёма",  // 11 DomVolumeDisplay
      "Знаков после запятой",  // 12 DomDigitsAfterDecimal
      "Быстрая прокрутка, ×",  // 13 DomScrollFastMultiplier
      "Автоцентровка",  // 14 DomAutoCenter
      "Задержка автоцентровки, с",  // 15 DomAutoCenterDelaySec
      "Вертикальные линии",  // 16 TapeShowColumnLines
      "Полосы объёма",  // 17 TapeShowBar
      "Направление полос",  // 18 TapeBarDirection
      "Прозрачность полос",  // 19 TapeBarAlpha
      "Фон через строку",  // 20 TapeAlternateBackground
      "Крупные сделки",  // 21 TapeLargeTradeEnabled
      "Порог крупной сделки",  // 22 TapeLargeTradeQty
      "Прозрачность крупных",  // 23 TapeLargeTradeAlpha
      "Агрегация сделок",  // 24 TapeAggregateEnabled
      "Окно агрегации, мс",  // 25 TapeAggregateWindowMs
      "Мин. объём сделки",  // 26 TapeMinQtyFilter
      "Фильтр сделок",  // 27 TapeFilterMode
      "Формат объёма",  // 28 TapeVolumeDisplay
      "Знаков после запятой",  // 29 TapeDigitsAfterDecimal
      "Разделитель времени",  // 30 TapeTimeSeparatorEnabled
      "Интервал разделителя, с",  // 31 TapeTimeSeparatorSec
      "Период",  // 32 TapePeriodSec
      "Интервал",  // 33 ChartIntervalSec
      "Свечей на экране",  // 34 ChartVisibleCandles
      "Сетка",  // 35 ChartShowGrid
      "Перекрестие",  // 36 ChartShowCrosshair
      "Тип графика",  // 37 ChartType
      "Толщина тела, px",  // 38 ChartBodyWidth
      "Рамка тела",  // 39 ChartBodyBorder
      "Символ",  // 40 ChartLegendSymbol
      "Интервал легенды",  // 41 ChartLegendInterval
      "Значения OHLC",  // 42 ChartLegendOhlc
      "Объём в легенде",  // 43 ChartLegendVolume
      "Изменение",  // 44 ChartLegendChange
      "Время в легенде",  // 45 ChartLegendTime
      "Отсчёт до закрытия",  // 46 ChartShowCountdown
      "Формат времени",  // 47 ChartTimeFormat
      "Шкала цены",  // 48 ChartPriceScale
      "Инверсия шкалы",  // 49 ChartInvertScale
      "Подписи цены",  // 50 ChartShowPriceLabels
      "Ширина шкалы цены",  // 51 ChartPriceAxisWidth
      "Линия последней цены",  // 52 ChartShowLastPrice
      "Отступ сверху, %",  // 53 ChartMarginTop
      "Отступ снизу, %",  // 54 ChartMarginBottom
      "Фиксировать диапазон",  // 55 ChartLockPrice
      "Стиль сетки",  // 56 ChartGridStyle
      "Стиль перекрестия",  // 57 ChartCrosshairStyle
      "Толщина перекрестия",  // 58 ChartCrosshairWidth
      "Водяной знак",  // 59 ChartShowWatermark
      "Разделитель объёма",  // 60 ChartShowPaneSeparator
      "Толщина по умолчанию",  // 61 ChartDrawingWidth
      "Линия по умолчанию",  // 62 ChartDrawingLine
      "Заливка по умолчанию, %",  // 63 ChartDrawingFill
      "Магнит к OHLC",  // 64 ChartDrawingMagnet
      "Оставлять инструмент",  // 65 ChartDrawingKeep
      "Содержимое",  // 66 ChartFootprintContent
      "Режим",  // 67 ChartFootprintMode
      "Схема цвета",  // 68 ChartFootprintScheme
      "Масштаб, тиков",  // 69 ChartFootprintScale
      "Область стоимости, %",  // 70 ChartFootprintValueArea
      "Имбаланс, %",  // 71 ChartFootprintImbalance
      "Фильтр объёма",  // 72 ChartFootprintFilter
      "Мин. разница",  // 73 ChartFootprintMinDifference
      "Футер бара",  // 74 ChartFootprintFooter
      "Глубина истории, мин",  // 75 ChartFootprintRetention
      "Ширина колонки",  // 76 HeatmapBucketSec
      "Колонок на экране",  // 77 HeatmapVisible
      "Порог цвета, %",  // 78 HeatmapPercentile
      "Тиков в строке",  // 79 HeatmapPriceGroup
      "Пауза при открытии",  // 80 HeatmapPauseOnOpen
      "Сетка",  // 81 HeatmapShowGrid
      "Перекрестие",  // 82 HeatmapShowCrosshair
      "Мин. прозрачность, %",  // 83 HeatmapMinOpacity
      "Макс. прозрачность, %",  // 84 HeatmapMaxOpacity
      "Границы классов размера",  // 85 BubbleScale
      "Радиус крупного круга, px",  // 86 BubblePrintRadiusLarge
      "Радиус среднего круга, px",  // 87 BubblePrintRadiusMedium
      "Радиус мелкого круга, px",  // 88 BubblePrintRadiusSmall
      "Таймфрейм кластеров",  // 89 BubbleFootprintSec
      "Стиль кластеров (текст)",  // 90 BubbleFootprintStyle
      "Колонок кластеров (0 — авто)",  // 91 BubbleFootprintColumns
      "Заполнение кластеров при, лоты",  // 92 BubbleFullScaleVolume
      "Стиль кластеров (цвет)",  // 93 BubbleClusterColor
      "Дальность заброса лимитных заявок",  // 94 BubbleOrderThrow
      "Дальность заброса от стоп-заявок",  // 95 BubbleStopThrow
      "Стоп-лосс",  // 96 BubbleStopLoss
      "Тейк-профит",  // 97 BubbleTakeProfit
      "Трейлинг",  // 98 BubbleTrailing
      "Рыночные заявки: закрытие",  // 99 BubbleMarketClose
      "Рыночные заявки: переворот",  // 100 BubbleMarketReverse
      "Рыночные заявки: покупка",  // 101 BubbleMarketBuy
      "Рыночные заявки: продажа",  // 102 BubbleMarketSell
      "Единица SL/TP",  // 103 BubbleStopDistanceMode
      "Отображение рабочих объёмов",  // 104 BubbleVolumeDisplay
      "Метод цены позиции",  // 105 BubblePositionPrice
      "Отображение прибыли",  // 106 BubbleProfitDisplay
      "Рабочий объём 1, лоты",  // 107 BubbleWorkLot0
      "Рабочий объём 2, лоты",  // 108 BubbleWorkLot1
      "Рабочий объём 3, лоты",  // 109 BubbleWorkLot2
      "Рабочий объём 4, лоты",  // 110 BubbleWorkLot3
      "Рабочий объём 5, лоты",  // 111 BubbleWorkLot4
      "Рабочий объём 1, $",  // 112 BubbleWorkUsd0
      "Рабочий объём 2, $",  // 113 BubbleWorkUsd1
      "Рабочий объём 3, $",  // 114 BubbleWorkUsd2
      "Рабочий объём 4, $",  // 115 BubbleWorkUsd3
      "Рабочий объём 5, $",  // 116 BubbleWorkUsd4
      "POC в рамке",  // 117 BubbleShowPoc
      "Объём в кластере",  // 118 BubbleShowVolume
      "Отмечать спред линией",  // 119 BubbleRingSpread
      "Расстояние между принтами, px",  // 120 BubblePrintDistance
      "Интервал тика, мс",  // 121 BubblePrintTickMs
      "Мин. объём принта",  // 122 BubblePrintMinQty
      "Мин. объём принта, $",  // 123 BubblePrintMinUsd
      "Скрывать цифру объёма от",  // 124 BubblePrintLabelMinQty
      "Скрывать цифру объёма от, $",  // 125 BubblePrintLabelMinUsd
      "Удалять принты менее",  // 126 BubblePrintDeleteMinQty
      "Удалять принты менее, $",  // 127 BubblePrintDeleteMinUsd
      "Полная шкала принта, лоты",  // 128 BubblePrintFullScale
      "Показывать цифры объёма",  // 129 BubblePrintNumbers
      "Стиль тиков",  // 130 BubblePrintStyle
      "Агрегация сделок",  // 131 BubblePrintAggregate
      "Окно агрегации, мс",  // 132 BubblePrintAggregateMs
      "Форма маркеров",  // 133 BubblePrintMarker
      "Сливать мелкие тики",  // 134 BubblePrintMergeSmall
      "Толщина линий тиков, px",  // 135 BubblePrintLineWidth
      "Затемнять отфильтрованные тики",  // 136 BubblePrintDimFiltered
      "Показывать объём тиков от",  // 137 BubblePrintNumbersFrom
      "Сдвиг ленты по простою",  // 138 BubblePrintDrift
      "Лента уведомлений",  // 139 BubbleNotificationRibbon
      "Группа линковки (0 — без линковки)",  // 140 BubbleLinkGroup
      "Порог крупного тика, лоты",  // 141 BubblePrintBigQty
      "Глубина стакана",  // 142 BubbleFixedDepth
      "Ширина колонки, px (0 — авто)",  // 143 BubbleFootprintColPx
      "Профиль объёма",  // 144 BubbleShowProfile
      "Длина баров профиля, %",  // 145 BubbleProfileShare
      "Период профиля",  // 146 BubbleProfilePeriod
      "Цифры профиля",  // 147 BubbleProfileDigits
      "Цифры внутри бара",  // 148 BubbleProfileDigitsInside
      "Отмечать имбалансы",  // 149 BubbleShowImbalance
      "Порог имбаланса, ×",  // 150 BubbleImbalanceRatio
      "Показывать числа от объёма",  // 151 BubbleShowValuesFrom
      "Подсвечивать от объёма",  // 152 BubbleMarkValuesFrom
      "Сторона колонки цены",  // 153 BubblePriceSide
      "Показывать кластеры",  // 154 BubbleShowClusters
      "Тело свечи",  // 155 BubbleShowCandleBody
      "Зона спреда: половины",  // 156 BubbleSpreadPaint
      "Границы спреда",  // 157 BubbleSpreadBorders
      "Сокращать зону спреда",  // 158 BubbleSpreadShorten
      "Полосы заявок и позиции",  // 159 BubbleShowOrderBands
      "Автоцентровка",  // 160 BubbleAutoCenter
      "Задержка автоцентровки, с",  // 161 BubbleAutoCenterDelay
      "Способ центровки",  // 162 BubbleCenterMethod
      "Ускоренная прокрутка, шагов цены",  // 163 BubbleFastScroll
      "Линейка заявок",  // 164 BubbleOrderRuler
      "Тонкие линии с шагом, тиков (0 — выкл.)",  // 165 BubbleLevelLineMinor
      "Толстые линии с шагом, тиков (0 — выкл.)",  // 166 BubbleLevelLineMajor
      "Крупный объём, лоты",  // 167 BubbleBigVolume1Lots
      "Крупный объём, $",  // 168 BubbleBigVolume1Usd
      "Крупный объём 2, лоты",  // 169 BubbleBigVolume2Lots
      "Крупный объём 2, $",  // 170 BubbleBigVolume2Usd
      "Заполнение полосы объёма при, лоты",  // 171 BubbleLadderFullScale
      "Мин. объём полосы объёма",  // 172 BubbleLadderMinVisible
      "Высота блока объёмов, px (0 — авто)",  // 173 BubbleWorkBlockH
      "Искать айсберги (эвристика)",  // 174 BubbleIcebergDetect
      "Айсберг: мин. видимый объём",  // 175 BubbleIcebergMinVisible
      "Айсберг: множитель объёма, ×",  // 176 BubbleIcebergMultiple
      "Единицы линейки",  // 177 BubbleRulerMode
      "Единица крупного объёма",  // 178 BubbleBigVolumeUnit
      "Метка крупного объёма",  // 179 BubbleBigVolumeMark
      "Кегль зон: авто/вручную",  // 180 BubbleFontMode
      "Кегль кластеров, px (0 — авто)",  // 181 BubbleClusterFont
      "Кегль ленты, px (0 — авто)",  // 182 BubblePrintFont
      "Кегль лестницы, px (0 — авто)",  // 183 BubbleLadderFont
      "Сокращать тысячи объёмов",  // 184 BubbleShortenVolumes
      "Объём в деньгах ($)",  // 185 BubbleVolumeInMoney
      "Выравнивать объёмы вправо",  // 186 BubbleVolumeAlignRight
      "Сокращать нули в ценах",  // 187 BubbleShortenPriceZeros
      "Жирный шрифт кластеров",  // 188 BubbleClusterBold
      "Жирный шрифт ленты",  // 189 BubblePrintBold
      "Жирный шрифт лестницы",  // 190 BubbleLadderBold
      "Семейство шрифта",  // 191 BubbleFontFamily
      "Фон строк стакана",  // 192 BubbleRowBackground
      "Взводить защиту",  // 193 TradingProtectionEnabled
      "Шаблон защиты",  // 194 TradingProtectionPreset
      "Стоп-лосс, %",  // 195 TradingSlPct
      "Тейк-профит, %",  // 196 TradingTpPct
      "Безубыток, %",  // 197 TradingBreakevenPct
      "Трейлинг, %",  // 198 TradingTrailingPct
      "Высота строки",  // 199 ThemeRowHeight
      "Кегль обычный",  // 200 ThemeFontSizeNormal
      "Кегль малый",  // 201 ThemeFontSizeSmall
};

}  // namespace

// Ids 202 to 255 fit the byte but have no entry, hence the bound check. The view points at a
// string literal, so callers may keep it.
std::string_view setting_label(std::uint8_t id) { return id < kSettingLabels.size() ? kSettingLabels[id] : std::string_view{}; }

// `metrics` and `text` must be set: both default to null in the painter and are dereferenced here
// without a check.
void settings_row_label(const SettingsRowPainter& p, std::string_view label, float x, float row_top) {
  const float s = p.metrics->font_size_normal;
  // Centres the text in a 22 px row: a size of 12 starts 5 px below `row_top`. The clip's huge
  // width leaves the label uncut at the right, so in practice the scrolled area's top and bottom
  // do the cutting.
  label_push(*p.text, label, x, row_top + (22 - s) / 2, s, p.metrics->text_primary,
             ClipRect{0, p.area_top, 1000000, p.area_bottom});
}

// The left strip is at most 220 wide and the editor starts 224 px in, which leaves a 4 px gap. The
// 110 px kept from the list hold the four 22 px buttons, three 4 px gaps and 10 px of space at the
// bottom. With a height of 400 the list is 290 high, from 26 to 316, and the lower buttons start
// at 316, 342 and 368, the last ending at 390. Below a height of 110 the list is empty and those
// buttons stay at 26, 52 and 78.
ColumnsTabLayout columns_tab_layout(const Rect& b) {
  const float pw = std::min(b.w, 220.0f), lh = std::max(b.h - 110, 0.0f);
  // Filled by position, so the order must match the struct's fields: add, list, remove, up, down,
  // editor. A body narrower than 225 still gets an editor 1 px wide.
  return {{b.x, b.y, pw, 22},           {b.x, b.y + 26, pw, lh},      {b.x, b.y + 26 + lh, pw, 22},
          {b.x, b.y + 52 + lh, pw, 22}, {b.x, b.y + 78 + lh, pw, 22}, {b.x + 224, b.y, std::max(b.w - 224, 1.0f), b.h}};
}

// The order is shared with `templates_tab_layout`, which puts actions 0 to 2 in its upper row and
// 3 to 6 in its lower one. Reordering the texts would leave buttons captioned with another action.
std::string_view template_action_label(std::uint8_t action) {
  static constexpr std::array<std::string_view, 7> kLabels = {"Загрузить", "Сброс",    "По умолчанию", "Добавить",
                                                              "Сохранить", "Удалить", "Переименовать"};
  return action < kLabels.size() ? kLabels[action] : std::string_view{};
}

std::vector<Rect> centered_button_row(const Rect& row, std::size_t n) {
  std::vector<Rect> out;
  // Has to come before the arithmetic: `n` is unsigned, so `n - 1` would wrap at zero, and the
  // width below divides by `n`.
  if (n == 0) return out;
  const float gaps = 6 * static_cast<float>(n - 1);
  // With a row 600 wide and three buttons the share is (600 - 12) / 3 = 196, cut to 180. The total
  // is then 552 and the first button starts 24 px in. Four buttons in 400 get 95.5 each and fill
  // the row exactly.
  const float bw = std::clamp((row.w - gaps) / static_cast<float>(n), 80.0f, 180.0f);
  const float total = bw * static_cast<float>(n) + gaps;
  // The spare width is floored at zero, so a row too narrow for 80 px buttons starts at its left
  // edge instead of left of it. Three buttons in 200 px take 252 and reach 52 px past the right
  // edge.
  float x = row.x + std::max(row.w - total, 0.0f) / 2;
  for (std::size_t i = 0; i < n; ++i, x += bw + 6) out.push_back({x, row.y, bw, 22});
  return out;
}

// Laid out from both ends: title and list from the top, the two button rows from the bottom, with
// the list taking what remains between. For a body at y 0 and 300 high, the title is at 6, the
// list runs from 32 to 234, and the rows start at 242 and 270, the second ending at 294, on the
// inner bottom edge.
TemplatesTabLayout templates_tab_layout(const Rect& b) {
  TemplatesTabLayout l;
  const float iw = std::max(b.w - 12, 1.0f), ih = std::max(b.h - 12, 1.0f);
  l.inner = {b.x + 6, b.y + 6, iw, ih};
  // The step of 28 is a 24 px row plus a 4 px gap.
  const float y2 = b.y + 6 + ih - 24, y1 = y2 - 28;
  l.first_rect = {b.x + 6, y1, iw, 24};
  l.second_rect = {b.x + 6, y2, iw, 24};
  l.title = {b.x + 6, b.y + 6, iw, 22};
  // Stops 8 px above the first button row. At a body height of 98 or less nothing remains, and the
  // floor keeps the height from going negative.
  l.list = {b.x + 6, b.y + 32, iw, std::max(y1 - 8 - (b.y + 32), 0.0f)};
  // The counts must match the loops below, which index the results directly; `centered_button_row`
  // returns exactly as many rectangles as asked.
  const auto r1 = centered_button_row(l.first_rect, 3);
  const auto r2 = centered_button_row(l.second_rect, 4);
  for (std::uint8_t i = 0; i < 3; ++i) l.first_row.push_back({i, r1[i]});
  // Continues the action codes after the first row, so the buttons here carry 3 to 6.
  for (std::uint8_t i = 0; i < 4; ++i) l.second_row.push_back({static_cast<std::uint8_t>(3 + i), r2[i]});
  return l;
}

// The kind is the code stored in the rows of `indicators_tab_layout`. The indicator matters just
// for Stochastic, whose kinds 1 and 2 have their own texts. Kinds 0 and 20 share a text but stay
// separate codes: the volume profile uses 20, the moving averages 0.
std::string_view indicator_param_label(std::uint8_t kind, settings::IndicatorKind indicator) {
  static constexpr std::array<std::string_view, 24> kLabels = {
      "Период",         "Быстрый",        "Медленный",           "Сигнал",          "Уровень снизу",
      "Уровень сверху", "Отклонение (σ)", "Цвет",                "Толщина",         "Показывать",
      "Высота панели",  "Высота панели, %", "Шаг цены",          "Ширина (%)",      "Область стоимости (%)",
      "Алгоритм VA",    "Тип",            "Сторона баров",       "Значения",        "Режим",
      "Период",         "Цвет POC",       "Цвет VAH (верх зоны)", "Цвет VAL (низ зоны)"};
  // Must be tested before the table, where 1 and 2 are the fast and slow captions that Macd shows.
  if (indicator == settings::IndicatorKind::Stochastic && kind == 1) return "%K сглаж.";
  if (indicator == settings::IndicatorKind::Stochastic && kind == 2) return "%D сглаж.";
  return kind < kLabels.size() ? kLabels[kind] : std::string_view{};
}

// Picks the parameter kinds of the selected indicator, in display order, then turns each into a 22
// px row. A null selection gives no rows.
std::vector<IndicatorParamRow> indicators_tab_layout(const Rect& p, const settings::IndicatorConfig* selected) {
  std::vector<IndicatorParamRow> out;
  if (!selected) return out;
  using K = settings::IndicatorKind;
  std::vector<std::uint8_t> kinds;
  // Starts from where the indicator is drawn; the cases below clear it when they settle the height
  // row themselves.
  bool pane_row = selected->pane == settings::IndicatorPane::Pane;
  switch (selected->kind) {
    case K::Sma:
    case K::Ema:
    case K::Wma:
    case K::Donchian:
      kinds = {0, 7, 8, 9};
      break;
    case K::Vwap:
      kinds = {7, 8, 9};
      break;
    case K::Bollinger:
      kinds = {0, 6, 7, 8, 9};
      break;
    case K::Rsi:
      kinds = {0, 4, 5, 7, 8, 9, 10};
      // Kind 10 is already in the list, so the flag is cleared to keep the height row from
      // appearing twice. Macd, Atr and Stochastic do the same.
      pane_row = false;
      break;
    case K::Macd:
      kinds = {1, 2, 3, 7, 8, 9, 10};
      pane_row = false;
      break;
    case K::Atr:
      kinds = {0, 7, 8, 9, 10};
      pane_row = false;
      break;
    case K::Stochastic:
      kinds = {0, 1, 2, 4, 5, 7, 8, 9, 10};
      pane_row = false;
      break;
    case K::VolumeProfile:
      // Order here is the order on screen, not numeric. The pane flag is left alone, so a profile
      // in its own pane gets kind 10 as a sixteenth row.
      kinds = {16, 19, 20, 12, 13, 14, 15, 17, 18, 7, 21, 22, 23, 8, 9};
      break;
    case K::Volume:
      // Takes its height in percent, kind 11, in place of kind 10; clearing the flag keeps the
      // pixel-style row out even when the indicator sits in a pane.
      kinds = {9, 11};
      pane_row = false;
      break;
  }
  // Reached with the flag set by the moving averages, Donchian, Vwap, Bollinger and the volume
  // profile when placed in a pane. An Sma there shows 0, 7, 8, 9, 10.
  if (pane_row) kinds.push_back(10);
  // Rows touch, starting 34 px below the pane's top and inset 4 px at each side. The seven rows of
  // Rsi run from 34 to 188. The pane's height is not consulted, so a long list can extend below
  // it.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    out.push_back({kinds[i], {p.x + 4, p.y + 34 + 22 * static_cast<float>(i), p.w - 8, 22}});
  return out;
}

}  // namespace korvid::ui::kit
