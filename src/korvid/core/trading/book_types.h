// Records the trading book and its venues exchange: orders as the venue reads them, account
// references and the events a venue reports back. Venues only ever see copies of orders.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "korvid/settings/enums.h"
#include "korvid/settings/trading.h"
#include "korvid/util/result.h"

namespace korvid::core::trading {

enum class OrderSide : uint8_t { Buy = 0, Sell = 1 };
enum class OrderKind : uint8_t { Market = 0, Limit = 1, StopMarket = 2, StopLimit = 3 };
using settings::TimeInForce;  // as the trading panel stores it
using settings::ProtectionSpec;
enum class OrderStatus : uint8_t {
  PendingNew = 0,
  Active = 1,
  PartiallyFilled = 2,
  Filled = 3,
  CancelPending = 4,
  Cancelled = 5,
  Rejected = 6,
  Unknown = 7,
};

// "BUY" / "SELL", "MARKET" ... "STOP_LIMIT", "GTC" / "IOC" / "DAY": the journal's text forms.
std::string_view order_side_text(OrderSide s);
std::string_view order_kind_text(OrderKind k);
std::string_view time_in_force_text(TimeInForce t);
std::string_view order_status_text(OrderStatus s);

// PENDING_NEW, ACTIVE, PARTIALLY_FILLED and CANCEL_PENDING; every operation on open orders uses this.
constexpr bool order_status_open(OrderStatus s) {
  return s == OrderStatus::PendingNew || s == OrderStatus::Active || s == OrderStatus::PartiallyFilled ||
         s == OrderStatus::CancelPending;
}

// The account of one connection. Venues copy it into position events without looking inside.
struct AccountRef {
  std::string account;
  uint64_t connection_id = 0;
  friend bool operator==(const AccountRef&, const AccountRef&) = default;
};

// The reason booked on an order the venue says it does not hold.
inline constexpr const char* kOrderGoneReason = "биржа не знает заявку";

// One order of the book (the fields a venue reads; the book owns the rest of its state).
struct Order {
  uint32_t local_id = 0;  // never 0 in the book
  uint64_t connection_id = 0;
  std::string account;
  std::string symbol;
  std::optional<std::string> venue_order_id;  // none until the venue acknowledges it
  std::optional<double> price;
  std::optional<double> stop;
  double quantity = 0;
  double filled = 0;
  bool protection_leg = false;
  uint8_t protection_generation = 0;
  OrderSide side = OrderSide::Buy;
  bool reduce_only = false;
  TimeInForce tif = TimeInForce::Gtc;
  OrderKind kind = OrderKind::Market;
  OrderStatus status = OrderStatus::PendingNew;
  uint64_t created = 0;  // unix seconds; for an adopted order the venue's time of the order
  uint64_t updated = 0;  // unix seconds of the last change
  // The venue's words when it refused the order (REJECTED), or kOrderGoneReason (CANCELLED).
  std::string reason = std::string();
  // Placed elsewhere (another program, by hand) and listed from the venue's tables.
  bool placed_elsewhere = false;
  // Placed by an earlier run of the program and taken back from the venue's tables.
  bool taken_back = false;
  // Booked cancelled because the venue said it does not hold the order.
  bool gone = false;
  friend bool operator==(const Order&, const Order&) = default;
};

inline bool order_is_open(const Order& o) { return order_status_open(o.status); }
// Open, or of unknown fate (it may be working): listed, and the trader's to pick and cancel.
inline bool order_is_listed(const Order& o) { return order_is_open(o) || o.status == OrderStatus::Unknown; }

// The key of a position: account, connection and symbol, compared field by field.
struct PositionKey {
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
  friend bool operator==(const PositionKey&, const PositionKey&) = default;
  friend auto operator<=>(const PositionKey&, const PositionKey&) = default;
};

// One execution as the book recorded it.
struct Fill {
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
  double quantity = 0;  // signed: negative for SELL
  double price = 0;
  double fee = 0;
  uint64_t time = 0;
  uint32_t local_id = 0;
  OrderSide side = OrderSide::Buy;
  friend bool operator==(const Fill&, const Fill&) = default;
};

// A net position. realized is in price units times quantity (no point value, no fees).
struct Position {
  double quantity = 0;  // signed, negative is short
  double avg_price = 0;
  double realized = 0;
  double fees = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A protection leg the venue refused: placed again only once the position moves or its pause
// (doubling from kLegRetryFirstPause) is over, and at most kLegMaxTries times in all.
struct LegRefusal {
  uint64_t due = 0;  // unix seconds
  uint64_t pause = 0;
  uint8_t tries = 0;
  friend bool operator==(const LegRefusal&, const LegRefusal&) = default;
};
inline constexpr uint64_t kLegRetryFirstPause = 10;
inline constexpr uint8_t kLegMaxTries = 3;

// What the trader is told once the venue has taken the legs just sent.
struct LegsAnnounce {
  bool stop_moved = false;  // else the protection was armed
  std::optional<double> previous;
  bool stop_sent = false, take_sent = false;
  bool stop_local = false;  // the stop is kept by the book, not sent
  friend bool operator==(const LegsAnnounce&, const LegsAnnounce&) = default;
};

// The protection of one position (see the protection step of the book).
struct ProtectionState {
  std::optional<double> stop;
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
  std::optional<uint32_t> stop_link;
  std::optional<uint32_t> take_link;
  ProtectionSpec spec;
  double entry_price = 0;
  double quantity = 0;
  double extreme = 0;
  bool short_side = false;
  uint8_t generation = 0;
  // A leg lost without a fill (venue tables after a reconnect): placed again at the next step.
  bool stop_missing = false;
  bool take_missing = false;
  // A leg the venue says it does not hold: the next step cancels the other and drops the
  // protection, telling the trader; nothing is placed again on a guess.
  bool legs_gone = false;
  // The closing order a locally kept stop sent; the state stays until the position is flat.
  std::optional<uint32_t> close_order;
  // On a venue without reduce-only orders: a take leg being cancelled; its successor waits
  // until it is final, or both could trade and turn the position.
  std::optional<uint32_t> retiring_take;
  // A stop being moved: the old one, whose cancel the venue has not confirmed. Its successor
  // goes only once it is cancelled, or the position would hold two stops.
  std::optional<uint32_t> retiring_stop;
  std::optional<LegRefusal> stop_refused, take_refused;
  std::optional<LegsAnnounce> announce;
  friend bool operator==(const ProtectionState&, const ProtectionState&) = default;
};

// What the book tells the user; the trading pump takes the list whole once per tick.
namespace book_notices {
struct ProtectionPlaced {
  std::optional<double> stop;
  std::optional<double> take;
  PositionKey key;
  bool stop_local = false;  // the stop is the book's own, kept on the venue's prices
  friend bool operator==(const ProtectionPlaced&, const ProtectionPlaced&) = default;
};
struct StopMoved {
  std::optional<double> previous;
  PositionKey key;
  double stop = 0;
  friend bool operator==(const StopMoved&, const StopMoved&) = default;
};
struct ProtectionFailed {
  PositionKey key;
  std::string text;
  friend bool operator==(const ProtectionFailed&, const ProtectionFailed&) = default;
};
// The text of a ProtectionRemoved whose local stop's close filled while the position the
// book holds is still not flat: a warning, not a success.
inline constexpr const char* kProtectionNotClosedText = "позиция не закрыта";
struct ProtectionRemoved {
  PositionKey key;
  // "позиция закрыта", "позиция развернулась", "локальный стоп сработал", "позиция не закрыта"
  std::string text;
  bool warning = false;  // said as a failure: the position is not protected as it was
  friend bool operator==(const ProtectionRemoved&, const ProtectionRemoved&) = default;
};
// The text of a ProtectionRemoved whose legs the venue no longer holds: a warning.
inline constexpr const char* kProtectionLegsGoneText = "стопа и тейка на бирже больше нет";
// The texts of a ProtectionFailed for a leg the venue refused; its own words go to the log.
inline constexpr const char* kStopLegRefusedText = "биржа не приняла стоп, позиция без стопа";
inline constexpr const char* kTakeLegRefusedText = "биржа не приняла тейк, позиция без тейка";
// A venue that cancels by its own order number only refuses so an order it has not numbered.
inline constexpr const char* kCancelNeedsNumberText = "QUIK: у заявки ещё нет номера в бирже — отменять нечего";
// Why the cancel of an order of unknown fate did not go yet: the venue has given no number
// for it; it goes as soon as the venue does.
inline constexpr const char* kCancelWaitsNumberText = "номера от биржи ещё нет, отмена уйдёт, как только он придёт";
// The venue refused to cancel a working order; the order is back in its earlier state.
struct CancelRefused {
  PositionKey key;
  uint32_t local_id = 0;
  std::string reason;
  friend bool operator==(const CancelRefused&, const CancelRefused&) = default;
};
// A change of price or quantity whose replacement did not go out: the old order filled, was
// rejected or lost, its cancel was refused, or the replacement failed the order check.
struct NotReplaced {
  PositionKey key;
  uint32_t local_id = 0;  // the order that was to be replaced
  std::string reason;
  friend bool operator==(const NotReplaced&, const NotReplaced&) = default;
};
// The venue says it does not hold the order: it is booked cancelled and leaves the open list.
struct OrderGone {
  PositionKey key;
  uint32_t local_id = 0;
  friend bool operator==(const OrderGone&, const OrderGone&) = default;
};
}  // namespace book_notices

using BookNotice = std::variant<book_notices::ProtectionPlaced, book_notices::StopMoved,
                                book_notices::ProtectionFailed, book_notices::ProtectionRemoved,
                                book_notices::CancelRefused, book_notices::NotReplaced, book_notices::OrderGone>;
// The name the trading pump knows them by.
using ProtectionNotice = BookNotice;

// One record for the trade journal.
namespace journal_events {
struct OrderRecord {
  Order order;
};
struct FillRecord {
  Fill fill;
};
struct PositionRecord {
  uint64_t time = 0;
  PositionKey key;
  Position position;
};
struct RiskRecord {
  uint64_t time = 0;
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
  OrderSide side = OrderSide::Buy;
  double quantity = 0;
  std::string text;  // English text of the refusal
};
}  // namespace journal_events
using JournalEvent = std::variant<journal_events::OrderRecord, journal_events::FillRecord,
                                  journal_events::PositionRecord, journal_events::RiskRecord>;

// The open trade journal as the book writes to it; the journal writer implements it.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual Status append(const JournalEvent& event) = 0;
};

// An order as trade entry asks for it (or the book builds for protection legs and replacements).
struct OrderRequest {
  std::optional<double> price;  // the limit price
  std::optional<double> stop;   // the trigger of a stop kind
  std::string account;
  uint64_t connection_id = 0;  // 0 means none
  std::string symbol;
  double quantity = 0;  // lots
  bool protection_leg = false;
  uint8_t protection_generation = 0;
  OrderSide side = OrderSide::Buy;
  bool reduce_only = false;
  TimeInForce tif = TimeInForce::Gtc;
  OrderKind kind = OrderKind::Market;
  friend bool operator==(const OrderRequest&, const OrderRequest&) = default;
};

// The limits every new order is checked against; written from the trading settings.
struct RiskLimits {
  std::optional<double> max_lots;      // largest quantity of one order
  std::optional<double> max_value;     // largest notional: price x quantity x lot size
  std::optional<double> max_position;  // largest absolute position an order may produce
  double price_deviation_pct = 0;      // 0 or less switches the distance check off
  bool locked = false;
  bool tick_check = false;
  bool reduce_only_exempt = false;  // reduce-only orders skip the distance check
};

namespace venue_events {
struct Accepted {
  uint32_t local_id = 0;
  std::optional<std::string> venue_order_id;
  uint64_t time = 0;
  friend bool operator==(const Accepted&, const Accepted&) = default;
};
// One execution. quantity > 0; fee in USDT (0 when charged in another asset). trade_id is
// the venue's id of the execution when it gives one, so that an execution reported twice
// (place reply and user-data stream) can be recognised as one.
// cumulative is the order's whole filled quantity after this execution when the venue tells
// it (Binance executedQty and stream "z", QUIK order rows): the book then counts only the
// part above what it already has, so an execution reported in the reply and again in the
// stream counts once. average is the venue's average price of that cumulative quantity; with
// it the new part is priced so that the order's average comes out as the venue's.
struct Filled {
  uint32_t local_id = 0;
  double quantity = 0;
  double price = 0;
  double fee = 0;
  uint64_t time = 0;
  std::optional<std::string> trade_id{};
  // The order's whole filled quantity after this execution and the venue's average price,
  // when the venue reports them (Binance executedQty and stream z, the QUIK O line): a
  // repeated report then adds nothing.
  std::optional<double> cumulative{};
  std::optional<double> average{};
  friend bool operator==(const Filled&, const Filled&) = default;
};
// resync: the venue's tables, read again after a reconnect, no longer hold the order; for a
// protection leg this means "place it again", not "the user cancelled it".
// gone: the venue says it does not know the order at all (Binance -2011 on a cancel whose
// lookup finds nothing, -2013 on a lookup): it is told to the trader, and a leg gone so takes
// its protection with it.
struct Cancelled {
  uint32_t local_id = 0;
  uint64_t time = 0;
  bool resync = false;
  bool gone = false;
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
// to_cancel: the venue refused a cancel request, not the order; the order keeps working.
struct Rejected {
  uint32_t local_id = 0;
  std::string reason;
  uint64_t time = 0;
  bool to_cancel = false;
  friend bool operator==(const Rejected&, const Rejected&) = default;
};
struct Triggered {
  uint32_t local_id = 0;
  uint64_t time = 0;
  friend bool operator==(const Triggered&, const Triggered&) = default;
};
struct Fee {
  uint32_t local_id = 0;
  double amount = 0;
  uint64_t time = 0;
  friend bool operator==(const Fee&, const Fee&) = default;
};
// The venue cannot tell what became of the order.
struct Lost {
  uint32_t local_id = 0;
  uint64_t time = 0;
  friend bool operator==(const Lost&, const Lost&) = default;
};
struct PositionSnapshot {
  AccountRef account;
  std::string symbol;
  double quantity = 0;  // signed, negative is short
  double avg_price = 0;
  uint64_t time = 0;
  friend bool operator==(const PositionSnapshot&, const PositionSnapshot&) = default;
};
// An order the venue holds that this run did not place (its open-order table, read at every
// open of its order stream, or a later update of such an order), keyed by the venue's id.
// A final status says it ended; gone: the venue does not know it any more.
struct Held {
  AccountRef account;
  std::string symbol;
  std::string venue_order_id;
  std::optional<double> price;
  std::optional<double> stop;
  double quantity = 0;
  double filled = 0;
  OrderSide side = OrderSide::Buy;
  OrderKind kind = OrderKind::Limit;
  OrderStatus status = OrderStatus::Active;
  bool reduce_only = false;
  bool gone = false;
  uint64_t time = 0;  // the venue's time of the order
  // Placed by an earlier run of the program (its client id): the id that run gave it.
  std::optional<uint32_t> own_id{};
  // The venue's average price of the filled quantity; the fee (USDT) and id of the execution
  // the update reports, when it reports one.
  std::optional<double> average{};
  double fee = 0;
  std::optional<std::string> trade_id{};
  friend bool operator==(const Held&, const Held&) = default;
};
}  // namespace venue_events

// The rows of a venue's own order and trade tables (the QUIK bridge) that the book reads.
struct QuikOrderRow {
  std::string symbol;
  uint64_t order_number = 0;  // 0: skip the row
  uint64_t flags = 0;         // bit 0 active, 1 cancelled, 2 sell, 3 limit
  double price = 0;           // 0 or less: no price
  double quantity = 0;
  double balance = 0;  // not yet filled
  uint64_t trans_id = 0;
  uint64_t time = 0;
};
struct QuikTradeRow {
  std::string account;
  uint64_t order_number = 0;  // 0: skip the row
  double quantity = 0;
  double price = 0;  // 0 or less: not known
};

// Tag order is fixed (0 Accepted ... 7 PositionSnapshot, 8 Held).
using VenueEvent =
    std::variant<venue_events::Accepted, venue_events::Filled, venue_events::Cancelled, venue_events::Rejected,
                 venue_events::Triggered, venue_events::Fee, venue_events::Lost, venue_events::PositionSnapshot,
                 venue_events::Held>;

// "Filled(local_id=3, qty=0.5, price=100, fee=0.01, time=...)": for logs and test failures.
std::string debug_text(const VenueEvent& e);

}  // namespace korvid::core::trading
