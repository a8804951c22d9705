/*
 * Turns numbers, check codes and order requests into text, and typed text back into numbers,
 * keeping no state between calls. A failed check travels as its English reason, found by code in
 * one table; the same table later gives the Russian text by matching that reason in full. Typed
 * numbers are stripped of white space, then must be readable to the last character. The last
 * function builds a limit request priced through the opposite side of the book.
 */
#include "korvid/core/trading/trading_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "korvid/texts/number_texts.h"

namespace korvid::core::trading {

namespace {

struct CheckTexts {
  std::string_view english;
  std::string_view russian;
};

// The row number is the OrderCheckError value, so rows must keep the enum's order: code 5 picks
// row 5, the volume limit. The English text is also the key of the translation, so a reworded row
// no longer translates reasons written with the old words.
constexpr std::array<CheckTexts, 20> kCheckTexts = {{
    {"trading is locked", "торговля заблокирована"},
    {"no trading account", "не выбран торговый счёт"},
    {"no symbol", "не выбран инструмент"},
    {"instrument is not known yet", "инструмент ещё не известен: нет меты"},
    {"volume must be positive", "объём должен быть больше нуля"},
    {"volume above the limit", "объём выше лимита"},
    {"position above the limit", "позиция выше лимита"},
    {"volume is not a whole number of lots", "объём не кратен лоту"},
    {"notional above the limit", "сумма выше лимита"},
    {"limit order without a price", "у лимитной заявки нет цены"},
    {"price must be positive", "цена должна быть больше нуля"},
    {"stop order without a trigger", "у стоп-заявки нет триггера"},
    {"price is off the tick grid", "цена не кратна шагу цены"},
    {"price is too far from the last", "цена слишком далеко от последней"},
    {"reduce-only without a position", "«только уменьшение» без позиции"},
    {"reduce-only on the increasing side", "«только уменьшение» увеличит позицию"},
    {"reduce-only volume above the position", "«только уменьшение» больше позиции"},
    {"unknown order", "заявка не найдена"},
    {"order is not open", "заявка уже не активна"},
    {"order cannot be amended", "эту заявку нельзя изменить"},
}};

// Length of the white-space character at s[i], 0 when there is none.
size_t space_len(std::string_view s, size_t i) {
  // Past the end this reads 0, which matches no byte tested below, so a character cut off at the
  // end is not taken for a space. The cast matters where char is signed: 0xC2 would be negative.
  auto u = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c = u(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (u(1) == 0x85 || u(1) == 0xA0)) return 2;
  if (c == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && u(1) == 0x80 && ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF))
    return 3;
  if (c == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;  // U+3000
  return 0;
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::string_view order_check_reason(unsigned code) {
  return code < kCheckTexts.size() ? kCheckTexts[code].english : std::string_view{};
}

std::string translate_order_check(std::string_view english) {
  for (const auto& t : kCheckTexts)
    if (t.english == english) return std::string(t.russian);
  return std::string(english);
}

std::string order_check_text(OrderCheckError code) { return translate_order_check(order_check_reason(static_cast<unsigned>(code))); }

std::string format_number_fixed(double value, uint8_t decimals) {
  if (!std::isfinite(value)) return "0";
  std::string s = texts::trim_decimal_zeros(texts::fixed_decimals(std::fabs(value), decimals));
  // The sign comes after rounding the absolute value: -0.001 at 2 decimals gives "-0", while -0.0
  // is not below zero and gets no sign.
  if (value < 0) s.insert(s.begin(), '-');
  return s;
}

std::string format_decimal_trimmed(double value, uint8_t decimals) {
  if (!std::isfinite(value)) return "0";
  std::string s = texts::fixed_decimals(value, std::min<unsigned>(decimals, 8));
  // Without decimals there is no fraction to trim, and the zeros of "1200" belong to the number.
  return decimals > 0 ? texts::trim_decimal_zeros(std::move(s)) : s;
}

// A comma is a decimal point, not a group separator: "1 234,5" gives 1234.5, "1,234" gives 1.234,
// and "1,234.5" fails at its second point.
std::optional<double> parse_decimal_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (size_t n = space_len(text, i)) {
      i += n;
      continue;
    }
    s.push_back(text[i] == ',' ? '.' : text[i]);
    ++i;
  }
  std::string_view body = s;
  // from_chars takes no "+"; a second sign after it must still fail.
  if (!body.empty() && body.front() == '+') {
    body.remove_prefix(1);
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // from_chars stops at the first character it cannot use, so the end check catches "12abc"; it
  // also reads "inf" and "nan", which the last test turns away.
  if (ec != std::errc{} || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string order_request_text(const OrderRequest& r) {
  std::string kind;
  switch (r.kind) {
    case OrderKind::Market: kind = "по рынку"; break;
    case OrderKind::Limit: kind = r.price ? fmt::format("лимит {}", *r.price) : "лимит"; break;
    case OrderKind::StopMarket: kind = r.stop ? fmt::format("стоп {}", *r.stop) : "стоп"; break;
    case OrderKind::StopLimit: kind = "стоп-лимит"; break;
  }
  std::string s = fmt::format("{} {} {} {}", r.side == OrderSide::Buy ? "Купить" : "Продать",
                              format_number_fixed(r.quantity, 8), r.symbol, kind);
  if (r.reduce_only) s += " (только уменьшение)";
  return s;
}

std::optional<OrderRequest> offset_limit_request(OrderSide side, const AccountRef& account, const std::string& symbol,
                                                 double quantity, std::optional<double> best_bid,
                                                 std::optional<double> best_ask, double tick_size, uint32_t ticks) {
  if (!positive_finite(quantity)) return std::nullopt;
  // With an unusable tick size the order goes at the best price itself. Otherwise 4 ticks of 0.5
  // turn a best ask of 100 into a buy at 102, and a best bid of 100 into a sell at 98.
  double offset = positive_finite(tick_size) ? ticks * tick_size : 0;
  std::optional<double> best = side == OrderSide::Sell ? best_bid : best_ask;
  if (!best || !positive_finite(*best)) return std::nullopt;
  double price = side == OrderSide::Sell ? *best - offset : *best + offset;
  // A sell can run out of price: a bid of 1 less 2 ticks of 0.5 leaves 0.
  if (!positive_finite(price)) return std::nullopt;
  OrderRequest r;
  r.price = price;
  r.account = account.account;
  r.connection_id = account.connection_id;
  r.symbol = symbol;
  r.quantity = quantity;
  r.side = side;
  r.tif = TimeInForce::Gtc;
  r.kind = OrderKind::Limit;
  return r;
}

}  // namespace korvid::core::trading
