# The DOM room's per-panel state between frames: the ladder's scroll and anchor, the pending
# re-centre after a wheel scroll. GL-free, for headless tests.
korvid_library(korvid_dom_model
  SOURCES views.cpp
  DEPS korvid_core korvid_settings korvid_util)

# The DOM's order presses (row, band, drag, secondary cancel), its trading views and its clear
# bar presses, over the trade entry and the dock view state.
korvid_library(korvid_dom_input
  SOURCES trading.cpp clear_press.cpp price_note_input.cpp a11y.cpp
  DEPS korvid_trade_entry korvid_dom_price_notes korvid_panels korvid_kit korvid_kit_venue korvid_ui_input korvid_dock korvid_effective_settings korvid_workspace
       korvid_settings korvid_core korvid_util
  PRIVATE_DEPS fmt::fmt)

# The DOM room's body, over the ladder drawing, the row caches and the room's hooks.
korvid_library(korvid_dom_body
  SOURCES body.cpp
  DEPS korvid_dom_input korvid_market_panels_input korvid_panels_text korvid_panels korvid_kit_venue korvid_kit
       korvid_effective_settings korvid_workspace korvid_settings korvid_core korvid_util)
