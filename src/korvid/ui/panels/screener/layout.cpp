#include "korvid/ui/panels/screener/layout.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace korvid::ui::panels::screener {

namespace {

bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

std::string hit_text(const ScreenerHit& h) {
  switch (h.kind) {
    case HitKind::None: return "None";
    case HitKind::ToggleMenu: return "ToggleMenu";
    case HitKind::Section: return fmt::format("Section({})", section_name(static_cast<ScreenerSection>(h.value)));
    case HitKind::Search: return "Search";
    case HitKind::ClearSearch: return "ClearSearch";
    case HitKind::Sort: return fmt::format("Sort({})", h.value);
    case HitKind::Resize: return fmt::format("Resize({})", h.value);
    case HitKind::Star: return fmt::format("Star({})", h.row);
    case HitKind::Row: return fmt::format("Row({})", h.row);
  }
  return "";
}

ScreenerLayout screener_layout(const Rect& c, const ScreenerState& s, size_t n) {
  ScreenerLayout l;
  const float x0 = c.x + 6, y0 = c.y + 6;
  const float iw = std::max(c.w - 12, 1.0f), ih = std::max(c.h - 12, 1.0f);
  const float sw = std::max(std::min(std::clamp(0.42f * iw, 120.0f, 260.0f), std::max(iw - 96, 1.0f)), 1.0f);
  l.section_button = {x0, y0, sw, 20};
  l.search = {x0 + sw + 6, y0, std::max(iw - sw - 6, 1.0f), 20};
  if (!s.search.empty() && l.search.w > 28) l.clear = Rect{l.search.x + l.search.w - 20, y0, 16, 20};
  const float dw = std::min(iw, std::max(sw, 200.0f));
  l.list_open = s.list_open;
  if (s.list_open) {
    l.section_list = {x0, y0 + 22, dw, 92};
    for (uint8_t i = 0; i < 4; ++i)
      l.sections.emplace_back(static_cast<ScreenerSection>(i), Rect{x0 + 2, y0 + 24 + 22.0f * i, dw - 4, 22});
  }
  // Columns: the star column first, 10 px kept for the scrollbar.
  const float avail = std::max(std::max(iw - 10, 1.0f) - 22, 0.0f);
  std::vector<std::pair<ScreenerColumn, float>> shown;
  float sum = 0;
  for (size_t i = 0; i < kScreenerColumns; ++i) {
    float w = s.widths[i];
    if (i == 0) w = std::max(w, 64.0f);
    if (!(w >= 1)) break;
    if (i == 0) w = std::min(w, std::max(avail, 1.0f));
    else if (sum + w > avail) break;
    sum += w;
    shown.emplace_back(static_cast<ScreenerColumn>(i), w);
  }
  const float stretch = sum > 0 && sum < avail ? avail / sum : 1.0f;
  float cx = x0 + 22;
  for (const auto& [col, w0] : shown) {
    const float w = w0 * stretch;
    l.headers.emplace_back(col, Rect{cx, y0 + 24, w, 20});
    l.handles.emplace_back(col, Rect{cx + w - 3, y0 + 24, 6, 20});
    cx += w;
  }
  const float list_h = std::max(ih - 44, 0.0f);
  l.list_area = {x0, y0 + 44, iw, list_h};
  const auto v = static_cast<size_t>(std::floor(list_h / 20));
  const size_t k = std::min(n, v);
  const size_t f = std::min(s.first_row, n > std::max<size_t>(k, 1) ? n - std::max<size_t>(k, 1) : 0);
  for (size_t i = 0; i < k && f + i < n; ++i) {
    const float y = y0 + 44 + 20.0f * static_cast<float>(i);
    l.rows.emplace_back(f + i, Rect{x0, y, iw, 20});
    l.stars.emplace_back(f + i, Rect{x0, y, 22, 20});
  }
  if (v < n && list_h > 1) {
    const float th = std::min(list_h, std::max(list_h * static_cast<float>(k) / static_cast<float>(n), 18.0f));
    const float ty = y0 + 44 + (list_h - th) * static_cast<float>(f) / static_cast<float>(n - k);
    l.scrollbar = std::make_pair(Rect{x0 + iw - 8, y0 + 44, 6, list_h}, Rect{x0 + iw - 8, ty, 6, th});
  }
  return l;
}

ScreenerHit screener_hit(const ScreenerLayout& l, float x, float y) {
  using H = HitKind;
  if (l.list_open)
    for (const auto& [sec, r] : l.sections)
      if (inside(r, x, y)) return {H::Section, static_cast<uint8_t>(sec), 0};
  if (inside(l.section_button, x, y)) return {H::ToggleMenu, 0, 0};
  if (l.clear && inside(*l.clear, x, y)) return {H::ClearSearch, 0, 0};
  if (inside(l.search, x, y)) return {H::Search, 0, 0};
  for (const auto& [col, r] : l.handles)
    if (inside(r, x, y)) return {H::Resize, static_cast<uint8_t>(col), 0};
  for (const auto& [col, r] : l.headers)
    if (inside(r, x, y)) return {H::Sort, static_cast<uint8_t>(col), 0};
  for (const auto& [i, r] : l.stars)
    if (inside(r, x, y)) return {H::Star, 0, i};
  for (const auto& [i, r] : l.rows)
    if (inside(r, x, y)) return {H::Row, 0, i};
  return {};
}

ScreenerView screener_build_view(const ScreenerState& state, const core::InstrumentRowsTable& table,
                                 const std::vector<std::string>& favorites, const Rect& content) {
  ScreenerView v{state, screener_rows_by_market(table, favorites, state.section, state.search), {}};
  screener_sort(v.rows, state.ascending, state.sort);
  v.layout = screener_layout(content, state, v.rows.size());
  return v;
}

const std::vector<ScreenerRow>& screener_rows_cached(ScreenerRowsCache& c, const ScreenerState& state,
                                                     const core::InstrumentRowsTable& table,
                                                     const std::vector<std::string>& favorites) {
  const bool same_list = c.valid && c.section == state.section && c.search == state.search && c.favorites == favorites;
  const bool current = same_list && c.table == &table && c.catalog == table.catalog.data() &&
                       c.catalog_size == table.catalog.size() && c.revision == table.rows_revision &&
                       c.sort == state.sort && c.ascending == state.ascending;
  if (current) return c.rows;
  // A row update changes numbers: the kept rows read them again and are re-sorted in place.
  if (!same_list || !screener_rows_refresh(c.rows, c.upper, table, state.section, state.ascending, state.sort)) {
    c.rows = screener_rows_by_market(table, favorites, state.section, state.search, &c.upper);
    screener_sort(c.rows, state.ascending, state.sort);
  }
  c.table = &table;
  c.catalog = table.catalog.data();
  c.catalog_size = table.catalog.size();
  c.revision = table.rows_revision;
  c.favorites = favorites;
  c.section = state.section;
  c.search = state.search;
  c.sort = state.sort;
  c.ascending = state.ascending;
  c.valid = true;
  return c.rows;
}

size_t screener_page(const ScreenerLayout& l) { return std::max<size_t>(l.rows.size(), 1); }

void screener_wheel(ScreenerState& s, float lines, size_t rows, size_t page) {
  auto step = static_cast<int64_t>(std::lround(lines));
  if (step == 0) step = lines > 0 ? 1 : lines < 0 ? -1 : 0;
  const auto top = static_cast<int64_t>(rows > page ? rows - page : 0);
  const int64_t first = std::clamp<int64_t>(static_cast<int64_t>(std::min<size_t>(s.first_row, rows)) - step, 0, top);
  s.first_row = static_cast<size_t>(first);
}

}  // namespace korvid::ui::panels::screener
