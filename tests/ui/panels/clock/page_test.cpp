// The clock and timer settings page: rows by mode, each edit's rule at its edges, the hit
// test's codes and the items named for the accessibility tree.
#include <gtest/gtest.h>

#include "korvid/ui/panels/clock/page.h"

namespace korvid::ui::panels::clock {
namespace {

// Edits change the settings they are given in place, so a test takes a new copy of the defaults
// where an earlier edit could affect the result.
settings::Settings fresh() { return settings::settings_default(); }

TEST(ClockTimerPage, RowsFollowTheModes) {
  EXPECT_EQ(clock_timer_settings_rows(kPageClock, 0, 0).size(), 5u);
  EXPECT_EQ(clock_timer_settings_rows(kPageClock, 1, 0).size(), 8u);
  EXPECT_EQ(clock_timer_settings_rows(kPageClock, 7, 0).size(), 8u);  // any other mode: the sessions rows
  EXPECT_EQ(clock_timer_settings_rows(kPageTimer, 0, 0).size(), 4u);
  EXPECT_EQ(clock_timer_settings_rows(kPageTimer, 0, 1).size(), 3u);
  // Page 3 is neither the clock nor the timer, so it gets no rows instead of falling back to one
  // of the two.
  EXPECT_TRUE(clock_timer_settings_rows(3, 0, 0).empty());
  EXPECT_NE(clock_timer_hint(kPageTimer, 0), clock_timer_hint(kPageTimer, 1));
}

TEST(ClockTimerPage, EditsKeepTheirRanges) {
  // The expected values treat the interval as minutes up to 59 plus seconds up to 55 in steps of
  // 5. Code 20 takes 57 to 55, not to 62, and code 19 takes 67, that is 1 min 7 s, to 60. An
  // interval of 3600 first counts as 59 min, so code 17 gives 58 min, 3480, and code 18 stays at
  // 59 min, 3540. The total stops at 5 s, so code 19 leaves 5 unchanged.
  struct Case {
    uint8_t code;
    uint32_t interval_before, interval_after;
    bool changed;
  } intervals[] = {
      {19, 5, 5, false},     {20, 5, 10, true},    {20, 57, 55, true},  {19, 63, 60, true},  {19, 67, 60, true},
      {19, 70, 65, true},    {18, 3600, 3540, true}, {17, 3600, 3480, true}, {17, 30, 30, false}, {17, 90, 30, true}, {18, 3595, 3595, false},
  };
  for (const auto& c : intervals) {
    auto s = fresh();
    s.timer.interval_sec = c.interval_before;
    EXPECT_EQ(clock_timer_settings_edit(c.code, s), c.changed) << int(c.code) << " " << c.interval_before;
    EXPECT_EQ(s.timer.interval_sec, c.interval_after) << int(c.code) << " " << c.interval_before;
  }
  auto s = fresh();
  s.clock.size = 50;
  // Code 5 is the minus button, yet 50 goes up: a size below the minimum is brought to 60, and
  // that counts as a change.
  EXPECT_TRUE(clock_timer_settings_edit(5, s));
  EXPECT_EQ(s.clock.size, 60);
  s.clock.size = 160;
  EXPECT_FALSE(clock_timer_settings_edit(6, s));
  s.clock.pad = 0;
  EXPECT_FALSE(clock_timer_settings_edit(7, s));  // signed: 0 - 2 stays 0
  EXPECT_EQ(s.clock.pad, 0);
  s.timer.flash_sec = 0;
  EXPECT_TRUE(clock_timer_settings_edit(24, s));
  EXPECT_EQ(s.timer.flash_sec, 5u);
  s.timer.flash_sec = 55;
  clock_timer_settings_edit(24, s);
  EXPECT_EQ(s.timer.flash_sec, 60u);
  EXPECT_FALSE(clock_timer_settings_edit(24, s));
  EXPECT_FALSE(clock_timer_settings_edit(4, s));  // the exchanges open a dialog instead
  s.timer.candle_sec = 120;
  EXPECT_TRUE(clock_timer_settings_edit(21, s));
  EXPECT_EQ(s.timer.candle_sec, 60u);
}

TEST(ClockTimerPage, ZoneCycle) {
  auto s = fresh();
  s.clock.zone_minutes.reset();
  // No zone lies next to +12 h in the cycle: a step back from it gives 720, and a step forward
  // from 720 clears the zone again.
  clock_timer_settings_edit(13, s);
  EXPECT_EQ(s.clock.zone_minutes, 12 * 60);
  clock_timer_settings_edit(14, s);
  EXPECT_FALSE(s.clock.zone_minutes);
  // A half-hour zone is cut to whole hours before the step: 330 counts as 5 h, so forward gives 6
  // h, 360, and back gives 4 h, 240, not 270.
  s.clock.zone_minutes = 330;
  clock_timer_settings_edit(14, s);
  EXPECT_EQ(s.clock.zone_minutes, 360);
  s.clock.zone_minutes = 330;
  clock_timer_settings_edit(13, s);
  EXPECT_EQ(s.clock.zone_minutes, 240);
}

TEST(ClockTimerPage, HitsAndItems) {
  const ClockTimerPageRects r = clock_timer_page_rects({0, 0, 400, 340});
  const RowRects row3 = clock_timer_row_rects(r, 3);  // "Размер" on the sessions page
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, row3.plus.x + 3, row3.plus.y + 3), 6);
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, row3.minus.x + 3, row3.minus.y + 3), 5);
  // A point left of the minus button is still on the page, so it gives the inside code and edits
  // nothing.
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, row3.minus.x - 20, row3.minus.y + 3), kHitInside);
  const RowRects row2 = clock_timer_row_rects(r, 2);
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, row2.chip.x + 3, row2.chip.y + 3), kHitExchanges);
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, r.close.x + 3, r.close.y + 3), kHitClose);
  EXPECT_EQ(clock_timer_settings_hit(kPageClock, 1, 0, r, 401, 3), kHitOutside);
  std::vector<std::string> names;
  for (const auto& i : clock_timer_settings_layout(kPageClock, 1, 0, r)) names.push_back(i.text);
  for (const char* want : {"Время", "Биржи", "Плитки", "Круг", "Биржи часов", "Размер −", "Размер +", "Закрыть"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  EXPECT_EQ(clock_timer_setting_name(6), "SizePlus");
}

}  // namespace
}  // namespace korvid::ui::panels::clock
