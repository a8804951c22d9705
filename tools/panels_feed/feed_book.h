// A BTCUSDT futures book that moves like a quiet live market, in the exchange's own texts: the
// REST depth snapshot, depth diffs chained by their update ids, top-20 partial books and trades.
// The feed program serves it to Korvid and the wire-to-screen benchmark drives its diffs.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace korvid::feed {

class FeedBook {
 public:
  // `levels` a side around 50000.0 at the exchange's 0.10 tick.
  explicit FeedBook(uint64_t seed = 7, int levels = 200);

  // GET /fapi/v1/depth: the whole book at the last update id.
  std::string snapshot_json() const;
  // A diff of `changes` levels near the touch (some emptied, the touch kept), now and then a
  // move of the touch by one tick; applied to the book.
  std::string next_diff(uint64_t event_ms, int changes);
  // A diff that changes no level (the deepest bid at its own quantity): a market standing still.
  std::string still_diff(uint64_t event_ms);
  // A diff setting one level; applied to the book. Quantity in thousandths.
  std::string set_level_diff(bool bid, int64_t price_ticks, uint32_t qty_milli, uint64_t event_ms);
  // The best 20 levels a side as the partial-book stream sends them.
  std::string partial_book_json(uint64_t event_ms) const;
  // A print at the touch, either side.
  std::string next_trade(uint64_t trade_ms);

  int64_t best_bid_ticks() const;
  int64_t best_ask_ticks() const;
  uint64_t last_update_id() const { return last_id_; }

 private:
  std::string diff_text(const std::map<int64_t, uint32_t>& bids, const std::map<int64_t, uint32_t>& asks,
                        uint64_t first, uint64_t event_ms);
  uint32_t random_qty();

  std::map<int64_t, uint32_t> bids_;  // price in ticks -> quantity in thousandths
  std::map<int64_t, uint32_t> asks_;
  uint64_t last_id_ = 1000;
  uint64_t trade_id_ = 1;
  uint64_t diffs_ = 0;
  std::mt19937_64 rng_;
};

// Trades at a steady rate on the feed's fixed tick: by tick n, rate × n × tick trades have gone
// out (counted from the start, so the rate does not drift).
class TradePace {
 public:
  TradePace(double per_second, double tick_seconds) : per_tick_(per_second * tick_seconds) {}
  // The trades of the next tick.
  int next_tick();

 private:
  double per_tick_;
  uint64_t ticks_ = 0;
  uint64_t sent_ = 0;
};

}  // namespace korvid::feed
