/*
 * Lays out, draws and hit-tests the bar below the ladder rows, and records the column clears its
 * reset buttons ask for. dom_clear_bar_buttons is the single source of the button rectangles: the
 * render calls it to draw and to find the hovered button, and a press must use the same layout and
 * columns to find the same button. dom_column_clear is separate from the geometry and only edits
 * the clears map and counter it is given.
 */
#include "korvid/ui/panels/dom/clear_bar.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::panels::dom {

using settings::ColumnDataType;
using settings::DomColumnKind;

// Each button spans the visible part of its column. With first_x 0, a column at -30 that is 34
// wide shows 4 px and gets no button. All buttons start at rows_bottom and share the bar's height,
// so an empty list comes back when that height is 0.
std::vector<ClearBarButton> dom_clear_bar_buttons(const common::DomLadderLayout& l,
                                                  const std::vector<settings::ColumnConfig>& columns) {
  std::vector<ClearBarButton> out;
  if (!(l.clear_bar_h > 0)) return out;
  for (size_t i = 0; i < columns.size() && i < l.xs.size(); ++i) {
    const float a = std::max(l.xs[i], l.first_x);
    const float b = std::min(l.xs[i] + l.widths[i], l.first_x + l.visible_w);
    const float w = b - a;
    // Written as a negated comparison so that a NaN width is skipped too.
    if (!(w >= 6)) continue;
    switch (columns[i].kind) {
      case DomColumnKind::VolumeSession:
      case DomColumnKind::Delta:
      case DomColumnKind::TradesBid:
      case DomColumnKind::TradesAsk:
      case DomColumnKind::Trades: out.push_back({0, i, a, l.rows_bottom, w, l.clear_bar_h}); break;
      // The Price column is split: "R" takes up to 16 px and PnL the rest, if at least 6 px
      // remain. A width of 60 gives 16 and 44; a width of 20 leaves 4, so only "R" appears.
      case DomColumnKind::Price: {
        const float r = std::min(w, 16.0f);
        out.push_back({1, 0, a, l.rows_bottom, r, l.clear_bar_h});
        if (w - r >= 6) out.push_back({2, 0, a + r, l.rows_bottom, w - r, l.clear_bar_h});
        break;
      }
      default: break;
    }
  }
  return out;
}

uint8_t dom_clear_bar_hit(const std::vector<ClearBarButton>& buttons, float x, float y) { return first_hit(buttons, x, y); }

void dom_clear_bar_render(const common::DomLadderLayout& l, const settings::DomPanelSettings& s, float font,
                          const UiMetrics& theme, float px, float py, const std::optional<std::string>& pnl_text,
                          DrawList& list, PanelText text) {
  const float C = l.clear_bar_h;
  if (!(C > 0)) return;
  // A radius that is not finite becomes 0, since std::clamp would pass a NaN through.
  const float r = std::isfinite(theme.corner_radius) ? std::clamp(theme.corner_radius, 0.0f, 12.0f) : 0.0f;
  render::rect_push_round_bottom(list, Rect{l.first_x + 1, l.rows_bottom, std::max(l.visible_w - 2, 1.0f), std::max(C - 1, 1.0f)},
                                 r, theme.header_fill);
  fill_clipped(list, l.first_x, l.rows_bottom, l.visible_w, 1.0f,
               s.colors.clear_bar ? packed(*s.colors.clear_bar) : theme.border);
  const auto buttons = dom_clear_bar_buttons(l, s.dom.columns);
  const uint8_t hovered = dom_clear_bar_hit(buttons, px, py);
  // The text leaves 4 px of the bar's height free but never goes below 6: with font 13, a bar of
  // 14 gives 10 and a bar of 8 gives 6.
  const float N = std::max(std::min(font, C - 4), 6.0f);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const ClearBarButton& b = buttons[i];
    const bool hot = i == hovered;
    if (hot) {
      // Half of the smaller side caps the radius, and the later max with 0 covers buttons so small
      // that this half is negative.
      const float hr = std::min(std::clamp(theme.corner_radius * 2.0f / 3.0f, 0.0f, 12.0f),
                                std::min(b.w - 4, b.h - 3) / 2);
      render::rounded_rect_push(list, Rect{b.x + 2, b.y + 2, std::max(b.w - 4, 1.0f), std::max(b.h - 3, 1.0f)},
                                std::max(hr, 0.0f), render::packed_rgba(255, 255, 255, 10));
    }
    std::string label = b.kind == 0 ? "X" : b.kind == 1 ? "R" : pnl_text.value_or("PnL");
    // Only a PnL label with an amount is shrunk, by half a pixel at a time, until it fits with 1
    // px on either side or reaches 5. A start of 6.3 can step down to 4.8, which the max then
    // lifts back to 5.
    float size = N;
    if (b.kind == 2 && pnl_text) {
      while (fixed_text_width(label, size) > b.w - 2 && size > 5) size -= 0.5f;
      size = std::max(size, 5.0f);
    }
    const float tw = fixed_text_width(label, size);
    const InkSpan ink = ink_span(text.measure, label, size);
    // Centres the visible ink rather than the line box; subtracting ink.top puts the top of the
    // glyphs, not the text origin, at the centred position.
    const float ty = b.y + (b.h - (ink.bottom - ink.top)) / 2 - ink.top;
    queue_text(text.queues(), label, b.x + (b.w - tw) / 2, ty,
               TextStyle{size, hot ? theme.text_primary : theme.text_muted, true, false,
                         ClipRect{b.x, b.y, b.x + b.w, b.y + b.h}});
  }
}

// Stores which traded fields restart for the column and the totals they restart from. The field
// list is settled first, so an unsupported kind returns before the map or the counter is touched.
bool dom_column_clear(core::TradedColumnMap& clears, uint64_t& changes, size_t index,
                      const settings::ColumnConfig& column, const core::LevelVolumeMap& accumulated) {
  using F = core::TradedField;
  auto code = [](F f) { return static_cast<uint8_t>(f); };
  std::vector<uint8_t> fields;
  switch (column.kind) {
    case DomColumnKind::VolumeSession: fields = {code(F::Total), code(F::Sell), code(F::Buy)}; break;
    case DomColumnKind::Delta: fields = {code(F::Sell), code(F::Buy)}; break;
    case DomColumnKind::TradesBid: fields = {code(F::Sell), code(F::SellCount)}; break;
    case DomColumnKind::TradesAsk: fields = {code(F::Buy), code(F::BuyCount)}; break;
    case DomColumnKind::Trades:
      // A Trades column without a data type counts as Volume.
      switch (column.data_type.value_or(ColumnDataType::Volume)) {
        case ColumnDataType::Purchases: fields = {code(F::Buy)}; break;
        case ColumnDataType::Sales: fields = {code(F::Sell)}; break;
        case ColumnDataType::Count: fields = {code(F::SellCount), code(F::BuyCount)}; break;
        case ColumnDataType::Volume:
        case ColumnDataType::Delta: fields = {code(F::Sell), code(F::Buy)}; break;
      }
      break;
    default: return false;
  }
  core::TradedColumn c;
  c.id = index;
  c.fields = std::move(fields);
  if (!column.period_sec) c.baseline = accumulated;
  // A second clear of the same column replaces the first, so its baseline moves forward instead of
  // adding up.
  clears.insert_or_assign(static_cast<uint64_t>(index), std::move(c));
  ++changes;
  return true;
}

}  // namespace korvid::ui::panels::dom
