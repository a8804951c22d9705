# The notes panel's files (notebook, view state, legacy text, price notes) over the file layer.
# Pure: no fonts, no GL.
korvid_library(korvid_notes_book
  SOURCES book.cpp book_scan.cpp pages.cpp editors.cpp
  DEPS korvid_workspace korvid_notes_rich korvid_ui_input korvid_texts korvid_render_model korvid_util
  PRIVATE_DEPS korvid_history korvid_settings korvid_settings_storage korvid_kit tomlplusplus::tomlplusplus fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (date_text).
korvid_library_apart(pages.cpp)

# The panel's geometry and the page laid out into lines (widths from the caller's measure).
korvid_library(korvid_notes_layout
  SOURCES layout.cpp
  DEPS korvid_ui_input korvid_notes_rich korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

# The panel drawn into a window's lists on that geometry.
korvid_library(korvid_notes_draw
  SOURCES draw.cpp
  DEPS korvid_notes_layout korvid_notes_book korvid_kit korvid_text_common korvid_render_model)

# The room's operations on a panel's notebook through the room contract.
korvid_library(korvid_notes_ops
  SOURCES ops.cpp
  DEPS korvid_notes_book korvid_ui_input korvid_workspace korvid_core korvid_settings korvid_util)

# The panel in a window through the room contract: body, accessibility labels, keys, presses,
# drags, wheel, page menu and rename; and the files the application keeps for it.
korvid_library(korvid_notes_panel
  SOURCES panel.cpp files.cpp
  DEPS korvid_notes_ops korvid_notes_draw korvid_notes_layout korvid_notes_book korvid_trade_entry korvid_kit korvid_a11y
       korvid_ui_input korvid_workspace korvid_util
  PRIVATE_DEPS korvid_common fmt::fmt)
