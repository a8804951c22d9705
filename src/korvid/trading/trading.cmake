# The trading state around the book: venue binding, the pump, order context, submission and
# the panels' order actions. Headless: no window or GL dependency.
korvid_library(korvid_trading_state
  SOURCES trading_state.cpp panel_snapshot.cpp panel_texts.cpp
  DEPS korvid_trading_book korvid_venues korvid_journal korvid_key_check korvid_binance korvid_settings korvid_core korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)
