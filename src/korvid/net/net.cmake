korvid_library(korvid_net
  SOURCES beast_impl.cpp http.cpp ws.cpp ws_plain.cpp ws_plain_handshake.cpp ws_plain_stream.cpp
          ws_tls.cpp ws_tls_handshake.cpp ws_tls_read.cpp ws_tls_stream.cpp
  DEPS korvid_util korvid_runtime Boost::headers OpenSSL::SSL OpenSSL::Crypto
  PRIVATE_DEPS CURL::libcurl)
# Compiled alone: it instantiates the TLS stream but for read(), which ws_tls_read.cpp instantiates;
# in one object clang takes the two for a duplicate instantiation of read().
korvid_library_apart(ws_tls_stream.cpp)
target_compile_definitions(korvid_net PUBLIC BOOST_BEAST_SEPARATE_COMPILATION)
# The client handshake runs once a connection. Optimised with debug information, its one Beast
# instantiation over TLS took 55 s to compile alone (24 s at -O1 without); a Debug build keeps
# its own flags.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ws_plain_handshake.cpp ${CMAKE_CURRENT_LIST_DIR}/ws_tls_handshake.cpp
    PROPERTIES COMPILE_OPTIONS "-O1;-g0")
endif()
