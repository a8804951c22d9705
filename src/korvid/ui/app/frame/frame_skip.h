// What each window shows now: a copy of the last frame presented there. A new frame that
// equals it (same size, rectangles, images and text runs) needs no text preparation and no
// submission, since the screen holds it already.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::app {

struct ShownFrame {
  uint32_t width = 0, height = 0;  // physical px of the surface
  std::vector<render::RectInstance> rects;
  std::vector<render::ImageDraw> images;
  std::vector<render::RectInstance> overlay;
  std::vector<render::TextRun> text;
  std::vector<render::TextRun> overlay_text;
};

// The frame just built (before text preparation empties its queues) against the shown one.
bool shown_frame_equal(const ShownFrame& shown, uint32_t width, uint32_t height, const render::DrawList& main,
                       const std::vector<render::RectInstance>& overlay, const render::TextQueues& text);
// Keeps a copy of the frame about to be presented; the vectors keep their capacity.
void shown_frame_store(ShownFrame& shown, uint32_t width, uint32_t height, const render::DrawList& main,
                       const std::vector<render::RectInstance>& overlay, const render::TextQueues& text);

}  // namespace korvid::ui::app
