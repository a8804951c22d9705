korvid_test(test_order_checks
  SOURCES order_checks_test.cpp trading_texts_test.cpp demo_fill_test.cpp
  DEPS korvid_order_checks)
korvid_test(test_venues
  SOURCES venue_sim_test.cpp ../../adapters/quik/venue_quik_test.cpp
  DEPS korvid_venues)
korvid_test(test_journal
  SOURCES journal_test.cpp
  DEPS korvid_journal)
korvid_test(test_trading_book
  SOURCES trading_timeouts_test.cpp book_test.cpp protection_test.cpp position_test.cpp risk_guard_test.cpp
  DEPS korvid_trading_book korvid_venues)
korvid_test(test_journal_read
  SOURCES journal_read_test.cpp
  DEPS korvid_journal korvid_trading_book)
korvid_unity_apart(../../adapters/quik/venue_quik_test.cpp demo_fill_test.cpp position_test.cpp protection_test.cpp risk_guard_test.cpp trading_texts_test.cpp)
