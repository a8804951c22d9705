// Finding what a window's accessibility tree names, as the loop tests press it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/windows/window_registry.h"

namespace korvid::ui::app::testing {

// The rectangle of the first node with that label in the OS window's last tree.
inline std::optional<render::Rect> a11y_node_rect(App& app, uint64_t os, std::string_view label) {
  for (const auto& n : app.a11y_surfaces[os].nodes)
    if (n.label == label)
      return render::Rect{float(n.bounds[0]), float(n.bounds[1]), float(n.bounds[2] - n.bounds[0]),
                          float(n.bounds[3] - n.bounds[1])};
  return std::nullopt;
}

// The tree the frame of a registered OS window publishes, at the window's size, handed to a
// bridge as the frame hands it; an assistive tool's presses reach the App through it.
inline std::unique_ptr<a11y::A11yBridge> a11y_publish(App& app, uint64_t os) {
  auto bridge = std::make_unique<a11y::A11yBridge>([] { return a11y::TreeUpdate{}; });
  const auto wid = window_registry_workspace_id(app.windows, os);
  const auto w = app.windows.os_windows.find(os);
  if (!wid || w == app.windows.os_windows.end()) return bridge;
  FrameInput in;
  in.width = static_cast<float>(w->second.config.width);
  in.height = static_cast<float>(w->second.config.height);
  in.is_main = w->second.is_main;
  in.has_title_bar = w->second.has_title_bar;
  in.os_id = os;
  if (std::optional<a11y::TreeUpdate> tree = frame_a11y_tree(app, *wid, in)) bridge->update(std::move(*tree));
  return bridge;
}

// The id of the pressable node with that label in the bridge's tree.
inline std::optional<a11y::NodeId> a11y_pressable(a11y::A11yBridge& bridge, std::string_view label) {
  const a11y::TreeUpdate tree = bridge.current_tree();
  for (const auto& [id, n] : tree.nodes)
    if (n.label == label && n.click) return id;
  return std::nullopt;
}

}  // namespace korvid::ui::app::testing
