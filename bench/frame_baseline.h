// The baseline of a frame benchmark: the rects and text runs one frame pushed, replayed from
// ready geometry and colours through the same kit routines, the runs measured and queued as the
// frame queues them. A frame's `ratio` is its time over this replay's in the same run.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::bench {

struct FrameBaseline {
  std::vector<ui::render::RectInstance> rects;
  std::vector<ui::render::TextRun> runs;
  std::vector<ui::render::PackedRgba> packed;  // the rects' colours as the frame resolved them

  // What the frame left in `list` and the context's main queue.
  void capture(const ui::render::DrawList& list, const ui::render::TextContext& ctx) {
    rects = list.rects;
    runs = ctx.queues.main;
    packed.clear();
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (const auto& r : rects)
      packed.push_back(ui::render::packed_rgba(byte(r.color[0]), byte(r.color[1]), byte(r.color[2]), byte(r.color[3])));
  }
  // The same pushes into the cleared list and queue.
  void replay(ui::render::DrawList& list, ui::render::TextContext& ctx) const {
    list.rects.clear();
    ctx.queues.main.clear();
    for (size_t i = 0; i < rects.size(); ++i) {
      const auto& r = rects[i];
      if (r.shape[0] == static_cast<float>(ui::render::ShapeMode::Capsule)) {
        const ui::render::LinearColor c{r.color[0], r.color[1], r.color[2], r.color[3]};
        ui::render::line_segment_push(list, r.pos[0], r.pos[1], r.size[0], r.size[1], r.shape[1] * 2, c);
      } else {
        ui::kit::box_push(list, r.pos[0], r.pos[1], r.size[0], r.size[1], packed[i]);
      }
    }
    for (const auto& run : runs) {
      (void)ui::render::text_width_cached(ctx, run.text, run.size);
      ui::render::push_text_run_at(ctx, run.text, run.x, run.y, run.size, run.color, std::nullopt);
    }
  }
};

}  // namespace korvid::bench
