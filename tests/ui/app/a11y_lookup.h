// Finding what a window's accessibility tree names, as the loop tests press it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvid/ui/app/app.h"

namespace korvid::ui::app::testing {

// The rectangle of the first node with that label in the OS window's last tree.
inline std::optional<render::Rect> a11y_node_rect(App& app, uint64_t os, std::string_view label) {
  for (const auto& n : app.a11y_surfaces[os].nodes)
    if (n.label == label)
      return render::Rect{float(n.bounds[0]), float(n.bounds[1]), float(n.bounds[2] - n.bounds[0]),
                          float(n.bounds[3] - n.bounds[1])};
  return std::nullopt;
}

}  // namespace korvid::ui::app::testing
