korvid_library(korvid_trading_types
  SOURCES book_types.cpp
  DEPS korvid_util
  PRIVATE_DEPS fmt::fmt)
