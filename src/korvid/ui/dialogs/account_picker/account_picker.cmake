# The account picker window: its rows, selection, keys and hit test (pure, headless), then its
# input links and drawing over the room contract.
korvid_library(korvid_account_picker_model
  SOURCES picker.cpp
  DEPS korvid_dialog_layout korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)

korvid_library(korvid_account_picker_dialog
  SOURCES room.cpp draw.cpp a11y.cpp
  DEPS korvid_account_picker_model korvid_a11y korvid_dialogs_common korvid_kit korvid_workspace korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt)
