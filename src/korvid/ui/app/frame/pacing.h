// Frame pacing of the about-to-wait pass: which windows are redrawn now and when the loop
// wakes next. Pure: the pass feeds it each window's pacing state and applies the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/util/clock.h"

namespace korvid::ui::app {

inline constexpr auto kFastFrame = std::chrono::milliseconds(16);
inline constexpr auto kSlowFrame = std::chrono::milliseconds(120);
inline constexpr uint64_t kIdleGridMs = 750;
inline constexpr uint64_t kIdleWindowMs = 50;

struct PaceWindow {
  bool animating = false;
  bool slow_animating = false;
  bool redraw_pending = false;  // in and out
  bool visible = true;
  Instant last_frame{};  // in and out
  // When the window's content next changes by itself (a live heatmap's next pixel step):
  // drawn then, not before.
  std::optional<Instant> due;
  // Out: a redraw is requested (served by the loop's turn), or the window is drawn at once.
  bool request_redraw = false;
  bool draw_now = false;
  // Out: the request is the smooth frames' next look, asked for while nothing animates: it
  // draws only what changed meanwhile.
  bool follow_up = false;
};

// Returns the instant the loop waits until.
Instant frame_pacing(std::vector<PaceWindow>& windows, Instant now, uint64_t system_ms, bool smooth);

}  // namespace korvid::ui::app
