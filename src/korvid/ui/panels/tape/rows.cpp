/*
 * Turns one built tape row into what is drawn for it, a text and colour per column and the span of
 * its quantity bar, and hashes the key that cached rows are found by. The functions keep no state.
 * The bar is placed from the column starts in the list layout, so that layout has to be computed
 * first.
 */
#include "korvid/ui/panels/tape/rows.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/util/siphash.h"

namespace korvid::ui::panels::tape {

using settings::TapeColumnKind;

size_t TapeRowKeyHash::operator()(const TapeRowKey& k) const noexcept {
  SipHasher13 h;
  h.write_u8(k.source);
  h.write(k.symbol);
  // 0xFF never occurs in UTF-8 text, so it marks where the variable-length symbol ends and the
  // revision's bytes begin.
  h.write_u8(0xFF);
  h.write_u64_le(k.revision);
  h.write_u64_le(k.settings_fp);
  h.write_u64_le(std::bit_cast<uint32_t>(k.width));
  h.write_u8(k.live ? 1 : 0);
  return static_cast<size_t>(h.finish());
}

TapeCell tape_cell_text(const core::TapeRow& row, const core::TapeRows& rows, const settings::TapeColumnConfig& col,
                        const settings::TapePanelSettings& s) {
  const settings::TapeColors& c = s.colors;
  TapeCell out;
  switch (col.kind) {
    case TapeColumnKind::Time: out = {row.time_text, c.text_muted.packed()}; break;
    case TapeColumnKind::Price: out = {row.price_text, (row.side != 0 ? c.buy : c.sell).packed()}; break;
    case TapeColumnKind::Qty:
      // Made with the rows' texts, else (rows built by hand) here.
      out = {row.volume_text.empty()
                 ? texts::format_volume(row.qty, s.tape.volume_display, s.tape.digits_after_decimal, rows.qty_decimals)
                 : row.volume_text,
             c.text_primary.packed()};
      break;
    case TapeColumnKind::Count:
      // A single print gives an empty text, which the panel skips; three give "×3".
      out = {row.trades > 1 ? fmt::format("×{}", row.trades) : std::string(), c.text_muted.packed()};
      break;
  }
  // Comes after the switch so that it also overrides the side colour of the price.
  if (col.text_color) out.color = col.text_color->packed();
  return out;
}

std::optional<TapeBarSpan> tape_row_bar(const core::TapeRow& row, const TapeListLayout& list, const TapeLayout&,
                                        const settings::TapePanelSettings& s) {
  // Written as a negated comparison so that a NaN bar is refused too.
  if (!s.tape.show_bar || !(row.bar > 0)) return std::nullopt;
  const auto& cols = s.tape.columns;
  const auto it = std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.kind == TapeColumnKind::Price; });
  if (it == cols.end()) return std::nullopt;
  const size_t i = static_cast<size_t>(it - cols.begin());
  if (i >= list.xs.size()) return std::nullopt;
  const float p = list.xs[i];
  // A column ends where the next one starts; the last ends at the list's inner right edge.
  const float q = i + 1 < list.xs.size() ? list.xs[i + 1] - p : list.left + list.inner_w - p;
  const float share = std::min(row.bar, 1.0f);
  TapeBarSpan b;
  // With left 0, inner width 200, the price column at 60 to 110 and a share of 0.5, right to left
  // gives 55 to 110 and left to right 60 to 130.
  if (s.tape.bar_direction == settings::BarDirection::RightToLeft) {
    b = {(p + q) - share * std::max(p + q - list.left, 0.0f), p + q};
  } else {
    b = {p, p + share * std::max(list.left + list.inner_w - p, 0.0f)};
  }
  if (b.x1 - b.x0 < 0.5f) return std::nullopt;
  return b;
}

}  // namespace korvid::ui::panels::tape
