// A dock tree as text for test failure messages: "Leaf(3)", "Tabs([1, 2], active=1)",
// "Split(horizontal, [0.5, 0.5], [...])".
#pragma once

#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvid/ui/model/dock.h"

namespace korvid::ui::model {

inline void dock_debug_text_into(const DockNode& n, std::string& out) {
  if (const DockLeaf* l = n.as_leaf()) {
    out += fmt::format("Leaf({})", l->panel_id);
  } else if (const DockTabs* t = n.as_tabs()) {
    out += fmt::format("Tabs([{}], active={})", fmt::join(t->tabs, ", "), t->active);
  } else if (const DockSplit* s = n.as_split()) {
    out += fmt::format("Split({}, [{}], [", s->axis == SplitAxis::Vertical ? "vertical" : "horizontal",
                       fmt::join(s->ratios, ", "));
    for (size_t i = 0; i < s->children.size(); ++i) {
      if (i > 0) out += ", ";
      dock_debug_text_into(s->children[i], out);
    }
    out += "])";
  }
}

inline std::string dock_debug_text(const DockNode& node) {
  std::string out;
  dock_debug_text_into(node, out);
  return out;
}

}  // namespace korvid::ui::model
