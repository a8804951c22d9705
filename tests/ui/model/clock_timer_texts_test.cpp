/*
 * Checks the value texts of the clock and timer settings rows. The type of the settings passed
 * decides which row codes have a text; a code of the other type, or an unknown one, gives an empty
 * string.
 */
#include "korvid/ui/model/clock_timer_texts.h"

#include <gtest/gtest.h>

#include "korvid/texts/date_texts.h"

namespace korvid::ui::model {
namespace {

TEST(ClockTimerTexts, TimerRows) {
  // An interval of 125 s reads as 2 minutes and 05 seconds, and 3600 s is shown as 59 and 00. A
  // candle of 240 s falls on the step of 3 minutes and 100000 s on one day; a flash of 90 s is
  // held at 60.
  struct Case {
    uint32_t interval, candle, flash;
    uint8_t code;
    const char* want;
  } cases[] = {
      {3, 300, 0, 17, "0"},      {3, 300, 0, 20, "05"},     {3600, 300, 0, 18, "59"},  {3600, 300, 0, 19, "00"},
      {125, 300, 0, 17, "2"},    {125, 300, 0, 19, "05"},   {300, 240, 0, 21, "3м"},   {300, 100000, 0, 22, "1д"},
      {300, 300, 0, 23, "выкл"}, {300, 300, 90, 24, "60 с"}, {300, 300, 15, 23, "15 с"}, {300, 300, 0, 4, ""},
  };
  for (const Case& c : cases) {
    settings::TimerSettings t;
    t.interval_sec = c.interval;
    t.candle_sec = c.candle;
    t.flash_sec = c.flash;
    EXPECT_EQ(clock_timer_value_text(c.code, &t), c.want) << int(c.code) << " " << c.interval;
  }
}

TEST(ClockTimerTexts, ClockRows) {
  settings::ClockSettings c;
  c.size = 120;
  c.pad = 4;
  c.exchanges.resize(3);
  EXPECT_EQ(clock_timer_value_text(4, &c), "3 из 67");
  EXPECT_EQ(clock_timer_value_text(6, &c), "120 %");
  EXPECT_EQ(clock_timer_value_text(7, &c), "4 px");
  // An unset zone means local time, which differs from a zone of 0, shown as UTC.
  EXPECT_EQ(clock_timer_value_text(13, &c), "Локальный");
  c.zone_minutes = 0;
  EXPECT_EQ(clock_timer_value_text(14, &c), "UTC");
  // -330 minutes is 5 hours and 30 minutes west; the sign is written once, before the hours.
  c.zone_minutes = -330;
  EXPECT_EQ(clock_timer_value_text(13, &c), "UTC-5:30");
  c.zone_minutes = 180;
  EXPECT_EQ(clock_timer_value_text(13, &c), "UTC+3");
  EXPECT_EQ(clock_timer_value_text(17, &c), "");
  EXPECT_EQ(clock_timer_value_text(99, &c), "");
}

}  // namespace
}  // namespace korvid::ui::model
