korvid_test(test_a11y
  SOURCES a11y_test.cpp
  DEPS korvid_a11y)
