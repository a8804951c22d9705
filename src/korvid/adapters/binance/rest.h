// The signed REST client of the USD-M futures market: request signing, time sync with the
// exchange, the account summary, listenKey calls and order placement and cancellation.
// A client belongs to one thread at a time; its calls block. Nothing here logs or returns the
// API secret, the signed query or the URL with its query.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/commands.h"
#include "korvid/core/trading/book_types.h"
#include "korvid/util/clock.h"

namespace korvid::adapters::binance {

// A value or a BinanceError.
template <class T>
class BinanceResult {
 public:
  BinanceResult(T v) : v_(std::in_place_index<0>, std::move(v)) {}             // NOLINT
  BinanceResult(BinanceError e) : v_(std::in_place_index<1>, std::move(e)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const BinanceError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, BinanceError> v_;
};
struct Done {};
using BinanceStatus = BinanceResult<Done>;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct BinanceClient {
  std::string api_key;     // sent only in the X-MBX-APIKEY header
  std::string api_secret;  // HMAC key; never sent, logged or shown
  std::string rest_base;   // scheme and host of the futures REST service
  std::string stream_base;
  HttpAgent agent;
  const Clock* clock = &system_clock();
  int64_t time_offset_ms = 0;  // exchange clock minus local clock
  bool time_synced = false;
  // Every request passes it with its weight; the process's gate unless a test gives its own.
  RateLimitGate* gate = &rate_limit_gate();
};

// The weight the exchange counts for a request of the order desk.
uint32_t request_weight(std::string_view path);

struct AccountSummary {
  double wallet_balance = 0;
  double unrealized_profit = 0;
  double available_balance = 0;
  uint64_t open_positions = 0;
};

// Spot is refused; blank keys give NoKeys; keys with bytes outside 33..126 are refused.
BinanceResult<BinanceClient> binance_client_new(BinanceMarket market, std::string api_key, std::string api_secret,
                                                const Clock& clock = system_clock(),
                                                const Endpoints& endpoints = Endpoints{});

// Lower-case hex HMAC-SHA256.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
// RFC 3986 percent-encoding of everything but unreserved characters.
std::string percent_encode(std::string_view value);
// The pairs plus timestamp and recvWindow, sorted by key (stable), values percent-encoded,
// joined, then "&signature=" and the hex HMAC of that query under the secret.
std::string binance_sign_query(const QueryPairs& pairs, int64_t timestamp_ms, int64_t recv_window,
                               std::string_view secret);

BinanceStatus binance_sync_time(BinanceClient& client);
// The reply body, checked to be JSON.
BinanceResult<std::string> binance_signed_request(BinanceClient& client, std::string_view method, std::string_view path,
                                                  const QueryPairs& params);
// An error reply body to its error: Exchange for JSON, Response with 160 characters otherwise.
BinanceError binance_error_from_body(std::string_view body);

BinanceResult<AccountSummary> binance_account(BinanceClient& client);
AccountSummary parse_account_summary(std::string_view body);
BinanceResult<std::string> listen_key_create(BinanceClient& client);
BinanceStatus listen_key_keepalive(BinanceClient& client, const std::string& listen_key);
BinanceStatus listen_key_close(BinanceClient& client, const std::string& listen_key);

// "zelk" and 8 random hex digits, made once per run: local ids start again at 1 in every run,
// so an order of an earlier run must never be taken for one of this run.
const std::string& binance_run_tag();
// tag + "-" + local id; the one-argument forms use this run's tag.
std::string client_order_id(std::string_view tag, uint32_t local_id);
std::string client_order_id(uint32_t local_id);
// The local id of a client id carrying exactly `tag`; none for any other.
std::optional<uint32_t> local_id_from_client_order_id(std::string_view tag, std::string_view text);
std::optional<uint32_t> local_id_from_client_order_id(std::string_view text);
// The local id in a client id of any run of the program ("zelk" + 8 hex digits + "-" + id).
std::optional<uint32_t> own_local_id_from_client_order_id(std::string_view text);
// Exactly `decimals` places, rounded; then trailing zeros and a trailing "." removed.
std::string order_decimal_text(double value, uint8_t decimals);
QueryPairs order_request_params(const core::trading::Order& order, uint8_t qty_decimals, uint8_t price_decimals);
// An order reply (place, cancel or query) to events. Filled carries the whole executedQty as
// its cumulative quantity, and the reply's trade ids ("fills"[].tradeId, joined with ",")
// when it lists any.
BinanceResult<std::vector<core::trading::VenueEvent>> order_reply_events(std::string_view body,
                                                                         const core::trading::Order& order,
                                                                         uint64_t now);
BinanceResult<std::vector<core::trading::VenueEvent>> binance_place_order(BinanceClient& client,
                                                                          const core::trading::Order& order,
                                                                          uint8_t qty_decimals, uint8_t price_decimals);
QueryPairs cancel_request_params(const core::trading::Order& order);
// The cancel reply's events: Cancelled, after a Filled when the order filled before it went.
BinanceResult<std::vector<core::trading::VenueEvent>> binance_cancel_order(BinanceClient& client,
                                                                           const core::trading::Order& order);
// The order's state as the exchange has it now (GET, never a new request for the order).
BinanceResult<std::vector<core::trading::VenueEvent>> binance_query_order(BinanceClient& client,
                                                                          const core::trading::Order& order);

// The exchange's order type and status words ("STOP_MARKET", "PARTIALLY_FILLED") as the book's.
std::optional<core::trading::OrderKind> order_kind_of(std::string_view type);
std::optional<core::trading::OrderStatus> order_status_of(std::string_view status);
// The exchange's open orders (GET /fapi/v1/openOrders), a complete list: those placed elsewhere
// as held, the local ids of those this run placed that nothing executed of, and the exchange ids of rows that could not
// be read, each with the field that failed ("цена", "количество").
struct OpenOrders {
  std::vector<core::trading::venue_events::Held> elsewhere;
  std::set<uint32_t> own_unfilled;  // this run's, nothing of them executed
  std::vector<std::pair<std::string, std::string>> unread;
};
BinanceResult<OpenOrders> binance_open_orders(BinanceClient& client, const core::trading::AccountRef& account);

// The account's positions as the exchange has them (GET /fapi/v2/positionRisk), one snapshot
// per symbol, flat ones too.
BinanceResult<std::vector<core::trading::VenueEvent>> binance_positions(BinanceClient& client,
                                                                        const core::trading::AccountRef& account);
// The positions of a positionRisk answer, failing ("позиции не списком", "позиция {} не
// прочитана") for an answer that is not a list or holds a position whose amount cannot be read.
BinanceResult<std::vector<core::trading::VenueEvent>> position_risk_read(std::string_view body,
                                                                         const core::trading::AccountRef& account,
                                                                         uint64_t now);

}  // namespace korvid::adapters::binance
