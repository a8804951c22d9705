korvid_library(korvid_binance
  SOURCES api.cpp depth.cpp endpoints.cpp history.cpp json_util.cpp levels.cpp limit.cpp rest.cpp stream.cpp
  DEPS korvid_net korvid_trading_types korvid_adapters korvid_util absl::flat_hash_map
  PRIVATE_DEPS simdjson::simdjson OpenSSL::Crypto fmt::fmt)
