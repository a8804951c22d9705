// The screener drawn into a window's lists (pushes only) on the layout its presses hit-test,
// and its accessibility nodes named after the same rectangles.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/panels/screener/layout.h"

namespace korvid::ui::render {
class TextContext;
struct UiMetrics;
}  // namespace korvid::ui::render

namespace korvid::ui::panels::screener {

// One frame of a panel: its rows from the cache, laid out and drawn. `popup`: a popup over the
// window whose area no text shows through.
void screener_frame(const ScreenerState& state, ScreenerRowsCache& cache, const core::InstrumentRowsTable& table,
                    const std::vector<std::string>& favorites, const Rect& content, const std::optional<Rect>& popup,
                    const render::UiMetrics& m, render::DrawList& list, render::TextContext& text);

std::vector<std::pair<std::string, Rect>> screener_nodes(const ScreenerView& v);

}  // namespace korvid::ui::panels::screener
