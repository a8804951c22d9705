// WsStreamImpl::read, apart from the other members: over TLS its instantiation alone costs
// as much as the rest of the stream, so it is compiled in a file of its own (ws_tls_read.cpp).
#pragma once

#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

template <class Ws>
rt::awaitable<WsFrame> WsStreamImpl<Ws>::read() {
  buffer_.clear();
  auto [ec, n] = co_await ws_.async_read(buffer_, kTuple);
  (void)n;
  if (ec == websocket::error::closed || ec == asio::error::eof || closed_) co_return WsFrame{WsFrame::Closed, {}};
  if (ec) co_return WsFrame{WsFrame::Error, ec.message()};
  WsFrame f;
  f.kind = ws_.got_text() ? WsFrame::Text : WsFrame::Binary;
  f.data = beast::buffers_to_string(buffer_.data());
  co_return f;
}

}  // namespace korvid::net::ws_detail
