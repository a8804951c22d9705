// The futures user-data stream: a thread with its own runtime that keeps a listenKey and its
// WebSocket open and turns order and account updates into venue events.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/binance/venue_queue.h"
#include "korvid/adapters/commands.h"
#include "korvid/core/trading/book_types.h"

namespace korvid::adapters::binance {

using VenueEventQueue = VenueQueue<core::trading::VenueEvent>;

// Order and account updates of one message; orders without our client id give nothing.
// Filled carries the exchange's trade id ("t") when the message has one.
std::vector<core::trading::VenueEvent> user_event_parse(std::string_view text, const core::trading::AccountRef& account,
                                                        uint64_t default_time);

// Dropping the handle stops the thread (it is not joined).
class UserStreamHandle {
 public:
  explicit UserStreamHandle(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
  ~UserStreamHandle() { stop_->store(true); }
  UserStreamHandle(const UserStreamHandle&) = delete;
  UserStreamHandle& operator=(const UserStreamHandle&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
};

// None for spot; otherwise the thread is running.
std::unique_ptr<UserStreamHandle> user_stream_start(BinanceMarket market, std::string api_key, std::string api_secret,
                                                    core::trading::AccountRef account, VenueEventQueue::Sender events);

}  // namespace korvid::adapters::binance
