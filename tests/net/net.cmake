korvid_test(test_net
  SOURCES http_test.cpp ../support/fake_binance.cpp
  DEPS korvid_net)
