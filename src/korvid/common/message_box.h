// A modal information box with the caption "KORVID" and one OK button, with no owner window.
// Without a display (or when the box cannot be shown) the text goes to standard error.
#pragma once

#include <string_view>

namespace korvid::common {

void show_message_box(std::string_view text);

}  // namespace korvid::common
