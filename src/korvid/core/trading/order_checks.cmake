korvid_library(korvid_order_checks
  SOURCES trading_texts.cpp order_checks.cpp demo_fill.cpp
  DEPS korvid_trading_types korvid_texts
  PRIVATE_DEPS fmt::fmt)
