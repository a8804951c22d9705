/*
 * Runs the countdown's phases and derives the shown texts, tones and bar share from them. Nothing
 * ticks: a run holds the milliseconds left when it last started and that instant, and the time
 * left is computed from the `now` passed in. timer_button changes the run, while timer_shown only
 * reads it. Candle mode ignores the run and works from the wall clock.
 */
#include "korvid/ui/panels/timer/model.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "korvid/texts/date_texts.h"
#include "korvid/texts/kit_texts.h"

namespace korvid::ui::panels::timer {

using Phase = TimerRun::Phase;

uint64_t timer_full_ms(const settings::TimerSettings& s) { return uint64_t{std::clamp<uint32_t>(s.interval_sec, 5, 3600)} * 1000; }

uint32_t timer_candle_seconds(const settings::TimerSettings& s) {
  // The step function gets a copy, so the caller's settings stay as they are.
  settings::TimerSettings t = s;
  (void)texts::timer_candle_step(t, 0);
  return t.candle_sec;
}

uint64_t timer_remaining_ms(const TimerRun& r, uint64_t full_ms, Instant now) {
  switch (r.phase) {
    case Phase::Idle: return full_ms;
    case Phase::Paused: return r.remaining_ms;
    case Phase::Expired: return 0;
    case Phase::Running: {
      // A `now` before the start counts as no time passed; a negative difference would wrap in the
      // unsigned sum below.
      if (!r.started || now < *r.started) return r.remaining_ms;
      const auto d = now - *r.started;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
      const uint64_t elapsed = static_cast<uint64_t>(secs.count()) * 1000 + static_cast<uint64_t>(ns.count()) / 1000000;
      // Compared before subtracting, since the unsigned difference would wrap once the time is up.
      return elapsed >= r.remaining_ms ? 0 : r.remaining_ms - elapsed;
    }
  }
  return 0;
}

void timer_button(TimerRun& r, int button, uint64_t full_ms, Instant now) {
  // Button 1 resets from whatever phase; other values start, pause or resume.
  if (button == 1) {
    r = TimerRun{};
    return;
  }
  switch (r.phase) {
    case Phase::Idle:
    case Phase::Expired:
      r.phase = Phase::Running;
      r.remaining_ms = full_ms;
      r.started = now;
      return;
    case Phase::Running:
      // Must come before the phase and start instant change, as timer_remaining_ms reads both.
      // With 60000 left and 12 s run, 48000 is stored.
      r.remaining_ms = timer_remaining_ms(r, full_ms, now);
      r.phase = Phase::Paused;
      r.started.reset();
      return;
    case Phase::Paused:
      r.phase = Phase::Running;
      // Only the start instant is renewed: remaining_ms still holds what the pause stored.
      r.started = now;
      return;
  }
}

TimerShown timer_shown(const TimerRun& r, const settings::TimerSettings& s, Instant now, int64_t unix_seconds) {
  TimerShown out;
  const uint64_t flash = std::min<uint32_t>(s.flash_sec, 60);
  if (s.mode == settings::TimerMode::Candle) {
    out.candle = true;
    const int64_t c = timer_candle_seconds(s);
    const int64_t t = std::max<int64_t>(unix_seconds, 0);
    // The time to the next multiple of the candle length, from 1 to c. With c 300 and t 1000 it is
    // 1200 - 1000 = 200, shown as "3:20"; exactly on a boundary it is the full 300, not 0.
    const int64_t left = c * (t / c + 1) - t;
    out.text = left < 3600 ? fmt::format("{}:{:02}", left / 60, left % 60)
                           : fmt::format("{}:{:02}:{:02}", left / 3600, left / 60 % 60, left % 60);
    out.subtitle = "до закрытия свечи " + texts::interval_short_label(static_cast<uint32_t>(c));
    out.subtitle_tone = Tone::Muted;
    out.text_tone = flash != 0 && static_cast<uint64_t>(left) <= flash ? Tone::Alarm : Tone::Primary;
    return out;
  }
  const uint64_t full = timer_full_ms(s);
  const uint64_t rem = timer_remaining_ms(r, full, now);
  // Rounded up, so 59001 ms shows "1:00" and "0:00" appears only when nothing is left.
  const uint64_t secs = (rem + 999) / 1000;
  out.text = fmt::format("{}:{:02}", secs / 60, secs % 60);
  const bool warn = flash != 0 && rem <= flash * 1000;
  // The elapsed share: 45000 left of 60000 gives 0.25. The inner min covers a run whose interval
  // was shortened meanwhile, where rem exceeds full and the subtraction would wrap.
  out.bar = full ? std::min(static_cast<double>(full - std::min(rem, full)) / static_cast<double>(full), 1.0) : 0;
  switch (r.phase) {
    case Phase::Expired:
      out.text_tone = Tone::Alarm;
      out.subtitle = "Время вышло";
      out.subtitle_tone = Tone::Alarm;
      out.first = "Заново";
      out.first_tone = Tone::Ok;
      break;
    case Phase::Running:
      out.text_tone = warn ? Tone::Alarm : Tone::Primary;
      out.first = "Пауза";
      out.first_tone = Tone::Warn;
      break;
    case Phase::Idle:
      out.text_tone = warn ? Tone::Alarm : Tone::Secondary;
      out.first = "Старт";
      break;
    case Phase::Paused:
      out.text_tone = warn ? Tone::Alarm : Tone::Secondary;
      out.subtitle = "Пауза";
      out.subtitle_tone = Tone::Warn;
      out.first = "Старт";
      break;
  }
  // The phase is tested as well because a flash of 0 turns `warn` off, and an expired bar must
  // still alarm.
  out.bar_tone = warn || r.phase == Phase::Expired ? Tone::Alarm
                 : r.phase == Phase::Running       ? Tone::Ok
                                                   : Tone::Muted;
  return out;
}

}  // namespace korvid::ui::panels::timer
