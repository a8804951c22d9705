/*
 * Formats one clock or timer setting as the text its row shows. The variant chooses the formatter,
 * and the paired case labels give both buttons of a row the same text. A null settings pointer
 * gives an empty string.
 */
#include "korvid/ui/model/clock_timer_texts.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "korvid/texts/date_texts.h"

namespace korvid::ui::model {
namespace {

constexpr uint32_t kClockExchangeCount = 67;
constexpr uint32_t kCandleChoices[] = {60, 180, 300, 900, 1800, 3600, 14400, 86400};

// Equal distances go to the shorter candle: 240 is 60 from both 180 and 300 and becomes 180.
uint32_t nearest_candle(uint32_t sec) {
  uint32_t best = kCandleChoices[0];
  uint64_t best_d = UINT64_MAX;
  for (uint32_t c : kCandleChoices) {
    // Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
    const uint64_t d = c > sec ? c - sec : sec - c;
    if (d < best_d) {  // strict: the earlier entry wins a tie
      best = c;
      best_d = d;
    }
  }
  return best;
}

std::string clock_text(uint8_t code, const settings::ClockSettings& c) {
  switch (code) {
    case 4: return fmt::format("{} из {}", c.exchanges.size(), kClockExchangeCount);
    case 5:
    case 6: return fmt::format("{} %", c.size);
    case 7:
    case 8: return fmt::format("{} px", c.pad);
    case 13:
    case 14: return texts::zone_offset_text(c.zone_minutes);
    default: return {};
  }
}

std::string timer_text(uint8_t code, const settings::TimerSettings& t) {
  // Minutes and seconds are two rows cut from one clamped interval: 125 shows "2" and "05".
  const uint32_t v = std::clamp<uint32_t>(t.interval_sec, 5, 3600);
  switch (code) {
    case 17:
    case 18: return fmt::format("{}", std::min<uint32_t>(v / 60, 59));
    case 19:
    case 20: return fmt::format("{:02}", v % 60);
    case 21:
    case 22: return texts::interval_short_label(nearest_candle(t.candle_sec));
    case 23:
    // Zero means the flash is off, so it gets a word instead of a number.
    case 24: return t.flash_sec == 0 ? std::string("выкл") : fmt::format("{} с", std::min<uint32_t>(t.flash_sec, 60));
    default: return {};
  }
}

}  // namespace

std::string clock_timer_value_text(uint8_t code, ClockOrTimerSettings panel) {
  if (const auto* c = std::get_if<const settings::ClockSettings*>(&panel)) return *c ? clock_text(code, **c) : "";
  if (const auto* t = std::get_if<const settings::TimerSettings*>(&panel)) return *t ? timer_text(code, **t) : "";
  return {};
}

}  // namespace korvid::ui::model
