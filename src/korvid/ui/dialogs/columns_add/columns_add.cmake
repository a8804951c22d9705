# The columns-add dialog's state, rows, layout, hit test and exchange toggle (GL-free).
korvid_library(korvid_columns_add_model
  SOURCES model.cpp catalog.cpp
  DEPS korvid_dialog_layout korvid_clock_sessions korvid_settings korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

# Its drawing and the names of its rows.
korvid_library(korvid_columns_add_dialog
  SOURCES draw.cpp
  DEPS korvid_columns_add_model korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)

# Its room: opening, applying, input links and body over the room contract.
korvid_library(korvid_columns_add_room
  SOURCES room.cpp a11y.cpp
  DEPS korvid_columns_add_dialog korvid_a11y korvid_dialogs_common korvid_trade_entry korvid_kit korvid_workspace korvid_settings korvid_util)
