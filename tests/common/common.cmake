korvid_test(test_common
  SOURCES config_dir_test.cpp instance_lock_test.cpp
  DEPS korvid_common)
