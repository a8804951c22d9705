// The heatmap's own input: the chip and plot presses, the drag that scrolls it, the
// crosshair and the wheel's zoom. Routing finds the hovered heatmap, its content rectangle and
// the window's heatmaps; these take them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvid/settings/heatmap.h"
#include "korvid/ui/kit/room_frame.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {
class UiContext;
struct PressContext;
}  // namespace korvid::ui::kit

namespace korvid::ui::render {
struct OsWindow;
}

namespace korvid::ui::panels::heatmap {

struct HeatmapViews;

// The heatmap room's frame steps. Before the bodies: no crosshair while a popup owns the pointer.
void heatmap_frame_prepare(HeatmapViews& views, const kit::RoomFrame& f);
// After them: a heatmap following live data keeps the window drawing, its newest column growing
// with the clock. It needs the next frame only when the column has grown by a pixel (or at once
// while its shading eases to a new scale); new data brings its own frame.
void heatmap_frame_animating(const HeatmapViews& views, const kit::RoomFrame& f, kit::RoomFollowUp& out);

// A heatmap's plot, axes and chip in its window, and the column width now.
struct HeatmapPanelLayout {
  render::Rect plot, price_axis, time_axis, chip;
  float column_width = 1;
};

// The layout of heatmap `panel` drawn in `content`, with the column width of its view now.
HeatmapPanelLayout heatmap_panel_layout(kit::UiContext& ui, HeatmapViews& views, const render::Rect& content, uint64_t panel);

// The layout of heatmap `panel` in OS window `window` as its dock lays it out now; none when
// the window does not show it.
std::optional<HeatmapPanelLayout> heatmap_layout_for_panel(kit::UiContext& ui, HeatmapViews& views, const render::OsWindow& os,
                                                           uint64_t panel, uint64_t window);

// The press chain's link: a left press on the heatmap under the pointer.
bool heatmap_press_link(kit::UiContext& ui, HeatmapViews& views, const kit::PressContext& ctx);
// The release chain's link: the hovered heatmap's drag ends, else one the pointer left.
bool heatmap_release_link(kit::UiContext& ui, HeatmapViews& views, const kit::PressContext& ctx);
// The cursor step over OS window `window`: the drag or the crosshair of its heatmaps.
void heatmap_pointer_moved(kit::UiContext& ui, HeatmapViews& views, const render::OsWindow& os, uint64_t window);
// The pointer left OS window `window`: its heatmaps show no crosshair.
void heatmap_clear_hover_in_window(kit::UiContext& ui, HeatmapViews& views, uint64_t window);
// A wheel turn of `d` notches over heatmap `panel`, under its effective settings and the held
// Shift.
void heatmap_wheel_at(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, float d);

// A left press at (x, y) on heatmap `panel` (laid out as `l`) of OS window `window`: the chip
// pauses or goes live, a double press on the plot goes live, a press on the plot starts a drag.
bool heatmap_press(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, const HeatmapPanelLayout& l, float x, float y);

// The button is up: the first of `candidates` (the hovered heatmap first, then the window's)
// with a drag ends it.
bool heatmap_drag_end(kit::UiContext& ui, HeatmapViews& views, uint64_t window, std::span<const uint64_t> candidates);

// The pointer moved to (x, y) over OS window `window`: the hovered heatmap's drag follows it,
// else each of the window's `heatmaps` shows the crosshair only where the pointer is inside the
// hovered one's plot (`hovered_layout`, off the chip).
void heatmap_pointer_step(kit::UiContext& ui, HeatmapViews& views, uint64_t window, std::optional<uint64_t> hovered,
                          const std::optional<HeatmapPanelLayout>& hovered_layout, std::span<const uint64_t> heatmaps,
                          float x, float y);

// The pointer left the window: its heatmaps show no crosshair.
void heatmap_clear_hover(HeatmapViews& views, std::span<const uint64_t> heatmaps);

// A wheel turn of `d` notches over heatmap `panel`: Shift zooms the price group, else the
// column width.
void heatmap_wheel(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, float d, bool shift,
                   const settings::HeatmapSettings& heat);

}  // namespace korvid::ui::panels::heatmap
