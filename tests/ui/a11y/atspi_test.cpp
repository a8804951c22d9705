#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvid/ui/a11y/atspi.h"

namespace korvid::ui::a11y {
namespace {

// A root (1) over the given children, each a button named by its id.
TreeUpdate tree_of(const std::vector<NodeId>& kids) {
  TreeUpdate u;
  Node root;
  root.role = Role::Window;
  root.label = "KORVID";
  root.bounds = Bounds{0, 0, 800, 600};
  root.children = kids;
  u.nodes.emplace_back(1, root);
  for (NodeId id : kids) {
    Node n;
    n.label = "b" + std::to_string(id);
    n.bounds = Bounds{double(id), 0, double(id) + 10, 10};
    n.click = true;
    u.nodes.emplace_back(id, n);
  }
  return u;
}

using C = AtspiChange;

TEST(AtspiTreeChanges, WhatAChangedTreeTellsTheBus) {
  struct Case {
    const char* what;
    TreeUpdate before, after;
    std::vector<AtspiEvent> want;
  };
  TreeUpdate renamed = tree_of({10, 20});
  renamed.nodes[2].second.label = "other";
  TreeUpdate moved = tree_of({10, 20});
  moved.nodes[1].second.bounds = Bounds{0, 50, 10, 60};
  TreeUpdate checked = tree_of({10});
  checked.nodes[1].second.role = Role::CheckBox;
  TreeUpdate checked_on = checked;
  checked_on.nodes[1].second.toggled = true;
  TreeUpdate opened = tree_of({10});
  opened.nodes[1].second.expanded = true;
  std::vector<Case> cases;
  cases.push_back({"an unchanged tree tells nothing", tree_of({10, 20}), tree_of({10, 20}), {}});
  cases.push_back({"a child added in the middle", tree_of({10, 30}), tree_of({10, 20, 30}),
                   {{C::ChildAdded, 1, 20, 1}}});
  cases.push_back({"children removed, the last first", tree_of({10, 20, 30}), tree_of({20}),
                   {{C::ChildRemoved, 1, 30, 2}, {C::ChildRemoved, 1, 10, 0}}});
  cases.push_back({"one replaced by another", tree_of({10, 20}), tree_of({10, 40}),
                   {{C::ChildRemoved, 1, 20, 1}, {C::ChildAdded, 1, 40, 1}}});
  cases.push_back({"a reorder is told as removals and additions", tree_of({10, 20}), tree_of({20, 10}),
                   {{C::ChildRemoved, 1, 20, 1},
                    {C::ChildRemoved, 1, 10, 0},
                    {C::ChildAdded, 1, 20, 0},
                    {C::ChildAdded, 1, 10, 1}}});
  cases.push_back({"a name", tree_of({10, 20}), renamed, {{C::Name, 20}}});
  cases.push_back({"extents", tree_of({10, 20}), moved, {{C::Bounds, 10}}});
  cases.push_back({"a check box turned on", checked, checked_on, {{C::Checked, 10, 0, 0, true}}});
  cases.push_back({"a dropdown closed", opened, tree_of({10}), {{C::Expanded, 10, 0, 0, false}}});
  for (const auto& c : cases) {
    EXPECT_EQ(atspi_tree_changes(c.before, c.after), c.want) << c.what;
  }
}

// The events, applied in order to the children as a reader keeps them, give the new children.
TEST(AtspiTreeChanges, ReadersFollowingTheEventsEndWithTheNewChildren) {
  const std::vector<std::pair<std::vector<NodeId>, std::vector<NodeId>>> cases = {
      {{2, 3, 4, 5}, {3, 6, 5, 7}}, {{}, {8, 9}}, {{8, 9}, {}}, {{4, 5, 6}, {6, 4, 5, 2}}};
  for (const auto& [was, now] : cases) {
    std::vector<NodeId> kept = was;
    for (const AtspiEvent& e : atspi_tree_changes(tree_of(was), tree_of(now))) {
      ASSERT_EQ(e.node, 1u);
      if (e.change == C::ChildRemoved) {
        ASSERT_LT(size_t(e.index), kept.size());
        ASSERT_EQ(kept[size_t(e.index)], e.child);
        kept.erase(kept.begin() + e.index);
      } else if (e.change == C::ChildAdded) {
        ASSERT_LE(size_t(e.index), kept.size());
        kept.insert(kept.begin() + e.index, e.child);
      }
    }
    EXPECT_EQ(kept, now);
  }
}

}  // namespace
}  // namespace korvid::ui::a11y
