/*
 * Turns the exchange's JSON list of symbols into a sorted table of USDT instruments, finds records
 * in it by symbol and makes market events from it. A fetched body goes to the parser, which drops
 * unsuitable entries and hands the rest to the table builder. The builder sorts the records and
 * then fills a hash index of the symbols up to 16 bytes long; longer ones are found by binary
 * search. The index holds positions in the sorted records, so a table must not be reordered or
 * edited once built.
 */
#include "korvid/adapters/binance/api.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/limit.h"

namespace korvid::adapters::binance {

using detail::as_text;
using detail::as_u64;
using detail::element;
using detail::field;

namespace {

// n <= 8 bytes as a little-endian word, zero above: overlapping loads instead of a loop.
[[gnu::always_inline]] inline uint64_t load_le(const char* p, size_t n) {
  // Two 4-byte loads cover 4 to 8 bytes. For n = 6 the second starts at byte 2 and is shifted by
  // 16 bits, so bytes 2 and 3 land on their own copies and the OR changes nothing. Nothing is read
  // past the end of the text.
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return lo | (uint64_t{hi} << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto b = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
  // First, middle and last byte cover lengths 1 to 3: for 3 they are bytes 0, 1 and 2; for 1 all
  // three are byte 0 with no shift.
  return b(0) | (b(n / 2) << (8 * (n / 2))) | (b(n - 1) << (8 * (n - 1)));
}

// ASCII a-z to capitals in all eight bytes at once; other bytes, 0x80 and up too, unchanged.
[[gnu::always_inline]] inline uint64_t upper_word(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // Without the top bits no addition can carry into the next byte: the largest sum is 0x7F + 0x1F
  // = 0x9E.
  const uint64_t seven = x & ~kHigh;
  const uint64_t ge_a = seven + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
  const uint64_t gt_z = seven + (0x80 - 'z' - 1) * kOnes;  // high bit: past 'z'
  // 'z' (0x7A) gives 0x99 and 0x7F, so it is marked; '{' (0x7B) gives 0x9A and 0x80, so it is not.
  // The ~x term leaves out bytes that had their top bit set from the start.
  const uint64_t lower = ge_a & ~gt_z & ~x & kHigh;
  // The mark 0x80 shifted right by two is 0x20, the distance from 'a' to 'A'.
  return x - (lower >> 2);
}

// Takes at most 16 bytes: "1000PEPEUSDT" becomes "1000PEPE" in lo and "USDT" in hi. The size is
// part of the key because zero padding alone could not tell a short name from one ending in zero
// bytes.
[[gnu::always_inline]] inline ShortSymbol short_symbol(std::string_view s, bool fold) {
  ShortSymbol k;
  k.size = static_cast<uint32_t>(s.size());
  if (s.size() > 8) {
    k.lo = load_le(s.data(), 8);
    k.hi = load_le(s.data() + 8, s.size() - 8);
  } else {
    k.lo = load_le(s.data(), s.size());
  }
  if (fold) {
    k.lo = upper_word(k.lo);
    k.hi = upper_word(k.hi);
  }
  return k;
}

// The mask must be a power of two less one. The slot comes from the upper half of the product,
// where the multiplication has mixed in the lower bits.
[[gnu::always_inline]] inline size_t slot_of(const ShortSymbol& k, size_t mask) {
  uint64_t h = (k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull) ^ k.size) * 0xD6E8FEB86659FD93ull;
  return static_cast<size_t>(h >> 32) & mask;
}

// The two overloads let one comparison take a record or a plain name on either side, as the binary
// search needs.
std::string_view symbol_of(std::string_view s) { return s; }
std::string_view symbol_of(const BinanceInstrument& r) { return r.symbol; }

bool same_key(const ShortSymbol& a, const ShortSymbol& b) { return a.lo == b.lo && a.hi == b.hi && a.size == b.size; }

}  // namespace

BinanceInstrumentTable build_instrument_table(BinanceMarket market, std::vector<BinanceInstrument> records) {
  BinanceInstrumentTable t;
  t.market = market;
  // Stable, so records with equal symbols stay in input order and the later one comes last; both
  // ways of searching then return that one.
  std::stable_sort(records.begin(), records.end(),
                   [](const BinanceInstrument& a, const BinanceInstrument& b) { return a.symbol < b.symbol; });
  t.records = std::move(records);
  // A power of two at least twice the number of records: 300 records get 1024 slots. At least half
  // the slots stay empty, so every probe loop comes to an end.
  size_t slots = 16;
  while (slots < 2 * t.records.size()) slots *= 2;
  t.short_index.assign(slots, ShortSymbol{});
  for (size_t i = 0; i < t.records.size(); ++i) {
    const std::string& sym = t.records[i].symbol;
    if (sym.size() > 16) continue;
    // Names are indexed as spelled, while a lookup folds its argument to capitals; a record is
    // therefore found only if its own symbol has no small letters.
    ShortSymbol k = short_symbol(sym, false);
    k.position = static_cast<uint32_t>(i);
    for (size_t j = slot_of(k, slots - 1);; j = (j + 1) & (slots - 1)) {
      ShortSymbol& e = t.short_index[j];
      // A free slot is one whose position is UINT32_MAX. An equal key is overwritten, so the last
      // duplicate wins.
      if (e.position == UINT32_MAX || same_key(e, k)) {
        e = k;
        break;
      }
    }
  }
  return t;
}

// Small ASCII letters in the argument match capitals. The result points into the table and lasts
// only as long as its records stay in place; null means not found.
const BinanceInstrument* instrument_table_find(const BinanceInstrumentTable& table, std::string_view symbol) {
  if (table.records.empty()) return nullptr;
  // Every stream message goes through here: no allocation, no byte loop for usual symbols.
  if (symbol.size() <= 16) {
    // Also keeps the mask below from being computed from a size of zero.
    if (table.short_index.empty()) return nullptr;
    const size_t mask = table.short_index.size() - 1;
    const ShortSymbol k = short_symbol(symbol, true);
    for (size_t j = slot_of(k, mask);; j = (j + 1) & mask) {
      const ShortSymbol& e = table.short_index[j];
      // Entries are never removed from the index, so an empty slot proves the symbol is absent.
      if (e.position == UINT32_MAX) return nullptr;
      if (same_key(e, k)) return &table.records[e.position];
    }
  }
  std::string key(symbol);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Equal symbols keep their order: the last of them is the later record.
  auto it = std::upper_bound(table.records.begin(), table.records.end(), key,
                             [](const std::string& k, const BinanceInstrument& r) { return k < r.symbol; });
  if (it == table.records.begin() || std::prev(it)->symbol != key) return nullptr;
  return &*std::prev(it);
}

// Unlike the lookup above, this compares exact spelling: "btcusdt" does not match a record named
// "BTCUSDT".
bool instrument_table_has(const BinanceInstrumentTable& table, std::string_view symbol) {
  return std::binary_search(table.records.begin(), table.records.end(), symbol, [](const auto& a, const auto& b) {
    return std::string_view(symbol_of(a)) < std::string_view(symbol_of(b));
  });
}

std::vector<std::string> instrument_table_symbols(const BinanceInstrumentTable& table) {
  std::vector<std::string> out;
  out.reserve(table.records.size());
  for (const auto& r : table.records) out.push_back(r.symbol);
  return out;
}

// Trailing zeros do not count: "0.00100" gives 3, "1.000" and "1" give 0.
uint8_t decimal_places(std::string_view text) {
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view frac = text.substr(dot + 1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  return static_cast<uint8_t>(std::min<size_t>(frac.size(), 255));
}

namespace {

// Returns the value from the first filter of this type that has the key as text. The view belongs
// to the parsed document and must not outlive it.
std::optional<std::string_view> exchange_filter_value(element entry, std::string_view type, std::string_view key) {
  auto filters = field(entry, "filters");
  if (!filters || !filters->is_array()) return std::nullopt;
  for (element f : detail::array_of(*filters)) {
    if (!f.is_object()) continue;
    auto ft = as_text(field(f, "filterType"));
    if (!ft || *ft != type) continue;
    if (auto v = as_text(field(f, key))) return v;
  }
  return std::nullopt;
}

std::optional<uint8_t> capped_precision(std::optional<element> v) {
  auto n = as_u64(v);
  if (!n) return std::nullopt;
  // 256 and more would wrap in eight bits, 256 itself to 0, so such values become 5. Smaller ones
  // pass unchanged: 8 stays 8, and the caller then drops the instrument.
  return *n >= 256 ? uint8_t{5} : static_cast<uint8_t>(*n);
}

// The stated precision comes first. Without it futures give nothing and the caller falls back to
// 5, while spot tries the lot step, then the base asset's precision.
std::optional<uint8_t> quantity_decimals(BinanceMarket market, element entry) {
  if (auto q = capped_precision(field(entry, "quantityPrecision"))) return q;
  if (market == BinanceMarket::Futures) return std::nullopt;
  if (auto step = exchange_filter_value(entry, "LOT_SIZE", "stepSize")) return decimal_places(*step);
  return capped_precision(field(entry, "baseAssetPrecision"));
}

std::optional<BinanceInstrument> instrument_from_entry(BinanceMarket market, element e) {
  if (!e.is_object()) return std::nullopt;
  auto symbol = as_text(field(e, "symbol"));
  if (!symbol) return std::nullopt;
  // A missing status is accepted, and so is a missing contract type below; a missing quote asset
  // is not.
  if (auto status = as_text(field(e, "status")); status && *status != "TRADING") return std::nullopt;
  auto quote = as_text(field(e, "quoteAsset"));
  if (!quote || *quote != "USDT") return std::nullopt;
  if (market == BinanceMarket::Futures) {
    if (auto ct = as_text(field(e, "contractType")); ct && *ct != "PERPETUAL") return std::nullopt;
  }
  auto tick_text = exchange_filter_value(e, "PRICE_FILTER", "tickSize");
  if (!tick_text) return std::nullopt;
  auto tick = detail::parse_f64_text(*tick_text);
  // Written as a negation so that NaN is refused along with zero and negative ticks.
  if (!tick || !(*tick > 0)) return std::nullopt;
  uint8_t price_dec = decimal_places(*tick_text);
  if (price_dec > 5) return std::nullopt;
  uint8_t qty_dec = quantity_decimals(market, e).value_or(5);
  if (qty_dec > 5) return std::nullopt;
  // Stays in force when neither filter is present or its text is not a number.
  double min_notional = 5.0;
  auto mn = exchange_filter_value(e, "MIN_NOTIONAL", "notional");
  if (!mn) mn = exchange_filter_value(e, "NOTIONAL", "minNotional");
  if (mn) {
    if (auto v = detail::parse_f64_text(*mn)) min_notional = *v;
  }
  // The symbol is copied because its view points into the parser's document, which the next parse
  // replaces.
  return BinanceInstrument{std::string(*symbol), *tick, min_notional, price_dec, qty_dec};
}

}  // namespace

Result<BinanceInstrumentTable> parse_exchange_info(BinanceMarket market, std::string_view body) {
  element root;
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return Error(ErrorKind::Invalid, fmt::format("json: {}", simdjson::error_message(err)));
  auto symbols = field(root, "symbols");
  if (!symbols || !symbols->is_array()) return Error(ErrorKind::Invalid, "нет поля symbols");
  std::vector<BinanceInstrument> records;
  for (element e : detail::array_of(*symbols)) {
    // An unsuitable entry is skipped without failing the whole list; only a list that yields no
    // record at all is an error, so a successful result is never empty.
    if (auto r = instrument_from_entry(market, e)) records.push_back(std::move(*r));
  }
  if (records.empty()) return Error(ErrorKind::Invalid, "справочник не дал ни одного USDT-инструмента");
  return build_instrument_table(market, std::move(records));
}

Result<BinanceInstrumentTable> fetch_exchange_info(BinanceMarket market, std::string_view rest_base) {
  auto agent = make_http_agent(30);
  if (!agent) return agent.error();
  auto body = binance_rest_get(*agent, std::string(rest_base) + "/exchangeInfo");
  if (!body) return body.error();
  return parse_exchange_info(market, *body);
}

const char* binance_venue_code(BinanceMarket market) {
  return market == BinanceMarket::Spot ? "BINANCE_SPOT" : "BINANCE_FUT";
}

core::MarketSource binance_source(BinanceMarket market) {
  return market == BinanceMarket::Spot ? core::MarketSource::BinanceSpot : core::MarketSource::BinanceFutures;
}

core::events::Instruments instruments_event(const BinanceInstrumentTable& table) {
  core::events::Instruments ev;
  ev.class_code = binance_venue_code(table.market);
  ev.symbols = instrument_table_symbols(table);
  ev.source = binance_source(table.market);
  return ev;
}

core::events::Spec spec_event(const BinanceInstrument& record, BinanceMarket market) {
  core::events::Spec ev;
  ev.symbol = record.symbol;
  ev.tick_size = record.tick_size;
  ev.lot = 1;
  ev.step_price = 0.0;
  ev.source = binance_source(market);
  ev.price_precision = record.price_decimals;
  ev.qty_decimals = record.qty_decimals;
  // Same value as the decimals above, so the two must change together. The minimum notional stays
  // in the table and is not part of this event.
  ev.qty_scale = record.qty_decimals;
  return ev;
}

}  // namespace korvid::adapters::binance
