# The timer's run and what it shows (GL-free, for headless tests).
korvid_library(korvid_timer_panel_model
  SOURCES model.cpp
  DEPS korvid_workspace korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)

# Its layout and drawing.
korvid_library(korvid_timer_panel
  SOURCES draw.cpp
  DEPS korvid_timer_panel_model korvid_kit korvid_text_common korvid_render_model)

# The timer panel in a window, through the room contract: body, buttons, accessibility names.
korvid_library(korvid_timer_room
  SOURCES panel.cpp
  DEPS korvid_timer_panel korvid_timer_panel_model korvid_trade_entry korvid_kit korvid_util)
