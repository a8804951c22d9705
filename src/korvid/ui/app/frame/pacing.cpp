/*
 * Picks one wait for the loop from the windows' states: an animating window gives the 16 ms step,
 * then slow animation, smooth frames and the idle grid follow in that order. Except for the fast
 * step, the wait is cut short by the nearest due time still ahead.
 */
#include "korvid/ui/app/frame/pacing.h"

namespace korvid::ui::app {

namespace {
bool at_least(Instant now, Instant last, std::chrono::milliseconds d) { return now >= last && now - last >= d; }
}  // namespace

Instant frame_pacing(std::vector<PaceWindow>& windows, Instant now, uint64_t system_ms, bool smooth) {
  bool fast = false, slow = false;
  std::optional<Instant> next_due;
  for (PaceWindow& w : windows) {
    w.request_redraw = w.draw_now = w.follow_up = false;
    if (w.due && !w.animating) {
      if (now >= *w.due) {
        w.draw_now = w.visible;
        // Stamped even when the window is hidden and `draw_now` stays false.
        w.last_frame = now;
      } else if (!next_due || *w.due < *next_due) {
        next_due = w.due;
      }
    }
    if (w.animating) {
      fast = true;
      if (at_least(now, w.last_frame, kFastFrame)) {
        w.last_frame = now;
        w.request_redraw = true;
      }
    } else if (w.slow_animating) {
      slow = true;
      if (at_least(now, w.last_frame, kSlowFrame)) {
        w.last_frame = now;
        w.request_redraw = true;
      }
    }
  }
  if (fast) return now + kFastFrame;
  auto sooner = [&](Instant t) { return next_due && *next_due < t ? *next_due : t; };
  if (slow) return sooner(now + kSlowFrame);
  if (smooth) {
    for (PaceWindow& w : windows) {
      w.draw_now = w.draw_now || (w.redraw_pending && w.visible);
      w.last_frame = now;
      w.redraw_pending = true;
      w.request_redraw = true;
      w.follow_up = true;
    }
    return sooner(now + kFastFrame);
  }
  // At 1600 ms the remainder is 100, so the wait is 650 ms to the next grid point; at 1520 it is
  // 20, inside the window, so redraws are requested and the wait is a full 750 ms.
  uint64_t p = system_ms % kIdleGridMs;
  if (p < kIdleWindowMs) {
    for (PaceWindow& w : windows) w.request_redraw = true;
    return sooner(now + std::chrono::milliseconds(kIdleGridMs));
  }
  return sooner(now + std::chrono::milliseconds(kIdleGridMs - p));
}

}  // namespace korvid::ui::app
