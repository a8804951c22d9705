// Where the Binance services live. The real endpoints by default; each can be overridden by an
// environment variable so that tests point the adapter at a local fake exchange:
//   KORVID_BINANCE_SPOT_REST      spot REST host (scheme and host, no path)
//   KORVID_BINANCE_FUTURES_REST   USD-M futures REST host (scheme and host, no path)
//   KORVID_BINANCE_SPOT_WS        spot market stream host (scheme, host and port)
//   KORVID_BINANCE_FUTURES_WS     USD-M futures stream host (scheme and host; the category
//                                 paths /public, /market and /private are appended)
//   KORVID_BINANCE_ARCHIVE        public data archive, main host
//   KORVID_BINANCE_ARCHIVE_MIRROR public data archive, mirror
// The environment is read once, when a session or venue starts; the value travels with it.
#pragma once

#include <string>

#include "korvid/adapters/commands.h"

namespace korvid::adapters::binance {

struct Endpoints {
  std::string spot_rest = "https://api.binance.com";
  std::string futures_rest = "https://fapi.binance.com";
  std::string spot_ws = "wss://stream.binance.com:9443";
  std::string futures_ws = "wss://fstream.binance.com";
  std::string archive = "https://data.binance.vision";
  std::string archive_mirror = "https://data-api.binance.vision";

  // REST base of a market including its path prefix ("/api/v3" or "/fapi/v1").
  std::string rest_base(BinanceMarket market) const;
  // Market stream host of a market (no path).
  const std::string& stream_host(BinanceMarket market) const;
};

// The defaults with every override of the environment applied (a trailing '/' dropped).
Endpoints endpoints_from_environment();

}  // namespace korvid::adapters::binance
