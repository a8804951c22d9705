// The 4-px gaps between split children, the open tab list of a tab set, and the row anchor
// that centres a price ladder on the best ask.
#pragma once

#include <cstdint>
#include <optional>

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
// Lowest ask key of the book a ladder shows: the partial book's, else the full book's when
// it is usable.
std::optional<uint64_t> market_best_ask_key(const core::MarketState& m);
// The first row of a ladder of `levels` rows that puts the best ask on row visible_rows / 2
// from the top: floor(visible_rows / 2) - (levels - 1) + the best ask's row, saturating; 0
// without a market or asks. Signed: a ladder scrolled above its best ask goes below 0. The dock
// frame and the DOM body both centre with it.
int64_t ladder_center_anchor(uint32_t tick_group, const core::MarketState* market, uint64_t levels,
                             uint64_t visible_rows);

}  // namespace korvid::ui::dock
