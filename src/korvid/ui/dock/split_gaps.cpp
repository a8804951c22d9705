/*
 * Paints the gaps of a nested dock tree and the drop-down list of a tab set. The gap pass walks
 * the splits recursively, handing each child the rectangle computed from its parent's. The list
 * takes its frame from one rectangle routine and places rows, hover fills and close marks relative
 * to it; rectangles go to the draw list, titles to the text overlay queue.
 */
#include "korvid/ui/dock/split_gaps.h"

#include <algorithm>

#include "korvid/ui/dock/header_draw.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

using model::DockRect;

void dock_draw_split_gaps(const model::DockNode& node, const DockRect& rect, render::PackedRgba color,
                          render::DrawList& list) {
  const auto* s = node.as_split();
  if (s == nullptr || s->children.empty() || s->ratios.empty()) return;
  const size_t c = s->children.size();
  const bool horizontal = s->axis == model::SplitAxis::Horizontal;
  const float extent = horizontal ? rect.width : rect.height;
  // The ratios share what is left after the gaps. Three children in 308 px have two gaps of 4,
  // which leaves 300; ratios 0.5, 0.25 and 0.25 then give 150, 75 and 75.
  const float available = std::max(extent - model::DOCK_SPLIT_GAP * static_cast<float>(c - 1), 0.0f);
  float cursor = horizontal ? rect.x : rect.y;
  const render::LinearColor lc = render::rgba_to_linear(color);
  for (size_t i = 0; i < c && i < s->ratios.size(); ++i) {
    float size = s->ratios[i] * available;
    // The negated test also turns a NaN size into 0, which would otherwise spread through the
    // cursor to the later siblings.
    if (!(size > 0)) size = 0;
    const DockRect child = horizontal ? DockRect{cursor, rect.y, size, rect.height} : DockRect{rect.x, cursor, rect.width, size};
    if (i + 1 < c && (horizontal ? rect.height : rect.width) > 0) {
      float x = horizontal ? cursor + size : rect.x, y = horizontal ? rect.y : cursor + size;
      float w = horizontal ? model::DOCK_SPLIT_GAP : rect.width, h = horizontal ? rect.height : model::DOCK_SPLIT_GAP;
      if (render::clip_to_list(list, x, y, w, h)) list.rects.push_back(render::make_rect_instance(x, y, w, h, lc));
    }
    cursor += size + (i + 1 < c ? model::DOCK_SPLIT_GAP : 0.0f);
    dock_draw_split_gaps(s->children[i], child, color, list);
  }
}

render::Rect dock_tab_list_rect(const HeaderEntry& e) {
  // Right-aligned with the header; under a header narrower than the list it starts at the header's
  // left edge and runs past its right.
  const float left = std::max(e.rect.x + e.rect.width - kTabListWidth, e.rect.x);
  return {left, e.rect.y + kHeaderCell, kTabListWidth, kTabListRow * static_cast<float>(e.tabs.size())};
}

void dock_tab_list_draw(const HeaderEntry& e, const model::PanelMap& panels, const render::UiMetrics& m, float px,
                        float py, render::DrawList& list, render::TextContext& text) {
  const render::Rect r = dock_tab_list_rect(e);
  const float left = r.x, top = r.y, H = r.h;
  auto plain = [&](float x, float y, float w, float h, render::PackedRgba c) {
    list.rects.push_back(render::make_rect_instance(x, y, w, h, render::rgba_to_linear(c)));
  };
  if (H > 0) plain(left, top, kTabListWidth, H, m.panel_background);
  plain(left, top, kTabListWidth, 1, m.border);
  plain(left, top + H - 1, kTabListWidth, 1, m.border);
  if (H > 0) {
    plain(left, top, 1, H, m.border);
    plain(left + kTabListWidth - 1, top, 1, H, m.border);
  }
  const float close_x = left + kTabListWidth - kTabListCloseColumn;
  const float s = m.font_size_small;
  for (size_t i = 0; i < e.tabs.size(); ++i) {
    const float t = top + kTabListRow * static_cast<float>(i);
    const bool in_row = py >= t && py < t + kTabListRow && px >= left && px < left + kTabListWidth;
    const bool on_close = in_row && px >= close_x;
    if (on_close) {
      plain(close_x, t, kTabListCloseColumn, kTabListRow, m.border);
    } else if (in_row) {
      plain(left, t, kTabListWidth, kTabListRow, m.border);
    }
    // The last row gets no separator, as the frame's bottom line closes it.
    if (i + 1 < e.tabs.size()) plain(left, t + 21, kTabListWidth, 1, m.border);
    plain(close_x, t, 1, kTabListRow, m.border);
    // The title goes with the popup's rectangles on the overlay pass: a main-pass run lies under them.
    render::TextRun title;
    title.text = header_title_text(panels, e.tabs[i]);
    title.x = left + 8;
    title.y = t + (kTabListRow - s) * 0.5f;
    title.size = s;
    title.color = e.tabs[i] == e.panel_id ? m.text_primary : m.text_secondary;
    title.clip = render::ClipRect{left + 8, t, close_x - 4, t + kTabListRow};
    render::text_queue_push_overlay(text, std::move(title));
    const render::PackedRgba mark = on_close ? m.text_primary : m.text_secondary;
    for (int k = 0; k <= 13; ++k) {
      // Each diagonal is fourteen 2 px squares, z running from -7 to 7 in steps of about 1.08 px,
      // so they overlap into an unbroken cross around the middle of the 32 px close column (168 +
      // 16 = 184).
      const float z = static_cast<float>(k) / 13.0f * 14.0f - 7.0f;
      plain(left + 184 + z - 1, t + 11 + z - 1, 2, 2, mark);
      plain(left + 184 + z - 1, t + 11 - z - 1, 2, 2, mark);
    }
  }
}

}  // namespace korvid::ui::dock
