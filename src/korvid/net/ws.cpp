#include "korvid/net/ws.h"

#include <algorithm>

#include <boost/asio/this_coro.hpp>

#include "korvid/net/http.h"
#include "korvid/net/ws_connect.h"

namespace korvid::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

using ws_detail::ParsedWsUrl;
using ws_detail::kTuple;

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

// The exit's end is seen within kExitLook; the attempt's own time-out as before.
constexpr auto kExitLook = std::chrono::milliseconds(50);

void watch_attempt(const std::shared_ptr<asio::steady_timer>& timer, asio::steady_timer::time_point deadline,
                   const std::shared_ptr<bool>& timed_out, const std::shared_ptr<std::function<void()>>& cancel_all) {
  timer->expires_at(std::min(deadline, asio::steady_timer::clock_type::now() + kExitLook));
  // The handler holds the timer only weakly: an attempt that is over lets it go.
  timer->async_wait([weak = std::weak_ptr(timer), deadline, timed_out, cancel_all](boost::system::error_code ec) {
    auto timer = weak.lock();
    if (ec || !timer || !*cancel_all) return;
    if (requests_ended()) {
      (*cancel_all)();
      return;
    }
    if (asio::steady_timer::clock_type::now() < deadline) return watch_attempt(timer, deadline, timed_out, cancel_all);
    *timed_out = true;
    (*cancel_all)();
  });
}

}  // namespace

namespace ws_detail {

Result<std::shared_ptr<WsStream>> WsAttempt::fail(const boost::system::error_code& ec, const char* what) const {
  timer->cancel();
  if (*timed_out) return Error(ErrorKind::Timeout, "таймаут подключения");
  return Error(ErrorKind::Network, std::string(what) + ": " + ec.message());
}

}  // namespace ws_detail

rt::awaitable<Result<std::shared_ptr<WsStream>>> WsStream::connect(std::string url, std::chrono::seconds timeout) {
  auto parsed = parse_ws_url(url);
  if (!parsed) co_return parsed.error();
  ws_detail::WsAttempt a;
  a.p = *parsed;
  const ParsedWsUrl& p = a.p;
  a.ex = co_await asio::this_coro::executor;

  // One timer bounds the whole attempt: when the time is up, or the exit has ended every
  // request, the resolver and socket are cancelled.
  a.timed_out = std::make_shared<bool>(false);
  auto resolver = std::make_shared<tcp::resolver>(a.ex);
  a.timer = std::make_shared<asio::steady_timer>(a.ex);
  a.cancel_all = std::make_shared<std::function<void()>>([resolver] { resolver->cancel(); });
  watch_attempt(a.timer, asio::steady_timer::clock_type::now() + timeout, a.timed_out, a.cancel_all);

  if (requests_ended()) co_return Error(ErrorKind::Network, "подключение прервано: программа закрывается");
  auto [rec, results] = co_await resolver->async_resolve(p.host, p.port, kTuple);
  if (rec) co_return a.fail(rec, "resolve");

  if (!p.tls) co_return co_await ws_detail::connect_plain(a, results);
  co_return co_await ws_detail::connect_tls(a, results);
}

}  // namespace korvid::net
