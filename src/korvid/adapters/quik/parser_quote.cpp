// Index: helpers; market kinds (M O R Q T Y); history and candles (D K); session kinds
// (A E H I P V X); dispatch. Account rows are in parser_account.cpp.
#include "korvid/adapters/quik/parser_quote.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/parser_detail.h"
#include "korvid/core/price.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::adapters::quik {

namespace ev = core::events;
using detail::Fields;
using detail::split_line;

namespace {

// The logger is looked up once, on the first call, and kept by reference, so it has to live as
// long as the code that logs through it.
spdlog::logger& qlog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::parser_quote");
  return l;
}

// One ParseError converts both into the Parsed<T> of a single parser and into ParseResult, so the
// per-kind parsers and the dispatch reject lines in the same way.
ParseError err(std::string text) { return ParseError{std::move(text)}; }

// A field by index, or empty past the end.
std::string_view at(LineFields f, size_t i) { return i < f.size() ? f[i] : std::string_view{}; }

// A price above 0 that the price key holds as it is; anything else is a bad value.
bool price_ok(double v) { return v > 0 && core::price_key_exact(v); }

}  // namespace

// ---------------------------------------------------------------- market kinds

Parsed<ev::Spec> parse_instrument_spec(LineFields f) {
  const size_t n = f.size();
  // Only the symbol and the tick are required. Each later field is guarded by its own length test,
  // so an older or shorter line still gives a complete record with defaults.
  if (n < 3) return err(fmt::format("M: expected >= 3 fields, got {}", n));
  ev::Spec s;
  if (f[1].empty()) return err("M: empty symbol");
  auto tick = parse_decimal(f[2]);
  // 0 says nothing about the tick (the one known stays); a tick the key cannot hold is refused.
  if (!tick || !core::price_key_exact(*tick)) return err(fmt::format("M: bad tick_size: {}", f[2]));
  // Two decimals stand when field 3 is missing or empty. A field that is present but unreadable
  // rejects the line instead of falling back to this default.
  s.price_precision = 2;
  if (n > 3 && !f[3].empty()) {
    auto v = parse_lenient_count(f[3]);
    if (!v) return err(fmt::format("M: bad price_precision: {}", f[3]));
    // The bound also keeps the narrowing to uint8_t below exact: without it a count of 258 would
    // be stored as 2.
    if (*v > 10) return err(fmt::format("M: price_precision too large: {}", *v));
    s.price_precision = static_cast<uint8_t>(*v);
  }
  s.lot = 1;
  if (n > 5 && !f[5].empty()) {
    auto v = parse_lenient_count(f[5]);
    if (!v) return err(fmt::format("M: bad lot_size: {}", f[5]));
    // A lot of 0 is stored as 1, the same as a missing one, so a parsed Spec does not carry a zero
    // lot.
    s.lot = *v == 0 ? 1 : *v;
  }
  if (n > 6 && !f[6].empty()) {
    auto v = parse_decimal(f[6]);
    if (!v) return err(fmt::format("M: bad step_price: {}", f[6]));
    // NaN and negative step prices become 0 and the line is kept; only text that parse_decimal
    // cannot read rejects it.
    s.step_price = (std::isnan(*v) || *v < 0) ? 0.0 : *v;
  }
  if (n > 8 && !f[8].empty()) {
    auto v = parse_lenient_count(f[8]);
    if (!v) return err(fmt::format("M: bad qty_scale: {}", f[8]));
    if (*v > 10) return err(fmt::format("M: qty_scale too large: {}", *v));
    s.qty_scale = static_cast<uint8_t>(*v);
    s.qty_decimals = s.qty_scale;
  }
  // Fields 4 and 7 go through at(), so a line that ends before them leaves the class code and the
  // settle text empty. With "M|ABC|0.5" the record has tick 0.5, precision 2 and lot 1.
  s.symbol.assign(f[1]);
  s.tick_size = *tick;
  s.class_code.assign(at(f, 4));
  s.settle.assign(at(f, 7));
  return s;
}

// The number, filled and remaining must parse or the line is rejected. Fields 5 and 6 are extras:
// a bad value there leaves its has_ flag unset and the order state still goes through, so readers
// must test the flag before using price or extra.
Parsed<ev::OrderState> parse_order_state(LineFields f) {
  const size_t n = f.size();
  if (n < 5) return err(fmt::format("O: expected 5 fields, got {}", n));
  ev::OrderState o;
  auto num = parse_unsigned_u64(f[1]);
  if (!num) return err(fmt::format("O: bad order_num: {}", f[1]));
  auto filled = parse_lenient_count(f[3]);
  if (!filled) return err(fmt::format("O: bad filled: {}", f[3]));
  auto remaining = parse_lenient_count(f[4]);
  if (!remaining) return err(fmt::format("O: bad remaining: {}", f[4]));
  if (n > 5) {
    // A price the price key cannot hold (not finite, 1e308) is as good as none.
    if (auto p = parse_decimal(f[5]); p && core::price_key_exact(*p)) {
      o.has_price = true;
      o.price = *p;
    }
  }
  if (n > 6) {
    if (auto x = parse_lenient_count(f[6])) {
      o.has_extra = true;
      o.extra = *x;
    }
  }
  o.order_num = *num;
  o.status_text.assign(f[2]);
  o.filled = *filled;
  o.remaining = *remaining;
  return o;
}

Parsed<ev::TransactionReply> parse_trans_reply(LineFields f) {
  const size_t n = f.size();
  if (n < 3) return err(fmt::format("R: expected >= 3 fields, got {}", n));
  ev::TransactionReply r;
  r.trans_ref.assign(f[1]);
  r.status_text.assign(f[2]);
  // An order number that does not parse does not reject the reply, since the reference and status
  // text are still of use; the parser's empty result is what gets assigned.
  if (n > 3) r.order_num = parse_unsigned_u64(f[3]);
  // The length picks the layout. With seven or more fields, 4 is the status, 5 the extra and 6 the
  // message; with five or six, field 4 is itself the message. In the long form a status or extra
  // that does not parse becomes 0, and a status of -1 is kept as 4294967295.
  if (n >= 7) {
    // The event keeps the status in an unsigned word; the bits of a negative status stay.
    r.status = static_cast<uint32_t>(parse_signed_i32(f[4]).value_or(0));
    r.extra = parse_unsigned_u32(f[5]).value_or(0);
    r.message.assign(f[6]);
  } else if (n >= 5) {
    r.message.assign(f[4]);
  }
  return r;
}

Parsed<ev::Trade> parse_trade_print(LineFields f) {
  const size_t n = f.size();
  if (n < 6) return err(fmt::format("T: expected 6 fields, got {}", n));
  auto ts = parse_unsigned_u64(f[2]);
  if (!ts) return err(fmt::format("T: bad ts: {}", f[2]));
  auto price = parse_decimal(f[3]);
  if (!price || !price_ok(*price)) return err(fmt::format("T: bad price: {}", f[3]));
  auto qty = parse_lenient_count(f[4]);
  if (!qty) return err(fmt::format("T: bad qty: {}", f[4]));
  // A live trade must name its side: only "B" and "S" pass. An empty or "?" side, which
  // parse_history_side turns into 2, rejects the line here.
  uint8_t side;
  if (f[5] == "B") {
    side = 1;
  } else if (f[5] == "S") {
    side = 0;
  } else {
    return err(fmt::format("T: unknown side: {}", f[5]));
  }
  ev::Trade t;
  t.symbol.assign(f[1]);
  t.time = *ts;
  t.price = *price;
  t.qty = *qty;
  t.side = side;
  return t;
}

Parsed<ev::LevelVolumeUpdate> parse_price_volume(LineFields f) {
  const size_t n = f.size();
  if (n < 8) return err(fmt::format("Y: expected >= 8 fields, got {}", n));
  if (f[1].empty()) return err("Y: empty symbol");
  auto price = parse_decimal(f[2]);
  if (!price || std::isnan(*price)) return err(fmt::format("Y: bad price: {}", f[2]));
  // Zero and negative prices get their own text. Once past this test the price is above 0, so
  // price_ok can fail only because the price key does not hold the value exactly.
  if (*price <= 0) return err(fmt::format("Y: price <= 0: {}", f[2]));
  if (!price_ok(*price)) return err(fmt::format("Y: bad price: {}", f[2]));
  ev::LevelVolumeUpdate y;
  static constexpr const char* kU64[] = {"vol", "bid_vol", "ask_vol"};
  uint64_t* u64[] = {&y.total, &y.sell, &y.buy};
  for (size_t i = 0; i < 3; ++i) {
    auto v = parse_unsigned_u64(f[3 + i]);
    if (!v) return err(fmt::format("Y: bad {}: {}", kU64[i], f[3 + i]));
    *u64[i] = *v;
  }
  auto bc = parse_unsigned_u32(f[6]);
  if (!bc) return err(fmt::format("Y: bad bid_cnt: {}", f[6]));
  auto ac = parse_unsigned_u32(f[7]);
  if (!ac) return err(fmt::format("Y: bad ask_cnt: {}", f[7]));
  y.symbol.assign(f[1]);
  y.price = *price;
  y.sell_count = *bc;
  y.buy_count = *ac;
  return y;
}

// Bids and asks share one run of price and quantity pairs, and field 3 says how many pairs from
// the front are bids. "Q|ABC|5|1|100|3|101|4" has 8 fields, so a tail of 4, 2 pairs and 1 bid
// slot: bid 100 with quantity 3, ask 101 with quantity 4.
Parsed<ev::PartialBook> parse_quote(LineFields f) {
  const size_t n = f.size();
  if (n < 4) return err(fmt::format("Q: too few fields: {}", n));
  const std::string_view symbol = f[1];
  auto ts = parse_unsigned_u64(f[2]);
  if (!ts) return err(fmt::format("Q: bad ts: {}", f[2]));
  auto bid_count = parse_unsigned_u64(f[3]);
  if (!bid_count) return err(fmt::format("Q: bad bid_count: {}", f[3]));
  size_t tail = n - 4;
  if (tail % 2 == 1) {
    qlog().warn("Q: odd number of fields: {} (symbol={}) — tail dropped", tail, symbol);
    --tail;
  }
  const size_t pairs = tail / 2;
  // The minimum is taken in 64 bits before the cast, so a huge bid_count can neither wrap nor
  // drive the reserve below. It also keeps pairs - bid_slots from going under zero.
  const size_t bid_slots = static_cast<size_t>(std::min<uint64_t>(pairs, *bid_count));
  if (*bid_count > pairs) {
    qlog().warn("Q: bid_count {} > total pairs {} (symbol={}) — truncated", *bid_count, pairs, symbol);
  }
  ev::PartialBook book;
  book.bids.reserve(bid_slots);
  book.asks.reserve(pairs - bid_slots);
  // The side follows from a pair's place in the line, not from how many levels were kept. If the
  // first of two bids is dropped, the second is still a bid and no ask slides into its slot.
  for (size_t i = 0; i < pairs; ++i) {
    const std::string_view pf = f[4 + 2 * i];
    const std::string_view qf = f[5 + 2 * i];
    auto price = parse_decimal(pf);
    if (!price || !price_ok(*price)) {
      qlog().warn("Q: bad price: {} (symbol={}) — level dropped", pf, symbol);
      continue;
    }
    auto qty = parse_lenient_count(qf);
    if (!qty) {
      qlog().warn("Q: bad qty: {} (symbol={}) — level dropped", qf, symbol);
      continue;
    }
    (i < bid_slots ? book.bids : book.asks).push_back(core::DepthLevel{*price, *qty});
  }
  // A line that announces no bids and carries no pairs is a valid empty book. An empty result in
  // other cases, such as every level dropped or bids announced but none sent, is an error, so that
  // damaged input does not pass for an empty book.
  if (book.bids.empty() && book.asks.empty() && !(pairs == 0 && *bid_count == 0)) {
    return err(fmt::format("Q: no valid levels: {} pairs, symbol={}", pairs, symbol));
  }
  // Wrong order is only logged, once per side, and the levels stay as they came, so users of the
  // book cannot take sorting for granted. Equal neighbouring prices raise no warning.
  for (size_t i = 1; i < book.bids.size(); ++i) {
    if (book.bids[i].price > book.bids[i - 1].price) {
      qlog().warn("Q: bids not sorted desc: {} < {} (symbol={})", book.bids[i - 1].price, book.bids[i].price, symbol);
      break;
    }
  }
  for (size_t i = 1; i < book.asks.size(); ++i) {
    if (book.asks[i - 1].price > book.asks[i].price) {
      qlog().warn("Q: asks not sorted asc: {} > {} (symbol={})", book.asks[i - 1].price, book.asks[i].price, symbol);
      break;
    }
  }
  book.symbol.assign(symbol);
  book.time = *ts;
  return book;
}

// ---------------------------------------------------------------- history and candles

std::optional<uint8_t> parse_history_side(std::string_view s) {
  if (s.empty() || s == "?") return uint8_t{2};
  if (s == "B") return uint8_t{1};
  if (s == "S") return uint8_t{0};
  return std::nullopt;
}

std::optional<double> parse_candle_price(std::string_view s) {
  auto v = parse_decimal(s);
  if (!v || !price_ok(*v)) return std::nullopt;
  return v;
}

// The fraction is cut off, so "12.9" gives 12. Negative zero passes because -0.0 < 0 is false.
std::variant<uint64_t, ParseError> parse_candle_volume(std::string_view s) {
  auto v = parse_decimal(s);
  if (!v || !std::isfinite(*v) || *v < 0) return err(fmt::format("K: bad volume: {}", s));
  const double fl = std::floor(*v);
  // UINT64_MAX has no exact double and rounds to 2^64, so the test is strict: that one value goes
  // on to the saturating conversion and only larger ones are refused.
  if (fl > 0x1p64) return err(fmt::format("K: volume too big: {}", s));
  return saturating_trunc<uint64_t>(fl);
}

Parsed<HistoryTrade> parse_history_trade(LineFields f) {
  const size_t n = f.size();
  if (n < 6) return err(fmt::format("D: expected >= 6 fields, got {}", n));
  if (f[1].empty()) return err("D: empty symbol");
  auto ts = parse_unsigned_u64(f[2]);
  if (!ts) return err(fmt::format("D: bad ts: {}", f[2]));
  auto price = parse_decimal(f[3]);
  if (!price || std::isnan(*price)) return err(fmt::format("D: bad price: {}", f[3]));
  if (*price <= 0) return err(fmt::format("D: price <= 0: {}", f[3]));
  if (!price_ok(*price)) return err(fmt::format("D: bad price: {}", f[3]));
  auto qty = parse_unsigned_u32(f[4]);
  if (!qty) return err(fmt::format("D: bad qty: {}", f[4]));
  // Zero is refused here, while parse_trade_print takes its quantity without such a test.
  if (*qty == 0) return err(fmt::format("D: qty <= 0: {}", f[4]));
  auto side = parse_history_side(f[5]);
  if (!side) return err(fmt::format("D: unknown side: {}", f[5]));
  return HistoryTrade{std::string(f[1]), *ts, *price, *qty, *side};
}

Parsed<BridgeCandle> parse_candle(LineFields f) {
  const size_t n = f.size();
  if (n < 9) return err(fmt::format("K: expected >= 9 fields, got {}", n));
  if (f[1].empty()) return err("K: empty symbol");
  auto interval = parse_unsigned_u64(f[2]);
  if (!interval) return err(fmt::format("K: bad interval: {}", f[2]));
  // The lower bound matters beyond range checking: an interval of 0 would divide by zero where the
  // open time is rounded.
  if (*interval < 1 || *interval > kMaxCandleInterval) return err(fmt::format("K: interval out of range: {}", f[2]));
  auto ts = parse_unsigned_u64(f[3]);
  if (!ts) return err(fmt::format("K: bad ts: {}", f[3]));
  static constexpr const char* kNames[] = {"open", "high", "low", "close"};
  double px[4];
  for (size_t i = 0; i < 4; ++i) {
    auto v = parse_candle_price(f[4 + i]);
    if (!v) return err(fmt::format("K: bad {}: {}", kNames[i], f[4 + i]));
    px[i] = *v;
  }
  // Only high against low is compared, and equal values pass, so a candle whose price never moved
  // is accepted.
  if (px[1] < px[2]) return err(fmt::format("K: high {} < low {}", f[5], f[6]));
  auto vol = parse_candle_volume(f[8]);
  if (auto* e = std::get_if<ParseError>(&vol)) return std::move(*e);
  BridgeCandle c;
  c.symbol.assign(f[1]);
  c.interval = *interval;
  // Rounds the time down to the start of its interval: 125 with an interval of 60 gives 125 - 5 =
  // 120. A time already on the boundary stays as it is.
  c.open_time = *ts - *ts % *interval;
  c.open = px[0];
  c.high = px[1];
  c.low = px[2];
  c.close = px[3];
  c.volume = std::get<uint64_t>(vol);
  return c;
}

// ---------------------------------------------------------------- session kinds

std::variant<std::optional<double>, ParseError> parse_optional_stat(std::string_view name, std::string_view field) {
  const std::string_view t = trim_ws(field);
  // Blank is a success that holds no value, distinct from the ParseError alternative, so callers
  // must check for the error first and then for an absent number.
  if (t.empty()) return std::optional<double>{};
  auto v = parse_decimal(t);
  if (!v || !std::isfinite(*v)) return err(fmt::format("V: bad {}: {}", name, field));
  return std::optional<double>(*v);
}

namespace {

// A field past the end, an empty one and one of blanks all give none, so callers may ask for
// trailing fields without checking the length.
std::optional<std::string> optional_trimmed(LineFields f, size_t i) {
  if (i >= f.size()) return std::nullopt;
  std::string_view t = trim_ws(f[i]);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

ParseResult line_of(Parsed<AccountInfo>&& p) {
  if (auto* e = std::get_if<ParseError>(&p)) return std::move(*e);
  return BridgeLine(std::move(std::get<AccountInfo>(p)));
}

Parsed<AccountInfo> account_info(LineFields f) {
  const size_t n = f.size();
  if (n < 8) return err(fmt::format("A: expected 8 fields, got {}", n));
  const std::string_view firm = trim_ws(f[1]);
  const std::string_view code = trim_ws(f[2]);
  if (firm.empty() || code.empty()) return err("A: empty firm or code");
  AccountInfo a;
  const std::string_view items = trim_ws(f[6]);
  if (!items.empty()) {
    for (std::string_view piece : split_collect_strs(items, ',')) {
      piece = trim_ws(piece);
      if (!piece.empty()) a.classes.emplace_back(piece);
    }
  }
  const std::string_view st = trim_ws(f[7]);
  if (!st.empty()) {
    auto v = parse_signed_i64(st);
    if (!v) return err(fmt::format("A: bad status: {}", f[7]));
    a.status = *v;
  }
  a.firm.assign(firm);
  a.code.assign(code);
  a.label.assign(trim_ws(f[3]));
  return a;
}

// The size test comes first because k[0] on an empty field would read past its end.
bool is_session_kind(std::string_view k) {
  return k.size() == 1 && std::string_view("AEHIPVX").find(k[0]) != std::string_view::npos;
}

// Requires a first field that is_session_kind has accepted, since the switch reads its first
// character unchecked.
ParseResult session_line(LineFields f) {
  const size_t n = f.size();
  switch (f[0][0]) {
    case 'A': return line_of(account_info(f));
    case 'E':
      if (n < 3) return err(fmt::format("E: expected 3 fields, got {}", n));
      return BridgeLine(BridgeError{std::string(f[1]), std::string(f[2])});
    case 'H': {
      if (n < 4) return err(fmt::format("H: expected 4 fields, got {}", n));
      Hello h{std::string(f[1]), std::string(f[2]), std::string(f[3]), optional_trimmed(f, 4), optional_trimmed(f, 5)};
      return BridgeLine(std::move(h));
    }
    case 'I': {
      if (n < 3) return err(fmt::format("I: expected 3 fields, got {}", n));
      InstrumentList l;
      l.class_code.assign(f[1]);
      // An empty field 2 means a class without instruments and leaves the list empty.
      if (!f[2].empty()) {
        for (std::string_view piece : split_collect_strs(f[2], ',')) l.symbols.emplace_back(trim_ws(piece));
      }
      return BridgeLine(std::move(l));
    }
    case 'P': {
      if (n < 2) return err(fmt::format("P: expected 2 fields, got {}", n));
      auto ts = parse_unsigned_u64(f[1]);
      if (!ts) return err(fmt::format("P: bad ts: {}", f[1]));
      return BridgeLine(Ping{*ts});
    }
    case 'V': {
      if (n < 8) return err(fmt::format("V: expected 8 fields, got {}", n));
      InstrumentStats s;
      const std::string_view cls = trim_ws(f[1]);
      if (cls.empty()) return err("V: empty class");
      const std::string_view sym = trim_ws(f[2]);
      if (sym.empty()) return err("V: empty symbol");
      static constexpr const char* kNames[] = {"price", "change_pct", "volume", "volatility"};
      std::optional<double>* out[] = {&s.price, &s.change_pct, &s.volume, &s.volatility};
      // Fields 4 to 7 are read in the order of kNames. "V|C|S||1.5|||" gives a price of 1.5 and
      // leaves the other three numbers and the label absent; one malformed number rejects the
      // whole row.
      for (size_t i = 0; i < 4; ++i) {
        auto v = parse_optional_stat(kNames[i], f[4 + i]);
        if (auto* e = std::get_if<ParseError>(&v)) return std::move(*e);
        *out[i] = std::get<std::optional<double>>(v);
      }
      s.class_code.assign(cls);
      s.symbol.assign(sym);
      s.label = optional_trimmed(f, 3);
      return BridgeLine(std::move(s));
    }
    case 'X': {
      if (n < 3) return err(fmt::format("X: expected 3 fields, got {}", n));
      const std::string_view sym = trim_ws(f[1]);
      if (sym.empty()) return err("X: empty symbol");
      auto d = parse_unsigned_u64(f[2]);
      if (!d) return err(fmt::format("X: bad mat_date: {}", f[2]));
      if (*d == 0) return err(fmt::format("X: zero mat_date for {}", sym));
      return BridgeLine(MaturityDate{std::string(sym), *d});
    }
    default: return ParseSkip{};  // not reached: parse_session_line checks the kind
  }
}

// Market events need two wraps, first into AdapterEvent and then into BridgeLine. The parsed
// record is moved through both.
template <class T>
ParseResult market_line(Parsed<T>&& p) {
  if (auto* e = std::get_if<ParseError>(&p)) return std::move(*e);
  return BridgeLine(core::AdapterEvent(std::move(std::get<T>(p))));
}

// For records that are alternatives of BridgeLine themselves and so need no AdapterEvent around
// them.
template <class T>
ParseResult record_line(Parsed<T>&& p) {
  if (auto* e = std::get_if<ParseError>(&p)) return std::move(*e);
  return BridgeLine(std::move(std::get<T>(p)));
}

}  // namespace

std::optional<ParseResult> parse_session_line(LineFields f) {
  // None tells the dispatch to go on with the other kinds; a session line that is malformed
  // returns an error instead. The caller must pass at least one field, which split_line
  // guarantees.
  if (!is_session_kind(f[0])) return std::nullopt;
  return session_line(f);
}

// ---------------------------------------------------------------- dispatch

ParseResult parse_bridge_line(std::string_view line) {
  // Line ends go first so that a bare CR/LF counts as empty and is skipped without an error.
  line = strip_line_ends(line);
  if (line.empty()) return ParseSkip{};
  // Fields are counted before the split, so an overlong line is refused before it can grow the
  // per-thread buffer. 4095 bars make 4096 fields and still pass.
  const size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), '|')) + 1;
  if (fields > kMaxLineFields) return err(fmt::format("too many fields: {}", fields));
  // The fields are views into the line, held in a buffer that the next split reuses. Parsers must
  // therefore copy any text they return and must not split another line while still reading f.
  const Fields& f = split_line(line);
  if (auto session = parse_session_line(f)) return std::move(*session);
  const std::string_view kind = f[0];
  // A line that starts with "|" has an empty kind and is rejected here, which also makes kind[0]
  // valid in the switch.
  if (kind.size() != 1) return err(fmt::format("unknown prefix: '{}'", kind));
  switch (kind[0]) {
    case 'M': return market_line(parse_instrument_spec(f));
    case 'O': return market_line(parse_order_state(f));
    case 'Q': return market_line(parse_quote(f));
    case 'R': return market_line(parse_trans_reply(f));
    case 'T': return market_line(parse_trade_print(f));
    case 'Y': return market_line(parse_price_volume(f));
    case 'D': return record_line(parse_history_trade(f));
    case 'K': return record_line(parse_candle(f));
    case 'Z': return parse_account_row(f);
    case 'y': return ParseSkip{};
    default: return err(fmt::format("unknown prefix: '{}'", kind));
  }
}

}  // namespace korvid::adapters::quik
