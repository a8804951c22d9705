/*
 * Opens a TLS WebSocket connection in three steps: TCP connect, TLS handshake with certificate and
 * host name checks, then WebSocket handshake. The attempt's shared timed_out flag and cancel_all
 * hook let code outside the coroutine cut the socket while a step is suspended. The stream is
 * handed out only once all three steps have succeeded.
 */
#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>

#include "korvid/net/http.h"
#include "korvid/net/ws_stream_impl.h"

namespace korvid::net::ws_detail {

namespace {

asio::ssl::context& tls_context() {
  // Built on first use and never freed, so it outlives every stream that refers to it.
  static asio::ssl::context* ctx = [] {
    auto* c = new asio::ssl::context(asio::ssl::context::tls_client);
    c->set_default_verify_paths();
    if (auto ca = test_ca_file()) {
      beast::error_code ec;
      c->load_verify_file(*ca, ec);
    }
    c->set_verify_mode(asio::ssl::verify_peer);
    return c;
  }();
  return *ctx;
}

}  // namespace

rt::awaitable<Result<std::shared_ptr<WsStream>>> connect_tls(WsAttempt& a, const tcp::resolver::results_type& results) {
  const ParsedWsUrl& p = a.p;
  auto impl = std::make_shared<WsStreamImpl<TlsWs>>(a.ex, tls_context());
  auto& tls = impl->ws().next_layer();
  *a.cancel_all = [impl] {
    beast::get_lowest_layer(impl->ws()).cancel();
    beast::get_lowest_layer(impl->ws()).close();
  };
  // The hook is already in place, so an earlier timeout is caught here and a later one has a
  // socket to close.
  if (*a.timed_out) co_return a.fail({}, "connect");
  auto [cec, ep] = co_await beast::get_lowest_layer(impl->ws()).async_connect(results, kTuple);
  (void)ep;
  if (cec) co_return a.fail(cec, "connect");
  if (!SSL_set_tlsext_host_name(tls.native_handle(), p.host.c_str())) {
    a.timer->cancel();
    co_return Error(ErrorKind::Network, "TLS: SNI could not be set");
  }
  // Must come before the handshake: verify_peer checks the certificate chain, but not that the
  // certificate belongs to this host.
  tls.set_verify_callback(asio::ssl::host_name_verification(p.host));
  auto [tec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
  if (tec) co_return a.fail(tec, "TLS");
  auto hs = co_await handshake(impl->ws(), p);
  a.timer->cancel();
  if (!hs) {
    // Tested first because a socket cut by the hook surfaces as an ordinary handshake error.
    if (*a.timed_out) co_return Error(ErrorKind::Timeout, "таймаут подключения");
    co_return Error(ErrorKind::Network, "handshake: " + hs.error().message);
  }
  *a.cancel_all = [] {};
  co_return std::shared_ptr<WsStream>(impl);
}

}  // namespace korvid::net::ws_detail
