// The order desk of the fake futures exchange: it takes orders at the exchange's minimum notional,
// keeps the ones it took (resting: the feed fills nothing), cancels and looks them up, lists its
// open orders and the account's positions, hands out the user stream's key, and answers for an
// order it does not hold as the exchange does. It may start holding what was traded elsewhere
// before the program started. Each request is printed on a line of its own, so a journey sees
// what reached the exchange. It counts the request weight of the last minute as the exchange
// does: past 2400 it answers 429 with the seconds to wait, and a request within that pause is
// answered 418 with a two-minute ban.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_binance.h"

namespace korvid::feed {

class OrderDesk {
 public:
  // POST, DELETE and GET /fapi/v1/order; GET /fapi/v1/openOrders and /fapi/v2/positionRisk;
  // the listenKey calls.
  test::FakeResponse answer(const test::FakeRequest& req);
  // What another program left before the start: a BTCUSDT long of 0.010 at 49500.0, a limit buy
  // of 0.010 at 49000.0 (exchange id 1) and a stop-market sell of 0.010 at 48000.0 (id 2), then
  // `more` limit buys of 0.010 a tick apart below 45000.0 (ids 3 on).
  void hold_from_elsewhere(size_t more = 0);
  // What an earlier run of the program left before the start: a BTCUSDT long of 0.002 at
  // 49500.0 protected by two reduce-only sells with client ids `tag` + "-2" and `tag` + "-3": a
  // stop-market at 48000.0 (exchange id 1) and a limit at 52000.0 (id 2).
  void hold_own_legs(const std::string& tag);
  // The held order fills whole at its price (a stop at its trigger), as trade `trade_id`: it
  // leaves the book, the position moves, and the user stream's two messages come back (the
  // order's update, then the account's); none when it is not held.
  std::vector<std::string> fill(uint64_t order_id, uint64_t trade_id);
  // Every order held dropped, as if cancelled elsewhere while the user stream was down; how many.
  size_t forget_all();
  // The clock the weight is counted on (the steady clock unless a test moves its own).
  void use_clock(std::function<std::chrono::steady_clock::time_point()> now);
  // The most weight seen in one minute, and how many answers were 429 or 418.
  uint32_t peak_weight();
  size_t throttled();

 private:
  // The limit's answer to a request of `weight` now, if it refuses it.
  std::optional<test::FakeResponse> over_limit(uint32_t weight);
  test::FakeResponse answer_within_limit(const test::FakeRequest& req);
  struct Held {
    uint64_t order_id;
    std::string client_id, symbol, side, type, quantity, price, time_in_force;
    std::string stop_price = "0";
    bool reduce_only = false;
  };
  struct Position {
    std::string amount, entry;
  };
  test::FakeResponse open_orders();
  test::FakeResponse positions();
  static std::string order_json(const Held& h, std::string_view status);
  test::FakeResponse place(const test::FakeRequest& req);
  // The held order the request names by orderId, else by origClientOrderId.
  std::map<uint64_t, Held>::iterator find(const test::FakeRequest& req);

  std::mutex mutex_;
  std::map<uint64_t, Held> held_;  // by orderId; guarded by mutex_
  std::map<std::string, Position> positions_;  // by symbol; guarded by mutex_
  uint64_t next_id_ = 1;           // guarded by mutex_
  std::function<std::chrono::steady_clock::time_point()> now_ = [] { return std::chrono::steady_clock::now(); };
  std::deque<std::pair<std::chrono::steady_clock::time_point, uint32_t>> spent_;  // guarded by mutex_
  uint32_t spent_sum_ = 0, peak_ = 0;                                            // guarded by mutex_
  std::chrono::steady_clock::time_point paused_until_{}, banned_until_{};         // guarded by mutex_
  size_t throttled_ = 0;                                                          // guarded by mutex_
};

}  // namespace korvid::feed
