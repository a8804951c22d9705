// Window layout sums that need no window: dock area, notice box, rounded region and instance
// buffer growth.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {

inline constexpr float kTitleBarHeight = 28.0f;
inline constexpr float kStatusBarHeight = 24.0f;

// The dock area of a window of logical size w x h.
Rect dock_area_rect(float w, float h, bool is_main, bool has_title_bar);

// The notice card of the main window holding `lines` lines in its two lists.
Rect notice_box_rect(float w, float h, std::size_t lines_first, std::size_t lines_second);

// The capacity a buffer of `capacity` instances must grow to for `count`; none when it fits.
std::optional<std::uint64_t> grown_capacity(std::uint64_t capacity, std::uint64_t count);

}  // namespace korvid::ui::render
