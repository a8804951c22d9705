#include "korvid/adapters/binance/endpoints.h"

#include <cstdlib>

namespace korvid::adapters::binance {

namespace {
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  std::string s = (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::string futures_rest_host() { return env_or("KORVID_BINANCE_FUTURES_REST", "https://fapi.binance.com"); }

std::string rest_base(BinanceMarket market) {
  if (market == BinanceMarket::Spot) return env_or("KORVID_BINANCE_SPOT_REST", "https://api.binance.com") + "/api/v3";
  return futures_rest_host() + "/fapi/v1";
}

std::string stream_host(BinanceMarket market) {
  if (market == BinanceMarket::Spot) return env_or("KORVID_BINANCE_SPOT_WS", "wss://stream.binance.com:9443");
  return futures_stream_base();
}

std::string futures_stream_base() { return env_or("KORVID_BINANCE_FUTURES_WS", "wss://fstream.binance.com"); }

std::string archive_main_base() { return env_or("KORVID_BINANCE_ARCHIVE", "https://data.binance.vision"); }
std::string archive_mirror_base() {
  return env_or("KORVID_BINANCE_ARCHIVE_MIRROR", "https://data-api.binance.vision");
}

}  // namespace korvid::adapters::binance
