#include "korvid/net/ws_stream_read.h"
#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

template class WsStreamImpl<PlainWs>;

}  // namespace korvid::net::ws_detail
