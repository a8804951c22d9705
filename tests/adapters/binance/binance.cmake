korvid_test(test_binance
  SOURCES parse_test.cpp rest_test.cpp ../../support/fake_binance.cpp
  DEPS korvid_binance)
