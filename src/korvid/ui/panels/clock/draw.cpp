/*
 * Turns the clock settings and a moment into shapes in the draw list and text runs in the main
 * queue of the text context. In Time mode clock_panel_render fits the time to the panel itself. In
 * Sessions mode clock_cells places the cells, clock_states asks for the state of each placed
 * exchange, and clock_sessions_render draws a dial or a tile from each pair. Cell i, state i and
 * s.exchanges[i] belong together by index, so all three steps need the same settings. clock_nodes
 * runs the same layout again, which keeps the accessibility rectangles equal to the drawn ones.
 */
#include "korvid/ui/panels/clock/draw.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/layout.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::clock {

namespace {

using render::PackedRgba;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Reads the size setting as a percentage held to 60..160, so 100 gives 1.0 and 200 gives 1.6. The
// result scales the tile and dial limits, but not the header or the padding.
float sk(const settings::ClockSettings& s) {
  const float v = static_cast<float>(std::clamp<uint16_t>(s.size, 60, 160)) / 100.0f;
  return clampf(v, 0.2f, 4.0f);
}

// Width and height stop at 1, so a pad too big for the rectangle still leaves a positive size: w
// 20 with pad 24 gives 1, not -28.
Rect inner_of(const Rect& r, float pad) { return {r.x + pad, r.y + pad, std::max(r.w - 2 * pad, 1.0f), std::max(r.h - 2 * pad, 1.0f)}; }

// An exchange with an empty session list counts as open whatever its status says.
bool lit(const common::ExchangeInfo& e, const common::ExchangeStatus& st) { return st.is_open || e.sessions.empty(); }

// `half` is half the line's thickness; its floor keeps a stroke at least 0.25 wide.
void capsule(render::DrawList& list, float x0, float y0, float x1, float y1, float half, render::LinearColor c) {
  render::line_segment_push(list, x0, y0, x1, y1, 2 * std::max(half, 0.125f), c);
}

// Maps a fraction of a turn to a point on the circle. Taking off a quarter turn puts 0 at the top,
// and since y grows downwards the fractions run clockwise: 0.25 is the rightmost point, 0.5 the
// bottom.
std::pair<float, float> at(float cx, float cy, float radius, double fraction) {
  const double a = fraction * 2 * std::numbers::pi - std::numbers::pi / 2;
  return {cx + radius * static_cast<float>(std::cos(a)), cy + radius * static_cast<float>(std::sin(a))};
}

// Shrinks in half steps until the name fits, but not below 7. A name still too wide at 7 is cut by
// the clip of draw_text_in_rect.
float fit_name(render::TextContext& text, std::string_view name, float width, float start) {
  float size = clampf(start, 7, 12);
  while (render::text_width_cached(text, name, size) > width && size > 7) size -= 0.5f;
  return size;
}

void dial(const common::ExchangeInfo& e, const common::ExchangeStatus& st, const Rect& c, float k, const render::UiMetrics& m,
          render::DrawList& list, render::TextContext& text) {
  // The name line takes 7 to 12 of the height and the ring gets the rest. Dial cells from
  // clock_cells are d + 12 high with d at least 34, so L is 12 there and the ring regains that
  // same d.
  const float L = clampf(c.h - 9.6f, 7, 12);
  const float d = std::max(std::min({c.h - L, c.w, 96 * k}), 4.0f);
  const float r = d / 2, R = std::max(r, 2.0f);
  const float t = clampf(0.22f * R, 1, 2.5f);
  const float half = std::max(t / 2, 0.25f);
  const float bx = c.x + (c.w - d) / 2, by = c.y + std::max((c.h - (L + d)) / 2, 0.0f);
  const float cx = bx + r, cy = by + r;
  const render::LinearColor on = render::rgba_to_linear(m.connected);
  render::LinearColor off = render::rgba_to_linear(m.disconnected);
  off.a *= 0.35f;
  for (int j = 0; j < 48; ++j) {
    const double f0 = j / 48.0, f1 = std::min((j + 1) / 48.0, 1.0);
    auto [x0, y0] = at(cx, cy, R, f0);
    auto [x1, y1] = at(cx, cy, R, f1);
    // The ring is 48 short strokes, each coloured by its midpoint. With span_fraction 0.5, stroke
    // 23 (midpoint 47/96) is lit and stroke 24 (49/96) is not, so half the ring lights up.
    capsule(list, x0, y0, x1, y1, half, (f0 + f1) / 2 < st.span_fraction ? on : off);
  }
  const render::LinearColor muted = render::rgba_to_linear(m.text_muted), prim = render::rgba_to_linear(m.text_primary);
  if (R >= 10)
    for (double f : {0.0, 0.25, 0.5, 0.75}) {
      auto [x0, y0] = at(cx, cy, R - 1, f);
      auto [x1, y1] = at(cx, cy, R - 3, f);
      capsule(list, x0, y0, x1, y1, 0.5f, muted);
    }
  {
    // The long hand turns once in 60 minutes and the short one once in 720. A local_minute of 570
    // puts the long hand at 0.5, straight down, and the short one at 570/720, between the 9 and 10
    // o'clock positions.
    auto [x1, y1] = at(cx, cy, 0.78f * R, (st.local_minute % 60) / 60.0);
    capsule(list, cx, cy, x1, y1, 0.75f, prim);
    auto [x2, y2] = at(cx, cy, 0.52f * R, (st.local_minute % 720) / 720.0);
    capsule(list, cx, cy, x2, y2, 1.0f, prim);
  }
  // The progress mark crosses the ring's edge and is left out when there are no sessions to
  // progress through.
  if (!e.sessions.empty()) {
    auto [x0, y0] = at(cx, cy, R - 0.5f, st.progress);
    auto [x1, y1] = at(cx, cy, R + 1.5f, st.progress);
    capsule(list, x0, y0, x1, y1, 0.5f, prim);
  }
  const Rect nr{c.x + 4, by + d, std::max(c.w - 8, 1.0f), L};
  const float size = fit_name(text, e.name, nr.w, std::min(m.font_size_small, L));
  draw_text_in_rect(nr, e.name, size, lit(e, st) ? m.connected : m.disconnected, false, false, text);
}

std::string local_hm(const common::ExchangeInfo& e, int64_t now) {
  const int64_t l = now + common::utc_offset_at(e, now);
  // The second modulo keeps the second of day non-negative when the offset reaches back before
  // 1970: now 0 with offset -18000 gives 68400, shown as 19:00.
  const int64_t sod = ((l % 86400) + 86400) % 86400;
  return fmt::format("{:02}:{:02}", sod / 3600, sod / 60 % 60);
}

void tile(const common::ExchangeInfo& e, const common::ExchangeStatus& st, const Rect& c, float k, int64_t now,
          const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  if (c.w > 0 && c.h > 0) {
    // A non-finite corner radius becomes 0 before the limits apply; the next line also keeps it
    // within half the shorter side.
    const float cr = std::isfinite(m.corner_radius) ? std::min(std::max(m.corner_radius, 0.0f), 12.0f) : 0.0f;
    const float radius = std::min(std::max(std::min(c.w, c.h) / 2, 0.0f), cr);
    kit::rounded_box_push(list, c.x, c.y, c.w, c.h, radius, kit::with_alpha(m.control_fill, 153));
  }
  const float L = clampf(c.h - 9.6f, 7, 12);
  const std::string t = local_hm(e, now);
  const float a = std::max(c.h - L, 1.0f);
  // Starts from the tightest of three limits: the height left over the name, a third of the width,
  // and the scaled maximum. A 96 by 26 tile at k 1 has a = 14 and starts at 11.2; the loop then
  // shrinks the text by its measured width.
  float size = std::max(std::min({0.8f * a, (c.w - 8) / 3, 40 * k}), 8.0f);
  while (render::mono_text_width_cached(text, t, size) > c.w - 8 && size > 8) size -= 1;
  const float th = std::min(1.2f * size, a);
  const float top = c.y + std::max((c.h - (th + L)) / 2, 0.0f);
  draw_text_in_rect({c.x + 4, top, std::max(c.w - 8, 1.0f), th}, t, size, lit(e, st) ? m.connected : m.disconnected,
                    true, false, text);
  const Rect nr{c.x + 4, top + th, std::max(c.w - 8, 1.0f), L};
  draw_text_in_rect(nr, e.name, fit_name(text, e.name, nr.w, std::min(m.font_size_small, L)), m.text_muted, false,
                    false, text);
}

}  // namespace

std::vector<std::pair<float, float>> split_equal(float length, size_t n, float gap) {
  kit::FlexRow row{{}, gap};
  for (size_t i = 0; i < std::max<size_t>(n, 1); ++i) row.items.push_back(kit::FlexItem::share(1));
  return kit::flex_row_layout(row, length, 13);
}

ClockCells clock_cells(const settings::ClockSettings& s, const Rect& content) {
  ClockCells out;
  const float pad = static_cast<float>(std::min<uint16_t>(s.pad, 24));
  const float k = sk(s);
  out.dials = s.look == settings::ClockLook::Dials;
  Rect panel = content;
  Rect inner = inner_of(panel, pad);
  // The header uses 22 of the height, so it appears only if enough is left. With pad 0, the 68 for
  // dials is 22 plus the smallest dial, 34, and its name line of 12; tiles need 22 plus one row of
  // 26 * k.
  if (out.dials ? inner.h >= 68 : inner.h >= 26 * k + 22) {
    out.header = true;
    out.header_rect = {content.x + pad, content.y + pad, inner.w, 18};
    const float top = content.y + pad + 22;
    panel = {content.x, top, content.w, std::max(content.y + content.h - top, 1.0f)};
    // The area below the header is padded afresh, so the inner height drops by 22 + pad in total.
    inner = inner_of(panel, pad);
  }
  const size_t n = s.exchanges.size();
  if (inner.w < 1 || inner.h < 1 || n == 0) return out;
  if (out.dials) {
    std::optional<std::tuple<size_t, size_t, float>> best;
    // Tries each column count and keeps the one with the largest dial; sizes within 0.01 count as
    // equal and the later, wider grid wins. For 3 exchanges in 200 by 100 with pad 8 and k 1, one
    // column gives 16 and is skipped, two give 34, three give 61.3 and win.
    for (size_t c = 1; c <= n; ++c) {
      const size_t r = (n + c - 1) / c;
      const float cw = (inner.w - static_cast<float>(c - 1) * pad) / static_cast<float>(c);
      const float d = std::min({cw, (inner.h - static_cast<float>(r - 1) * pad) / static_cast<float>(r) - 12, 96 * k});
      if (d < 34) continue;
      if (!best || d > std::get<2>(*best) + 0.01f || std::fabs(d - std::get<2>(*best)) <= 0.01f) best = {{c, r, d}};
    }
    if (!best) return out;
    const auto [c, r, d] = *best;
    const size_t count = std::min(n, c * r);
    const float gw = static_cast<float>(c) * d + static_cast<float>(c - 1) * pad;
    const float gh = static_cast<float>(r) * (d + 12) + static_cast<float>(r - 1) * pad;
    const float gx = inner.x + std::max(0.0f, (inner.w - gw) / 2), gy = inner.y + std::max(0.0f, (inner.h - gh) / 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t row = i / c, col = i % c;
      // m is the number of dials in this row, so a short last row is centred: 5 dials in 3 columns
      // leave m = 2, and that row moves right by half of d + pad.
      const size_t m = std::min(c, count - row * c);
      const float x = gx + (gw - (static_cast<float>(m) * d + static_cast<float>(m - 1) * pad)) / 2 +
                      static_cast<float>(col) * (d + pad);
      const float y = gy + static_cast<float>(row) * (d + 12 + pad);
      out.cells.push_back({x, y, d, d + 12});
    }
    return out;
  }
  if (inner.w < 96 * k || inner.h < 26 * k) return out;
  // Adding pad to the width accounts for the last column having no gap after it: 300 wide with pad
  // 8 and k 1 gives 308 / 104, so 2 columns.
  const size_t cols = std::min(n, std::max<size_t>(static_cast<size_t>(std::floor((inner.w + pad) / (96 * k + pad))), 1));
  // No more rows than the exchanges need. When fewer fit, the exchanges at the end of the list get
  // no cell.
  const size_t rows = std::min(std::max<size_t>(static_cast<size_t>(std::floor((inner.h + pad) / (26 * k + pad))), 1),
                               (n + cols - 1) / cols);
  const auto xs = split_equal(inner.w, cols, pad), ys = split_equal(inner.h, rows, pad);
  const size_t count = std::min(n, cols * rows);
  for (size_t i = 0; i < count; ++i) {
    const auto& cx = xs[i % cols];
    const auto& cy = ys[i / cols];
    out.cells.push_back({inner.x + cx.first, inner.y + cy.first, cx.second, cy.second});
  }
  return out;
}

void draw_text_in_rect(const Rect& r, std::string_view s, float size, PackedRgba color, bool mono, bool right,
                       render::TextContext& ctx) {
  if (r.w < 4 || r.h < 4 || s.empty()) return;
  const float w = mono ? render::mono_text_width_cached(ctx, s, size) : render::text_width_cached(ctx, s, size);
  // Text wider than the rectangle starts at its left edge instead of sticking out on both sides,
  // and the clip cuts its end.
  const float dx = right ? std::max(r.w - w, 0.0f) : std::max((r.w - w) / 2, 0.0f);
  render::TextRun run;
  run.text = std::string(s);
  run.x = r.x + dx;
  run.y = r.y + (r.h - size) / 2;
  run.clip = render::ClipRect{r.x, r.y, r.x + r.w, r.y + r.h};
  run.size = size;
  run.color = color;
  run.monospace = mono;
  ctx.queues.main.push_back(std::move(run));
}

void clock_panel_render(const settings::ClockSettings& s, const Rect& c, const render::UiMetrics& m, int64_t now,
                        render::DrawList& list, render::TextContext& text) {
  if (c.w < 40 || c.h < 30) return;
  now = std::max<int64_t>(now, 0);
  if (s.mode == settings::ClockMode::Time) {
    const std::string t = common::clock_time_text(s, now);
    const std::string d = s.show_date ? common::clock_date_text(s, now) : std::string();
    const float a = std::max(c.h - 16, 1.0f);
    const float date_size = std::max(m.font_size_small, m.font_size_normal);
    const float date_line = s.show_date ? date_size * 1.2f : 0;
    // The 1.2 is the line height per unit of font size. A panel 100 high without a date gives 84 /
    // 1.2 = 70; the loop below then takes off 1 at a time until the width fits or 9 is reached.
    float size = clampf((a - date_line) / 1.2f, 9, 72);
    if (size > 9)
      while (render::mono_text_width_cached(text, t, size) > std::max(c.w - 16, 1.0f)) {
        size -= 1;
        if (size <= 9) break;
      }
    std::vector<render::InkTextLine> lines = {{t, size, 1}};
    if (s.show_date) lines.push_back({d, date_size, 0});
    auto runs = render::align_text_baselines(text, c, lines);
    for (size_t i = 0; i < runs.size(); ++i) {
      // The time was put in first, so run 0 takes the primary colour and the date the secondary
      // one.
      runs[i].color = i == 0 ? m.text_primary : m.text_secondary;
      text.queues.main.push_back(std::move(runs[i]));
    }
    return;
  }
  const ClockCells cells = clock_cells(s, c);
  clock_sessions_render(s, cells, m, now, clock_states(s, cells, now), list, text);
}

// Asks only for exchanges that have a cell, in cell order, so the result can be indexed like
// cells.cells.
std::vector<common::ExchangeStatus> clock_states(const settings::ClockSettings& s, const ClockCells& cells, int64_t now) {
  std::vector<common::ExchangeStatus> out;
  out.reserve(cells.cells.size());
  for (size_t i = 0; i < cells.cells.size() && i < s.exchanges.size(); ++i)
    out.push_back(common::exchange_status(s.exchanges[i], static_cast<uint64_t>(std::max<int64_t>(now, 0))));
  return out;
}

void clock_sessions_render(const settings::ClockSettings& s, const ClockCells& cells, const render::UiMetrics& m,
                           int64_t now, const std::vector<common::ExchangeStatus>& states, render::DrawList& list,
                           render::TextContext& text) {
  now = std::max<int64_t>(now, 0);
  if (cells.header)
    draw_text_in_rect(cells.header_rect, common::clock_time_text(s, now), m.font_size_normal, m.text_primary, true, true, text);
  const float k = sk(s);
  // Stops at the shorter of cells and states, while s.exchanges is indexed unchecked: pass the
  // settings the cells were made from.
  for (size_t i = 0; i < cells.cells.size() && i < states.size(); ++i) {
    const common::ExchangeInfo& e = common::exchange_info(s.exchanges[i]);
    if (cells.dials) dial(e, states[i], cells.cells[i], k, m, list, text);
    else tile(e, states[i], cells.cells[i], k, now, m, list, text);
  }
}

std::vector<std::pair<std::string, Rect>> clock_nodes(const settings::ClockSettings& s, const Rect& c, int64_t now) {
  std::vector<std::pair<std::string, Rect>> out;
  // The same size limit as in clock_panel_render, so a panel too small to draw reports no nodes
  // either.
  if (c.w < 40 || c.h < 30) return out;
  now = std::max<int64_t>(now, 0);
  if (s.mode == settings::ClockMode::Time) {
    out.emplace_back(common::clock_time_text(s, now), c);
    return out;
  }
  const ClockCells cells = clock_cells(s, c);
  if (cells.header) out.emplace_back(common::clock_time_text(s, now), cells.header_rect);
  for (size_t i = 0; i < cells.cells.size(); ++i) {
    const common::ExchangeInfo& e = common::exchange_info(s.exchanges[i]);
    const common::ExchangeStatus st = common::exchange_status(s.exchanges[i], static_cast<uint64_t>(now));
    // Uses the same test as the drawn colours, so the spoken state and the shown one agree.
    out.emplace_back(fmt::format("{} {} {}", e.name, local_hm(e, now), lit(e, st) ? "открыта" : "закрыта"),
                     cells.cells[i]);
  }
  return out;
}

}  // namespace korvid::ui::panels::clock
