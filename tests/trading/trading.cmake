korvid_test(test_trading_state
  SOURCES trading_state_test.cpp panel_snapshot_test.cpp panel_texts_test.cpp
  DEPS korvid_trading_state)
korvid_unity_apart(panel_snapshot_test.cpp)
