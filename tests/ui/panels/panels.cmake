korvid_test(test_panels
  SOURCES fingerprint_test.cpp dom_test.cpp tape_test.cpp heatmap_test.cpp
  DEPS korvid_panels korvid_theme_values korvid_settings date::date-tz)
