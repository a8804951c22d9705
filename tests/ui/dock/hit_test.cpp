#include "korvid/ui/dock/hit.h"

#include <gtest/gtest.h>

#include "support/dock_text.h"

#include "support/log_capture.h"
#include "korvid/ui/dock/drop.h"
#include "korvid/ui/dock/state.h"

namespace korvid::ui::dock {
namespace {

using model::DockSide;
using model::PanelKind;

DockNode L(uint64_t id) { return DockNode::leaf(id); }
DockNode H(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Horizontal, std::move(r), std::move(c));
}
DockNode V(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Vertical, std::move(r), std::move(c));
}

PanelMap panels(std::initializer_list<std::tuple<uint64_t, PanelKind, bool>> list) {
  PanelMap m;
  for (auto [id, kind, hidden] : list) {
    PanelState p = PanelState::make(id, kind, "BTCUSDT");
    p.header_hidden = hidden;
    m.emplace(id, std::move(p));
  }
  return m;
}

TEST(DockHit, DividerToleranceEdges) {
  const DockNode tree = H({0.5f, 0.5f}, {L(1), L(2)});
  const DockRect area{0, 0, 1004, 600};
  struct Case {
    float x, t;
    bool hit;
  } cases[] = {
      {494, 6, true}, {510, 6, true}, {493.9f, 6, false}, {510.1f, 6, false},
      {500, 0, true}, {503.9f, 0, true}, {504, 0, false}, {499.9f, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<size_t> path;
    auto hit = dock_hit_divider(tree, area, c.x, 300, c.t, path);
    EXPECT_EQ(hit.has_value(), c.hit) << c.x << " t=" << c.t;
    EXPECT_TRUE(path.empty());
    if (hit) {
      EXPECT_EQ(hit->index, 0u);
      EXPECT_EQ(hit->axis, SplitAxis::Horizontal);
      EXPECT_EQ(hit->rect, area);
    }
  }
}

TEST(DockHit, NestedPrecedenceAndPath) {
  // Root [A | V(B / C) | D] in 1008 x 600: gaps at x 331.2 (after A) and 666.4 (after the
  // nested split); the nested split's own gap is horizontal at y 298.
  const DockNode tree = H({1 / 3.f, 1 / 3.f, 1 / 3.f}, {L(1), V({0.5f, 0.5f}, {L(2), L(3)}), L(4)});
  const DockRect area{0, 0, 1008, 600};
  std::vector<size_t> path;
  // Inside the nested split, its own gap: the path leads there and the rect is the child's.
  auto in = dock_hit_divider(tree, area, 500, 299, 6, path);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->path, (std::vector<size_t>{1}));
  EXPECT_EQ(in->index, 0u);
  EXPECT_EQ(in->axis, SplitAxis::Vertical);
  EXPECT_NEAR(in->rect.x, 337.333f, 1e-3);
  // Near both the root gap after the nested split (x 672.7) and the nested gap: the gap
  // after a child wins over every gap inside it.
  auto both = dock_hit_divider(tree, area, 668, 299, 6, path);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->path.empty());
  EXPECT_EQ(both->index, 1u);
  // Near the gap after child 0 and the nested gap inside child 1: the gap after child 0 is
  // tested before anything in child 1.
  auto first = dock_hit_divider(tree, area, 340, 299, 6, path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->path.empty());
  EXPECT_EQ(first->index, 0u);
  EXPECT_TRUE(path.empty());
  // A path that does not lead to a split.
  std::vector<size_t> bad{0};
  EXPECT_FALSE(dock_hit_divider(tree, area, 340, 299, 6, bad));
  EXPECT_EQ(bad, (std::vector<size_t>{0}));
}

TEST(DockHit, PointerTargets) {
  const DockNode tree = H({0.5f, 0.5f}, {L(1), L(2)});
  const DockRect area{0, 0, 1004, 600};
  auto kind_at = [&](const PanelMap& m, float x) { return dock_divider_at(tree, area, m, x, 300).kind; };
  using K = DockPointerTarget::Kind;
  const PanelMap hidden_dom = panels({{1, PanelKind::Dom, true}, {2, PanelKind::Tape, false}});
  EXPECT_EQ(kind_at(hidden_dom, 502), K::Divider);
  auto t = dock_divider_at(tree, area, hidden_dom, 100, 300);
  EXPECT_EQ(t.kind, K::HeaderlessPanel);
  EXPECT_EQ(t.panel_id, 1u);
  EXPECT_EQ(t.rect, (DockRect{0, 0, 500, 600}));
  EXPECT_EQ(kind_at(hidden_dom, 700), K::Nothing);  // header shown
  EXPECT_EQ(kind_at(panels({{1, PanelKind::GlobalSettings, true}}), 100), K::Nothing);
  EXPECT_EQ(kind_at({}, 100), K::Nothing);

  auto leaves = dock_leaf_rects(tree, area);
  EXPECT_EQ(dock_leaf_at_point(leaves, 504, 10), 2u);
  EXPECT_EQ(dock_leaf_at_point(leaves, 502, 10), std::nullopt);  // in the gap
}

TEST(DockHit, ZoneTable) {
  const DockRect r{0, 0, 400, 300};
  EXPECT_EQ(dock_center_square(r), (DockRect{140, 90, 120, 120}));
  EXPECT_EQ(dock_center_square(DockRect{0, 0, 100, 60}).width, 30);
  struct Case {
    float x, y;
    uint8_t zone;
  } cases[] = {
      {200, 150, 4}, {10, 150, 0}, {10, 10, 0},  {30, 10, 2},  {200, 100, 4}, {120, 150, 4},
      {390, 150, 1}, {200, 290, 3}, {395, 290, 1}, {399, 299, 1}, {400, 150, 255}, {-1, 150, 255},
      {385, 296, 3},  // bottom edge nearer than the right one
  };
  for (const Case& c : cases) EXPECT_EQ(dock_zone_at(r, c.x, c.y), c.zone) << c.x << "," << c.y;
  EXPECT_EQ(dock_zone_at(DockRect{0, 0, 0, 300}, 0, 10), 255);
}

TEST(DockHit, DropTargets) {
  const DockNode tree = H({0.5f, 0.5f}, {L(1), L(2)});
  const DockRect area{0, 0, 804, 300};
  const PanelMap m = panels({{1, PanelKind::Dom, false}, {2, PanelKind::Tape, true}});
  auto t = dock_drop_zone_at(tree, area, 10, 150, m);
  EXPECT_EQ(t.panel_id, 1u);
  EXPECT_EQ(t.rect, (DockRect{0, 22, 400, 278}));
  EXPECT_EQ(t.zone, 0);
  // The headerless panel's content starts at its top.
  EXPECT_EQ(dock_drop_zone_at(tree, area, 500, 5, m).rect, (DockRect{404, 0, 400, 300}));
  // Over the first header: no zone there, so the first leaf with the centre zone.
  EXPECT_EQ(dock_drop_zone_at(tree, area, 200, 10, m).zone, 255);
  auto over_header = dock_panel_at_point(tree, area, 200, 10, m);
  EXPECT_EQ(over_header.panel_id, 1u);
  EXPECT_EQ(over_header.zone, 4);
  EXPECT_EQ(over_header.rect, (DockRect{0, 22, 400, 278}));
  // Released over the gap, and outside the dock.
  EXPECT_EQ(dock_panel_at_point(tree, area, 402, 150, m).zone, 4);
  EXPECT_EQ(dock_panel_at_point(tree, area, 900, 150, m).zone, 255);
  // Unknown panels are taken to have a header; one too low for any content gives no zone,
  // but is still the fallback target of a release over a header.
  const DockNode low = V({0.05f, 0.95f}, {L(7), L(8)});
  auto below = dock_drop_zone_at(low, DockRect{0, 0, 400, 404}, 200, 100, {});
  EXPECT_EQ(below.panel_id, 8u);
  EXPECT_EQ(below.rect, (DockRect{0, 46, 400, 358}));
  auto fallback = dock_panel_at_point(low, DockRect{0, 0, 400, 404}, 200, 5, {});
  EXPECT_EQ(fallback.panel_id, 7u);
  EXPECT_EQ(fallback.rect, (DockRect{0, 22, 400, 0}));
}

TEST(DockHit, OverlayAlphas) {
  render::UiMetrics m{};
  m.bid_color = 0x11336699;
  m.corner_radius = 30;  // limited to 12
  render::DrawList list;
  list.reset(1000, 1000);
  draw_drop_overlay(DockRect{0, 0, 400, 300}, 2, m, list);
  ASSERT_EQ(list.rects.size(), 10u);  // outline then fill, five zones
  const float fills[] = {0x28, 0x28, 0x5a, 0x28, 0x28}, lines[] = {0x64, 0x64, 0xdc, 0x64, 0x64};
  for (int z = 0; z < 5; ++z) {
    EXPECT_NEAR(list.rects[2 * z].color[3], lines[z] / 255.0f, 1e-6) << z;
    EXPECT_NEAR(list.rects[2 * z + 1].color[3], fills[z] / 255.0f, 1e-6) << z;
    EXPECT_LE(list.rects[2 * z + 1].shape[1], 12.0f);
  }
  EXPECT_EQ(list.rects[9].pos[0], 140);  // centre square last
  list.reset(1000, 1000);
  draw_drop_overlay(DockRect{0, 0, 400, 0}, 2, m, list);
  EXPECT_TRUE(list.rects.empty());
}

// ---- Drop ----

TEST(DockDrop, MovesBesideOrIntoTheTarget) {
  using model::dock_debug_text;
  struct Case {
    DockNode before;
    uint64_t dragged, target;
    DockSide side;
    bool ok;
    DockNode after;
  };
  const Case cases[] = {
      // A's old place closes first: the split collapses to B, which is split again.
      {H({0.5f, 0.5f}, {L(1), L(2)}), 1, 2, DockSide::Right, true, H({0.5f, 0.5f}, {L(2), L(1)})},
      {H({0.5f, 0.5f}, {L(1), L(2)}), 1, 2, DockSide::Center, true, DockNode::tabs({2, 1}, 1)},
      {H({0.5f, 0.5f}, {L(1), L(2)}), 1, 2, DockSide::Top, true, V({0.5f, 0.5f}, {L(1), L(2)})},
      {H({0.5f, 0.5f}, {L(1), L(2)}), 1, 1, DockSide::Left, false, H({0.5f, 0.5f}, {L(1), L(2)})},
      {H({0.5f, 0.5f}, {L(1), L(2)}), 9, 2, DockSide::Left, false, H({0.5f, 0.5f}, {L(1), L(2)})},
      {H({0.5f, 0.5f}, {L(1), L(2)}), 1, 9, DockSide::Left, false, H({0.5f, 0.5f}, {L(1), L(2)})},
  };
  for (const Case& c : cases) {
    DockNode tree = c.before;
    EXPECT_EQ(apply_drop(tree, c.dragged, c.target, c.side), c.ok);
    EXPECT_EQ(tree, c.after) << dock_debug_text(tree);
  }
}

TEST(DockDrop, RefusedInsertRestoresTheTreeAndSaysWhy) {
  testing::LogCapture logs;
  const DockNode before = H({0.4f, 0.3f, 0.3f}, {L(7), L(2), DockNode::tabs({7, 5}, 1)});
  DockNode tree = before;
  EXPECT_FALSE(apply_drop(tree, 7, 2, DockSide::Left));
  EXPECT_EQ(tree, before);
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "apply_drop failed: Err(PanelAlreadyPresent(7)); дерево восстановлено");
  EXPECT_EQ(lines[0].target, "korvid::ui::render::dock::dock_drag");
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(dock_error_debug({model::DockError::Kind::PanelNotFound, 3}), "PanelNotFound(3)");
  EXPECT_EQ(dock_error_debug({model::DockError::Kind::InvalidRatio, 3}), "InvalidRatio");
}

// ---- Dock state ----

TEST(DockState, PurgeLogsOnlyWhenRuntimesGo) {
  testing::LogCapture logs;
  DockState s;
  s.runtime[1];
  s.runtime[2];
  s.runtime[3];
  s.row_hover[3][0] = RowHover{};
  s.layouts[4] = {};
  s.hovered_panel[100] = 3;
  s.hovered_panel[101] = 1;
  const std::vector<uint64_t> live{1, 2, 4};
  s.purge_orphans(live);
  EXPECT_EQ(s.runtime.size(), 2u);
  EXPECT_TRUE(s.row_hover.empty());
  EXPECT_EQ(s.layouts.size(), 1u);
  EXPECT_EQ(s.hovered_panel, (std::unordered_map<uint64_t, uint64_t>{{101, 1}}));
  ASSERT_EQ(logs.texts(), (std::vector<std::string>{"DockState::purge_orphans: 3 -> 2 panels"}));
  EXPECT_EQ(logs.lines()[0].target, "korvid::ui::render::dock::state");

  // Only a layout record goes: nothing logged; all live: nothing changes.
  s.purge_orphans(std::vector<uint64_t>{1, 2});
  s.purge_orphans(std::vector<uint64_t>{1, 2});
  EXPECT_TRUE(s.layouts.empty());
  EXPECT_EQ(logs.lines().size(), 1u);
  s.purge_orphans({});
  EXPECT_TRUE(s.runtime.empty() && s.hovered_panel.empty());
}

}  // namespace
}  // namespace korvid::ui::dock
