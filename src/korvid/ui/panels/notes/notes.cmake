# The notes panel's files (notebook, view state, legacy text, price notes) over the file layer.
# Pure: no fonts, no GL.
korvid_library(korvid_notes_book
  SOURCES book.cpp
  DEPS korvid_workspace korvid_notes_rich korvid_ui_input korvid_util
  PRIVATE_DEPS korvid_history korvid_settings tomlplusplus::tomlplusplus fmt::fmt)
