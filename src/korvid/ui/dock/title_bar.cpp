#include "korvid/ui/dock/title_bar.h"

#include <cmath>

#include "korvid/ui/render/geometry.h"

namespace korvid::ui::dock {

namespace {

void plain(render::DrawList& list, float x, float y, float w, float h, const render::LinearColor& c) {
  if (render::clip_to_list(list, x, y, w, h)) list.rects.push_back(render::make_rect_instance(x, y, w, h, c));
}

// A 2-px capsule stroke of the close glyph: whole, or dropped when its bounds miss the clip.
void stroke(render::DrawList& list, float x0, float y0, float x1, float y1, const render::LinearColor& c) {
  if (list.clip) {
    const render::ClipRect& k = *list.clip;
    const float left = std::fmin(x0, x1) - 1, right = std::fmax(x0, x1) + 1;
    if (!(left < k.x1 && right > k.x0 && 8.0f < k.y1 && 20.0f > k.y0)) return;
  }
  list.rects.push_back(render::make_rect_instance(x0, y0, x1, y1, c, render::ShapeMode::Capsule, 1.0f));
}

}  // namespace

void draw_title_bar(render::DrawList& list, float W, const render::UiMetrics& m, bool maximized) {
  const float H = render::kTitleBarHeight;
  if (W > 0) {
    plain(list, 0, 0, W, H, render::rgba_to_linear(m.header_fill));
    plain(list, 0, H - 1, W, 1, render::rgba_to_linear(m.border));
  }
  const render::LinearColor g = render::rgba_to_linear(m.text_secondary);
  plain(list, W - 115, 13, 10, 2, g);  // minimise
  plain(list, W - 71, 9, 10, 2, g);    // maximise: a 10 x 10 square of 2-px strokes
  plain(list, W - 71, 17, 10, 2, g);
  plain(list, W - 71, 9, 2, 10, g);
  plain(list, W - 63, 9, 2, 10, g);
  if (maximized) plain(list, W - 68, 6, 7, 2, g);  // the second square peeking out: restore
  if (std::isfinite(W - 27) && std::isfinite(W - 17)) {
    stroke(list, W - 27, 9, W - 17, 19, g);
    stroke(list, W - 17, 9, W - 27, 19, g);
  }
}

}  // namespace korvid::ui::dock
