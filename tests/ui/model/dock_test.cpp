/*
 * Builds small dock trees by hand, runs the dock functions on them and compares the resulting
 * trees, ratios, rectangles or errors. Insert, add, remove and divider calls change the tree in
 * place and report a refusal as a DockError, so the refusal tests keep a copy made beforehand and
 * compare against it. Later tests follow a tree through repair, snapshot, stored settings and TOML
 * text. The last part drives the editing functions with seeded random steps and checks the tree
 * against a separately kept set of panel ids. The expected numbers pin two rules: a gap of 4
 * between neighbours in a split, and a least share of 0.01 after a divider move or ratio repair.
 */
#include "korvid/ui/model/dock.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/settings/dock_tree.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/toml_value.h"
#include "support/dock_text.h"

namespace korvid::ui::model {
namespace {

using Kind = DockError::Kind;

// L, T, H and V let a tree be written the way it nests, such as H({0.5f, 0.5f}, {L(1), T({2, 3},
// 1)}). They check nothing themselves, so tests can also build trees with too few ratios or an
// active index past the end.
DockNode L(uint64_t id) { return DockNode::leaf(id); }
// active is a position in ids, not a panel id: T({4, 5, 6}, 1) shows panel 5.
DockNode T(std::vector<uint64_t> ids, uint64_t active = 0) { return DockNode::tabs(std::move(ids), active); }
DockNode H(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Horizontal, std::move(r), std::move(c));
}
DockNode V(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Vertical, std::move(r), std::move(c));
}

// Entries keep the order in which dock_leaf_walk reports them, and the tests index by it: depth
// first, children from first to last, one entry for each tab of a set.
std::vector<DockLeafRect> walk(const DockNode& n, DockRect r) {
  std::vector<DockLeafRect> out;
  dock_leaf_walk(n, r, out);
  return out;
}

// A failed ASSERT here returns from this helper only, so the calling test goes on. The size check
// must come before the loop, which indexes both vectors by want's length.
void expect_ratios(const DockNode& n, std::vector<float> want) {
  const DockSplit* s = n.as_split();
  ASSERT_NE(s, nullptr) << dock_debug_text(n);
  ASSERT_EQ(s->ratios.size(), want.size()) << dock_debug_text(n);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(s->ratios[i], want[i], 1e-6) << i;
}

// On failure the arguments are evaluated a second time for the message, so they must have no side
// effects. Braces do not shield commas from the preprocessor: a bare DockNode{a, b} would split
// into two arguments, while the parentheses of H(...) or T(...) hold theirs together.
#define EXPECT_DOCK_EQ(a, b) EXPECT_EQ(a, b) << dock_debug_text(a) << " vs " << dock_debug_text(b)

// ---- Layout walk ----

TEST(DockLeafWalk, HorizontalSplitLeavesGapsBetweenChildren) {
  // Two gaps of 4 leave 300 - 8 = 292 to share: 73, 73 and 146. The x positions 0, 77 and 154 each
  // add the previous width plus a gap, and the last child ends exactly at 300.
  auto out = walk(H({0.25f, 0.25f, 0.5f}, {L(1), L(2), L(3)}), {0, 10, 300, 50});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].rect, (DockRect{0, 10, 73, 50}));
  EXPECT_EQ(out[1].rect, (DockRect{77, 10, 73, 50}));
  EXPECT_EQ(out[2].rect, (DockRect{154, 10, 146, 50}));
  for (auto& e : out) EXPECT_TRUE(e.visible);
}

TEST(DockLeafWalk, VerticalNestedSplitWalksEachChildCompletely) {
  // The outer split shares 1004 - 4 = 1000 of height, the inner one 204 - 4 = 200 of width. Panel
  // 2 starts at x = 10 + 100 + 4 = 114, so the inner walk has to start from the offset of its own
  // area.
  auto out = walk(V({0.5f, 0.5f}, {H({0.5f, 0.5f}, {L(1), L(2)}), L(3)}), {10, 0, 204, 1004});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].panel_id, 1u);
  EXPECT_EQ(out[0].rect, (DockRect{10, 0, 100, 500}));
  EXPECT_EQ(out[1].rect, (DockRect{114, 0, 100, 500}));
  EXPECT_EQ(out[2].rect, (DockRect{10, 504, 204, 500}));
}

TEST(DockLeafWalk, NarrowerThanGapsGivesZeroSizesStillApart) {
  // 3 - 4 would be negative, so the space to share stops at 0. The gap is still applied, which
  // puts the second child at x = 4, beyond the right edge of the area.
  auto out = walk(H({0.5f, 0.5f}, {L(1), L(2)}), {0, 0, 3, 20});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].rect, (DockRect{0, 0, 0, 20}));
  EXPECT_EQ(out[1].rect, (DockRect{4, 0, 0, 20}));
}

TEST(DockLeafWalk, BadRatiosAndMissingRatios) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Negative and NaN ratios count as 0 and take nothing from the others: 108 - 8 = 100 goes wholly
  // to panel 3. Zero-width children still get their gaps, hence x = 4 and x = 8.
  auto neg = walk(H({-0.5f, nan, 1.0f}, {L(1), L(2), L(3)}), {0, 0, 108, 10});
  ASSERT_EQ(neg.size(), 3u);
  EXPECT_EQ(neg[0].rect.width, 0);
  EXPECT_EQ(neg[1].rect.width, 0);
  EXPECT_EQ(neg[1].rect.x, 4);
  EXPECT_EQ(neg[2].rect, (DockRect{8, 0, 100, 10}));

  EXPECT_TRUE(walk(H({}, {L(1), L(2)}), {0, 0, 100, 10}).empty());
  // Only children with a ratio are walked, but the gap is reckoned from the number of children:
  // (104 - 4) * 0.5 = 50. Counting ratios instead would give 52.
  auto one = walk(H({0.5f}, {L(1), L(2)}), {0, 0, 104, 10});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].panel_id, 1u);
  EXPECT_EQ(one[0].rect.width, 50);
}

TEST(DockLeafWalk, TabsShareTheRectangleOnlyActiveVisible) {
  // Hidden tabs are reported too, with the same rectangle, so callers must look at visible before
  // they draw or add up areas.
  auto out = walk(T({4, 5, 6}, 1), {1, 2, 30, 40});
  ASSERT_EQ(out.size(), 3u);
  for (auto& e : out) EXPECT_EQ(e.rect, (DockRect{1, 2, 30, 40}));
  EXPECT_FALSE(out[0].visible);
  EXPECT_TRUE(out[1].visible);
  EXPECT_FALSE(out[2].visible);
  EXPECT_TRUE(walk(DockNode::empty(), {0, 0, 10, 10}).empty());
}

// ---- Searches ----

TEST(DockFind, PathsAndIndices) {
  // Panel 3 stands twice in the same set, to show what searches do with a duplicate.
  DockNode tree = H({0.5f, 0.5f}, {L(1), V({0.5f, 0.5f}, {L(2), T({3, 4, 3})})});
  auto root = dock_find_path(L(9), 9);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, DockLocation::Kind::Leaf);
  EXPECT_TRUE(root->path.empty());

  auto leaf = dock_find_path(tree, 2);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->kind, DockLocation::Kind::Leaf);
  // Each path entry is a child index, read from the root down: second child, then its first child.
  EXPECT_EQ(leaf->path, (std::vector<size_t>{1, 0}));

  auto tab = dock_find_path(tree, 3);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->kind, DockLocation::Kind::Tab);
  // For a tab the path stops at the tab set, and the position inside the set is given by index
  // alone.
  EXPECT_EQ(tab->path, (std::vector<size_t>{1, 1}));
  EXPECT_EQ(tab->index, 0u);  // first occurrence of a duplicate
  EXPECT_EQ(dock_find_path(tree, 4)->index, 1u);

  EXPECT_FALSE(dock_find_path(tree, 7));
  EXPECT_TRUE(dock_contains_panel(tree, 4));
  EXPECT_FALSE(dock_contains_panel(tree, 7));
  // The id list follows tree order and keeps duplicates, so its length may exceed the number of
  // distinct panels.
  EXPECT_EQ(dock_node_panel_ids(tree), (std::vector<uint64_t>{1, 2, 3, 4, 3}));
}

TEST(DockActivate, FirstTabSetHoldingThePanel) {
  // Panel 5 is both a lone leaf and a tab. The search goes on past the leaf, because only a tab
  // set has an active index to change.
  DockNode tree = H({0.5f, 0.5f}, {L(5), T({1, 5, 2}, 0)});
  EXPECT_TRUE(dock_activate_panel(tree, 5));  // the leaf 5 is passed over
  EXPECT_EQ(tree.as_split()->children[1].as_tabs()->active, 1u);
  DockNode before = tree;
  EXPECT_FALSE(dock_activate_panel(tree, 9));
  DockNode leaf = L(5);
  EXPECT_FALSE(dock_activate_panel(leaf, 5));
  EXPECT_DOCK_EQ(tree, before);
}

TEST(DockReplace, EveryOccurrenceStructureKept) {
  // Both forms that can hold an id are covered. Ratios and the active index must come through
  // untouched, so the renamed tab stays the shown one.
  DockNode tree = H({0.3f, 0.7f}, {L(7), T({1, 7}, 1)});
  dock_replace_panel_id(tree, 7, 12);
  EXPECT_DOCK_EQ(tree, H({0.3f, 0.7f}, {L(12), T({1, 12}, 1)}));
}

// ---- Adding and inserting ----

TEST(DockAddTab, BesideLeafAndBesideTab) {
  DockNode leaf = L(1);
  // A leaf has no tab list, so it is turned into a set holding the old panel first and the new one
  // active.
  ASSERT_TRUE(dock_add_tab(leaf, 1, 2));
  EXPECT_DOCK_EQ(leaf, T({1, 2}, 1));

  DockNode set = H({0.5f, 0.5f}, {L(9), T({1, 2, 3}, 0)});
  ASSERT_TRUE(dock_add_tab(set, 1, 4));  // appended at the end, not next to the target
  EXPECT_DOCK_EQ(set, H({0.5f, 0.5f}, {L(9), T({1, 2, 3, 4}, 3)}));
}

TEST(DockAddTab, RefusalsLeaveTreeUnchanged) {
  DockNode tree = H({0.5f, 0.5f}, {L(1), L(2)});
  const DockNode before = tree;
  auto present = dock_add_tab(tree, 1, 2);
  ASSERT_FALSE(present);
  // The error carries the id that caused the refusal: the new panel when it is already in the
  // tree, the target when it cannot be found.
  EXPECT_EQ(present.error(), (DockError{Kind::PanelAlreadyPresent, 2}));
  auto missing = dock_add_tab(tree, 8, 3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (DockError{Kind::PanelNotFound, 8}));
  EXPECT_DOCK_EQ(tree, before);
}

TEST(DockInsert, SidesGiveTheNewPanelItsShare) {
  // The fraction is the new panel's share on whichever side it lands. For Left and Top the new
  // panel comes first, so the ratios read 0.3, 0.7; for Right and Bottom they read 0.7, 0.3.
  // Center makes a tab set, where the fraction leaves no trace.
  struct Case {
    DockSide side;
    DockNode want;
  } cases[] = {
      {DockSide::Right, H({0.7f, 0.3f}, {L(1), L(2)})},
      {DockSide::Left, H({0.3f, 0.7f}, {L(2), L(1)})},
      {DockSide::Top, V({0.3f, 0.7f}, {L(2), L(1)})},
      {DockSide::Bottom, V({0.7f, 0.3f}, {L(1), L(2)})},
      {DockSide::Center, T({1, 2}, 1)},
  };
  for (auto& c : cases) {
    DockNode tree = L(1);
    ASSERT_TRUE(dock_insert_panel(tree, 1, 2, c.side, 0.3f));
    EXPECT_DOCK_EQ(tree, c.want);
  }
}

TEST(DockInsert, BesideATabWrapsTheWholeSetAndNests) {
  // A single tab cannot be split off from its neighbours this way, so the new split takes the
  // place of the set. It also stays nested although its parent has the same axis, instead of
  // becoming a third child there.
  DockNode tree = H({0.5f, 0.5f}, {L(9), T({1, 2}, 1)});
  ASSERT_TRUE(dock_insert_panel(tree, 2, 3, DockSide::Right, 0.5f));
  EXPECT_DOCK_EQ(tree, H({0.5f, 0.5f}, {L(9), H({0.5f, 0.5f}, {T({1, 2}, 1), L(3)})}));
}

TEST(DockInsert, RefusalsLeaveTreeUnchanged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DockNode tree = H({0.5f, 0.5f}, {L(1), L(2)});
  const DockNode before = tree;
  // The fraction must lie strictly between 0 and 1, and NaN is refused as well. Center is held to
  // the same test even though its result has no ratios.
  for (float f : {0.0f, 1.0f, nan, -0.2f}) {
    for (DockSide side : {DockSide::Left, DockSide::Center}) {
      auto r = dock_insert_panel(tree, 1, 3, side, f);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, Kind::InvalidRatio);
    }
  }
  // The ratio test comes before the presence test.
  EXPECT_EQ(dock_insert_panel(tree, 1, 2, DockSide::Left, 0.0f).error().kind, Kind::InvalidRatio);
  EXPECT_EQ(dock_insert_panel(tree, 1, 2, DockSide::Left, 0.5f).error(), (DockError{Kind::PanelAlreadyPresent, 2}));
  EXPECT_EQ(dock_insert_panel(tree, 5, 3, DockSide::Bottom, 0.5f).error(), (DockError{Kind::PanelNotFound, 5}));
  EXPECT_DOCK_EQ(tree, before);
}

// ---- Removing and normalising ----

TEST(DockRemove, Cases) {
  // Where a child goes, the remaining ratios are scaled back to a sum of 1: without the 0.2, the
  // others become 0.3 / 0.8 = 0.375 and 0.5 / 0.8 = 0.625. The active index keeps its number
  // unless it falls past the end: with {1, 2, 3, 4} at index 2, removing panel 1 moves the shown
  // panel from 3 to 4.
  struct Case {
    const char* name;
    DockNode tree;
    uint64_t id;
    DockNode want;
  } cases[] = {
      {"one of two tabs leaves a leaf", T({1, 2}, 1), 2, L(1)},
      {"only panel leaves an empty set", L(1), 1, DockNode::empty()},
      {"first child of three rescales", H({0.2f, 0.3f, 0.5f}, {L(1), L(2), L(3)}), 1,
       H({0.375f, 0.625f}, {L(2), L(3)})},
      {"one of two children collapses the split", V({0.4f, 0.6f}, {L(1), T({2, 3}, 1)}), 1, T({2, 3}, 1)},
      {"active index is not shifted", T({1, 2, 3, 4}, 2), 1, T({2, 3, 4}, 2)},
      {"removing the shown last tab shows the new last", T({1, 2, 3}, 2), 3, T({1, 2}, 1)},
      {"nested empty split vanishes", H({0.5f, 0.5f}, {L(1), V({0.5f, 0.5f}, {L(2), L(3)})}), 3,
       H({0.5f, 0.5f}, {L(1), L(2)})},
      {"out-of-range active does not wrap", T({1}, 4), 1, DockNode::empty()},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(dock_remove_panel(c.tree, c.id)) << c.name;
    EXPECT_EQ(c.tree, c.want) << c.name << ": " << dock_debug_text(c.tree);
  }
}

TEST(DockRemove, MissingPanelAndOneOccurrencePerCall) {
  // Panel 1 is in the tree twice. The first call takes the copy in the tab set, which comes first
  // in tree order, and its remaining tab becomes a leaf. The second call takes the leaf and the
  // split collapses into panel 2.
  DockNode tree = H({0.5f, 0.5f}, {T({1, 2}), L(1)});
  const DockNode before = tree;
  EXPECT_EQ(dock_remove_panel(tree, 9).error(), (DockError{Kind::PanelNotFound, 9}));
  EXPECT_DOCK_EQ(tree, before);
  ASSERT_TRUE(dock_remove_panel(tree, 1));
  EXPECT_DOCK_EQ(tree, H({0.5f, 0.5f}, {L(2), L(1)}));
  ASSERT_TRUE(dock_remove_panel(tree, 1));
  EXPECT_DOCK_EQ(tree, L(2));
  EXPECT_FALSE(dock_remove_panel(tree, 1));
}

TEST(DockNormalize, PairsOnlyZeroSumKeptAndClamp) {
  // Children beyond the last ratio go; a zero sum leaves the ratios as they are.
  EXPECT_DOCK_EQ(dock_normalize(H({0.0f, 0.0f}, {L(1), L(2), L(3)})), H({0.0f, 0.0f}, {L(1), L(2)}));
  EXPECT_DOCK_EQ(dock_normalize(T({1, 2, 3}, 9)), T({1, 2, 3}, 2));
  // An empty set has no last tab to clamp to, so its active index is left as it stands.
  // dock_sanitize differs here and sets it to 0.
  EXPECT_DOCK_EQ(dock_normalize(T({}, 5)), T({}, 5));
  // Three steps in one: the empty set is dropped, the split with one child left is replaced by
  // that child, and the one-tab set becomes a leaf.
  EXPECT_DOCK_EQ(dock_normalize(H({1.0f, 3.0f}, {T({7}), DockNode::empty()})), L(7));
  EXPECT_DOCK_EQ(dock_normalize(H({}, {L(1)})), DockNode::empty());
}

// ---- Dividers ----

TEST(DockMoveDivider, ClampsWithinThePair) {
  DockNode tree = H({0.5f, 0.25f, 0.25f}, {L(1), L(2), L(3)});
  const size_t none[] = {0};
  // An empty path addresses the root. Divider 1 sits between children 1 and 2, which together hold
  // 0.5; the asked 0.001 is raised to 0.01 and the neighbour gets the other 0.49.
  ASSERT_TRUE(dock_move_divider(tree, std::span<const size_t>(none, 0), 1, 0.001f));
  expect_ratios(tree, {0.5f, 0.01f, 0.49f});
  ASSERT_TRUE(dock_move_divider(tree, {}, 1, 0.7f));
  expect_ratios(tree, {0.5f, 0.49f, 0.01f});
  // The value is a share of the whole split, not of the pair: children 0 and 1 hold 0.99, and 0.3
  // gives 0.3 and 0.69, not 0.297. Child 2 keeps its share.
  ASSERT_TRUE(dock_move_divider(tree, {}, 0, 0.3f));
  expect_ratios(tree, {0.3f, 0.69f, 0.01f});
}

TEST(DockMoveDivider, Refusals) {
  DockNode tree = H({0.985f, 0.01f, 0.005f}, {L(1), V({0.5f, 0.5f}, {L(2), L(3)}), L(4)});
  const DockNode before = tree;
  const std::vector<size_t> into_leaf{0}, past_end{5}, through_leaf{0, 0}, nested{1};
  EXPECT_EQ(dock_move_divider(tree, {}, 1, 0.5f).error().kind, Kind::InvalidRatio);  // pair 0.015
  EXPECT_EQ(dock_move_divider(tree, {}, 2, 0.5f).error().kind, Kind::InvalidRatio);  // no child 3
  EXPECT_EQ(dock_move_divider(tree, {}, 0, 1.0f).error().kind, Kind::InvalidRatio);
  // A path that does not end at a split is reported as PanelNotFound with id 0, whether it stops
  // at a leaf, runs past the last child or tries to pass through a leaf.
  EXPECT_EQ(dock_move_divider(tree, into_leaf, 0, 0.5f).error(), (DockError{Kind::PanelNotFound, 0}));
  EXPECT_EQ(dock_move_divider(tree, past_end, 0, 0.5f).error(), (DockError{Kind::PanelNotFound, 0}));
  EXPECT_EQ(dock_move_divider(tree, through_leaf, 0, 0.5f).error(), (DockError{Kind::PanelNotFound, 0}));
  DockNode leaf = L(1);
  EXPECT_EQ(dock_move_divider(leaf, {}, 0, 0.5f).error().kind, Kind::PanelNotFound);
  EXPECT_DOCK_EQ(tree, before);
  ASSERT_TRUE(dock_move_divider(tree, nested, 0, 0.25f));
  expect_ratios(tree.as_split()->children[1], {0.25f, 0.75f});
}

// ---- Loading repairs and snapshots ----

TEST(DockSanitize, RatioRepairs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Ratios that are missing, negative or not finite count as 0, and if nothing is left the
  // children share equally. If a share would be too small, every child gets 0.01 plus its part of
  // the rest: {1, nan, 3} becomes 0.01 + 0.25 * 0.97 = 0.2525, then 0.01, then 0.01 + 0.75 * 0.97
  // = 0.7375. The 3e38 pair checks that a sum beyond the float range still gives halves.
  struct Case {
    std::vector<float> stored;
    size_t children;
    std::vector<float> want;
  } cases[] = {
      {{0.0f, 0.0f}, 2, {0.5f, 0.5f}},
      {{2.0f, 2.0f}, 2, {0.5f, 0.5f}},
      {{1.0f, nan, 3.0f}, 3, {0.2525f, 0.01f, 0.7375f}},
      {{0.5f, 0.5f}, 3, {0.495f, 0.495f, 0.01f}},
      {{inf, 1.0f}, 2, {0.01f, 0.99f}},
      {{3e38f, 3e38f}, 2, {0.5f, 0.5f}},
      {{-1.0f, -2.0f}, 2, {0.5f, 0.5f}},
      {{}, 4, {0.25f, 0.25f, 0.25f, 0.25f}},
  };
  for (auto& c : cases) {
    std::vector<DockNode> kids;
    for (size_t i = 0; i < c.children; ++i) kids.push_back(L(i + 1));
    DockNode out = dock_sanitize(H(c.stored, std::move(kids)));
    SCOPED_TRACE(dock_debug_text(out));
    expect_ratios(out, c.want);
    EXPECT_EQ(out.as_split()->children.size(), c.children);
  }
}

TEST(DockSanitize, SumCloseToOneIsKeptExactly) {
  DockNode out = dock_sanitize(H({0.6f, 0.4000005f}, {L(1), L(2)}));
  // Compared without tolerance: the sum is about 1.0000005, and rescaling for so small a
  // difference would alter ratios a little on loading.
  EXPECT_EQ(out.as_split()->ratios, (std::vector<float>{0.6f, 0.4000005f}));
}

TEST(DockSanitize, EmptySetsDroppedTabsClampedOneTabSetKept) {
  DockNode dropped = dock_sanitize(H({0.2f, 0.3f, 0.5f}, {T({}), L(2), L(3)}));
  EXPECT_DOCK_EQ(dropped, H({0.375f, 0.625f}, {L(2), L(3)}));
  EXPECT_DOCK_EQ(dock_sanitize(V({0.5f, 0.5f}, {T({}, 3), T({})})), DockNode::empty());
  EXPECT_DOCK_EQ(dock_sanitize(V({0.5f, 0.5f}, {T({}, 3), T({7, 8, 9}, 5)})), T({7, 8, 9}, 2));
  // Sanitizing resets the index of an empty root set and keeps a one-tab set as it is, where
  // dock_normalize would keep the index and make a leaf.
  EXPECT_DOCK_EQ(dock_sanitize(T({}, 3)), T({}, 0));
  EXPECT_DOCK_EQ(dock_sanitize(T({4})), T({4}));
  // Children are visited even when ratios are missing.
  DockNode deep = dock_sanitize(H({1.0f}, {L(1), H({}, {T({2}, 9), L(3)})}));
  EXPECT_DOCK_EQ(deep.as_split()->children[1], H({0.5f, 0.5f}, {T({2}, 0), L(3)}));
}

TEST(DockSnapshot, LeafBecomesOneTabSetAndActivePanel) {
  DockNode tree = H({0.4f, 0.6f}, {L(1), V({0.5f, 0.5f}, {T({2, 3}, 1), T({})})});
  DockSnapshotNode snap = dock_snapshot_node(tree);
  const DockSnapshotSplit* s = snap.as_split();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ratios, (std::vector<float>{0.4f, 0.6f}));
  // A snapshot has no leaves: a lone panel is a set of one with index 0, so readers handle splits
  // and tab sets only.
  EXPECT_EQ(*s->children[0].as_tabs(), (DockSnapshotTabs{{1}, 0}));
  EXPECT_EQ(*s->children[1].as_split()->children[0].as_tabs(), (DockSnapshotTabs{{2, 3}, 1}));
  EXPECT_EQ(snapshot_active_panel(snap), 1u);

  EXPECT_EQ(snapshot_active_panel(dock_snapshot_node(T({2, 3}, 1))), 3u);
  // An index past the end falls back to the first tab here, not to the last one as dock_normalize
  // and dock_sanitize do.
  EXPECT_EQ(snapshot_active_panel(dock_snapshot_node(T({2, 3}, 7))), 2u);
  // Sets without tabs are skipped, so the answer comes from the first set in tree order that holds
  // a panel.
  EXPECT_EQ(snapshot_active_panel(dock_snapshot_node(V({0.5f, 0.5f}, {T({}), T({4, 5}, 1)}))), 5u);
  EXPECT_FALSE(snapshot_active_panel(dock_snapshot_node(DockNode::empty())));
}

TEST(DockStoredForm, LoadCopiesAsStoredAndSaveWritesOneTabSetsAsLeaves) {
  namespace st = settings;
  st::DockSplit stored_split;
  stored_split.axis = st::SplitAxis::Vertical;
  stored_split.ratios = {0.7f};  // one ratio for two children is copied unchanged
  stored_split.children = {st::DockNodeSettings{st::DockTabs{{5}, 0}}, st::DockNodeSettings{st::DockTabs{{6, 7}, 9}}};
  st::DockSplit root_split{st::SplitAxis::Horizontal,
                           {0.5f, 0.5f},
                           {st::DockNodeSettings{st::DockLeaf{1}}, st::DockNodeSettings{stored_split}}};
  const st::DockNodeSettings stored{root_split};

  DockNode loaded = dock_from_settings(stored);
  // Loading repairs nothing: the short ratio list and the index 9 arrive as stored, and
  // dock_sanitize must follow before the tree is used.
  EXPECT_DOCK_EQ(loaded, H({0.5f, 0.5f}, {L(1), V({0.7f}, {T({5}), T({6, 7}, 9)})}));

  DockNode repaired = dock_sanitize(loaded);
  // The missing second ratio counts as 0, so the shares 1 and 0 become 0.01 + 0.98 = 0.99 and
  // 0.01. Index 9 is clamped to the last of two tabs.
  EXPECT_DOCK_EQ(repaired, H({0.5f, 0.5f}, {L(1), V({0.99f, 0.01f}, {T({5}), T({6, 7}, 1)})}));

  st::DockNodeSettings back = dock_snapshot_to_settings(dock_snapshot_node(repaired));
  const auto& top = std::get<st::DockSplit>(back.node);
  EXPECT_EQ(top.axis, st::SplitAxis::Horizontal);
  EXPECT_EQ(top.children[0], (st::DockNodeSettings{st::DockLeaf{1}}));  // leaf stays a leaf
  const auto& inner = std::get<st::DockSplit>(top.children[1].node);
  EXPECT_EQ(inner.axis, st::SplitAxis::Vertical);
  EXPECT_EQ(inner.children[0], (st::DockNodeSettings{st::DockLeaf{5}}));  // one-tab set -> leaf
  EXPECT_EQ(inner.children[1], (st::DockNodeSettings{st::DockTabs{{6, 7}, 1}}));
  EXPECT_EQ(dock_snapshot_to_settings(dock_snapshot_node(DockNode::empty())),
            (st::DockNodeSettings{st::DockTabs{{}, 0}}));
}

// ---- Random edits ----

// What every edit keeps, checked on the whole tree: one ratio per child summing to 1, no
// empty or one-tab set inside a split, each panel once.
void expect_tree_invariants(const DockNode& n, bool root, std::multiset<uint64_t>& ids) {
  // An empty tree is a tab set without tabs, which is why that form is allowed at the root.
  if (const DockLeaf* l = n.as_leaf()) {
    ids.insert(l->panel_id);
  } else if (const DockTabs* t = n.as_tabs()) {
    EXPECT_TRUE(root || !t->tabs.empty()) << "empty set inside a split";
    EXPECT_NE(t->tabs.size(), 1u) << "one-tab set";
    if (!t->tabs.empty()) {
      EXPECT_LT(t->active, t->tabs.size());
    }
    // A multiset keeps repeated ids, so the caller can tell a panel held twice from one held once.
    ids.insert(t->tabs.begin(), t->tabs.end());
  } else {
    const DockSplit& sp = *n.as_split();
    // These must stop the check before the recursion, since the sum and child checks mean little
    // for a malformed split. The return leaves this level only.
    ASSERT_GE(sp.children.size(), 2u);
    ASSERT_EQ(sp.ratios.size(), sp.children.size());
    double sum = 0;
    for (float r : sp.ratios) {
      EXPECT_GT(r, 0.0f);
      sum += r;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (const DockNode& c : sp.children) expect_tree_invariants(c, false, ids);
  }
}

// Lists every split, parents before children, with its path and child count. path is one working
// vector for the whole recursion: each push is undone by a pop, so it comes back as it was passed
// in, and out stores copies.
void split_paths(const DockNode& n, std::vector<size_t>& path, std::vector<std::pair<std::vector<size_t>, size_t>>& out) {
  const DockSplit* sp = n.as_split();
  if (sp == nullptr) return;
  out.emplace_back(path, sp->children.size());
  for (size_t i = 0; i < sp->children.size(); ++i) {
    path.push_back(i);
    split_paths(sp->children[i], path, out);
    path.pop_back();
  }
}

// Trees made by a seeded run of inserts, tabs, removals and divider moves.
class RandomDockEdits {
 public:
  explicit RandomDockEdits(unsigned seed) : rng_(seed) {}

  // One edit; the ids the tree should hold follow it.
  void step() {
    // A set cannot be indexed, so the ids are copied to a vector. Their sorted order keeps the
    // choice of panel repeatable for a seed.
    std::vector<uint64_t> present(ids_.begin(), ids_.end());
    // Out of ten values, four insert, two remove, two move a divider and two activate. An empty
    // tree takes an insert whatever was drawn, as the other edits need a panel.
    const int op = pick(0, 9);
    if (present.empty() || op < 4) {
      // Ids are never reused, so an insert cannot be refused for a panel that is already present.
      const uint64_t id = next_++;
      if (present.empty()) {
        tree_ = L(id);
      } else {
        const uint64_t target = present[pick(0, static_cast<int>(present.size()) - 1)];
        // The cast counts on the DockSide values running from 0 to 4.
        const auto side = static_cast<DockSide>(pick(0, 4));
        const float f = std::uniform_real_distribution<float>(0.05f, 0.95f)(rng_);
        ASSERT_TRUE(dock_insert_panel(tree_, target, id, side, f).ok());
      }
      ids_.insert(id);
    } else if (op < 6) {
      const uint64_t id = present[pick(0, static_cast<int>(present.size()) - 1)];
      ASSERT_TRUE(dock_remove_panel(tree_, id).ok());
      ids_.erase(id);
    } else if (op < 8) {
      std::vector<size_t> path;
      std::vector<std::pair<std::vector<size_t>, size_t>> splits;
      split_paths(tree_, path, splits);
      if (splits.empty()) return;
      const auto& [p, count] = splits[pick(0, static_cast<int>(splits.size()) - 1)];
      const float f = std::uniform_real_distribution<float>(0.001f, 0.999f)(rng_);
      // A split with n children has n - 1 dividers, numbered 0 to n - 2. Fractions below 0.01 are
      // drawn on purpose, so that the clamp is reached too.
      ASSERT_TRUE(dock_move_divider(tree_, p, pick(0, static_cast<int>(count) - 2), f).ok());
    } else {
      const uint64_t id = present[pick(0, static_cast<int>(present.size()) - 1)];
      // The result is ignored because a panel that is a lone leaf has no tab set, and the call
      // then returns false.
      dock_activate_panel(tree_, id);
    }
  }
  const DockNode& tree() const { return tree_; }
  const std::set<uint64_t>& ids() const { return ids_; }

 private:
  // The engine's sequence is fixed by the standard but the distribution's is not, so the same seed
  // may give other edits with another standard library.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::mt19937 rng_;
  DockNode tree_ = DockNode::empty();
  // Kept apart from the tree and changed only after the matching edit succeeded, so it can serve
  // as the reference for what the tree should hold.
  std::set<uint64_t> ids_;
  uint64_t next_ = 1;
};

TEST(DockInvariants, HoldAfterRandomEdits) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    RandomDockEdits run(seed);
    for (int i = 0; i < 200; ++i) {
      run.step();
      // An ASSERT inside step() ends only step(), so the test has to look for the failure itself.
      if (HasFatalFailure()) return;
      std::multiset<uint64_t> ids;
      DockNode normal = dock_normalize(run.tree());
      expect_tree_invariants(normal, true, ids);
      // Comparing as sets finds lost or extra panels but hides repeats; the size check that
      // follows catches those.
      ASSERT_EQ(std::set<uint64_t>(ids.begin(), ids.end()), run.ids()) << "seed " << seed << " step " << i;
      ASSERT_EQ(ids.size(), run.ids().size()) << "a panel twice";
      // The visible panels do not cover more than the area (children of a split narrower
      // than its gaps have size 0 and may stand past its edge).
      const DockRect area{0, 0, 1000, 700};
      double covered = 0;
      for (const DockLeafRect& r : walk(run.tree(), area)) {
        // Tabs of one set share a rectangle, so counting hidden ones would add the same area
        // several times.
        if (r.visible) covered += double(r.rect.width) * r.rect.height;
      }
      EXPECT_LE(covered, 1000.0 * 700 + 1);
      // The EXPECT checks in the helper do not stop the test. Stopping here names the first bad
      // step and prints its tree, before later edits build on it.
      if (HasFailure()) FAIL() << "seed " << seed << " step " << i << ": " << dock_debug_text(run.tree());
    }
  }
}

TEST(DockStoredForm, TreeThroughTomlTextAndBack) {
  namespace st = settings;
  for (unsigned seed = 100; seed < 110; ++seed) {
    RandomDockEdits run(seed);
    for (int i = 0; i < 40; ++i) run.step();
    const DockNode& tree = run.tree();

    st::KeyPath path;
    auto value = st::Codec<st::DockNodeSettings>::write(dock_snapshot_to_settings(dock_snapshot_node(tree)), path);
    ASSERT_TRUE(value);
    st::TomlTable doc;
    // A TOML document is a table at its top level, so the dock value needs a key to stand under.
    doc.add("content", std::move(*value));
    const std::string text = st::toml_render(doc);
    auto parsed = st::toml_parse(text);
    ASSERT_TRUE(parsed) << text;
    const st::TomlValue* back = parsed->find("content");
    ASSERT_NE(back, nullptr) << text;
    st::DockNodeSettings stored;
    ASSERT_TRUE(st::Codec<st::DockNodeSettings>::read(*back, stored, path)) << text;
    // This equality needs trees without one-tab sets, since saving writes such a set as a leaf. It
    // also needs ratios that sum to about 1, which dock_sanitize leaves unscaled.
    EXPECT_DOCK_EQ(dock_sanitize(dock_from_settings(stored)), tree);
  }
}

}  // namespace
}  // namespace korvid::ui::model
