# The global settings dialog: its state, pages and rows, layout and hit tests, the storage
# summary and the draw (pushes only; no GL).
korvid_library(korvid_global_settings
  SOURCES model.cpp storage.cpp draw.cpp
  DEPS korvid_kit korvid_render_model korvid_settings
  PRIVATE_DEPS fmt::fmt)
