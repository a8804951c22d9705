/*
 * Draws one DOM ladder per call and reports the geometry, anchor and rows it used. The layout
 * comes first and fixes the row count, which together with the anchor, market revision and
 * fingerprints forms the key into the shared row cache; price rows are built only on a miss.
 * Painting then goes from back to front: titles or a notice, rows, lines, the note editor, and
 * last the scrollbar, clear bar and order bands outside the ladder's own clip.
 */
#include "korvid/ui/panels/dom/panel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "korvid/core/price.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/dom/clear_bar.h"
#include "korvid/ui/panels/dom/header.h"
#include "korvid/ui/panels/common/dom_row.h"
#include "korvid/ui/panels/common/order_bands.h"
#include "korvid/util/siphash.h"

namespace korvid::ui::panels::dom {

// Hashes the change counters and not the period windows and column clears themselves, so an edit
// to either must raise its counter or the cached rows stay in use.
uint64_t dom_data_fingerprint(const DomPanelData& d) {
  SipHasher13 h;
  h.write_u64_le(d.period_windows_changes);
  h.write_u64_le(d.column_clears_changes);
  return h.finish();
}

// Covers every field that the key's equality compares. The 0xFF byte marks the end of the symbol,
// the one field of variable length.
size_t DomRowKeyHash::operator()(const DomRowKey& k) const noexcept {
  SipHasher13 h;
  h.write_u8(k.source);
  h.write(k.symbol);
  h.write_u8(0xFF);
  h.write_u64_le(k.panel);
  h.write_u64_le(k.revision);
  h.write_u64_le(static_cast<uint64_t>(k.anchor));
  h.write_u64_le(k.rows);
  h.write_u64_le(k.settings_fp);
  h.write_u64_le(k.data_fp);
  h.write_u64_le(k.tick_group);
  h.write_u64_le(std::bit_cast<uint32_t>(k.width));
  return static_cast<size_t>(h.finish());
}

void dom_mid_line(const common::DomLadderLayout& l, const core::PriceLevelRows& rows,
                  const settings::DomPanelSettings& s, DrawList& list) {
  if (!s.dom.show_mid_line || !rows.best_ask) return;
  const uint64_t ask = core::price_key(*rows.best_ask);
  // The row count stands for "not found" until the loop finds a row.
  size_t k = rows.rows.size();
  for (size_t i = 0; i < rows.rows.size(); ++i) {
    // Rows run from high to low price, so the first one at or below the ask holds it. With rows
    // 100.10, 100.05 and 100.00 an ask of 100.07 belongs to 100.05. Integer keys keep rounding
    // noise out of the comparison.
    if (core::price_key(rows.rows[i].price) <= ask) {
      k = i;
      break;
    }
  }
  // No line when every row lies above the ask, when the ask's row is the first built one and has
  // nothing above it, or when that row is scrolled out of sight.
  if (k == rows.rows.size() || k == 0 || k < l.first || k >= l.end) return;
  const float y = l.rows_top + static_cast<float>(k - l.first) * l.row_h;
  const PackedRgba mid = packed(s.colors.mid);
  fill_clipped(list, l.first_x, y, l.visible_w, std::max(l.row_h, 1.0f), with_alpha(mid, 26));
  // The line straddles the row's top edge, half its width on either side; the minimum keeps a zero
  // width setting visible.
  const float t = std::max(s.dom.mid_line_width, 0.1f);
  fill_clipped(list, l.first_x, y - t / 2, l.visible_w, t, mid);
}

std::optional<std::string_view> dom_book_notice(const core::MarketState& m, core::MarketSource source) {
  // Silence is tested first, so a market that is both silent and out of sync shows the stale text.
  if (core::market_shown_stale(m)) return kDomStaleText;
  if (core::market_book_unsynced(m, source)) return kDomUnsyncedText;
  return std::nullopt;
}

void dom_notice_render(std::string_view notice, const common::DomLadderLayout& l, const UiMetrics& theme,
                       DrawList& list, PanelText text) {
  // The column titles' row: the price rows under it stay where presses find them.
  const float size = l.small_font;
  // The height comes from the layout's first row, so the notice ends exactly where the price rows
  // begin.
  const float top = l.content.y, h = std::max(l.rows_top - l.content.y, 0.0f);
  if (!(h > 0) || !(l.visible_w > 0)) return;
  fill_clipped(list, l.first_x, top, l.visible_w, h, with_alpha(theme.panel_background, 230));
  fill_clipped(list, l.first_x, top + h - 1, l.visible_w, 1, theme.warning);
  const float tw = render::text_width_cached(text.context, notice, size);
  // Centred while it fits; a text wider than the ladder starts 2 scaled px from the left edge, so
  // its beginning stays readable.
  const float x = l.first_x + std::max((l.visible_w - tw) / 2, 2 * l.scale);
  kit::push_text_centered(text.context, notice, x, top, h - 1, size, theme.warning);
}

DomFrameResult dom_panel_render(const DomPanelFrame& f, DomPanelData& data, DomRowCache& cache, DrawList& list,
                                PanelText text) {
  const settings::DomPanelSettings& s = f.settings;
  const UiMetrics& theme = f.ctx.theme;
  DomFrameResult res;
  const common::DomLadderLayout l = common::dom_ladder_layout(f.content, s, f.scroll);
  res.metrics = common::dom_ladder_metrics(f.content.w, s);
  res.count = l.count;
  const uint64_t n = res.count.n;
  // The fallback centres for this frame and is handed back in the result; it is not stored in the
  // panel's view here.
  res.anchor = f.anchor ? *f.anchor : ladder_center_anchor(f.tick_group, f.market, n, res.count.fit);

  // Whatever the build below reads must be reflected in this key, or a stale entry would be drawn:
  // the market through source, symbol and revision, the display option through the settings
  // fingerprint, the windows and clears through the data fingerprint.
  res.key = DomRowKey{static_cast<uint8_t>(f.source), std::string(f.symbol), f.panel_id,
                      f.market ? f.market->revision : 0, res.anchor, n, data.fingerprint.of(s),
                      dom_data_fingerprint(data), f.tick_group, f.content.w};
  const core::PriceLevelRows* rows = cache.get(res.key);
  if (rows == nullptr) {
    core::PriceLevelRows built;
    if (f.market) {
      built = core::build_price_level_rows(*f.market, core::PriceLevelView{0, s.dom.group_price_display}, f.tick_group,
                                           res.anchor, n, data.period_windows, data.column_clears);
    } else {
      // The symbol alone lets the placeholder tell a panel with no symbol from one with no rows
      // yet.
      built.symbol = std::string(f.symbol);
    }
    cache.put(res.key, std::move(built));
    // Fetched again because the built rows were moved into the cache; the pointer must refer to
    // the stored entry, and holds until the next put.
    rows = cache.get(res.key);
    res.rebuilt = true;
  }
  res.rows = rows;

  // Leaves before the clip is touched, so there is nothing to restore on this path.
  if (draw_list_placeholder(text, f.content, rows->symbol.empty(), rows->rows.empty(), theme)) return res;
  const std::optional<ClipRect> outer_clip = list.clip;
  if (l.clip) list.clip = ClipRect{l.clip_x0, f.content.y, l.clip_x1, f.content.y + f.content.h};
  // A silent market or a book out of sync: the titles' row says so until it is back.
  const std::optional<std::string_view> notice = f.market ? dom_book_notice(*f.market, f.source) : std::nullopt;
  if (notice)
    dom_notice_render(*notice, l, theme, list, text);
  else
    dom_header_render(f.content.y + 4 * l.scale, s, l.small_font, theme, l, list, text.context);
  if (s.dom.show_column_lines)
    kit::draw_column_separators(l.xs, f.content.y + 18 * l.scale, l.rows_bottom - (f.content.y + 18 * l.scale), theme,
                                list);

  bool found = false;
  uint64_t edited = 0;
  const PriceNoteEditorView* editor = f.ctx.note_editor;
  if (editor != nullptr && editor->panel_id == f.panel_id) {
    for (size_t i = 0; i < rows->rows.size(); ++i) {
      // Matched by price, since the row index shifts as the ladder moves. Prices are kept in steps
      // of 1e-5, so 1e-9 absorbs rounding noise without reaching a neighbour. If the price is not
      // among the built rows, no editor is drawn.
      if (std::fabs(rows->rows[i].price - editor->price) < 1e-9) {
        found = true;
        edited = i;
        break;
      }
    }
  }
  common::DomRowDraw draw{*rows, l, s, theme, f.ctx.pointer_x, f.ctx.pointer_y, found, edited, std::nullopt, false};
  // A row whose values did not change keeps its cells' texts, widths and ink.
  if (!data.cells) data.cells = std::make_shared<common::DomCellCache>();
  // The cell cache lives in the panel's data and so outlasts the frame; it is prepared for this
  // frame's draw state before any row uses it.
  common::dom_cell_cache_begin(*data.cells, draw, text);
  draw.cells = data.cells.get();
  // k indexes the built rows, while k - l.first is the place on screen.
  for (uint64_t k = l.first; k < l.end; ++k) {
    const float hover = f.row_hover ? f.row_hover(k) : 0.0f;
    common::dom_row_render(draw, k, k - l.first, hover, list, text);
  }
  // Lines, mid line and editor follow the rows so that the rows' fills do not cover them; the
  // editor comes last and lies over the mid line.
  if (s.dom.show_row_lines) kit::draw_row_lines(l.rows_top, l.end - l.first, l.row_h, l.first_x, l.visible_w, theme, list);
  dom_mid_line(l, *rows, s, list);
  if (found) dom_note_editor_overlay(l, *editor, edited, s, theme, list, text);
  // What follows is drawn under the caller's clip again, as the scrollbar and clear bar are not
  // part of the clipped columns.
  list.clip = outer_clip;
  kit::draw_list_scrollbar(f.content.x, f.content.w, f.content.y + 18 * l.scale,
                           f.content.h - 18 * l.scale - l.clear_bar_h, l.row_h, n, f.scroll, theme, list);
  dom_clear_bar_render(l, s, l.font, theme, f.ctx.pointer_x, f.ctx.pointer_y, f.ctx.trading ? f.ctx.trading->pnl_text : std::nullopt,
                       list, text);
  // Bands need trading data and are computed from the very rows just drawn, which keeps them in
  // line with the prices on screen.
  if (s.dom.show_order_bands && f.ctx.trading) {
    const double tick = f.market ? f.market->tick_size : 0.01;
    const auto bands = common::dom_order_bands(*rows, tick, f.tick_group, *f.ctx.trading, f.ctx.selected_order);
    common::dom_order_bands_render(l, bands, common::order_band_rects_dom(l, bands), theme, list, text);
  }
  return res;
}

}  // namespace korvid::ui::panels::dom
