// The texts built from a panel's trading snapshot and the confirmation form's protection
// preview: rounding to the tick grid, the money check's boundary, the summaries and lines.
#include <gtest/gtest.h>

#include <cmath>

#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;

namespace {

// With a point value of 1 and a last price of 100, an order of N lots costs N × 100. A buy margin
// of 0 leaves the margin unset, which sends the check to that amount instead.
kt::PanelTradingView quik_view(double free, double buy_margin = 0) {
  kt::PanelTradingView v;
  v.point_value = 1;
  v.price = 100;
  v.funds = kt::MoneyLimit{"SUR", 1, free, 0, 0};
  if (buy_margin > 0) v.margin = kt::MarginPerLot{buy_margin, 0, 0};
  return v;
}

// The order kind follows from the price: none makes a market order, so the two cannot disagree.
tr::OrderRequest request(tr::OrderSide side, std::optional<double> price) {
  tr::OrderRequest r;
  r.side = side;
  r.price = price;
  r.quantity = 1;
  r.kind = price ? tr::OrderKind::Limit : tr::OrderKind::Market;
  return r;
}

// Both sides of the book stay empty, so a market order can be priced only from the last print, or
// not at all when that is missing too.
kt::DepthSnapshot depth(double tick, uint8_t decimals, std::optional<double> last = std::nullopt) {
  kt::DepthSnapshot d;
  d.tick_size = tick;
  d.price_decimals = decimals;
  d.last_price = last;
  return d;
}

}  // namespace

// The check returns a message when the money is short and nothing when the order may go, so
// EXPECT_FALSE means that the order passes.
TEST(PanelTexts, MoneyCheckBoundaryAndScope) {
  // 2 × 100 × 1 = 200 against 199.995 free: exactly free + 0.005 passes.
  EXPECT_FALSE(kt::quik_money_check(quik_view(199.995), tr::OrderSide::Buy, 2, std::nullopt, false));
  // One cent less than the passing case: 199.985 + 0.005 = 199.99, still under the 200 needed.
  auto short_by_a_cent = kt::quik_money_check(quik_view(199.985), tr::OrderSide::Buy, 2, std::nullopt, false);
  ASSERT_TRUE(short_by_a_cent);
  EXPECT_NE(short_by_a_cent->find("QUIK: не хватает сумма: нужно "), std::string::npos);
  // Margin per lot takes over from the amount; the given price wins over the last one.
  auto go = kt::quik_money_check(quik_view(100, 60), tr::OrderSide::Buy, 2, 1.0, false);
  // Two lots at 60 margin need 120 against 100 free. At the given price of 1 the amount would be
  // only 2, so this refusal can come from the margin alone.
  ASSERT_TRUE(go);
  EXPECT_NE(go->find("не хватает ГО"), std::string::npos);
  // The given price makes it 2 × 10 = 20, which fits into 100. At the last price it would be 200
  // and be refused.
  EXPECT_FALSE(kt::quik_money_check(quik_view(100), tr::OrderSide::Buy, 2, 10.0, false));
  // Never for sells, reduce-only, bad quantities or unknown funds.
  EXPECT_FALSE(kt::quik_money_check(quik_view(0), tr::OrderSide::Sell, 2, std::nullopt, false));
  // Zero free money would refuse an ordinary buy of this size, so passing here shows that the
  // reduce-only flag skips the check.
  EXPECT_FALSE(kt::quik_money_check(quik_view(0), tr::OrderSide::Buy, 2, std::nullopt, true));
  EXPECT_FALSE(kt::quik_money_check(quik_view(0), tr::OrderSide::Buy, NAN, std::nullopt, false));
  // Unknown funds are not the same as zero funds: with no money row there is nothing to compare,
  // and the order is let through.
  kt::PanelTradingView no_funds = quik_view(0);
  no_funds.funds.reset();
  EXPECT_FALSE(kt::quik_money_check(no_funds, tr::OrderSide::Buy, 2, std::nullopt, false));
}

// The tests set the last price apart from both the bid and the ask, so the result shows which of
// the three was used.
kt::DepthSnapshot book(double tick, uint8_t decimals, double ask, double bid, double last) {
  kt::DepthSnapshot d = depth(tick, decimals, last);
  d.asks = {{ask, 1}};
  d.bids = {{bid, 1}};
  return d;
}

// The preview is the book's own leg rule at the price the order would fill at.
TEST(PanelTexts, ProtectionPreviewOnTheTickGrid) {
  struct Case {
    const char* name;
    tr::OrderRequest request;
    st::ProtectionSpec spec;
    kt::DepthSnapshot depth;
    // No value means that no preview can be given, as when the tick or the starting price is
    // missing.
    std::optional<std::string> want;
  };
  // Stops round towards the entry: a buy at 100 with 1.3 % gives 98.7 and goes up to 99.00, a sell
  // gives 101.3 and goes down to 101.00. The market buy starts at the ask: 64250.1 × 0.98 =
  // 62965.098 becomes 62965.10. The market sell starts at the bid: 64249.9 × 1.02 = 65534.898
  // becomes 65534.80. Steps multiply the tick: 4 × 0.25 = 1 below 100. A stop of 80 % is cut to 50
  // %, so it stands at 50.00.
  const Case cases[] = {
      {"buy: stop up to the grid, exact take",
       request(tr::OrderSide::Buy, 100),
       {st::ProtectionUnit::Percent, 1.3, 2, 0, 0, 0},
       depth(0.5, 0),
       "Защита ≈ от цены исполнения: стоп 99.00, тейк 102.00"},
      {"sell: stop down to the grid",
       request(tr::OrderSide::Sell, 100),
       {st::ProtectionUnit::Percent, 1.3, 0, 0, 0, 0},
       depth(0.5, 1),
       "Защита ≈ от цены исполнения: стоп 101.00"},
      {"market order from the last print",
       request(tr::OrderSide::Buy, std::nullopt),
       {st::ProtectionUnit::Percent, 0, 3, 0, 0, 0},
       depth(0.01, 2, 50),
       "Защита ≈ от цены исполнения: тейк 51.50"},
      {"steps move by steps × tick",
       request(tr::OrderSide::Buy, 100),
       {st::ProtectionUnit::Steps, 4, 10, 0, 0, 0},
       depth(0.25, 2),
       "Защита ≈ от цены исполнения: стоп 99.00, тейк 102.50"},
      {"a market buy from the best ask it would take, not the last print",
       request(tr::OrderSide::Buy, std::nullopt),
       {st::ProtectionUnit::Percent, 2, 4, 0, 0, 0},
       book(0.1, 1, 64250.1, 64249.9, 64200),
       "Защита ≈ от цены исполнения: стоп 62965.10, тейк 66820.10"},
      {"a market sell from the best bid",
       request(tr::OrderSide::Sell, std::nullopt),
       {st::ProtectionUnit::Percent, 2, 0, 0, 0, 0},
       book(0.1, 1, 64250.1, 64249.9, 64200),
       "Защита ≈ от цены исполнения: стоп 65534.80"},
      {"a trailing stop alone starts at its distance, as the book arms it",
       request(tr::OrderSide::Buy, 100),
       {st::ProtectionUnit::Percent, 0, 0, 0, 1, 0},
       depth(0.5, 0),
       "Защита ≈ от цены исполнения: стоп 99.00"},
      {"a take of 0.15 % on a 0.01 tick",
       request(tr::OrderSide::Buy, 100),
       {st::ProtectionUnit::Percent, 0, 0.15, 0, 0, 0},
       depth(0.01, 2),
       "Защита ≈ от цены исполнения: тейк 100.15"},
      {"no print for a market order", request(tr::OrderSide::Buy, std::nullopt), {st::ProtectionUnit::Percent, 1, 1, 0, 0, 0}, depth(0.5, 0), std::nullopt},
      {"no tick", request(tr::OrderSide::Buy, 100), {st::ProtectionUnit::Percent, 1, 1, 0, 0, 0}, depth(0, 0), std::nullopt},
      {"percentages above 50 are capped", request(tr::OrderSide::Buy, 100), {st::ProtectionUnit::Percent, 80, 0, 0, 0, 0}, depth(1, 0), "Защита ≈ от цены исполнения: стоп 50.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are optionals, so a missing preview and a wrong text fail the same comparison.
    // Prices show two decimals in these cases whether price_decimals is 0, 1 or 2.
    EXPECT_EQ(kt::order_protection_text(c.spec, c.request, c.depth), c.want);
  }
}

TEST(PanelTexts, PositionLinesAndSummaries) {
  kt::PanelTradingView v;
  v.point_value = 10;
  // Quantity 2 at an average of 100, with 3 realized and 0.5 in fees. The last two are in price
  // points until the point value of 10 turns them into money, whereas the unrealized 40 is money
  // already.
  v.position = tr::Position{2, 100, 3, 0.5};
  v.unrealized = 40;
  v.qty_decimals = 0;
  v.price_decimals = 1;
  // Realized = 10 × (3 − 0.5) = 25; total 65.
  EXPECT_EQ(kt::position_pnl_line(v), "PnL +65.00 · реализ. +25.00 · нереализ. +40.00 · сборы +0.50");
  EXPECT_EQ(kt::position_pnl_short(v), "PnL +65.00");
  // A point value of 0 stands for an instrument whose specification has not come: the line then
  // stays in price points and says so, and a missing unrealized result is drawn as a dash.
  v.point_value = 0;
  v.unrealized.reset();
  EXPECT_NE(kt::position_pnl_line(v).find("нереализ. — · сборы +0.50 · в пунктах цены (спека не пришла)"),
            std::string::npos);

  v.order_count = 3;
  auto s = kt::position_summary_segments(v, 100.25, "вход", "+65.00");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->full.back(), (kt::SummarySegment{"3", 1}));
  // 100.25 is exact in binary, so cutting it to one decimal is a true tie, and it goes to the even
  // digit: 100.2, not 100.3.
  EXPECT_EQ(s->full[5], (kt::SummarySegment{"100.2", 1}));
  EXPECT_EQ(s->short_.size(), 2u);
  // A flat position with live orders leaves only the order count, the same in the full and the
  // short form.
  v.position.quantity = 0;
  s = kt::position_summary_segments(v, 0, "цена", "");
  ASSERT_TRUE(s);
  const std::vector<kt::SummarySegment> orders_only{{"заявок ", 0}, {"3", 1}};
  EXPECT_EQ(s->full, orders_only);
  EXPECT_EQ(s->short_, orders_only);
  v.order_count = 0;
  // With neither a position nor orders there is no summary at all, rather than an empty one.
  EXPECT_FALSE(kt::position_summary_segments(v, 0, "цена", ""));
  EXPECT_EQ(kt::flat_summary_segments("").full.back(), (kt::SummarySegment{"—", 1}));
}

TEST(PanelTexts, MarkersAnchorsAndMargin) {
  // The first argument picks the label: 1 gives SL, 2 gives TP and 3 the bare price. Only the bare
  // price is followed by the result; the 5 passed along with TP is not shown.
  EXPECT_EQ(kt::order_tp_sl_text(1, 2.5, 1, false, 0), "SL 2.5");
  EXPECT_EQ(kt::order_tp_sl_text(2, 3, 0, true, 5), "TP 3");
  EXPECT_EQ(kt::order_tp_sl_text(3, 3, 0, true, 5), "3 · +5.00");
  // A result that is not a number is left out instead of being printed.
  EXPECT_EQ(kt::order_tp_sl_text(3, 3, 0, true, NAN), "3");

  // Per unit divides by the size without its sign: 10 / 4 = 2.5 for a short of 4. Percent divides
  // by the entry cost: −10 / (2 × 50) = −10 %.
  EXPECT_EQ(kt::pnl_display_text(10, -4, 50, kt::PnlDisplayMode::PerUnit, 2), "2.5");
  EXPECT_EQ(kt::pnl_display_text(-10, 2, 50, kt::PnlDisplayMode::Percent, 2), "-10.00%");
  // With a quantity of 0 the entry cost is 0 and a percentage has no base, so the text is the one
  // the default mode gives.
  EXPECT_EQ(kt::pnl_display_text(10, 0, 50, kt::PnlDisplayMode::Percent, 2), kt::pnl_display_text(10, 0, 0, {}, 0));

  kt::PanelTradingView v;
  v.position = tr::Position{1, 95, 0, 0};
  v.stop_price = 90;
  v.take_price = 110;
  auto row = [](double price) {
    kt::SnapshotOrderRow r;
    r.price = price;
    return r;
  };
  kt::SnapshotOrderRow stop;
  stop.kind = tr::OrderKind::StopMarket;
  stop.trigger = 90;
  v.orders = {row(110), stop, row(97), row(-1)};

  EXPECT_FALSE(kt::margin_line(v));
  // A buy margin of 0 is unknown and is left out of the line. The position part uses this struct's
  // own −2, not v.position: a short of 2 at the sell margin is 2 × 1500 = 3000.
  v.margin = kt::MarginPerLot{0, 1500, -2};
  v.qty_decimals = 0;
  EXPECT_EQ(kt::margin_line(v), "ГО продажа 1 500.00 ₽/контракт · позиция 2 → 3 000.00 ₽");
}

TEST(PanelTexts, ActionTitlesAndRealAccountNotice) {
  EXPECT_EQ(kt::order_action_title(kt::order_actions::Cancel{7}), "Снять заявку #7");
  EXPECT_EQ(kt::order_action_title(kt::order_actions::CancelSide{"a", 1, "X", tr::OrderSide::Sell}),
            "Снять все продажи");
  // The fields go in as price, quantity and id, while the title puts the quantity before the
  // price.
  EXPECT_EQ(kt::order_action_title(kt::order_actions::Modify{101.5, 2, 9}), "Заменить заявку #9: 2 × 101.5");
  auto c = st::default_connection_entry(st::ConnectionKind::Binance, st::ConnectionMarket::Futures);
  // Without a key pair no order can reach the exchange, so there is nothing to warn about.
  EXPECT_FALSE(kt::real_account_notice(c));
  c.api_key = "k";
  c.api_secret = "s";
  EXPECT_EQ(kt::real_account_notice(c), "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт на биржу, снимут с реального баланса");
  EXPECT_FALSE(kt::real_account_notice(st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures)));
  c.api_secret = "   ";  // a key pair of white space is no key pair
  EXPECT_FALSE(kt::real_account_notice(c));
  // The valid pair is put back so that the next refusal is due to the spot market alone.
  c.api_secret = "s";
  c.market = st::ConnectionMarket::Spot;  // spot orders are refused before they are confirmed
  EXPECT_FALSE(kt::real_account_notice(c));
  // The market is still Spot here and the notice appears all the same: the spot rule belongs to
  // Binance connections only.
  c.kind = st::ConnectionKind::Quik;
  EXPECT_EQ(kt::real_account_notice(c), "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт брокеру через QUIK и будет исполнена на бирже");
}
