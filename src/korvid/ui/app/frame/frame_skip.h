// What each window shows now: a copy of the last frame presented there. A new frame that
// equals it (same size, rectangles, images and text runs) needs no text preparation and no
// submission, since the screen holds it already.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::core {
struct MarketStore;
}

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

// Each market of the store by address with its revision, in store order.
using MarketMarks = std::vector<std::pair<const void*, uint64_t>>;
// Brings `seen` up to the store; true when a market came, went or moved.
bool market_marks_step(const core::MarketStore& store, MarketMarks& seen);

// What a window's last built frame read that can change without a request of its own: the
// markets, the wall second (a market falls silent, a bar's countdown runs) and the writes of
// the shared workspace and settings. A redraw that only data wakes and the smooth frames' next
// look asked for builds nothing while these stand: the frame would come out the same.
struct BuiltFrom {
  MarketMarks markets;
  uint64_t second = 0;
  uint64_t workspace_writes = 0, settings_writes = 0;
};
// Notes what the frame about to be built reads.
void built_from_note(BuiltFrom& b, const core::MarketStore& store, const BuiltFrom& now);
// Whether nothing moved since.
bool built_from_current(const BuiltFrom& b, const core::MarketStore& store, const BuiltFrom& now);

}  // namespace korvid::ui::app
