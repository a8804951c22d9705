// What each window's last frame shows, as accessibility nodes: the window, its title-bar
// buttons, the status bar with its chips and one pane per visible panel. With
// KORVID_A11Y_DUMP naming a file, the snapshots are written there as {"accessibility": [...]}
// (temporary name, then rename) whenever a window's nodes changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvid/ui/settings_files_dump.h"

namespace korvid::ui::app {

struct App;
struct FrameInput;

// Bounds in physical pixels: logical times `scale`, rounded.
std::vector<A11yNodeSnapshot> window_a11y_nodes(App& app, uint64_t window_id, const FrameInput& in, double scale);
// The file's text for a list of surfaces.
std::string a11y_dump_text(const std::vector<A11ySurfaceSnapshot>& surfaces);
void a11y_publish(App& app, uint64_t os_id, uint64_t window_id, const FrameInput& in);

}  // namespace korvid::ui::app
