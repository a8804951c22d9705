// A venue for book tests that answers a place or cancel now, later, twice or never, and
// delivers "stream" events at given times through poll. It records every order it was sent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/trading/venue.h"

namespace korvid::testing {

namespace tr = korvid::core::trading;

class FakeVenue : public tr::Venue {
 public:
  enum class Answer { Now, Later, Twice, Never };
  using Script = std::function<std::vector<tr::VenueEvent>(const tr::Order&, uint64_t now)>;

  Script on_place;   // none: no events
  Script on_cancel;  // none: Cancelled at once
  Answer place_answer = Answer::Now;
  Answer cancel_answer = Answer::Now;
  uint64_t delay = 1;  // seconds until a later answer
  bool native_stops = true;

  std::vector<tr::Order> placed;
  std::vector<tr::Order> cancelled;

  // An event the venue delivers at `time` through poll (the user-data stream).
  void push(uint64_t time, tr::VenueEvent e) { queue_.emplace_back(time, std::move(e)); }

  std::string name() const override { return "fake"; }
  std::vector<tr::VenueEvent> place(const tr::Order& order, const tr::OrderInstrument&, uint64_t now) override {
    placed.push_back(order);
    return answer(place_answer, on_place ? on_place(order, now) : std::vector<tr::VenueEvent>{}, now);
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& order, uint64_t now) override {
    cancelled.push_back(order);
    auto events = on_cancel ? on_cancel(order, now)
                            : std::vector<tr::VenueEvent>{tr::venue_events::Cancelled{order.local_id, now}};
    return answer(cancel_answer, std::move(events), now);
  }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t now) override {
    std::vector<tr::VenueEvent> due;
    auto it = std::stable_partition(queue_.begin(), queue_.end(), [&](auto& q) { return q.first > now; });
    for (auto j = it; j != queue_.end(); ++j) due.push_back(std::move(j->second));
    queue_.erase(it, queue_.end());
    return due;
  }
  bool supports_stop_orders() const override { return native_stops; }

  // How many times the venue was asked to place this local id.
  size_t places_of(uint32_t local_id) const {
    return static_cast<size_t>(std::count_if(placed.begin(), placed.end(), [&](auto& o) { return o.local_id == local_id; }));
  }

 private:
  std::vector<tr::VenueEvent> answer(Answer a, std::vector<tr::VenueEvent> events, uint64_t now) {
    if (a == Answer::Never) return {};
    if (a == Answer::Later || a == Answer::Twice) {
      for (auto& e : events) push(now + delay, e);
    }
    if (a == Answer::Later) return {};
    return events;
  }

  std::vector<std::pair<uint64_t, tr::VenueEvent>> queue_;
};

}  // namespace korvid::testing
