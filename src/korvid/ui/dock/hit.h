// What lies under a point of a window's dock: a divider between split children, a content
// panel without header (grabbed by its body), the leaf for hover tracking and, during a drag,
// the panel and drop zone where the dragged panel would go; and the drop-zone overlay. All on
// the layout of dock_leaf_walk. Callers hold at least the workspace read lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/model/dock.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dock {

using model::DockLeafRect;
using model::DockNode;
using model::DockRect;
using model::PanelMap;
using model::PanelState;
using model::SplitAxis;

// The header strip of a content panel whose header is shown.
inline constexpr float kPanelHeaderHeight = 22.0f;
inline constexpr uint8_t kNoZone = 255;
// Reach of a divider for the pointer on each side of its 4-px gap.
inline constexpr float kDividerTolerance = 6.0f;

bool panel_header_shown(const PanelState& panel);
// The leaf rectangle less the header of a content panel with its header shown; at least 1 px
// high (NaN too).
DockRect panel_content_rect(const PanelState& panel, const DockRect& leaf);
inline render::Rect to_rect(const DockRect& r) { return {r.x, r.y, r.width, r.height}; }

struct DividerHit {
  std::vector<size_t> path;  // root to the split whose gap was hit
  size_t index = 0;          // the gap after child `index`
  DockRect rect;             // that split's rectangle
  SplitAxis axis = SplitAxis::Horizontal;
};

// Follows `path` (from the root, through splits) to the split whose rectangle is `rect` and
// tests its gaps, the gap after a child before anything inside it. Tolerance <= 0: the exact
// gap, half-open; > 0: the gap grown by it, edges included. `path` is left as it came.
std::optional<DividerHit> dock_hit_divider(const DockNode& tree, const DockRect& rect, float px, float py,
                                           float tolerance, std::vector<size_t>& path);

struct DockPointerTarget {
  enum class Kind : uint8_t { Divider, HeaderlessPanel, Nothing };
  Kind kind = Kind::Nothing;
  DividerHit divider;     // Divider
  uint64_t panel_id = 0;  // HeaderlessPanel
  DockRect rect;          // HeaderlessPanel: its leaf
};
DockPointerTarget dock_divider_at(const DockNode& tree, const DockRect& dock, const PanelMap& panels, float px,
                                  float py);

// Whether the point lies in the rect: its left and top edges in, its right and bottom edges out.
bool dock_rect_contains(const DockRect& r, float px, float py);
std::optional<uint64_t> dock_leaf_at_point(const std::vector<DockLeafRect>& leaves, float px, float py);
std::vector<DockLeafRect> dock_leaf_rects(const DockNode& tree, const DockRect& dock);

// "Left", "Right", "Top", "Bottom", "Center"; "None" for any other byte.
const char* dock_zone_name(uint8_t zone);
// 0 left, 1 right, 2 top, 3 bottom, 4 centre, 255 outside.
uint8_t dock_zone_at(const DockRect& r, float px, float py);
// The centre square of a zone rectangle.
DockRect dock_center_square(const DockRect& r);

struct DockDropTarget {
  uint64_t panel_id = 0;
  DockRect rect;  // the target's content rectangle
  uint8_t zone = kNoZone;
};
DockDropTarget dock_drop_zone_at(const DockNode& tree, const DockRect& dock, float px, float py,
                                 const PanelMap& panels);
// As dock_drop_zone_at; a point in the dock over no content (a header, a gap) gives the first
// visible leaf with the centre zone.
DockDropTarget dock_panel_at_point(const DockNode& tree, const DockRect& dock, float px, float py,
                                   const PanelMap& panels);

// The five zones over a content rectangle, the one under the pointer stronger.
void draw_drop_overlay(const DockRect& content, uint8_t zone, const render::UiMetrics& m, render::DrawList& list);

}  // namespace korvid::ui::dock
