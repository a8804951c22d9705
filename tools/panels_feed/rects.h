// The `--panels` screenshot's OUT.json from the accessibility dump: the main window on the
// screen and the content rect of each DOM, tape and heatmap pane in PNG pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvid::feed {

// `dump` is the dump's text; the window's top-left on the screen and its size in PNG pixels
// (the dump's logical bounds are scaled to it). Each pane loses its 22-px header (logical).
// None when the dump names no main window.
std::optional<std::string> panel_rects_json(std::string_view dump, int screen_x, int screen_y, int png_w, int png_h);

}  // namespace korvid::feed
