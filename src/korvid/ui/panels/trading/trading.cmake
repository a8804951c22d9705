# The trading panel's geometry: metrics, layout and hit test shared by its drawing and its
# press handling. Pure; no fonts.
korvid_library(korvid_trading_panel_layout
  SOURCES layout.cpp
  DEPS korvid_render_model korvid_settings)

# The trading panel's drawing on that geometry.
korvid_library(korvid_trading_panel_draw
  SOURCES draw.cpp trace.cpp
  DEPS korvid_trading_panel_layout korvid_trading_state korvid_kit korvid_text_common korvid_render_model
  PRIVATE_DEPS fmt::fmt)

# The panel's frame preparation, body, presses, accessibility items and field keys over the
# trade entry's state.
korvid_library(korvid_trading_panel
  SOURCES input.cpp
  DEPS korvid_trading_panel_draw korvid_trade_entry korvid_a11y korvid_kit korvid_dock korvid_effective_settings
  PRIVATE_DEPS fmt::fmt)
