korvid_library(korvid_ui_loop
  SOURCES event_loop.cpp ui_run.cpp
  DEPS korvid_util
  PRIVATE_DEPS SDL2::SDL2)
