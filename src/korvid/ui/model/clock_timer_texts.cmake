# Value texts of the clock and timer settings page.
korvid_library(korvid_clock_timer_texts
  SOURCES clock_timer_texts.cpp
  DEPS korvid_settings korvid_texts
  PRIVATE_DEPS fmt::fmt)
