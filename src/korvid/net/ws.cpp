#include "korvid/net/ws.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "korvid/net/http.h"

namespace korvid::net {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct ParsedWsUrl {
  bool tls = true;
  std::string host, port, target;
};

Result<ParsedWsUrl> parse_ws_url(const std::string& url) {
  ParsedWsUrl p;
  std::string rest;
  if (url.rfind("wss://", 0) == 0) {
    rest = url.substr(6);
    p.port = "443";
  } else if (url.rfind("ws://", 0) == 0) {
    p.tls = false;
    rest = url.substr(5);
    p.port = "80";
  } else {
    return Error(ErrorKind::Invalid, "адрес потока не ws/wss");
  }
  if (!url_scheme_allowed(url)) return Error(ErrorKind::Invalid, "ws разрешён только для локального адреса");
  size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  p.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (!p.target.empty() && p.target.front() == '?') p.target = "/" + p.target;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return Error(ErrorKind::Invalid, "адрес потока разобрать нельзя");
    p.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') p.port = authority.substr(close + 2);
  } else {
    size_t colon = authority.rfind(':');
    p.host = authority.substr(0, colon);
    if (colon != std::string::npos) p.port = authority.substr(colon + 1);
  }
  if (p.host.empty()) return Error(ErrorKind::Invalid, "адрес потока без хоста");
  return p;
}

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

  rt::awaitable<WsFrame> read() override {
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

  rt::awaitable<Status> write_text(std::string text) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), kTuple);
    (void)n;
    if (ec) co_return Status(Error(ErrorKind::Network, ec.message()));
    co_return Status();
  }

  rt::awaitable<Status> ping() override {
    auto [ec] = co_await ws_.async_ping(websocket::ping_data{}, kTuple);
    if (ec) co_return Status(Error(ErrorKind::Network, ec.message()));
    co_return Status();
  }

  uint64_t pongs() const override { return pongs_; }

  void close_now() override {
    closed_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  Ws ws_;
  beast::flat_buffer buffer_;
  bool closed_ = false;
  uint64_t pongs_ = 0;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

asio::ssl::context& tls_context() {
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

}  // namespace

rt::awaitable<Result<std::shared_ptr<WsStream>>> WsStream::connect(std::string url, std::chrono::seconds timeout) {
  auto parsed = parse_ws_url(url);
  if (!parsed) co_return parsed.error();
  const ParsedWsUrl p = *parsed;
  auto ex = co_await asio::this_coro::executor;

  // One timer bounds the whole attempt: when it fires the resolver and socket are cancelled.
  auto timed_out = std::make_shared<bool>(false);
  auto resolver = std::make_shared<tcp::resolver>(ex);
  auto timer = std::make_shared<asio::steady_timer>(ex, timeout);
  std::shared_ptr<beast::tcp_stream> lowest;  // set once the socket exists
  auto cancel_all = std::make_shared<std::function<void()>>([resolver] { resolver->cancel(); });
  timer->async_wait([timed_out, cancel_all](beast::error_code ec) {
    if (ec) return;
    *timed_out = true;
    (*cancel_all)();
  });
  auto fail = [&](const beast::error_code& ec, const char* what) -> Result<std::shared_ptr<WsStream>> {
    timer->cancel();
    if (*timed_out) return Error(ErrorKind::Timeout, "таймаут подключения");
    return Error(ErrorKind::Network, std::string(what) + ": " + ec.message());
  };

  auto [rec, results] = co_await resolver->async_resolve(p.host, p.port, kTuple);
  if (rec) co_return fail(rec, "resolve");

  if (!p.tls) {
    auto impl = std::make_shared<WsStreamImpl<PlainWs>>(ex);
    auto& tcp_layer = beast::get_lowest_layer(impl->ws());
    *cancel_all = [impl] {
      beast::get_lowest_layer(impl->ws()).cancel();
      beast::get_lowest_layer(impl->ws()).close();
    };
    if (*timed_out) co_return fail({}, "connect");
    auto [cec, ep] = co_await tcp_layer.async_connect(results, kTuple);
    (void)ep;
    if (cec) co_return fail(cec, "connect");
    auto hs = co_await handshake(impl->ws(), p);
    timer->cancel();
    if (!hs) {
      if (*timed_out) co_return Error(ErrorKind::Timeout, "таймаут подключения");
      co_return Error(ErrorKind::Network, "handshake: " + hs.error().message);
    }
    timer->cancel();
    *cancel_all = [] {};
    co_return std::shared_ptr<WsStream>(impl);
  }

  auto impl = std::make_shared<WsStreamImpl<TlsWs>>(ex, tls_context());
  auto& tls = impl->ws().next_layer();
  *cancel_all = [impl] {
    beast::get_lowest_layer(impl->ws()).cancel();
    beast::get_lowest_layer(impl->ws()).close();
  };
  if (*timed_out) co_return fail({}, "connect");
  auto [cec, ep] = co_await beast::get_lowest_layer(impl->ws()).async_connect(results, kTuple);
  (void)ep;
  if (cec) co_return fail(cec, "connect");
  if (!SSL_set_tlsext_host_name(tls.native_handle(), p.host.c_str())) {
    timer->cancel();
    co_return Error(ErrorKind::Network, "TLS: SNI could not be set");
  }
  tls.set_verify_callback(asio::ssl::host_name_verification(p.host));
  auto [tec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
  if (tec) co_return fail(tec, "TLS");
  auto hs = co_await handshake(impl->ws(), p);
  timer->cancel();
  if (!hs) {
    if (*timed_out) co_return Error(ErrorKind::Timeout, "таймаут подключения");
    co_return Error(ErrorKind::Network, "handshake: " + hs.error().message);
  }
  *cancel_all = [] {};
  co_return std::shared_ptr<WsStream>(impl);
}

}  // namespace korvid::net
