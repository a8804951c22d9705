/*
 * Runs a WebSocket server on one thread of its own, driven by a Boost.Asio io_context. accept_loop
 * starts a serve coroutine per client, which reads the upgrade request, refuses or accepts its
 * path, then reads messages until the connection ends. Replies and scripted texts go through a
 * connection's outbox, which flush writes out. Calls that act on a connection are posted to the
 * server thread, so sockets need no lock; what tests read back is copied under a mutex, and that
 * mutex is not held across a co_await.
 */
#include "support/fake_binance_ws.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <set>
#include <optional>
#include <string_view>
#include <mutex>
#include <thread>

namespace korvid::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// Awaited operations return their error code as the first tuple element instead of throwing, so a
// closed socket is an ordinary end of a loop.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Conn {
  explicit Conn(tcp::socket s) : ws(std::move(s)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::string target;
  std::deque<std::string> outbox;  // server thread only
  // True while a flush is draining the outbox; Beast allows only one write at a time on a stream.
  bool writing = false;
  bool open = true;
  bool silent = false;  // server thread only: reads no longer answered, nothing more sent
};
// What the futures exchange serves on its public paths; the rest goes to "/market".
bool book_stream(std::string_view n) {
  // "btcusdt@depth20@100ms" is a book stream, "btcusdt@aggTrade" is not. The all-symbols name has
  // no "@" before it, so it needs its own comparison.
  return n == "!bookTicker" || n.find("@depth") != std::string_view::npos ||
         n.find("@bookTicker") != std::string_view::npos;
}

// The pieces are views into `s`, which must outlive them. An empty text gives no pieces and a
// trailing separator adds none: "a,b," gives "a" and "b", while "a,,b" keeps the empty middle
// piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}

// The stream names a client asks for in a SUBSCRIBE text (a rough reading, enough here).
std::vector<std::string_view> subscribe_params(std::string_view text) {
  // For {"method":"SUBSCRIBE","params":["btcusdt@depth","btcusdt@trade"],"id":1} the result is the
  // two names without quotes. The key must be written without spaces, as matched here; otherwise
  // the list is empty and the caller finds nothing to refuse.
  std::vector<std::string_view> out;
  const size_t p = text.find("\"params\":[");
  if (p == std::string_view::npos) return out;
  std::string_view rest = text.substr(p + 10);
  rest = rest.substr(0, rest.find(']'));
  for (std::string_view part : split(rest, ',')) {
    const size_t a = part.find('"'), b = part.rfind('"');
    if (a != std::string_view::npos && b > a) out.push_back(part.substr(a + 1, b - a - 1));
  }
  return out;
}

// Whether a category path may carry the stream.
bool stream_allowed(std::string_view category, std::string_view name) {
  if (category == "/public") return book_stream(name);
  if (category == "/market") return !book_stream(name);
  // "/private" and spot's empty category put no limit on names.
  return true;
}

// The category of a served target ("" for spot's root), or none when it is refused.
std::optional<std::string_view> category_of(FakeWsServer::Paths mode, std::string_view target) {
  // "/public/stream?streams=btcusdt@depth" splits into path "/public/stream" and query
  // "streams=btcusdt@depth"; the category is then "/public" and the tail "/stream".
  const std::string_view path = target.substr(0, target.find('?'));
  const std::string_view query = target.find('?') == std::string_view::npos ? "" : target.substr(target.find('?') + 1);
  std::string_view category;
  std::string_view tail = path;
  if (mode == FakeWsServer::Paths::Futures) {
    for (std::string_view c : {"/public", "/market", "/private"}) {
      if (path.starts_with(c)) category = c;
    }
    // An empty category is a valid answer in spot mode, so refusal has to be nullopt rather than
    // "".
    if (category.empty()) return std::nullopt;
    tail = path.substr(category.size());
  }
  if (tail != "/stream" && !tail.starts_with("/ws")) return std::nullopt;
  if (query.starts_with("streams=")) {
    for (std::string_view n : split(query.substr(8), '/')) {
      // One misplaced name refuses the whole target, even if the others fit.
      if (!stream_allowed(category, n)) return std::nullopt;
    }
  }
  return category;
}
}  // namespace

struct FakeWsServer::Impl : std::enable_shared_from_this<FakeWsServer::Impl> {
  // Declared before the acceptor and the timer, which are built on it and must be destroyed before
  // it.
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer life_timer{ioc};
  uint16_t port = 0;
  FakeWsServer::Paths paths = FakeWsServer::Paths::Futures;
  std::vector<std::string> mutes;         // guarded by mutex
  std::vector<std::string> ping_targets;  // guarded by mutex: the target of each ping
  size_t refused_count = 0;               // guarded by mutex
  mutable std::mutex mutex;
  std::vector<std::string> targets;          // guarded by mutex
  std::vector<std::string> received;         // guarded by mutex
  std::vector<std::string> pongs;            // guarded by mutex
  // In order of completed handshakes. Closed connections stay listed, and newest() skips them by
  // their open flag.
  std::vector<std::shared_ptr<Conn>> conns;  // server thread only
  size_t open_count = 0;                     // guarded by mutex
  // A multiset, because several connections may share a target and each needs its own entry.
  std::multiset<std::string> open_targets;   // guarded by mutex
  std::thread thread;

  void start(std::chrono::seconds life) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    // Port 0 let the system pick a free one; the real number is read here, before the thread
    // starts, so base() can use it without the lock.
    port = acceptor.local_endpoint().port();
    life_timer.expires_after(life);
    life_timer.async_wait([this](beast::error_code ec) {
      // An error means the timer was cancelled by shutdown(), so there is nothing left to do.
      if (!ec) shutdown();
    });
    asio::co_spawn(ioc, accept_loop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
  }

  // Must run on the server thread, as it walks conns. Closing the acceptor fails the pending
  // accept and ends accept_loop; closing a socket fails its pending read and ends that
  // connection's coroutine.
  void shutdown() {
    beast::error_code ec;
    acceptor.close(ec);
    life_timer.cancel();
    for (auto& c : conns) close_conn(*c);
  }

  void close_conn(Conn& c) {
    // Several paths can close the same connection; this check makes the count and the target entry
    // go down only once.
    if (!c.open) return;
    c.open = false;
    beast::error_code ec;
    beast::get_lowest_layer(c.ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(c.ws).socket().close(ec);
    std::lock_guard lock(mutex);
    --open_count;
    // Erases by iterator to remove one entry; erasing by value would remove every open connection
    // with the same target.
    open_targets.erase(open_targets.find(c.target));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      auto conn = std::make_shared<Conn>(std::move(sock));
      asio::co_spawn(ioc, serve(conn), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::shared_ptr<Conn> c) {
    beast::flat_buffer buf;
    beast::http::request<beast::http::string_body> req;
    // The upgrade request is read as plain HTTP so that its target can be judged before the
    // handshake. async_accept later gets the parsed request, since its bytes have already left the
    // socket.
    auto [rec, n0] = co_await beast::http::async_read(beast::get_lowest_layer(c->ws), buf, req, kTuple);
    (void)n0;
    if (rec) co_return;
    c->target = std::string(req.target());
    const auto category = category_of(paths, c->target);
    if (!category) {
      {
        std::lock_guard lock(mutex);
        ++refused_count;
      }
      beast::http::response<beast::http::string_body> res{beast::http::status::not_found, req.version()};
      res.body() = "not found";
      res.prepare_payload();
      auto [wec, wn] = co_await beast::http::async_write(beast::get_lowest_layer(c->ws), res, kTuple);
      (void)wec;
      (void)wn;
      beast::error_code ec;
      beast::get_lowest_layer(c->ws).socket().close(ec);
      co_return;
    }
    auto [aec] = co_await c->ws.async_accept(req, kTuple);
    if (aec) co_return;
    // The stream owns the callback: a raw pointer, so the connection does not keep itself alive.
    c->ws.control_callback([this, conn = c.get()](websocket::frame_type kind, beast::string_view payload) {
      std::lock_guard lock(mutex);
      if (kind == websocket::frame_type::pong) pongs.emplace_back(payload);
      if (kind == websocket::frame_type::ping) ping_targets.push_back(conn->target);
    });
    bool muted = false;
    {
      std::lock_guard lock(mutex);
      targets.emplace_back(req.target());
      ++open_count;
      open_targets.insert(c->target);
      // Mutes are checked once, at the handshake, so a later mute() does not touch this
      // connection.
      for (const auto& m : mutes) muted |= c->target.starts_with(m);
    }
    conns.push_back(c);
    if (muted) {
      co_await read_mute(c);
      co_return;
    }
    for (;;) {
      beast::flat_buffer in;
      auto [ec, n] = co_await c->ws.async_read(in, kTuple);
      (void)n;
      // Checked before the error: silence() cancels the pending read, and treating that as a
      // failure would close a connection meant to stay open.
      if (c->silent) {
        co_await read_mute(c);
        co_return;
      }
      if (ec) break;
      std::string text = beast::buffers_to_string(in.data());
      // With its quotes the search does not match "UNSUBSCRIBE".
      if (text.find("\"SUBSCRIBE\"") != std::string::npos) {
        bool ok = true;
        // One misplaced name refuses the whole request, which counts as a single refusal. The
        // names are views into `text`, so it may be moved away only afterwards.
        for (std::string_view name : subscribe_params(text)) ok &= stream_allowed(*category, name);
        if (!ok) {
          std::lock_guard lock(mutex);
          ++refused_count;
        }
        c->outbox.push_back(ok ? R"({"result":null,"id":1})"
                               : R"({"error":{"code":2,"msg":"Invalid request"},"id":1})");
        asio::co_spawn(ioc, flush(c), asio::detached);
      }
      std::lock_guard lock(mutex);
      received.push_back(std::move(text));
    }
    close_conn(*c);
  }

  // Raw bytes below the WebSocket layer, so nothing is answered; a client ping frame
  // (opcode 9, final bit set) is still counted, and the end of the connection noticed.
  asio::awaitable<void> read_mute(std::shared_ptr<Conn> c) {
    auto& sock = beast::get_lowest_layer(c->ws).socket();
    for (;;) {
      unsigned char chunk[512];
      auto [ec, n] = co_await sock.async_read_some(asio::buffer(chunk), kTuple);
      if (ec) break;
      if (n > 0 && chunk[0] == 0x89) {
        std::lock_guard lock(mutex);
        ping_targets.push_back(c->target);
      }
    }
    close_conn(*c);
  }

  asio::awaitable<void> flush(std::shared_ptr<Conn> c) {
    // If a flush is already running, its loop also picks up the newly queued text.
    if (c->writing || c->silent) co_return;
    c->writing = true;
    while (c->open && !c->outbox.empty()) {
      // Kept in a local because the buffer must live until the write completes, while silence()
      // may clear the outbox meanwhile.
      std::string msg = std::move(c->outbox.front());
      c->outbox.pop_front();
      c->ws.text(true);
      auto [ec, n] = co_await c->ws.async_write(asio::buffer(msg), kTuple);
      (void)n;
      if (ec) break;
    }
    c->writing = false;
  }

  // Returns null when no open connection matches; the callers then do nothing. An empty prefix
  // matches any target.
  std::shared_ptr<Conn> newest(const std::string& prefix) {
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      if ((*it)->open && (*it)->target.starts_with(prefix)) return *it;
    }
    return nullptr;
  }
};

FakeWsServer::FakeWsServer(std::chrono::seconds life, Paths paths) : impl_(std::make_shared<Impl>()) {
  // Set before start(), because the server thread reads it without a lock.
  impl_->paths = paths;
  impl_->start(life);
}

FakeWsServer::~FakeWsServer() {
  auto impl = impl_;
  asio::post(impl->ioc, [impl] {
    impl->shutdown();
    // Makes run() return even if coroutines are still waiting, so the join below can finish.
    impl->ioc.stop();
  });
  if (impl->thread.joinable()) impl->thread.join();
}

std::string FakeWsServer::base() const { return "ws://127.0.0.1:" + std::to_string(impl_->port); }

size_t FakeWsServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  // Counts accepted handshakes, including connections since closed; refused ones are not in it.
  return impl_->targets.size();
}

size_t FakeWsServer::open_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open_count;
}

std::vector<std::string> FakeWsServer::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

std::vector<std::string> FakeWsServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<std::string> FakeWsServer::pongs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pongs;
}

size_t FakeWsServer::open_connections(const std::string& prefix) const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const auto& t : impl_->open_targets) n += t.starts_with(prefix) ? 1 : 0;
  return n;
}

size_t FakeWsServer::pings(const std::string& prefix) const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const auto& t : impl_->ping_targets) n += t.starts_with(prefix) ? 1 : 0;
  return n;
}

size_t FakeWsServer::refused() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused_count;
}

void FakeWsServer::mute(std::string prefix) {
  std::lock_guard lock(impl_->mutex);
  impl_->mutes.push_back(std::move(prefix));
}

// Returns before anything is sent: the connection is chosen when the posted handler runs, and the
// text is discarded if none matches. A muted connection can still be sent texts, as muting only
// affects reading.
void FakeWsServer::send_text(std::string text, std::string prefix) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, text = std::move(text), prefix = std::move(prefix)]() mutable {
    auto c = impl->newest(prefix);
    if (!c) return;
    c->outbox.push_back(std::move(text));
    asio::co_spawn(impl->ioc, impl->flush(c), asio::detached);
  });
}

void FakeWsServer::ping(std::string payload, std::string prefix) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, payload = std::move(payload), prefix = std::move(prefix)]() {
    auto c = impl->newest(prefix);
    if (!c) return;
    // A control frame carries at most 125 bytes of payload.
    websocket::ping_data data(payload);
    c->ws.async_ping(data, [](beast::error_code) {});
  });
}

void FakeWsServer::silence(std::string prefix) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, prefix = std::move(prefix)] {
    auto c = impl->newest(prefix);
    if (!c || c->silent) return;
    // Set before the cancel below, so that serve sees the flag when its read ends. Texts still
    // queued are discarded.
    c->silent = true;
    c->outbox.clear();
    // The pending WebSocket read ends; the connection then reads raw bytes and answers nothing.
    beast::error_code ec;
    beast::get_lowest_layer(c->ws).socket().cancel(ec);
  });
}

void FakeWsServer::drop(std::string prefix) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, prefix = std::move(prefix)] {
    // Closes the TCP socket without a WebSocket close frame, so the client sees a broken
    // connection.
    if (auto c = impl->newest(prefix)) impl->close_conn(*c);
  });
}

}  // namespace korvid::test
