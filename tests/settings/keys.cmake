korvid_test(test_keys
  SOURCES keys_test.cpp
  DEPS korvid_keys)
korvid_fuzz(fuzz_secrets_file SOURCES fuzz_secrets_file.cpp DEPS korvid_keys)
