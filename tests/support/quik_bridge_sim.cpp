// Index: state; lines it sends (greeting, market, account state, history); order handling;
// the connection (writer, reader, main loop); the public face.
#include "support/quik_bridge_sim.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cmath>
#include <cstdio>

#include "korvid/adapters/quik/fields.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/select.h"
#include "korvid/runtime/task.h"

namespace korvid::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- state

struct SimOrder {
  // The key in `orders` and the number by which a cancel names the order.
  uint64_t num = 0;
  std::string trans_id, class_code, sec, account;
  bool buy = true, market = false;
  double price = 0;
  // `filled` goes from 0 to `qty` in one step in fill(); there are no partial fills.
  uint32_t qty = 0, filled = 0;
  // Cleared by a fill or a cancel. The order itself stays in the map, so later account states
  // still list it.
  bool live = true;
};

// One is added by each fill and none is removed: the SBER position and the trade rows of the
// account state are both worked out from this list.
struct SimTrade {
  uint64_t trade_num = 0, order_num = 0;
  std::string class_code, sec, account;
  bool sell = false;
  double price = 0, qty = 0;
  uint64_t ts = 0;
};

// Held by shared_ptr, because the coroutines use it across their suspensions. The reader cuts
// incoming bytes into lines and passes them to run(), whose single loop handles them in turn with
// the timers; whatever is sent goes through `out` to the writer. Orders, trades and prices thus
// change in one place without a lock, and the mutex covers just the three fields that the public
// queries read.
struct QuikBridgeSim::State {
  QuikBridgeSimOptions o;
  rt::AsyncClock& clock;
  mutable std::mutex mutex;
  std::vector<std::string> received;  // guarded by mutex
  bool connected = false;             // guarded by mutex
  bool finished = false;              // guarded by mutex

  // Runtime thread only.
  std::optional<rt::Sender<std::string>> out;
  std::shared_ptr<tcp::socket> socket;
  rt::WatchSender<bool> stop_tx;
  rt::WatchReceiver<bool> stop_rx;
  bool ping = true, read = true;
  std::optional<std::string> half_line;
  std::map<std::string, SimInstrument> instruments;
  std::set<std::string> subscribed;
  std::map<uint64_t, SimOrder> orders;
  std::vector<SimTrade> trades;
  std::vector<std::pair<Instant, std::string>> later;  // late replies
  uint64_t next_order = 5000001, next_trade = 9000001;
  // A constant start value, so the same sequence of calls draws the same numbers in each run.
  uint64_t seed = 12345;
  uint64_t volume_sold = 0, volume_bought = 0;

  // `clock` is bound from `o`, not from the moved-out `opts`, which works because `o` is declared,
  // and so initialised, before it. `ping` and `read` are copies that can be switched later without
  // touching the options.
  explicit State(QuikBridgeSimOptions opts, std::pair<rt::WatchSender<bool>, rt::WatchReceiver<bool>> w)
      : o(std::move(opts)),
        clock(o.clock ? *o.clock : rt::real_async_clock()),
        stop_tx(std::move(w.first)),
        stop_rx(std::move(w.second)) {
    ping = o.ping;
    read = o.read;
    instruments["SBER"] = {"SBER", "TQBR", 250.0, 0.01, 2};
    instruments["GAZP"] = {"GAZP", "TQBR", 130.0, 0.01, 2};
    instruments["SiZ5"] = {"SiZ5", "SPBFUT", 90000.0, 1.0, 0};
  }

  uint64_t now_s() const { return unix_seconds(clock.system_now()); }

  // A linear congruential step, with unsigned overflow as its modulus. The result comes from the
  // upper bits, as the low bits of such a generator repeat in short cycles. It lies in 0 to n - 1,
  // so n must not be 0.
  uint32_t rnd(uint32_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((seed >> 33) % n);
  }

  std::string px(const SimInstrument& i, double p) const { return fmt::format("{:.{}f}", p, i.decimals); }

  // Before the connection is up and after `out` is reset the line is traced but goes nowhere. The
  // result of try_send is dropped, so a line the queue refuses is lost without an error.
  void send(const std::string& line) {
    if (o.trace) std::printf("> %s\n", line.c_str());
    if (out) (void)out->try_send(line + "\n");
  }

  // ---------------------------------------------------------------- lines it sends

  std::vector<std::string> greeting() const {
    // Built without touching the connection, so greeting_lines() can return it at any time. The
    // account state that run() sends right after it is not part of it.
    std::vector<std::string> g;
    g.push_back(fmt::format("H|5.4.2|{}|{}{}", o.client_id, o.protocol,
                            o.bridge_version ? "|" + *o.bridge_version + "|sim" : std::string()));
    g.push_back("I|TQBR|SBER,GAZP");
    g.push_back("I|SPBFUT|SiZ5");
    g.push_back("M|SBER|0.01|2|TQBR|10|0.1|RUB|0");
    g.push_back("M|GAZP|0.01|2|TQBR|10|0.1|RUB|0");
    g.push_back("M|SiZ5|1|0|SPBFUT|1|1|RUB|0");
    g.push_back("A|FIRM1|ACC1|Основной|x|y|TQBR,TQTF|0");
    g.push_back("A|SPBFIRM|SPBACC|Срочный|x|y|SPBFUT|0");
    for (auto& v : instrument_rows()) g.push_back(v);
    g.push_back("X|SiZ5|1765929600");
    g.push_back("E|0|simulator ready");
    return g;
  }

  std::vector<std::string> instrument_rows() const {
    return {"V|TQBR|SBER|Сбербанк|250.00|1.25|1000000000|0.3", "V|TQBR|GAZP|Газпром|130.00|-0.5|500000000|0.4",
            "V|SPBFUT|SiZ5|Si-12.25|90000|0.1|250000|0.2"};
  }

  void send_account_state() {
    const uint64_t ts = now_s();
    std::vector<std::string> z;
    z.push_back("Z|money|FIRM1|CL1|EQTV|SUR|0|1000000|1000000|0|1|0|0");
    // The position is the sum of the fills, sells counted as negative: a buy of 10 and a sale of 4
    // give 6, and a sale with no buy before it gives a negative position.
    double sber = 0;
    for (const auto& t : trades) {
      if (t.sec == "SBER") sber += t.sell ? -t.qty : t.qty;
    }
    z.push_back(fmt::format("Z|depo|FIRM1|CL1|ACC1|SBER|0|0|{}|0|0|250|x", sber));
    z.push_back("Z|fut|SPBFIRM|SPBACC|x|y|500000|0|0|0|1");
    z.push_back(fmt::format("Z|fhold|SPBFIRM|SPBACC|SiZ5|0|0|0|90000|{}", ts));
    // All orders of the session are listed, finished ones with 0 in place of 1. A cancelled order
    // of 10 still shows 10 as its remainder; a filled one shows 0.
    for (const auto& [num, ord] : orders) {
      z.push_back(fmt::format("Z|order|FIRM1|{}|{}|{}|{}|{}|{}|{}|{}|{}|0|x|y|{}", ord.account, ord.class_code, ord.sec,
                              num, ord.live ? 1 : 0, ord.price, ord.qty, ord.qty - ord.filled, ord.price * ord.qty,
                              ts));
    }
    for (const auto& t : trades) {
      const double value = t.price * t.qty;
      // The three amounts after the value are fixed shares of it: 100 at 250 is worth 25000, which
      // gives 2.50, 5.00 and 1.25.
      z.push_back(fmt::format("Z|trade|FIRM1|{}|{}|{}|{}|{}|{}|{}|{}|{}|{:.2f}|{:.2f}|{:.2f}|{}", t.account,
                              t.class_code, t.sec, t.trade_num, t.order_num, t.sell ? 4 : 0, t.price, t.qty, value,
                              value * 0.0001, value * 0.0002, value * 0.00005, t.ts));
    }
    z.push_back(fmt::format("Z|margin|SPBFUT|SiZ5|15000|14000|{}", ts));
    // Closes the batch with the number of order and trade rows sent above, so a row added to or
    // left out of those loops must keep these counts true.
    z.push_back(fmt::format("Z|end|1|1|1|{}|{}|1|1|{}", orders.size(), trades.size(), ts));
    for (auto& l : z) send(l);
  }

  void stream_tick() {
    const uint64_t ts = now_s();
    for (const auto& sym : subscribed) {
      auto it = instruments.find(sym);
      if (it == instruments.end()) continue;
      SimInstrument& ins = it->second;
      // A random walk of -2 to +2 ticks per call, held at 10 ticks or more so that the price stays
      // positive. SBER at 250.00 with a draw of 4 goes to 250.02.
      ins.price = std::max(ins.tick * 10, ins.price + (static_cast<double>(rnd(5)) - 2.0) * ins.tick);
      std::string q = fmt::format("Q|{}|{}|5", sym, ts);
      // Five bids going down from one tick below the price, then five asks going up from one tick
      // above it, with sizes of 10 to 99. At 250.00 with a tick of 0.01 the bids are 249.99 to
      // 249.95 and the asks 250.01 to 250.05.
      for (int i = 0; i < 5; ++i) q += fmt::format("|{}|{}", px(ins, ins.price - ins.tick * (i + 1)), 10 + rnd(90));
      for (int i = 0; i < 5; ++i) q += fmt::format("|{}|{}", px(ins, ins.price + ins.tick * (i + 1)), 10 + rnd(90));
      send(q);
      const bool buy = rnd(2) == 1;
      const uint32_t qty = 1 + rnd(20);
      send(fmt::format("T|{}|{}|{}|{}|{}", sym, ts, px(ins, ins.price), qty, buy ? "B" : "S"));
      (buy ? volume_bought : volume_sold) += qty;
      send(fmt::format("Y|{}|{}|{}|{}|{}|{}|{}", sym, px(ins, ins.price), volume_sold + volume_bought, volume_sold,
                       volume_bought, 1, 1));
      // Runs after the new price has gone out, so the peer sees the trade that crossed an order
      // before the order's fill. An order on an instrument that is not subscribed gets no such
      // check and keeps resting.
      fill_crossed(ins);
    }
  }

  void send_history(const std::string& sym, uint64_t interval) {
    auto it = instruments.find(sym);
    if (it == instruments.end()) {
      send(fmt::format("E|404|unknown instrument {}", sym));
      return;
    }
    const SimInstrument& ins = it->second;
    const uint64_t now = now_s();
    const uint64_t iv = interval == 0 ? 60 : interval;
    // Rounds down to the start of the current interval: with iv = 60, a time 30 s into a minute
    // gives the start of that minute. The 20 bars then start from 19 intervals earlier up to this
    // one.
    const uint64_t last = now - now % iv;
    for (uint64_t k = 20; k > 0; --k) {
      // Each bar opens one tick above the one before. The last, k = 1, opens one tick below the
      // current price and closes on it, so the history joins up with the live stream.
      const double o = ins.price - static_cast<double>(k) * ins.tick;
      send(fmt::format("K|{}|{}|{}|{}|{}|{}|{}|{}", sym, iv, last - (k - 1) * iv, px(ins, o), px(ins, o + 2 * ins.tick),
                       px(ins, o - ins.tick), px(ins, o + ins.tick), 100 + k));
    }
    // Oldest first, 30 s apart, from 3000 s to 30 s ago. The price is 0 to 6 ticks below the
    // current one, the size 1 to 9, and the side alternates.
    for (uint64_t k = 100; k > 0; --k) {
      send(fmt::format("D|{}|{}|{}|{}|{}", sym, now - k * 30,
                       px(ins, ins.price - static_cast<double>(k % 7) * ins.tick), 1 + k % 9, k % 2 ? "B" : "S"));
    }
  }

  // ---------------------------------------------------------------- orders

  void reply(const std::string& line) {
    // Only Late and Twice act here; Never and Reject are decided in on_new_order(). A cancel under
    // those two modes is therefore still answered once. Lines that go through send() directly,
    // such as errors and rejections, are neither delayed nor doubled.
    if (o.order_reply == SimOrderReply::Late) {
      later.emplace_back(clock.now() + o.late_by, line);
      return;
    }
    send(line);
    if (o.order_reply == SimOrderReply::Twice) send(line);
  }

  void fill(SimOrder& ord, double price) {
    // Fills the whole remainder and marks the order done before anything is sent, so the account
    // state that follows already shows the new trade and the finished order. That state is not
    // held back in Late mode and can arrive before the order's own replies.
    const uint32_t qty = ord.qty - ord.filled;
    ord.filled = ord.qty;
    ord.live = false;
    trades.push_back(SimTrade{next_trade++, ord.num, ord.class_code, ord.sec, ord.account, !ord.buy, price,
                              static_cast<double>(qty), now_s()});
    reply(fmt::format("O|{}|filled|{}|0|{}", ord.num, ord.filled, price));
    send_account_state();
  }

  void fill_crossed(const SimInstrument& ins) {
    for (auto& [num, ord] : orders) {
      if (!ord.live || ord.sec != ins.symbol) continue;
      // A resting order fills at its own limit, not at the better market price: a buy at 250.00
      // with the price at 249.98 trades at 250.00. fill() changes the order and the trade list but
      // not the map, so the loop's iterators stay valid.
      if ((ord.buy && ins.price <= ord.price) || (!ord.buy && ins.price >= ord.price)) fill(ord, ord.price);
    }
  }

  void on_new_order(const std::vector<std::string_view>& f) {
    // Checked before any field is read, since the code below indexes up to f[8]. The answer is a
    // general error because the transaction id is not read until the count is right.
    if (f.size() < 13) {
      send(fmt::format("E|400|bad transaction: {} fields", f.size()));
      return;
    }
    const std::string id(f[1]);
    // The line is already in `received` by now, so a test can see that the order arrived although
    // no reply comes and no order is kept.
    if (o.order_reply == SimOrderReply::Never) return;
    if (o.order_reply == SimOrderReply::Reject) {
      send(fmt::format("R|{}|rejected||1|0|Недостаточно средств", id));
      return;
    }
    SimOrder ord;
    ord.num = next_order++;
    ord.trans_id = id;
    ord.class_code = f[2];
    ord.sec = f[3];
    ord.buy = f[4] == "B";
    ord.market = f[5] == "M";
    ord.price = korvid::adapters::quik::parse_decimal(f[6]).value_or(0);
    ord.qty = korvid::adapters::quik::parse_unsigned_u32(f[7]).value_or(0);
    ord.account = f[8];
    auto ins = instruments.find(ord.sec);
    // A quantity that does not parse became 0 above, so it is turned down here together with a
    // real 0. The order number is used up even so.
    if (ins == instruments.end() || ord.qty == 0) {
      send(fmt::format("R|{}|rejected||1|0|Неверные параметры заявки", id));
      return;
    }
    reply(fmt::format("R|{}|accepted|{}|0|0|Заявка зарегистрирована", id, ord.num));
    reply(fmt::format("O|{}|active|0|{}|{}", ord.num, ord.qty, ord.price));
    // From here on the stored order is used, not the local `ord`: fill() must change the one in
    // the map, or the order would stay live there and could fill again.
    auto [it, ok] = orders.emplace(ord.num, ord);
    const double last = ins->second.price;
    // A market order trades at the current price whatever price it carried. A limit order that is
    // already crossed trades at its limit at once; any other waits for fill_crossed().
    if (it->second.market) {
      fill(it->second, last);
    } else if ((it->second.buy && last <= it->second.price) || (!it->second.buy && last >= it->second.price)) {
      fill(it->second, it->second.price);
    }
  }

  void on_cancel(const std::vector<std::string_view>& f) {
    auto num = f.size() > 1 ? korvid::adapters::quik::parse_unsigned_u64(f[1]) : std::nullopt;
    auto it = num ? orders.find(*num) : orders.end();
    // A number that is absent, unreadable or unknown ends here in the same way as an order that is
    // filled or already cancelled, so a second cancel gets an error.
    if (it == orders.end() || !it->second.live) {
      send(fmt::format("E|404|order {} not live", f.size() > 1 ? f[1] : std::string_view{}));
      return;
    }
    it->second.live = false;
    reply(fmt::format("O|{}|cancelled|{}|{}|{}", it->first, it->second.filled, it->second.qty - it->second.filled,
                      it->second.price));
  }

  void on_line(const std::string& line) {
    if (o.trace) std::printf("< %s\n", line.c_str());
    {
      // Recorded before the line is handled, and for unknown commands too, so seeing a line in
      // received() does not mean that its answer has been queued. The lock ends before the
      // handlers run.
      std::lock_guard lock(mutex);
      received.push_back(line);
    }
    // The handlers get views into `line`, so whatever has to outlive this call, such as an order's
    // fields, is copied into strings.
    const auto f = korvid::adapters::quik::split_collect_strs(line, '|');
    const std::string_view k = f[0];
    if (k == "S" && f.size() > 1) {
      subscribed.emplace(f[1]);
    } else if (k == "U" && f.size() > 1) {
      subscribed.erase(std::string(f[1]));
    } else if (k == "F" && f.size() > 2) {
      send_history(std::string(f[1]), korvid::adapters::quik::parse_unsigned_u64(f[2]).value_or(60));
    } else if (k == "W") {
      for (auto& v : instrument_rows()) send(v);
    } else if (k == "B") {
      send_account_state();
    } else if (k == "N") {
      on_new_order(f);
    } else if (k == "C") {
      on_cancel(f);
    }
  }

  // ---------------------------------------------------------------- the connection

  static rt::awaitable<void> writer(std::shared_ptr<tcp::socket> sock, rt::Receiver<std::string> rx) {
    // Ends when the queue is closed and empty, or on the first write error. `bytes` must live
    // until the write is done, because the buffer only refers to it.
    while (auto bytes = co_await rx.recv()) {
      auto [ec, n] = co_await asio::async_write(*sock, asio::buffer(*bytes), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
    }
  }

  static rt::awaitable<void> reader(std::shared_ptr<State> s, rt::Sender<std::string> lines) {
    std::string buf, line;
    buf.resize(8192);
    // The pause flag is looked at before each read, so a read already waiting when it is switched
    // off still delivers once. While paused, unread data piles up in the socket and the peer's
    // writes can stall. A last piece without a newline is dropped when the connection ends.
    for (;;) {
      while (!s->read) co_await rt::sleep_for(s->clock, std::chrono::milliseconds(50));
      auto [ec, n] = co_await s->socket->async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
      if (ec || n == 0) co_return;
      for (size_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') {
          if (!co_await lines.send(std::move(line))) co_return;
          // Puts the moved-from string back into a known empty state before the next line is
          // gathered.
          line.clear();
        } else {
          line.push_back(buf[i]);
        }
      }
    }
  }

  rt::awaitable<void> run(std::shared_ptr<State> self) {
    auto ex = co_await asio::this_coro::executor;
    socket = std::make_shared<tcp::socket>(ex);
    boost::system::error_code ec;
    const auto addr = asio::ip::make_address(o.host, ec);
    // This return and the one after a failed connect leave both `connected` and `finished` false;
    // `finished` is set only after a session that had connected.
    if (ec) co_return;
    const tcp::endpoint ep(addr, o.port);
    socket->open(ep.protocol(), ec);
    // Set between open and connect, since the receive buffer size affects the TCP window agreed
    // while connecting.
    if (o.recv_buffer > 0) socket->set_option(asio::socket_base::receive_buffer_size(o.recv_buffer), ec);
    auto [cec] = co_await socket->async_connect(ep, asio::as_tuple(asio::use_awaitable));
    if (cec) co_return;
    {
      std::lock_guard lock(mutex);
      connected = true;
    }
    auto [out_tx, out_rx] = rt::channel<std::string>(1 << 20);
    out.emplace(std::move(out_tx));
    auto write_task = rt::spawn(ex, writer(socket, std::move(out_rx)));
    auto [line_tx, line_rx] = rt::channel<std::string>(1024);
    rt::spawn(ex, reader(self, std::move(line_tx)));
    if (o.greet) {
      for (const auto& l : greeting()) send(l);
      send_account_state();
    }
    const Instant end = clock.now() + o.run_for;
    rt::Interval stream(ex, clock, std::chrono::milliseconds(100), rt::MissedTick::Skip);
    rt::Interval pinger(ex, clock, std::chrono::seconds(1), rt::MissedTick::Skip);
    // Its first tick comes at `end` and leaves the loop, so the 24-hour period never matters.
    rt::Interval deadline(ex, clock, std::chrono::hours(24), rt::MissedTick::Skip, end);
    // The position in this array is the number tested below; moving a source means changing those
    // tests too.
    rt::Selectable* sources[] = {&stop_rx, &line_rx, &stream, &pinger, &deadline};
    for (;;) {
      const size_t which = co_await rt::select(sources);
      if (which == 0) {
        (void)stop_rx.borrow_and_update();
        break;
      }
      if (which == 1) {
        auto l = line_rx.try_recv();
        // The reader owned the only sender, so its return closes the channel and shows up here as
        // an empty result.
        if (!l) break;  // the server closed
        on_line(*l);
        continue;
      }
      if (which == 2) {
        (void)stream.poll_tick();
        stream_tick();
        const Instant now = clock.now();
        // Late replies are looked at on the 100 ms tick alone, so one can leave up to a tick after
        // it is due. Those due together keep their order; those not yet due when the loop ends are
        // not sent.
        for (auto it = later.begin(); it != later.end();) {
          if (it->first <= now) {
            send(it->second);
            it = later.erase(it);
          } else {
            ++it;
          }
        }
        continue;
      }
      if (which == 3) {
        (void)pinger.poll_tick();
        if (ping) send(fmt::format("P|{}", now_s()));
        continue;
      }
      break;  // run_for is over
    }
    // Goes out without a newline and must be queued before `out` is dropped, so that it is the
    // last thing the peer gets.
    if (half_line) send_raw_now(*half_line);
    out.reset();  // the writer sends what is queued, then ends
    (void)co_await write_task.join();
    // Comes after the join, as closing the socket earlier would cut off lines the writer still had
    // queued.
    socket->shutdown(tcp::socket::shutdown_both, ec);
    socket->close(ec);
    line_rx.close();
    std::lock_guard lock(mutex);
    connected = false;
    finished = true;
  }

  void send_raw_now(const std::string& bytes) {
    if (o.trace) std::printf("> %s\n", bytes.c_str());
    if (out) (void)out->try_send(bytes);
  }
};

// ---------------------------------------------------------------- public face

QuikBridgeSim::QuikBridgeSim(QuikBridgeSimOptions o) : s_(std::make_shared<State>(std::move(o), rt::watch(false))) {}
QuikBridgeSim::~QuikBridgeSim() = default;

rt::awaitable<void> QuikBridgeSim::run() {
  // The local copy keeps the State alive while the session is suspended, even if the QuikBridgeSim
  // is destroyed meanwhile.
  auto s = s_;
  co_await s->run(s);
}

// No newline is added, so a test can send part of a line or several at once. This and the setters
// below touch fields without a lock and belong on the runtime thread.
void QuikBridgeSim::send_raw(std::string bytes) { s_->send_raw_now(bytes); }
void QuikBridgeSim::set_ping(bool on) { s_->ping = on; }
void QuikBridgeSim::set_read(bool on) { s_->read = on; }
void QuikBridgeSim::set_order_reply(SimOrderReply r) { s_->o.order_reply = r; }
void QuikBridgeSim::stop() { s_->stop_tx.send_replace(true); }
void QuikBridgeSim::stop_after_half_line(std::string head) {
  // Stored before the stop is signalled, so that run() finds it when it leaves its loop.
  s_->half_line = std::move(head);
  stop();
}

std::vector<std::string> QuikBridgeSim::received() const {
  std::lock_guard lock(s_->mutex);
  return s_->received;
}
bool QuikBridgeSim::has_received(const std::string& line) const {
  std::lock_guard lock(s_->mutex);
  return std::find(s_->received.begin(), s_->received.end(), line) != s_->received.end();
}
size_t QuikBridgeSim::count_received_prefix(const std::string& prefix) const {
  std::lock_guard lock(s_->mutex);
  size_t n = 0;
  for (const auto& l : s_->received) n += l.rfind(prefix, 0) == 0;
  return n;
}
bool QuikBridgeSim::connected() const {
  std::lock_guard lock(s_->mutex);
  return s_->connected;
}
bool QuikBridgeSim::finished() const {
  std::lock_guard lock(s_->mutex);
  return s_->finished;
}
std::vector<std::string> QuikBridgeSim::greeting_lines() const { return s_->greeting(); }

}  // namespace korvid::testing
