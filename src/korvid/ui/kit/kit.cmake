# The panel kit: widgets, panel pieces, text fitting, layouts, hit tests and caches.
# GL-free: it pushes into draw lists and queues text runs; the text layer measures.
korvid_library(korvid_kit
  SOURCES draw_util.cpp text_fit.cpp pieces.cpp layout.cpp hits.cpp
          color_fields.cpp records.cpp widgets.cpp caches.cpp status_bar_draw.cpp
          settings_tab.cpp runtime.cpp panel_text.cpp key_edit.cpp keyboard_owner.cpp
  DEPS korvid_dock korvid_render_model korvid_text_common korvid_texts korvid_settings korvid_workspace korvid_util)
# Compiled alone: helpers of the same name as a neighbour's (kEllipsis).
korvid_library_apart(panel_text.cpp)

# The ladder view steps the application and the ladder rooms share (the stores through the
# room contract).
korvid_library(korvid_kit_ladder
  SOURCES ladder_view.cpp
  DEPS korvid_kit korvid_dock korvid_core korvid_workspace korvid_settings korvid_util)

# Which market and venue a panel uses (needs the market store).
korvid_library(korvid_kit_venue
  SOURCES venue.cpp
  DEPS korvid_effective_settings korvid_core korvid_workspace korvid_settings korvid_util)
