korvid_library(korvid_net
  SOURCES beast_impl.cpp http.cpp ws.cpp ws_plain.cpp ws_plain_handshake.cpp ws_plain_stream.cpp
          ws_tls.cpp ws_tls_handshake.cpp ws_tls_read.cpp ws_tls_stream.cpp
  DEPS korvid_util korvid_runtime Boost::headers OpenSSL::SSL OpenSSL::Crypto
  PRIVATE_DEPS CURL::libcurl)
target_compile_definitions(korvid_net PUBLIC BOOST_BEAST_SEPARATE_COMPILATION)
