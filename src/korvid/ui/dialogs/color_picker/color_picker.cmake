# The colour picker: its state and edits, layout, hit test, the colour targets of the panel
# records and the draw (pushes only; no GL).
korvid_library(korvid_color_picker
  SOURCES picker.cpp targets.cpp draw.cpp
  DEPS korvid_dialog_layout korvid_kit korvid_render_model korvid_settings korvid_workspace korvid_effective_settings
  PRIVATE_DEPS fmt::fmt)

# Its operations and input links over the room contract.
korvid_library(korvid_color_picker_dialog
  SOURCES room.cpp a11y.cpp
  DEPS korvid_color_picker korvid_a11y korvid_dialogs_common korvid_kit korvid_workspace korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt)
