# The clock and timer settings page: rows, edits, geometry and hits (GL-free).
korvid_library(korvid_clock_page_model
  SOURCES page.cpp
  DEPS korvid_dialog_layout korvid_settings korvid_texts korvid_render_model korvid_util)

# The clock panel's layout and drawing, and the settings page's drawing.
korvid_library(korvid_clock_panel
  SOURCES draw.cpp page_draw.cpp
  DEPS korvid_clock_sessions korvid_clock_page_model korvid_clock_timer_texts korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)

# The clock panel and its settings page in a window, through the room contract.
korvid_library(korvid_clock_room
  SOURCES panel.cpp
  DEPS korvid_clock_panel korvid_clock_page_model korvid_trade_entry korvid_kit korvid_util)
