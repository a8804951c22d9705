#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

template rt::awaitable<Status> handshake<PlainWs>(PlainWs& ws, const ParsedWsUrl& p);

}  // namespace korvid::net::ws_detail
