#include "korvid/adapters/binance/stream.h"

#include <cmath>
#include <cstring>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/levels.h"
#include "korvid/texts/intervals.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/util/log.h"

namespace korvid::adapters::binance {

using namespace std::string_view_literals;

using detail::as_bool;
using detail::as_text;
using detail::as_u64;
using detail::element;
using detail::field;
using detail::json_f64;

namespace {

struct Unwrapped {
  element event;
  std::optional<std::string_view> stream;
};

constexpr std::string_view kWrapKeys[] = {"data", "stream"};

Unwrapped unwrap(element root) {
  std::optional<element> f[2];
  detail::pick<kWrapKeys>(root, f);
  if (f[0]) return {*f[0], as_text(f[1])};
  return {root, std::nullopt};
}

}  // namespace

// The name is searched for '@' eight bytes at a time and only the places of '@' are looked at;
// the last few bytes are copied into a word of their own, so nothing past the view is read.
bool is_diff_stream_name(std::string_view n) {
  constexpr std::string_view kDiff = "@depth@", kTop = "@depth20";
  constexpr uint64_t kOnes = 0x0101010101010101ull, kAt = '@' * kOnes, kHigh = 0x8080808080808080ull;
  bool diff = false;
  for (size_t base = 0; base < n.size(); base += 8) {
    const size_t left = n.size() - base;
    uint64_t x = ~uint64_t{0};  // bytes past the name are 0xFF: no '@'
    std::memcpy(&x, n.data() + base, left < 8 ? left : sizeof x);
    const uint64_t t = x ^ kAt;
    // A high bit at every '@', and maybe above one (a borrow): each is checked below.
    uint64_t at = (t - kOnes) & ~t & kHigh;
    while (at != 0) {
      const size_t i = base + static_cast<size_t>(__builtin_ctzll(at)) / 8;
      at &= at - 1;
      if (i >= n.size()) break;
      if (n[i] != '@') continue;
      const std::string_view rest = n.substr(i);
      if (rest.starts_with(kTop)) return false;
      if (rest.starts_with(kDiff)) diff = true;
    }
  }
  return diff;
}

namespace {

bool is_diff_stream(std::optional<std::string_view> s) { return s && is_diff_stream_name(*s); }

std::vector<Level> parse_levels(std::optional<element> v) {
  std::vector<Level> out;
  if (!v || !v->is_array()) return out;
  auto arr = v->get_array().value_unsafe();
  out.reserve(arr.size());
  auto it = arr.begin();
  auto end = arr.end();
  Level l;
  while (detail::next_level(it, end, l)) out.push_back(l);
  return out;
}

spdlog::logger& session_log() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::session");
  return l;
}

}  // namespace

std::vector<core::DepthLevel> levels_to_units(const std::vector<Level>& levels, uint8_t qty_decimals) {
  std::vector<core::DepthLevel> out;
  out.reserve(levels.size());
  for (const auto& l : levels) {
    uint32_t units = detail::qty_units_u32(l.qty, qty_decimals);
    if (units == 0) continue;
    out.push_back({l.price, units});
  }
  return out;
}

namespace {

// Levels straight into integer units (the hot path of every diff).
void diff_units_into(std::vector<core::DepthLevel>& out, const detail::Tape& t, uint32_t v, uint8_t d) {
  if (v == 0 || t.kind(v) != '[') return;
  out.reserve(t.size(v));
  uint32_t it = v + 1;
  const uint32_t end = t.after(v) - 1;
  core::DepthLevel l;
  while (detail::next_diff_level(t, it, end, d, l)) out.push_back(l);
}

constexpr std::string_view kDiffKeys[] = {"e", "U", "u", "pu", "s", "b", "a", "E", "T"};
constexpr std::string_view kEventKeys[] = {"e", "s", "p", "q", "T", "m", "k"};
constexpr std::string_view kKlineKeys[] = {"s", "i", "t", "o", "h", "l", "c", "v", "n", "x"};

const BinanceInstrument* find_symbol(const BinanceInstrumentTable& table, std::optional<std::string_view> s,
                                     std::optional<std::string_view> stream) {
  if (s) return instrument_table_find(table, *s);
  if (!stream) return nullptr;
  std::string_view name = stream->substr(0, stream->find('@'));
  if (name.empty()) return nullptr;
  return instrument_table_find(table, name);
}

// One builder per kind. Each fills `out` when the message is good and leaves it empty otherwise;
// the event is built inside the optional, so nothing is moved on the way out.
struct EventInput {
  const BinanceInstrumentTable& table;
  const detail::Tape& tp;
  uint32_t obj;  // the event object on the tape
  std::optional<std::string_view> stream;
  core::MarketSource source;
  const Clock& clock;
};

void diff_event(const EventInput& in, std::optional<core::AdapterEvent>& out) {
  enum { kE, kFirst, kFinal, kPrevFinal, kSymbol, kBids, kAsks, kEventTime, kTxTime };
  uint32_t f[std::size(kDiffKeys)] = {};
  detail::pick<kDiffKeys>(in.tp, in.obj, f);
  auto e = as_text(in.tp, f[kE]);
  if (!e || *e != "depthUpdate"sv) return;
  auto first = as_u64(in.tp, f[kFirst]);
  auto final_id = as_u64(in.tp, f[kFinal]);
  if (!first || !final_id) return;
  const BinanceInstrument* rec = find_symbol(in.table, as_text(in.tp, f[kSymbol]), in.stream);
  if (rec == nullptr) return;
  auto& ev = std::get<core::events::DepthDiff>(out.emplace(std::in_place_type<core::events::DepthDiff>));
  diff_units_into(ev.bids, in.tp, f[kBids], rec->qty_decimals);
  diff_units_into(ev.asks, in.tp, f[kAsks], rec->qty_decimals);
  if (ev.bids.empty() && ev.asks.empty()) {
    out.reset();
    return;
  }
  ev.symbol = rec->symbol;
  ev.time = in.clock.system_seconds();
  if (auto t = as_u64(in.tp, f[kEventTime])) {
    ev.event_time_ms = *t;
  } else {
    ev.event_time_ms = as_u64(in.tp, f[kTxTime]).value_or(0);
  }
  ev.first_id = *first;
  ev.final_id = *final_id;
  ev.prev_final_id = as_u64(in.tp, f[kPrevFinal]).value_or(*first == 0 ? 0 : *first - 1);
  ev.source = in.source;
}

enum EventKey { kEvE, kEvSymbol, kEvPrice, kEvQty, kEvTime, kEvMaker, kEvKline };

void trade_event(const EventInput& in, const uint32_t (&f)[std::size(kEventKeys)],
                 std::optional<core::AdapterEvent>& out) {
  auto s = as_text(in.tp, f[kEvSymbol]);
  auto p = json_f64(in.tp, f[kEvPrice]);
  auto q = json_f64(in.tp, f[kEvQty]);
  if (!s || !p || !q) return;
  const BinanceInstrument* rec = instrument_table_find(in.table, *s);
  if (rec == nullptr) return;
  uint32_t units = detail::qty_units_u32(*q, rec->qty_decimals);
  if (units == 0) return;
  uint64_t t = as_u64(in.tp, f[kEvTime]).value_or(0);
  auto& ev = std::get<core::events::Trade>(out.emplace(std::in_place_type<core::events::Trade>));
  ev.symbol = rec->symbol;
  ev.time = t / 1000;
  ev.price = *p;
  ev.qty = units;
  ev.millis = static_cast<uint16_t>(t % 1000);
  ev.side = as_bool(in.tp, f[kEvMaker]).value_or(false) ? 0 : 1;
  ev.source = in.source;
}

void kline_event(const EventInput& in, const uint32_t (&f)[std::size(kEventKeys)],
                 std::optional<core::AdapterEvent>& out) {
  enum { kSym, kInterval, kOpenTime, kOpen, kHigh, kLow, kClose, kVolume, kTrades, kClosed };
  if (f[kEvKline] == 0) return;
  uint32_t k[std::size(kKlineKeys)] = {};
  detail::pick<kKlineKeys>(in.tp, f[kEvKline], k);
  auto sym = as_text(in.tp, k[kSym]);
  if (!sym) sym = as_text(in.tp, f[kEvSymbol]);
  if (!sym) return;
  auto i = as_text(in.tp, k[kInterval]);
  if (!i) return;
  auto secs = texts::interval_text_seconds(*i);
  auto t = as_u64(in.tp, k[kOpenTime]);
  auto o = json_f64(in.tp, k[kOpen]), h = json_f64(in.tp, k[kHigh]), l = json_f64(in.tp, k[kLow]),
       c = json_f64(in.tp, k[kClose]), v = json_f64(in.tp, k[kVolume]);
  if (!secs || !t || !o || !h || !l || !c || !v) return;
  const BinanceInstrument* rec = instrument_table_find(in.table, *sym);
  if (rec == nullptr) return;
  const bool closed = as_bool(in.tp, k[kClosed]).value_or(false);
  if (session_log().should_log(spdlog::level::debug)) {
    session_log().debug("Binance kline {} {}: ts={} o={} c={} v={} closed={}", rec->symbol, *secs, *t / 1000, *o, *c,
                        *v, closed);
  }
  auto& ev = std::get<core::events::Kline>(out.emplace(std::in_place_type<core::events::Kline>));
  ev.symbol = rec->symbol;
  ev.period = *secs;
  ev.candle.time = *t / 1000;
  ev.candle.open = *o;
  ev.candle.high = *h;
  ev.candle.low = *l;
  ev.candle.close = *c;
  double units = *v * detail::pow10(rec->qty_decimals);
  ev.candle.volume = units > 0 ? saturating_round<uint64_t>(units) : 0;
  ev.candle.trades = static_cast<uint32_t>(std::min<uint64_t>(as_u64(in.tp, k[kTrades]).value_or(0), 4294967295u));
  ev.source = in.source;
}

// Rare enough to read through the element API.
void partial_book_event(const EventInput& in, element root, const uint32_t (&f)[std::size(kEventKeys)],
                        std::optional<core::AdapterEvent>& out) {
  const element obj_el = unwrap(root).event;
  std::optional<element> bids = field(obj_el, "bids");
  if (!bids) bids = field(obj_el, "b");
  std::optional<element> asks = field(obj_el, "asks");
  if (!asks) asks = field(obj_el, "a");
  auto e = as_text(in.tp, f[kEvE]);
  // An unwrapped diff also has "b" and "a"; read as a partial book it would replace the
  // visible book with a handful of changed levels. The futures partial-book stream names its
  // events "depthUpdate" too, so inside the wrapper (a stream that is not a diff stream) they
  // are partial books.
  if (!bids || !asks || (e && *e == "depthUpdate"sv && !in.stream)) return;
  const BinanceInstrument* rec = find_symbol(in.table, as_text(in.tp, f[kEvSymbol]), in.stream);
  if (rec == nullptr) return;
  // Both sides empty before conversion is no book at all; after conversion it still counts.
  auto raw_b = parse_levels(bids);
  auto raw_a = parse_levels(asks);
  if (raw_b.empty() && raw_a.empty()) return;
  auto& ev = std::get<core::events::PartialBook>(out.emplace(std::in_place_type<core::events::PartialBook>));
  ev.bids = levels_to_units(raw_b, rec->qty_decimals);
  ev.asks = levels_to_units(raw_a, rec->qty_decimals);
  session_log().debug("Binance depth {}: {} bids / {} asks", rec->symbol, ev.bids.size(), ev.asks.size());
  ev.symbol = rec->symbol;
  ev.time = in.clock.system_seconds();
  ev.source = in.source;
}

}  // namespace

// Read once and converted in place, the named kinds straight from the tape.
std::optional<core::AdapterEvent> stream_text_event(const BinanceInstrumentTable& table, BinanceMarket market,
                                                    std::string_view text, const Clock& clock) {
  std::optional<core::AdapterEvent> out;
  simdjson::dom::parser& parser = detail::thread_parser();
  element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return out;
  const detail::Tape tp = detail::Tape::of(parser.doc);
  uint32_t wrap[2] = {};
  detail::pick<kWrapKeys>(tp, 1, wrap);
  const uint32_t obj = wrap[0] != 0 ? wrap[0] : 1;
  const std::optional<std::string_view> stream = wrap[0] != 0 ? as_text(tp, wrap[1]) : std::nullopt;
  const EventInput in{table, tp, obj, stream, binance_source(market), clock};
  if (is_diff_stream(stream)) {
    diff_event(in, out);
    return out;
  }
  if (tp.kind(obj) != '{') return out;
  uint32_t f[std::size(kEventKeys)] = {};
  detail::pick<kEventKeys>(tp, obj, f);
  auto e = as_text(tp, f[kEvE]);
  if (e && (*e == "trade"sv || *e == "aggTrade"sv)) {
    trade_event(in, f, out);
  } else if (e && *e == "kline"sv) {
    kline_event(in, f, out);
  } else {
    // Checked after the named kinds: a trade or kline has no book keys.
    partial_book_event(in, root, f, out);
  }
  return out;
}

}  // namespace korvid::adapters::binance
