// The X clipboard read over a connection of its own. SDL's reader takes the selection in one
// property only, so a large text from another program (sent in parts, the INCR transfer) comes
// back empty; this reader takes the parts too.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace korvid::ui::input {

// The CLIPBOARD selection as UTF-8 text; none without a display, an owner or a text, on a
// transfer that stalls past `timeout`, or beyond `max_bytes`.
std::optional<std::string> x11_clipboard_text(std::chrono::milliseconds timeout, size_t max_bytes);

}  // namespace korvid::ui::input
