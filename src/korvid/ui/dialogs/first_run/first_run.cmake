# The first-run wizard and its tour: pages, source choice, layout, hit test, tour steps and
# placement, and the drawing (pushes only; no GL).
korvid_library(korvid_first_run
  SOURCES wizard.cpp draw.cpp
  DEPS korvid_kit korvid_render_model korvid_settings
  PRIVATE_DEPS fmt::fmt)
