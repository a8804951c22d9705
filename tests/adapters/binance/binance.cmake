korvid_test(test_binance
  SOURCES parse_test.cpp
  DEPS korvid_binance)
