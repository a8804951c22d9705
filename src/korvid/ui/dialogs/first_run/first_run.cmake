# The first-run wizard and its tour: pages, source choice, layout, hit test, tour steps and
# placement, and the drawing (pushes only; no GL).
korvid_library(korvid_first_run
  SOURCES wizard.cpp draw.cpp
  DEPS korvid_dialog_layout korvid_kit korvid_render_model korvid_settings
  PRIVATE_DEPS fmt::fmt)

# Its operations, tour and input links over the room contract.
korvid_library(korvid_first_run_dialog
  SOURCES room.cpp a11y.cpp
  DEPS korvid_first_run korvid_a11y korvid_dialogs_common korvid_kit korvid_render korvid_workspace korvid_settings korvid_adapters korvid_util
  PRIVATE_DEPS fmt::fmt)
