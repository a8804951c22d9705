korvid_library(korvid_trading_types
  SOURCES book_types.cpp
  DEPS korvid_util korvid_settings
  PRIVATE_DEPS fmt::fmt)
