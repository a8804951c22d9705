korvid_test(test_trading_panel_layout
  SOURCES layout_test.cpp
  DEPS korvid_trading_panel_layout)
