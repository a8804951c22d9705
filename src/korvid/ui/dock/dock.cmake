# The panel frame's hit tests, drop, view state, headers and popups (no App).
korvid_library(korvid_dock
  SOURCES popup.cpp
  DEPS korvid_dock_model korvid_render_model korvid_text_common korvid_util)
