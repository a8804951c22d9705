korvid_test(test_kit
  SOURCES layout_test.cpp draw_test.cpp data_test.cpp records_test.cpp widgets_test.cpp caches_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_kit)
