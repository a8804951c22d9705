korvid_library(korvid_venues
  SOURCES venue_sim.cpp venue_quik.cpp venue_quik_line.cpp
  DEPS korvid_order_checks korvid_trading_types korvid_quik korvid_adapters korvid_core korvid_runtime korvid_util
  PRIVATE_DEPS fmt::fmt)
korvid_library(korvid_journal
  SOURCES journal.cpp journal_read.cpp
  DEPS korvid_trading_types korvid_util
  PRIVATE_DEPS fmt::fmt absl::flat_hash_map)
korvid_library(korvid_key_check
  SOURCES key_check.cpp
  DEPS korvid_binance korvid_adapters korvid_util)
