korvid_test(test_net
  SOURCES http_test.cpp http_stream_test.cpp ../support/fake_binance.cpp ../support/tls_test_server.cpp
  DEPS korvid_net OpenSSL::SSL OpenSSL::Crypto)
