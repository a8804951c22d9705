// What every dialog shares: the Escape guard (an Escape that closed a dialog does not close
// the one under it) and the last dialog click (a double click spans dialogs), both in
// monotonic milliseconds.
#pragma once

#include <cstdint>

namespace korvid::ui::dialogs::common {

struct DialogsCommon {
  uint64_t escape_guard_deadline = 0;
  uint64_t last_click_ms = 0;
  bool clicked_before = false;
};

// True (the Escape is swallowed) while the guard runs.
inline bool escape_guarded(const DialogsCommon& d, uint64_t now_ms) { return now_ms < d.escape_guard_deadline; }
inline void escape_guard_arm(DialogsCommon& d, uint64_t now_ms) { d.escape_guard_deadline = now_ms + 400; }
// A click less than 400 ms after the previous dialog click; records this one.
inline bool dialog_double_click(DialogsCommon& d, uint64_t now_ms) {
  const bool dbl = d.clicked_before && now_ms >= d.last_click_ms && now_ms - d.last_click_ms < 400;
  d.last_click_ms = now_ms;
  d.clicked_before = true;
  return dbl;
}

}  // namespace korvid::ui::dialogs::common
