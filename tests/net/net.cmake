korvid_test(test_net
  SOURCES http_test.cpp http_stream_test.cpp ../support/fake_binance.cpp ../support/tls_test_server.cpp
  DEPS korvid_net OpenSSL::SSL OpenSSL::Crypto)
# The exit's end of every request is never undone: its test runs in a program of its own.
korvid_test(test_net_exit SOURCES exit_test.cpp DEPS korvid_net korvid_runtime)
