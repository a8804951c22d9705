#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

// Every member but read(), which ws_tls_read.cpp instantiates.
template class WsStreamImpl<TlsWs>;

}  // namespace korvid::net::ws_detail
