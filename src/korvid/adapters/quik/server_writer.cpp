// Index: writer; command handler; instrument class lookup.
#include "korvid/adapters/quik/server_writer.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/server_reader.h"
#include "korvid/runtime/task.h"
#include "korvid/util/log.h"
#include "korvid/util/overloaded.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::quik {

namespace asio = boost::asio;

namespace {

spdlog::logger& wlog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server_writer");
  return l;
}

spdlog::logger& slog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server");
  return l;
}

// The error text lands in `error` (our tasks carry no value).
rt::awaitable<void> write_all(BridgeSocket sock, std::string bytes, std::shared_ptr<std::optional<std::string>> error) {
  // as_tuple hands a failure back as a value instead of throwing it. The bytes and the socket
  // pointer are parameters of the coroutine, so they live in its frame for as long as the write
  // needs them.
  auto [ec, n] = co_await asio::async_write(*sock, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  if (ec) *error = ec.message();
}

}  // namespace

// ---------------------------------------------------------------- writer

rt::awaitable<void> bridge_writer(WriterArgs a) {
  rt::AsyncClock& clock = a.clock ? *a.clock : rt::real_async_clock();
  QuikStoreState& store = *a.store;
  const uint64_t id = a.connection_id;
  auto ex = co_await asio::this_coro::executor;
  // The flag is looked at on each call, not once at the start, so this writer's lines begin to
  // appear as soon as the shared flag is cleared.
  const auto log = [&]() -> spdlog::logger& { return a.log_held && *a.log_held ? held_log() : wlog(); };
  rt::Interval tick(ex, clock, kWriterPeriod, rt::MissedTick::Skip);
  for (;;) {
    // Catches a stop that was set before the wait began, on the first pass too. Lines still queued
    // at a stop are not sent.
    if (a.stop.borrow()) {
      log().info("connection {} writer: stop", id);
      break;
    }
    rt::Selectable* sources[] = {&a.stop, &tick};
    if (co_await rt::select(sources) == 0) {
      // Index 0 is the stop watch. A vanished sender counts as a stop, since nobody could signal
      // one any more; a change that leaves the value false just goes on to the outbox.
      if (!a.stop.sender_alive() || a.stop.borrow_and_update()) {
        log().info("connection {} writer: stop", id);
        break;
      }
    } else {
      (void)tick.poll_tick();
    }
    // An empty result can mean an idle connection or a removed one, so the store is asked next
    // which it is. Lines taken from a record that has gone by then are discarded with the writer.
    std::vector<std::string> lines = quik_store_take_outbox(store, id);
    if (!quik_store_contains(store, id)) {
      log().info("connection {} writer: connection gone", id);
      break;
    }
    if (lines.empty()) continue;
    size_t total = 0;
    // One more byte a line for its line end: "W" and "B" make 4 bytes. The batch goes out as a
    // single write, which keeps the lines in queue order.
    for (const auto& l : lines) total += l.size() + 1;
    std::string bytes;
    bytes.reserve(total);
    for (const auto& l : lines) {
      bytes += l;
      bytes += '\n';
    }
    // A bridge that stops reading must not hold the writer for ever.
    auto error = std::make_shared<std::optional<std::string>>();
    // The write runs as a task of its own so that the wait for it can have a deadline. The error
    // slot is shared because task and writer may end in either order.
    auto write = rt::spawn(ex, write_all(a.socket, std::move(bytes), error));
    auto done = co_await write.join_until(clock, clock.now() + kWriteTimeout);
    if (!done) {
      log().warn(
          "connection {} writer error: {}", id,
          done.error().kind == ErrorKind::Timeout ? std::string("write not finished in 10 s") : done.error().message);
      (void)quik_store_remove(store, id);
      // Closing the socket cancels whatever is still outstanding on it, the unfinished write
      // included, and so lets that write end.
      bridge_socket_close(a.socket);
      break;
    }
    // Here the write did finish, but with an error. Removing the record is enough: it wakes the
    // connection's reader, which closes the socket.
    if (*error) {
      log().warn("connection {} writer error: {}", id, **error);
      (void)quik_store_remove(store, id);
      break;
    }
  }
  boost::system::error_code ec;
  // Only the sending half is shut, so the bridge sees end of input while the reader may still
  // read. After a timeout the socket is already closed; the error this gives lands in ec and is
  // ignored.
  a.socket->shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

// ---------------------------------------------------------------- command handler

namespace {

// Checks a symbol before it becomes a field of an outbound line. A refused symbol reaches neither
// the subscription book nor a bridge; cmd serves the log only.
bool symbol_ok(const char* cmd, const std::string& symbol) {
  if (symbol.empty()) {
    slog().warn("CMD {}: empty symbol, not sent", cmd);
    return false;
  }
  if (auto why = outbound_field_problem("symbol", symbol)) {
    slog().warn("CMD {}: {}, not sent", cmd, *why);
    return false;
  }
  return true;
}

}  // namespace

rt::awaitable<void> bridge_command_handler(rt::Receiver<QuikCommand> commands, QuikStore store, uint64_t adapter_id,
                                           rt::Sender<core::AdapterEvent> events) {
  QuikStoreState& s = *store;
  while (auto cmd = co_await commands.recv()) {
    // The visitors are plain lambdas and cannot await, so they leave an answer here and the loop
    // sends it after the visit.
    std::optional<core::AdapterEvent> reply;
    std::visit(overloaded{
                   [&](quik::Subscribe& c) {
                     slog().info("CMD Subscribe: {}", c.symbol);
                     // The broadcast also enters the line in the adapter's book, so a subscription
                     // made while no bridge is connected reaches the next one that registers.
                     if (symbol_ok("Subscribe", c.symbol)) quik_store_broadcast(s, adapter_id, "S|" + c.symbol);
                   },
                   [&](quik::Candles& c) {
                     slog().info("CMD Candles: {} {}s", c.symbol, c.interval_sec);
                     if (symbol_ok("Candles", c.symbol)) {
                       // Symbol ABC at 60 seconds becomes "F|ABC|60". Each interval of a symbol is
                       // a subscription of its own.
                       quik_store_broadcast(s, adapter_id, fmt::format("F|{}|{}", c.symbol, c.interval_sec));
                     }
                   },
                   [&](quik::Unsubscribe& c) {
                     slog().info("CMD Unsubscribe: {}", c.symbol);
                     if (symbol_ok("Unsubscribe", c.symbol)) quik_store_broadcast(s, adapter_id, "U|" + c.symbol);
                   },
                   [&](quik::RefreshInstrumentRows&) {
                     slog().info("CMD RefreshInstrumentRows (instrument picker opened)");
                     // "W", like "B" below, is not kept in the book: it goes to the bridges
                     // connected now and is not replayed to later ones.
                     quik_store_broadcast(s, adapter_id, "W");
                   },
                   [&](quik::RefreshAccounts&) {
                     slog().info("CMD RefreshAccounts (connection settings opened)");
                     quik_store_broadcast(s, adapter_id, "B");
                   },
                   [&](quik::OrderLine& c) {
                     // The writer ends each line with a line feed, so a break inside this one
                     // would reach the bridge as two separate lines.
                     if (c.line.find_first_of("\r\n") != std::string::npos) {
                       slog().warn("CMD OrderLine row {}: line holds CR or LF, not sent", adapter_id);
                       return;
                     }
                     // One bridge only: two would both place the order.
                     if (quik_store_send_to_active(s, adapter_id, c.line)) {
                       // Success means the line is in the bridge's outbox, not that it was
                       // written; the writer picks it up on a later tick.
                       slog().info("CMD OrderLine row {}: {}", adapter_id, c.line);
                       return;
                     }
                     slog().warn("CMD OrderLine row {}: no live bridge connection", adapter_id);
                     // Only "N|" lines get a reply. For "N|42|..." the text between the first two
                     // bars, "42", becomes trans_ref, so the rejection can be matched to its
                     // order; without a second bar the whole rest is taken.
                     if (c.line.rfind("N|", 0) == 0) {
                       const std::string_view rest = std::string_view(c.line).substr(2);
                       core::events::TransactionReply r;
                       r.trans_ref.assign(rest.substr(0, rest.find('|')));
                       r.status_text = kNoBridgeOrderText;
                       r.message = kNoBridgeOrderText;
                       r.status = 1;
                       r.adapter_id = adapter_id;
                       reply.emplace(std::move(r));
                     }
                   },
               },
               *cmd);
    // A failed send is ignored: this loop's life depends on the command channel alone.
    if (reply) (void)co_await events.send(std::move(*reply));
  }
  slog().info("command handler finished");
}

// ---------------------------------------------------------------- instrument class

std::optional<std::pair<std::string, uint8_t>> quik_instrument_class(const core::SharedMarketStore& market,
                                                                     std::string_view symbol) {
  // The read guard must outlive m, which points into the guarded store; the result is copied out
  // before the guard goes.
  auto r = market->read();
  if (r.poisoned()) return std::nullopt;
  const core::MarketStore& store = *r;
  const core::MarketState* m = nullptr;
  const core::MarketSource src = core::market_store_source_of(store, symbol);
  if (src != core::MarketSource::None) {
    m = core::market_store_find(store, src, symbol);
  } else {
    // With no source known for the symbol, the markets are tried in this order and the first hit
    // wins, so a QUIK market comes before a Binance one of the same name.
    for (auto s : {core::MarketSource::Quik, core::MarketSource::BinanceFutures, core::MarketSource::BinanceSpot}) {
      if ((m = core::market_store_find(store, s, symbol))) break;
    }
  }
  // Trimming serves the test only: a class code of blanks counts as none, while a usable one is
  // returned exactly as stored.
  if (!m || utf8::trim(m->class_code).empty()) return std::nullopt;
  return std::pair{m->class_code, m->price_precision};
}

}  // namespace korvid::adapters::quik
