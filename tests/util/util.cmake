korvid_test(test_util
  SOURCES siphash_test.cpp fileio_test.cpp numeric_test.cpp shared_test.cpp trace_test.cpp clock_test.cpp thread_group_test.cpp memory_release_test.cpp
  DEPS korvid_util)
