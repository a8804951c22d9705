# The exchange key check, on a thread of its own.
korvid_library(korvid_key_check
  SOURCES key_check.cpp
  DEPS korvid_binance korvid_adapters korvid_util)
