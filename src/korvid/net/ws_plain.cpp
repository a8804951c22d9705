#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

rt::awaitable<Result<std::shared_ptr<WsStream>>> connect_plain(WsAttempt& a, const tcp::resolver::results_type& results) {
  const ParsedWsUrl& p = a.p;
  auto impl = std::make_shared<WsStreamImpl<PlainWs>>(a.ex);
  auto& tcp_layer = beast::get_lowest_layer(impl->ws());
  *a.cancel_all = [impl] {
    beast::get_lowest_layer(impl->ws()).cancel();
    beast::get_lowest_layer(impl->ws()).close();
  };
  if (*a.timed_out) co_return a.fail({}, "connect");
  auto [cec, ep] = co_await tcp_layer.async_connect(results, kTuple);
  (void)ep;
  if (cec) co_return a.fail(cec, "connect");
  auto hs = co_await handshake(impl->ws(), p);
  a.timer->cancel();
  if (!hs) {
    if (*a.timed_out) co_return Error(ErrorKind::Timeout, "таймаут подключения");
    co_return Error(ErrorKind::Network, "handshake: " + hs.error().message);
  }
  a.timer->cancel();
  *a.cancel_all = [] {};
  co_return std::shared_ptr<WsStream>(impl);
}

}  // namespace korvid::net::ws_detail
