/*
 * Instantiates the TLS stream's read() on its own, apart from the other members.
 */
#include "korvid/net/ws_stream_read.h"

namespace korvid::net::ws_detail {

template rt::awaitable<WsFrame> WsStreamImpl<TlsWs>::read();

}  // namespace korvid::net::ws_detail
