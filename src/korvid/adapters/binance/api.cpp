#include "korvid/adapters/binance/api.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/limit.h"

namespace korvid::adapters::binance {

using detail::as_text;
using detail::as_u64;
using detail::element;
using detail::field;

BinanceInstrumentTable build_instrument_table(BinanceMarket market, std::vector<BinanceInstrument> records) {
  BinanceInstrumentTable t;
  t.market = market;
  std::stable_sort(records.begin(), records.end(),
                   [](const BinanceInstrument& a, const BinanceInstrument& b) { return a.symbol < b.symbol; });
  t.records = std::move(records);
  t.index.reserve(t.records.size());
  for (size_t i = 0; i < t.records.size(); ++i) t.index[t.records[i].symbol] = i;
  return t;
}

const BinanceInstrument* instrument_table_find(const BinanceInstrumentTable& table, std::string_view symbol) {
  if (table.records.empty()) return nullptr;
  // Every stream message goes through here: no allocation for symbols of usual length.
  char buf[64];
  std::string heap;
  std::string_view key;
  if (symbol.size() <= sizeof buf) {
    for (size_t i = 0; i < symbol.size(); ++i) {
      char c = symbol[i];
      buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    key = std::string_view(buf, symbol.size());
  } else {
    heap.assign(symbol);
    for (char& c : heap) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    key = heap;
  }
  auto it = table.index.find(absl::string_view(key.data(), key.size()));
  if (it == table.index.end() || it->second >= table.records.size()) return nullptr;
  return &table.records[it->second];
}

std::vector<std::string> instrument_table_symbols(const BinanceInstrumentTable& table) {
  std::vector<std::string> out;
  out.reserve(table.records.size());
  for (const auto& r : table.records) out.push_back(r.symbol);
  return out;
}

uint8_t decimal_places(std::string_view text) {
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view frac = text.substr(dot + 1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  return static_cast<uint8_t>(std::min<size_t>(frac.size(), 255));
}

namespace {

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
  return *n >= 256 ? uint8_t{5} : static_cast<uint8_t>(*n);
}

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
  if (auto status = as_text(field(e, "status")); status && *status != "TRADING") return std::nullopt;
  auto quote = as_text(field(e, "quoteAsset"));
  if (!quote || *quote != "USDT") return std::nullopt;
  if (market == BinanceMarket::Futures) {
    if (auto ct = as_text(field(e, "contractType")); ct && *ct != "PERPETUAL") return std::nullopt;
  }
  auto tick_text = exchange_filter_value(e, "PRICE_FILTER", "tickSize");
  if (!tick_text) return std::nullopt;
  auto tick = detail::parse_f64_text(*tick_text);
  if (!tick || !(*tick > 0)) return std::nullopt;
  uint8_t price_dec = decimal_places(*tick_text);
  if (price_dec > 5) return std::nullopt;
  uint8_t qty_dec = quantity_decimals(market, e).value_or(5);
  if (qty_dec > 5) return std::nullopt;
  double min_notional = 5.0;
  auto mn = exchange_filter_value(e, "MIN_NOTIONAL", "notional");
  if (!mn) mn = exchange_filter_value(e, "NOTIONAL", "minNotional");
  if (mn) {
    if (auto v = detail::parse_f64_text(*mn)) min_notional = *v;
  }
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
    if (auto r = instrument_from_entry(market, e)) records.push_back(std::move(*r));
  }
  if (records.empty()) return Error(ErrorKind::Invalid, "справочник не дал ни одного USDT-инструмента");
  return build_instrument_table(market, std::move(records));
}

Result<BinanceInstrumentTable> fetch_exchange_info(BinanceMarket market) {
  auto agent = make_http_agent(30);
  if (!agent) return agent.error();
  auto body = binance_rest_get(*agent, rest_base(market) + "/exchangeInfo");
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
  ev.qty_scale = record.qty_decimals;
  return ev;
}

}  // namespace korvid::adapters::binance
