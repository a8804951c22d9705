# The bubble DOM's input in the application: its lookups and geometry in a window, zone and
# settings edits, orders from its rows and bands, presses, keys, wheel, hover and drags. It
# reaches the application only through the room contract and the trade entry.
korvid_library(korvid_bubble_input
  SOURCES lookups.cpp edits.cpp orders.cpp input.cpp
  DEPS korvid_bubble_panel korvid_trade_entry korvid_kit_ladder korvid_panels korvid_ui_input korvid_kit korvid_dock
       korvid_effective_settings korvid_storage korvid_workspace korvid_render_model korvid_settings korvid_core
       korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (notice).
korvid_library_apart(input.cpp)

# The bubble DOM room's body, over its frame, its trading views and the room's hooks.
korvid_library(korvid_bubble_body
  SOURCES body.cpp
  DEPS korvid_bubble_input korvid_bubble_panel korvid_trade_entry korvid_trading_state korvid_panels_text korvid_panels
       korvid_kit_venue korvid_kit korvid_effective_settings korvid_workspace korvid_settings korvid_core korvid_texts
       korvid_util)
