korvid_test(test_util
  SOURCES fileio_test.cpp numeric_test.cpp shared_test.cpp trace_test.cpp clock_test.cpp
  DEPS korvid_util)
