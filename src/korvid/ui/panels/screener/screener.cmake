# The screener's rows, search, sort, favourites and state (GL-free, for headless tests).
korvid_library(korvid_screener_model
  SOURCES model.cpp layout.cpp input.cpp
  DEPS korvid_core korvid_settings korvid_texts korvid_instrument_picker korvid_render_model korvid_kit korvid_util
  PRIVATE_DEPS fmt::fmt)

# Its drawing and accessibility nodes.
korvid_library(korvid_screener_panel
  SOURCES draw.cpp
  DEPS korvid_screener_model korvid_kit korvid_text_common korvid_render_model korvid_texts
  PRIVATE_DEPS fmt::fmt)

# The screener panel in a window, through the room contract: body, presses, keys, wheel, drag.
korvid_library(korvid_screener_room
  SOURCES panel.cpp
  DEPS korvid_screener_panel korvid_screener_model korvid_trade_entry korvid_kit_venue korvid_kit korvid_dock
       korvid_text_common korvid_util)
