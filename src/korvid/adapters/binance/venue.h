// The Binance venue: the trading core's Venue for a futures connection. Operations only post
// commands to the venue thread, which runs the signed REST calls one after the other; their
// outcomes and the user-data stream's events come back on one queue drained by poll().
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/binance/user_stream.h"
#include "korvid/adapters/binance/venue_queue.h"
#include "korvid/core/trading/venue.h"
#include "korvid/util/thread_group.h"

namespace korvid::adapters::binance {

struct VenuePlace {
  core::trading::Order order;
  uint8_t qty_decimals = 0;
  uint8_t price_decimals = 0;
};
struct VenueCancel {
  core::trading::Order order;
};
// At every open of the user-data stream, the first included: what the stream did not say
// (before it opened, or while it was down) is asked for: every order this venue placed that may
// still work, the positions and the exchange's open orders.
struct VenueResync {};
// Orders the stream said have ended: no lookup asks for them any more.
struct VenueForget {
  std::vector<uint32_t> local_ids;
};
using VenueCommand = std::variant<VenuePlace, VenueCancel, VenueResync, VenueForget>;

// Which of the reads at a stream's open failed last, and why; shared by the venue thread
// (writes) and the venue (reads on the UI thread).
class VenueReads {
 public:
  void positions(std::optional<std::string> failure) { set(positions_, std::move(failure)); }
  void open_orders(std::optional<std::string> failure) { set(orders_, std::move(failure)); }
  // "позиции не получены: …", "открытые заявки не получены: …", joined by "; "; none when both were read.
  std::optional<std::string> stale() const;
  void say(std::string text);
  std::vector<std::string> take_said();

 private:
  void set(std::optional<std::string>& slot, std::optional<std::string> v);
  mutable std::mutex mutex_;
  std::optional<std::string> positions_, orders_;  // guarded by mutex_
  std::vector<std::string> said_;                  // guarded by mutex_
};

// What the venue thread knows: the orders it placed (or was asked to cancel) that may still
// work, the open orders placed elsewhere as last listed (by exchange id), the lookups a resync
// left, and whether a resync has been answered (set after its events were queued).
struct VenueThreadState {
  std::map<uint32_t, core::trading::Order> working;
  std::map<std::string, core::trading::venue_events::Held> elsewhere;
  core::trading::AccountRef account;
  std::shared_ptr<std::atomic<bool>> resynced = std::make_shared<std::atomic<bool>>(false);
  std::deque<uint32_t> lookups;  // local ids, served one at a time when no command waits
  bool resync_open = false;      // its lookups are not all done
  bool resync_done = false;      // answered; `resynced` is set once its events are queued
  size_t asked = 0, unanswered = 0;
  std::set<std::string> said_unread;  // exchange ids of rows said to be unreadable
  std::shared_ptr<VenueReads> reads = std::make_shared<VenueReads>();
};

// How the venue thread waits: on the real clock, or in tests on one moved by hand.
class VenueWaiter {
 public:
  virtual ~VenueWaiter() = default;
  // Waits up to `d`; early at the command queue's end, and at a command when `for_command`.
  // True when the queue has ended (no sender left).
  virtual bool wait(VenueQueue<VenueCommand>::Receiver& rx, Nanos d, bool for_command) = 0;
};
class RealVenueWaiter final : public VenueWaiter {
 public:
  bool wait(VenueQueue<VenueCommand>::Receiver& rx, Nanos d, bool for_command) override;
};

inline constexpr std::string_view kVenueGoneOrderText = "Binance: поток заявок остановлен — заявка не отправлена";
inline constexpr std::string_view kVenueGoneCancelText = "Binance: поток заявок остановлен — отмена не отправлена";

class BinanceVenue final : public core::trading::Venue {
 public:
  BinanceVenue(VenueQueue<VenueCommand>::Sender commands, VenueEventQueue::Receiver events,
               std::unique_ptr<UserStreamHandle> user_stream,
               std::shared_ptr<std::atomic<bool>> resynced = std::make_shared<std::atomic<bool>>(false),
               std::unique_ptr<ThreadGroup> worker = {},
               std::shared_ptr<VenueReads> reads = std::make_shared<VenueReads>())
      : commands_(std::move(commands)),
        events_(std::move(events)),
        user_stream_(std::move(user_stream)),
        resynced_(std::move(resynced)),
        reads_(std::move(reads)),
        worker_(std::move(worker)) {}
  // The venue thread ends once its command queue has no sender left; it is joined here, the wait
  // bounded (at the exit its request in flight has been ended), so no request of it outlives the
  // venue unseen.
  ~BinanceVenue() override;
  BinanceVenue(const BinanceVenue&) = delete;
  BinanceVenue& operator=(const BinanceVenue&) = delete;

  std::string name() const override { return "binance"; }
  std::vector<core::trading::VenueEvent> place(const core::trading::Order& order,
                                               const core::trading::OrderInstrument& instrument, uint64_t now) override;
  std::vector<core::trading::VenueEvent> cancel(const core::trading::Order& order, uint64_t now) override;
  std::vector<core::trading::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<core::trading::VenueEvent> poll(const core::trading::OrderInstrument& instrument, uint64_t now) override;
  bool supports_stop_orders() const override { return true; }
  // True once after the poll that delivered a resync's answers.
  bool take_resynced() override;
  std::optional<std::string> stale_reason() const override { return reads_->stale(); }
  std::vector<std::string> take_said() override { return reads_->take_said(); }
  // Asks the exchange again (as after a stream reconnect).
  void resync() { commands_->send(VenueResync{}); }

 private:
  std::optional<VenueQueue<VenueCommand>::Sender> commands_;
  VenueEventQueue::Receiver events_;
  std::unique_ptr<UserStreamHandle> user_stream_;
  std::shared_ptr<std::atomic<bool>> resynced_;
  std::shared_ptr<VenueReads> reads_;
  bool resync_delivered_ = false;
  // The account of the latest order per symbol: one connection's key may trade for several
  // accounts of the settings, and a position report belongs where that symbol's orders are booked.
  std::map<std::string, core::trading::AccountRef> symbol_accounts_;
  // The quantity of each order sent here that has not been seen to end.
  std::map<uint32_t, double> unended_;
  std::unique_ptr<ThreadGroup> worker_;
};

// The endpoints are read from the environment here, once.
// Fails with the client's error (spot, blank or unusable keys); then nothing is started.
// `with_user_stream` false leaves the user-data stream out (tests of the venue thread alone).
BinanceResult<std::unique_ptr<BinanceVenue>> binance_venue_new(BinanceMarket market, std::string api_key,
                                                               std::string api_secret,
                                                               core::trading::AccountRef account,
                                                               bool with_user_stream = true);

// One command's events, as the venue thread sends them.
std::vector<core::trading::VenueEvent> venue_command_events(BinanceClient& client, const VenueCommand& command);
// The same, keeping `state` (orders placed and still possibly working; resyncs answered). A
// resync reads the open orders and leaves the lookups it needs in `state`.
std::vector<core::trading::VenueEvent> venue_thread_step(BinanceClient& client, VenueThreadState& state,
                                                         const VenueCommand& command);
// The next lookup a resync left; the resync's positions once it was the last.
std::vector<core::trading::VenueEvent> venue_lookup_step(BinanceClient& client, VenueThreadState& state);
// The venue thread until its queue ends or its events cannot be delivered: commands in their
// order, each after the gate and the minute's weight allow it; lookups when no command waits,
// within the lookups' share of the weight.
void venue_thread_run(BinanceClient& client, VenueThreadState& state, VenueQueue<VenueCommand>::Receiver& rx,
                      VenueEventQueue::Sender& tx, VenueWaiter& waiter);

}  // namespace korvid::adapters::binance
