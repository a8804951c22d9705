/*
 * Builds the chart's context menus as plain data and works out what the pointer was on when one
 * opened. The hit gives a bar, price and time by region; with the chart's state it then decides
 * which rows are active. Rows carry a code and an argument, and nothing is carried out here. The
 * same hit later supplies the price and time for the copied text.
 */
#include "korvid/ui/panels/chart/chart_menus.h"

#include <chrono>
#include <cmath>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "korvid/texts/small_parsers.h"

namespace korvid::ui::panels::chart {

namespace {

// The one place that names the menu row variants.
ChartMenuItem action(std::string label, uint8_t code, uint8_t arg = 0) {
  return {ChartMenuItem::Action{std::move(label), {code, arg}}};
}
ChartMenuItem disabled(std::string label) { return {ChartMenuItem::Disabled{std::move(label), {}}}; }
ChartMenuItem toggle(std::string label, uint8_t code, uint8_t arg, bool on) {
  // The argument tells apart toggles that share a code.
  return {ChartMenuItem::Toggle{std::move(label), {code, arg}, static_cast<uint8_t>(on)}};
}
ChartMenuItem separator() { return {ChartMenuItem::Separator{}}; }

}  // namespace

// Sets kind 1 when a bar is meant and 0 when just the price or time is. With an empty bar list the
// hit is returned in its default state.
ChartMenuHit chart_menu_hit(ChartMenuRegion region, const ChartMenuLayout& l, float x, float y,
                            const std::vector<ChartMenuBar>& bars) {
  ChartMenuHit hit;
  const size_t n = bars.size();
  if (n == 0) return hit;
  const ChartMenuBar& last = bars.back();
  // A layout without a price conversion gives a price of 0.
  auto price_at = [&] { return l.y_to_price ? l.y_to_price(y) : 0.0; };
  std::optional<uint64_t> under;
  if (x >= l.plot_x && x < l.plot_x + l.plot_w && !std::isnan(l.plot_y) && l.plot_h > 0) {
    // A bar step of 0 makes this infinite or NaN, which the finite test below rejects before the
    // cast to an integer.
    const float slot = std::floor((x - l.plot_x) / l.bar_step);
    const uint64_t used = l.bars_shown + l.right_slots;
    // Empty slots on the left when the bars do not fill the plot. With 100 slots, 60 bars and 10
    // right slots, lead is 30: slot 35 is bar 5, slot 20 is no bar, and slot 95 in the right
    // margin counts as the last bar, 59.
    const uint64_t lead = l.slots > used ? l.slots - used : 0;
    if (std::isfinite(slot) && slot >= 0 && static_cast<uint64_t>(slot) >= lead && l.bars_shown > 0)
      under = std::min<uint64_t>(l.bars_shown - 1, static_cast<uint64_t>(slot) - lead);
  }
  // An index beyond the list takes the last bar's time instead of reading past the end.
  auto time_of = [&](uint64_t i) { return i < n ? bars[i].open_time : last.open_time; };
  switch (region) {
    case ChartMenuRegion::Plot:
      hit.price = price_at();
      hit.kind = under ? 1 : 0;
      hit.bar_index = under.value_or(0);
      hit.time = under ? time_of(*under) : last.open_time;
      break;
    case ChartMenuRegion::Legend:
      // The legend stands for the last bar, wherever the pointer is on it.
      hit = {1, n - 1, last.close, last.open_time};
      break;
    case ChartMenuRegion::PriceAxis:
      hit = {0, 0, price_at(), last.open_time};
      break;
    case ChartMenuRegion::TimeAxis:
      // The pointer's height says nothing about price on this axis, so the last close is used.
      hit.price = last.close;
      if (x < l.plot_x || !under) {
        hit.kind = 0;
        hit.time = last.open_time;
      } else {
        hit = {1, *under, last.close, time_of(*under)};
      }
      break;
  }
  return hit;
}

// The lambdas build the rows, so a row that appears in several regions has the same text, code and
// condition in each.
std::vector<ChartMenuItem> chart_context_menu_items(ChartMenuRegion region, const ChartMenuContext& c) {
  auto fit = [] { return action("Вписать цену", 2); };
  auto reset_view = [] { return action("Сбросить вид", 0, 0); };
  auto live = [&] { return c.live ? disabled("К живому краю") : action("К живому краю", 3); };
  auto copy = [&] { return c.hit.kind == 2 ? disabled("Копировать цену") : action("Копировать цену", 6); };
  auto crosshair = [&] {
    // A pinned crosshair can be released from anywhere on the plot; pinning a new one needs a bar
    // and a finite price under the pointer.
    if (c.crosshair_pinned) return action("Снять перекрестие", 5);
    if (c.hit.kind == 1 && std::isfinite(c.hit.price)) return action("Закрепить перекрестие", 4);
    return disabled("Закрепить перекрестие");
  };
  // These toggles share code 0 with the view reset and differ by argument: 6 to 9 here, 0 there.
  // Exactly one of the first three is on for scales 0 to 2; inversion is independent of them.
  auto scale = [&] {
    return ChartMenuItem{ChartMenuItem::Submenu{
        "Шкала",
        {toggle("Обычная", 0, 8, c.price_scale == 0), toggle("Логарифмическая", 0, 6, c.price_scale == 1),
         toggle("Процентная", 0, 7, c.price_scale == 2), separator(), toggle("Инвертировать", 0, 9, c.invert_scale)}}};
  };
  auto settings = [] { return action("Настройки графика…", 8); };
  switch (region) {
    case ChartMenuRegion::Plot:
      return {fit(), reset_view(), live(), separator(), crosshair(), copy(), scale(), separator(), settings()};
    case ChartMenuRegion::Legend:
      return {fit(), reset_view(), live(), separator(), copy(), scale(), separator(), settings()};
    case ChartMenuRegion::PriceAxis: return {fit(), separator(), copy(), scale(), separator(), settings()};
    case ChartMenuRegion::TimeAxis:
      return {action("Сбросить масштаб", 1), live(), separator(), action("Перейти к дате…", 7), separator(), copy(),
              separator(), settings()};
  }
  return {};
}

std::vector<ChartMenuItem> chart_type_menu_items(uint8_t current) {
  static const char* names[] = {"Свечи", "Бары", "Линия", "Область", "Кластеры"};
  std::vector<ChartMenuItem> out;
  // The argument is the type's number, so the names must keep that order. A current value of 5 or
  // more leaves the rows unmarked.
  for (uint8_t t = 0; t < 5; ++t) out.push_back(toggle(names[t], 9, t, t == current));
  return out;
}

std::vector<dock::MenuLabelRow> chart_menu_rows(const std::vector<ChartMenuItem>& items) {
  // Packs both bytes into one number so that rows with the same code stay distinct: code 9 with
  // argument 4 becomes 2308.
  return dock::menu_label_rows(items, [](const ChartMenuAction& a) { return static_cast<uint64_t>(a.code) << 8 | a.arg; });
}

std::string chart_interval_label(uint64_t seconds) { return std::string(texts::interval_series_label(seconds)); }

std::string chart_copy_price_text(std::string_view symbol, std::string_view interval, const ChartMenuHit& hit,
                                  uint8_t decimals) {
  // Prices have two decimals or more: a setting of 1 prints 12.5 as 12.50, while 4 keeps four.
  const int d = decimals >= 3 ? decimals : 2;
  std::string time;
  // Years 1 to 9999 only; others have no text.
  if (hit.time >= -62135596800LL && hit.time <= 253402300799LL) {
    // Formatted in UTC, unlike the axis labels, which use local time.
    const std::chrono::sys_seconds t{std::chrono::seconds{hit.time}};
    time = fmt::format("{:%Y-%m-%d %H:%M:%S}", t);
  }
  return fmt::format("{} {} {} {:.{}f}", symbol, interval, time, hit.price, d);
}

}  // namespace korvid::ui::panels::chart
