# The screener's rows, search, sort, favourites and state (GL-free, for headless tests).
korvid_library(korvid_screener_model
  SOURCES model.cpp layout.cpp input.cpp
  DEPS korvid_core korvid_settings korvid_texts korvid_instrument_picker korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

# Its drawing and accessibility nodes.
korvid_library(korvid_screener_panel
  SOURCES draw.cpp
  DEPS korvid_screener_model korvid_kit korvid_text_common korvid_render_model korvid_texts
  PRIVATE_DEPS fmt::fmt)
