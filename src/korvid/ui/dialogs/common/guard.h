// What every dialog shares: the Escape guard (an Escape that closed a dialog does not close
// the one under it), the last dialog click (a double click spans dialogs) and the guard of a
// question whose yes destroys something, all in monotonic milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

#include "korvid/ui/input/pointer.h"
#include "korvid/util/clock.h"

namespace korvid::ui::dialogs::common {

struct DialogsCommon {
  uint64_t escape_guard_deadline = 0;
  uint64_t last_click_ms = 0;
  bool clicked_before = false;
};

// The monotonic clock in milliseconds, as every dialog rule reads it.
inline uint64_t dialog_clock_ms(const Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

// True (the Escape is swallowed) while the guard runs.
inline bool escape_guarded(const DialogsCommon& d, uint64_t now_ms) { return now_ms < d.escape_guard_deadline; }
inline void escape_guard_arm(DialogsCommon& d, uint64_t now_ms) { d.escape_guard_deadline = now_ms + 400; }
// A click within the double-click time after the previous dialog click; records this one.
inline bool dialog_double_click(DialogsCommon& d, uint64_t now_ms) {
  const bool dbl = d.clicked_before && input::is_double_click(now_ms, d.last_click_ms, {.clock_back = false});
  d.last_click_ms = now_ms;
  d.clicked_before = true;
  return dbl;
}

// A question whose yes deletes (a delete, a clear) is never answered by the gesture that asked
// it: a press sooner than the double-click time after the question came (a double click's second
// press, a clock gone back) answers nothing and leaves it standing. Its yes also stands away from
// the press that asked.
struct DestructiveAsk {
  uint64_t asked_ms = 0;
};
inline DestructiveAsk destructive_ask(const Clock& clock) { return {dialog_clock_ms(clock)}; }
inline bool destructive_answer_counts(const DestructiveAsk& ask, const Clock& clock) {
  return !input::is_double_click(dialog_clock_ms(clock), ask.asked_ms);
}

}  // namespace korvid::ui::dialogs::common
