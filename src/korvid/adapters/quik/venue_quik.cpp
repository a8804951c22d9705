/*
 * Turns book orders into text lines for the QUIK bridge, and what the bridge reports back into
 * order events. Placing or cancelling runs a chain of checks, builds one line and hands it to the
 * sink: the first check that fails gives a single Rejected event, while a queued line gives no
 * event at all. The outcome arrives later, through the functions that read transaction replies and
 * order rows. The order's local id is sent as the transaction id, and a reply is matched to its
 * order by that same number.
 */
#include "korvid/adapters/quik/venue_quik.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "korvid/adapters/quik/server_writer.h"
#include "korvid/texts/bridge_lines.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::quik {

using core::trading::Order;
using core::trading::OrderInstrument;
using core::trading::OrderKind;
using core::trading::OrderSide;
using core::trading::TimeInForce;
using core::trading::VenueEvent;
namespace venue_events = core::trading::venue_events;

namespace {

constexpr std::string_view kBadField = "QUIK: недопустимый символ в поле заявки — заявка не отправлена";
constexpr std::string_view kNotQueued = "QUIK: очередь моста не приняла строку — заявка не отправлена";

// Accepts one leading plus and then digits only; out is written on success alone. The limit must
// be at least 9, or limit - d would wrap.
bool digits_within(std::string_view t, uint64_t limit, uint64_t& out) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so n cannot wrap even with UINT64_MAX as the limit. With limit
    // 4294967295 and n at 429496729, a next digit 5 passes, as (4294967295 - 5) / 10 is 429496729,
    // while a 6 gives 429496728 and fails.
    if (n > (limit - d) / 10) return false;
    n = n * 10 + d;
  }
  out = n;
  return true;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::string fixed(double v, uint8_t decimals) { return fmt::format("{:.{}f}", v, decimals); }

// Classes where a market order goes out with a price from the book, when there is one, instead of
// 0.
bool exchange_priced_market(std::string_view cls) {
  return cls == "SPBFUT" || cls == "SPBOPT" || cls == "PSFUT" || cls == "PSOPT";
}

venue_events::Rejected reject(const Order& o, std::string_view why, uint64_t now) {
  return {o.local_id, std::string(why), now};
}


}  // namespace

std::string quik_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t before = pos;
    auto c = utf8::decode(text, pos);
    // A byte that does not decode is copied unchanged and reading resumes right after it, wherever
    // decode left pos, so broken text keeps its bytes and the loop still advances.
    if (!c) {
      out += text[before];
      pos = before + 1;
      continue;
    }
    char32_t u = *c;
    if (u >= U'a' && u <= U'z') u -= 0x20;
    else if (u >= 0x430 && u <= 0x44F) u -= 0x20;  // а..я
    else if (u >= 0x450 && u <= 0x45F) u -= 0x50;  // ѐ..џ, ё among them
    utf8::append(out, u);
  }
  return out;
}

std::optional<uint32_t> quik_trans_id(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  uint64_t n = 0;
  // Two bounds: the first stops the parse at 32 bits, the second narrows to the id range. "+17"
  // gives 17; "0" and "2147483648" parse but are refused.
  if (!digits_within(t, 4294967295u, n) || n < 1 || n > 2147483647u) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// Picks the account for the class: the order's own if it lists the class, else the connection's
// first account that does, else the order's own after all. A missing or poisoned table also leaves
// the order's account as it is.
std::string QuikVenue::trade_account(const Order& order, std::string_view class_code) const {
  if (!accounts_) return order.account;
  auto r = accounts_->read();
  if (r.poisoned()) return order.account;
  // table, it and named all point into the data guarded by r, so r has to live until the code is
  // copied out.
  const core::TradeAccountTable& table = *r;
  auto it = table.find(order.connection_id);
  if (it == table.end()) return order.account;
  auto trades = [&](const core::events::AccountInfo& a) {
    return std::find(a.classes.begin(), a.classes.end(), class_code) != a.classes.end();
  };
  const core::events::AccountInfo* named = nullptr;
  for (const auto& a : it->second) {
    if (a.code == order.account) {
      named = &a;
      break;
    }
  }
  if (named && trades(*named)) return named->code;
  for (const auto& a : it->second) {
    if (trades(a)) return a.code;
  }
  return named ? named->code : order.account;
}

// An empty result means only that the line was queued; acceptance or refusal by QUIK comes later
// through quik_reply_events.
std::vector<VenueEvent> QuikVenue::place(const Order& order, const OrderInstrument& instrument, uint64_t now) {
  auto cls = market_ ? quik_instrument_class(market_, order.symbol) : std::nullopt;
  if (!cls) return {reject(order, "QUIK: класс " + order.symbol + " неизвестен — заявка не отправлена", now)};
  if (order.kind == OrderKind::StopMarket || order.kind == OrderKind::StopLimit) {
    return {reject(order, "QUIK: на MOEX нет биржевых стопов — стоп ведёт терминал", now)};
  }
  if (order.kind == OrderKind::Limit && order.tif == TimeInForce::Ioc) {
    return {reject(order, "QUIK: лимитную IOC выразить нельзя (нет поля TIF)", now)};
  }
  // Whole lots only, and never more than was asked for.
  const double remaining = std::max(order.quantity - order.filled, 0.0);
  // The small addition absorbs rounding noise: 2.9999999999 left counts as 3 lots, while 2.5 gives
  // 2. A NaN or infinite remainder becomes 0 and is refused below.
  const double whole = std::isfinite(remaining) ? std::floor(remaining + 1e-9) : 0.0;
  if (!(whole >= 1)) return {reject(order, "QUIK: объём меньше одного лота", now)};
  // Capped at the 32-bit maximum, so the narrowing to uint32_t further down cannot wrap to a
  // smaller quantity.
  const auto lots = static_cast<uint64_t>(std::min(whole, 4294967295.0));

  if (bridge_gone()) return {reject(order, kNoBridgeOrderText, now)};

  const auto& [class_code, decimals] = *cls;
  std::string price = "0";
  if (order.kind == OrderKind::Limit) {
    if (order.price) price = fixed(*order.price, decimals);
  } else if (exchange_priced_market(class_code)) {
    // A buy is priced from the first ask and a sell from the first bid, the side it would trade
    // against.
    const auto& side = order.side == OrderSide::Buy ? instrument.asks : instrument.bids;
    if (!side.empty()) price = fixed(side.front().first, decimals);
  }
  texts::QuikOrderLine fields;
  // The reply brings this number back in trans_ref, and quik_reply_events finds the order by it.
  fields.trans_id = order.local_id;
  fields.class_code = class_code;
  fields.sec_code = order.symbol;
  fields.sell = order.side != OrderSide::Buy;
  fields.market = order.kind != OrderKind::Limit;
  fields.price = price;
  fields.quantity = static_cast<uint32_t>(lots);
  fields.account = trade_account(order, class_code);
  // A limit IOC was refused above, so what is left here is GTC or the day; a market IOC goes as
  // TODAY.
  fields.tif = quik_time_in_force(order.kind, order.tif) == TimeInForce::Gtc ? "GTC" : "TODAY";
  fields.comment = fmt::format("KORVID {}", order.local_id);
  // The one line builder refuses a field that would change what the bridge reads.
  Result<std::string> line = texts::bridge_new_order_line(fields);
  if (!line) return {reject(order, kBadField, now)};
  if (!sink_ || !sink_(std::move(*line))) return {reject(order, kNotQueued, now)};
  return {};
}

// Needs the exchange's order number, which an order has only once the venue has reported it; the
// local id is no substitute. As with place, an empty result says the line was queued, not that the
// order is cancelled.
std::vector<VenueEvent> QuikVenue::cancel(const Order& order, uint64_t now) {
  if (!order.venue_order_id) return {reject(order, core::trading::book_notices::kCancelNeedsNumberText, now)};
  uint64_t number = 0;
  if (!digits_within(*order.venue_order_id, UINT64_MAX, number)) {
    return {reject(order, "QUIK: номер заявки не число: " + *order.venue_order_id, now)};
  }
  auto cls = market_ ? quik_instrument_class(market_, order.symbol) : std::nullopt;
  if (!cls) return {reject(order, "QUIK: класс инструмента неизвестен", now)};
  if (bridge_gone()) return {reject(order, kNoBridgeCancelText, now)};
  Result<std::string> line = texts::bridge_cancel_line(number, cls->first, order.symbol);
  if (!line) return {reject(order, kBadField, now)};
  if (!sink_ || !sink_(std::move(*line))) return {reject(order, kNotQueued, now)};
  return {};
}

// The arguments are not used: the line goes wherever the sink leads, and whether it was queued is
// not reported.
std::vector<VenueEvent> QuikVenue::cancel_all(const std::string&, uint64_t, uint64_t) {
  if (sink_ && !bridge_gone()) (void)sink_("X");
  return {};
}

// GTC is tested first and so holds for every order kind; IOC survives for limit orders alone.
TimeInForce quik_time_in_force(OrderKind kind, TimeInForce tif) {
  if (tif == TimeInForce::Gtc) return TimeInForce::Gtc;
  return kind == OrderKind::Limit && tif == TimeInForce::Ioc ? TimeInForce::Ioc : TimeInForce::Day;
}

std::vector<VenueEvent> quik_reply_events(const core::events::TransactionReply& reply, const OrderLookup& find,
                                          uint64_t now) {
  auto local = quik_trans_id(reply.trans_ref);
  if (!local || !find) return {};
  const Order* order = find(*local);
  // Adapter id 0 stands for no connection, so such a reply is dropped even if the order's own id
  // were 0.
  if (!order || reply.adapter_id == 0 || order->connection_id != reply.adapter_id) return {};
  const std::string status = quik_upper(utf8::is_valid(reply.status_text) ? utf8::trim(reply.status_text)
                                                                          : std::string_view(reply.status_text));
  // The words count as well as the code: status 0 with the text "Отклонена" is still a refusal.
  // Capitals make the search independent of case.
  const bool refused = contains(status, "REJECT") || contains(status, "ОТКЛОН");
  if (reply.status == 0 && !refused) {
    std::optional<std::string> id;
    if (reply.order_num) id = std::to_string(*reply.order_num);
    return {venue_events::Accepted{*local, std::move(id), now}};
  }
  // The reason is the bridge's message if it has one, else the status code, else the status text.
  // The last case is reached only with status 0, when the words alone marked the refusal.
  std::string_view message = utf8::is_valid(reply.message) ? utf8::trim(reply.message) : reply.message;
  std::string reason;
  if (!message.empty()) {
    reason = std::string(message);
  } else if (reply.status != 0) {
    reason = fmt::format("QUIK: отказ, код {}", reply.status);
  } else {
    reason = "QUIK: отказ (" +
             std::string(utf8::is_valid(reply.status_text) ? utf8::trim(reply.status_text) : reply.status_text) + ")";
  }
  return {venue_events::Rejected{*local, std::move(reason), now}};
}

std::vector<VenueEvent> quik_order_row_events(const core::events::OrderState& row, const Order& order, uint64_t now) {
  std::vector<VenueEvent> out;
  if (row.adapter_id == 0 || order.connection_id != row.adapter_id) return out;
  const double cumulative = row.filled;
  // The row holds the total so far, the event needs the step: with 3 filled in the book and 5 in
  // the row, delta is 2 and cumulative 5. A repeated or older row gives zero or less and no fill.
  const double delta = cumulative - order.filled;
  // Without a usable price no fill is reported, but the status below is still examined.
  if (delta > 1e-9 && row.has_price && std::isfinite(row.price) && row.price > 0) {
    out.push_back(venue_events::Filled{order.local_id, delta, row.price, 0, now, std::nullopt, cumulative});
  }
  const std::string status = quik_upper(row.status_text);
  // Comes after the fill, so a row that shows both a last fill and a cancellation yields Filled
  // first and Cancelled second.
  if (contains(status, "CANCEL") || contains(status, "ОТМЕН")) out.push_back(venue_events::Cancelled{order.local_id, now});
  return out;
}

}  // namespace korvid::adapters::quik
