# The colour picker: its state and edits, layout, hit test, the colour targets of the panel
# records and the draw (pushes only; no GL).
korvid_library(korvid_color_picker
  SOURCES picker.cpp targets.cpp draw.cpp
  DEPS korvid_kit korvid_render_model korvid_settings korvid_workspace korvid_effective_settings
  PRIVATE_DEPS fmt::fmt)
