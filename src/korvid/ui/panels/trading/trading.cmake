# The trading panel's geometry: metrics, layout and hit test shared by its drawing and its
# press handling. Pure; no fonts.
korvid_library(korvid_trading_panel_layout
  SOURCES layout.cpp
  DEPS korvid_render_model korvid_settings)
