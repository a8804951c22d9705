/*
 * Builds the Russian lines a trader reads from a panel's snapshot, an order, an action or a
 * connection. The money results start in view_realized_pnl, which prefers the broker's figure to
 * the book's; view_total_pnl adds the open part, and the PnL lines format that sum. Functions that
 * return an optional use none for "nothing to show". The text of quik_money_check also decides
 * something: order submission refuses a buy when there is one. The functions at the end serve the
 * order list and the confirmation form: the action, its destination and the expected protection
 * levels.
 */
#include "korvid/trading/panel_texts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/trading/book.h"
#include "korvid/core/trading/protection_levels.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::trading {

namespace {
// Comparing with zero alone would let infinity through, and the formulas below divide and multiply
// by these values.
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }
// An unknown point value (0) counts as 1, so a result then comes out in price points instead of
// money; position_pnl_line says so in its text.
double effective_point_value(const PanelTradingView& v) { return v.point_value > 0 ? v.point_value : 1.0; }
// The broker's fees win only when above zero; a broker result with zero fees falls back to what
// the book counted.
double shown_fees(const PanelTradingView& v) {
  if (v.broker_result && v.broker_result->fees > 0) return v.broker_result->fees;
  return v.position.fees;
}
}  // namespace

// A non-finite result drops out of the position marker, which then shows the quantity alone.
std::string order_tp_sl_text(uint8_t role, double quantity, uint8_t qty_decimals, bool show_pnl, double pnl) {
  const std::string q = tr::format_number_fixed(quantity, qty_decimals);
  switch (role) {
    case 0: return q;
    case 1: return "SL " + q;
    case 2: return "TP " + q;
    default:
      if (show_pnl && std::isfinite(pnl)) return q + " · " + texts::format_signed_amount(pnl);
      return q;
  }
}

// The broker's net result is taken as it is, with no further scaling or fees. The book's own
// figures are in points: realized 25, fees 1.5 and point value 10 give 10 × 23.5 = 235.
double view_realized_pnl(const PanelTradingView& v) {
  if (v.broker_result) return v.broker_result->net_result;
  return effective_point_value(v) * (v.position.realized - v.position.fees);
}

// Without an unrealized figure the total equals the realized result; position_pnl_line marks that
// gap with a dash.
double view_total_pnl(const PanelTradingView& v) { return view_realized_pnl(v) + v.unrealized.value_or(0); }

// None when flat, even if the day has a realized result; position_pnl_line still shows that one.
std::optional<std::string> position_pnl_short(const PanelTradingView& v) {
  if (v.position.quantity == 0) return std::nullopt;
  return "PnL " + texts::format_signed_amount(view_total_pnl(v));
}

std::string position_pnl_line(const PanelTradingView& v) {
  std::string out = "PnL " + texts::format_signed_amount(view_total_pnl(v)) + " · реализ. " +
                    texts::format_signed_amount(view_realized_pnl(v)) + " · нереализ. " +
                    (v.unrealized ? texts::format_signed_amount(*v.unrealized) : std::string("—"));
  if (const double fees = shown_fees(v); fees > 0) out += " · сборы " + texts::format_signed_amount(fees);
  if (!positive_finite(v.point_value)) out += " · в пунктах цены (спека не пришла)";
  return out;
}

// A result of 150 on a quantity of -3 entered at 100 reads as 50 per unit, or 150 / (3 × 100) =
// "+50.00%". The quantity counts by size, so the sign stays that of the result and a losing short
// shows a minus.
std::string pnl_display_text(double pnl, double quantity, double entry_price, PnlDisplayMode mode,
                             uint8_t price_decimals) {
  // These conditions keep the division below from a zero or non-finite quantity. A percentage
  // without a usable entry price also falls through to the money text.
  if (std::isfinite(quantity) && mode != PnlDisplayMode::Money && quantity != 0 && std::isfinite(pnl)) {
    if (mode == PnlDisplayMode::PerUnit) return tr::format_decimal_trimmed(pnl / std::fabs(quantity), price_decimals);
    if (mode == PnlDisplayMode::Percent && positive_finite(entry_price))
      return fmt::format("{:+.2f}%", pnl / (std::fabs(quantity) * entry_price) * 100);
  }
  return texts::format_signed_amount(pnl);
}

// None only when there is neither a position nor an order. The PnL text comes ready from the
// caller, so the mode chosen through pnl_display_text carries over into the summary.
std::optional<PositionSummary> position_summary_segments(const PanelTradingView& v, double price,
                                                         std::string_view price_label, std::string_view pnl_text) {
  const size_t n = v.order_count;
  if (v.position.quantity == 0 && n == 0) return std::nullopt;
  const std::string count = std::to_string(n);
  PositionSummary s;
  // With orders but no position there is no PnL to shorten, so all three widths hold the same two
  // segments.
  if (v.position.quantity == 0) {
    s.full = s.medium = s.short_ = {{"заявок ", 0}, {count, 1}};
    return s;
  }
  const std::string pnl(pnl_text);
  s.full = {{"Позиция ", 0},
            {tr::format_number_fixed(v.position.quantity, v.qty_decimals), 1},
            {" · ", 0},
            {std::string(price_label), 0},
            {" ", 0},
            {tr::format_decimal_trimmed(price, v.price_decimals), 1},
            {" · PnL ", 0},
            {pnl, 2}};
  s.medium = {{"PnL ", 0}, {pnl, 2}};
  s.short_ = {{"PnL ", 0}, {pnl, 2}};
  // The order count joins the two wider forms; the short one keeps the PnL alone.
  if (n > 0) {
    s.full.insert(s.full.end(), {{" · ", 0}, {"заявок ", 0}, {count, 1}});
    s.medium.insert(s.medium.end(), {{" · заявок ", 0}, {count, 1}});
  }
  return s;
}

// The flat line is built even with nothing to report: an empty volume text becomes a dash, and the
// zeros are fixed text.
PositionSummary flat_summary_segments(std::string_view volume_text) {
  const std::string vol = volume_text.empty() ? "—" : std::string(volume_text);
  PositionSummary s;
  s.full = {{"Позиция ", 0}, {"0", 1}, {" · PnL ", 0}, {"0.00", 2}, {" · объём ", 0}, {vol, 1}};
  s.medium = {{"PnL ", 0}, {"0.00", 2}, {" · объём ", 0}, {vol, 1}};
  s.short_ = {{"PnL ", 0}, {"0.00", 2}};
  return s;
}

std::optional<std::string> stale_line(const PanelTradingView& v) {
  if (!v.stale) return std::nullopt;
  return "Может быть устаревшим — " + *v.stale;
}

std::optional<std::string> unmanaged_legs_line(const PanelTradingView& v) {
  if (v.unmanaged_legs.empty()) return std::nullopt;
  const std::string ids = tr::order_id_list(v.unmanaged_legs);
  // The flat case comes first because it holds for QUIK and other venues alike: with no position
  // there is nothing these legs could protect.
  if (v.position.quantity == 0) return fmt::format("Позиции нет, а заявки {} прошлого запуска ещё на бирже", ids);
  // A QUIK stop is the program's own: the earlier run's went with it.
  if (v.quik) return fmt::format("Стопа нет, заявки {} прошлого запуска не ведутся как защита", ids);
  return fmt::format("Заявки {} прошлого запуска не ведутся как защита", ids);
}

// The buy margin leads; the sell margin stands in when the buy one is not a positive finite
// number. With neither there is no line, even if the broker reports a position.
std::optional<std::string> margin_line(const PanelTradingView& v) {
  if (!v.margin) return std::nullopt;
  const MarginPerLot& m = *v.margin;
  std::string out;
  if (positive_finite(m.buy))
    out = "ГО " + texts::format_amount_unsigned_plus(m.buy) + " ₽/контракт";
  else if (m.sell > 0)
    out = "ГО продажа " + texts::format_amount_unsigned_plus(m.sell) + " ₽/контракт";
  else
    return std::nullopt;
  // The position's margin uses the rate of its own side: -2 contracts at a sell margin of 6000
  // give 12000, whatever the buy rate in the first part of the line.
  if (m.venue_position != 0) {
    const double q = std::fabs(m.venue_position);
    out += " · позиция " + tr::format_number_fixed(q, v.qty_decimals) + " → " +
           texts::format_amount_unsigned_plus(q * (m.venue_position < 0 ? m.sell : m.buy)) + " ₽";
  }
  return out;
}

std::string money_limit_line(const PanelTradingView& v) {
  // A demo account has no broker: its line is the virtual balance.
  if (v.demo_balance)
    return "Демо-счёт: " + texts::format_money_usd(v.demo_balance->first, v.demo_balance->second) + " виртуально.";
  // Without a money row the line tells why, and the order of the tests matters: a QUIK account
  // waiting for data is named before the test for a missing account.
  if (!v.funds) {
    if (v.quik) return "Счёт: QUIK ещё не прислал снимок";
    if (!v.context) return "Счёт: не выбран";
    // Binance: its balance is not read into the panel.
    return v.can_trade ? "Счёт Binance: остаток средств здесь не показывается"
                       : "Счёт Binance: только данные рынка";
  }
  const MoneyLimit& f = *v.funds;
  return fmt::format("Счёт T{}: свободно {} {} · в заявках {} · позиций {}", f.limit_kind,
                     texts::format_signed_amount(f.free), texts::currency_symbol(f.currency), texts::format_signed_amount(f.locked), f.positions);
}

// Returns the refusal text, or none when the buy fits or cannot be judged. With a buy margin of
// 5000, 3 lots need 15000; without a margin, 2 lots at price 100 and point value 10 need 2000.
std::optional<std::string> quik_money_check(const PanelTradingView& v, tr::OrderSide side, double quantity,
                                            std::optional<double> price, bool reduce_only) {
  if (side != tr::OrderSide::Buy || reduce_only || !positive_finite(quantity)) return std::nullopt;
  double required = 0;
  std::string_view label;
  if (v.margin && positive_finite(v.margin->buy)) {
    required = quantity * v.margin->buy;
    label = "ГО";
  } else {
    // The order's own limit price comes first; a market order has none and is valued at the
    // panel's price.
    const std::optional<double> p = price ? price : v.price;
    if (!positive_finite(v.point_value) || !p) return std::nullopt;
    required = quantity * *p * v.point_value;
    label = "сумма";
  }
  // The 0.005 absorbs rounding, so a need of 15000 against exactly 15000 free passes and against
  // 14999 does not. Unknown or non-finite free money gives no refusal.
  if (!v.funds || !std::isfinite(v.funds->free) || required <= v.funds->free + 0.005) return std::nullopt;
  return fmt::format("QUIK: не хватает {}: нужно {} ₽, свободно {} ₽", label,
                     texts::format_amount_unsigned_plus(required), texts::format_amount_unsigned_plus(v.funds->free));
}

}  // namespace korvid::trading

namespace korvid::trading {

std::string open_order_row_text(const SnapshotOrderRow& o, uint8_t qty_decimals, uint8_t price_decimals) {
  // As the ladder writes the instrument's prices.
  std::string where = o.price ? texts::format_price(*o.price, price_decimals) : std::string("рынок");
  if (o.trigger) where += ", стоп " + texts::format_price(*o.trigger, price_decimals);
  if (o.elsewhere_id) where += " · извне, № биржи " + *o.elsewhere_id;
  // No answer came for it: it may be working, and it can be cancelled.
  const char* fate = o.status == tr::OrderStatus::Unknown ? " · состояние неизвестно" : "";
  return fmt::format("#{} {} {} × {}{}", o.local_id, o.side == tr::OrderSide::Buy ? "BUY" : "SELL",
                     tr::format_number_fixed(o.quantity, qty_decimals), where, fate);
}

// The final std::get assumes that what is left is a Place. A new kind of action needs its own
// branch above it, or std::get throws.
std::string order_action_title(const OrderAction& action) {
  using namespace order_actions;
  if (const auto* m = std::get_if<Modify>(&action))
    return fmt::format("Заменить заявку #{}: {} × {}", m->local_id, tr::format_number_fixed(m->quantity, 8),
                       m->price);
  if (const auto* c = std::get_if<Cancel>(&action)) return fmt::format("Снять заявку #{}", c->local_id);
  if (const auto* c = std::get_if<CancelSide>(&action))
    return c->side == tr::OrderSide::Buy ? "Снять все покупки" : "Снять все продажи";
  if (std::holds_alternative<CancelAll>(action)) return "Снять все заявки счёта";
  return tr::order_request_text(std::get<Place>(action).request);
}

// Keys made of spaces count as missing. A Binance entry on the spot market gets no warning, as
// does a demo one.
std::optional<std::string> real_account_notice(const settings::ConnectionSettings& c) {
  using settings::ConnectionKind;
  if (c.kind == ConnectionKind::Quik)
    return "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт брокеру через QUIK и будет исполнена на бирже";
  if (c.kind == ConnectionKind::Binance && c.market == settings::ConnectionMarket::Futures &&
      !utf8::trim(c.api_key).empty() && !utf8::trim(c.api_secret).empty())
    return "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт на биржу, снимут с реального баланса";
  return std::nullopt;
}

std::string order_venue_line(const settings::ConnectionSettings& c, std::string_view account_code) {
  const std::string code(utf8::trim(account_code));
  // An account without a code trades under a made-up one ("demo-1"): it is named by its name.
  const settings::Account* shown = nullptr;
  // Both sides are trimmed before comparing. There is no break, so among accounts sharing a code
  // the last one is shown; the fallback below takes the first account without a code.
  for (const auto& a : c.accounts)
    if (std::string_view(utf8::trim(a.code)) == code) shown = &a;
  if (!shown)
    for (const auto& a : c.accounts)
      if (utf8::trim(a.code).empty() && !shown) shown = &a;
  std::string account = code.empty() ? std::string("—") : code;
  // The code is added in brackets only when the account has one that differs from its name; a
  // made-up code is left out in favour of the name.
  if (shown && !utf8::trim(shown->name).empty()) {
    const std::string name(utf8::trim(shown->name));
    account = utf8::trim(shown->code).empty() || name == code ? name : fmt::format("{} ({})", name, code);
  }
  return fmt::format("Куда: {} · {}", utf8::trim(c.name), account);
}

// Works on a quantity of 1 and an empty position key, because only the price levels are read from
// the resulting legs.
std::optional<std::string> order_protection_text(const tr::ProtectionSpec& spec, const tr::OrderRequest& request,
                                                 const DepthSnapshot& depth) {
  const bool buy = request.side == tr::OrderSide::Buy;
  // The legs are set from the fill price: a limit's price, else what a market order takes (the
  // best opposite price, the last print without one).
  std::optional<double> ref = request.price;
  if (!ref) {
    const auto& opposite = buy ? depth.asks : depth.bids;
    ref = opposite.empty() ? depth.last_price : std::optional<double>(opposite.front().first);
  }
  // A depth snapshot of an unknown instrument has tick size 0, which ends here: levels cannot be
  // placed on a price grid without a step.
  if (!ref || !positive_finite(*ref) || !positive_finite(depth.tick_size)) return std::nullopt;
  // The legs the book arms, from the same routine.
  const tr::LegRequests legs = tr::protection_leg_requests(spec, tr::PositionKey{}, !buy, *ref, 1, depth.tick_size, 0);
  std::vector<std::string> lines;
  // The levels alone: the line must fit the form whole. Prices as the ladder writes them.
  if (legs.stop && legs.stop->stop) lines.push_back("стоп " + texts::format_price(*legs.stop->stop, depth.price_decimals));
  if (legs.take && legs.take->price) lines.push_back("тейк " + texts::format_price(*legs.take->price, depth.price_decimals));
  if (lines.empty()) return std::nullopt;
  std::string out = "Защита ≈ от цены исполнения: " + lines[0];
  if (lines.size() > 1) out += ", " + lines[1];
  return out;
}

}  // namespace korvid::trading
