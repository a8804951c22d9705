korvid_test(test_trading_panel_layout
  SOURCES layout_test.cpp
  DEPS korvid_trading_panel_layout)

korvid_test(test_trading_panel_trace
  SOURCES trace_test.cpp draw_test.cpp ../../render/lsan_suppressions.cpp
  DEPS korvid_trading_panel_draw)
