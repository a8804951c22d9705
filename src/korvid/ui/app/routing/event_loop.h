// The window event loop of the main thread and its wake proxies. Background threads talk to
// the UI only through a WakeProxy (and the shared stores); sending is safe from any thread,
// never blocks, and fails once the loop is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "korvid/util/clock.h"
#include "korvid/util/result.h"

namespace korvid::ui::app {

enum class UiEvent : uint8_t {
  MarketChanged = 0,  // market data changed
  Tick = 1,           // the 500 ms tick
};

namespace detail {
struct LoopState {
  std::atomic<bool> alive{true};
  uint32_t sdl_event_type = 0;  // registered SDL user event; 0 in tests without SDL
  // Tests without SDL count the sends here instead.
  std::atomic<uint64_t> sent_market_changed{0};
  std::atomic<uint64_t> sent_tick{0};
};
}  // namespace detail

// Every wake carries the monotonic instant it was sent at (the SDL event's first data word).
inline void* wake_stamp_encode(Instant t) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(t.time_since_epoch().count()));
}
inline Instant wake_stamp_decode(void* data) { return Instant(Instant::duration(reinterpret_cast<intptr_t>(data))); }

class WakeProxy {
 public:
  WakeProxy() = default;
  // Fails with Closed when the event loop no longer exists.
  Status send(UiEvent e) const;

 private:
  friend class EventLoop;
  explicit WakeProxy(std::shared_ptr<detail::LoopState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::LoopState> state_;
};

class EventLoop {
 public:
  // Initialises SDL's event subsystem (no window, no display needed) and registers the
  // user event that carries UiEvent. Fails with the shell's error text.
  static Result<std::unique_ptr<EventLoop>> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;

  WakeProxy proxy() const { return WakeProxy(state_); }
  uint32_t sdl_event_type() const { return state_->sdl_event_type; }
  uint64_t sent_market_changed() const { return state_->sent_market_changed.load(); }
  uint64_t sent_tick() const { return state_->sent_tick.load(); }

 private:
  // Tests build a loop without SDL that only counts what proxies send (tests/support).
  friend std::unique_ptr<EventLoop> detached_event_loop();
  EventLoop(std::shared_ptr<detail::LoopState> s, bool sdl) : state_(std::move(s)), sdl_(sdl) {}
  std::shared_ptr<detail::LoopState> state_;
  bool sdl_ = false;
};

}  // namespace korvid::ui::app
