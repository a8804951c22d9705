korvid_test(test_a11y
  SOURCES a11y_test.cpp atspi_test.cpp
  DEPS korvid_a11y)
