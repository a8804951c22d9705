# The trading panel's geometry: metrics, layout and hit test shared by its drawing and its
# press handling. Pure; no fonts.
korvid_library(korvid_trading_panel_layout
  SOURCES layout.cpp
  DEPS korvid_render_model korvid_settings)

# The trading panel's and the confirmation dialog's drawing on that geometry.
korvid_library(korvid_trading_panel_draw
  SOURCES draw.cpp
  DEPS korvid_trading_panel_layout korvid_trading_state korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)
