// The 4-px gaps between split children, the open tab list of a tab set, and the row anchor
// that centres a price ladder on the best ask.
#pragma once

#include <cstdint>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::core {
struct MarketState;
}
namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

void dock_draw_split_gaps(const model::DockNode& root, const model::DockRect& dock, render::PackedRgba color,
                          render::DrawList& list);

inline constexpr float kTabListWidth = 200.0f;
inline constexpr float kTabListRow = 22.0f;
inline constexpr float kTabListCloseColumn = 32.0f;
// The popup of the tab list under the header of `entry`.
render::Rect dock_tab_list_rect(const HeaderEntry& entry);
void dock_tab_list_draw(const HeaderEntry& entry, const model::PanelMap& panels, const render::UiMetrics& m, float px,
                        float py, render::DrawList& list, render::TextContext& text);

// The row of a price, as ladders count them: floor(round(price 1e5) / unit), the unit being
// the price step in 1e-5 (1000 without one, at least 1) times the tick group.
int64_t ladder_price_row(double price, double step, uint32_t tick_group);
// Signed: a ladder scrolled above its best ask has a negative anchor.
int64_t ladder_center_anchor(uint32_t tick_group, const core::MarketState* market, uint64_t levels,
                             uint64_t visible_rows);

}  // namespace korvid::ui::dock
