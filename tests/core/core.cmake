korvid_test(test_core
  SOURCES market_store_test.cpp book_test.cpp prints_test.cpp bars_test.cpp footprint_test.cpp level_rows_test.cpp
          tape_rows_test.cpp instruments_test.cpp feed_trace_test.cpp price_map_test.cpp
  DEPS korvid_core)
