/*
 * Supplies the base URLs that requests and streams are built on, replacing each built-in host
 * separately when its environment variable is set.
 */
#include "korvid/adapters/binance/endpoints.h"

#include <cstdlib>

namespace korvid::adapters::binance {

namespace {
void override_from(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  // An unset and an empty variable both keep the default. Slashes are then stripped in a loop,
  // since rest_base appends a path that starts with one.
  if (v != nullptr && *v != '\0') value = v;
  while (!value.empty() && value.back() == '/') value.pop_back();
}
}  // namespace

std::string Endpoints::rest_base(BinanceMarket market) const {
  return market == BinanceMarket::Spot ? spot_rest + "/api/v3" : futures_rest + "/fapi/v1";
}

// The reference points into this Endpoints, which must outlive its use.
const std::string& Endpoints::stream_host(BinanceMarket market) const {
  return market == BinanceMarket::Spot ? spot_ws : futures_ws;
}

Endpoints endpoints_from_environment() {
  Endpoints e;
  override_from("KORVID_BINANCE_SPOT_REST", e.spot_rest);
  override_from("KORVID_BINANCE_FUTURES_REST", e.futures_rest);
  override_from("KORVID_BINANCE_SPOT_WS", e.spot_ws);
  override_from("KORVID_BINANCE_FUTURES_WS", e.futures_ws);
  override_from("KORVID_BINANCE_ARCHIVE", e.archive);
  override_from("KORVID_BINANCE_ARCHIVE_MIRROR", e.archive_mirror);
  return e;
}

}  // namespace korvid::adapters::binance
