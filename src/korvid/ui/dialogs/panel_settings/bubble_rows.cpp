// The bubble DOM's "Кластеры", "Общие" and "Торговля" rows: their table, fields, steps,
// normalising, lists and the twenty colour slots.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "korvid/ui/dialogs/panel_settings/draft_fields.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::dialogs::panel_settings::detail {
namespace {

using S = SettingId;
using C = ColorSettingId;


// A new row needs support elsewhere: every row a field in bubble_row_field, a `dd` row its items
// in bubble_row_choices and bubble_edit_from_choice, an `st` row a rule in kStepRules.
constexpr std::array kClusters = {
    dd(S::BubbleShowClusters),     tg(S::BubbleShowCandleBody),   tg(S::BubbleSpreadPaint),
    tg(S::BubbleSpreadBorders),    tg(S::BubbleSpreadShorten),    dd(S::BubbleFootprintSec),
    dd(S::BubbleFootprintStyle),   st(S::BubbleFootprintColumns), st(S::BubbleFootprintColPx),
    st(S::BubbleFullScaleVolume),  dd(S::BubbleClusterColor),     tg(S::BubbleShowVolume),
    tg(S::BubbleShowPoc),          tg(S::BubbleShowImbalance),    st(S::BubbleImbalanceRatio),
    st(S::BubbleShowValuesFrom),   st(S::BubbleMarkValuesFrom)};

// The three Theme rows are not settings of the bubble DOM: bubble_row_field gives them an empty
// field and bubble_step_rule gives null, so the caller must handle them itself.
constexpr std::array kTypography = {
    dd(S::BubbleFontMode),      st(S::BubbleLinkGroup),      dd(S::BubbleFontFamily),
    st(S::BubbleClusterFont),   st(S::BubblePrintFont),      st(S::BubbleLadderFont),
    st(S::ThemeRowHeight),      st(S::ThemeFontSizeNormal),  st(S::ThemeFontSizeSmall),
    tg(S::BubbleClusterBold),   tg(S::BubblePrintBold),      tg(S::BubbleLadderBold)};

// Rows carry their slot's id and bubble_color_field looks up by id, so rows can be reordered here
// without touching the fields.
constexpr std::array kColors = {
    sw(C::BubbleBuy, "Кластеры: покупки"),           sw(C::BubbleSell, "Кластеры: продажи"),
    sw(C::BubbleSpreadUp, "Спред: аск (красный)"),   sw(C::BubbleSpreadDown, "Спред: бид (зелёный)"),
    sw(C::BubbleBuyText, "Дельта: покупки"),         sw(C::BubbleSellText, "Дельта: продажи"),
    sw(C::BubbleMid, "Средняя цена"),                sw(C::BubblePoc, "Уровень POC"),
    sw(C::BubbleReadoutBg, "Фон подсказки"),         sw(C::BubbleReadoutBorder, "Рамка подсказки"),
    sw(C::BubbleLevelLine, "Линии уровней"),         sw(C::BubblePrintBuy, "Лента: кружки покупок"),
    sw(C::BubblePrintSell, "Лента: кружки продаж"),  sw(C::BubblePrintDotBuy, "Лента: точки покупок"),
    sw(C::BubblePrintDotSell, "Лента: точки продаж"), sw(C::BubblePrintBuyText, "Лента: цифры покупок"),
    sw(C::BubblePrintSellText, "Лента: цифры продаж"), sw(C::BubblePrintLine, "Лента: линия принтов"),
    sw(C::BubbleRowBgBuy, "Стакан: фон покупок"),    sw(C::BubbleRowBgSell, "Стакан: фон продаж")};

constexpr std::array kTrading = {
    st(S::BubbleOrderThrow),    st(S::BubbleStopThrow),     st(S::BubbleStopLoss),
    st(S::BubbleTakeProfit),    st(S::BubbleTrailing),      dd(S::BubbleStopDistanceMode),
    tg(S::BubbleMarketClose),   tg(S::BubbleMarketReverse), tg(S::BubbleMarketBuy),
    tg(S::BubbleMarketSell),    dd(S::BubbleVolumeDisplay), dd(S::BubblePositionPrice),
    st(S::BubbleWorkLot0),      st(S::BubbleWorkLot1),      st(S::BubbleWorkLot2),
    st(S::BubbleWorkLot3),      st(S::BubbleWorkLot4),      st(S::BubbleWorkUsd0),
    st(S::BubbleWorkUsd1),      st(S::BubbleWorkUsd2),      st(S::BubbleWorkUsd3),
    st(S::BubbleWorkUsd4),      dd(S::BubbleProfitDisplay)};

constexpr double kU32Max = 4294967295.0;
// The second and third numbers are the lowest and highest value. Those of the columns, column
// width, ratio, value thresholds, link group and fonts repeat the clamps in bubble_apply_number,
// so change both together.
constexpr std::array kStepRules = {
    StepRule{S::BubbleFootprintColumns, 1, 0, 10, false, true},
    StepRule{S::BubbleFootprintColPx, 1, 0, 200},
    StepRule{S::BubbleFullScaleVolume, 500, 0, kU32Max},
    StepRule{S::BubbleImbalanceRatio, 1, 2, 10, false, true},
    StepRule{S::BubbleShowValuesFrom, 1, 0, 1000000, false, true},
    StepRule{S::BubbleMarkValuesFrom, 1, 0, 1000000, false, true},
    StepRule{S::BubbleLinkGroup, 1, 0, 8, false, true},
    StepRule{S::BubbleClusterFont, 1, 0, 40},
    StepRule{S::BubblePrintFont, 1, 0, 40},
    StepRule{S::BubbleLadderFont, 1, 0, 40},
    StepRule{S::BubbleOrderThrow, 1, 0, 500},
    StepRule{S::BubbleStopThrow, 1, 0, 500},
    StepRule{S::BubbleStopLoss, 1, 0, 500},
    StepRule{S::BubbleTakeProfit, 1, 0, 500},
    StepRule{S::BubbleTrailing, 1, 0, 500},
    StepRule{S::BubbleWorkLot0, 1, 1, 1000000},
    StepRule{S::BubbleWorkLot1, 1, 1, 1000000},
    StepRule{S::BubbleWorkLot2, 1, 1, 1000000},
    StepRule{S::BubbleWorkLot3, 1, 1, 1000000},
    StepRule{S::BubbleWorkLot4, 1, 1, 1000000},
    StepRule{S::BubbleWorkUsd0, 1, 1, 1000000},
    StepRule{S::BubbleWorkUsd1, 1, 1, 1000000},
    StepRule{S::BubbleWorkUsd2, 1, 1, 1000000},
    StepRule{S::BubbleWorkUsd3, 1, 1, 1000000},
    StepRule{S::BubbleWorkUsd4, 1, 1, 1000000},
};

// The stored length's place on the list of bucket lengths.
size_t footprint_position(const settings::BubbleDomSettings& b) {
  // A step of 0 asks for the bucket that stands for the stored length, which need not be a bucket
  // itself. If the search finds nothing the result is the list's size, which list() then cuts to
  // the last item.
  const uint64_t at = settings::step_footprint_bucket(b, 0);
  return static_cast<size_t>(std::find(settings::kFootprintBuckets.begin(), settings::kFootprintBuckets.end(), at) -
                             settings::kFootprintBuckets.begin());
}

// Needs at least one item, since the size less one would wrap on an empty list. A selection past
// the end becomes the last item.
DropdownChoices list(std::initializer_list<std::string_view> items, size_t selected) {
  DropdownChoices c;
  c.items.reserve(items.size());
  for (auto i : items) c.items.emplace_back(i);
  c.selected = std::min(selected, items.size() - 1);
  return c;
}

// Drop-down choices travel as numbers too: position 2 is sent as 2.0.
SettingEdit number_edit(S id, double v) { return {id, SettingEdit::Kind::Number, false, v, std::nullopt, std::nullopt}; }

// Works only while the ids of a group are consecutive and `id` is not below `first`:
// BubbleWorkLot3 less BubbleWorkLot0 is 3.
size_t work_index(S id, S first) { return static_cast<size_t>(id) - static_cast<size_t>(first); }

}  // namespace

// The section numbers have gaps; an unknown one gives an empty title and no rows.
BubbleSection bubble_section(uint8_t section) {
  switch (section) {
    case 0: return {"Кластеры", kClusters};
    case 3: return {"Типографика", kTypography};
    case 4: return {"Цвета панели", kColors};
    case 16: return {"Торговля", kTrading};
    default: return {};
  }
}

// The field points into `b`, so it must not outlive it, and writing through it changes the draft
// directly. An id without a field here gives an empty Field, which bubble_apply_number answers
// with false.
Field bubble_row_field(settings::BubbleDomSettings& b, SettingId id) {
  switch (id) {
    case S::BubbleShowClusters: return byte_of(b.show_clusters);
    case S::BubbleShowCandleBody: return of(b.show_candle_body);
    case S::BubbleSpreadPaint: return of(b.spread_paint);
    case S::BubbleSpreadBorders: return of(b.spread_borders);
    case S::BubbleSpreadShorten: return of(b.spread_shorten);
    case S::BubbleFootprintSec: return of(b.footprint_sec);
    case S::BubbleFootprintStyle: return byte_of(b.footprint_style);
    case S::BubbleFootprintColumns: return of(b.footprint_columns);
    case S::BubbleFootprintColPx: return of(b.footprint_col_px);
    case S::BubbleFullScaleVolume: return of(b.full_scale_volume);
    // This one can be unset, so bubble_apply_number writes it by name and not through the field's
    // pointer.
    case S::BubbleClusterColor: return opt_byte_of(b.cluster_color);
    case S::BubbleShowVolume: return of(b.show_volume);
    case S::BubbleShowPoc: return of(b.show_poc);
    case S::BubbleShowImbalance: return of(b.show_imbalance);
    case S::BubbleImbalanceRatio: return of(b.imbalance_ratio);
    case S::BubbleShowValuesFrom: return of(b.show_values_from);
    case S::BubbleMarkValuesFrom: return of(b.mark_values_from);
    case S::BubbleFontMode: return byte_of(b.font_mode);
    case S::BubbleLinkGroup: return of(b.link_group);
    case S::BubbleFontFamily: return byte_of(b.font_family);
    case S::BubbleClusterFont: return of(b.cluster_font_px);
    case S::BubblePrintFont: return of(b.print_font_px);
    case S::BubbleLadderFont: return of(b.ladder_font_px);
    case S::BubbleClusterBold: return of(b.cluster_bold);
    case S::BubblePrintBold: return of(b.print_bold);
    case S::BubbleLadderBold: return of(b.ladder_bold);
    case S::BubbleOrderThrow: return of(b.order_throw_steps);
    case S::BubbleStopThrow: return of(b.stop_throw_steps);
    case S::BubbleStopLoss: return of(b.stop_loss_steps);
    case S::BubbleTakeProfit: return of(b.take_profit_steps);
    case S::BubbleTrailing: return of(b.trailing_steps);
    case S::BubbleStopDistanceMode: return byte_of(b.stop_distance_mode);
    case S::BubbleMarketClose: return of(b.market_close);
    case S::BubbleMarketReverse: return of(b.market_reverse);
    case S::BubbleMarketBuy: return of(b.market_buy);
    case S::BubbleMarketSell: return of(b.market_sell);
    case S::BubbleVolumeDisplay: return byte_of(b.volume_display);
    case S::BubblePositionPrice: return byte_of(b.position_price_method);
    case S::BubbleProfitDisplay: return byte_of(b.profit_display);
    case S::BubbleWorkLot0:
    case S::BubbleWorkLot1:
    case S::BubbleWorkLot2:
    case S::BubbleWorkLot3:
    // Five ids share one array: BubbleWorkLot2 is lots[2].
    case S::BubbleWorkLot4: return of(b.work_volumes.lots[work_index(id, S::BubbleWorkLot0)]);
    case S::BubbleWorkUsd0:
    case S::BubbleWorkUsd1:
    case S::BubbleWorkUsd2:
    case S::BubbleWorkUsd3:
    case S::BubbleWorkUsd4: return of(b.work_volumes.notional[work_index(id, S::BubbleWorkUsd0)]);
    default: return {};
  }
}

// Compares enum values, so the five lot ids must stay together. The lot functions call this before
// they index the array.
bool bubble_is_lot(SettingId id) { return id >= S::BubbleWorkLot0 && id <= S::BubbleWorkLot4; }

// The instrument's decimals win, cut to 8. Without them the lot's own are counted: 0.25 is not
// whole at scale 1 or 10 but is at 100, so it has 2. Zero, negative and non-finite lots count as 0
// decimals.
uint8_t bubble_lot_decimals(std::optional<uint8_t> instrument, double current) {
  if (instrument) return std::min<uint8_t>(*instrument, 8);
  uint8_t d = 0;
  if (!(std::isfinite(current) && current > 0)) return d;
  // The tolerance grows with the scaled lot, so binary rounding noise is not taken for another
  // decimal. A lot such as 1/3 never becomes whole and stops at 8.
  for (double scale = 1; d < 8 && std::abs(current * scale - std::round(current * scale)) > 1e-9 * scale * current;
       scale *= 10)
    ++d;
  return d;
}

namespace {
constexpr double kLotMax = 1000000;
double lot_scale(uint8_t decimals) { return std::pow(10.0, std::min<uint8_t>(decimals, 8)); }
}  // namespace

// Moves the lot along a grid of 10^-decimals. A lot between grid points goes to the next point in
// the direction of the step: with 2 decimals, 0.257 steps up to 0.26 and down to 0.25.
double bubble_lot_stepped(double current, double steps, uint8_t decimals) {
  const double k = lot_scale(decimals);  // grid steps per unit
  // A negative or non-finite lot starts from 0, so one step up with 2 decimals gives 0.01.
  const double cur = std::isfinite(current) && current > 0 ? current : 0;
  const double n = cur * k;  // the lot in grid steps
  // The small addition absorbs binary rounding: 0.29 * 100 comes out just under 29, and a bare
  // floor would give 28, so a step up would land on 0.29 again.
  if (steps > 0) return std::min(std::floor(n + 1e-9) + std::round(steps), kLotMax * k) / k;
  // Reached with zero or NaN steps, which leave the lot as it was.
  if (!(steps < 0)) return current;
  // One grid step is the lowest result, so 0.01 with 2 decimals stays at 0.01.
  const double down = std::max(std::ceil(n - 1e-9) + std::round(steps), 1.0) / k;
  // A step down must not raise the lot: 0.004 with 2 decimals would become 0.01 by the floor
  // above, so the smaller value is kept.
  return cur > 0 ? std::min(down, cur) : current;
}

// Rounds to the grid and keeps at least one grid step: with 2 decimals 0.257 becomes 0.26, and 0
// or a negative number becomes 0.01. NaN would pass through the clamp, so bubble_lot_edit refuses
// it first.
double bubble_lot_typed(double typed, uint8_t decimals) {
  const double k = lot_scale(decimals);
  return std::clamp(std::round(typed * k), 1.0, kLotMax * k) / k;
}

std::optional<SettingEdit> bubble_lot_edit(const SettingsDraft& d, SettingId id, std::optional<double> steps,
                                           double typed, std::optional<uint8_t> instrument) {
  const auto* b = std::get_if<settings::BubbleDomPanelSettings>(&d);
  // Refuses a draft of another panel and an id that is not a lot. `typed` must be finite only when
  // no steps are given, as steps take precedence over it.
  if (!b || !bubble_is_lot(id) || (!steps && !std::isfinite(typed))) return std::nullopt;
  const double cur = b->bubble_dom.work_volumes.lots[work_index(id, S::BubbleWorkLot0)];
  // With no instrument the number in hand sets the grid: a typed 0.125 has 3 decimals and is kept
  // whole, while a step from 0.25 uses 2 and gives 0.26.
  const uint8_t dec = bubble_lot_decimals(instrument, steps ? cur : typed);
  const double v = steps ? bubble_lot_stepped(cur, *steps, dec) : bubble_lot_typed(typed, dec);
  return number_edit(id, v);
}

// Gives the lot as a whole number and its scale, so 0.25 becomes 25 over 100. The decimals are the
// lot's own, not the instrument's, and a non-finite lot shows as 0 over 1.
StepperValue bubble_lot_stepper(const SettingsDraft& d, SettingId id) {
  const auto* b = std::get_if<settings::BubbleDomPanelSettings>(&d);
  if (!b || !bubble_is_lot(id)) return {};
  const double v = b->bubble_dom.work_volumes.lots[work_index(id, S::BubbleWorkLot0)];
  const double shown = std::isfinite(v) ? v : 0;
  int64_t scale = 1;
  for (uint8_t i = bubble_lot_decimals(std::nullopt, shown); i > 0; --i) scale *= 10;
  return StepperValue{saturating_round<int64_t>(shown * static_cast<double>(scale)), scale, {}};
}

// Null means the setting has no rule here. A found pointer leads into the constant table and stays
// valid.
const StepRule* bubble_step_rule(SettingId id) {
  for (const auto& r : kStepRules)
    if (r.id == id) return &r;
  return nullptr;
}

// Settings with their own conversion or a second field to update are handled first and return. The
// rest are clamped by id, then written through the field by its stored type. False means nothing
// was written.
bool bubble_apply_number(settings::BubbleDomSettings& b, SettingId id, double v) {
  switch (id) {
    // A big volume in one unit switches the mark's unit to it.
    case S::BubbleBigVolume1Lots:
    case S::BubbleBigVolume2Lots:
    case S::BubbleBigVolume1Usd:
    case S::BubbleBigVolume2Usd: {
      const bool usd = id == S::BubbleBigVolume1Usd || id == S::BubbleBigVolume2Usd;
      // The clamp comes before the conversion; both upper ends fit in 32 bits.
      const uint32_t n = saturating_round<uint32_t>(std::clamp(v, 0.0, usd ? 1000000000.0 : 1000000.0));
      (id == S::BubbleBigVolume1Lots   ? b.big_volume_1_lots
       : id == S::BubbleBigVolume2Lots ? b.big_volume_2_lots
       : id == S::BubbleBigVolume1Usd  ? b.big_volume_1_usd
                                       : b.big_volume_2_usd) = n;
      // Zero is stored but leaves the unit alone, so clearing one volume does not change how the
      // other is read.
      if (n != 0) b.big_volume_unit = usd ? settings::VolumeUnit::Usd : settings::VolumeUnit::Lots;
      return true;
    }
    case S::BubbleFootprintColPx: {
      // 0 is automatic; a column narrower than 24 px is not drawn readably.
      const uint32_t px = saturating_round<uint32_t>(std::clamp(v, 0.0, 200.0));
      // The zero test follows the rounding: 0.4 becomes 0 and stays automatic, while 10 becomes
      // 24.
      b.footprint_col_px = px == 0 ? 0 : std::max<uint32_t>(px, 24);
      return true;
    }
    case S::BubbleVolumeDisplay: {
      // The value is the drop-down's position, 0 for lots and 1 for dollars; the unit is set
      // through the helper and not by writing the byte.
      settings::set_bubble_volume_unit(b, v >= 1 ? settings::VolumeChoiceUnit::Notional : settings::VolumeChoiceUnit::Lots);
      return true;
    }
    case S::BubbleFootprintSec:
      // Seconds, not a list position. Any length from 1 to 3600 is kept, even one that is not a
      // bucket.
      b.footprint_sec = std::clamp<uint64_t>(saturating_round<uint64_t>(v), 1, 3600);
      return true;
    default: break;
  }
  Field f = bubble_row_field(b, id);
  // A switch is not set by a number, so flags are refused along with ids that have no field.
  if (f.type == Field::Type::None || f.type == Field::Type::Flag) return false;
  switch (id) {
    case S::BubbleFootprintColumns: v = std::clamp(v, 0.0, 10.0); break;
    case S::BubbleLinkGroup: v = std::clamp(v, 0.0, 8.0); break;
    case S::BubbleImbalanceRatio: v = std::clamp(v, 2.0, 10.0); break;
    case S::BubbleShowValuesFrom:
    case S::BubbleMarkValuesFrom: v = std::clamp(v, 0.0, 1000000.0); break;
    case S::BubbleClusterFont:
    case S::BubblePrintFont:
    case S::BubbleLadderFont: v = std::clamp(v, 0.0, 40.0); break;
    case S::BubbleShowClusters:
    case S::BubbleFootprintStyle:
    case S::BubblePositionPrice:
    // The upper end is the last position of a three-item list. It must move with the lists in
    // bubble_row_choices, or a new item would be stored as the one before it.
    case S::BubbleProfitDisplay: v = std::clamp(v, 0.0, 2.0); break;
    case S::BubbleFontMode:
    case S::BubbleStopDistanceMode: v = std::clamp(v, 0.0, 1.0); break;
    case S::BubbleFontFamily: v = std::clamp(v, 0.0, 5.0); break;
    case S::BubbleClusterColor: {
      // A negative number unsets the mode, after which the drop-down follows `color_by_delta`.
      // Values above 2 become 2.
      if (v < 0) b.cluster_color.reset();
      else b.cluster_color = static_cast<settings::ClusterColorMode>(saturating_round<uint8_t>(std::min(v, 2.0)));
      return true;
    }
    default: break;
  }
  // The casts rely on `f.type` naming the real type behind `f.p`. Whole-number types round and
  // saturate; the floating ones store the value unrounded.
  switch (f.type) {
    case Field::Type::Byte: *static_cast<uint8_t*>(f.p) = saturating_round<uint8_t>(v); break;
    case Field::Type::U32: *static_cast<uint32_t*>(f.p) = saturating_round<uint32_t>(v); break;
    case Field::Type::U64: *static_cast<uint64_t*>(f.p) = saturating_round<uint64_t>(v); break;
    case Field::Type::F32: *static_cast<float*>(f.p) = static_cast<float>(v); break;
    case Field::Type::F64: *static_cast<double*>(f.p) = v; break;
    default: return false;
  }
  return true;
}

std::optional<DropdownChoices> bubble_row_choices(const settings::BubbleDomSettings& b, SettingId id) {
  // A stored value past the last item selects the last item instead of pointing outside the list.
  const auto at_most = [](auto e, size_t last) { return std::min<size_t>(static_cast<size_t>(e), last); };
  switch (id) {
    case S::BubbleShowClusters: return list({"Авто", "Всегда", "Никогда"}, at_most(b.show_clusters, 2));
    // The items must follow the order of kFootprintBuckets, as bubble_edit_from_choice uses the
    // chosen position as an index into it.
    case S::BubbleFootprintSec: return list({"1 мин", "5 мин", "15 мин"}, footprint_position(b));
    case S::BubbleFootprintStyle:
      return list({"Дельта", "Сумма", "Продажи × Покупки"}, at_most(b.footprint_style, 2));
    case S::BubbleClusterColor:
      // With no mode set, the older flag decides: `color_by_delta` selects "Дельта", otherwise
      // "Объём".
      return list({"Объём", "Дельта", "Дельта-объём"},
                  b.cluster_color ? at_most(*b.cluster_color, 2) : b.color_by_delta ? 1 : 0);
    case S::BubbleFontMode: return list({"Авто", "Вручную"}, at_most(b.font_mode, 1));
    case S::BubbleFontFamily:
      return list({"Авто", "Verdana", "Calibri", "Segoe UI", "Tahoma", "Trebuchet MS"}, at_most(b.font_family, 5));
    case S::BubbleStopDistanceMode: return list({"Шаги цены", "Проценты"}, at_most(b.stop_distance_mode, 1));
    case S::BubbleVolumeDisplay: return list({"Лоты", "Доллары"}, at_most(b.volume_display, 1));
    case S::BubblePositionPrice:
      return list({"D — скидка", "F — справедливая", "L — последняя"}, at_most(b.position_price_method, 2));
    case S::BubbleProfitDisplay: return list({"Деньги", "Пункты", "Проценты"}, at_most(b.profit_display, 2));
    default: return std::nullopt;
  }
}

// The two levels of optional differ: an empty outer one means the setting is no drop-down here, an
// empty inner one means it is but the position is out of range. BubbleFontMode at position 1 gives
// an edit of 1.0, and at 2 an empty inner one.
std::optional<std::optional<SettingEdit>> bubble_edit_from_choice(SettingId id, size_t position) {
  size_t n = 0;
  switch (id) {
    case S::BubbleFootprintSec:
      if (position >= settings::kFootprintBuckets.size()) return std::optional<SettingEdit>{};
      // Sends the bucket's length and not its position, since bubble_apply_number stores this
      // number as the length.
      return std::optional{number_edit(id, static_cast<double>(settings::kFootprintBuckets[position]))};
    case S::BubbleFontMode:
    case S::BubbleStopDistanceMode:
    // These counts must equal the lengths of the lists in bubble_row_choices.
    case S::BubbleVolumeDisplay: n = 2; break;
    case S::BubbleShowClusters:
    case S::BubbleFootprintStyle:
    case S::BubbleClusterColor:
    case S::BubblePositionPrice:
    case S::BubbleProfitDisplay: n = 3; break;
    case S::BubbleFontFamily: n = 6; break;
    default: return std::nullopt;
  }
  if (position >= n) return std::optional<SettingEdit>{};
  return std::optional{number_edit(id, static_cast<double>(position))};
}

std::optional<SettingEdit> bubble_footprint_step(const settings::BubbleDomSettings& b, double steps) {
  // NaN would survive the clamp below and cannot be converted to an int.
  if (!std::isfinite(steps)) return std::nullopt;
  // More than two steps either way reach the same end of the list.
  const int step = static_cast<int>(std::clamp(std::round(steps), -3.0, 3.0));
  return number_edit(S::BubbleFootprintSec, static_cast<double>(settings::step_footprint_bucket(b, step)));
}

// The array follows the order of ColorSettingId from BubbleBuy on, so a new colour needs the same
// place in both. Slots outside the range give null.
std::optional<settings::Rgba>* bubble_color_field(settings::BubbleDomSettings& b, ColorSettingId slot) {
  std::optional<settings::Rgba>* slots[] = {
      &b.buy_color,           &b.sell_color,          &b.spread_up_color,      &b.spread_down_color,
      &b.buy_text_color,      &b.sell_text_color,     &b.mid_color,            &b.poc_color,
      &b.readout_bg,          &b.readout_border,      &b.level_line_color,     &b.print_buy_color,
      &b.print_sell_color,    &b.print_dot_buy_color, &b.print_dot_sell_color, &b.print_buy_text_color,
      &b.print_sell_text_color, &b.print_line_color,  &b.row_bg_buy_color,     &b.row_bg_sell_color};
  // For a slot before BubbleBuy this unsigned difference wraps to a huge number; the test below
  // rejects it before the array is read.
  const auto i = static_cast<size_t>(slot) - static_cast<size_t>(C::BubbleBuy);
  if (slot < C::BubbleBuy || i >= std::size(slots)) return nullptr;
  return slots[i];
}

void bubble_color_slot_set(settings::BubbleDomSettings& b, ColorSettingId slot,
                           const std::optional<settings::Rgba>& color) {
  auto* field = bubble_color_field(b, slot);
  if (!field) return;
  *field = color;
  // Choosing a row colour also turns the row background on, or the colour would be stored with the
  // background still off. Clearing a colour leaves the switch as it is.
  if (color && (slot == C::BubbleRowBgBuy || slot == C::BubbleRowBgSell)) b.row_background = true;
}

}  // namespace korvid::ui::dialogs::panel_settings::detail
