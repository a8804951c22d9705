/*
 * Tracks the running result of each account and connection pair and refuses new orders once a loss
 * or trade limit is hit. A result sum comes from stored trade rows or from the trading book, and
 * risk_guard_step feeds it into the pair's state together with the symbol's position. The step
 * rolls the day, tests the limits and detects closed positions. The first breach is stored as a
 * reason text, which risk_guard_refusal then returns for orders that are not reduce-only, until a
 * day roll clears it.
 */
#include "korvid/core/trading/risk_guard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "korvid/core/sections.h"
#include "korvid/core/trading/position.h"

namespace korvid::core::trading {

namespace {

// Zero, negative and non-finite settings mean no limit. Dropping them here lets the checks compare
// without further tests.
std::optional<double> amount(const std::optional<double>& v) {
  if (v && std::isfinite(*v) && *v > 0) return v;
  return std::nullopt;
}
// A zero must not survive as a limit: trades_today >= 0 is true at once and would block the
// account before its first trade.
std::optional<uint32_t> count(const std::optional<uint32_t>& v) {
  if (v && *v != 0) return v;
  return std::nullopt;
}

// Saturates, because wrapping to 0 would lift a count limit already reached.
uint32_t bump(uint32_t v) { return v == std::numeric_limits<uint32_t>::max() ? v : v + 1; }

std::string trimmed(std::string_view s) {
  const char* ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

}  // namespace

RiskGuardLimits risk_guard_limits(const settings::TradingSettings& s) {
  return {amount(s.max_daily_loss), amount(s.max_drawdown), amount(s.max_loss_per_lot), count(s.max_daily_trades),
          count(s.max_losing_streak)};
}

bool risk_guard_limits_any(const RiskGuardLimits& l) {
  return l.max_daily_loss || l.max_drawdown || l.max_loss_per_lot || l.max_daily_trades || l.max_losing_streak;
}

std::string_view risk_currency(bool quik) { return quik ? "₽" : "USDT"; }

void risk_guard_day_roll(RiskGuardState& s, uint64_t now_s) {
  const uint64_t today = now_s / 86400;
  if (today == s.day) return;
  // The first call only records the day. Later rolls restart the loss and drawdown baselines from
  // the last known sum, since the sum itself is cumulative and does not reset at midnight.
  if (s.day != 0) {
    s.day_start = s.peak = s.current;
    s.trades_today = s.losing_streak = 0;
    s.reason.reset();
  }
  s.day = today;
}

void risk_guard_check(RiskGuardState& s, const RiskGuardLimits& l, std::string_view cur) {
  // Keeps the first reason found, so later sums, even recovered ones, neither replace nor clear
  // it.
  if (s.reason) return;
  if (l.max_daily_loss) {
    double loss = std::max(s.day_start - s.current, 0.0);
    // Money limits trip only when exceeded, while the count limits below trip on being reached:
    // with a limit of 3, the third closed trade sets the reason.
    if (loss > *l.max_daily_loss) {
      s.reason = fmt::format("дневной убыток {:.2f} {} (предел {:.2f} {})", loss, cur, *l.max_daily_loss, cur);
      return;
    }
  }
  if (l.max_drawdown) {
    double dd = std::max(s.peak - s.current, 0.0);
    if (dd > *l.max_drawdown) {
      s.reason = fmt::format("просадка от пика {:.2f} {} (предел {:.2f} {})", dd, cur, *l.max_drawdown, cur);
      return;
    }
  }
  if (l.max_daily_trades && s.trades_today >= *l.max_daily_trades) {
    s.reason = fmt::format("сделок за день {} (предел {})", s.trades_today, *l.max_daily_trades);
    return;
  }
  if (l.max_losing_streak && s.losing_streak >= *l.max_losing_streak) {
    s.reason = fmt::format("убыточных подряд {} (предел {})", s.losing_streak, *l.max_losing_streak);
  }
}

void risk_guard_on_close(RiskGuardState& s, double result, double lots, const RiskGuardLimits& l, uint64_t now_s,
                         std::string_view cur) {
  risk_guard_day_roll(s, now_s);
  s.trades_today = bump(s.trades_today);
  // A result of exactly 0 ends the streak just as a profit does.
  s.losing_streak = result < 0 ? bump(s.losing_streak) : 0;
  // Tested here because only a close knows its lots: -300 over 2 lots is -150 per lot, which
  // breaches a limit of 100. Unlike risk_guard_check, this overwrites a reason already set.
  if (l.max_loss_per_lot && lots > 0 && std::isfinite(result) && result / lots < -*l.max_loss_per_lot) {
    s.reason = fmt::format("убыток на лот {:.2f} {} (предел {:.2f} {})", -(result / lots), cur, *l.max_loss_per_lot, cur);
  }
  risk_guard_check(s, l, cur);
}

// Money per one point of price for one contract. Returns 0 when the store is poisoned or the
// symbol is unknown, which risk_sum_from_trade_rows takes as a signal to skip the symbol.
double contract_point_value(const Shared<MarketStore>& markets, const std::string& symbol) {
  auto guard = markets.read();
  if (guard.poisoned()) return 0;
  const MarketState* m = market_store_resolve(*guard, symbol);
  if (!m) return 0;
  auto section = market_section_of_class(m->class_code);
  // A step price of 10 on a tick of 5 makes each point worth 2. Other markets, or futures lacking
  // these fields, use the lot size, with 0 counted as 1.
  if (section && *section == "ФОРТС" && m->step_price > 0 && m->tick_size > 0) return m->step_price / m->tick_size;
  return m->lot == 0 ? 1.0 : static_cast<double>(m->lot);
}

namespace {

// The connection's trade rows of the account (trimmed code), read under the lock.
template <class Fn>
bool with_account_trades(const Shared<AccountStore>& accounts, const RiskAccountKey& key, Fn&& fn) {
  auto guard = accounts.read();
  // False means the store could not be read. An absent account still calls fn, with null rows, and
  // returns true. The rows pointer must not outlive fn, as the lock is released on return.
  if (guard.poisoned()) return false;
  auto it = guard->accounts.find(key.second);
  if (it == guard->accounts.end()) {
    fn(nullptr, 0);
    return true;
  }
  fn(&it->second.trades, it->second.version);
  return true;
}

}  // namespace

std::optional<TradeSummary> account_symbol_result(RiskGuard& guard, const Shared<AccountStore>& accounts,
                                                  const RiskAccountKey& key, const std::string& symbol,
                                                  double point_value) {
  std::optional<TradeSummary> out;
  bool read = with_account_trades(accounts, key, [&](const std::vector<TradeRow>* rows, uint64_t version) {
    auto ck = std::make_tuple(key.second, key.first, symbol);
    auto hit = guard.result_cache.find(ck);
    // A cached result is reused only for the same store version and point value. Version 0, also
    // passed for an absent account, is recomputed on each call.
    if (hit != guard.result_cache.end() && version != 0 && hit->second.version == version &&
        hit->second.point_value == point_value) {
      out = hit->second.result;
      return;
    }
    std::vector<std::pair<uint64_t, FifoTrade>> fills;
    if (rows) {
      for (auto& r : *rows) {
        if (trimmed(r.account) != key.first || r.sec != symbol) continue;
        fills.push_back({r.unix_ts, FifoTrade{r.qty, r.price, r.clearing + r.exchange + r.tech_center,
                                              (r.flags & 4) ? OrderSide::Sell : OrderSide::Buy}});
      }
    }
    // FIFO matching depends on fill order, so fills sharing a timestamp must keep the order of the
    // stored rows.
    std::stable_sort(fills.begin(), fills.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<FifoTrade> trades;
    for (auto& f : fills) trades.push_back(f.second);
    out = fills_fifo_summary(trades, point_value);
    guard.result_cache[ck] = {version, point_value, out};
  });
  if (!read) return std::nullopt;
  return out;
}

std::optional<double> risk_sum_from_trade_rows(RiskGuard& guard, const Shared<AccountStore>& accounts,
                                               const Shared<MarketStore>& markets, const RiskAccountKey& key) {
  std::vector<std::string> symbols;
  // Symbols are copied out first so that the lock is released before account_symbol_result takes
  // it again.
  bool read = with_account_trades(accounts, key, [&](const std::vector<TradeRow>* rows, uint64_t) {
    if (!rows) return;
    std::set<std::string> seen;
    for (auto& r : *rows) {
      if (trimmed(r.account) == key.first && seen.insert(r.sec).second) symbols.push_back(r.sec);
    }
  });
  if (!read) return std::nullopt;
  double sum = 0;
  bool any = false;
  for (auto& sym : symbols) {
    double pv = contract_point_value(markets, sym);
    if (!(pv > 0)) continue;
    auto r = account_symbol_result(guard, accounts, key, sym, pv);
    // A symbol without a result voids the whole sum, because a partial total would look like a
    // sudden profit or loss to the guard.
    if (!r) return std::nullopt;
    sum += r->net_result;
    any = true;
  }
  if (!any) return std::nullopt;
  return sum;
}

std::optional<double> risk_sum_from_book(const TradingBook& book, const RiskAccountKey& key) {
  double sum = 0;
  bool any = false;
  // Relies on the map order keeping one account and connection pair contiguous, so the loop can
  // stop at the first foreign key.
  for (auto it = book.positions.lower_bound(PositionKey{key.first, key.second, ""});
       it != book.positions.end() && it->first.account == key.first && it->first.connection_id == key.second; ++it) {
    // Realized is scaled from points to money; fees are subtracted unscaled.
    sum += it->second.realized * book_point_value(book, it->first.symbol) - it->second.fees;
    any = true;
  }
  // No positions gives none rather than 0, so the guard does not take missing data for a flat
  // result.
  if (!any) return std::nullopt;
  return sum;
}

void risk_guard_step(RiskGuard& guard, const RiskAccountKey& key, const std::string& symbol,
                     std::optional<double> sum, double position, const RiskGuardLimits& limits, uint64_t now_s,
                     std::string_view currency) {
  auto mk = std::make_tuple(key.first, key.second, symbol);
  auto mark = guard.position_marks.find(mk);
  // On first sight of a symbol the previous position equals the current one, so a position that is
  // already flat is not reported as a close.
  const double p = mark == guard.position_marks.end() ? position : mark->second;
  guard.position_marks[mk] = position;
  // Only a move to zero counts as a close; going straight from 2 to -1 does not.
  const bool closed = std::fabs(p) > 1e-12 && std::fabs(position) <= 1e-12;
  if (sum) {
    auto prev = guard.symbol_results.find(mk);
    const double r = prev == guard.symbol_results.end() ? *sum : prev->second;
    RiskGuardState& st = guard.guards[key];
    if (std::isfinite(*sum)) {
      // Must run before current changes: if yesterday ended at 1000 and today's first sum is 900,
      // day_start becomes 1000 and the daily loss is 100. Rolled afterwards, that loss would
      // vanish into the baseline.
      risk_guard_day_roll(st, now_s);
      st.current = *sum;
      if (*sum > st.peak) st.peak = *sum;
      risk_guard_check(st, limits, currency);
    }
    // The trade's result is the change in sum since this symbol's previous step: 500 then 380
    // gives -120, or -60 per lot for a position of 2.
    if (closed) risk_guard_on_close(st, *sum - r, std::fabs(p), limits, now_s, currency);
    guard.symbol_results[mk] = *sum;
  } else if (closed) {
    // Without a sum the close still counts towards the daily trades, with a result of 0.
    risk_guard_on_close(guard.guards[key], 0, std::fabs(p), limits, now_s, currency);
  }
}

std::optional<std::string> risk_guard_refusal(const RiskGuard& guard, const OrderRequest& request) {
  // Reduce-only orders pass even when the guard has tripped, so open positions can still be
  // closed.
  if (request.reduce_only) return std::nullopt;
  auto it = guard.guards.find({request.account, request.connection_id});
  if (it == guard.guards.end() || !it->second.reason) return std::nullopt;
  return "риск-менеджер: " + *it->second.reason;
}

}  // namespace korvid::core::trading
