korvid_test(test_kit
  SOURCES layout_test.cpp draw_test.cpp data_test.cpp records_test.cpp widgets_test.cpp caches_test.cpp settings_tab_test.cpp runtime_test.cpp panel_text_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_kit korvid_bubble_support)

korvid_test(test_kit_venue
  SOURCES venue_test.cpp steps_test.cpp
  DEPS korvid_kit_venue korvid_kit)

