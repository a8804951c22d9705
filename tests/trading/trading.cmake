korvid_test(test_trading_state
  SOURCES trading_state_test.cpp panel_snapshot_test.cpp panel_texts_test.cpp venue_answers_test.cpp
          ../support/fake_binance.cpp
  DEPS korvid_trading_state)
korvid_unity_apart(venue_answers_test.cpp)
korvid_unity_apart(panel_snapshot_test.cpp)
