// The kit's showcase frame: the four button styles (one hovered), check boxes, swatches,
// section headers, every icon, a popup menu with its submenu open, the example table and a
// status bar of three chips. Drawn by the kit screenshot.
#pragma once

#include <cstdint>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit::example {

inline constexpr std::uint32_t kSceneWidth = 1040;
inline constexpr std::uint32_t kSceneHeight = 600;

render::UiMetrics scene_metrics();
void build_kit_scene(render::DrawList& list, render::TextContext& text);

}  // namespace korvid::ui::kit::example
