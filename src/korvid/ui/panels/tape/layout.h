// Geometry of the tape: zoom, column widths in characters of the fixed advance and the fitted
// font, then the list body (header, visible rows, clip). The drawing and the wheel read them.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/settings/tape.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::tape {

// The record with the zoom applied to its style (the stored record is not changed).
settings::TapePanelSettings tape_zoomed(const settings::TapePanelSettings& s);

// The row metrics (what the panel's layout record keeps) and the column widths.
struct TapeLayout : render::PanelLayoutMetrics {
  std::vector<float> widths;
  friend bool operator==(const TapeLayout&, const TapeLayout&) = default;
};
// Layout of `width` px for the (zoomed) settings.
TapeLayout tape_layout(float width, const settings::TapePanelSettings& s);

struct TapeListLayout {
  render::Rect content;
  std::vector<float> xs;  // column starts
  float left = 0;
  float header_top = 0;
  float rows_top = 0;
  float inner_w = 1;
  float inner_h = 1;
  uint64_t visible = 0;
  uint64_t first = 0;  // rows drawn [first, end)
  uint64_t end = 0;
  bool too_wide = false;
};
TapeListLayout tape_list_layout(const render::Rect& content, const TapeLayout& l, uint64_t n, float scroll);

}  // namespace korvid::ui::panels::tape
