korvid_library(korvid_quik
  SOURCES fields.cpp parser_quote.cpp parser_account.cpp store.cpp history.cpp server_reader.cpp
          server_writer.cpp server.cpp server_watchdog.cpp
  DEPS korvid_adapters korvid_runtime korvid_core korvid_util)
# Compiled alone: helpers of the same name as a neighbour's (rlog, slog).
korvid_library_apart(server_reader.cpp server_writer.cpp server.cpp)
# The QUIK venue: order lines to the bridge, replies and order rows back to the book.
korvid_library(korvid_venue_quik
  SOURCES venue_quik.cpp venue_quik_line.cpp
  DEPS korvid_quik korvid_order_checks korvid_trading_types korvid_adapters korvid_core korvid_runtime korvid_util
  PRIVATE_DEPS fmt::fmt)
