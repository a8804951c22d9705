// The demo venue: fills orders itself against the market it is shown. Resting copies live in
// memory only and are lost at exit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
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
  std::map<uint32_t, Order> resting_;  // by local id, so passes run in ascending id order
  double slippage_pct_ = 0;
  double fee_rate_ = 0;
  bool marketable_limits_ = false;
};

}  // namespace korvid::core::trading
