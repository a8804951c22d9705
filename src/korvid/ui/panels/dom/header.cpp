/*
 * Draws the row of column titles above the ladder and the inline price-note editor over one of its
 * rows. Both take their column positions from the ladder layout, so they line up with the rows
 * drawn from it. Neither keeps state: the titles follow the settings, and the editor's text, caret
 * and selection come in through PriceNoteEditorView. The editor paints over what is already in the
 * draw list, so it has to be drawn after the rows.
 */
#include "korvid/ui/panels/dom/header.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/pieces.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::dom {

using settings::DomColumnKind;

// Used when a column has no header text of its own. The views point at literals and stay valid; a
// value outside the named kinds gives an empty title.
std::string_view dom_column_default_title(DomColumnKind kind) {
  switch (kind) {
    case DomColumnKind::Pnl: return "PnL";
    case DomColumnKind::VolumeSession: return "Vol";
    case DomColumnKind::Delta: return "Delta";
    case DomColumnKind::Price: return "Price";
    case DomColumnKind::Bid: return "Bid";
    case DomColumnKind::Ask: return "Ask";
    case DomColumnKind::BookQty: return "Book";
    case DomColumnKind::TradesBid: return "TrdBid";
    case DomColumnKind::TradesAsk: return "TrdAsk";
    case DomColumnKind::Note: return "Note";
    case DomColumnKind::Marked: return "●";
    case DomColumnKind::Trades: return "Trades";
  }
  return "";
}

void dom_header_render(float y, const settings::DomPanelSettings& s, float small_font, const UiMetrics& theme,
                       const common::DomLadderLayout& l, DrawList& list, render::TextContext& text) {
  const PackedRgba fallback = s.colors.header_text ? packed(*s.colors.header_text) : theme.text_muted;
  const auto& cols = s.dom.columns;
  for (size_t i = 0; i < cols.size() && i < l.xs.size(); ++i) {
    const auto& c = cols[i];
    Rect cell{l.xs[i], y, l.widths[i], 18 * l.scale};
    // The cell itself is narrowed, not just its clip rectangle, so the title is aligned within the
    // visible part. A cell at 80 with width 60 and a clip from 100 becomes 100 with width 40.
    if (l.clip) {
      const float x0 = std::max(cell.x, l.clip_x0), x1 = std::min(cell.x + cell.w, l.clip_x1);
      if (x1 <= x0) continue;
      cell.x = x0;
      cell.w = x1 - x0;
    }
    const std::string_view title = c.header.empty() ? dom_column_default_title(c.kind) : std::string_view(c.header);
    std::optional<PackedRgba> fill, tc;
    if (c.header_background) fill = packed(*c.header_background);
    if (c.header_text_color) tc = packed(*c.header_text_color);
    kit::draw_column_header_cell(cell, title, fill, tc, kit_align(c.text_align), small_font, fallback,
                                 ClipRect{cell.x, cell.y, cell.x + cell.w, cell.y + cell.h}, list, text);
  }
}

// Draws nothing without a Note column or when the row is scrolled out. Caret and selection count
// characters while the text is UTF-8 bytes, so positions on screen use a fixed character width and
// byte_of finds where to cut the string.
void dom_note_editor_overlay(const common::DomLadderLayout& l, const PriceNoteEditorView& editor, uint64_t row,
                             const settings::DomPanelSettings& s, const UiMetrics& theme, DrawList& list,
                             PanelText text) {
  const auto& cols = s.dom.columns;
  const auto it = std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.kind == DomColumnKind::Note; });
  if (it == cols.end()) return;
  const size_t ci = static_cast<size_t>(it - cols.begin());
  // The range check must come before `row - l.first` below, which is unsigned and would wrap for a
  // row above the first one.
  if (ci >= l.xs.size() || row < l.first || row >= l.end) return;
  const float x = l.xs[ci];
  const float y = l.rows_top + static_cast<float>(row - l.first) * l.row_h;
  // The field runs from the Note column to the right edge of the ladder, covering the columns in
  // between.
  const float w = std::max(l.first_x + l.visible_w - x, 4.0f);
  const float h = l.row_h;
  fill_clipped(list, x, y, w, h, theme.background);
  kit::frame_outline_push(x, y, w, h, theme, list);
  const float F = l.font;
  // The side padding scales with the font: 4 px at 13, 8 px at 26.
  const float q = 4.0f / 13.0f * F;
  const float usable = std::max(w - 2 * q, 1.0f);
  const float mono = measure_mono(text.measure, "0", F);
  // Falls back to 0.6 of the font size when the measured width is unusable, which also keeps the
  // division below away from zero.
  const float cw = mono > 0.5f ? mono : 0.6f * F;
  const size_t fit = saturating_trunc<size_t>(std::floor(usable / cw));
  // Keep the caret in view: show the last `fit` characters up to it.
  const size_t chars = utf8_chars(editor.text);
  // A caret past the end is pulled back to it. That keeps `first` at or below `last`, as the
  // clamps for the selection require.
  const size_t caret = std::min(editor.caret, chars);
  // With room for 12 characters and the caret at 20, the window starts at 8 and the caret sits at
  // its right edge.
  const size_t first = caret > fit ? caret - fit : 0;
  // Byte offset of character `ch`, found by skipping UTF-8 continuation bytes (10xxxxxx). In a
  // text of two-byte letters, character 1 is at byte 2; an index past the end gives the text's
  // size.
  auto byte_of = [&](size_t ch) {
    size_t n = 0, b = 0;
    for (; b < editor.text.size(); ++b) {
      if ((static_cast<unsigned char>(editor.text[b]) & 0xC0) != 0x80) {
        if (n == ch) return b;
        ++n;
      }
    }
    return editor.text.size();
  };
  const size_t last = std::min(chars, first + fit);
  if (editor.selection) {
    // Accepts the selection's ends in either order and cuts them to the visible window. With 8 to
    // 20 shown, a selection of 5 to 10 is drawn as 8 to 10, and one wholly outside collapses to
    // nothing.
    const size_t a = std::clamp(std::min(editor.selection->first, editor.selection->second), first, last);
    const size_t b = std::clamp(std::max(editor.selection->first, editor.selection->second), first, last);
    if (b > a)
      fill_clipped(list, x + q + static_cast<float>(a - first) * cw, y + 2, static_cast<float>(b - a) * cw, h - 4,
                   theme.bid_color);
  }
  const std::string shown = editor.text.substr(byte_of(first), byte_of(last) - byte_of(first));
  const InkSpan ink = ink_span(text.measure, shown.empty() ? "0" : shown, F);
  const float ty = y + (h - std::max(ink.bottom - ink.top, 0.0f)) / 2 - ink.top;
  queue_text(text.queues(), shown, x + q, ty, TextStyle{F, theme.text_primary, true, false, ClipRect{x, y, x + w, y + h}});
  // Caret: a 1-px bar after the last shown character before it.
  fill_clipped(list, x + q + static_cast<float>(caret - first) * cw, y + 3, 1.0f, h - 6, theme.text_primary);
}

}  // namespace korvid::ui::panels::dom
