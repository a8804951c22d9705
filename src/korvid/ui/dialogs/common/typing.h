// What typing into any dialog's field shares.
#pragma once

#include <cstdint>

namespace korvid::ui::dialogs::common {

// True for the control characters typing drops (C0, DEL and C1).
inline bool is_control_char(uint32_t c) { return c < 32 || (c >= 127 && c <= 159); }

}  // namespace korvid::ui::dialogs::common
