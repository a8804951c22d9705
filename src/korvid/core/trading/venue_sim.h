// The demo venue: fills orders itself against the market it is shown and, as an exchange
// does, refuses an order whose margin the account's money cannot carry. Resting copies and the
// accounts' positions live in memory only and are lost at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/trading/venue.h"

namespace korvid::core::trading {

// The demo's leverage: a Binance USD-M contract 20 (the exchange's default for a new account),
// every other instrument 1.
inline constexpr double kDemoLeverageUsdM = 20;
double sim_leverage(const OrderInstrument& instrument);

// A demo connection's virtual money: its balance and the currency it is counted in.
struct SimBalance {
  double balance = 0;
  std::string currency;
};
// None: the connection has no demo money to check (every order goes through).
using SimBalanceSource = std::function<std::optional<SimBalance>(uint64_t connection_id)>;

// One account's money as the demo venue counts it: the balance with the realised results and
// fees of its fills, the open results at the last prices it saw, and the margin its positions
// and resting orders hold.
struct SimFunds {
  double equity = 0;  // balance + realised - fees + unrealised
  double used = 0;    // margin of the positions and the resting orders
  double free() const { return equity - used; }
  std::string currency;
};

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

  void set_balance_source(SimBalanceSource source) { balance_of_ = std::move(source); }
  // None when the source knows no money for the connection.
  std::optional<SimFunds> funds(const std::string& account, uint64_t connection_id) const;
  // The margin a new order needs: its part that opens or adds to a position, at its price (a
  // market order's at the best opposite price, else the last), over the leverage. 0 for
  // reduce-only orders and orders without a price.
  double margin_needed(const Order& order, const OrderInstrument& instrument) const;
  // The margin its part that closes the account's position frees (what `funds` counts that
  // part at); 0 for an order that only opens or adds.
  double margin_freed(const Order& order) const;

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

  // A position the venue's fills built, with what its margin and result are counted at.
  struct Holding {
    Position position;
    double mark = 0;  // the last price seen, else the last fill's
    double point_value = 1;
    double leverage = 1;
  };
  using AccountKey = std::pair<uint64_t, std::string>;  // connection, account
  const Holding* holding_of(const Order& order) const;
  double closing_quantity(const Order& order) const;
  // The events from `from` on that fill `order` move its account's holding.
  void book_fills(const Order& order, const OrderInstrument& instrument, const std::vector<VenueEvent>& events,
                  size_t from);
  void mark(const OrderInstrument& instrument);
  std::optional<std::string> funds_refusal(const Order& order, const OrderInstrument& instrument) const;

  std::map<uint32_t, Order> resting_;
  std::map<MarketKey, MarketCopies> by_market_;
  std::map<AccountKey, std::map<std::string, Holding>> holdings_;
  std::map<uint32_t, double> reserve_;  // the margin a resting copy held when placed, by id
  SimBalanceSource balance_of_;
  double slippage_pct_ = 0;
  double fee_rate_ = 0;
  bool marketable_limits_ = false;
};

}  // namespace korvid::core::trading
