// The DOM ladder's rows as the frame pass and the wheel keep them: the row under the pointer,
// the anchor each visible ladder keeps before its body draws, and a scroll held within the
// rows the ladder builds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/room_frame.h"
#include "korvid/util/clock.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::core {
struct MarketStore;
}
namespace korvid::settings {
struct Settings;
}
namespace korvid::ui::kit {
class UiContext;
}
namespace korvid::ui::model {
struct DockLeafRect;
struct PanelState;
struct WindowState;
struct Workspace;
}  // namespace korvid::ui::model

namespace korvid::ui::panels::dom {

struct DomPanelView;
struct DomViews;

// Whether the price lies outside the rows the ladder shows from its anchor and scroll; false
// without an anchor or a usable row height.
bool dom_price_out_of_view(const DomPanelView* rt, uint32_t tick_group, double price, double step,
                           float row_h, uint64_t rows, uint64_t levels);

// The row under (px, py) of DOM panel `p` in its whole leaf `leaf` (header included), from the
// ladder's layout with this frame's settings and the room's scroll; none off the rows.
std::optional<uint64_t> dom_frame_hovered_row(const DomViews& views, const model::PanelState& p,
                                              const render::Rect& leaf, const settings::Settings& s, float px,
                                              float py);

// Before the bodies, the anchor of every visible DOM of window `w`: centred on the best ask when
// it has none, when the price left the rows, or at every frame with auto-centring; held while a
// re-centre after a wheel scroll waits.
void ladder_anchors(kit::UiContext& ui, DomViews& views, const model::Workspace& ws, const model::WindowState& w,
                    const std::vector<model::DockLeafRect>& leaves, const settings::Settings& s,
                    const core::MarketStore& market);

// The hover strength of a row, fading over `anim_ms` from the time its target was set: up to 1
// toward a target of 1, down to 0 otherwise; at once with anim_ms 0. The hover table stamps a
// row only when its target changes.
float row_hover_intensity(const dock::RowHover& h, Instant now, uint32_t anim_ms);

// The DOM room's frame steps. Before the bodies, under the workspace lock: the hovered row of
// each visible ladder, a cleared hover on the rows of every other panel of the window (none
// while a popup owns the pointer or a drag runs).
void dom_frame_prepare(kit::UiContext& ui, const DomViews& views, const kit::RoomFrame& f);
// After the bodies: a row hover still fading in or out on a window's panel asks for the next
// frame at once, or a quiet market leaves the row lit after the pointer left it.
void dom_frame_animating(kit::UiContext& ui, const kit::RoomFrame& f, kit::RoomFollowUp& out);
// Under the market store's read lock as well: the ladders' anchors.
void dom_frame_prepare_market(kit::UiContext& ui, DomViews& views, const kit::RoomFrame& f,
                              const core::MarketStore& market);

// A list of `total` rows of `row_extent` px, scrolled to row `index` plus `offset` px, kept
// between the first row and the last full page. A row extent that is not a positive finite
// number, an empty list or an offset that is not finite resets the offset and keeps the index.
struct LadderScroll {
  std::int64_t index = 0;
  float offset = 0;
  friend bool operator==(const LadderScroll&, const LadderScroll&) = default;
};
LadderScroll ladder_scroll_normalize(float offset, std::int64_t index, float row_extent, std::uint64_t total,
                                     std::uint64_t visible);

}  // namespace korvid::ui::panels::dom
