/*
 * Checks what a screen reader is told and can ask for over AT-SPI. The first tests compare two
 * trees and pin the exact list of events, whose order matters because a reader applies them one by
 * one to its own copy of the children. The later ones take text apart by character, word and line,
 * map characters to boxes and points back to characters, and check which interfaces a node offers.
 * Those that need objects put a tree into an AtspiWindow, index it and then look nodes up by id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/a11y/atspi_objects.h"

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
  // Label and bounds depend on the id alone, so a node present in two trees built here is
  // identical in both and gives no event of its own.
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
  // The root is nodes[0], so nodes[2] is the second child, id 20.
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
  // A Label's value is its text for a reader, so changing it yields text events and not a Name
  // event.
  auto valued = [](const char* v) {
    TreeUpdate t = tree_of({10});
    t.nodes[1].second.role = Role::Label;
    t.nodes[1].second.value = v;
    return t;
  };
  std::vector<Case> cases;
  cases.push_back({"an unchanged tree tells nothing", tree_of({10, 20}), tree_of({10, 20}), {}});
  // A text change is what remains once the common start and end are cut off: "1" and "15" share
  // the start "1", which leaves "5" inserted at offset 1.
  cases.push_back({"a character typed at a value's end", valued("1"), valued("15"),
                   {{C::TextInserted, 10, 0, 1, false, "5"}}});
  cases.push_back({"one taken from the start", valued("15"), valued("5"), {{C::TextDeleted, 10, 0, 0, false, "1"}}});
  // "Це" and "а 1" are shared, which leaves one letter at offset 2. Counted in UTF-8 bytes the
  // offset would be 4.
  cases.push_back({"a middle replaced, in characters", valued("Цена 1"), valued("Цеха 1"),
                   {{C::TextDeleted, 10, 0, 2, false, "н"}, {C::TextInserted, 10, 0, 2, false, "х"}}});
  // The start already matches both characters of "11", so the common end must not claim them
  // again; the new "1" is told at offset 2.
  cases.push_back({"a repeated character added", valued("11"), valued("111"), {{C::TextInserted, 10, 0, 2, false, "1"}}});
  cases.push_back({"emptied", valued("0.5"), valued(""), {{C::TextDeleted, 10, 0, 0, false, "0.5"}}});
  cases.push_back({"a child added in the middle", tree_of({10, 30}), tree_of({10, 20, 30}),
                   {{C::ChildAdded, 1, 20, 1}}});
  // Removing from the end keeps the smaller indices valid: once 30 has left index 2, 10 is still
  // at index 0.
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
  // tree_of leaves expanded unset, which counts as closed, so the event carries false.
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
      // The root alone has children here and the kept nodes do not change, so an event for another
      // node would be wrong.
      ASSERT_EQ(e.node, 1u);
      if (e.change == C::ChildRemoved) {
        // Checked before erase, since an index past the end would be undefined behaviour. An
        // addition may also equal the size, which appends.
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

TEST(AtspiText, UnitsAroundAnOffset) {
  using U = AtspiUnit;
  // In characters, "1" stands at 7, SBER at 9 to 12, the newline at 13 and the second line from
  // 14; the text ends at 24. A Cyrillic letter takes two bytes in UTF-8, so byte offsets would
  // drift from the second letter on.
  const std::string two = "Купить 1 SBER\nКуда: Демо";
  struct Case {
    const char* what;
    std::string text;
    int32_t offset;
    U unit;
    int shift;
    AtspiTextRange want;
  };
  const std::vector<Case> cases = {
      {"a character, counted in characters not bytes", two, 2, U::Char, 0, {"п", 2, 3}},
      {"a word with the spaces after it", two, 9, U::Word, 0, {"SBER\n", 9, 14}},
      {"a space is the word before it", two, 8, U::Word, 0, {"1 ", 7, 9}},
      {"the word before", two, 9, U::Word, -1, {"1 ", 7, 9}},
      {"the word after", two, 0, U::Word, 1, {"1 ", 7, 9}},
      {"the first line with its newline", two, 3, U::Line, 0, {"Купить 1 SBER\n", 0, 14}},
      {"the last line", two, 14, U::Line, 0, {"Куда: Демо", 14, 24}},
      {"after the last line: nothing, at the end", two, 20, U::Line, 1, {"", 24, 24}},
      {"before the first: nothing", two, 1, U::Line, -1, {"", 0, 0}},
      {"an offset past the end is the last character's", "ab", 9, U::Char, 0, {"b", 1, 2}},
      {"an empty text has none", "", 0, U::Word, 0, {"", 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(atspi_text_at(c.text, c.offset, c.unit, c.shift), c.want) << c.what;
  // Boundaries and granularities are numbered separately, so a code must go to its own function; a
  // boundary code with no unit gives nullopt.
  EXPECT_EQ(atspi_unit_of_boundary(5), U::Line);
  EXPECT_EQ(atspi_unit_of_boundary(7), std::nullopt);
  EXPECT_EQ(atspi_unit_of_granularity(1), U::Word);
}

// A label of two lines at (100, 40) in a window whose client area is at (10, 20) on the screen.
TEST(AtspiText, CharacterBoxesSpanTheLabelLineByLineAndPointsFindThem) {
  TreeUpdate u = tree_of({});
  Node label;
  label.role = Role::Label;
  label.label = "ab\ncdef";
  label.bounds = Bounds{100, 40, 180, 80};
  u.nodes[0].second.children = {5};
  u.nodes.emplace_back(5, label);
  AtspiWindow w;
  w.os = 3;
  w.frame = {"KORVID", 10, 20, true};
  w.tree = std::make_shared<const TreeUpdate>(u);
  // The window is indexed once its tree is in place and before a node is looked up by id.
  atspi_index_window(w);
  const AtspiObj o = atspi_node_obj(w, 5);
  const std::string& text = label.label;
  // The label is 80 by 40 and has two lines of 20. Each line is split evenly among its own
  // characters: 40 each for "ab", 20 each for "cdef". The last argument 0 asks for screen
  // coordinates, so 100 + 10 and 40 + 20 give (110, 60).
  EXPECT_EQ(atspi_character_box(o, text, 0, 0), (AtspiBox{110, 60, 40, 20}));
  // The last argument 1 asks for window coordinates: the window's (10, 20) is left out.
  EXPECT_EQ(atspi_character_box(o, text, 1, 1), (AtspiBox{140, 40, 40, 20}));
  EXPECT_EQ(atspi_character_box(o, text, 2, 0).w, 0) << "a newline has no width";
  EXPECT_EQ(atspi_character_box(o, text, 4, 0), (AtspiBox{130, 80, 20, 20}));
  EXPECT_EQ(atspi_character_box(o, text, 9, 0), AtspiBox{}) << "off the text";
  EXPECT_EQ(atspi_range_box(o, text, 0, -1, 0), (AtspiBox{110, 60, 80, 40}));
  EXPECT_EQ(atspi_range_box(o, text, 0, -1, 0), atspi_box_in(o, 0));
  // Index 2 is skipped because the newline's box has no width, so no point belongs to it.
  for (int32_t i : {0, 1, 3, 4, 5, 6}) {
    const AtspiBox b = atspi_character_box(o, text, i, 0);
    EXPECT_EQ(atspi_offset_at_point(o, text, b.x + b.w / 2, b.y + b.h / 2, 0), i) << i;
  }
  EXPECT_EQ(atspi_offset_at_point(o, text, 5, 5, 0), -1);
}

TEST(AtspiObjects, InterfacesByKindOfNode) {
  TreeUpdate u = tree_of({10, 11, 12});
  u.nodes[2].second.role = Role::Label;
  u.nodes[2].second.click = false;
  u.nodes[3].second.role = Role::Label;
  u.nodes[3].second.click = false;
  u.nodes[3].second.value = "5";
  AtspiWindow w;
  w.os = 1;
  w.tree = std::make_shared<const TreeUpdate>(u);
  atspi_index_window(w);
  using V = std::vector<std::string>;
  // Cuts off the 15 characters of "org.a11y.atspi." to keep the tables short.
  auto names = [](const AtspiObj& o) {
    V out;
    for (const char* i : atspi_interfaces_of(o)) out.push_back(std::string(i).substr(15));
    return out;
  };
  // A default AtspiObj stands for the application itself, which has no place on the screen and so
  // no Component.
  EXPECT_EQ(names(AtspiObj{}), (V{"Accessible", "Application"}));
  EXPECT_EQ(names(atspi_node_obj(w, 1)), (V{"Accessible", "Component"}));
  EXPECT_EQ(names(atspi_node_obj(w, 10)), (V{"Accessible", "Component", "Action"}));
  EXPECT_EQ(names(atspi_node_obj(w, 11)), (V{"Accessible", "Component", "Text"}));
  EXPECT_EQ(atspi_text_of(atspi_node_obj(w, 12)), "5") << "a value is the node's text";
  EXPECT_EQ(atspi_offered(atspi_node_obj(w, 10), "org.a11y.atspi.Text"), std::nullopt);
  std::vector<AtspiWindow> windows{w};
  EXPECT_EQ(atspi_resolve(windows, atspi_node_path(1, 11))->id, 11u);
  // The path names the OS window as well as the node, so id 11 under window 2 does not resolve to
  // window 1's node.
  EXPECT_EQ(atspi_resolve(windows, atspi_node_path(2, 11)), std::nullopt) << "another window's path";
}

}  // namespace
}  // namespace korvid::ui::a11y
