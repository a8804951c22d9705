korvid_library(korvid_quik
  SOURCES fields.cpp parser_quote.cpp parser_account.cpp store.cpp history.cpp server_reader.cpp
          server_writer.cpp server.cpp server_watchdog.cpp
  DEPS korvid_adapters korvid_runtime korvid_core korvid_util)
