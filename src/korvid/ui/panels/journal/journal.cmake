# The journal panel's view model over the loaded fills (GL-free, for headless tests).
korvid_library(korvid_journal_panel_model
  SOURCES model.cpp
  DEPS korvid_journal korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)

# Its geometry, drawing and accessibility nodes.
korvid_library(korvid_journal_panel
  SOURCES layout.cpp draw.cpp
  DEPS korvid_journal_panel_model korvid_kit korvid_text_common korvid_render_model korvid_texts
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (inside).
korvid_library_apart(draw.cpp)

# The panel in a window through the room contract: the fills it loads, body, presses, export.
korvid_library(korvid_journal_room
  SOURCES panel.cpp
  DEPS korvid_journal_panel korvid_journal_panel_model korvid_trade_entry korvid_kit korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)
