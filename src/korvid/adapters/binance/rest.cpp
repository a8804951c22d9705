/*
 * Signs, sends and reads requests to the futures REST service. Callers go through
 * binance_signed_request, which syncs the clock if needed, signs the query and hands it to
 * binance_send, where the process-wide gate, HTTP status and JSON check are handled. The body
 * comes back as text, and a separate parsing function turns it into events, held orders or a
 * summary, so parsing works without a network. The client carries the clock offset between calls,
 * so a sync must succeed before anything is signed. Client order ids tie the exchange's rows to
 * local orders and to the run that placed them.
 */
#include "korvid/adapters/binance/rest.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/adapters/binance/held_json.h"
#include "korvid/adapters/binance/json_util.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

namespace tr = core::trading;
using detail::as_text;
using detail::element;
using detail::field;

namespace {

// 10 * 1024 * 1024 bytes, or 10 MiB; binance_send sets it on the unsigned time request too.
constexpr size_t kSignedBodyLimit = 10485760;
// Milliseconds. The exchange refuses a request whose timestamp is older than this by its own
// clock, which is why timestamps carry the measured offset.
constexpr int64_t kRecvWindow = 5000;

spdlog::logger& rest_log() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::rest");
  return l;
}

// An empty string passes, since all_of over nothing is true, so the blank check has to be made
// separately. Spaces and line breaks fail, which keeps them out of the API key's header line.
bool printable_key(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 33 && u <= 126;
  });
}

int64_t local_ms(const BinanceClient& c) { return static_cast<int64_t>(unix_millis(c.clock->system_now())); }

// A 418 or 429: the exchange's pause (its "retry-after", else 120 s or 10 s) closes the gate for
// every request of the process; said once, when it closes.
BinanceError throttled_reply(BinanceClient& c, const net::HttpResponse& resp, std::string_view path) {
  const uint64_t secs = throttle_seconds(resp.status, resp.header("retry-after"));
  if (c.gate->extend(secs))
    rest_log().warn("binance: биржа ответила {} на {} — все запросы ждут {} с", resp.status, path, secs);
  return BinanceError::throttled(secs);
}

// One request; `query` is already signed (or empty). Nothing is sent while the gate is closed.
BinanceResult<std::string> binance_send(BinanceClient& c, std::string_view method, std::string_view path,
                                        const std::string& query, bool signed_request) {
  // Checked before spend, so a request refused here costs no weight. The caller gets the same kind
  // of error as for a 429, with the seconds still left.
  if (auto left = c.gate->remaining()) return BinanceError::throttled(*left);
  // Charged before sending, so requests that fail on the network or come back as errors count as
  // well.
  c.gate->spend(request_weight(path));
  net::HttpRequest req;
  req.method = std::string(method);
  req.url = c.rest_base + std::string(path);
  if (!query.empty()) req.url += "?" + query;
  if (signed_request) req.headers.emplace_back("X-MBX-APIKEY", c.api_key);
  req.max_body = kSignedBodyLimit;
  auto resp = c.agent.send(req);
  if (!resp) return BinanceError::network(resp.error().message);
  // Has to come before the general >= 400 branch: there a 418 or 429 would become an ordinary
  // error and the gate would stay open for the next request.
  if (resp->status == 418 || resp->status == 429) return throttled_reply(c, *resp, path);
  if (resp->status >= 400) return binance_error_from_body(resp->body);
  // simdjson rejects input that is not valid UTF-8, so one bad byte in a message would otherwise
  // fail the whole reply. The repaired text is also what callers receive.
  std::string body = utf8::repaired(resp->body);
  element root;
  // This parse only proves the body is JSON. Callers get the text and parse it again, because a
  // simdjson element is valid only until its parser is used for the next document.
  auto err = detail::thread_parser().parse(body.data(), body.size()).get(root);
  if (err) return BinanceError::response(simdjson::error_message(err));
  return body;
}

// Missing, unreadable, zero, negative and non-finite values all give none. A reply's executedQty
// of "0" therefore reads as "nothing executed", and a price of "0" as "no price".
std::optional<double> positive_text(std::optional<element> v) {
  auto d = detail::text_f64(v);
  if (!d || !std::isfinite(*d) || !(*d > 0)) return std::nullopt;
  return d;
}

// A cancel acknowledged with a body we cannot read: the order is gone all the same.
std::vector<tr::VenueEvent> cancelled_only(const tr::Order& order, uint64_t now) {
  return {tr::venue_events::Cancelled{order.local_id, now}};
}

}  // namespace

// The path must match exactly and come without its query. A path not listed counts as 1, so a
// heavier endpoint needs its own line here or the gate will undercount it.
uint32_t request_weight(std::string_view path) {
  if (path == "/fapi/v1/openOrders") return 40;  // all symbols at once
  if (path == "/fapi/v2/positionRisk" || path == "/fapi/v2/account") return 5;
  return 1;
}

BinanceResult<BinanceClient> binance_client_new(BinanceMarket market, std::string api_key, std::string api_secret,
                                                const Clock& clock, const Endpoints& endpoints) {
  if (market == BinanceMarket::Spot) return BinanceError::other("спот не входит в этот шаг");
  // Blank keys are looked for first, because printable_key would accept an empty key and report
  // one of spaces as bad characters. Text that is not valid UTF-8 skips the trim and is refused
  // just below, as it must contain a byte above 126.
  if (utf8::is_valid(api_key) && utf8::is_valid(api_secret)) {
    if (utf8::trim(api_key).empty() || utf8::trim(api_secret).empty()) return BinanceError::no_keys();
  }
  if (!printable_key(api_key) || !printable_key(api_secret)) {
    return BinanceError::other("ключ или секрет содержит недопустимые символы");
  }
  auto agent = make_http_agent(30);
  if (!agent) return BinanceError::network(agent.error().message);
  // The values follow the field order of BinanceClient, so a field added in the middle shifts
  // them. The last two are a zero offset and "not synced", which makes the first signed request
  // sync the time; gate keeps its default.
  return BinanceClient{std::move(api_key),
                       std::move(api_secret),
                       endpoints.futures_rest,
                       endpoints.futures_ws,
                       std::move(*agent),
                       &clock,
                       0,
                       false};
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  // High half of the byte first: 0xAF becomes "af". SHA-256 gives 32 bytes, so the text has 64
  // digits.
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[out[i] >> 4];
    hex += kHex[out[i] & 15];
  }
  return hex;
}

std::string percent_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Works byte by byte: a space becomes "%20" and a two-byte UTF-8 character becomes two escapes,
  // such as "%C3%A9". The unsigned type matters, as a negative char would not print as two hex
  // digits.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// With symbol=BTCUSDT, timestamp 1000 and window 5000 the signed text is
// "recvWindow=5000&symbol=BTCUSDT&timestamp=1000". The exchange recomputes the HMAC over the text
// it receives, so the result must be sent exactly as returned: encoding or reordering it
// afterwards breaks the signature.
std::string binance_sign_query(const QueryPairs& pairs, int64_t timestamp_ms, int64_t recv_window,
                               std::string_view secret) {
  QueryPairs all = pairs;
  all.emplace_back("timestamp", std::to_string(timestamp_ms));
  all.emplace_back("recvWindow", std::to_string(recv_window));
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string query;
  for (const auto& [k, v] : all) {
    if (!query.empty()) query += '&';
    query += percent_encode(k);
    query += '=';
    query += percent_encode(v);
  }
  std::string sig = hmac_sha256_hex(secret, query);
  return query + "&signature=" + sig;
}

// {"code":-1021,"msg":"..."} gives an Exchange error with code -1021, the code
// binance_signed_request looks for. JSON without a readable code gives code 0, and a missing msg
// gets a fixed text.
BinanceError binance_error_from_body(std::string_view body) {
  element root;
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS) {
    return BinanceError::response(std::string(utf8::first_chars(body, 160)));
  }
  if (!root.is_object()) return BinanceError::exchange(0, "нет описания");
  int64_t code = detail::as_i64(field(root, "code")).value_or(0);
  auto msg = as_text(field(root, "msg"));
  return BinanceError::exchange(code, msg ? std::string(*msg) : std::string("нет описания"));
}

// Every failure returns before the offset and the flag are written, so a failed resync leaves the
// previous offset in force and a client that never synced stays unsynced.
BinanceStatus binance_sync_time(BinanceClient& c) {
  const int64_t t0 = local_ms(c);
  const Instant m0 = c.clock->now();
  auto reply = binance_send(c, "GET", "/fapi/v1/time", {}, false);
  if (!reply) return reply.error();
  const Instant m1 = c.clock->now();
  int64_t rtt = std::chrono::duration_cast<std::chrono::milliseconds>(m1 - m0).count();
  // A negative span would put the estimated midpoint before the moment the request left.
  if (rtt < 0) rtt = 0;
  element root;
  const std::string& body = reply.value();
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS) {
    return BinanceError::response("нет serverTime");
  }
  auto server = detail::as_i64(field(root, "serverTime"));
  if (!server) return BinanceError::response("нет serverTime");
  // Assumes the server read its clock halfway through the round trip. With t0 = 1000, rtt = 200
  // and serverTime = 1600 the midpoint is 1100 and the offset is 500, which is then added to local
  // time.
  c.time_offset_ms = *server - (t0 + rtt / 2);
  c.time_synced = true;
  rest_log().info("binance: venue time offset {} ms", c.time_offset_ms);
  return Done{};
}

BinanceResult<std::string> binance_signed_request(BinanceClient& c, std::string_view method, std::string_view path,
                                                  const QueryPairs& params) {
  if (!c.time_synced) {
    auto s = binance_sync_time(c);
    if (!s) return s.error();
  }
  // Reads the clock and signs anew on each call. The signature covers the timestamp, so a retry
  // after a resync cannot reuse the earlier query.
  auto once = [&]() {
    int64_t ts = std::max<int64_t>(local_ms(c), 0) + c.time_offset_ms;
    return binance_send(c, method, path, binance_sign_query(params, ts, kRecvWindow, c.api_secret), true);
  };
  auto r = once();
  // Only -1021 is retried, and once; the second result is returned whatever it is. This code means
  // the exchange turned the request down for its timestamp, so an order sent again is not placed
  // twice. A network error gives no such assurance, because the order may have arrived, and it
  // goes straight to the caller.
  if (!r && r.error().kind == BinanceError::Kind::Exchange && r.error().code == -1021) {
    rest_log().warn("binance: -1021 (clock), resyncing the venue time");
    auto s = binance_sync_time(c);
    if (!s) return s.error();
    return once();
  }
  return r;
}

// Has no way to report failure: a body that cannot be read, or is not an object, gives a summary
// of zeros, and a single missing or non-finite number reads as 0.
AccountSummary parse_account_summary(std::string_view body) {
  AccountSummary a;
  element root;
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS) return a;
  if (!root.is_object()) return a;
  auto num = [&](const char* key) {
    auto v = detail::text_f64(field(root, key));
    return v && std::isfinite(*v) ? *v : 0.0;
  };
  a.wallet_balance = num("totalWalletBalance");
  a.unrealized_profit = num("totalUnrealizedProfit");
  a.available_balance = num("availableBalance");
  if (auto pos = field(root, "positions"); pos && pos->is_array()) {
    for (element p : detail::array_of(*pos)) {
      auto amt = detail::text_f64(field(p, "positionAmt"));
      // The amount is signed, negative for a short, so the test is against zero rather than for a
      // positive value. Flat rows are not counted.
      if (amt && *amt != 0) ++a.open_positions;
    }
  }
  return a;
}

BinanceResult<AccountSummary> binance_account(BinanceClient& c) {
  // Syncs on every call, even when the client is already synced, so one summary costs two
  // requests: weight 1 for the time and 5 for the account.
  auto s = binance_sync_time(c);
  if (!s) return s.error();
  auto r = binance_signed_request(c, "GET", "/fapi/v2/account", {});
  if (!r) return r.error();
  return parse_account_summary(r.value());
}

BinanceResult<std::string> listen_key_create(BinanceClient& c) {
  auto r = binance_signed_request(c, "POST", "/fapi/v1/listenKey", {});
  if (!r) return r.error();
  element root;
  const std::string& body = r.value();
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS) {
    return BinanceError::response("нет listenKey");
  }
  auto key = as_text(field(root, "listenKey"));
  if (!key) return BinanceError::response("нет listenKey");
  // Copied out, since the view points into memory owned by the parser.
  return std::string(*key);
}

// Success means only that the exchange answered without an error and with valid JSON; the reply's
// content is not looked at.
BinanceStatus listen_key_keepalive(BinanceClient& c, const std::string& listen_key) {
  auto r = binance_signed_request(c, "PUT", "/fapi/v1/listenKey", {{"listenKey", listen_key}});
  if (!r) return r.error();
  return Done{};
}

BinanceStatus listen_key_close(BinanceClient& c, const std::string& listen_key) {
  auto r = binance_signed_request(c, "DELETE", "/fapi/v1/listenKey", {{"listenKey", listen_key}});
  if (!r) return r.error();
  return Done{};
}

// The tag is built on the first call and stays the same until the process ends. It has 12
// characters, so a client id has at most 12 + 1 + 10 = 23, within the exchange's limit of 36.
const std::string& binance_run_tag() {
  static const std::string tag = [] {
    unsigned char bytes[4] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
      // Still different from run to run, which is all the tag is for.
      const auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(::getpid()) << 32);
      for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (8 * i));
    }
    return fmt::format("zelk{:02x}{:02x}{:02x}{:02x}", bytes[0], bytes[1], bytes[2], bytes[3]);
  }();
  return tag;
}

std::string client_order_id(std::string_view tag, uint32_t local_id) {
  return fmt::format("{}-{}", tag, local_id);
}

std::string client_order_id(uint32_t local_id) { return client_order_id(binance_run_tag(), local_id); }

// With tag "zelk0a1b2c3d", the text "zelk0a1b2c3d-17" gives 17, while another tag, a missing dash
// or trailing letters give none. The length test comes first because text[tag.size()] is read in
// the same condition.
std::optional<uint32_t> local_id_from_client_order_id(std::string_view tag, std::string_view text) {
  if (tag.empty() || text.size() <= tag.size() || text.substr(0, tag.size()) != tag || text[tag.size()] != '-') {
    return std::nullopt;
  }
  std::string_view rest = text.substr(tag.size() + 1);
  // Ten digits at most keep n far below the limit of uint64_t, so the loop cannot overflow before
  // the range check.
  if (rest.empty() || rest.size() > 10) return std::nullopt;
  uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // Zero is not a local id, and the upper bound is the largest signed 32-bit value, although the
  // return type could hold more.
  if (n < 1 || n > 2147483647u) return std::nullopt;
  return static_cast<uint32_t>(n);
}

std::optional<uint32_t> local_id_from_client_order_id(std::string_view text) {
  return local_id_from_client_order_id(binance_run_tag(), text);
}

std::optional<uint32_t> own_local_id_from_client_order_id(std::string_view text) {
  // A run's tag: the prefix, then eight hex digits (binance_run_tag).
  const std::string_view prefix = "zelk";
  const size_t tag_size = prefix.size() + 8;
  // The length is checked before the eight characters are taken, so the loop always sees all
  // eight.
  if (text.size() <= tag_size || !text.starts_with(prefix)) return std::nullopt;
  for (char c : text.substr(prefix.size(), 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  // The text supplies its own tag, so the call can only fail on the dash or the number. This is
  // what recognises orders of earlier runs, which the one-argument form refuses.
  return local_id_from_client_order_id(text.substr(0, tag_size), text);
}

std::string order_decimal_text(double value, uint8_t decimals) {
  std::string s = fmt::format("{:.{}f}", value, decimals);
  // Zeros are stripped only after a decimal point: "0.10" becomes "0.1" and "5.00" becomes "5",
  // but 100 with no decimals must stay "100" and not shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

QueryPairs order_request_params(const tr::Order& o, uint8_t qty_decimals, uint8_t price_decimals) {
  QueryPairs p;
  p.emplace_back("symbol", o.symbol);
  p.emplace_back("side", o.side == tr::OrderSide::Buy ? "BUY" : "SELL");
  const char* type = "MARKET";
  switch (o.kind) {
    case tr::OrderKind::Market: type = "MARKET"; break;
    case tr::OrderKind::Limit: type = "LIMIT"; break;
    case tr::OrderKind::StopMarket: type = "STOP_MARKET"; break;
    // The exchange's futures word for a stop that places a limit order is "STOP"; the market one
    // is "STOP_MARKET".
    case tr::OrderKind::StopLimit: type = "STOP"; break;
  }
  p.emplace_back("type", type);
  // The digits the confirmation form trims for its line; the form refuses a quantity off this step.
  p.emplace_back("quantity", texts::fixed_decimals(o.quantity, qty_decimals));
  // Sent so that the order can be found again by this id if the reply with the exchange's number
  // never arrives; cancel_request_params relies on it.
  p.emplace_back("newClientOrderId", client_order_id(o.local_id));
  if (o.price) p.emplace_back("price", order_decimal_text(*o.price, price_decimals));
  if (o.stop) p.emplace_back("stopPrice", order_decimal_text(*o.stop, price_decimals));
  // Only kinds that rest at a price carry a time in force. Any value other than Ioc is sent as
  // GTC.
  if (o.kind == tr::OrderKind::Limit || o.kind == tr::OrderKind::StopLimit) {
    p.emplace_back("timeInForce", o.tif == tr::TimeInForce::Ioc ? "IOC" : "GTC");
  }
  if (o.reduce_only) p.emplace_back("reduceOnly", "true");
  return p;
}

// Events come in the order the book should live through them. An IOC order that executed "2" at
// "100" and then expired gives Accepted, Filled with 2 at 100, and Cancelled. REJECTED gives a
// single event, with no Accepted before it.
BinanceResult<std::vector<tr::VenueEvent>> order_reply_events(std::string_view body, const tr::Order& order,
                                                              uint64_t now) {
  element root;
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS || !root.is_object()) {
    return BinanceError::response("нет orderId");
  }
  auto order_id = detail::as_i64(field(root, "orderId"));
  if (!order_id) return BinanceError::response("нет orderId");
  // A reply that has an orderId but no status counts as a live order.
  std::string status(as_text(field(root, "status")).value_or("NEW"));
  std::vector<tr::VenueEvent> events;
  if (status == "REJECTED") {
    auto msg = as_text(field(root, "msg"));
    events.push_back(tr::venue_events::Rejected{order.local_id,
                                                msg ? std::string(*msg) : std::string("биржа отклонила заявку"), now});
    return events;
  }
  events.push_back(tr::venue_events::Accepted{order.local_id, std::to_string(*order_id), now});
  auto qty = positive_text(field(root, "executedQty"));
  auto price = positive_text(field(root, "avgPrice"));
  // Both are needed: a fresh order reports "0" for each and yields Accepted alone.
  if (qty && price) {
    double fee = 0;
    std::string trade_ids;
    if (auto fills = field(root, "fills"); fills && fills->is_array()) {
      for (element f : detail::array_of(*fills)) {
        auto asset = as_text(field(f, "commissionAsset"));
        // The fee is a single sum in USDT, so a commission charged in another asset is left out
        // rather than added as if it were USDT. Its trade id is still collected.
        if (asset && *asset == "USDT") {
          auto c = detail::text_f64(field(f, "commission"));
          if (c && std::isfinite(*c)) fee += *c;
        }
        if (auto id = detail::as_u64(field(f, "tradeId"))) {
          if (!trade_ids.empty()) trade_ids += ',';
          trade_ids += std::to_string(*id);
        }
      }
    }
    tr::venue_events::Filled fill{order.local_id, *qty, *price, fee, now, std::nullopt, *qty};
    if (!trade_ids.empty()) fill.trade_id = std::move(trade_ids);
    events.push_back(std::move(fill));
  }
  if (status == "CANCELED" || status == "EXPIRED") events.push_back(tr::venue_events::Cancelled{order.local_id, now});
  return events;
}

BinanceResult<std::vector<tr::VenueEvent>> binance_place_order(BinanceClient& c, const tr::Order& order,
                                                               uint8_t qty_decimals, uint8_t price_decimals) {
  // Checked before anything is signed or sent, so a refused symbol never reaches the exchange.
  if (auto ok = check_request_symbol(order.symbol); !ok) return BinanceError::other(ok.error().message);
  auto r =
      binance_signed_request(c, "POST", "/fapi/v1/order", order_request_params(order, qty_decimals, price_decimals));
  if (!r) return r.error();
  return order_reply_events(r.value(), order, unix_seconds(c.clock->system_now()));
}

// Shared by cancel and query. The exchange's number is preferred; without it the order is named by
// its client id, built with this run's tag, so an order of an earlier run can be addressed only if
// venue_order_id is set.
QueryPairs cancel_request_params(const tr::Order& order) {
  QueryPairs p;
  p.emplace_back("symbol", order.symbol);
  if (order.venue_order_id) {
    p.emplace_back("orderId", *order.venue_order_id);
  } else {
    p.emplace_back("origClientOrderId", client_order_id(order.local_id));
  }
  return p;
}

BinanceResult<std::vector<tr::VenueEvent>> binance_cancel_order(BinanceClient& c, const tr::Order& order) {
  if (auto ok = check_request_symbol(order.symbol); !ok) return BinanceError::other(ok.error().message);
  auto r = binance_signed_request(c, "DELETE", "/fapi/v1/order", cancel_request_params(order));
  // Error replies leave here, so a refused cancel is never reported as Cancelled. Only a
  // successful answer without a usable orderId reaches the fallback below.
  if (!r) return r.error();
  auto events = order_reply_events(r.value(), order, unix_seconds(c.clock->system_now()));
  if (!events) return cancelled_only(order, unix_seconds(c.clock->system_now()));
  return events;
}

BinanceResult<std::vector<tr::VenueEvent>> binance_query_order(BinanceClient& c, const tr::Order& order) {
  if (auto ok = check_request_symbol(order.symbol); !ok) return BinanceError::other(ok.error().message);
  auto r = binance_signed_request(c, "GET", "/fapi/v1/order", cancel_request_params(order));
  if (!r) return r.error();
  return order_reply_events(r.value(), order, unix_seconds(c.clock->system_now()));
}

// Take-profit and trailing types fold into the two stop kinds by whether they carry a limit price,
// and the distinction is not kept. An unknown word gives none, and held_from_fields then drops the
// row.
std::optional<tr::OrderKind> order_kind_of(std::string_view t) {
  if (t == "LIMIT") return tr::OrderKind::Limit;
  if (t == "MARKET") return tr::OrderKind::Market;
  if (t == "STOP" || t == "TAKE_PROFIT") return tr::OrderKind::StopLimit;
  if (t == "STOP_MARKET" || t == "TAKE_PROFIT_MARKET" || t == "TRAILING_STOP_MARKET") return tr::OrderKind::StopMarket;
  return std::nullopt;
}

std::optional<tr::OrderStatus> order_status_of(std::string_view s) {
  if (s == "NEW") return tr::OrderStatus::Active;
  if (s == "PARTIALLY_FILLED") return tr::OrderStatus::PartiallyFilled;
  if (s == "FILLED") return tr::OrderStatus::Filled;
  if (s == "CANCELED" || s == "EXPIRED" || s == "EXPIRED_IN_MATCH") return tr::OrderStatus::Cancelled;
  if (s == "REJECTED") return tr::OrderStatus::Rejected;
  return std::nullopt;
}

// The key names come from `n`, so one reader serves differently named rows. None has two meanings:
// with *unread untouched, the row lacks a basic field or has an unknown type or status; with
// *unread set, the row is an order whose number, quantity or price is unusable. Callers must set
// *unread to null beforehand to tell them apart.
std::optional<tr::venue_events::Held> held_from_fields(element e, const HeldNames& n, const tr::AccountRef& account,
                                                       const char** unread) {
  if (!e.is_object()) return std::nullopt;
  auto id = detail::as_i64(field(e, n.id));
  auto symbol = as_text(field(e, n.symbol));
  auto side = as_text(field(e, n.side));
  auto kind = order_kind_of(as_text(field(e, n.type)).value_or(""));
  auto status = order_status_of(as_text(field(e, n.status)).value_or(""));
  if (!id || !symbol || symbol->empty() || !side || (*side != "BUY" && *side != "SELL") || !kind || !status)
    return std::nullopt;
  // An order that cannot be named, sized or (a limit) priced is not taken for another one.
  const bool priced = *kind == tr::OrderKind::Limit || *kind == tr::OrderKind::StopLimit;
  auto qty = positive_text(field(e, n.quantity));
  auto price = priced ? positive_text(field(e, n.price)) : std::nullopt;
  // Names the first failure in this order: a LIMIT row with quantity "0" and no price reports
  // "количество". A market or stop-market row is never faulted for its price.
  const char* bad = *id <= 0 ? "номер" : !qty ? "количество" : priced && !price ? "цена" : nullptr;
  if (bad) {
    if (unread) *unread = bad;
    return std::nullopt;
  }
  tr::venue_events::Held h;
  h.account = account;
  h.symbol = std::string(*symbol);
  h.venue_order_id = std::to_string(*id);
  h.side = *side == "BUY" ? tr::OrderSide::Buy : tr::OrderSide::Sell;
  h.kind = *kind;
  h.status = *status;
  h.quantity = *qty;
  // "0" and a missing field both mean nothing filled, unlike the quantity above, where they refuse
  // the row.
  h.filled = positive_text(field(e, n.filled)).value_or(0);
  h.price = price;
  if (*kind == tr::OrderKind::StopMarket || *kind == tr::OrderKind::StopLimit) h.stop = positive_text(field(e, n.stop));
  h.reduce_only = detail::as_bool(field(e, n.reduce_only)).value_or(false);
  // Set for orders of any run, so one left by an earlier run is held like a foreign order but
  // still carries its old local id.
  if (auto c = as_text(field(e, n.client))) h.own_id = own_local_id_from_client_order_id(*c);
  h.average = positive_text(field(e, n.average));
  return h;
}

namespace {

std::optional<tr::venue_events::Held> held_from_element(element e, const tr::AccountRef& account,
                                                        const char** unread = nullptr) {
  auto h = held_from_fields(e, kRestHeldNames, account, unread);
  if (!h) return std::nullopt;
  auto ms = detail::as_i64(field(e, "time"));
  if (!ms) ms = detail::as_i64(field(e, "updateTime"));
  // Milliseconds to whole seconds: 1700000000123 becomes 1700000000. updateTime is used only when
  // "time" cannot be read, and 0 stands for an unknown time.
  h->time = ms && *ms > 0 ? static_cast<uint64_t>(*ms / 1000) : 0;
  return h;
}

// Orders this run placed are followed by their own lookups and stream updates.
std::optional<uint32_t> placed_by_this_run(element e) {
  auto c = as_text(field(e, "clientOrderId"));
  return c ? local_id_from_client_order_id(*c) : std::nullopt;
}

// Anything but a list is no answer: an old list must not be taken for empty.
BinanceResult<OpenOrders> open_orders_held(std::string_view body, const tr::AccountRef& account) {
  OpenOrders out;
  element root;
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS || !root.is_array())
    return BinanceError::response("открытые заявки не списком");
  for (element e : detail::array_of(root)) {
    if (auto mine = placed_by_this_run(e)) {
      // A partly executed order of this run is skipped without being recorded, so an id absent
      // from own_unfilled does not prove that the order is no longer open.
      if (!positive_text(field(e, "executedQty"))) out.own_unfilled.insert(*mine);
      continue;
    }
    const char* unread = nullptr;
    if (auto h = held_from_element(e, account, &unread)) {
      out.elsewhere.push_back(std::move(*h));
    } else if (unread) {
      // The number is read again because the failure may be in the number itself; "?" stands in
      // when it is not an integer.
      auto id = detail::as_i64(field(e, "orderId"));
      out.unread.emplace_back(id ? std::to_string(*id) : std::string("?"), unread);
    }
  }
  return out;
}

}  // namespace

BinanceResult<OpenOrders> binance_open_orders(BinanceClient& c, const tr::AccountRef& account) {
  // Sent without a symbol, so it covers the whole account at weight 40, the heaviest request
  // listed in request_weight.
  auto r = binance_signed_request(c, "GET", "/fapi/v1/openOrders", {});
  if (!r) return r.error();
  return open_orders_held(r.value(), account);
}

BinanceResult<std::vector<tr::VenueEvent>> position_risk_read(std::string_view body, const tr::AccountRef& account,
                                                              uint64_t now) {
  std::vector<tr::VenueEvent> out;
  element root;
  if (detail::thread_parser().parse(body.data(), body.size()).get(root) != simdjson::SUCCESS || !root.is_array())
    return BinanceError::response("позиции не списком");
  for (element p : detail::array_of(root)) {
    auto symbol = as_text(field(p, "symbol"));
    auto qty = detail::text_f64(field(p, "positionAmt"));
    // A row without a symbol cannot be assigned to anything and is skipped before its amount is
    // judged, so it does not fail the whole answer.
    if (!symbol || symbol->empty()) continue;
    // One position that cannot be read makes the answer no answer: the last known ones stay.
    if (!qty || !std::isfinite(*qty)) return BinanceError::response(fmt::format("позиция {} не прочитана", *symbol));
    auto entry = detail::text_f64(field(p, "entryPrice"));
    // An unreadable entry price does not fail the answer the way an unreadable amount does; it
    // becomes 0, the same value a flat position gets.
    const double avg = *qty != 0 && entry && std::isfinite(*entry) ? *entry : 0;
    out.push_back(tr::venue_events::PositionSnapshot{account, std::string(*symbol), *qty, avg, now});
  }
  return out;
}

BinanceResult<std::vector<tr::VenueEvent>> binance_positions(BinanceClient& c, const tr::AccountRef& account) {
  auto r = binance_signed_request(c, "GET", "/fapi/v2/positionRisk", {});
  if (!r) return r.error();
  return position_risk_read(r.value(), account, unix_seconds(c.clock->system_now()));
}

}  // namespace korvid::adapters::binance
