#include "korvid/ui/dock/split_gaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/core/market.h"
#include "korvid/ui/dock/header_draw.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

namespace {
uint64_t saturating_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}
}  // namespace

using model::DockRect;

void dock_draw_split_gaps(const model::DockNode& node, const DockRect& rect, render::PackedRgba color,
                          render::DrawList& list) {
  const auto* s = node.as_split();
  if (s == nullptr || s->children.empty() || s->ratios.empty()) return;
  const size_t c = s->children.size();
  const bool horizontal = s->axis == model::SplitAxis::Horizontal;
  const float extent = horizontal ? rect.width : rect.height;
  const float available = std::max(extent - model::DOCK_SPLIT_GAP * static_cast<float>(c - 1), 0.0f);
  float cursor = horizontal ? rect.x : rect.y;
  const render::LinearColor lc = render::rgba_to_linear(color);
  for (size_t i = 0; i < c && i < s->ratios.size(); ++i) {
    float size = s->ratios[i] * available;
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
    if (i + 1 < e.tabs.size()) plain(left, t + 21, kTabListWidth, 1, m.border);
    plain(close_x, t, 1, kTabListRow, m.border);
    render::push_text_run_at(text, header_title_text(panels, e.tabs[i]), left + 8, t + (kTabListRow - s) * 0.5f, s,
                             e.tabs[i] == e.panel_id ? m.text_primary : m.text_secondary, std::nullopt);
    const render::PackedRgba mark = on_close ? m.text_primary : m.text_secondary;
    for (int k = 0; k <= 13; ++k) {
      const float z = static_cast<float>(k) / 13.0f * 14.0f - 7.0f;
      plain(left + 184 + z - 1, t + 11 + z - 1, 2, 2, mark);
      plain(left + 184 + z - 1, t + 11 - z - 1, 2, 2, mark);
    }
  }
}

int64_t ladder_price_row(double price, double step, uint32_t tick_group) {
  uint64_t unit = 1000;
  if (step > 0) unit = std::max<uint64_t>(saturating_u64(std::round(step * 100000.0)), 1);
  const uint64_t g = std::max<uint32_t>(tick_group, 1);
  unit = unit > std::numeric_limits<uint64_t>::max() / g ? std::numeric_limits<uint64_t>::max() : unit * g;
  const double row = std::floor(std::round(price * 100000.0) / static_cast<double>(unit));
  if (!(row == row)) return 0;
  if (row >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (row <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(row);
}

std::optional<uint64_t> market_best_ask_key(const core::MarketState& m) {
  if (!m.partial_book.asks.empty()) return m.partial_book.asks.begin()->first;
  if (core::market_full_book_usable(m) && !m.full_book.asks.empty()) return m.full_book.asks.begin()->first;
  return std::nullopt;
}

int64_t ladder_center_anchor(uint32_t tick_group, const core::MarketState* market, uint64_t levels,
                             uint64_t visible_rows) {
  if (market == nullptr) return 0;
  const auto ask = market_best_ask_key(*market);
  if (!ask) return 0;
  const int64_t m = ladder_price_row(static_cast<double>(*ask) / 100000.0, market->tick_size, tick_group);
  const uint64_t back = levels >= 1 ? levels - 1 : 0;
  // In wide integers, saturated: an absurd level count must not wrap to a far-away anchor.
  const __int128 v = static_cast<__int128>(visible_rows / 2) - static_cast<__int128>(back) + m;
  constexpr __int128 lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::clamp(v, lo, hi));
}

}  // namespace korvid::ui::dock
