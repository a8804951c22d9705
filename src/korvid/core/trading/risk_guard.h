// The risk guard: per account it follows the day's net result, its peak, the closed trades
// and the losing streak, and once a limit is hit keeps a block reason until the next UTC day.
// New orders of a blocked account are refused before any venue sees them; reduce-only orders
// always pass. The results come from the broker's trade rows on QUIK and from the book's own
// fills on Binance and demo, in the account's currency.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/core/trading/book.h"
#include "korvid/core/trading/position.h"
#include "korvid/settings/trading.h"

namespace korvid::core::trading {

struct RiskGuardLimits {
  std::optional<double> max_daily_loss{};
  std::optional<double> max_drawdown{};
  std::optional<double> max_loss_per_lot{};
  std::optional<uint32_t> max_daily_trades{};
  std::optional<uint32_t> max_losing_streak{};
  friend bool operator==(const RiskGuardLimits&, const RiskGuardLimits&) = default;
};

// Amounts kept only when finite and above 0, counts only when not 0.
RiskGuardLimits risk_guard_limits(const settings::TradingSettings& s);
bool risk_guard_limits_any(const RiskGuardLimits& l);

struct RiskGuardState {
  std::optional<std::string> reason{};  // present: the account is blocked
  uint64_t day = 0;                   // unix day number; 0: not started
  double day_start = 0;
  double current = 0;
  double peak = 0;
  uint32_t trades_today = 0;
  uint32_t losing_streak = 0;
  friend bool operator==(const RiskGuardState&, const RiskGuardState&) = default;
};

// "₽" on QUIK, "USDT" elsewhere: the money the account's results are in.
std::string_view risk_currency(bool quik);

void risk_guard_day_roll(RiskGuardState& s, uint64_t now_s);
void risk_guard_check(RiskGuardState& s, const RiskGuardLimits& l, std::string_view currency);
void risk_guard_on_close(RiskGuardState& s, double result, double lots, const RiskGuardLimits& l, uint64_t now_s,
                         std::string_view currency);

using RiskAccountKey = std::pair<std::string, uint64_t>;  // account code, connection id

// The guard's maps, held by the trading state for the life of the UI loop.
struct RiskGuard {
  std::map<RiskAccountKey, RiskGuardState> guards;
  // The account's result as each symbol's step last saw it: a close is measured against its
  // own symbol's previous sum, whichever symbols were served before it in the tick.
  std::map<std::tuple<std::string, uint64_t, std::string>, double> symbol_results;
  std::map<std::tuple<std::string, uint64_t, std::string>, double> position_marks;  // last book quantity
  // account_symbol_result by (connection, account, symbol), valid for one account store version
  // and point value.
  struct CachedResult {
    uint64_t version = 0;
    double point_value = 0;
    std::optional<TradeSummary> result;
  };
  std::map<std::tuple<uint64_t, std::string, std::string>, CachedResult> result_cache;
};

// The money value of one price unit of one contract: step price / tick on FORTS, else the
// lot size (0 as 1); 0 without a market or with a poisoned store.
double contract_point_value(const Shared<MarketStore>& markets, const std::string& symbol);

// The account's FIFO result in one symbol from the broker's trade rows; none without rows
// or with a poisoned store. Cached by the store's version of the connection.
std::optional<TradeSummary> account_symbol_result(RiskGuard& guard, const Shared<AccountStore>& accounts,
                                                  const RiskAccountKey& key, const std::string& symbol,
                                                  double point_value);

// The account's net result over all symbols of its trade rows (QUIK); none when any symbol
// has no result, when no symbol counts, or with a poisoned store.
std::optional<double> risk_sum_from_trade_rows(RiskGuard& guard, const Shared<AccountStore>& accounts,
                                               const Shared<MarketStore>& markets, const RiskAccountKey& key);
// The account's net result from the book's own fills (Binance, demo): realized x point value
// minus fees over its positions; none when it holds no position yet.
std::optional<double> risk_sum_from_book(const TradingBook& book, const RiskAccountKey& key);

// The risk step of the trading pump for one account and symbol: `sum` the account's result
// (none when unknown), `position` the book's quantity of (account, symbol) now.
void risk_guard_step(RiskGuard& guard, const RiskAccountKey& key, const std::string& symbol,
                     std::optional<double> sum, double position, const RiskGuardLimits& limits, uint64_t now_s,
                     std::string_view currency);

// "риск-менеджер: {reason}" for a new order of a blocked account; none for reduce-only ones.
std::optional<std::string> risk_guard_refusal(const RiskGuard& guard, const OrderRequest& request);

}  // namespace korvid::core::trading
