# The bubble DOM's working volumes on its settings record: the order volume the order path
# sends and the work block shows. Settings only, for headless tests.
korvid_library(korvid_work_volume
  SOURCES work_volume.cpp
  DEPS korvid_settings korvid_util)

# The one order path of the DOM, bubble DOM, trading panel and hotkeys: pending order, the
# repeated-press guard, the book's checks before the form, typed inputs and the trading hotkeys.
# Below the rooms: the rooms build on it, it includes none of them.
korvid_library(korvid_trade_entry
  SOURCES entry.cpp common.cpp keys.cpp
  DEPS korvid_work_volume korvid_trading_state korvid_kit korvid_dock korvid_effective_settings korvid_workspace
       korvid_render_model korvid_settings korvid_core korvid_util
  PRIVATE_DEPS fmt::fmt)
