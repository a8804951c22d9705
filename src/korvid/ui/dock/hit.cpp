/*
 * Finds what lies under a point in a dock tree: a divider, a panel without a header, a visible
 * leaf or a drop zone in a panel's content. The divider search walks the splits itself and tracks
 * the path of child indexes, while the other searches run over the flat list from dock_leaf_rects.
 * Zones are numbered 0 to 4 as left, right, top, bottom and centre. draw_drop_overlay draws the
 * areas that dock_zone_at tests, so their quarter bands and centre square must change together.
 */
#include "korvid/ui/dock/hit.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::dock {

using model::DockSplit;
using model::DOCK_SPLIT_GAP;

bool panel_header_shown(const PanelState& panel) {
  return !model::panel_kind_is_dialog(panel.kind) && !panel.header_hidden;
}

DockRect panel_content_rect(const PanelState& panel, const DockRect& leaf) {
  const float h = panel_header_shown(panel) ? kPanelHeaderHeight : 0.0f;
  const float rest = leaf.height - h;
  // The content keeps a height of at least 1 even when the leaf is shorter than its header. NaN is
  // tested separately because std::max would pass it through as its first argument.
  return {leaf.x, leaf.y + h, leaf.width, std::isnan(rest) ? 1.0f : std::max(rest, 1.0f)};
}

// The right and bottom edges are outside, so two rectangles that share an edge never both hold a
// point on it. A NaN coordinate is in none.
bool dock_rect_contains(const DockRect& r, float px, float py) {
  return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}

namespace {

// Visits the children in order, testing the gap after a child before going inside it. Where
// tolerances overlap, that outer divider therefore wins over one nested in the child. A leaf or
// tab set has no dividers and ends the descent.
std::optional<DividerHit> hit_in(const DockNode& node, const DockRect& rect, float px, float py, float t,
                                 std::vector<size_t>& path) {
  const DockSplit* s = node.as_split();
  if (s == nullptr || s->children.empty()) return std::nullopt;
  const size_t c = s->children.size();
  const bool horizontal = s->axis == SplitAxis::Horizontal;
  const float extent = horizontal ? rect.width : rect.height;
  const float available = std::max(extent - DOCK_SPLIT_GAP * static_cast<float>(c - 1), 0.0f);
  float cursor = horizontal ? rect.x : rect.y;
  for (size_t i = 0; i < c; ++i) {
    // A child without a ratio (never made by the tree operations) has size 0.
    float size = i < s->ratios.size() ? s->ratios[i] * available : 0.0f;
    if (!(size > 0)) size = 0;
    const DockRect child = horizontal ? DockRect{cursor, rect.y, size, rect.height}
                                      : DockRect{rect.x, cursor, rect.width, size};
    cursor += size;
    if (i + 1 < c) {
      const DockRect gap = horizontal ? DockRect{cursor, rect.y, DOCK_SPLIT_GAP, rect.height}
                                      : DockRect{rect.x, cursor, rect.width, DOCK_SPLIT_GAP};
      // A positive tolerance widens the gap on all four sides and includes the edges: a gap from
      // 100 to 102 with a tolerance of 3 is hit from 97 to 105. Otherwise the exact half-open gap
      // is tested.
      const bool hit = t <= 0 ? dock_rect_contains(gap, px, py)
                              : px >= gap.x - t && px <= gap.x + gap.width + t && py >= gap.y - t &&
                                    py <= gap.y + gap.height + t;
      if (hit) return DividerHit{path, i, rect, s->axis};
    }
    // The path holds the indexes down to the node being searched. A hit copies it before the pop,
    // so the caller's path comes back as it was passed in.
    path.push_back(i);
    auto inner = hit_in(s->children[i], child, px, py, t, path);
    path.pop_back();
    if (inner) return inner;
    if (i + 1 < c) cursor += DOCK_SPLIT_GAP;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DividerHit> dock_hit_divider(const DockNode& tree, const DockRect& rect, float px, float py,
                                           float tolerance, std::vector<size_t>& path) {
  const DockNode* n = &tree;
  // The given path selects the node where the search starts, and `rect` must be the rectangle of
  // that node, not of the whole tree. A step that leads nowhere gives no hit. Paths in the result
  // still count from the tree's root.
  for (size_t step : path) {
    const DockSplit* s = n->as_split();
    if (s == nullptr || step >= s->children.size()) return std::nullopt;
    n = &s->children[step];
  }
  return hit_in(*n, rect, px, py, tolerance, path);
}

std::vector<DockLeafRect> dock_leaf_rects(const DockNode& tree, const DockRect& dock) {
  std::vector<DockLeafRect> out;
  model::dock_leaf_walk(tree, dock, out);
  return out;
}

DockPointerTarget dock_divider_at(const DockNode& tree, const DockRect& dock, const PanelMap& panels, float px,
                                  float py) {
  std::vector<size_t> path;
  // Dividers come first, so a point within tolerance of one does not select the headerless panel
  // beside it.
  if (auto hit = dock_hit_divider(tree, dock, px, py, kDividerTolerance, path)) {
    return {DockPointerTarget::Kind::Divider, std::move(*hit), 0, {}};
  }
  if (panels.empty()) return {};
  for (const DockLeafRect& leaf : dock_leaf_rects(tree, dock)) {
    if (!leaf.visible || !dock_rect_contains(leaf.rect, px, py)) continue;
    const PanelState* p = model::panel_by_id(panels, leaf.panel_id);
    if (p != nullptr && p->header_hidden && !model::panel_kind_is_dialog(p->kind)) {
      return {DockPointerTarget::Kind::HeaderlessPanel, {}, leaf.panel_id, leaf.rect};
    }
  }
  return {};
}

std::optional<uint64_t> dock_leaf_at_point(const std::vector<DockLeafRect>& leaves, float px, float py) {
  for (const DockLeafRect& l : leaves)
    if (l.visible && dock_rect_contains(l.rect, px, py)) return l.panel_id;
  return std::nullopt;
}

DockRect dock_center_square(const DockRect& r) {
  float o = std::min(r.width, r.height) * 0.5f;
  if (std::isnan(o)) o = r.width;
  // Half the shorter side, held to 1 to 120: a 400 by 200 rectangle gives a 100 px square, and 600
  // by 500 gives 120 instead of 250.
  o = std::clamp(o, 1.0f, 120.0f);
  return {r.x + (r.width - o) * 0.5f, r.y + (r.height - o) * 0.5f, o, o};
}

const char* dock_zone_name(uint8_t z) {
  static const char* const names[] = {"Left", "Right", "Top", "Bottom", "Center"};
  return z < 5 ? names[z] : "None";
}

uint8_t dock_zone_at(const DockRect& r, float px, float py) {
  if (!(r.width > 0) || !(r.height > 0) || !dock_rect_contains(r, px, py)) return kNoZone;
  // Tested before the bands, because in a small rectangle the square can reach into them.
  if (dock_rect_contains(dock_center_square(r), px, py)) return 4;
  const float w = r.width, h = r.height;
  const struct {
    DockRect zone;
    float depth;
  } sides[4] = {
      {{r.x, r.y, w * 0.25f, h}, px - r.x},
      {{r.x + w * 0.75f, r.y, w * 0.25f, h}, r.x + w - px},
      {{r.x, r.y, w, h * 0.25f}, py - r.y},
      {{r.x, r.y + h * 0.75f, w, h * 0.25f}, r.y + h - py},
  };
  // 4 doubles as "no band found yet" and as the centre result for a point outside both the square
  // and the bands. In a 400 by 200 rectangle, (130, 100) is such a point.
  uint8_t best = 4;
  float best_depth = 0;
  for (uint8_t i = 0; i < 4; ++i) {
    if (!dock_rect_contains(sides[i].zone, px, py)) continue;
    // Bands overlap in the corners, and the nearer edge wins. In a 400 by 200 rectangle at the
    // origin, (30, 10) is 30 from the left and 10 from the top, so it is zone 2. Equal depths keep
    // the lower number.
    if (best == 4 || sides[i].depth < best_depth) {
      best = i;
      best_depth = sides[i].depth;
    }
  }
  return best;
}

namespace {

// A leaf's content rectangle for the drop; an unknown panel is taken to have a header.
DockRect drop_content(const PanelMap& panels, const DockLeafRect& leaf, bool* unknown) {
  const PanelState* p = panels.empty() ? nullptr : model::panel_by_id(panels, leaf.panel_id);
  *unknown = p == nullptr;
  // A known panel's content is at least 1 high, while the fallback below can be 0; that is why
  // dock_drop_zone_at skips unknown panels without height.
  if (p != nullptr) return panel_content_rect(*p, leaf.rect);
  const DockRect& r = leaf.rect;
  return {r.x, r.y + kPanelHeaderHeight, r.width, std::max(r.height - kPanelHeaderHeight, 0.0f)};
}

}  // namespace

DockDropTarget dock_drop_zone_at(const DockNode& tree, const DockRect& dock, float px, float py,
                                 const PanelMap& panels) {
  for (const DockLeafRect& leaf : dock_leaf_rects(tree, dock)) {
    if (!leaf.visible) continue;
    bool unknown = false;
    const DockRect content = drop_content(panels, leaf, &unknown);
    if (unknown && !(content.height > 0)) continue;
    const uint8_t zone = dock_zone_at(content, px, py);
    // A point on a header strip is outside the content, so the loop goes on to the next leaf.
    if (zone != kNoZone) return {leaf.panel_id, content, zone};
  }
  return {};
}

DockDropTarget dock_panel_at_point(const DockNode& tree, const DockRect& dock, float px, float py,
                                   const PanelMap& panels) {
  if (!dock_rect_contains(dock, px, py)) return {};
  DockDropTarget t = dock_drop_zone_at(tree, dock, px, py, panels);
  if (t.zone != kNoZone) return t;
  for (const DockLeafRect& leaf : dock_leaf_rects(tree, dock)) {
    if (!leaf.visible) continue;
    bool unknown = false;
    return {leaf.panel_id, drop_content(panels, leaf, &unknown), 4};
  }
  return {};
}

void draw_drop_overlay(const DockRect& c, uint8_t zone, const render::UiMetrics& m, render::DrawList& list) {
  if (!(c.width > 0) || !(c.height > 0)) return;
  // The colour's own alpha is cleared first, so each part can set its own: the zone under the
  // pointer gets a stronger fill and border than the other four.
  const render::PackedRgba rgb = m.bid_color & 0x00ffffffu;
  auto with_alpha = [&](uint32_t a) { return rgb | (a << 24); };
  const float radius = std::clamp(m.corner_radius, 0.0f, 12.0f);
  auto push = [&](uint8_t z, const DockRect& r) {
    const bool on = z == zone;
    render::rounded_rect_push_outer_border(list, r.x, r.y, r.width, r.height, radius, with_alpha(on ? 0x5a : 0x28),
                                           with_alpha(on ? 0xdc : 0x64));
  };
  const float qw = c.width * 0.25f, qh = c.height * 0.25f;
  if (qw > 0) {
    push(0, {c.x, c.y, qw, c.height});
    push(1, {c.x + c.width * 0.75f, c.y, qw, c.height});
  }
  if (qh > 0) {
    push(2, {c.x, c.y, c.width, qh});
    push(3, {c.x, c.y + c.height * 0.75f, c.width, qh});
  }
  // The centre square is pushed after the bands, which it can overlap.
  const DockRect sq = dock_center_square(c);
  if (sq.width > 0) push(4, sq);
}

}  // namespace korvid::ui::dock
