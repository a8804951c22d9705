// Where the Binance services live. The real endpoints by default; each can be overridden by an
// environment variable so that tests point the adapter at a local fake exchange:
//   KORVID_BINANCE_SPOT_REST      spot REST host (scheme and host, no path)
//   KORVID_BINANCE_FUTURES_REST   USD-M futures REST host (scheme and host, no path)
//   KORVID_BINANCE_SPOT_WS        spot market stream host (scheme, host and port)
//   KORVID_BINANCE_FUTURES_WS     USD-M futures stream host
//   KORVID_BINANCE_ARCHIVE        public data archive, main host
//   KORVID_BINANCE_ARCHIVE_MIRROR public data archive, mirror
// Values are read on every call (cheap), so tests may set them at any time.
#pragma once

#include <string>

#include "korvid/adapters/commands.h"

namespace korvid::adapters::binance {

// REST base of a market including its path prefix ("/api/v3" or "/fapi/v1").
std::string rest_base(BinanceMarket market);
// Scheme and host of the USD-M futures REST service (signed calls add their own paths).
std::string futures_rest_host();
// Market stream host of a market (no path).
std::string stream_host(BinanceMarket market);
// Scheme and host of the USD-M futures user-data stream (the client's stream base).
std::string futures_stream_base();
std::string archive_main_base();
std::string archive_mirror_base();

}  // namespace korvid::adapters::binance
