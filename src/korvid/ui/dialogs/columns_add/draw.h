// The columns-add dialog drawn into its window's lists (pushes only) on the layout its presses
// hit-test, the exchange details pane, and the names of what it shows for the accessibility tree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/dialogs/columns_add/model.h"

namespace korvid::ui::render {
class TextContext;
struct UiMetrics;
}  // namespace korvid::ui::render

namespace korvid::ui::dialogs::columns_add {

void columns_add_render(const ColumnsAddState& s, const settings::ClockSettings& clock, const Rect& content,
                        const render::UiMetrics& m, float px, float py, render::DrawList& list,
                        render::TextContext& text);
void draw_exchange_details(const ColumnsAddLayout& l, const std::vector<ColumnsAddRow>& rows,
                           std::optional<size_t> selected, const settings::ClockSettings& clock,
                           const render::UiMetrics& m, render::TextContext& text);

// The rows shown (by their titles) with their rectangles.
std::vector<std::pair<std::string, Rect>> columns_add_row_nodes(const ColumnsAddState& s, const Rect& content);

}  // namespace korvid::ui::dialogs::columns_add
