korvid_test(test_keys
  SOURCES keys_test.cpp
  DEPS korvid_keys)
korvid_fuzz(fuzz_secrets_file SOURCES fuzz_secrets_file.cpp DEPS korvid_keys)
korvid_test(test_order_checks
  SOURCES order_checks_test.cpp trading_texts_test.cpp demo_fill_test.cpp
  DEPS korvid_order_checks)
korvid_test(test_trading_book
  SOURCES trading_timeouts_test.cpp book_test.cpp protection_test.cpp position_test.cpp risk_guard_test.cpp
  DEPS korvid_trading_book)
