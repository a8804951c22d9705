# The one order path of the DOM, bubble DOM, trading panel and hotkeys: pending order, the
# repeated-press guard, the book's checks before the form, typed inputs and the trading hotkeys.
# Below the rooms: the rooms build on it, it includes none but the bubble DOM's settings routines
# (its order volume).
korvid_library(korvid_trade_entry
  SOURCES entry.cpp common.cpp keys.cpp
  DEPS korvid_trading_state korvid_bubble_support korvid_kit korvid_dock korvid_effective_settings korvid_workspace
       korvid_render_model korvid_settings korvid_core korvid_util
  PRIVATE_DEPS fmt::fmt)
