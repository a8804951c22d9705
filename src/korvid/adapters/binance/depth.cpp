/*
 * Turns the exchange's depth and 24-hour ticker answers into plain structs, and tickers further
 * into row events. The depth path runs from symbol check through URL and blocking GET to the
 * parser, while the ticker functions here build a URL and parse a body but send nothing. Both
 * parsers refuse an answer of the wrong overall shape and skip single bad rows. They share the
 * calling thread's JSON parser, so whatever outlives a parse is copied out.
 */
#include "korvid/adapters/binance/depth.h"

#include <fmt/format.h>

#include <cmath>

#include "korvid/adapters/binance/history.h"
#include "korvid/adapters/binance/json_util.h"

namespace korvid::adapters::binance {

using detail::element;
using detail::field;
using detail::json_f64;

std::string binance_depth_url(std::string_view rest_base, std::string_view symbol, uint32_t limit) {
  return fmt::format("{}/depth?symbol={}&limit={}", rest_base, url_symbol(symbol), std::max<uint32_t>(limit, 1));
}

// The limit is used twice: in the URL, where 0 is raised to 1, and in the parser, where 0 keeps no
// levels at all.
Result<DepthSnapshotData> fetch_depth_snapshot(const HttpAgent& agent, std::string_view rest_base,
                                               std::string_view symbol, uint8_t qty_decimals, uint32_t limit) {
  if (auto ok = check_request_symbol(symbol); !ok) return ok.error();
  auto body = binance_rest_get(agent, binance_depth_url(rest_base, symbol, limit));
  if (!body) return body.error();
  return parse_depth_snapshot(*body, qty_decimals, limit);
}

Result<DepthSnapshotData> parse_depth_snapshot(std::string_view body, uint8_t qty_decimals, uint32_t limit) {
  element root;
  // The elements point into the parser's own buffers, and the next parse on this thread
  // invalidates them.
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return Error(ErrorKind::Invalid, fmt::format("json: {}", simdjson::error_message(err)));
  if (!root.is_object()) return Error(ErrorKind::Invalid, "ответ depth не объект (ошибка биржи?)");
  DepthSnapshotData snap;
  for (const char* key : {"bids", "asks"}) {
    auto side = field(root, key);
    // Both sides must be present as arrays, but an empty array is accepted and gives an empty
    // side.
    if (!side || !side->is_array()) return Error(ErrorKind::Invalid, fmt::format("ответ depth без поля {}", key));
    auto arr = side->get_array().value_unsafe();
    auto& out = std::string_view(key) == "bids" ? snap.bids : snap.asks;
    out.reserve(std::min<size_t>(limit, arr.size()));
    for (element e : arr) {
      // The limit counts accepted levels, not rows read: with limit 2 and rows good, bad, good,
      // good, the first and third are kept.
      if (out.size() >= limit) break;
      if (!e.is_array()) continue;
      auto pair = e.get_array().value_unsafe();
      if (pair.size() < 2) continue;
      element pe, qe;
      if (pair.at(0).get(pe) != simdjson::SUCCESS || pair.at(1).get(qe) != simdjson::SUCCESS) continue;
      auto p = json_f64(pe), q = json_f64(qe);
      if (!p || !q || !std::isfinite(*p) || !std::isfinite(*q) || !(*p > 0) || !(*q > 0)) continue;
      // A positive quantity can still come out as zero units; such a level is dropped rather than
      // stored as empty.
      uint32_t units = detail::qty_units_u32(*q, qty_decimals);
      if (units == 0) continue;
      out.push_back({*p, units});
    }
  }
  // A missing or unreadable id becomes 0, so callers cannot tell it from a literal 0.
  snap.last_update_id = detail::as_u64(field(root, "lastUpdateId")).value_or(0);
  return snap;
}

std::string binance_ticker_url(std::string_view rest_base) { return std::string(rest_base) + "/ticker/24hr"; }

Result<std::vector<TickerRow>> parse_ticker_24h(std::string_view body) {
  element root;
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return Error(ErrorKind::Invalid, fmt::format("json: {}", simdjson::error_message(err)));
  if (!root.is_array()) return Error(ErrorKind::Invalid, "ответ ticker/24hr не список (ошибка биржи?)");
  std::vector<TickerRow> rows;
  for (element e : detail::array_of(root)) {
    if (!e.is_object()) continue;
    auto sym = detail::as_text(field(e, "symbol"));
    auto last = json_f64(field(e, "lastPrice"));
    // Symbol and a positive last price are required; the change and volume below fall back to 0
    // without losing the row.
    if (!sym || !last || !std::isfinite(*last) || !(*last > 0)) continue;
    TickerRow r;
    r.symbol = std::string(*sym);
    r.last_price = *last;
    auto ch = json_f64(field(e, "priceChangePercent"));
    r.change_pct = ch && std::isfinite(*ch) ? *ch : 0.0;
    auto qv = json_f64(field(e, "quoteVolume"));
    r.quote_volume = qv && std::isfinite(*qv) && *qv >= 0 ? *qv : 0.0;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<core::events::InstrumentRowUpdate> instrument_row_events(const BinanceInstrumentTable& table,
                                                                     const std::vector<TickerRow>& rows) {
  std::vector<core::events::InstrumentRowUpdate> out;
  for (const auto& r : rows) {
    if (!instrument_table_has(table, r.symbol)) continue;
    core::events::InstrumentRowUpdate ev;
    ev.last_price = r.last_price;
    ev.change_pct = r.change_pct;
    ev.quote_volume = r.quote_volume;
    ev.class_code = binance_venue_code(table.market);
    ev.symbol = r.symbol;
    const std::string_view s = r.symbol;
    // The length test keeps a bare "USDT" from becoming "/USDT". "BTCUSDT" gives "BTC/USDT", while
    // "ETHBTC" stays as it is.
    if (s.size() > 4 && s.substr(s.size() - 4) == "USDT") {
      ev.display_name = fmt::format("{}/USDT", s.substr(0, s.size() - 4));
    } else {
      ev.display_name = r.symbol;
    }
    ev.source = binance_source(table.market);
    out.push_back(std::move(ev));
  }
  return out;
}

}  // namespace korvid::adapters::binance
