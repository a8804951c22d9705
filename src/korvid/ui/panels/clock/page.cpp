/*
 * Describes the settings page of the clock and the timer as rows of numbered codes, where one code
 * stands for one button, segment or toggle. clock_timer_settings_rows picks the rows for the
 * target and mode, and clock_timer_row_rects places row i. clock_timer_settings_hit turns a point
 * into a code from those two, and clock_timer_settings_edit applies that code to the settings and
 * tells whether anything changed. clock_timer_settings_layout walks the same rows and rectangles
 * to name the controls. A new code therefore has to agree across the name table, the rows, the
 * labels and the edit switch.
 */
#include "korvid/ui/panels/clock/page.h"

#include <algorithm>
#include <cmath>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::panels::clock {

namespace {

// The right and bottom edges are excluded, so a point on the border of two touching rectangles
// belongs to one of them.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The first code is the left segment or the minus button, the second the right segment or the plus
// button. Toggles and buttons carry 0 as a second code, which is not read for them.
constexpr ClockTimerRow choice(uint8_t a, uint8_t b) { return {RowKind::Choice, a, b}; }
constexpr ClockTimerRow toggle(uint8_t a) { return {RowKind::Toggle, a, 0}; }
constexpr ClockTimerRow stepper(uint8_t a, uint8_t b) { return {RowKind::Stepper, a, b}; }
constexpr ClockTimerRow button(uint8_t a) { return {RowKind::Button, a, 0}; }

// Signed arithmetic first, so that 0 - 2 clamps to 0 instead of wrapping.
template <class T>
T stepped(T v, int64_t d, int64_t lo, int64_t hi) {
  // The clamp also pulls in a stored value that was out of range: 200 less 10 within 60..160 gives
  // 160.
  return static_cast<T>(std::clamp<int64_t>(static_cast<int64_t>(v) + d, lo, hi));
}

// Reports whether the value differed, so choosing the active option again or stepping at a limit
// counts as no change.
template <class T>
bool set(T& field, T v) {
  const bool changed = field != v;
  field = v;
  return changed;
}

}  // namespace

std::string_view clock_timer_setting_name(uint8_t code) {
  static constexpr std::string_view kNames[] = {
      "ModeTime",    "ModeSessions", "LookTiles",     "LookDials",    "Exchanges",    "SizeMinus", "SizePlus",
      "PadMinus",    "PadPlus",      "Format12",      "Format24",     "ShowSeconds",  "ShowDate",  "ZoneMinus",
      "ZonePlus",    "ModeInterval", "ModeCandle",    "MinutesMinus", "MinutesPlus",  "SecondsMinus",
      "SecondsPlus", "CandleMinus",  "CandlePlus",    "FlashMinus",   "FlashPlus"};
  // The code is the index into the table, so its order is fixed by the codes; a code past the end
  // gives an empty name.
  return code < std::size(kNames) ? kNames[code] : "";
}

// The order here is the order on screen, since the index of a row sets its height on the page.
// Mode 0 of the clock has the date toggle, while the other modes swap it for look, exchanges, size
// and padding.
std::vector<ClockTimerRow> clock_timer_settings_rows(uint8_t target, uint8_t clock_mode, uint8_t timer_mode) {
  if (target == kPageClock) {
    if (clock_mode == 0) return {choice(0, 1), choice(9, 10), toggle(11), toggle(12), stepper(13, 14)};
    return {choice(0, 1), choice(2, 3),   button(4),  stepper(5, 6),
            stepper(7, 8), choice(9, 10), toggle(11), stepper(13, 14)};
  }
  if (target == kPageTimer) {
    if (timer_mode == 1) return {choice(15, 16), stepper(21, 22), stepper(23, 24)};
    return {choice(15, 16), stepper(17, 18), stepper(19, 20), stepper(23, 24)};
  }
  return {};
}

std::string_view clock_timer_row_label(uint8_t target, const ClockTimerRow& row) {
  (void)target;
  // Looked up by the first code of the row, so the second codes of pairs have no case.
  switch (row.first) {
    case 0: return "Вид";
    case 2: return "Вид бирж";
    case 4: return "Биржи часов";
    case 5: return "Размер";
    case 7: return "Отступ";
    case 9: return "Формат времени";
    case 11: return "Показывать секунды";
    case 12: return "Показывать дату";
    case 13: return "Часовой пояс";
    case 15: return "Режим";
    case 17: return "Минуты";
    case 19: return "Секунды";
    case 21: return "Интервал свечи";
    case 23: return "Красить последние";
    default: return "";
  }
}

std::pair<std::string_view, std::string_view> clock_timer_choice_labels(uint8_t first_code) {
  switch (first_code) {
    case 0: return {"Время", "Биржи"};
    case 2: return {"Плитки", "Круг"};
    case 9: return {"12 ч", "24 ч"};
    case 15: return {"Интервал", "Свеча"};
    default: return {"", ""};
  }
}

// Tells which segment of a choice is selected; codes that are not segments give false.
bool clock_timer_choice_active(uint8_t code, const settings::Settings& s) {
  using settings::ClockLook, settings::ClockMode, settings::TimerMode;
  switch (code) {
    case 0: return s.clock.mode == ClockMode::Time;
    case 1: return s.clock.mode == ClockMode::Sessions;
    case 2: return s.clock.look == ClockLook::Tiles;
    case 3: return s.clock.look == ClockLook::Dials;
    case 9: return !s.clock.use_24h;
    case 10: return s.clock.use_24h;
    case 15: return s.timer.mode == TimerMode::Interval;
    case 16: return s.timer.mode == TimerMode::Candle;
    default: return false;
  }
}

ClockTimerPageRects clock_timer_page_rects(const Rect& p) {
  return {p,
          {p.x, p.y, std::max(p.w - 7, 1.0f), std::max(p.h - 36, 1.0f)},
          dialogs::common::dialog_footer_bar(p),
          dialogs::common::dialog_footer_button(p, dialogs::common::kFooterConfirm)};
}

// Rows are 32 apart and the controls are measured back from the right edge, 22 high with 5 above
// and below. With the page at x 0 and a body 293 wide, the right edge is 283, minus starts at 155
// and plus at 261. Rectangles for all row kinds are filled in and some overlap, such as chip and
// plus, so read just those that match the row's kind.
RowRects clock_timer_row_rects(const ClockTimerPageRects& r, size_t i) {
  RowRects o;
  o.left = r.page.x + 10;
  o.right = o.left + std::max(r.body.w - 20, 1.0f);
  o.top = r.page.y + 10 + 32.0f * static_cast<float>(i);
  const float S = o.right, R = o.top;
  o.minus = {S - 128, R + 5, 22, 22};
  o.plus = {S - 22, R + 5, 22, 22};
  o.chip = {S - 108, R + 5, 108, 22};
  o.seg1 = {S - 172, R + 5, 84, 22};
  o.seg2 = {S - 84, R + 5, 84, 22};
  o.toggle_row = {o.left, R, S - o.left, 32};
  return o;
}

uint8_t clock_timer_settings_hit(uint8_t target, uint8_t clock_mode, uint8_t timer_mode, const ClockTimerPageRects& r,
                                 float x, float y) {
  if (!inside(r.page, x, y)) return kHitOutside;
  // Close is tested before the rows, so it wins if a row reaches under it on a low page.
  if (inside(r.close, x, y)) return kHitClose;
  const auto rows = clock_timer_settings_rows(target, clock_mode, timer_mode);
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowRects rr = clock_timer_row_rects(r, i);
    const ClockTimerRow& row = rows[i];
    switch (row.kind) {
      case RowKind::Toggle:
        // A toggle answers across its full row, the other kinds only on their controls; a miss
        // falls through to kHitInside.
        if (inside(rr.toggle_row, x, y)) return row.first;
        break;
      case RowKind::Stepper:
        if (inside(rr.minus, x, y)) return row.first;
        if (inside(rr.plus, x, y)) return row.second;
        break;
      case RowKind::Button:
        if (inside(rr.chip, x, y)) return row.first;
        break;
      case RowKind::Choice:
        if (inside(rr.seg1, x, y)) return row.first;
        if (inside(rr.seg2, x, y)) return row.second;
        break;
    }
  }
  return kHitInside;
}

bool clock_timer_settings_edit(uint8_t code, settings::Settings& s) {
  using settings::ClockLook, settings::ClockMode, settings::TimerMode;
  auto& c = s.clock;
  auto& t = s.timer;
  // Works on a clamped copy, so m is 0..60 and sec 0..59 even if the stored interval is out of
  // range.
  const uint32_t v = std::clamp<uint32_t>(t.interval_sec, 5, 3600);
  const int64_t m = v / 60, sec = v - 60 * m;
  switch (code) {
    case 0: return set(c.mode, ClockMode::Time);
    case 1: return set(c.mode, ClockMode::Sessions);
    case 2: return set(c.look, ClockLook::Tiles);
    case 3: return set(c.look, ClockLook::Dials);
    case 5: return set(c.size, stepped(c.size, -10, 60, 160));
    case 6: return set(c.size, stepped(c.size, 10, 60, 160));
    case 7: return set(c.pad, stepped(c.pad, -2, 0, 24));
    case 8: return set(c.pad, stepped(c.pad, 2, 0, 24));
    case 9: return set(c.use_24h, false);
    case 10: return set(c.use_24h, true);
    case 11: c.show_seconds = !c.show_seconds; return true;
    case 12: c.show_date = !c.show_date; return true;
    case 13:
    case 14: {
      // The zones form a ring of 26 positions: 0 is no zone set, 1 to 25 are -12 to +12 hours.
      // Minus from 0 wraps to 25, which is +12. A zone with a part hour loses it: 330 minutes
      // counts as 5 hours, and plus makes it 360.
      int64_t pos = c.zone_minutes ? std::clamp<int64_t>(*c.zone_minutes / 60, -12, 12) + 13 : 0;
      pos = code == 13 ? (pos == 0 ? 25 : pos - 1) : (pos == 25 ? 0 : pos + 1);
      if (pos == 0) c.zone_minutes.reset();
      else c.zone_minutes = static_cast<int32_t>((pos - 13) * 60);
      return true;
    }
    case 15: return set(t.mode, TimerMode::Interval);
    case 16: return set(t.mode, TimerMode::Candle);
    case 17:
      // Keeps the seconds and takes off a minute, but not below 5 in total: 90 becomes 30, and 60
      // becomes 5 rather than 0.
      return set(t.interval_sec, static_cast<uint32_t>(std::max<int64_t>((std::min<int64_t>(std::max<int64_t>(m, 1), 59) - 1) * 60 + sec, 5)));
    case 18: return set(t.interval_sec, static_cast<uint32_t>(std::min<int64_t>(m + 1, 59) * 60 + sec));
    case 19: {
      // Seconds snap down to a multiple of 5 and do not borrow from the minutes: 77 becomes 70,
      // while 62 becomes 60 and stays there.
      const int64_t s2 = std::max<int64_t>(sec, 5) - 5;
      return set(t.interval_sec, static_cast<uint32_t>(std::max<int64_t>(std::min<int64_t>(m, 59) * 60 + s2 - s2 % 5, 5)));
    }
    case 20: {
      // Stops at 55 without carrying into the minutes: 67 becomes 70, and 118 becomes 115.
      const int64_t s2 = std::min<int64_t>(sec, 50) + 5;
      return set(t.interval_sec, static_cast<uint32_t>(std::max<int64_t>(std::min<int64_t>(m, 59) * 60 + s2 - s2 % 5, 5)));
    }
    case 21: return texts::timer_candle_step(t, -1);
    case 22: return texts::timer_candle_step(t, 1);
    // The upper bound of 55 is one step below the 60 that plus can reach.
    case 23: return set(t.flash_sec, stepped(t.flash_sec, -5, 0, 55));
    case 24: return set(t.flash_sec, std::min<uint32_t>(t.flash_sec + 5, 60));
    default: return false;
  }
}

// A choice yields two items named after its options, so its row label does not appear; a stepper
// yields its label with a sign for each button.
std::vector<PageItem> clock_timer_settings_layout(uint8_t target, uint8_t clock_mode, uint8_t timer_mode,
                                                  const ClockTimerPageRects& r) {
  std::vector<PageItem> out;
  const auto rows = clock_timer_settings_rows(target, clock_mode, timer_mode);
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowRects rr = clock_timer_row_rects(r, i);
    const std::string label(clock_timer_row_label(target, rows[i]));
    switch (rows[i].kind) {
      case RowKind::Toggle: out.push_back({label, rr.toggle_row}); break;
      case RowKind::Stepper:
        out.push_back({label + " −", rr.minus});
        out.push_back({label + " +", rr.plus});
        break;
      case RowKind::Button: out.push_back({label, rr.chip}); break;
      case RowKind::Choice: {
        const auto [a, b] = clock_timer_choice_labels(rows[i].first);
        out.push_back({std::string(a), rr.seg1});
        out.push_back({std::string(b), rr.seg2});
        break;
      }
    }
  }
  out.push_back({"Закрыть", r.close});
  return out;
}

// The hint depends on the timer mode, as an edit of the interval resets the countdown while candle
// mode follows the candle's close.
std::string_view clock_timer_hint(uint8_t target, uint8_t timer_mode) {
  if (target != kPageTimer) return "";
  return timer_mode == 1 ? "Отсчёт идёт до закрытия текущей свечи." : "Изменение интервала сбрасывает отсчёт.";
}

}  // namespace korvid::ui::panels::clock
