/*
 * Runs the text helpers for trading through tables of input and expected output: numbers to text
 * and back, order-check codes to Russian reasons, and a request to one readable line. The last
 * test builds a limit request priced from the best bid or ask. The tests share no state, but the
 * one for request texts edits a single request step by step, so its expectations depend on the
 * lines before them.
 */
#include "korvid/core/trading/trading_texts.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvid::core::trading {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TradingNumberTexts, FixedAndTrimmed) {
  // Both functions drop trailing zeros and turn NaN and infinities into "0". They differ in two
  // rows: the trimmed form stops at 1.12345679 although 12 decimals are asked for, and it keeps
  // the sign of -0.0. A small negative such as -0.004 gives "-0" in both.
  struct Row {
    double value;
    uint8_t decimals;
    const char* fixed;
    const char* trimmed;
  } rows[] = {
      {1.50, 2, "1.5", "1.5"},      {2.0, 2, "2", "2"},   {100, 0, "100", "100"},
      {-0.004, 2, "-0", "-0"},      {-0.0, 2, "0", "-0"}, {12.34, 4, "12.34", "12.34"},
      {-3.25, 2, "-3.25", "-3.25"}, {0.5, 0, "0", "0"},   {1.123456789123, 12, "1.123456789123", "1.12345679"},
      {kNaN, 2, "0", "0"},          {kInf, 2, "0", "0"},  {-kInf, 2, "0", "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(format_number_fixed(r.value, r.decimals), r.fixed);
    EXPECT_EQ(format_decimal_trimmed(r.value, r.decimals), r.trimmed);
  }
}

TEST(TradingNumberTexts, ParseDecimal) {
  // Comma and point both mark decimals, and spaces are dropped, including the no-break ones given
  // as UTF-8 bytes. Text that is not wholly a finite decimal number gives no value: 1e999
  // overflows, and "12abc" has a tail. The literal with 10005 is split because a hex escape would
  // swallow the digits after it.
  struct Row {
    const char* text;
    std::optional<double> value;
  } rows[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xC2\xA0\xE2\x80\xAF", std::nullopt},
      {"2,5", 2.5},
      {"1 000,5", 1000.5},
      {"1\xC2\xA0"
       "000\xE2\x80\xAF"
       "5",
       10005},
      {"\t-3.25\r\n", -3.25},
      {"+7", 7},
      {"0", 0},
      {"1e3", 1000},
      {"1,2,3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"0x10", std::nullopt},
      {"12abc", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse_decimal_text(r.text), r.value);
  }
}

TEST(OrderCheckTexts, EveryCodeTranslatesAndForeignTextsPassUnchanged) {
  // The bound is written by hand, so a code added after 19 is not reached until it is raised.
  for (unsigned c = 0; c <= 19; ++c) {
    auto code = static_cast<OrderCheckError>(c);
    SCOPED_TRACE(c);
    // An empty reason would let the next comparison pass without proving a translation.
    ASSERT_FALSE(order_check_reason(c).empty());
    EXPECT_NE(order_check_text(code), order_check_reason(c));
  }
  EXPECT_EQ(order_check_reason(5), "volume above the limit");
  EXPECT_EQ(order_check_reason(19), "order cannot be amended");
  EXPECT_EQ(order_check_text(OrderCheckError::Locked), "торговля заблокирована");
  EXPECT_EQ(order_check_text(OrderCheckError::PriceOffTick), "цена не кратна шагу цены");
  EXPECT_EQ(order_check_text(OrderCheckError::OrderNotAmendable), "эту заявку нельзя изменить");
  EXPECT_EQ(translate_order_check("reduce-only without a position"), "«только уменьшение» без позиции");
  EXPECT_EQ(translate_order_check("Margin is insufficient."), "Margin is insufficient.");
  // The lookup is by exact text, so the capital letter alone makes this a foreign message.
  EXPECT_EQ(translate_order_check("Trading is locked"), "Trading is locked");  // byte for byte
}

TEST(OrderRequestText, DescribesEachKind) {
  OrderRequest r;
  r.symbol = "BTCUSDT";
  r.quantity = 0.5;
  r.kind = OrderKind::Limit;
  r.price = 65000.5;
  r.reduce_only = true;
  // The side was not set, so this also relies on Buy being the default.
  EXPECT_EQ(order_request_text(r), "Купить 0.5 BTCUSDT лимит 65000.5 (только уменьшение)");
  r.reduce_only = false;
  r.side = OrderSide::Sell;
  r.quantity = 2;
  // A missing price removes only the number; the word for the kind stays.
  r.price.reset();
  EXPECT_EQ(order_request_text(r), "Продать 2 BTCUSDT лимит");
  r.kind = OrderKind::Market;
  EXPECT_EQ(order_request_text(r), "Продать 2 BTCUSDT по рынку");
  r.kind = OrderKind::StopMarket;
  r.stop = 0.1;
  EXPECT_EQ(order_request_text(r), "Продать 2 BTCUSDT стоп 0.1");
  r.stop.reset();
  EXPECT_EQ(order_request_text(r), "Продать 2 BTCUSDT стоп");
  r.kind = OrderKind::StopLimit;
  r.stop = 99;
  r.price = 98;
  // The stop-limit text shows neither price, even with both set.
  EXPECT_EQ(order_request_text(r), "Продать 2 BTCUSDT стоп-лимит");
}

TEST(OffsetLimitRequest, PricesThroughTheBook) {
  const AccountRef acc{"ACC", 7};
  // A buy starts from the ask and adds the offset, 100 + 3 x 0.5 = 101.5; a sell starts from the
  // bid and subtracts it, 99 - 1.5 = 97.5. An unusable tick means no offset, but a missing or NaN
  // best price means no request. Selling through zero gives 1 - 2 x 0.5 = 0, which is refused as
  // well.
  struct Row {
    const char* name;
    OrderSide side;
    double qty;
    std::optional<double> bid, ask;
    double tick;
    uint32_t ticks;
    std::optional<double> price;  // none: no request
  } rows[] = {
      {"buy 3 ticks above ask", OrderSide::Buy, 1, 99, 100, 0.5, 3, 101.5},
      {"sell 3 ticks below bid", OrderSide::Sell, 1, 99, 100, 0.5, 3, 97.5},
      {"tick 0: at the best price", OrderSide::Buy, 1, 99, 100, 0, 5, 100},
      {"NaN tick: at the best price", OrderSide::Sell, 1, 99, 100, kNaN, 5, 99},
      {"sell without bid", OrderSide::Sell, 1, std::nullopt, 100, 0.5, 1, std::nullopt},
      {"buy with NaN ask", OrderSide::Buy, 1, 99, kNaN, 0.5, 1, std::nullopt},
      {"sell through zero", OrderSide::Sell, 1, 1, 2, 0.5, 2, std::nullopt},
      {"zero quantity", OrderSide::Buy, 0, 99, 100, 0.5, 1, std::nullopt},
      {"NaN quantity", OrderSide::Buy, kNaN, 99, 100, 0.5, 1, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto req = offset_limit_request(r.side, acc, "TEST", r.qty, r.bid, r.ask, r.tick, r.ticks);
    // This must stop the test on a mismatch, since the lines below dereference the request.
    ASSERT_EQ(req.has_value(), r.price.has_value());
    if (!req) continue;
    EXPECT_EQ(req->price, r.price);
    EXPECT_EQ(req->kind, OrderKind::Limit);
    EXPECT_EQ(req->tif, TimeInForce::Gtc);
    EXPECT_EQ(req->side, r.side);
    EXPECT_EQ(req->account, "ACC");
    EXPECT_EQ(req->connection_id, 7u);
    EXPECT_EQ(req->symbol, "TEST");
    EXPECT_FALSE(req->stop || req->reduce_only || req->protection_leg);
  }
}

}  // namespace
}  // namespace korvid::core::trading
