// What each window's last frame shows, as accessibility nodes, written to the file named by
// KORVID_A11Y_DUMP as {"accessibility": [...]} (temporary name, then rename) whenever it
// changed: the window, its title-bar buttons, the status bar with its chips and one pane per
// visible panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;
struct FrameInput;

struct A11yNode {
  std::string role;
  std::string label;
  render::Rect bounds;
  bool pressable = false;
};

std::vector<A11yNode> window_a11y_nodes(App& app, uint64_t window_id, const FrameInput& in);
void a11y_publish(App& app, uint64_t os_id, uint64_t window_id, const FrameInput& in);

}  // namespace korvid::ui::app
