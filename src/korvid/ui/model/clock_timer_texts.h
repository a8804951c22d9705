// The value texts beside the stepper and choice rows of the clock and timer settings page,
// by the command code of either button of the row.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "korvid/settings/clock.h"
#include "korvid/settings/timer.h"

namespace korvid::ui::model {

using ClockOrTimerSettings = std::variant<const settings::ClockSettings*, const settings::TimerSettings*>;

// Empty for a code the page has no value text for, or one of the other panel kind's rows.
std::string clock_timer_value_text(uint8_t code, ClockOrTimerSettings panel);

}  // namespace korvid::ui::model
