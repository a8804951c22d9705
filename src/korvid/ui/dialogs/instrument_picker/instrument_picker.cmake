# The instrument picker window: its geometry and hit test over the picker's rows (pure,
# headless; the rows themselves are ui/model's, the screener shares them), then its input
# links and drawing over the room contract.
korvid_library(korvid_instrument_picker_model
  SOURCES hit.cpp
  DEPS korvid_dialog_layout korvid_instrument_picker korvid_kit korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

korvid_library(korvid_instrument_picker_dialog
  SOURCES room.cpp draw.cpp a11y.cpp
  DEPS korvid_instrument_picker_model korvid_a11y korvid_dialogs_common korvid_kit korvid_workspace korvid_settings korvid_texts
       korvid_util
  PRIVATE_DEPS fmt::fmt)
