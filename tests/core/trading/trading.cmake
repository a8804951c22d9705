korvid_test(test_keys
  SOURCES keys_test.cpp
  DEPS korvid_keys)
