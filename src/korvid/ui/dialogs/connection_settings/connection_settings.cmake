# The connection-settings window: its draft with the broker accounts and its geometry and hit
# test (pure, headless), then its input links and drawing over the room contract.
korvid_library(korvid_connection_settings_model
  SOURCES state.cpp layout.cpp
  DEPS korvid_dialog_layout korvid_connection_form korvid_core korvid_render_model korvid_settings korvid_texts
       korvid_util
  PRIVATE_DEPS fmt::fmt)

korvid_library(korvid_connection_settings_dialog
  SOURCES room.cpp draw.cpp
  DEPS korvid_connection_settings_model korvid_dialogs_common korvid_kit korvid_adapters korvid_keys korvid_common
       korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)
