# The drawing properties window: layout, click zones, the copy's edits and the draw (pushes only).
korvid_library(korvid_drawing_properties
  SOURCES properties.cpp
  DEPS korvid_dialog_layout korvid_chart_drawing_record korvid_kit korvid_render_model
  PRIVATE_DEPS fmt::fmt)

# Its room: opening, the body, the input links and the accessibility controls over the room
# contract.
korvid_library(korvid_drawing_properties_room
  SOURCES room.cpp a11y.cpp
  DEPS korvid_drawing_properties korvid_dialogs_common korvid_a11y korvid_kit korvid_workspace korvid_util)
