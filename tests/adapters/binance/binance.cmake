korvid_test(test_binance
  SOURCES parse_test.cpp rest_test.cpp history_test.cpp ../../support/fake_binance.cpp
  DEPS korvid_binance)
korvid_test(test_binance_session
  SOURCES session_test.cpp venue_test.cpp ../../support/fake_binance.cpp ../../support/fake_binance_ws.cpp
          ../../ui/render/lsan_suppressions.cpp
  DEPS korvid_binance korvid_core)
korvid_test(test_binance_book
  SOURCES venue_book_test.cpp ../../support/fake_binance.cpp ../../support/fake_binance_ws.cpp
          ../../ui/render/lsan_suppressions.cpp
  DEPS korvid_binance korvid_trading_book)
korvid_test(test_key_check
  SOURCES key_check_test.cpp ../../support/fake_binance.cpp
  DEPS korvid_key_check)
