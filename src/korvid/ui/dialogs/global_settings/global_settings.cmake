# The global settings dialog: its state, pages and rows, layout and hit tests, the storage
# summary and the draw (pushes only; no GL).
korvid_library(korvid_global_settings
  SOURCES model.cpp storage.cpp draw.cpp
  DEPS korvid_dialog_layout korvid_history korvid_kit korvid_render_model korvid_settings
  PRIVATE_DEPS fmt::fmt)

# Its operations, input links and accessibility tree over the room contract.
korvid_library(korvid_global_settings_dialog
  SOURCES room.cpp a11y.cpp
  DEPS korvid_global_settings korvid_a11y korvid_ui_input korvid_kit korvid_workspace korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt)
