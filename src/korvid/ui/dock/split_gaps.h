// The 4-px gaps between split children and the open tab list of a tab set.
#pragma once

#include <cstdint>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/render/draw_list.h"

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

}  // namespace korvid::ui::dock
