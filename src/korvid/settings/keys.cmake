korvid_library(korvid_keys
  SOURCES keys.cpp seal.cpp
  DEPS korvid_util
  PRIVATE_DEPS OpenSSL::Crypto simdjson::simdjson Boost::json fmt::fmt)
