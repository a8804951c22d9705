/*
 * Builds the request URLs and archive paths for candles and aggregated trades, and reads the
 * answers into typed rows. The two fetch functions chain the steps: check the symbol, build the
 * URL, do the blocking GET, parse, and hand back the first error met. The page parsers fail on a
 * body that is not a JSON array but skip rows they cannot read, so a result may hold fewer rows
 * than the answer did. Two small text readers at the end share one strict integer parser.
 */
#include "korvid/adapters/binance/history.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/texts/intervals.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

using detail::as_u64;
using detail::element;
using detail::json_f64;

const char* interval_name(uint64_t seconds) {
  // The table's codes are literals, so each view ends in a terminating zero.
  return texts::interval_code(seconds).value_or("1m").data();
}

std::string url_symbol(std::string_view symbol) {
  std::string out;
  out.reserve(symbol.size());
  // The byte must be unsigned: a negative char would be formatted with a minus sign instead of two
  // hex digits. The bytes C3 A9 become "%C3%A9", and '-' and '_' are encoded as well.
  for (unsigned char c : symbol) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Stricter than url_symbol, which passes lowercase letters through: "btcusdt" is refused here.
bool symbol_well_formed(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 32) return false;
  for (char c : symbol) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

Status check_request_symbol(std::string_view symbol) {
  if (symbol_well_formed(symbol)) return ok_status();
  // Encoding the symbol keeps arbitrary input bytes out of the message, whatever the caller
  // passed.
  return Error(fmt::format("символ «{}» не годится для запроса: нужны A-Z и 0-9, до 32 знаков", url_symbol(symbol)));
}

std::string binance_klines_url(std::string_view rest_base, std::string_view symbol, uint64_t interval_sec,
                               uint64_t limit) {
  return fmt::format("{}/klines?symbol={}&interval={}&limit={}", rest_base, url_symbol(symbol),
                     interval_name(interval_sec), std::max<uint64_t>(limit, 1));
}

std::string binance_klines_url_until(std::string_view rest_base, std::string_view symbol, uint64_t interval_sec,
                                     uint64_t end_sec, uint64_t limit) {
  // The bound is the last millisecond before end_sec, so 1700000000 gives 1699999999999. Zero is
  // handled apart because 0 - 1 would wrap to the largest 64-bit value.
  uint64_t end_ms = end_sec == 0 ? 0 : sat_mul<uint64_t>(end_sec, 1000) - 1;
  return fmt::format("{}/klines?symbol={}&interval={}&endTime={}&limit={}", rest_base, url_symbol(symbol),
                     interval_name(interval_sec), end_ms, std::max<uint64_t>(limit, 1));
}

std::string binance_agg_trades_url(std::string_view rest_base, std::string_view symbol, uint64_t end_ms) {
  return fmt::format("{}/aggTrades?symbol={}&endTime={}&limit={}", rest_base, url_symbol(symbol), end_ms, 1000);
}

Result<std::vector<AggTrade>> parse_agg_trades_page(std::string_view body) {
  element root;
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return Error(ErrorKind::Invalid, fmt::format("json: {}", simdjson::error_message(err)));
  if (!root.is_array()) return Error(ErrorKind::Invalid, "ответ не массив aggTrades (ошибка биржи?)");
  std::vector<AggTrade> rows;
  for (element e : detail::array_of(root)) {
    if (!e.is_object()) continue;
    auto id = as_u64(detail::field(e, "a"));
    auto t = as_u64(detail::field(e, "T"));
    auto p = json_f64(detail::field(e, "p"));
    auto q = json_f64(detail::field(e, "q"));
    // Id, time, price and quantity are all required, whereas a missing maker flag is read as
    // false.
    if (!id || !t || !p || !q) continue;
    if (!std::isfinite(*p) || !std::isfinite(*q) || *p <= 0 || *q <= 0) continue;
    bool m = detail::as_bool(detail::field(e, "m")).value_or(false);
    rows.push_back(AggTrade{*id, *t, *p, *q, static_cast<uint8_t>(m ? 1 : 0)});
  }
  return rows;
}

Result<std::vector<core::Bar>> parse_klines_page(std::string_view body, const BinanceInstrument& instrument) {
  element root;
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return Error(ErrorKind::Invalid, fmt::format("json: {}", simdjson::error_message(err)));
  if (!root.is_array()) return Error(ErrorKind::Invalid, "ответ не массив klines (ошибка биржи?)");
  std::vector<core::Bar> rows;
  for (element e : detail::array_of(root)) {
    if (!e.is_array()) continue;
    auto arr = e.get_array().value_unsafe();
    // The highest index read below is 8, the trade count, so a shorter row cannot be used.
    if (arr.size() < 9) continue;
    auto at = [&](size_t i) -> std::optional<element> {
      element v;
      if (arr.at(i).get(v) != simdjson::SUCCESS) return std::nullopt;
      return v;
    };
    auto t = as_u64(at(0));
    auto o = json_f64(at(1)), h = json_f64(at(2)), l = json_f64(at(3)), c = json_f64(at(4)), v = json_f64(at(5));
    if (!t || !o || !h || !l || !c || !v) continue;
    if (!std::isfinite(*o) || !std::isfinite(*h) || !std::isfinite(*l) || !std::isfinite(*c)) continue;
    if (*h < *l || *o <= 0) continue;
    core::Bar bar;
    // Milliseconds to whole seconds, rounding down.
    bar.time = *t / 1000;
    bar.open = *o;
    bar.high = *h;
    bar.low = *l;
    bar.close = *c;
    // Volume is stored as an integer count of the instrument's smallest quantity step: with 3
    // decimals, 1.234 becomes 1234. Rounding absorbs the floating-point error of the product, and
    // a product that is zero, negative or NaN fails the comparison and gives 0.
    double units = *v * detail::pow10(instrument.qty_decimals);
    bar.volume = units > 0 ? saturating_round<uint64_t>(units) : 0;
    auto n = as_u64(at(8));
    // Capped before the cast, which would otherwise wrap: 4294967296 trades would be stored as 0.
    // A missing count also gives 0.
    bar.trades = n ? static_cast<uint32_t>(std::min<uint64_t>(*n, 4294967295u)) : 0;
    rows.push_back(bar);
  }
  return rows;
}

std::vector<std::string> binance_archive_urls(const Endpoints& endpoints, BinanceMarket market, ArchiveKind kind,
                                              std::string_view symbol, std::string_view date) {
  const char* market_dir = market == BinanceMarket::Spot ? "/data/spot" : "/data/futures/um";
  // The length of the date picks the directory: seven characters, as in YYYY-MM, mean a monthly
  // file and any other length a daily one. The date goes into the file name unchecked, so its form
  // is up to the caller.
  const char* period = date.size() == 7 ? "monthly" : "daily";
  const char* kind_name = kind == ArchiveKind::Trades ? "trades" : "aggTrades";
  std::string sym = url_symbol(symbol);
  std::string path = fmt::format("{}/{}/{}/{}/{}-{}-{}.zip", market_dir, period, kind_name, sym, sym, kind_name, date);
  return {endpoints.archive_mirror + path, endpoints.archive + path};
}

namespace {
// One optional '+', then decimal digits fitting in 64 bits.
std::optional<uint64_t> plain_u64(std::string_view s) {
  // One sign at most is removed, so "++5" fails on its second '+', and "+" alone fails as empty.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With n = 1844674407370955161, a next digit of 5 gives
    // exactly the 64-bit maximum and passes; for 6 the bound drops to 1844674407370955160 and the
    // text is refused.
    if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}
}  // namespace

std::optional<uint64_t> csv_field_u64(std::string_view field) {
  // Validity is checked on the whole field before trimming, so a malformed byte anywhere rejects
  // it.
  if (!utf8::is_valid(field)) return std::nullopt;
  return plain_u64(utf8::trim(field));
}

std::optional<std::pair<uint16_t, uint64_t>> binance_throttle_parse(std::string_view text) {
  constexpr std::string_view kPrefix = "binance-throttle:";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = text.substr(kPrefix.size());
  size_t a = rest.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  // The second colon is required: "binance-throttle:429:30:x" gives {429, 30}, but the same text
  // ending after 30 gives nothing.
  size_t b = rest.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto status = plain_u64(rest.substr(0, a));
  auto secs = plain_u64(rest.substr(a + 1, b - a - 1));
  // The range check must come before the 16-bit cast, or 65965 would be taken for 429.
  if (!status || !secs || *status > 65535) return std::nullopt;
  return std::pair<uint16_t, uint64_t>{static_cast<uint16_t>(*status), *secs};
}

Result<std::vector<AggTrade>> fetch_agg_trades_page(const HttpAgent& agent, std::string_view rest_base,
                                                    std::string_view symbol, uint64_t end_ms) {
  if (auto ok = check_request_symbol(symbol); !ok) return ok.error();
  auto body = binance_rest_get(agent, binance_agg_trades_url(rest_base, symbol, end_ms));
  if (!body) return body.error();
  return parse_agg_trades_page(*body);
}

Result<std::vector<core::Bar>> fetch_klines_page(const HttpAgent& agent, std::string_view rest_base,
                                                 const BinanceInstrument& instrument, uint64_t interval_sec,
                                                 uint64_t limit) {
  // The symbol comes from the instrument record, and the same record later supplies the quantity
  // decimals for volumes, so both must belong to one market.
  if (auto ok = check_request_symbol(instrument.symbol); !ok) return ok.error();
  auto body = binance_rest_get(agent, binance_klines_url(rest_base, instrument.symbol, interval_sec, limit));
  if (!body) return body.error();
  return parse_klines_page(*body, instrument);
}

}  // namespace korvid::adapters::binance
