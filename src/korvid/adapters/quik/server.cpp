// Index: peer rule; address; accept (with the connection and descriptor bounds); listener;
// adapter task.
#include "korvid/adapters/quik/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "korvid/adapters/quik/server_reader.h"
#include "korvid/adapters/quik/server_writer.h"
#include "korvid/runtime/task.h"
#include "korvid/util/log.h"

namespace korvid::adapters::quik {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

spdlog::logger& slog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server");
  return l;
}

spdlog::logger& store_log() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::store");
  return l;
}

asio::ip::address unmapped(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

std::string endpoint_text(const tcp::endpoint& e) {
  const auto a = e.address();
  if (a.is_v6()) return fmt::format("[{}]:{}", a.to_string(), e.port());
  return fmt::format("{}:{}", a.to_string(), e.port());
}

}  // namespace

// ---------------------------------------------------------------- peer rule

bool quik_peer_allowed(const asio::ip::address& peer, const std::vector<std::string>& allowed) {
  const auto p = unmapped(peer);
  if (p.is_loopback()) return true;
  for (const auto& text : allowed) {
    boost::system::error_code ec;
    auto a = asio::ip::make_address(text, ec);
    if (!ec && unmapped(a) == p) return true;
  }
  return false;
}

// ---------------------------------------------------------------- address

std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view addr) {
  const size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == addr.size()) return std::nullopt;
  std::string_view host = addr.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return std::pair{std::string(host), std::string(addr.substr(colon + 1))};
}

namespace {

struct Bound {
  std::unique_ptr<tcp::acceptor> acceptor;
  std::string error;
};

rt::awaitable<Bound> bind_listener(const std::string& addr) {
  auto ex = co_await asio::this_coro::executor;
  Bound out;
  auto hp = split_host_port(addr);
  if (!hp) {
    out.error = "invalid socket address";
    co_return out;
  }
  tcp::resolver resolver(ex);
  auto [ec, results] = co_await resolver.async_resolve(hp->first, hp->second, tcp::resolver::passive,
                                                       asio::as_tuple(asio::use_awaitable));
  if (ec) {
    out.error = ec.message();
    co_return out;
  }
  if (results.empty()) {
    out.error = "could not resolve to any address";
    co_return out;
  }
  for (const auto& r : results) {
    auto acc = std::make_unique<tcp::acceptor>(ex);
    boost::system::error_code e;
    acc->open(r.endpoint().protocol(), e);
    if (!e) acc->set_option(tcp::acceptor::reuse_address(true), e);
    if (!e) acc->bind(r.endpoint(), e);
    if (!e) acc->listen(asio::socket_base::max_listen_connections, e);
    if (e) {
      out.error = e.message();
      continue;
    }
    out.acceptor = std::move(acc);
    out.error.clear();
    break;
  }
  co_return out;
}

// The accept error, or none with the socket. (Tasks of ours carry no value: the slot does.)
using Accepted = std::pair<std::optional<std::string>, BridgeSocket>;

rt::awaitable<void> accept_one(tcp::acceptor* acc, std::shared_ptr<Accepted> out) {
  auto sock = std::make_shared<tcp::socket>(acc->get_executor());
  auto [ec] = co_await acc->async_accept(*sock, asio::as_tuple(asio::use_awaitable));
  if (ec) {
    *out = Accepted{ec.message(), nullptr};
  } else {
    *out = Accepted{std::nullopt, std::move(sock)};
  }
}

// ---------------------------------------------------------------- accept

// What one listener keeps across accepts: its open bridges, its refusal and accept log paces
// and whether its status says that bridges with data hold every place.
struct ListenerState {
  std::shared_ptr<size_t> open = std::make_shared<size_t>(0);  // runtime thread only
  LogPace refusals;
  LogPace accepts;
  bool places_taken = false;
};

// Frees its place when the reader lets go of it, after closing the socket.
std::shared_ptr<void> take_slot(const std::shared_ptr<size_t>& open) {
  ++*open;
  return std::shared_ptr<void>(nullptr, [open](void*) { --*open; });
}

// Descriptors are handed out lowest first, so a socket numbered `fd` means `fd` others are open.
std::optional<std::string> descriptor_shortage(int fd) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t limit = rl.rlim_cur;
  const uint64_t keep = std::max<uint64_t>(kMinFreeDescriptors, limit / 4);
  if (fd >= 0 && static_cast<uint64_t>(fd) + keep < limit) return std::nullopt;
  return fmt::format("descriptor {} of {} allowed, the last {} are kept for files", fd, limit, keep);
}

void refuse(ListenerState& st, const ServerArgs& a, const BridgeSocket& sock, const std::string& peer,
            const std::string& why) {
  bridge_socket_close(sock);
  const auto more = st.refusals.take(a.clock->now(), kRefusalLogPeriod);
  if (!more) return;
  if (*more == 0) {
    slog().warn("connection from {} refused: {}", peer, why);
  } else {
    slog().warn("connection from {} refused: {} ({} more refused since the last line)", peer, why, *more);
  }
}

// The status tells the user while a bridge was refused because others hold every place.
void show_places_taken(ListenerState& st, const ServerArgs& a, bool taken) {
  if (st.places_taken == taken) return;
  st.places_taken = taken;
  connection_status_set(*a.status, a.adapter_id, a.generation, StatusConnected{a.addr, taken});
}

// Every place is held: the oldest peer that has not greeted, or that greeted a while ago
// and sent no instrument list, gives its place up (its reader closes the socket and frees
// the place a moment later), so such peers never keep out a bridge. False when bridges with
// data, or peers still fresh from their hello, hold every place.
bool make_room(ListenerState& st, const ServerArgs& a, const std::string& peer) {
  if (auto oldest = quik_store_oldest_unready(*a.store, a.adapter_id, a.clock->now() - kUnlistedGrace)) {
    const auto gone = quik_store_remove(*a.store, *oldest);
    if (!gone || gone->log_held) return true;
    if (gone->protocol) {
      slog().info(
          "connection {} closed: no instrument list {} s after its hello and every place taken; {} takes its place",
          *oldest, kUnlistedGrace.count(), peer);
    } else {
      slog().info("connection {} closed: no hello yet and every place taken; {} takes its place", *oldest, peer);
    }
    return true;
  }
  // Next to a bridge with data the refused peer is one more of the others, not a bridge kept
  // out: the user is told only when no bridge is in, or bridges hold every place.
  const size_t listed = quik_store_listed_len(*a.store, a.adapter_id);
  show_places_taken(st, a, listed == 0 || listed >= *st.open);
  return false;
}

void accept_bridge_connection(const rt::executor& ex, BridgeSocket sock, const ServerArgs& a, ListenerState& st) {
  boost::system::error_code ec;
  const tcp::endpoint peer = sock->remote_endpoint(ec);
  if (ec) {
    bridge_socket_close(sock);
    return;
  }
  const std::string peer_text = endpoint_text(peer);
  if (!quik_peer_allowed(peer.address(), a.allowed_peers)) {
    refuse(st, a, sock, peer_text, "not in allowed_peers");
    return;
  }
  if (*st.open >= kMaxBridgeConnections && !make_room(st, a, peer_text)) {
    refuse(st, a, sock, peer_text, fmt::format("{} bridge connections already open", *st.open));
    return;
  }
  if (auto why = descriptor_shortage(sock->native_handle())) {
    refuse(st, a, sock, peer_text, *why);
    return;
  }
  show_places_taken(st, a, false);
  sock->set_option(tcp::no_delay(true), ec);
  const uint64_t id = quik_store_next_id(*a.store);
  // Past the pace, the lines of the start wait for the hello and go nowhere without one.
  const auto more = st.accepts.take(a.clock->now(), kUngreetedLogPeriod);
  std::vector<HeldLine> held;
  const auto say = [&](spdlog::logger& target, std::string text) {
    if (more) {
      target.info("{}", text);
    } else {
      held.push_back({&target, std::move(text)});
    }
  };
  std::string from = fmt::format("connection {} from {}", id, peer_text);
  if (more && *more > 0)
    from += fmt::format(" ({} more connections since the last such line, each logged only once it greets)", *more);
  say(slog(), std::move(from));
  auto [alive_tx, alive_rx] = rt::watch(true);
  BridgeConnection c;
  c.id = id;
  c.adapter_id = a.adapter_id;
  c.peer = peer_text;
  c.last_seen = unix_seconds(a.clock->system_now());
  c.alive = std::make_shared<rt::WatchSender<bool>>(std::move(alive_tx));
  c.log_held = !more;
  if (auto replayed = quik_store_register(*a.store, std::move(c))) held.push_back({&store_log(), std::move(*replayed)});
  auto log_held = more ? nullptr : std::make_shared<bool>(true);
  ReaderArgs r{sock,     a.store,        a.events, a.stop, id, std::move(alive_rx), a.clock, take_slot(st.open),
               log_held, std::move(held)};
  rt::spawn(ex, bridge_reader_task(std::move(r)));
  WriterArgs w{sock, a.store, a.stop, id, a.clock, log_held};
  rt::spawn(ex, bridge_writer(std::move(w)));
}

}  // namespace

// ---------------------------------------------------------------- listener

rt::awaitable<std::optional<std::string>> run_quik_server(ServerArgs a) {
  if (!a.clock) a.clock = &rt::real_async_clock();
  auto ex = co_await asio::this_coro::executor;
  Bound bound = co_await bind_listener(a.addr);
  if (!bound.acceptor) {
    slog().error("QuikAdapter: bind {} failed: {}", a.addr, bound.error);
    connection_status_set(*a.status, a.adapter_id, a.generation, StatusFailed{a.addr, bound.error});
    co_return bound.error;
  }
  tcp::acceptor& acc = *bound.acceptor;
  connection_status_set(*a.status, a.adapter_id, a.generation, StatusConnected{a.addr});
  slog().info("QuikAdapter listening on {}", a.addr);
  boost::system::error_code ec;
  const auto local = acc.local_endpoint(ec);
  if (!ec && !local.address().is_loopback()) {
    slog().warn("QuikAdapter on {}: listening beyond this machine; only loopback peers and allowed_peers are accepted",
                a.addr);
  }
  if (a.on_listening) a.on_listening(ec ? 0 : local.port());

  ListenerState state;
  rt::Task<void> pending;
  std::shared_ptr<Accepted> slot;
  for (;;) {
    if (a.stop.borrow()) break;
    if (!pending.valid()) {
      slot = std::make_shared<Accepted>();
      pending = rt::spawn(ex, accept_one(&acc, slot));
    }
    rt::Selectable* sources[] = {&a.stop, &pending};
    if (co_await rt::select(sources) == 0) {
      if (!a.stop.sender_alive() || a.stop.borrow_and_update()) {
        slog().info("QuikAdapter on {}: stop signal", a.addr);
        break;
      }
      continue;
    }
    auto done = co_await pending.join();
    pending = {};
    if (!done || slot->first || !slot->second) {
      slog().warn("accept error: {}", !done ? done.error().message : slot->first.value_or("no socket"));
      // A failing accept (out of descriptors, say) would otherwise spin.
      co_await rt::sleep_for(*a.clock, kAcceptErrorPause);
      continue;
    }
    accept_bridge_connection(ex, std::move(slot->second), a, state);
  }
  quik_store_clear_adapter(*a.store, a.adapter_id);
  slog().info("QuikAdapter on {}: listener closed", a.addr);
  acc.close(ec);
  if (pending.valid()) (void)co_await pending.join();
  co_return std::nullopt;
}

// ---------------------------------------------------------------- adapter task

namespace {

// The task's one exit report; the supervisor learns of the end only through it.
rt::awaitable<void> report_exit(AdapterTaskArgs& args, std::optional<std::string> error) {
  SessionEnd end = Stopped{};
  if (error) end = Failed{Error(ErrorKind::Other, std::move(*error))};
  AdapterExit exit{args.spec, args.id, args.generation, std::move(end)};
  (void)co_await args.exits.send(std::move(exit));
}

}  // namespace

rt::awaitable<void> quik_adapter_task(AdapterTaskArgs args, rt::AsyncClock* clock,
                                      std::function<void(uint16_t)> on_listening) {
  auto* cfg = std::get_if<QuikTaskConfig>(&args.config);
  const auto* spec = std::get_if<QuikSpec>(&args.spec);
  if (!cfg || !spec) {
    co_await report_exit(args, std::string("не конфигурация QUIK"));
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto handler = rt::spawn(ex, bridge_command_handler(std::move(cfg->commands), cfg->store, args.id, args.events));
  ServerArgs s{
      cfg->addr, spec->allowed_peers,    cfg->store, args.events, args.stop, args.status, args.id, args.generation,
      clock,     std::move(on_listening)};
  auto error = co_await run_quik_server(std::move(s));
  handler.abort();
  co_await report_exit(args, std::move(error));
}

}  // namespace korvid::adapters::quik
