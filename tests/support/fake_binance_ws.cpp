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
#include <mutex>
#include <thread>

namespace korvid::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Conn {
  explicit Conn(tcp::socket s) : ws(std::move(s)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> outbox;  // server thread only
  bool writing = false;
  bool open = true;
};
}  // namespace

struct FakeWsServer::Impl : std::enable_shared_from_this<FakeWsServer::Impl> {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer life_timer{ioc};
  uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> targets;   // guarded by mutex
  std::vector<std::string> received;  // guarded by mutex
  std::vector<std::string> pongs;     // guarded by mutex
  std::vector<std::shared_ptr<Conn>> conns;  // server thread only
  size_t open_count = 0;                     // guarded by mutex
  std::thread thread;

  void start(std::chrono::seconds life) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    life_timer.expires_after(life);
    life_timer.async_wait([this](beast::error_code ec) {
      if (!ec) shutdown();
    });
    asio::co_spawn(ioc, accept_loop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
  }

  void shutdown() {
    beast::error_code ec;
    acceptor.close(ec);
    life_timer.cancel();
    for (auto& c : conns) close_conn(*c);
  }

  void close_conn(Conn& c) {
    if (!c.open) return;
    c.open = false;
    beast::error_code ec;
    beast::get_lowest_layer(c.ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(c.ws).socket().close(ec);
    std::lock_guard lock(mutex);
    --open_count;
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
    auto [rec, n0] = co_await beast::http::async_read(beast::get_lowest_layer(c->ws), buf, req, kTuple);
    (void)n0;
    if (rec) co_return;
    auto [aec] = co_await c->ws.async_accept(req, kTuple);
    if (aec) co_return;
    c->ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) {
        std::lock_guard lock(mutex);
        pongs.emplace_back(payload);
      }
    });
    {
      std::lock_guard lock(mutex);
      targets.emplace_back(req.target());
      ++open_count;
    }
    conns.push_back(c);
    for (;;) {
      beast::flat_buffer in;
      auto [ec, n] = co_await c->ws.async_read(in, kTuple);
      (void)n;
      if (ec) break;
      std::lock_guard lock(mutex);
      received.push_back(beast::buffers_to_string(in.data()));
    }
    close_conn(*c);
  }

  asio::awaitable<void> flush(std::shared_ptr<Conn> c) {
    if (c->writing) co_return;
    c->writing = true;
    while (c->open && !c->outbox.empty()) {
      std::string msg = std::move(c->outbox.front());
      c->outbox.pop_front();
      c->ws.text(true);
      auto [ec, n] = co_await c->ws.async_write(asio::buffer(msg), kTuple);
      (void)n;
      if (ec) break;
    }
    c->writing = false;
  }

  std::shared_ptr<Conn> newest() {
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      if ((*it)->open) return *it;
    }
    return nullptr;
  }
};

FakeWsServer::FakeWsServer(std::chrono::seconds life) : impl_(std::make_shared<Impl>()) { impl_->start(life); }

FakeWsServer::~FakeWsServer() {
  auto impl = impl_;
  asio::post(impl->ioc, [impl] {
    impl->shutdown();
    impl->ioc.stop();
  });
  if (impl->thread.joinable()) impl->thread.join();
}

std::string FakeWsServer::base() const { return "ws://127.0.0.1:" + std::to_string(impl_->port); }

size_t FakeWsServer::connections() const {
  std::lock_guard lock(impl_->mutex);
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

void FakeWsServer::send_text(std::string text) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, text = std::move(text)]() mutable {
    auto c = impl->newest();
    if (!c) return;
    c->outbox.push_back(std::move(text));
    asio::co_spawn(impl->ioc, impl->flush(c), asio::detached);
  });
}

void FakeWsServer::ping(std::string payload) {
  auto impl = impl_;
  asio::post(impl->ioc, [impl, payload = std::move(payload)]() {
    auto c = impl->newest();
    if (!c) return;
    websocket::ping_data data(payload);
    c->ws.async_ping(data, [](beast::error_code) {});
  });
}

void FakeWsServer::drop() {
  auto impl = impl_;
  asio::post(impl->ioc, [impl] {
    if (auto c = impl->newest()) impl->close_conn(*c);
  });
}

}  // namespace korvid::test
