/*
 * Pushes the bar's background, then the status text, then the chips into the caller's draw list.
 * Chip positions come from the given places, which refer to chips by list position, and the
 * pointer is tested against the same pill rectangle that is drawn.
 */
#include "korvid/ui/kit/status_bar_draw.h"

#include <algorithm>

namespace korvid::ui::kit {

PackedRgba status_chip_dot_color(std::uint8_t state, const UiMetrics& m) {
  switch (state) {
    case 0:
      return m.connected;
    case 1:
      return m.warning;
    case 2:
      return m.disconnected;
    case 4:
      return m.mid_color;
    // Covers state 3 and unknown values.
    default:
      return m.text_muted;
  }
}

void draw_status_bar_views(std::span<const StatusChipView> chips, std::span<const ChipPlace> places, const Rect& bar,
                           const StatusText& status, float label_size, const UiMetrics& m, float px, float py,
                           TextContext& text, DrawList& list) {
  render::fill_rect_push(list, bar, m.header_fill);
  render::fill_rect_push(list, {bar.x, bar.y, bar.w, 1}, m.border);

  const float s = m.font_size_small;
  const float tw = render::text_width_cached(text, status.text, s);
  // A warning wins when both flags are set.
  const PackedRgba sc = status.warning ? m.warning : status.success ? m.connected : m.text_muted;
  label_push(text, status.text, bar.x + bar.w - 12 - tw, bar.y + (bar.h - s) / 2, s, sc);

  // Comes after the status text, so that shows even without chips.
  if (chips.empty()) {
    label_push(text, "Подключения…", bar.x + 8, bar.y + (bar.h - label_size) / 2, label_size, m.text_muted);
    return;
  }
  const float ch = std::max(bar.h - 4, 1.0f);
  const float cy = bar.y + 2;
  for (const ChipPlace& p : places) {
    // Skips a place whose chip is not in the list.
    if (p.chip >= chips.size()) continue;
    const StatusChipView& c = chips[p.chip];
    const Rect r{p.x, cy, p.w, ch};
    const float rad = std::min(r.w, r.h) / 2;
    render::rounded_rect_push(list, r, rad, m.control_fill);
    const bool hot = r.contains(px, py);
    if (hot) render::rounded_rect_push(list, r, rad, with_alpha(kWhite, 10));
    render::ellipse_push(list, {r.x + 7, cy + (ch - 6) / 2, 6, 6}, status_chip_dot_color(c.state, m));
    // Hover wins over the off state's muted colour.
    const PackedRgba lc = hot ? m.text_primary : c.state == 3 ? m.text_muted : m.text_secondary;
    label_push(text, c.label, r.x + 18, cy + (ch - label_size) / 2, label_size, lc);
  }
}

}  // namespace korvid::ui::kit
