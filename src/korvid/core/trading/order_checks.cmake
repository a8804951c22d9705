korvid_library(korvid_order_checks
  SOURCES trading_texts.cpp order_checks.cpp demo_fill.cpp
  DEPS korvid_trading_types korvid_texts
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (positive_finite).
korvid_library_apart(order_checks.cpp)
