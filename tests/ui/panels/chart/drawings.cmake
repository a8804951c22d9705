korvid_test(test_chart_drawings
  SOURCES drawings_file_test.cpp indicators_test.cpp
  DEPS korvid_chart_drawings)
