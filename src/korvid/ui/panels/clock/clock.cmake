# The 67 exchanges' sessions and zones, their state at an instant (GL-free, for headless tests).
korvid_library(korvid_clock_sessions
  SOURCES sessions.cpp
  DEPS korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt date::date date::date-tz)

# The clock panel's layout and drawing.
korvid_library(korvid_clock_panel
  SOURCES draw.cpp
  DEPS korvid_clock_sessions korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)
