# The connections window: its list, kind picker, form and delete question geometry and hit
# tests (pure, headless), then its state, input links, drawing and accessibility controls over the
# room contract.
korvid_library(korvid_connections_model
  SOURCES layout.cpp
  DEPS korvid_dialog_layout korvid_connection_form korvid_render_model korvid_settings korvid_util)

korvid_library(korvid_connections_dialog
  SOURCES room.cpp draw.cpp a11y.cpp
  DEPS korvid_connections_model korvid_dialogs_common korvid_a11y korvid_kit_venue korvid_kit korvid_adapters korvid_settings
       korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)
