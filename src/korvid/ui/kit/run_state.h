// The UI loop's handler slots: two owned handlers, a pair of pending flags and a status word,
// released in a fixed order when the loop ends or passes a failure on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace korvid::ui::kit {

template <class First, class Second>
struct RunLoopState {
  std::unique_ptr<First> first;
  std::unique_ptr<Second> second;
  std::array<std::uint8_t, 2> pending{0, 0};
  std::uint32_t status = 0;
};

// Clears the flags, destroys the first handler, clears the status, then destroys the second;
// an empty slot is skipped. The first handler's destructor still sees the second alive.
template <class First, class Second>
void run_state_drop_handlers(RunLoopState<First, Second>& s) {
  s.pending = {0, 0};
  s.first.reset();
  s.status = 0;
  s.second.reset();
}

}  // namespace korvid::ui::kit
