korvid_library(korvid_venue_sim
  SOURCES venue_sim.cpp
  DEPS korvid_order_checks korvid_trading_types korvid_trading_book korvid_core korvid_runtime korvid_util
  PRIVATE_DEPS korvid_texts fmt::fmt)
# The demo and QUIK venues together, for whoever binds a venue by kind.
add_library(korvid_venues INTERFACE)
target_link_libraries(korvid_venues INTERFACE korvid_venue_sim korvid_venue_quik)
korvid_library(korvid_journal
  SOURCES journal.cpp journal_read.cpp
  DEPS korvid_trading_types korvid_util
  PRIVATE_DEPS fmt::fmt absl::flat_hash_map)
