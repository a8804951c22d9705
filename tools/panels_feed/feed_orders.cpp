/*
 * Answers order requests from an in-memory table of held orders and charges them against a
 * one-minute weight budget. answer() takes mutex_, lets over_limit() refuse or charge the request,
 * then hands it to answer_within_limit(), which reaches the handlers for placing, looking up,
 * cancelling and listing. Those private methods expect mutex_ to be held already and must not call
 * a public one, since the mutex is not recursive. Seeding, filling and forgetting change the same
 * tables directly and cost no weight.
 */
#include "feed_orders.h"

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace korvid::feed {

namespace {

using test::FakeRequest;
using test::FakeResponse;

// Wall-clock time for the stamps in messages; the weight window runs on now_ instead.
uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Flushed line by line, because stdout into a pipe or file is block-buffered and a reader would
// otherwise see the line late.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// How the request names its order, as printed: "orderId=7" or "origClientOrderId=...".
std::string named(const FakeRequest& req) {
  // orderId wins when both are sent, the same precedence as in find().
  if (auto id = req.param("orderId")) return "orderId=" + *id;
  if (auto id = req.param("origClientOrderId")) return "origClientOrderId=" + *id;
  return "-";
}

// The exchange's weight of a request: all symbols' open orders 40, one symbol's 1, positions 5.
uint32_t weight_of(const FakeRequest& req) {
  if (req.path == "/fapi/v1/openOrders") return req.param("symbol") ? 1 : 40;
  if (req.path == "/fapi/v2/positionRisk") return 5;
  return 1;
}

}  // namespace

// An empty result means the weight has been charged, so this runs once per request. A refused
// request adds nothing to the window.
std::optional<FakeResponse> OrderDesk::over_limit(uint32_t weight) {
  using std::chrono::seconds;
  const auto now = now_();
  // Entries are appended in time order, so only the front can have expired; one exactly 60 s old
  // is dropped. spent_sum_ must stay the sum of the weights in spent_.
  while (!spent_.empty() && spent_.front().first + std::chrono::minutes(1) <= now) {
    spent_sum_ -= spent_.front().second;
    spent_.pop_front();
  }
  const auto refuse = [&](int status, std::chrono::steady_clock::time_point until, const char* body) {
    ++throttled_;
    // The cast drops the fraction, so one second is added to keep the client from returning early:
    // 59.2 s left is sent as 60.
    const auto left = std::chrono::duration_cast<seconds>(until - now).count() + 1;
    say(fmt::format("throttled {} retry-after {}", status, left));
    FakeResponse r = FakeResponse::json(body, status);
    r.headers.emplace_back("Retry-After", std::to_string(left));
    return r;
  };
  // Each request during a ban moves its end to 120 s after that request: asked at 0 s and again at
  // 50 s, the ban lasts until 170 s.
  if (now < banned_until_ || now < paused_until_) {
    // Asking again within the pause: banned.
    banned_until_ = std::max(banned_until_, now + seconds(120));
    return refuse(418, banned_until_, R"({"code":-1003,"msg":"Way too many requests; IP banned."})");
  }
  // Reaching 2400 exactly is allowed: 2360 spent plus 40 passes, 2361 plus 40 does not.
  if (spent_sum_ + weight > 2400) {
    // Free again once the oldest requests leave the minute.
    uint32_t left = spent_sum_;
    auto until = now + std::chrono::minutes(1);
    // Drops the entries oldest first until the request would fit. With 40 spent at 0 s and 2360 at
    // 10 s, a request of 5 fits once the 40 has gone, so the pause ends at 60 s.
    for (const auto& [at, w] : spent_) {
      left -= w;
      if (left + weight <= 2400) {
        until = at + std::chrono::minutes(1);
        break;
      }
    }
    paused_until_ = until;
    return refuse(429, until, R"({"code":-1003,"msg":"Too many requests; current limit of IP is 2400 per minute."})");
  }
  spent_.emplace_back(now, weight);
  spent_sum_ += weight;
  peak_ = std::max(peak_, spent_sum_);
  return std::nullopt;
}

// The function is called while mutex_ is held, so it must not call back into the desk.
void OrderDesk::use_clock(std::function<std::chrono::steady_clock::time_point()> now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

uint32_t OrderDesk::peak_weight() {
  std::lock_guard lock(mutex_);
  return peak_;
}

size_t OrderDesk::throttled() {
  std::lock_guard lock(mutex_);
  return throttled_;
}

// The used-weight header is read after the charge and so includes this request; refusals carry
// Retry-After instead.
FakeResponse OrderDesk::answer(const FakeRequest& req) {
  std::lock_guard lock(mutex_);
  if (auto refused = over_limit(weight_of(req))) return *refused;
  FakeResponse r = answer_within_limit(req);
  r.headers.emplace_back("X-MBX-USED-WEIGHT-1M", std::to_string(spent_sum_));
  return r;
}

// The three fixed paths are matched before the method, so they answer whatever method is used.
FakeResponse OrderDesk::answer_within_limit(const FakeRequest& req) {
  if (req.path == "/fapi/v1/listenKey") return FakeResponse::json(R"({"listenKey":"feed"})");
  if (req.path == "/fapi/v1/openOrders") return open_orders();
  if (req.path == "/fapi/v2/positionRisk") return positions();
  if (req.method == "POST") return place(req);
  const bool cancel = req.method == "DELETE";
  if (!cancel && req.method != "GET") return FakeResponse::json(R"({"code":-1,"msg":"not served"})", 404);
  const char* what = cancel ? "cancel" : "query";
  if (!req.param("orderId") && !req.param("origClientOrderId")) {
    say(fmt::format("{} - -1102", what));
    return FakeResponse::json(
        R"({"code":-1102,"msg":"Param 'origClientOrderId' or 'orderId' must be sent, but both were empty/null!"})", 400);
  }
  auto it = find(req);
  if (it == held_.end()) {
    say(fmt::format("{} {} {}", what, named(req), cancel ? "-2011" : "-2013"));
    return cancel ? FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400)
                  : FakeResponse::json(R"({"code":-2013,"msg":"Order does not exist."})", 400);
  }
  // Copied because erase destroys the stored order while the answer still needs its fields.
  const Held h = it->second;
  const char* status = cancel ? "CANCELED" : "NEW";
  if (cancel) held_.erase(it);
  say(fmt::format("{} {} {}", what, named(req), status));
  return FakeResponse::json(order_json(h, status));
}

// Taken or refused by the exchange's minimum notional of 100 USDT.
FakeResponse OrderDesk::place(const FakeRequest& req) {
  // An order without a price is valued at 50000.0, so 0.002 is worth 100 and is accepted, while
  // 0.001 is worth 50 and is refused unless it is reduce-only.
  const double qty = std::strtod(req.param("quantity").value_or("0").c_str(), nullptr);
  const auto limit = req.param("price");
  const double price = limit ? std::strtod(limit->c_str(), nullptr) : 50000.0;
  const bool refused = qty * price < 100 && req.param("reduceOnly") != "true";
  const std::string line = fmt::format("order {} {} {} {}", req.param("side").value_or("?"),
                                       req.param("quantity").value_or("?"), limit.value_or("MARKET"),
                                       refused ? "refused" : "accepted");
  if (refused) {
    say(line);
    return FakeResponse::json(
        R"({"code":-4164,"msg":"Order's notional must be no smaller than 100 (unless you choose reduce only)."})",
        400);
  }
  // Taken only after the notional check, so a refused order uses up no id.
  const uint64_t id = next_id_++;
  // Filled by position, so the values must follow the member order of Held. Numbers stay as the
  // text the client sent and are echoed back unchanged.
  Held h{id,
         req.param("newClientOrderId").value_or(fmt::format("feed-{}", id)),
         req.param("symbol").value_or("BTCUSDT"),
         req.param("side").value_or("BUY"),
         req.param("type").value_or("LIMIT"),
         req.param("quantity").value_or("0"),
         limit.value_or("0"),
         req.param("timeInForce").value_or("GTC"),
         req.param("stopPrice").value_or("0"),
         req.param("reduceOnly") == "true"};
  held_.emplace(id, h);
  // The exchange's order id ends the line: a journey names the order's later requests by it.
  say(fmt::format("{} {}", line, id));
  return FakeResponse::json(order_json(h, "NEW"));
}

// The order as the exchange writes it in its answers; nothing of it executed.
std::string OrderDesk::order_json(const Held& h, std::string_view status) {
  // Doubled braces are literal braces to fmt, and the arguments must keep the order of the
  // placeholders; h.type is passed twice, for type and origType.
  return fmt::format(
      R"({{"orderId":{},"symbol":"{}","status":"{}","clientOrderId":"{}","price":"{}","avgPrice":"0.00",)"
      R"("origQty":"{}","executedQty":"0","cumQuote":"0","timeInForce":"{}","type":"{}","origType":"{}",)"
      R"("reduceOnly":{},"closePosition":false,"side":"{}","positionSide":"BOTH","stopPrice":"{}",)"
      R"("time":{},"updateTime":{}}})",
      h.order_id, h.symbol, status, h.client_id, h.price, h.quantity, h.time_in_force, h.type, h.type, h.reduce_only,
      h.side, h.stop_price, now_ms(), now_ms());
}

// Ids come from next_id_, so the ids promised in the header hold only when this is called on a
// fresh desk.
void OrderDesk::hold_from_elsewhere(size_t more) {
  std::lock_guard lock(mutex_);
  positions_["BTCUSDT"] = Position{"0.010", "49500.0"};
  held_.emplace(next_id_, Held{next_id_, "web_limit", "BTCUSDT", "BUY", "LIMIT", "0.010", "49000.0", "GTC", "0"});
  // Incremented in its own statement because the id is read twice in the call above, where
  // argument evaluation order is not fixed.
  ++next_id_;
  held_.emplace(next_id_, Held{next_id_, "web_stop", "BTCUSDT", "SELL", "STOP_MARKET", "0.010", "0", "GTC", "48000.0"});
  ++next_id_;
  for (size_t k = 0; k < more; ++k, ++next_id_) {
    // Computed from k rather than by repeated subtraction, so rounding errors do not add up; k = 3
    // gives 44999.7.
    const std::string price = fmt::format("{:.1f}", 45000.0 - 0.1 * static_cast<double>(k));
    held_.emplace(next_id_, Held{next_id_, fmt::format("web_{}", next_id_), "BTCUSDT", "BUY", "LIMIT", "0.010", price,
                                 "GTC", "0"});
  }
}

FakeResponse OrderDesk::open_orders() {
  std::string rows;
  // The map is ordered by id, so rows come out in ascending id; an empty table gives [].
  for (const auto& [id, h] : held_) rows += (rows.empty() ? "" : ",") + order_json(h, "NEW");
  say(fmt::format("open orders {}", held_.size()));
  return FakeResponse::json("[" + rows + "]");
}

FakeResponse OrderDesk::positions() {
  std::string rows;
  for (const auto& [symbol, p] : positions_)
    rows += fmt::format(R"({}{{"symbol":"{}","positionAmt":"{}","entryPrice":"{}","positionSide":"BOTH"}})",
                        rows.empty() ? "" : ",", symbol, p.amount, p.entry);
  say(fmt::format("positions {}", positions_.size()));
  return FakeResponse::json("[" + rows + "]");
}

// Without a symbol in the request, an order of any symbol matches; with one, a different symbol
// counts as not found.
std::map<uint64_t, OrderDesk::Held>::iterator OrderDesk::find(const FakeRequest& req) {
  const auto symbol = req.param("symbol");
  const auto same_symbol = [&](const Held& h) { return !symbol || *symbol == h.symbol; };
  if (auto id = req.param("orderId")) {
    // Text that is not a number parses to 0, which matches nothing because ids start at 1. A
    // failed orderId does not fall back to the client id.
    auto it = held_.find(std::strtoull(id->c_str(), nullptr, 10));
    return it != held_.end() && same_symbol(it->second) ? it : held_.end();
  }
  const auto client = req.param("origClientOrderId");
  // Client ids are not kept unique; the match with the lowest order id wins.
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (client && it->second.client_id == *client && same_symbol(it->second)) return it;
  return held_.end();
}

void OrderDesk::hold_own_legs(const std::string& tag) {
  std::lock_guard lock(mutex_);
  // Replaces any BTCUSDT position rather than adding to it: after hold_from_elsewhere() the amount
  // becomes 0.002, and the two legs take the next free ids.
  positions_["BTCUSDT"] = Position{"0.002", "49500.0"};
  held_.emplace(next_id_, Held{next_id_, tag + "-2", "BTCUSDT", "SELL", "STOP_MARKET", "0.002", "0", "GTC", "48000.0", true});
  ++next_id_;
  held_.emplace(next_id_, Held{next_id_, tag + "-3", "BTCUSDT", "SELL", "LIMIT", "0.002", "52000.0", "GTC", "0", true});
  ++next_id_;
}

// The messages are only returned; sending them on the user stream is up to the caller.
std::vector<std::string> OrderDesk::fill(uint64_t order_id, uint64_t trade_id) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(order_id);
  if (it == held_.end()) return {};
  const Held h = it->second;
  held_.erase(it);
  // A stop-market order seeded here has price "0", so its trigger price stands in as the fill
  // price.
  const std::string price = h.type == "LIMIT" ? h.price : h.stop_price;
  const double qty = std::strtod(h.quantity.c_str(), nullptr) * (h.side == "SELL" ? -1 : 1);
  // A reference into the table, so the new amount shows in positions() as well as in the message
  // below. A position closed to zero keeps its row, with amount 0.000 and entry 0.0.
  Position& p = positions_[h.symbol];
  const double before = std::strtod(p.amount.c_str(), nullptr);
  const double after = before + qty;
  p.amount = fmt::format("{:.3f}", after);
  // Compared with a tolerance because a sum of binary doubles can miss zero by a rounding error.
  if (std::abs(after) < 1e-12) p.entry = "0.0";
  // For 0.002 at 52000.0 the notional is 104 and the fee 0.0416, written as 0.04160000.
  const double fee = std::strtod(h.quantity.c_str(), nullptr) * std::strtod(price.c_str(), nullptr) * 0.0004;
  say(fmt::format("fill {} {}", order_id, price));
  const uint64_t t = now_ms();
  // One trade fills the whole order, so l and z both carry the full quantity, and L and ap the
  // same price.
  return {fmt::format(R"({{"e":"ORDER_TRADE_UPDATE","T":{},"o":{{"s":"{}","c":"{}","S":"{}","o":"{}","q":"{}","p":"{}",)"
                      R"("sp":"{}","R":{},"X":"FILLED","i":{},"l":"{}","L":"{}","z":"{}","ap":"{}","n":"{:.8f}",)"
                      R"("N":"USDT","t":{},"T":{}}}}})",
                      t, h.symbol, h.client_id, h.side, h.type, h.quantity, h.price, h.stop_price, h.reduce_only,
                      order_id, h.quantity, price, h.quantity, price, fee, trade_id, t),
          fmt::format(R"({{"e":"ACCOUNT_UPDATE","T":{},"a":{{"P":[{{"s":"{}","pa":"{}","ep":"{}"}}]}}}})", t, h.symbol,
                      p.amount, p.entry)};
}

// Positions, spent weight and next_id_ stay, so a forgotten id is not reused and asking for it
// gets the unknown-order answers.
size_t OrderDesk::forget_all() {
  std::lock_guard lock(mutex_);
  const size_t n = held_.size();
  held_.clear();
  return n;
}

}  // namespace korvid::feed
