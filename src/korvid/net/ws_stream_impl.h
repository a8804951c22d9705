// The stream behind WsStream for one Beast stream type, and the client handshake. Each is
// instantiated once per stream type: the members in ws_{plain,tls}_stream.cpp (read() is in
// ws_stream_read.h, and for TLS in ws_tls_read.cpp), the handshake in ws_{plain,tls}_handshake.cpp.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "korvid/net/ws_connect.h"

namespace korvid::net::ws_detail {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

template <class Ws>
class WsStreamImpl final : public WsStream {
 public:
  template <class... Args>
  explicit WsStreamImpl(Args&&... args) : ws_(std::forward<Args>(args)...) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) ++pongs_;
    });
  }

  Ws& ws() { return ws_; }

  rt::awaitable<WsFrame> read() override;
  rt::awaitable<Status> write_text(std::string text) override;
  rt::awaitable<Status> ping() override;
  uint64_t pongs() const override { return pongs_; }
  void close_now() override;

 private:
  Ws ws_;
  beast::flat_buffer buffer_;
  bool closed_ = false;
  uint64_t pongs_ = 0;
};

template <class Ws>
rt::awaitable<Status> WsStreamImpl<Ws>::write_text(std::string text) {
  ws_.text(true);
  auto [ec, n] = co_await ws_.async_write(asio::buffer(text), kTuple);
  (void)n;
  if (ec) co_return Status(Error(ErrorKind::Network, ec.message()));
  co_return Status();
}

template <class Ws>
rt::awaitable<Status> WsStreamImpl<Ws>::ping() {
  auto [ec] = co_await ws_.async_ping(websocket::ping_data{}, kTuple);
  if (ec) co_return Status(Error(ErrorKind::Network, ec.message()));
  co_return Status();
}

template <class Ws>
void WsStreamImpl<Ws>::close_now() {
  closed_ = true;
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).socket().close(ec);
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

extern template class WsStreamImpl<PlainWs>;
extern template class WsStreamImpl<TlsWs>;

template <class Ws>
rt::awaitable<Status> handshake(Ws& ws, const ParsedWsUrl& p) {
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "Korvid"); }));
  std::string host_header = p.host;
  if (!(p.tls && p.port == "443") && !(!p.tls && p.port == "80")) host_header += ":" + p.port;
  auto [ec] = co_await ws.async_handshake(host_header, p.target, kTuple);
  if (ec) co_return Status(Error(ErrorKind::Network, ec.message()));
  co_return Status();
}

extern template rt::awaitable<Status> handshake<PlainWs>(PlainWs& ws, const ParsedWsUrl& p);
extern template rt::awaitable<Status> handshake<TlsWs>(TlsWs& ws, const ParsedWsUrl& p);

}  // namespace korvid::net::ws_detail
