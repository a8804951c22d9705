#include "korvid/ui/panels/tape/panel.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::panels::tape {

using settings::TapeColumnKind;

namespace {

std::string_view default_title(TapeColumnKind k) {
  switch (k) {
    case TapeColumnKind::Time: return "Time";
    case TapeColumnKind::Price: return "Price";
    case TapeColumnKind::Qty: return "Qty";
    case TapeColumnKind::Count: return "×";
  }
  return "";
}

// The titles' row of a silent market: the warning word and line, as the ladder and chart show it.
void stale_mark(const TapeListLayout& body, const TapeLayout& L, const UiMetrics& theme, DrawList& list,
                const PanelText& text) {
  const float top = body.content.y, h = std::max(body.rows_top - body.content.y, 0.0f);
  if (!(h > 0) || !(body.inner_w > 0)) return;
  fill_clipped(list, body.left, top, body.inner_w, h, with_alpha(theme.panel_background, 230));
  fill_clipped(list, body.left, top + h - 1, body.inner_w, 1, theme.warning);
  const float tw = render::text_width_cached(text.context, kTapeStaleText, L.small_font);
  const float x = body.left + std::max((body.inner_w - tw) / 2, 2 * L.scale);
  kit::push_text_centered(text.context, kTapeStaleText, x, top, h - 1, L.small_font, theme.warning);
}

TapeRowMark mark_of(const core::TapeRow& r) { return {r.time, r.price, r.qty, r.millis, r.side}; }

// How many rows came on top since: the shift that finds most of the rows kept, at least half.
std::optional<uint64_t> rows_pushed(const TapePanelData& d, const core::TapeRows& rows) {
  constexpr uint64_t kMaxPush = 64;
  // The newest row drawn may have taken more prints since: it is not looked for.
  const size_t from = d.shown.size() > 1 ? 1 : 0;
  const size_t n = d.shown.size() - from;
  if (n == 0) return std::nullopt;
  std::optional<uint64_t> best;
  size_t best_hits = 0;
  for (uint64_t k = 0; k <= kMaxPush; ++k) {
    size_t hits = 0;
    for (size_t j = from; j < d.shown.size(); ++j) {
      const uint64_t at = d.first + j + k;
      if (at < rows.rows.size() && mark_of(rows.rows[at]) == d.shown[j]) ++hits;
    }
    if (hits > best_hits) best = k, best_hits = hits;
    if (hits == n) break;
  }
  if (best_hits * 2 < n) return std::nullopt;
  return best;
}

// Where the rows' content stands now (see TapePanelData): the rows the last frame drew are found
// again among `rows` (new prints push them down), and the origin moves by as many rows. Rows not
// found leave it where it was: the renderer then draws what differs.
float tape_rows_origin(TapePanelData& d, const core::TapeRows& rows, uint64_t first, uint64_t end, float row_height) {
  if (auto k = rows_pushed(d, rows)) {
    const double moved = static_cast<double>(*k) - (static_cast<double>(first) - static_cast<double>(d.first));
    d.origin = static_cast<float>(d.origin + moved * row_height);
  }
  // A long run drifts from exact sums: the origin restarts, which costs one frame its moves.
  if (!(std::abs(d.origin) < 1e6f)) d.origin = 0;
  constexpr uint64_t kMarks = 9;
  d.first = first;
  d.shown.clear();
  for (uint64_t i = first; i < end && i < first + kMarks && i < rows.rows.size(); ++i)
    d.shown.push_back(mark_of(rows.rows[i]));
  return d.origin;
}

}  // namespace

TapeFrameResult tape_panel_render(const TapePanelFrame& f, TapePanelData& data, TapeRowCache& cache, DrawList& list,
                                  PanelText text) {
  const settings::TapePanelSettings s = tape_zoomed(f.settings);
  TapeFrameResult res;
  res.layout = tape_layout(f.content.w, s);
  const TapeLayout& L = res.layout;
  // The rows read the prints, the decimals and the live flag: a book diff does not rebuild them.
  TapeRowKey key{static_cast<uint8_t>(f.source), std::string(f.symbol), f.market ? f.market->chart_revision : 0,
                 data.fingerprint.of(s), f.content.w, f.market && f.market->live};
  core::TapeRows* rows = cache.get_mut(key);
  if (rows == nullptr) {
    core::TapeRows built;
    if (f.market) {
      built = core::build_tape_row_values(*f.market, s.tape);
    } else {
      built.symbol = std::string(f.symbol);
    }
    cache.put(key, std::move(built));
    rows = cache.get_mut(key);
    res.rebuilt = true;
  }
  const UiMetrics& theme = f.theme;
  if (draw_list_placeholder(text, f.content, rows->symbol.empty(), rows->rows.empty(), theme)) return res;
  const uint64_t n = rows->rows.size();
  const TapeListLayout body = tape_list_layout(f.content, L, n, f.scroll);
  core::tape_rows_fill_texts(*rows, body.first, body.end, f.zone ? *f.zone : core::system_local_zone());
  const Rect& c = f.content;
  const std::optional<ClipRect> outer_clip = list.clip;
  std::optional<std::pair<float, float>> hclip;
  if (body.too_wide) {
    list.clip = ClipRect{body.left, c.y, body.left + body.inner_w, c.y + c.h};
    hclip = std::pair{body.left, body.left + body.inner_w};
  }
  const auto& cols = s.tape.columns;
  const bool stale = f.market != nullptr && core::market_shown_stale(*f.market);
  if (stale) stale_mark(body, L, theme, list, text);
  for (size_t i = 0; i < cols.size() && i < body.xs.size() && !stale; ++i) {
    const auto& col = cols[i];
    std::optional<PackedRgba> fill, tc;
    if (col.header_background) fill = packed(*col.header_background);
    if (col.header_text_color) tc = packed(*col.header_text_color);
    const std::string_view title = col.header.empty() ? default_title(col.kind) : std::string_view(col.header);
    const Rect cell{body.xs[i], body.header_top, L.widths[i], L.header_height};
    ClipRect clip{cell.x, cell.y, cell.x + cell.w, cell.y + cell.h};
    if (hclip) {  // a cell wholly past the band gets an empty clip
      clip.x0 = std::max(clip.x0, hclip->first);
      clip.x1 = std::max(clip.x0, std::min(clip.x1, hclip->second));
    }
    kit::draw_column_header_cell(cell, title, fill, tc, kit_align(col.text_align), L.small_font, theme.text_muted,
                                 clip, list, text.context);
  }
  if (s.tape.show_column_lines)
    kit::draw_column_separators(body.xs, c.y + L.header_height, c.h - L.header_height, theme, list);
  const float R = L.row_height;
  for (uint64_t r = body.first; r < body.end; ++r) {
    const core::TapeRow& row = rows->rows[r];
    const float t = body.rows_top + static_cast<float>(r - body.first) * R;
    if (r % 2 == 0 && s.tape.alternate_background)
      fill_clipped(list, body.left, t, body.inner_w, R, packed(*s.tape.alternate_background));
    if (auto bar = tape_row_bar(row, body, L, s)) {
      const PackedRgba bc = packed(row.side != 0 ? s.colors.bar_buy : s.colors.bar_sell);
      fill_clipped(list, bar->x0, t + 1, bar->x1 - bar->x0, std::max(R - 2, 1.0f), with_alpha(bc, s.tape.bar_alpha));
    }
    if (row.large && s.tape.large_trade_enabled)
      fill_clipped(list, body.left, t, body.inner_w, R,
                   with_alpha(packed(row.side != 0 ? s.colors.buy : s.colors.sell), s.tape.large_trade_alpha));
    if (row.separator && s.tape.time_separator_enabled) fill_clipped(list, body.left, t + R - 1, body.inner_w, 1, theme.border);
    const bool large_fill = row.large && s.tape.large_trade_enabled && s.tape.large_trade_alpha > 0;
    for (size_t i = 0; i < cols.size() && i < body.xs.size(); ++i) {
      TapeCell cell = tape_cell_text(row, *rows, cols[i], s);
      // Over the fill of its own hue the side colour would vanish (the side shows in the fill),
      // and a muted grey (the time) is lost on it: the row's texts take the primary colour.
      if (large_fill && !cols[i].text_color) cell.color = packed(s.colors.text_primary);
      if (cell.text.empty()) continue;
      const float tw = fixed_text_width(cell.text, L.font);
      float x = body.xs[i] + 4;
      if (cols[i].text_align == settings::TextAlign::Center) x = body.xs[i] + (L.widths[i] - tw) / 2;
      if (cols[i].text_align == settings::TextAlign::Right) x = body.xs[i] + L.widths[i] - tw - 4;
      const InkSpan ink = ink_span(text.measure, cell.text, L.font);
      const float top = std::max(t + (R - std::max(ink.bottom - ink.top, 0.0f)) / 2, t);
      std::optional<ClipRect> clip;
      if (hclip) clip = ClipRect{hclip->first, c.y, hclip->second, c.y + c.h};
      queue_text(text.queues(), cell.text, x, top - ink.top, TextStyle{L.font, cell.color, true, false, clip});
    }
  }
  list.clip = outer_clip;
  // The rows move down as prints come: the renderer moves what it drew instead of drawing it.
  if (!stale && body.end > body.first)
    list.scrolls.push_back({ClipRect{body.left, body.rows_top, body.left + body.inner_w, body.rows_top + body.inner_h},
                            tape_rows_origin(data, *rows, body.first, body.end, R)});
  kit::draw_list_scrollbar(c.x, c.w, c.y + L.header_height, c.h - L.header_height, R, n, f.scroll, theme, list);
  return res;
}

}  // namespace korvid::ui::panels::tape
