# The menu piece's row geometry, below the dock and the input layer (which both find rows by it).
korvid_library(korvid_dock_menu_rows
  SOURCES menus_rows.cpp
  DEPS korvid_render_model)
# The panel frame's hit tests, drop, view state, headers and popups (no App).
korvid_library(korvid_dock
  SOURCES popup.cpp state.cpp hit.cpp drop.cpp header_layout.cpp title_bar.cpp header_draw.cpp split_gaps.cpp tooltip.cpp menus.cpp
  DEPS korvid_dock_menu_rows korvid_core korvid_workspace korvid_dock_model korvid_render_model korvid_text_common korvid_util
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (plain, rounded).
korvid_library_apart(header_draw.cpp)
