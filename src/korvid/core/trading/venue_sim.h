// The demo venue: fills orders itself against the market it is shown. Resting copies live in
// memory only and are lost at exit.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <vector>

#include "korvid/core/trading/venue.h"

namespace korvid::core::trading {

class SimVenue final : public Venue {
 public:
  std::string name() const override { return "sim"; }
  std::vector<VenueEvent> place(const Order& order, const OrderInstrument& instrument, uint64_t now) override;
  std::vector<VenueEvent> cancel(const Order& order, uint64_t now) override;
  std::vector<VenueEvent> cancel_all(const std::string& account, uint64_t connection_id, uint64_t now) override;
  // One pass over the resting copies of the instrument's symbol and connection only: the
  // quote of one market must never fill an order of another.
  std::vector<VenueEvent> poll(const OrderInstrument& instrument, uint64_t now) override;
  bool supports_stop_orders() const override { return true; }

  // From the trading settings before each use: slippage at most 100 %, fee rate at most 0.1,
  // either 0 when not a finite number of at least 0.
  void refresh_settings(double slippage_pct, double fee_rate);
  void set_marketable_limits(bool on) { marketable_limits_ = on; }
  double slippage_pct() const { return slippage_pct_; }
  double fee_rate() const { return fee_rate_; }
  const std::map<uint32_t, Order>& resting() const { return resting_; }

 private:
  // The resting copies of one (connection, symbol) by the price that makes them act: limit
  // prices of buys and sells, triggers of buy and sell stops. A copy whose price is missing or
  // not a number can never act and is in none.
  struct MarketCopies {
    std::multimap<double, uint32_t> buy_limits, sell_limits, buy_stops, sell_stops;
    size_t count = 0;
  };
  using MarketKey = std::pair<uint64_t, std::string>;
  std::multimap<double, uint32_t>* bucket_of(MarketCopies& m, const Order& o) const;
  void index(const Order& o);
  void unindex(const Order& o);
  void rest(Order&& order);
  void unrest(std::map<uint32_t, Order>::iterator it);
  // The ids the quote can act on, ascending.
  std::vector<uint32_t> candidates(const MarketCopies& m, const OrderInstrument& q) const;

  std::map<uint32_t, Order> resting_;
  std::map<MarketKey, MarketCopies> by_market_;
  double slippage_pct_ = 0;
  double fee_rate_ = 0;
  bool marketable_limits_ = false;
};

}  // namespace korvid::core::trading
