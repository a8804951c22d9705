/*
 * Geometry comes in two steps: the fit turns the content width into fonts, a scale and column
 * widths, and the layout then places every part with them. Bands stack down from the top as far as
 * the table header, the status and summary are fixed to the bottom, and table rows fill what
 * remains between. The hit test only walks the finished rectangles, so it must get the layout that
 * was drawn, and the fit should come from the same content width as the layout.
 */
#include "korvid/ui/panels/journal/layout.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "korvid/ui/kit/layout.h"

namespace korvid::ui::panels::journal {

namespace {

bool inside(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

JournalFit journal_fit(float content_width, const render::UiMetrics& m) {
  JournalFit f;
  const float a = std::max(content_width - 16, 1.0f);
  const float n = std::isfinite(m.font_size_normal) ? std::max(m.font_size_normal, 9.0f) : 13.0f;
  // The font shrinks with the width until it reaches the normal size. With a normal size of 13, a
  // content width of 544 leaves 528, giving about 11.7 and a scale of about 0.9; from about 604
  // the font stays 13.
  f.font = std::max(9.0f, std::min(a / 45.180477f, n));
  kit::FlexRow row;
  for (uint64_t c : {8, 10, 10, 7, 10, 10, 8, 10}) row.items.push_back(kit::FlexItem::text(c));
  const auto cols = kit::flex_row_layout(row, a, f.font);
  for (size_t i = 0; i < 8 && i < cols.size(); ++i) f.columns[i] = cols[i].second;
  f.scale = f.font / n;
  const float small = std::isfinite(m.font_size_small) ? m.font_size_small : 11.0f;
  // The small font shrinks by the same scale but keeps at least 8, and is never larger than the
  // table font.
  f.small_font = std::min(f.font, std::max(8.0f, std::min(std::max(small, 8.0f), n) * f.scale));
  f.row_height = 20 * f.scale;
  f.header_height = 18 * f.scale;
  return f;
}

std::optional<JournalLayout> journal_layout(const Rect& content, const std::vector<std::optional<uint32_t>>& cells,
                                            const JournalFit& fit) {
  if (content.w < 544 || content.h < 404) return std::nullopt;
  // A zero, negative or non-finite scale would collapse or spoil every rectangle, so it falls back
  // to 1.
  const float s = std::isfinite(fit.scale) && fit.scale > 0 ? fit.scale : 1.0f;
  JournalLayout l;
  l.cells = cells;
  const float X = content.x + 8, Y = content.y + 8, W = content.w - 16, B = content.y + content.h;
  l.prev = {X, Y, 22 * s, 24 * s};
  // Title and arrows touch: 22 for the arrow plus 132 for the title puts the next arrow at 154.
  l.title = {X + 22 * s, Y, 132 * s, 24 * s};
  l.next = {X + 154 * s, Y, 22 * s, 24 * s};
  l.exportb = {content.x + content.w - 8 - 116 * s, Y, 116 * s, 24 * s};

  const float fy = Y + 24 * s + 6 * s;
  kit::FlexRow chips{{}, 6 * s};
  // The shares add up to 1, in the order account, symbol, side, result, reset.
  for (float w : {0.26f, 0.22f, 0.18f, 0.22f, 0.12f}) chips.items.push_back(kit::FlexItem::share(w));
  const auto c = kit::flex_row_layout(chips, W, fit.font);
  for (size_t i = 0; i < 5 && i < c.size(); ++i) l.chips[i] = {X + c[i].first, fy, c[i].second, 22 * s};

  const float wy = fy + 22 * s + 6 * s;
  kit::FlexRow week{{}, 0};
  for (int i = 0; i < 7; ++i) week.items.push_back(kit::FlexItem::share(1));
  const auto w = kit::flex_row_layout(week, W, fit.font);
  for (size_t i = 0; i < 7 && i < w.size(); ++i) l.weekdays[i] = {X + w[i].first, wy, w[i].second, 16 * s};

  const float gy = wy + 16 * s;
  const size_t n = l.cells.empty() ? 7 : l.cells.size();
  // Rounds up to whole weeks: 35 cells make 5 rows and 36 would make 6. An empty grid still gets
  // one.
  const size_t rows = std::max<size_t>(1, (n + 6) / 7);
  for (size_t k = 0; k < rows * 7; ++k) {
    const size_t r = k / 7, col = k % 7;
    const Rect& lab = l.weekdays[col];
    // Each cell is inset by one scaled pixel per side, so it is 28 high in a 30 pitch and
    // neighbours never share an edge.
    l.cell_rects.push_back({lab.x + s, gy + static_cast<float>(r) * 30 * s + s, std::max(lab.w - 2 * s, 1.0f),
                            std::max(30 * s - 2 * s, 1.0f)});
  }
  // Placed upward from the bottom edge; the summary's top then limits the table.
  l.status = {X, B - 8 - 16 * s, W, 16 * s};
  l.summary = {X, l.status.y - 6 * s - 34 * s, W, 34 * s};
  const float hy = gy + static_cast<float>(rows) * 30 * s + 6 * s;
  l.table_header = {X, hy, W, fit.header_height};
  kit::FlexRow cols{{}, 0};
  for (float cw : fit.columns) cols.items.push_back(kit::FlexItem::fixed(cw));
  const auto tc = kit::flex_row_layout(cols, W, fit.font);
  for (size_t i = 0; i < 8 && i < tc.size(); ++i) l.columns[i] = {X + tc[i].first, tc[i].second};
  const float t = hy + fit.header_height;
  // Also keeps the division below from a zero row height.
  const float rh = fit.row_height > 0 ? fit.row_height : 20;
  // Only whole rows count: 95 pixels at a row height of 20 give 4 rows. When the calendar leaves
  // no room, the maximum with 0 gives none and keeps a negative number out of the unsigned cast.
  const auto visible = static_cast<size_t>(std::floor(std::max(l.summary.y - 6 * s - t, 0.0f) / rh));
  for (size_t j = 0; j < visible; ++j) l.rows.push_back({X, t + static_cast<float>(j) * rh, W, rh});
  return l;
}

std::string journal_hit_text(const JournalHit& h) {
  using K = JournalHit::Kind;
  switch (h.kind) {
    case K::PrevMonth: return "PrevMonth";
    case K::NextMonth: return "NextMonth";
    case K::Export: return "Export";
    case K::Account: return "Account";
    case K::Symbol: return "Symbol";
    case K::Side: return "Side";
    case K::Result: return "Result";
    case K::Reset: return "Reset";
    case K::Day: return fmt::format("Day({})", h.day);
  }
  // Reached only by a value outside the enum.
  return "";
}

std::optional<JournalHit> journal_hit_test(const JournalLayout& l, float px, float py) {
  using K = JournalHit::Kind;
  // The first match wins, so a point on an edge common to two parts goes to the one tested
  // earlier.
  if (inside(l.prev, px, py)) return JournalHit{K::PrevMonth};
  if (inside(l.next, px, py)) return JournalHit{K::NextMonth};
  if (inside(l.exportb, px, py)) return JournalHit{K::Export};
  constexpr K chips[] = {K::Account, K::Symbol, K::Side, K::Result, K::Reset};
  for (size_t i = 0; i < 5; ++i)
    if (inside(l.chips[i], px, py)) return JournalHit{chips[i]};
  // Padding cells have rectangles too but no day, so a press on them hits nothing.
  for (size_t k = 0; k < l.cell_rects.size() && k < l.cells.size(); ++k)
    if (l.cells[k] && inside(l.cell_rects[k], px, py)) return JournalHit{K::Day, *l.cells[k]};
  return std::nullopt;
}

}  // namespace korvid::ui::panels::journal
