# The input layer's pure part: key codes and hotkey keys, text-editing commands, the wheel,
# click timing, menu rows and the drag arithmetic. The App's handlers call it.
# The X clipboard's own reader takes the parts of a large text from another program.
find_package(X11 REQUIRED)
korvid_library(korvid_ui_input
  SOURCES keys.cpp pointer.cpp clipboard.cpp x11_selection.cpp text_edit.cpp
  DEPS korvid_dock_menu_rows korvid_notes_rich korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS SDL2::SDL2 X11::X11)
# Compiled alone: Xlib's macros (None, Status) would reach its neighbours.
korvid_library_apart(x11_selection.cpp)
