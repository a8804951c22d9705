// The trading book: every order the terminal sent or adopted, the recent fills, the net
// positions and their protection. Touched only on the UI thread; venues see copies only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "korvid/core/trading/book_types.h"
#include "korvid/core/trading/order_checks.h"
#include "korvid/core/trading/venue.h"

namespace korvid::core::trading {

inline constexpr size_t kFillsRingCapacity = 10000;
inline constexpr uint32_t kLargestLocalId = 2147483647;

// The orders with the indexes every tick reads: open orders by (account, connection, symbol)
// and by (account, connection), PENDING_NEW ids, and venue ids per connection. Status and venue
// id change only through set_status / set_venue_id so the indexes stay right.
class OrderTable {
 public:
  const Order* find(uint32_t id) const;
  // For fields other than status and venue id.
  Order* find_mut(uint32_t id);
  bool contains(uint32_t id) const { return all_.count(id) != 0; }
  size_t size() const { return all_.size(); }
  bool empty() const { return all_.empty(); }
  const std::map<uint32_t, Order>& all() const { return all_; }

  // Puts the order in, dropping any order that had the same id.
  Order& insert(Order order);
  void set_status(Order& order, OrderStatus status);
  void set_venue_id(Order& order, std::optional<std::string> venue_id);
  // The status an order had before it went CANCEL_PENDING.
  std::optional<OrderStatus> before_cancel(uint32_t id) const;
  // The venue acknowledged an order while its cancel is pending: a refused cancel returns it to ACTIVE.
  void acknowledged_while_cancelling(uint32_t id);

  std::vector<uint32_t> open_ids(const std::string& account, uint64_t connection_id) const;
  std::vector<uint32_t> open_ids(const PositionKey& key) const;
  // The open orders of the key and those whose fate is unknown (they may be working), by id.
  std::vector<uint32_t> listed_ids(const PositionKey& key) const;
  std::vector<uint32_t> listed_ids(const std::string& account, uint64_t connection_id) const;
  const std::set<uint32_t>& pending_new() const { return pending_new_; }
  std::optional<uint32_t> by_venue_id(uint64_t connection_id, const std::string& venue_id) const;
  // Every (account, connection, symbol) with an open order.
  std::vector<PositionKey> open_keys() const;

 private:
  void unindex(const Order& o);
  void index(const Order& o);

  std::map<uint32_t, Order> all_;
  std::map<PositionKey, std::set<uint32_t>> open_by_key_;
  std::map<std::pair<std::string, uint64_t>, std::set<uint32_t>> open_by_account_;
  std::map<PositionKey, std::set<uint32_t>> unknown_by_key_;
  std::set<uint32_t> pending_new_;
  absl::flat_hash_map<std::pair<uint64_t, std::string>, uint32_t> by_venue_id_;
  absl::flat_hash_map<uint32_t, OrderStatus> before_cancel_;
};

// What the book has counted of one order's executions.
struct FillTally {
  double value = 0;  // sum of applied quantity x price
  absl::flat_hash_set<std::string> trade_ids;
};

// A replacement that waits until the venue confirms the cancel of the order it replaces.
struct DeferredReplacement {
  OrderRequest request;
  std::optional<ProtectionSpec> protection;
  OrderInstrument instrument;
  double old_filled = 0;  // filled quantity of the old order when the change was asked
};

// A cancel the book itself must see through (a leg it no longer links) that the venue refused:
// tried again once `due` (unix seconds) has come, the pause doubling up to kCancelRetryMaxPause.
struct CancelRetry {
  uint64_t due = 0;
  uint64_t pause = 1;
};
inline constexpr uint64_t kCancelRetryMaxPause = 30;
inline constexpr size_t kReplacedByKept = 64;

struct TradingBook {
  RiskLimits limits;
  double fee_rate = 0;
  std::shared_ptr<JournalSink> journal;  // none: journal writes are skipped
  std::deque<Fill> fills;                // oldest first, at most kFillsRingCapacity
  std::vector<uint32_t> sibling_cancels;
  std::vector<BookNotice> notices;
  OrderTable orders;
  std::map<PositionKey, Position> positions;
  // The position as it stood before the venue's reports moved it (reports in a row, each a
  // moment after the last, count as one), and the last report's time: fills the reports already
  // hold (the venue told the position first) book their results from it, until it is where the
  // reports put the position.
  std::map<PositionKey, std::pair<Position, uint64_t>> before_report;
  std::map<std::pair<uint64_t, std::string>, double> mark_prices;
  absl::flat_hash_map<std::string, double> point_values;
  // Price and quantity decimals per symbol, from the instruments orders were placed with: the
  // journal writes numbers that are a step value up to float noise as that step value.
  absl::flat_hash_map<std::string, std::pair<uint8_t, uint8_t>> decimals;
  std::map<PositionKey, ProtectionState> protections;
  absl::flat_hash_map<uint32_t, ProtectionSpec> pending_protection;
  absl::flat_hash_set<uint32_t> self_cancelled;
  absl::flat_hash_map<uint32_t, FillTally> tallies;
  std::map<uint32_t, DeferredReplacement> deferred_replacements;  // by the id being replaced
  std::map<uint32_t, CancelRetry> cancel_retries;                 // until the order is final
  // Orders of unknown fate whose cancel could not go without the venue's number for them:
  // cancelled as soon as they have one.
  std::set<uint32_t> cancel_when_numbered;
  // The replacement each recent change of price placed, by the id it replaced (the newest
  // kReplacedByKept): a status line that announced the change follows it there.
  std::map<uint32_t, uint32_t> replaced_by;
  // (connection, id) of the orders the day's journal holds from an earlier run: a venue's order
  // of such an id is taken back as the program's own.
  std::set<std::pair<uint64_t, uint32_t>> earlier_orders;
  // Those of them sent reduce-only: a venue whose rows do not say so has them as such again.
  std::set<std::pair<uint64_t, uint32_t>> earlier_reduce_only;
  // Legs an earlier run left that the book could not make a protection of, and whether that
  // their position is flat was said too; each said once.
  std::map<uint32_t, bool> unmanaged_legs;
  uint32_t next_id = 1;
  bool busy = false;
  uint8_t next_generation = 1;
  uint64_t protection_revision = 0;  // raised whenever the protection logic acted
};

// A book operation's value, or the refusal of the order check.
template <class T>
using BookResult = std::variant<T, OrderRefusal>;

PositionKey order_key(const Order& o);

// ---- lookups -------------------------------------------------------------------------------

const Order* book_find_order(const TradingBook& book, uint32_t local_id);
Order book_order_clone(const Order& order);
// What the trader's list of orders shows: the open orders and those of unknown fate.
std::vector<const Order*> book_listed_orders(const TradingBook& book, const PositionKey& key);
// The order a venue knows by this id on this connection.
const Order* book_find_by_venue_id(const TradingBook& book, uint64_t connection_id, const std::string& venue_id);
// Every (account, connection, symbol) the trading pump must serve whether or not a panel shows
// it: open orders, a protection (armed or waiting for its entry's fill) or a position.
std::vector<PositionKey> book_active_keys(const TradingBook& book);
const Position* book_position(const TradingBook& book, const PositionKey& key);
Position book_position_snapshot(const TradingBook& book, const PositionKey& key);
const ProtectionState* book_protection_state(const TradingBook& book, const PositionKey& key);
void book_set_mark_price(TradingBook& book, uint64_t connection_id, const std::string& symbol, double price);
std::optional<double> book_mark_price(const TradingBook& book, uint64_t connection_id, const std::string& symbol);
void book_set_point_value(TradingBook& book, const std::string& symbol, double value);
// The stored value, else 1.
double book_point_value(const TradingBook& book, const std::string& symbol);
std::optional<double> book_unrealized_pnl(const TradingBook& book, const PositionKey& key);
// Writes the record, numbers within float noise of the symbol's price or quantity step (or,
// for realized results, of their product) written as that step value.
void book_journal_write(TradingBook& book, const JournalEvent& event);
// Remembers the instrument's decimals for the journal (nothing without a tick size).
void book_note_instrument(TradingBook& book, const std::string& symbol, const OrderInstrument& instrument);
void book_journal_order(TradingBook& book, uint32_t local_id);
// The next free local id: 1, 2, ... wrapping after 2147483647; ids still in the book are skipped.
uint32_t book_allocate_id(TradingBook& book);

// ---- events and operations ------------------------------------------------------------------

void book_apply_event(TradingBook& book, const VenueEvent& event);

BookResult<uint32_t> book_place_order(TradingBook& book, const OrderRequest& request,
                                      const std::optional<ProtectionSpec>& protection, Venue& venue,
                                      const OrderInstrument& instrument, uint64_t now);
// None when the cancel went to the venue; else UnknownOrder or OrderNotOpen (an order of
// unknown fate may be cancelled: it may be working). The venue's
// answer at once is applied: the order may be cancelled already, or back in its state with a
// CancelRefused notice when the venue could not take the cancel.
std::optional<OrderRefusal> book_cancel_order(TradingBook& book, uint32_t local_id, Venue& venue, uint64_t now);
// The ids whose cancel went to the venue, each answered as book_cancel_order's.
std::vector<uint32_t> book_cancel_account_orders(TradingBook& book, const std::string& account,
                                                 uint64_t connection_id, Venue& venue, uint64_t now);
std::vector<uint32_t> book_cancel_side_orders(TradingBook& book, const std::string& account, uint64_t connection_id,
                                              const std::string& symbol, OrderSide side, Venue& venue, uint64_t now);
// The LIMIT request that replaces `o` at a new price and quantity (what a modify sends).
OrderRequest book_replacement_request(const Order& o, double price, double quantity);
// Cancel and replace of a LIMIT order. The replacement goes out only once the old order is
// cancelled: at once when the venue confirms in its reply (its id is returned), else at the
// protection step after the confirmation (the old id is returned meanwhile, and the old id
// stays in deferred_replacements). A fill of the old order in between is taken off the
// replacement. When no replacement goes out (the old order filled, was rejected or lost, its
// cancel was refused, or the replacement fails the check) a NotReplaced notice says why.
BookResult<uint32_t> book_modify_order(TradingBook& book, uint32_t local_id, double new_price, double new_quantity,
                                       Venue& venue, const OrderInstrument& instrument, uint64_t now);
// Places the waiting replacements of this connection whose old order is now final.
void book_place_deferred(TradingBook& book, uint64_t connection_id, Venue& venue, uint64_t now);
// PENDING_NEW orders without an answer for timeout_ms or longer become UNKNOWN; their ids.
std::vector<uint32_t> book_expire_pending(TradingBook& book, uint64_t now, uint64_t timeout_ms);

// ---- the venue's own tables (QUIK) ----------------------------------------------------------

bool book_sync_venue_orders(TradingBook& book, const std::string& account, uint64_t connection_id,
                            const std::vector<QuikOrderRow>& rows, uint64_t now);
bool book_sync_venue_trades(TradingBook& book, const std::string& account, uint64_t connection_id,
                            const std::vector<QuikTradeRow>& rows, uint64_t now);
// An order the venue holds that this run did not place: the one with its venue id is brought
// into line (an execution it reports is booked as any fill), an open one not in the book is
// adopted: taken back as the program's own when an earlier run placed it (its client id),
// under the id the day's journal knows it by, else listed as placed elsewhere; true when
// anything changed.
bool book_take_held_order(TradingBook& book, const venue_events::Held& held);
// Protection legs of this connection whose order is final without a fill lose their link and
// are placed again at the next protection step.
bool book_relink_lost_legs(TradingBook& book, uint64_t connection_id);
// The order now has the venue's number: a cancel that waited for it goes at the next step.
void book_order_numbered(TradingBook& book, uint32_t local_id);

// ---- protection ------------------------------------------------------------------------------

// The reduce-only legs an earlier run left for the key's position (taken back from the venue):
// a stop and a take against the position, each of its size, become its protection again
// under `spec` (the panel's protection), from their own prices; legs that cannot be made one
// (no spec, other orders, other sizes, a protection in force) are said once to be no longer
// managed, and once more if their position goes flat while they work. True when anything
// changed. Nothing is decided before the venue has reported the position. Where the venue's
// stops are the program's own (`stops_local`), the earlier run's stop went with it: the legs
// are said left without a stop, never made a protection.
bool book_take_back_protection(TradingBook& book, const PositionKey& key, const std::optional<ProtectionSpec>& spec,
                               bool stops_local);

void book_protection_step(TradingBook& book, const std::string& account, uint64_t connection_id,
                          const std::string& symbol, Venue& venue, const OrderInstrument& instrument, uint64_t now);
// Places the state's legs (only the missing ones when `only_missing`).
void protection_place_legs(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
                           uint64_t now, bool only_missing = false);
// Counts a refusal of the state's stop or take leg (its pause starts at the next protection
// step); true for the first refusal, the one the trader is told of.
bool protection_leg_refused(ProtectionState& state, bool stop_leg);
// Cancels the state's working legs; the links stay.
void protection_cancel_legs(TradingBook& book, const ProtectionState& state, Venue& venue, uint64_t now);
// The user's text of a notice: "Защита взведена: стоп 98.00, тейк 104.00" and the like; prices
// written as the ladder writes them (`price_decimals`, at least 2).
std::string book_notice_text(const BookNotice& notice, uint8_t price_decimals);
// False for the notices that report a failure.
bool book_notice_ok(const BookNotice& notice);
// One line for the user.
struct NoticeLine {
  PositionKey key;
  std::string text;
  bool ok = true;
  std::vector<uint32_t> refused;  // a line of refused cancels: the orders it names
};
// The lines of notices that came together: cancels of one key refused for one reason are
// said in one line ("Не сняты 3 заявки (15, 12, 13): нет связи с биржей"), and so are the
// orders of one key found gone; the others one line each, in their order. `price_decimals`
// gives a key's price decimals.
std::vector<NoticeLine> book_notice_lines(const std::vector<BookNotice>& notices,
                                          const std::function<uint8_t(const PositionKey&)>& price_decimals);
// "15, 12, 13": the ids as the trader reads them in one line (the first 24, then "…").
std::string order_id_list(const std::vector<uint32_t>& ids);
// "Заявка 15 не снята: why" for one id, "Не сняты 3 заявки (15, 12, 13): why" for several.
std::string cancel_refusals_text(const std::vector<uint32_t>& ids, const std::string& reason);
bool book_local_stop_check(TradingBook& book, const std::string& account, uint64_t connection_id,
                           const std::string& symbol, Venue& venue, const OrderInstrument& instrument, uint64_t now);

}  // namespace korvid::core::trading
