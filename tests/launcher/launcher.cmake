korvid_test(test_launcher
  SOURCES security_test.cpp ../support/fake_binance.cpp
  DEPS korvid_launcher OpenSSL::SSL OpenSSL::Crypto)
