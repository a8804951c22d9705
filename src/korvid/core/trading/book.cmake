korvid_library(korvid_trading_book
  SOURCES book.cpp book_sync.cpp protection.cpp protection_levels.cpp position.cpp position_market.cpp risk_guard.cpp book_notices.cpp
  DEPS korvid_order_checks korvid_trading_types korvid_core absl::flat_hash_map absl::flat_hash_set
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)
# Compiled alone: helpers of the same name as a neighbour's (positive_finite, trimmed).
korvid_library_apart(protection.cpp risk_guard.cpp)
