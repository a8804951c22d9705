// The timer's run: start, pause at an odd millisecond and resume, expiry, reset; the candle
// countdown and the shown texts and tones.
#include "korvid/ui/panels/timer/model.h"

#include <gtest/gtest.h>

#include "korvid/ui/panels/timer/draw.h"

namespace korvid::ui::panels::timer {
namespace {

using namespace std::chrono_literals;
using Phase = TimerRun::Phase;

// With flash left at 0 the alarm tone does not come up before expiry.
settings::TimerSettings interval(uint32_t sec, uint32_t flash = 0) {
  settings::TimerSettings s;
  s.mode = settings::TimerMode::Interval;
  s.interval_sec = sec;
  s.flash_sec = flash;
  return s;
}

TEST(TimerRun, PauseAt2m13s400ResumesExactly) {
  // Time is passed in by hand, so the test reads no real clock and the results are exact.
  const Instant t0{};
  TimerRun r;
  const uint64_t full = timer_full_ms(interval(300));
  // Button 0 starts, pauses and resumes depending on the phase; button 1 resets to Idle.
  timer_button(r, 0, full, t0);
  EXPECT_EQ(r.phase, Phase::Running);
  const Instant pause = t0 + 300000ms - 133400ms;  // 2:13.4 left
  EXPECT_EQ(timer_remaining_ms(r, full, pause), 133400u);
  timer_button(r, 0, full, pause);
  EXPECT_EQ(r.phase, Phase::Paused);
  // While paused, the remaining time comes from the run, so an hour's wait changes nothing.
  EXPECT_EQ(timer_remaining_ms(r, full, pause + 1h), 133400u);
  const Instant resume = pause + 10min;
  timer_button(r, 0, full, resume);
  EXPECT_EQ(timer_remaining_ms(r, full, resume), 133400u);
  // The 999 us are dropped: 400 ms have passed, and 133400 - 400 = 133000.
  EXPECT_EQ(timer_remaining_ms(r, full, resume + 400ms + 999us), 133000u);  // whole milliseconds
  EXPECT_EQ(timer_shown(r, interval(300), resume + 400ms, 0).text, "2:13");
  // A time before the start counts as nothing elapsed, so the remainder does not grow beyond its
  // value at the resume.
  EXPECT_EQ(timer_remaining_ms(r, full, resume - 1s), 133400u);  // a clock behind the start
  timer_button(r, 1, full, resume);
  EXPECT_EQ(r.phase, Phase::Idle);
}

TEST(TimerRun, TextsTonesAndLimits) {
  struct Case {
    const char* name;
    settings::TimerSettings s;
    TimerRun run;
    std::string text;
    Tone tone;
    std::optional<std::string> subtitle;
  };
  // The phases are set by hand; none is Running, so the Instant{} passed below has no effect.
  TimerRun paused;
  paused.phase = Phase::Paused;
  paused.remaining_ms = 4001;
  TimerRun expired;
  expired.phase = Phase::Expired;
  TimerRun late;
  late.phase = Phase::Paused;
  late.remaining_ms = 999;
  // Seconds are rounded up, so 999 ms still reads 0:01 and 0:00 is left to expiry. The interval is
  // held to 5 to 3600 s and the flash to 60 s: a flash of 90 taken as it is would put 61 s into
  // the alarm tone.
  const Case cases[] = {
      {"0 s is 5 s", interval(0), {}, "0:05", Tone::Secondary, std::nullopt},
      {"7200 s is 60 min", interval(7200), {}, "60:00", Tone::Secondary, std::nullopt},
      {"4001 ms", interval(300), paused, "0:05", Tone::Secondary, "Пауза"},
      {"999 ms", interval(300), late, "0:01", Tone::Secondary, "Пауза"},
      {"expired", interval(300), expired, "0:00", Tone::Alarm, "Время вышло"},
      {"idle inside the flash", interval(5, 10), {}, "0:05", Tone::Alarm, std::nullopt},
      {"flash 90 is 60", interval(61, 90), {}, "1:01", Tone::Secondary, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimerShown s = timer_shown(c.run, c.s, Instant{}, 0);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.text_tone, c.tone);
    EXPECT_EQ(s.subtitle, c.subtitle);
  }
  // An expired run shows a full bar, not an empty one.
  EXPECT_DOUBLE_EQ(timer_shown(expired, interval(300), Instant{}, 0).bar, 1.0);
  EXPECT_EQ(timer_shown(expired, interval(300), Instant{}, 0).bar_tone, Tone::Alarm);
}

TEST(TimerRun, CandleCountdown) {
  settings::TimerSettings s;
  s.mode = settings::TimerMode::Candle;
  const int64_t noon = 1767268800;  // 2026-01-01 12:00:00 UTC
  struct Case {
    uint32_t candle;
    int64_t t;
    const char* text;
    const char* label;
  };
  // What is left is the candle length less the time since its last boundary: 14400 - 3599 = 10801
  // s, or 3:00:01. Exactly on a boundary the full length shows. Lengths without a candle of their
  // own drop to a shorter one: 120 s to 1 minute, 240 s to 3 minutes, 100000 s to a day.
  const Case cases[] = {{3600, noon, "1:00:00", "1ч"},     {900, noon, "15:00", "15м"},  {120, noon + 1, "0:59", "1м"},
                        {240, noon, "3:00", "3м"},           {100000, noon, "12:00:00", "1д"},
                        {14400, noon + 3599, "3:00:01", "4ч"}};
  for (const Case& c : cases) {
    s.candle_sec = c.candle;
    const TimerShown sh = timer_shown({}, s, Instant{}, c.t);
    EXPECT_EQ(sh.text, c.text) << c.candle;
    EXPECT_EQ(sh.subtitle, std::string("до закрытия свечи ") + c.label);
  }
  const TimerLayout l = timer_panel_layout({0, 0, 100, 100}, true);
  EXPECT_EQ(l.first.w, 0);
  const TimerLayout narrow = timer_panel_layout({0, 0, 100, 100}, false);
  // In a panel 100 px wide the first box must stay narrower than the 84 px left between margins of
  // 8.
  EXPECT_LT(narrow.first.w, 84);
  EXPECT_GE(narrow.first.x, 8);
}

}  // namespace
}  // namespace korvid::ui::panels::timer
