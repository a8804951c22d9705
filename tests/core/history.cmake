korvid_test(test_history
  SOURCES print_codec_test.cpp
  DEPS korvid_history)
