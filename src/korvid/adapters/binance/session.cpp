// Index: stream names, sockets and URLs; back-off wait; pollers; sockets; session; adapter task.
#include "korvid/adapters/binance/session.h"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "korvid/adapters/binance/depth.h"
#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/binance/session_history.h"
#include "korvid/adapters/binance/stream.h"
#include "korvid/net/http.h"
#include "korvid/net/ws.h"
#include "korvid/runtime/select.h"
#include "korvid/texts/intervals.h"
#include "korvid/runtime/task.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

namespace {

spdlog::logger& slog() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::session");
  return l;
}

constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kAliveEvery = std::chrono::seconds(5);
// The exchange cuts every connection after 24 hours; ours are renewed before.
constexpr auto kSocketRenewAfter = std::chrono::hours(23) + std::chrono::minutes(30);

// The reason a stream loop ends with when the session's command channel has closed.
std::string_view command_channel_closed_text() { return "канал команд закрыт"; }

uint64_t wall_ms(rt::AsyncClock& clock) { return unix_millis(clock.system_now()); }
uint64_t wall_s(rt::AsyncClock& clock) { return unix_seconds(clock.system_now()); }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

rt::BlockingPool& binance_blocking_pool() {
  static auto* pool = new rt::BlockingPool(4);  // lives until exit, which stops and joins it
  return *pool;
}

QuietWatch::Step QuietWatch::check(Instant now, uint64_t pongs) {
  if (pongs != pongs_seen_) {
    pongs_seen_ = pongs;
    last_heard_ = now;
  }
  if (pinged_ && last_heard_ >= *pinged_) pinged_.reset();
  if (pinged_) return now - *pinged_ >= kPongWait ? Step::Dead : Step::None;
  if (now - last_heard_ < kQuietBeforePing) return Step::None;
  pinged_ = now;
  return Step::Ping;
}

std::string session_label(BinanceMarket market) {
  return market == BinanceMarket::Spot ? "Binance: спот" : "Binance: фьючерсы USDT-M";
}

// ------------------------------------------------------------------ stream names, sockets and URLs

std::vector<std::string> binance_symbol_streams(BinanceMarket market, std::string_view symbol) {
  const std::string s = lower_ascii(symbol);
  std::vector<std::string> names;
  names.reserve(10);
  names.push_back(s + "@depth20@100ms");
  names.push_back(s + "@depth@100ms");
  names.push_back(s + (market == BinanceMarket::Spot ? "@aggTrade" : "@trade"));
  for (const texts::IntervalCode& tf : texts::kIntervalCodes) names.push_back(fmt::format("{}@kline_{}", s, tf.code));
  return names;
}

StreamSocket binance_stream_socket(BinanceMarket market, std::string_view stream) {
  if (market == BinanceMarket::Spot) return StreamSocket::Combined;
  const size_t at = stream.find('@');
  const std::string_view kind = at == std::string_view::npos ? stream : stream.substr(at + 1);
  if (stream == "!bookTicker" || kind == "bookTicker" || kind.starts_with("depth")) return StreamSocket::Public;
  return StreamSocket::Market;
}

std::vector<StreamSocket> binance_sockets(BinanceMarket market) {
  if (market == BinanceMarket::Spot) return {StreamSocket::Combined};
  return {StreamSocket::Public, StreamSocket::Market};
}

std::string_view socket_path(StreamSocket socket) {
  switch (socket) {
    case StreamSocket::Combined: return "";
    case StreamSocket::Public: return "/public";
    case StreamSocket::Market: return "/market";
  }
  return "";
}

std::vector<std::string> binance_socket_streams(BinanceMarket market, StreamSocket socket, std::string_view symbol) {
  std::vector<std::string> names = binance_symbol_streams(market, symbol);
  std::erase_if(names, [&](const std::string& n) { return binance_stream_socket(market, n) != socket; });
  return names;
}

std::string binance_stream_url(const Endpoints& endpoints, BinanceMarket market, StreamSocket socket,
                               const std::vector<std::string>& names) {
  std::string url = endpoints.stream_host(market) + std::string(socket_path(socket)) + "/stream";
  for (size_t i = 0; i < names.size(); ++i) {
    url += i == 0 ? "?streams=" : "/";
    url += names[i];
  }
  return url;
}

std::string subscribe_request(const std::vector<std::string>& names) {
  boost::json::object o;
  o["id"] = 1;
  o["method"] = "SUBSCRIBE";
  boost::json::array params;
  for (const auto& n : names) params.emplace_back(n);
  o["params"] = std::move(params);
  return boost::json::serialize(o);
}

std::chrono::milliseconds subscribe_pace(BinanceMarket market) {
  return std::chrono::milliseconds(
      1000 / (market == BinanceMarket::Spot ? kSpotMessagesPerSecond : kFuturesMessagesPerSecond));
}

// ------------------------------------------------------------------ back-off wait

rt::awaitable<bool> wait_backoff_or_stop(rt::WatchReceiver<bool>& stop, rt::AsyncClock& clock, uint64_t seconds) {
  const std::chrono::milliseconds d = std::chrono::seconds(seconds);
  co_return co_await wait_or_stop(stop, clock, d);
}

namespace {

// Waits for the next tick or a stop change; true for the stop.
rt::awaitable<bool> tick_or_stop(rt::Interval& interval, rt::WatchReceiver<bool>& stop) {
  rt::Selectable* sources[] = {&interval, &stop};
  size_t which = co_await rt::select(sources);
  if (which == 1) {
    (void)stop.borrow_and_update();
    co_return true;
  }
  (void)interval.poll_tick();
  co_return false;
}

// ------------------------------------------------------------------ pollers

// Runs `fetch` on the pool; an exception escaping it comes back as the outer error.
template <class F>
rt::awaitable<Result<std::invoke_result_t<F>>> run_on_pool(rt::BlockingPool& pool, F fetch) {
  try {
    co_return co_await pool.spawn(std::move(fetch));
  } catch (const std::exception& e) {
    co_return Error(ErrorKind::Other, e.what());
  }
}

// The weight the session's pollers may spend on fetches ahead of their ticks, over any
// 60 s: a tenth of the market's request weight a minute, so resyncs never crowd out the rest.
struct HurryBudget {
  uint32_t per_minute = 0;
  std::deque<std::pair<Instant, uint32_t>> spent;  // oldest first
  bool take(Instant now, uint32_t weight) {
    while (!spent.empty() && now - spent.front().first >= std::chrono::minutes(1)) spent.pop_front();
    uint64_t used = 0;
    for (const auto& [at, w] : spent) used += w;
    if (used + weight > per_minute) return false;
    spent.emplace_back(now, weight);
    return true;
  }
};

struct PollPlan {
  std::string what;  // the head of every log line of the poller
  std::chrono::seconds every{5};
  rt::Sender<core::AdapterEvent> events;
  rt::AsyncClock* clock = nullptr;
  rt::BlockingPool* pool = nullptr;
  // When set: checked every `hurry_pause` between ticks; true asks for the next fetch now,
  // paid from `budget` with `weight`. A failed fetch waits for its tick.
  std::function<bool()> hurry = {};
  std::shared_ptr<HurryBudget> budget = {};
  uint32_t weight = 1;
  // When set: every fetch waits until the time it gives (none: not known yet), looked at
  // again on each change of `ready_news`, at that time, and every kReadyRecheck.
  std::function<std::optional<Instant>()> ready_at = {};
  std::optional<rt::WatchReceiver<uint64_t>> ready_news = {};
  // When set: called on the runtime thread as each fetch is sent off.
  std::function<void()> asking = {};
  // When set and true after a fetch: the next one waits only for `ready_at` (and a recheck
  // step for the core to take the last), not the resync pause, when `hurry` asks for it.
  std::function<bool()> again_when_ready = {};
};

// Where each symbol's diffs stand on the connection of the socket that carries them. The
// exchange's procedure for a full book: open the diff stream, buffer its diffs, then take
// the snapshot; a snapshot taken before the stream runs is older than its first diff, and
// the book would go to gap at once. Runtime thread only.
struct DiffStreams {
  DiffStreams() : news(rt::watch<uint64_t>(0).first) {}
  std::map<std::string, Instant> asked;    // in the open connection's URL, or its SUBSCRIBE sent
  std::map<std::string, Instant> flowing;  // the first diff on the open connection came then
  std::map<std::string, uint64_t> newest;  // u of the newest diff on the open connection
  std::set<std::string> fed;               // asked for at least once in this session
  rt::WatchSender<uint64_t> news;          // bumped when a symbol is asked for or flows
  uint64_t version = 0;
  // The session's last snapshot judged held every diff that had come when it was asked for:
  // the exchange's REST side does not stand behind its stream. None until one is judged.
  std::optional<bool> snapshots_current;

  void bump() { news.send_replace(++version); }
  // True the first time in the session.
  bool ask(const std::string& symbol, Instant now) {
    if (asked.try_emplace(symbol, now).second) bump();
    return fed.insert(symbol).second;
  }
  void flows(const std::string& symbol, Instant now, uint64_t final_id) {
    newest[symbol] = final_id;
    if (flowing.try_emplace(symbol, now).second) bump();
  }
  void lost() {
    asked.clear();
    flowing.clear();
    newest.clear();
  }
  // A snapshot of `last_update_id`, asked for when the newest diff of its symbol was
  // `newest_then` (none: no diff had come on the connection), tells whether the snapshots
  // keep up with the stream.
  void judge(std::optional<uint64_t> newest_then, uint64_t last_update_id) {
    if (newest_then) snapshots_current = last_update_id >= *newest_then;
  }
};

// A quiet book may send no diff for a while: its stream asked for this long runs all the same.
constexpr auto kQuietDiffStream = std::chrono::seconds(1);
constexpr auto kReadyRecheck = std::chrono::milliseconds(100);
// How far the exchange's REST snapshots may stand behind its stream (a replica), and the step
// of the diff stream we ask for (@depth@100ms). A snapshot covers the buffered run when it is
// no older than the diff before the run's first one. The session's first snapshot is asked for
// at the first diff: on a feed whose snapshots keep up it serves, a step of lag to spare. Once
// one stood behind, the next are asked for when the first diff is the lag less one step old,
// so that one snapshot serves; the one after a snapshot behind the run goes out then.
constexpr auto kSnapshotLag = std::chrono::milliseconds(250);
constexpr auto kDiffStep = std::chrono::milliseconds(100);
constexpr auto kBufferedBeforeSnapshot = kSnapshotLag - kDiffStep;

// When a snapshot of the symbol may be asked for; none while its diffs are not asked for.
std::optional<Instant> diff_run_covered_at(const DiffStreams& d, const std::string& symbol) {
  if (auto it = d.flowing.find(symbol); it != d.flowing.end())
    return d.snapshots_current.value_or(true) ? it->second : it->second + kBufferedBeforeSnapshot;
  if (auto it = d.asked.find(symbol); it != d.asked.end()) return it->second + kQuietDiffStream;
  return std::nullopt;
}

// A depth snapshot is asked for again this long after the last one while the book it was
// for is still not in sync (time for the core loop to apply it, and the exchange to move on).
constexpr auto kResyncPause = std::chrono::milliseconds(250);

// When the first hurry check after a fetch is made: the resync pause, or with `plan.again_when_ready`
// at the fetch's ready time, a recheck step at the soonest.
Instant first_hurry_check(PollPlan& plan, Instant now) {
  Instant at = now + kResyncPause;
  if (plan.again_when_ready && plan.again_when_ready()) {
    at = now + kReadyRecheck;
    if (const std::optional<Instant> ready = plan.ready_at ? plan.ready_at() : std::nullopt) at = std::max(at, *ready);
  }
  return at;
}

// Waits for the next tick, or with `may_hurry` for the first hurry check that asks for a fetch
// and finds the budget; true for a stop.
rt::awaitable<bool> next_fetch_or_stop(PollPlan& plan, rt::Interval& interval, rt::WatchReceiver<bool>& stop,
                                       bool may_hurry) {
  if (!may_hurry) co_return co_await tick_or_stop(interval, stop);
  auto ex = co_await boost::asio::this_coro::executor;
  rt::AsyncClock& clock = *plan.clock;
  Instant check = first_hurry_check(plan, clock.now());
  for (;;) {
    rt::Interval pause(ex, clock, std::chrono::hours(24), rt::MissedTick::Skip, check);
    rt::Selectable* sources[] = {&interval, &stop, &pause};
    const size_t which = co_await rt::select(sources);
    if (which == 1) {
      (void)stop.borrow_and_update();
      co_return true;
    }
    if (which == 0) {
      (void)interval.poll_tick();
      co_return false;
    }
    if (plan.hurry() && plan.budget->take(clock.now(), plan.weight)) co_return false;
    check = clock.now() + kResyncPause;
  }
}

// Until the time `plan.ready_at` gives; true for a stop.
rt::awaitable<bool> wait_ready_or_stop(PollPlan& plan, rt::WatchReceiver<bool>& stop) {
  auto ex = co_await boost::asio::this_coro::executor;
  rt::AsyncClock& clock = *plan.clock;
  for (;;) {
    const Instant now = clock.now();
    const std::optional<Instant> at = plan.ready_at();
    if (at && *at <= now) co_return false;
    const Instant wake = at ? std::min(*at, now + kReadyRecheck) : now + kReadyRecheck;
    rt::Interval pause(ex, clock, std::chrono::hours(24), rt::MissedTick::Skip, wake);
    std::vector<rt::Selectable*> sources{&stop, &pause};
    if (plan.ready_news) sources.push_back(&*plan.ready_news);
    const size_t which = co_await rt::select(sources);
    if (which == 0) {
      (void)stop.borrow_and_update();
      co_return true;
    }
    if (which == 2) (void)plan.ready_news->borrow_and_update();
  }
}

// Every `every` (the first at once, missed ticks skipped): `fetch(agent)` on the pool, then
// the events `publish(value)` gives are sent. A failed fetch or a crashed job is logged and
// the poller waits for the next tick; a closed event channel or any stop change ends it.
template <class Fetch, class Publish>
rt::awaitable<void> poll_every(PollPlan plan, rt::WatchReceiver<bool> stop, Fetch fetch, Publish publish) {
  auto agent = make_http_agent(30);
  if (!agent) {
    slog().warn("{}: HTTP-агент не создан", plan.what);
    co_return;
  }
  auto ex = co_await boost::asio::this_coro::executor;
  rt::Interval interval(ex, *plan.clock, plan.every, rt::MissedTick::Skip);
  co_await interval.tick();
  for (;;) {
    if (stop.borrow()) co_return;
    if (plan.ready_at) {
      if (co_await wait_ready_or_stop(plan, stop)) co_return;
      (void)interval.poll_tick();  // a tick due while waiting is this fetch
    }
    if (plan.asking) plan.asking();
    // A named callable: g++ 12 destroys a temporary passed to a co_awaited call twice.
    auto job = [a = *agent, fetch]() { return fetch(a); };
    auto got = co_await run_on_pool(*plan.pool, std::move(job));
    if (!got) {
      slog().warn("{}: задача упала: {}", plan.what, got.error().message);
    } else if (!*got) {
      slog().warn("{}: {}", plan.what, got->error().message);
    } else {
      for (core::AdapterEvent& ev : publish(std::move(**got))) {
        auto sent = co_await plan.events.send(std::move(ev));
        if (!sent) co_return;
      }
    }
    const bool may_hurry = plan.hurry && plan.budget && got && *got;
    if (co_await next_fetch_or_stop(plan, interval, stop, may_hurry)) co_return;
  }
}

rt::awaitable<void> depth_poller(BinanceInstrument rec, rt::WatchReceiver<bool> stop, PollPlan plan, uint32_t depth,
                                 BinanceMarket market, std::string rest_base, BookUsable book_usable,
                                 std::shared_ptr<DiffStreams> streams) {
  const uint32_t limit = std::max<uint32_t>(depth, 1);
  // Snapshots only once the symbol's buffered diffs can be covered, so that the first
  // snapshot meets them.
  plan.ready_at = [streams, symbol = rec.symbol] { return diff_run_covered_at(*streams, symbol); };
  plan.ready_news = streams->news.subscribe();
  // The newest diff when the fetch went out, for judging its snapshot.
  auto newest_then = std::make_shared<std::optional<uint64_t>>();
  // Asked for before any snapshot of the session was judged, and found behind the stream: the
  // next one goes out as soon as a snapshot that far behind can cover the run.
  auto probing = std::make_shared<bool>(false);
  auto probe_behind = std::make_shared<bool>(false);
  plan.asking = [streams, newest_then, probing, symbol = rec.symbol] {
    auto it = streams->newest.find(symbol);
    *newest_then = it == streams->newest.end() ? std::nullopt : std::optional<uint64_t>(it->second);
    *probing = !streams->snapshots_current.has_value();
  };
  plan.again_when_ready = [probe_behind] { return std::exchange(*probe_behind, false); };
  // Until the full book is in sync (at the start, after a gap or a lost stream) the next
  // snapshot is asked for without waiting for the tick.
  if (book_usable) {
    plan.hurry = [book_usable, source = binance_source(market), symbol = rec.symbol] {
      return !book_usable(source, symbol);
    };
    plan.weight = depth_request_weight(market, limit);
  }
  auto fetch = [rest_base, sym = rec.symbol, d = rec.qty_decimals, limit](const HttpAgent& a) {
    return fetch_depth_snapshot(a, rest_base, sym, d, limit);
  };
  rt::AsyncClock* clock = plan.clock;
  auto publish = [rec, market, clock, streams, newest_then, probing, probe_behind,
                  first = true](DepthSnapshotData snap) mutable {
    streams->judge(*newest_then, snap.last_update_id);
    *probe_behind = *probing && streams->snapshots_current == false;
    if (first) {
      slog().info("Binance: глубокий стакан {}: {} bids / {} asks (lastUpdateId {})", rec.symbol, snap.bids.size(),
                  snap.asks.size(), snap.last_update_id);
      first = false;
    }
    core::events::DepthSnapshot ev;
    ev.symbol = rec.symbol;
    ev.bids = std::move(snap.bids);
    ev.asks = std::move(snap.asks);
    ev.time = wall_s(*clock);
    ev.last_update_id = snap.last_update_id;
    ev.source = binance_source(market);
    std::vector<core::AdapterEvent> out;
    out.emplace_back(std::move(ev));
    return out;
  };
  plan.what = "Binance: глубокий стакан " + rec.symbol;
  co_await poll_every(std::move(plan), std::move(stop), std::move(fetch), std::move(publish));
}

rt::awaitable<void> rows_poller(BinanceInstrumentTable table, rt::WatchReceiver<bool> stop, PollPlan plan,
                                std::string rest_base) {
  auto fetch = [url = binance_ticker_url(rest_base)](const HttpAgent& a) -> Result<std::vector<TickerRow>> {
    auto body = binance_rest_get(a, url);
    if (!body) return body.error();
    return parse_ticker_24h(*body);
  };
  auto publish = [table = std::move(table), first = true](std::vector<TickerRow> rows) mutable {
    auto evs = instrument_row_events(table, rows);
    if (first) {
      slog().info("Binance: строки инструментов: {} из {} символов справочника", evs.size(), table.records.size());
      first = false;
    }
    return std::vector<core::AdapterEvent>(std::make_move_iterator(evs.begin()), std::make_move_iterator(evs.end()));
  };
  plan.what = "Binance: строки инструментов";
  plan.every = std::chrono::seconds(20);
  co_await poll_every(std::move(plan), std::move(stop), std::move(fetch), std::move(publish));
}

// ------------------------------------------------------------------ sockets

// One WebSocket of the session with its own streams, back-off and frame loop. The session
// task owns it; the socket task and the command loop both touch it on the one runtime thread.
struct SocketState {
  explicit SocketState(StreamSocket k) : kind(k), wake(rt::channel<char>(1)) {}
  StreamSocket kind;
  std::string name;                  // log head: the label, and the path on futures
  bool books = false;                // carries the diffs (and partial books)
  std::set<std::string> streams;     // asked for on the current connection (URL or SUBSCRIBE)
  std::vector<std::string> pending;  // waiting for the next SUBSCRIBE
  std::vector<std::string> pending_books;  // the symbols whose diffs that SUBSCRIBE asks for
  bool connected = false;
  bool commands_closed = false;      // the command loop saw its channel close: end this stream once
  std::pair<rt::Sender<char>, rt::Receiver<char>> wake;  // the command loop queued names
};

struct SessionState {
  SessionInputs& in;
  const Endpoints& endpoints;
  std::string label;
  BinanceInstrumentTable table;
  std::set<std::string> subscribed;
  std::map<std::string, uint64_t> sub_times;
  std::set<std::string> history_started;
  std::set<std::string> pollers_started;
  SessionHistoryShared history;
  std::vector<std::unique_ptr<SocketState>> sockets;
  std::shared_ptr<HurryBudget> hurry_budget = std::make_shared<HurryBudget>();
  std::shared_ptr<DiffStreams> diff_streams = std::make_shared<DiffStreams>();  // of the socket with the diffs
};

void set_status(SessionState& s, ConnectionStatus st) {
  if (s.in.status) connection_status_set(*s.in.status, s.in.connection_id, s.in.generation, std::move(st));
}

void set_failed(SessionState& s, const std::string& message) { set_status(s, StatusFailed{s.label, message}); }

PollPlan poll_plan(const SessionState& s) {
  return PollPlan{{}, std::chrono::seconds(5), s.in.events, s.in.clock, s.in.pool};
}

rt::awaitable<void> send_event(rt::Sender<core::AdapterEvent>& tx, core::AdapterEvent ev) {
  (void)co_await tx.send(std::move(ev));  // a closed channel is ignored here
}

rt::awaitable<void> send_instrument_spec(SessionState& s, const std::string& symbol) {
  const BinanceInstrument* rec = instrument_table_find(s.table, symbol);
  if (rec == nullptr) {
    slog().warn("Binance: символа {} нет в справочнике", symbol);
    co_return;
  }
  core::AdapterEvent ev(spec_event(*rec, s.in.market));
  co_await send_event(s.in.events, std::move(ev));
}

rt::awaitable<void> pump_frames(std::shared_ptr<net::WsStream> ws, rt::Sender<net::WsFrame> out) {
  for (;;) {
    net::WsFrame f = co_await ws->read();
    const bool last = f.kind == net::WsFrame::Closed || f.kind == net::WsFrame::Error;
    auto sent = co_await out.send(std::move(f));
    if (!sent || last) co_return;
  }
}

// The full book of `symbol` waits for a new snapshot: its diffs no longer come, or come on a
// connection that did not feed it.
rt::awaitable<void> send_book_gap(SessionState& s, const std::string& symbol) {
  core::events::BookGap gap;
  gap.symbol = symbol;
  if (const BinanceInstrument* rec = instrument_table_find(s.table, symbol)) gap.symbol = rec->symbol;
  gap.source = binance_source(s.in.market);
  core::AdapterEvent ev(std::move(gap));
  co_await send_event(s.in.events, std::move(ev));
}

// The symbol's diffs are asked for on the books socket, before any of them is read. A book an
// earlier session left in sync (a restart on new settings) cannot be continued by these
// diffs: the first time in the session it waits for a new snapshot, as after a lost stream.
rt::awaitable<void> ask_diffs(SessionState& s, const std::string& symbol) {
  if (!s.diff_streams->ask(symbol, s.in.clock->now())) co_return;
  if (s.in.book_usable && s.in.book_usable(binance_source(s.in.market), symbol)) co_await send_book_gap(s, symbol);
}

void start_companions(SessionState& s, const BinanceInstrument& rec, const std::string& symbol,
                      const rt::executor& ex) {
  if (!s.pollers_started.count(symbol)) {
    s.pollers_started.insert(symbol);
    PollPlan plan = poll_plan(s);
    plan.budget = s.hurry_budget;
    rt::spawn(ex, depth_poller(rec, s.in.stop, std::move(plan), s.in.depth, s.in.market,
                               s.endpoints.rest_base(s.in.market), s.in.book_usable, s.diff_streams));
  }
  if (!s.history_started.count(symbol)) {
    s.history_started.insert(symbol);
    auto t = s.sub_times.find(symbol);
    spawn_session_history(ex, s.history, rec, t == s.sub_times.end() ? 0 : t->second, s.in.stop, *s.in.clock,
                          *s.in.pool);
  }
}

// Takes the symbol's streams of this socket into `streams` (and, when `queue`, into the
// next SUBSCRIBE); refused whole when the socket would carry more than its limit.
bool take_streams(const SessionState& s, SocketState& k, const std::string& symbol, bool queue) {
  std::vector<std::string> names = binance_socket_streams(s.in.market, k.kind, symbol);
  std::erase_if(names, [&](const std::string& n) { return k.streams.count(n) > 0; });
  if (names.empty()) return true;
  if (k.streams.size() + names.size() > kMaxStreamsPerSocket) {
    slog().warn("Binance {}: {} не подписан: больше {} потоков на соединение", k.name, symbol, kMaxStreamsPerSocket);
    return false;
  }
  for (auto& n : names) {
    k.streams.insert(n);
    if (queue) k.pending.push_back(std::move(n));
  }
  return true;
}

// A stream loop ends by a stop, a failure, or a planned renewal before the exchange's cut.
struct Renew {};
using LoopEnd = std::variant<Stopped, Failed, Renew>;

void log_frame(const std::string& data) {
  if (!slog().should_log(spdlog::level::debug)) return;
  size_t pos = 0, n = 0;
  while (pos < data.size() && n < 160) {
    size_t before = pos;
    if (!utf8::decode(data, pos)) pos = before + 1;
    ++n;
  }
  slog().debug("Binance msg: {}", std::string_view(data).substr(0, pos));
}

rt::awaitable<LoopEnd> stream_loop(SessionState& s, SocketState& k, rt::WatchReceiver<bool>& stop,
                                   std::shared_ptr<net::WsStream> ws) {
  auto ex = co_await boost::asio::this_coro::executor;
  rt::AsyncClock& clock = *s.in.clock;
  auto [frame_tx, frame_rx] = rt::channel<net::WsFrame>(256);
  rt::spawn(ex, pump_frames(ws, std::move(frame_tx)));
  const auto pace = subscribe_pace(s.in.market);
  rt::Interval tick(ex, clock, pace, rt::MissedTick::Skip);
  const Instant renew_at = clock.now() + kSocketRenewAfter;
  Instant next_send = clock.now();
  Instant next_alive = clock.now();
  // Liveness: SourceAlive only after frames; a quiet link is pinged, a dead one given up.
  bool framed = false;  // a frame since the last SourceAlive
  uint64_t framed_at = 0;  // wall second of the newest frame
  QuietWatch quiet(clock.now(), ws->pongs());
  rt::Selectable* sources[] = {&stop, &k.wake.second, &frame_rx, &tick};
  for (;;) {
    // One SUBSCRIBE per pace step at most, with every name queued so far.
    if (!k.pending.empty() && clock.now() >= next_send) {
      std::vector<std::string> batch = std::move(k.pending);
      k.pending.clear();
      auto sent = co_await ws->write_text(subscribe_request(batch));
      if (!sent) co_return Failed{sent.error().context("подписка")};
      slog().info("Binance {}: SUBSCRIBE, потоков {}", k.name, batch.size());
      // A copy: commands may add to the list while a gap waits for room.
      const std::vector<std::string> books = std::exchange(k.pending_books, {});
      for (const std::string& sym : books) co_await ask_diffs(s, sym);
      next_send = clock.now() + pace;
    }
    size_t which = co_await rt::select(sources);
    if (which == 0) {
      (void)stop.borrow_and_update();
      co_return Stopped{};
    }
    if (which == 1) {
      while (k.wake.second.try_recv()) {
      }
      if (k.commands_closed) {
        k.commands_closed = false;
        co_return Failed{Error(ErrorKind::Closed, std::string(command_channel_closed_text()))};
      }
      continue;
    }
    if (which == 2) {
      auto f = frame_rx.try_recv();
      if (!f) co_return Failed{Error(ErrorKind::Closed, "поток закрыт")};
      framed = true;
      framed_at = wall_s(clock);
      quiet.heard(clock.now());
      switch (f->kind) {
        case net::WsFrame::Text: {
          log_frame(f->data);
          if (auto ev = stream_text_event(s.table, s.in.market, f->data, clock)) {
            if (const auto* d = std::get_if<core::events::DepthDiff>(&*ev))
              s.diff_streams->flows(d->symbol, clock.now(), d->final_id);
            co_await send_event(s.in.events, std::move(*ev));
          }
          break;
        }
        case net::WsFrame::Binary: break;
        case net::WsFrame::Closed: co_return Failed{Error(ErrorKind::Closed, "поток закрыт")};
        case net::WsFrame::Error: co_return Failed{Error(ErrorKind::Network, "ошибка потока: " + f->data)};
      }
      continue;
    }
    (void)tick.poll_tick();
    const Instant now = clock.now();
    if (now >= renew_at) co_return Renew{};
    switch (quiet.check(now, ws->pongs())) {
      case QuietWatch::Step::Dead: co_return Failed{Error(ErrorKind::Timeout, "поток молчит: нет ответа на ping")};
      case QuietWatch::Step::Ping: {
        auto sent = co_await ws->ping();
        if (!sent) co_return Failed{sent.error().context("ping")};
        break;
      }
      case QuietWatch::Step::None: break;
    }
    if (now >= next_alive && framed) {
      framed = false;
      next_alive = now + kAliveEvery;
      core::events::SourceAlive alive;
      alive.time = framed_at;  // the stream's last sign of life, not the tick's
      alive.source = binance_source(s.in.market);
      core::AdapterEvent ev(alive);
      co_await send_event(s.in.events, std::move(ev));
    }
  }
}

bool all_connected(const SessionState& s) {
  return std::all_of(s.sockets.begin(), s.sockets.end(), [](const auto& k) { return k->connected; });
}

// Logged with the socket's name; the status names its path when the session has two.
void socket_failed(SessionState& s, const SocketState& k, const std::string& message) {
  slog().warn("Binance {}: {}", k.name, message);
  set_failed(s, k.kind == StreamSocket::Combined ? message : fmt::format("{}: {}", socket_path(k.kind), message));
}

// Connects, runs the stream loop, and reconnects after the back-off (1 s doubling to 30 s over
// the socket's life) until stopped. Losing the socket with the diffs puts its books in gap.
rt::awaitable<void> socket_task(SessionState& s, SocketState& k, rt::WatchReceiver<bool> stop) {
  auto ex = co_await boost::asio::this_coro::executor;
  uint64_t backoff = 1;
  for (;;) {
    if (stop.borrow()) co_return;
    const uint64_t now_ms = wall_ms(*s.in.clock);
    k.streams.clear();
    k.pending.clear();
    k.pending_books.clear();
    std::vector<std::string> names, books;
    for (const auto& sym : s.subscribed) {
      if (k.books) s.sub_times[sym] = now_ms;
      if (take_streams(s, k, sym, false)) {
        for (auto& n : binance_socket_streams(s.in.market, k.kind, sym)) names.push_back(std::move(n));
        if (const BinanceInstrument* rec = instrument_table_find(s.table, sym); rec && k.books)
          books.push_back(rec->symbol);
      }
    }
    const std::string url = binance_stream_url(s.endpoints, s.in.market, k.kind, names);
    auto conn = co_await net::WsStream::connect(url, kConnectTimeout);
    bool wait = true;
    if (!conn) {
      std::string message = conn.error().kind == ErrorKind::Timeout
                                ? std::string("таймаут подключения")
                                : fmt::format("не удалось подключиться: {}", conn.error().message);
      socket_failed(s, k, message);
    } else {
      std::shared_ptr<net::WsStream> ws = *conn;
      slog().info("Binance {}: поток открыт (подписок {}) url {}", k.name, s.subscribed.size(), net::redact_url(url));
      k.connected = true;
      if (all_connected(s)) set_status(s, StatusConnected{s.label});
      for (const std::string& sym : books) co_await ask_diffs(s, sym);
      if (k.books) {
        const std::vector<std::string> specs(s.subscribed.begin(), s.subscribed.end());
        for (const auto& sym : specs) {
          co_await send_instrument_spec(s, sym);
          // Replayed symbols get their companion tasks once per session, as a Subscribe would.
          if (const BinanceInstrument* rec = instrument_table_find(s.table, sym)) start_companions(s, *rec, sym, ex);
        }
      }
      LoopEnd end = co_await stream_loop(s, k, stop, ws);
      ws->close_now();
      k.connected = false;
      if (std::holds_alternative<Stopped>(end)) {
        slog().info("Binance {}: остановлено", k.name);
        co_return;
      }
      if (const auto* failed = std::get_if<Failed>(&end)) {
        socket_failed(s, k, failed->error.message);
      } else {
        slog().info("Binance {}: плановое переподключение до суточного разрыва", k.name);
        wait = false;
      }
      if (k.books) {
        s.diff_streams->lost();
        // A copy: commands may change the set while an event waits for room.
        const std::vector<std::string> symbols(s.subscribed.begin(), s.subscribed.end());
        for (const auto& sym : symbols) co_await send_book_gap(s, sym);
      }
    }
    if (!wait) continue;
    if (co_await wait_backoff_or_stop(stop, *s.in.clock, backoff)) co_return;
    backoff = std::min<uint64_t>(backoff * 2, 30);
  }
}

rt::awaitable<void> handle_command(SessionState& s, const BinanceSessionCommand& cmd, const rt::executor& ex) {
  if (cmd.tag == BinanceSessionCommand::kUnsubscribe) {
    s.subscribed.erase(cmd.symbol);
    mark_unsubscribed(s.history, cmd.symbol);
    co_return;
  }
  const BinanceInstrument* rec = instrument_table_find(s.table, cmd.symbol);
  if (rec == nullptr) {
    slog().debug("Binance {}: {} не из справочника, пропуск", s.label, cmd.symbol);
    co_return;
  }
  // The lookup ignores case; the rule holds for the table's own spelling.
  if (auto ok = check_request_symbol(rec->symbol); !ok) {
    slog().warn("Binance {}: подписка {}: {}", s.label, rec->symbol, ok.error().message);
    co_return;
  }
  const BinanceInstrument record = *rec;
  const bool is_new = s.subscribed.insert(cmd.symbol).second;
  co_await send_instrument_spec(s, cmd.symbol);
  if (!s.sub_times.count(cmd.symbol)) s.sub_times[cmd.symbol] = wall_ms(*s.in.clock);
  start_companions(s, record, cmd.symbol, ex);
  if (!is_new) co_return;
  slog().info("Binance: подписка на {}", cmd.symbol);
  for (auto& k : s.sockets) {
    if (!take_streams(s, *k, cmd.symbol, true)) continue;
    if (k->books) k->pending_books.push_back(record.symbol);
    (void)k->wake.first.try_send('w');  // full: a wake is already queued
  }
}

}  // namespace

// ------------------------------------------------------------------ session

rt::awaitable<void> binance_market_session(SessionInputs in) {
  if (in.clock == nullptr) in.clock = &rt::real_async_clock();
  if (in.pool == nullptr) in.pool = &binance_blocking_pool();
  if (in.endpoints == nullptr) in.endpoints = std::make_shared<const Endpoints>(endpoints_from_environment());
  auto ex = co_await boost::asio::this_coro::executor;
  SessionState s{in, *in.endpoints, session_label(in.market), {}, {}, {}, {}, {}, SessionHistoryShared(in.events), {}};
  s.history.market = in.market;
  s.history.rest_base = s.endpoints.rest_base(in.market);
  s.hurry_budget->per_minute = minute_weight_limit(in.market) / 10;
  uint64_t backoff = 1;

  for (;;) {
    auto fetch = [market = in.market, base = s.history.rest_base]() { return fetch_exchange_info(market, base); };
    auto loaded = co_await run_on_pool(*in.pool, std::move(fetch));
    if (!loaded) {
      slog().error("Binance: exchangeInfo task: {}", loaded.error().message);
      set_failed(s, loaded.error().message);
    } else if (!*loaded) {
      slog().error("Binance: exchangeInfo: {}", loaded->error().message);
      set_failed(s, loaded->error().message);
    } else {
      s.table = std::move(**loaded);
      break;
    }
    if (co_await wait_backoff_or_stop(in.stop, *in.clock, backoff)) co_return;
    backoff = std::min<uint64_t>(backoff * 2, 30);
  }

  slog().info("Binance {}: {} инструментов в справочнике", s.label, s.table.records.size());
  {
    core::AdapterEvent ev(instruments_event(s.table));
    co_await send_event(in.events, std::move(ev));
  }
  rt::spawn(ex, rows_poller(s.table, in.stop, poll_plan(s), s.history.rest_base));
  for (const auto& sym : in.initial) {
    const BinanceInstrument* rec = instrument_table_find(s.table, sym);
    if (rec != nullptr && symbol_well_formed(rec->symbol)) s.subscribed.insert(sym);
  }
  if (in.stop.borrow()) co_return;

  for (StreamSocket kind : binance_sockets(in.market)) {
    auto k = std::make_unique<SocketState>(kind);
    k->name = kind == StreamSocket::Combined ? s.label : fmt::format("{} {}", s.label, socket_path(kind));
    k->books = kind != StreamSocket::Market;
    s.sockets.push_back(std::move(k));
  }
  std::vector<rt::Task<void>> tasks;
  for (auto& k : s.sockets) tasks.push_back(rt::spawn(ex, socket_task(s, *k, in.stop)));

  // Commands until the stop; a closed command channel is no longer listened to.
  bool commands_open = true;
  for (;;) {
    std::vector<rt::Selectable*> sources{&in.stop};
    if (commands_open) sources.push_back(&in.commands);
    size_t which = co_await rt::select(sources);
    if (which == 0) {
      (void)in.stop.borrow_and_update();
      break;
    }
    auto cmd = in.commands.try_recv();
    if (!cmd) {
      if (in.commands.is_finished()) {
        // Reported once by each stream, which then reconnects after its pause.
        commands_open = false;
        for (auto& k : s.sockets) {
          k->commands_closed = true;
          (void)k->wake.first.try_send('w');
        }
      }
      continue;
    }
    co_await handle_command(s, *cmd, ex);
  }
  // The socket tasks hold references into this frame: they end on the same stop.
  for (auto& t : tasks) (void)co_await t.join();
}

// ------------------------------------------------------------------ adapter task

uint32_t depth_request_weight(BinanceMarket market, uint32_t limit) {
  if (market == BinanceMarket::Futures) return limit <= 50 ? 2 : limit <= 100 ? 5 : limit <= 500 ? 10 : 20;
  return limit <= 100 ? 5 : limit <= 500 ? 25 : limit <= 1000 ? 50 : 250;
}

uint32_t minute_weight_limit(BinanceMarket market) { return market == BinanceMarket::Futures ? 2400 : 6000; }

rt::awaitable<void> binance_adapter_task(AdapterTaskArgs args, std::shared_ptr<const Endpoints> endpoints,
                                         BookUsable book_usable) {
  SessionEnd end = Stopped{};
  if (auto* cfg = std::get_if<BinanceTaskConfig>(&args.config)) {
    SessionInputs in(args.stop, args.events, std::move(cfg->commands));
    in.market = cfg->market;
    in.depth = cfg->depth;
    in.initial = args.replay;
    in.status = args.status;
    in.connection_id = args.id;
    in.generation = args.generation;
    in.endpoints = std::move(endpoints);
    in.book_usable = std::move(book_usable);
    try {
      co_await binance_market_session(std::move(in));
    } catch (const std::exception& e) {
      end = Failed{Error(ErrorKind::Other, std::string("сессия Binance упала: ") + e.what())};
    }
  } else {
    end = Failed{Error(ErrorKind::Invalid, "не конфигурация Binance")};
  }
  AdapterExit exit;
  exit.spec = args.spec;
  exit.id = args.id;
  exit.generation = args.generation;
  exit.end = std::move(end);
  (void)co_await args.exits.send(std::move(exit));
}

}  // namespace korvid::adapters::binance
