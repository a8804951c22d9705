// Index: text helpers; read pump; the reader (framing, dispatch, control records, market
// gate, account rows, history arming, ending).
#include "korvid/adapters/quik/server_reader.h"

#include <utility>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/history.h"
#include "korvid/runtime/task.h"
#include "korvid/texts/bridge_lines.h"
#include "korvid/util/log.h"
#include "korvid/util/overloaded.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::quik {

namespace asio = boost::asio;
namespace ev = core::events;

namespace {

spdlog::logger& rlog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server_reader");
  return l;
}

}  // namespace

// ---------------------------------------------------------------- text helpers

spdlog::logger& held_log() {
  static spdlog::logger l = [] {
    spdlog::logger q("korvid::adapters::quik::held", spdlog::sinks_init_list{});
    q.set_level(spdlog::level::off);
    return q;
  }();
  return l;
}

std::string decode_line_text(std::string_view bytes, bool* replaced) {
  std::string out;
  if (utf8::is_valid(bytes)) {
    out.assign(bytes);
    if (replaced) *replaced = false;
  } else {
    out.reserve(bytes.size() + 8);
    size_t pos = 0;
    while (pos < bytes.size()) {
      const size_t start = pos;
      if (utf8::decode(bytes, pos)) {
        out.append(bytes.substr(start, pos - start));
      } else {
        out.append("\xEF\xBF\xBD");
        pos = start + 1;
      }
    }
    if (replaced) *replaced = true;
  }
  out.resize(strip_line_ends(out).size());
  return out;
}

std::string_view line_head(std::string_view line) {
  if (line.size() <= kLineHeadBytes) return line;
  size_t end = kLineHeadBytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end);
}

void check_bridge_version(uint64_t id, const Hello& h) {
  if (rlog().should_log(spdlog::level::info)) {
    rlog().info("connection {} H|: lua '{}', protocol '{}', bridge {}, artifact {}", id, h.lua, h.protocol,
                h.bridge ? *h.bridge : std::string("-"), h.artifact ? *h.artifact : std::string("-"));
  }
  auto v = h.bridge ? texts::parse_bridge_version(*h.bridge) : std::nullopt;
  if (!v) {
    rlog().warn("connection {}: bridge sent no version (v{}.{} needed); data accepted all the same", id,
                kMinBridgeVersion.first, kMinBridgeVersion.second);
  } else if (*v < kMinBridgeVersion) {
    rlog().warn("connection {}: bridge {} is older than v{}.{}; data accepted all the same, please update the bridge",
                id, *h.bridge, kMinBridgeVersion.first, kMinBridgeVersion.second);
  }
}

void connection_set_hello(BridgeConnection& c, const Hello& h) {
  c.lua = h.lua;
  c.client_id = h.client_id;
  c.protocol = h.protocol;
  c.bridge = h.bridge;
  c.artifact = h.artifact;
  c.state = BridgeConnState::Greeted;
}

std::optional<uint64_t> LogPace::take(Instant now, Nanos period) {
  if (last && now - *last < period) {
    ++held;
    return std::nullopt;
  }
  last = now;
  return std::exchange(held, 0);
}

void account_rows_push(core::AccountRowLists& l, AccountRow row) {
  std::visit(overloaded{
                 [&](core::MoneyRow& r) { l.money.push_back(std::move(r)); },
                 [&](core::DepoRow& r) { l.depo.push_back(std::move(r)); },
                 [&](core::FuturesRow& r) { l.futures.push_back(std::move(r)); },
                 [&](core::HoldingRow& r) { l.holdings.push_back(std::move(r)); },
                 [&](core::OrderRow& r) { l.orders.push_back(std::move(r)); },
                 [&](core::TradeRow& r) { l.trades.push_back(std::move(r)); },
                 [&](core::MarginRow& r) { l.margins.push_back(std::move(r)); },
                 [&](AccountEnd&) {},
             },
             row);
}

// ---------------------------------------------------------------- read pump

namespace {

// Bytes of one socket read; `end` after the last (end of input or an error).
struct ReadChunk {
  std::string bytes;
  bool end = false;
  std::optional<std::string> error;  // none at end of input
};

// Reads ahead by one chunk at most: while the reader waits for room in the event channel
// the pump waits for the reader, and TCP holds the bridge back.
rt::awaitable<void> read_pump(BridgeSocket sock, rt::Sender<ReadChunk> out) {
  for (;;) {
    ReadChunk c;
    c.bytes.resize(kReadChunk);
    auto [ec, n] = co_await sock->async_read_some(asio::buffer(c.bytes), asio::as_tuple(asio::use_awaitable));
    c.bytes.resize(n);
    if (ec || n == 0) {
      c.end = true;
      if (ec && ec != asio::error::eof) c.error = ec.message();
    }
    const bool last = c.end;
    if (!co_await out.send(std::move(c)) || last) co_return;
  }
}

std::string opt_count(const std::optional<uint64_t>& v) { return v ? fmt::format("Some({})", *v) : "None"; }

// ---------------------------------------------------------------- the reader

enum class End { Stop, Input, Removed, NoHello };

class Reader {
 public:
  explicit Reader(ReaderArgs a) : a_(std::move(a)), store_(*a_.store), id_(a_.connection_id), clock_(*a_.clock) {}

  rt::awaitable<void> run() {
    auto ex = co_await asio::this_coro::executor;
    adapter_id_ = adapter_of_record();
    deadline_ = clock_.now() + kFlushIdle;
    hello_by_ = clock_.now() + kHelloTimeout;
    auto [tx, rx] = rt::channel<ReadChunk>(1);
    rt::spawn(ex, read_pump(a_.socket, std::move(tx)));
    End end = co_await loop(ex, rx);
    rx.close();
    co_await finish(end);
  }

 private:
  rt::awaitable<End> loop(const rt::executor& ex, rt::Receiver<ReadChunk>& rx) {
    for (;;) {
      if (a_.stop.borrow()) co_return stop();
      if (!a_.alive.sender_alive()) co_return End::Removed;
      if (!hello_seen_ && clock_.now() >= hello_by_) {
        log().warn("connection {} sent no hello within {} s: closing", id_, kHelloTimeout.count());
        co_return End::NoHello;
      }
      if (clock_.now() >= deadline_) co_await timer_flush();
      const Instant wake = hello_seen_ ? deadline_ : std::min(deadline_, hello_by_);
      rt::Interval deadline(ex, clock_, kFlushIdle, rt::MissedTick::Skip, wake);
      rt::Selectable* sources[] = {&a_.stop, &a_.alive, &deadline, &rx};
      const size_t which = co_await rt::select(sources);
      if (which == 0) {
        if (!a_.stop.sender_alive() || a_.stop.borrow_and_update()) co_return stop();
        continue;
      }
      if (which == 1) {
        (void)a_.alive.borrow_and_update();
        continue;  // the top of the pass tells a removal
      }
      if (which == 2) continue;  // the top of the pass flushes or closes
      auto chunk = rx.try_recv();
      if (!chunk) {
        // Cannot happen while the pump lives; treat as end of input.
        chunk.emplace();
        chunk->end = true;
      }
      if (auto r = co_await consume(chunk->bytes)) co_return *r;
      if (chunk->end) {
        if (chunk->error) {
          log().warn("connection {} read error: {}", id_, *chunk->error);
          co_return End::Input;
        }
        if (!line_.empty()) {
          std::string last = std::move(line_);
          line_.clear();
          log().info("connection {} last line without newline ({} b)", id_, last.size());
          if (auto r = co_await handle_bytes(last)) co_return *r;
        }
        log().info("connection {} reader: EOF", id_);
        co_return End::Input;
      }
    }
  }

  End stop() {
    log().info("connection {} reader: stop", id_);
    return End::Stop;
  }

  // Frames and handles the complete lines of one chunk; the rest waits in the line buffer.
  rt::awaitable<std::optional<End>> consume(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      const size_t nl = bytes.find('\n', pos);
      const size_t take = (nl == std::string_view::npos ? bytes.size() : nl + 1) - pos;
      if (line_.size() + take > kMaxLineBytes) {
        log().warn("connection {} line longer than {} bytes: closing", id_, kMaxLineBytes);
        co_return End::Input;
      }
      const std::string_view piece = bytes.substr(pos, take);
      pos += take;
      if (nl == std::string_view::npos) {
        line_.append(piece);
        break;
      }
      std::optional<End> r;
      if (line_.empty()) {
        r = co_await handle_bytes(piece);
      } else {
        line_.append(piece);
        std::string whole = std::move(line_);
        line_.clear();
        r = co_await handle_bytes(whole);
        line_ = std::move(whole);  // keeps the capacity
        line_.clear();
      }
      if (r) co_return r;
      if (a_.stop.borrow()) co_return stop();
      if (!a_.alive.sender_alive()) co_return End::Removed;
      if (clock_.now() >= deadline_) co_await timer_flush();
    }
    co_return std::nullopt;
  }

  rt::awaitable<std::optional<End>> handle_bytes(std::string_view bytes) {
    bool replaced = false;
    std::string line = decode_line_text(bytes, &replaced);
    if (replaced && !utf8_reported_) {
      utf8_reported_ = true;
      log().warn("connection {} invalid UTF-8 replaced with U+FFFD [{} b: {}]", id_, line.size(), line_head(line));
    }
    co_return co_await dispatch(line);
  }

  void parse_error(std::string_view text, std::string_view line) {
    log().warn("connection {} parse error: {} [{} b: {}]", id_, text, line.size(), line_head(line));
  }

  rt::awaitable<std::optional<End>> dispatch(const std::string& line) {
    ParseResult r = parse_bridge_line(line);
    if (std::holds_alternative<ParseSkip>(r)) co_return std::nullopt;
    if (auto* e = std::get_if<ParseError>(&r)) {
      parse_error(e->text, line);
      co_return std::nullopt;
    }
    BridgeLine& bl = std::get<BridgeLine>(r);
    switch (bl.index()) {
      case 0: co_return co_await market(std::get<core::AdapterEvent>(bl), line);
      case 1: {
        history_buffer_add(history_, std::get<HistoryTrade>(bl));
        co_await arm();
        co_return std::nullopt;
      }
      case 2: {
        candle_buffer_upsert(candles_, std::get<BridgeCandle>(bl));
        co_await arm();
        co_return std::nullopt;
      }
      case 3: {
        hello_seen_ = true;
        co_return co_await hello(std::get<Hello>(bl));
      }
      case 4: {
        const auto& e = std::get<BridgeError>(bl);
        if (!quik_store_contains(store_, id_)) co_return End::Removed;
        log().warn("connection {} error {}: {}", id_, e.code, e.message);
        co_return std::nullopt;
      }
      case 5: {
        const uint64_t ts = std::get<Ping>(bl).ts;
        const uint64_t now = unix_seconds(clock_.system_now());
        const bool present = quik_store_with(store_, id_, [&](BridgeConnection& c, uint64_t&) {
          c.last_seen = now;
          c.outbox.push_back(fmt::format("G|{}", ts));
        });
        if (!present) co_return End::Removed;
        co_return std::nullopt;
      }
      case 6: {
        auto& l = std::get<InstrumentList>(bl);
        const bool present = quik_store_with(store_, id_, [&](BridgeConnection& c, uint64_t& seq) {
          c.class_code = l.class_code;
          c.symbols = l.symbols;
          c.state = BridgeConnState::Ready;
          c.listed = true;
          c.greeted_seq = seq++;
        });
        if (!present) co_return End::Removed;
        core::AdapterEvent e(ev::Instruments{std::move(l.class_code), std::move(l.symbols), core::MarketSource::Quik});
        co_return co_await control(std::move(e));
      }
      case 7: {
        auto& s = std::get<InstrumentStats>(bl);
        core::AdapterEvent e(ev::InstrumentRowUpdate{s.price, s.change_pct, s.volume, s.volatility,
                                                     std::move(s.class_code), std::move(s.symbol), std::move(s.label),
                                                     core::MarketSource::Quik});
        co_return co_await control(std::move(e));
      }
      case 8: {
        auto& x = std::get<MaturityDate>(bl);
        core::AdapterEvent e(ev::InstrumentExpiry{std::move(x.symbol), x.mat_date, core::MarketSource::Quik});
        co_return co_await control(std::move(e));
      }
      case 9: {
        auto& a = std::get<AccountInfo>(bl);
        a.connection_id = id_;
        a.adapter_id = adapter_id_;
        core::AdapterEvent e(std::move(a));
        co_return co_await control(std::move(e));
      }
      default: co_return co_await account_row(std::move(std::get<AccountRow>(bl)));
    }
  }

  // Control events go whatever the state, but only while the connection is in the store.
  rt::awaitable<std::optional<End>> control(core::AdapterEvent e) {
    if (!quik_store_contains(store_, id_)) co_return End::Removed;
    (void)co_await a_.events.send(std::move(e));
    co_return std::nullopt;
  }

  rt::awaitable<std::optional<End>> hello(const Hello& h) {
    if (h.protocol != kBridgeProtocol) {
      log().warn("connection {} protocol '{}' rejected (expected '{}')", id_, h.protocol, kBridgeProtocol);
      (void)quik_store_remove(store_, id_);
      co_return End::Removed;
    }
    const auto older = quik_store_find_same_client(store_, h.client_id, id_);
    const bool present = quik_store_with(store_, id_, [&](BridgeConnection& c, uint64_t& seq) {
      // The grace for an instrument list runs from the first hello: greeting again without a
      // list in between does not renew it.
      if (!c.protocol || c.listed) c.greeted_at = clock_.now();
      connection_set_hello(c, h);
      c.greeted_seq = seq++;
      c.log_held = false;
    });
    if (present && held()) {
      *a_.log_held = false;
      for (const HeldLine& l : a_.held_lines) l.target->info("{}", l.text);
      a_.held_lines.clear();
    }
    if (!held()) check_bridge_version(id_, h);
    if (!present) co_return End::Removed;
    if (older) {
      (void)quik_store_remove(store_, *older);
      log().info("connection {} replaced by {} (client_id {})", *older, id_, h.client_id);
    }
    core::AdapterEvent info(
        ev::BridgeInfo{ev::BridgeInfoRecord{h.lua, h.client_id, h.protocol, h.bridge, h.artifact}, adapter_id_});
    (void)co_await a_.events.send(std::move(info));
    co_return std::nullopt;
  }

  rt::awaitable<std::optional<End>> market(core::AdapterEvent& e, const std::string& line) {
    const GateResult g = quik_store_market_gate(store_, id_);
    if (g.gate == MarketGate::Missing) {
      log().debug("connection {} dropped market event: not in store", id_);
      co_return End::Removed;
    }
    if (g.gate == MarketGate::NotReady) {
      // The running count says how many went since the last line.
      if (drops_logged_.take(clock_.now(), kDropLogPeriod))
        log().warn("connection {} dropped market event before ready ({})", id_, g.dropped);
      co_return std::nullopt;
    }
    if (auto* r = std::get_if<ev::TransactionReply>(&e)) r->adapter_id = adapter_id_;
    if (auto* o = std::get_if<ev::OrderState>(&e)) o->adapter_id = adapter_id_;
    if (!co_await a_.events.send(std::move(e))) parse_error("market channel closed", line);
    co_return std::nullopt;
  }

  rt::awaitable<std::optional<End>> account_row(AccountRow row) {
    auto* end = std::get_if<AccountEnd>(&row);
    if (!end) {
      if (rows_dropped_ > 0) {
        ++rows_dropped_;
      } else if (pending_rows() >= kMaxAccountRows) {
        log().warn("connection {} account state: {} rows without Z|end; the rows are dropped up to the next Z|end", id_,
                   kMaxAccountRows);
        rows_dropped_ = pending_rows() + 1;
        rows_ = {};
      } else {
        account_rows_push(rows_, std::move(row));
      }
      co_return std::nullopt;
    }
    if (rows_dropped_ > 0) {
      // A snapshot of part of the rows would tell the trading side of orders that are gone.
      log().warn("connection {} account state: Z|end after {} dropped rows; no snapshot sent", id_, rows_dropped_);
      rows_dropped_ = 0;
      co_return std::nullopt;
    }
    core::AccountRowLists lists = std::exchange(rows_, {});
    const auto& m = *end;
    const auto differs = [](const std::optional<uint64_t>& want, size_t got) { return want && *want != got; };
    if (m.money_rows != lists.money.size() || m.depo_rows != lists.depo.size() || m.fut_rows != lists.futures.size() ||
        differs(m.orders, lists.orders.size()) || differs(m.trades, lists.trades.size()) ||
        differs(m.margins, lists.margins.size()) || differs(m.holdings, lists.holdings.size())) {
      log().warn("connection {} account state: Z|end says {} {} {} {} {} {} {}, read {} {} {} {} {} {} {}", id_,
                 m.money_rows, m.depo_rows, m.fut_rows, opt_count(m.orders), opt_count(m.trades), opt_count(m.margins),
                 opt_count(m.holdings), lists.money.size(), lists.depo.size(), lists.futures.size(),
                 lists.orders.size(), lists.trades.size(), lists.margins.size(), lists.holdings.size());
    }
    // Rows of a connection that has left the store would carry no adapter id.
    if (!quik_store_contains(store_, id_)) co_return End::Removed;
    ev::AccountSnapshot snap;
    static_cast<core::AccountRowLists&>(snap) = std::move(lists);
    snap.connection_id = id_;
    snap.second_id = adapter_id_;
    core::AdapterEvent e(std::move(snap));
    (void)co_await a_.events.send(std::move(e));
    co_return std::nullopt;
  }

  // After every D or K line: flush 75 ms after the last, or at once at 20,000 rows.
  rt::awaitable<void> arm() {
    deadline_ = clock_.now() + kHistoryQuiet;
    if (history_.rows >= kHistoryFlushRows) {
      co_await flush_history(id_, history_, summary_, store_, a_.events, clock_);
      // Candle sets held now go at the next quiet deadline rather than an hour later.
      deadline_ = clock_.now() + (candles_.empty() ? std::chrono::duration_cast<Nanos>(kFlushIdle)
                                                   : std::chrono::duration_cast<Nanos>(kHistoryQuiet));
    }
  }

  rt::awaitable<void> timer_flush() {
    co_await flush_history(id_, history_, summary_, store_, a_.events, clock_);
    co_await flush_candles(id_, candles_, store_, a_.events);
    deadline_ = clock_.now() + kFlushIdle;
  }

  size_t pending_rows() const {
    return rows_.money.size() + rows_.depo.size() + rows_.futures.size() + rows_.holdings.size() + rows_.orders.size() +
           rows_.trades.size() + rows_.margins.size();
  }

  // A held connection's lines go nowhere until its hello.
  bool held() const { return a_.log_held && *a_.log_held; }
  spdlog::logger& log() const { return held() ? held_log() : rlog(); }

  uint64_t adapter_of_record() {
    uint64_t adapter = 0;
    quik_store_with(store_, id_, [&](BridgeConnection& c, uint64_t&) { adapter = c.adapter_id; });
    return adapter;
  }

  rt::awaitable<void> finish(End end) {
    if (end == End::Input) {
      // What was read completely still counts.
      co_await flush_history(id_, history_, summary_, store_, a_.events, clock_);
      co_await flush_candles(id_, candles_, store_, a_.events);
      const size_t pending = pending_rows() + rows_dropped_;
      if (pending > 0) log().warn("connection {} dropped {} account row(s) without Z|end", id_, pending);
    } else if (end == End::Removed) {
      log().info("connection {} reader: connection gone", id_);
    }
    (void)quik_store_remove(store_, id_);
    bridge_socket_close(a_.socket);
    a_.slot.reset();
    log().info("connection {} reader: closed", id_);
  }

  ReaderArgs a_;
  QuikStoreState& store_;
  const uint64_t id_;
  rt::AsyncClock& clock_;
  uint64_t adapter_id_ = 0;
  Instant deadline_{};
  Instant hello_by_{};
  bool hello_seen_ = false;
  std::string line_;
  HistoryBuffer history_;
  CandleSetBuffer candles_;
  HistorySummary summary_;
  core::AccountRowLists rows_;
  size_t rows_dropped_ = 0;  // rows of the run in work past kMaxAccountRows, all dropped
  bool utf8_reported_ = false;
  LogPace drops_logged_;
};

}  // namespace

rt::awaitable<void> bridge_reader_task(ReaderArgs args) {
  if (!args.clock) args.clock = &rt::real_async_clock();
  Reader reader(std::move(args));
  co_await reader.run();
}

}  // namespace korvid::adapters::quik
