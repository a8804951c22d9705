// What the WebSocket client's files share: the parsed address, one connection attempt and the
// two connect steps. Beast's templates over a plain and over a TLS stream are compiled in
// separate files (ws_plain*.cpp, ws_tls*.cpp); in one file they took longer than any other.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "korvid/net/ws.h"

namespace korvid::net::ws_detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct ParsedWsUrl {
  bool tls = true;
  std::string host, port, target;
};

// The state of one WsStream::connect: the timer that bounds it and what the timer cancels.
struct WsAttempt {
  ParsedWsUrl p;
  rt::executor ex;
  std::shared_ptr<bool> timed_out;
  std::shared_ptr<asio::steady_timer> timer;
  std::shared_ptr<std::function<void()>> cancel_all;

  Result<std::shared_ptr<WsStream>> fail(const boost::system::error_code& ec, const char* what) const;
};

// TCP connect and handshake once the address is resolved (ws_plain.cpp, ws_tls.cpp).
rt::awaitable<Result<std::shared_ptr<WsStream>>> connect_plain(WsAttempt& a, const tcp::resolver::results_type& results);
rt::awaitable<Result<std::shared_ptr<WsStream>>> connect_tls(WsAttempt& a, const tcp::resolver::results_type& results);

}  // namespace korvid::net::ws_detail
