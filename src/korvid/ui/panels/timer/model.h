// The timer panel's run and what it shows: the interval countdown with its start, pause and
// reset, or the countdown to the close of the current UTC-aligned candle. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/settings/timer.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/clock.h"

namespace korvid::ui::panels::timer {

using model::TimerRun;

// clamp(interval_sec, 5, 3600) x 1000.
uint64_t timer_full_ms(const settings::TimerSettings& s);
// The nearest of 60 .. 86400 (ties: the shorter).
uint32_t timer_candle_seconds(const settings::TimerSettings& s);
uint64_t timer_remaining_ms(const TimerRun& r, uint64_t full_ms, Instant now);
// Button 0 starts, pauses or restarts; button 1 resets.
void timer_button(TimerRun& r, int button, uint64_t full_ms, Instant now);

enum class Tone : uint8_t { Primary, Secondary, Muted, Warn, Alarm, Ok };

// What one frame shows.
struct TimerShown {
  std::string text;
  std::optional<std::string> subtitle;
  Tone text_tone = Tone::Primary, subtitle_tone = Tone::Muted;
  bool candle = false;
  double bar = 0;  // filled part, 0..1
  Tone bar_tone = Tone::Muted;
  std::string first;  // "Старт", "Пауза", "Заново"
  Tone first_tone = Tone::Ok;
};
TimerShown timer_shown(const TimerRun& r, const settings::TimerSettings& s, Instant now, int64_t unix_seconds);

}  // namespace korvid::ui::panels::timer
