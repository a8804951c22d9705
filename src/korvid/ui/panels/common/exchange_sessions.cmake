# The 67 exchanges' sessions and zones, their state at an instant (GL-free, for headless tests);
# the clock shows them and the columns-add dialog lists them.
korvid_library(korvid_clock_sessions
  SOURCES exchange_sessions.cpp
  DEPS korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt date::date date::date-tz)
