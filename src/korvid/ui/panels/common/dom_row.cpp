/*
 * Draws a ladder row column by column and decides what each cell says and how long its bar is.
 * dom_row_render asks dom_row_bar for the bar and finished_cell for the text, and finished_cell
 * formats through dom_cell_text only when the cached cell's key no longer matches. Text and bar
 * both take traded volumes from column_volumes, which picks the source for the column. A cell key
 * holds row inputs alone, so dom_cell_cache_begin has to run before a frame's rows to drop cells
 * made with other settings, decimals, font or text context.
 */
#include "korvid/ui/panels/common/dom_row.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::common {

using settings::BarMetric;
using settings::ColumnDataType;
using settings::DomColumnKind;
using settings::SideFilter;

namespace {

// Traded volumes of one cell, whichever source they came from. The two counts stay 0 for a period
// window, which carries volumes only.
struct Volumes {
  uint64_t total = 0;
  uint64_t sell = 0;  // traded at the bid
  uint64_t buy = 0;   // traded at the ask
  uint32_t sell_count = 0;
  uint32_t buy_count = 0;
};

// The largest values over the rows, by which dom_row_bar divides a cell's value.
struct Maxima {
  core::VolumeTriple vol;
  core::DeltaMax delta;
};

// Columns that agree in period, kind and load_history share one window. The volumes and the maxima
// are both looked up with this key, so a new field that separates windows belongs here.
core::LiveColumnKey period_key(const settings::ColumnConfig& c) {
  return core::LiveColumnKey{c.period_sec, static_cast<uint8_t>(c.kind), static_cast<uint8_t>(c.load_history)};
}

// Period window first, then the values since a clear, then the session.
Volumes column_volumes(const core::PriceLevelRow& row, const settings::ColumnConfig& c, size_t index) {
  if (c.period_sec) {
    if (auto it = row.live_values.find(period_key(c)); it != row.live_values.end())
      return Volumes{it->second.total, it->second.sell, it->second.buy, 0, 0};
    // A row with no entry had nothing in the window. It gives zeros and does not fall through to
    // the session, whose volumes lie partly outside the period.
    return {};
  }
  // These values are keyed by the column's position, not its kind, so index has to be the position
  // in the settings' column list.
  if (auto it = row.traded_values.find(index); it != row.traded_values.end()) {
    const auto& t = it->second;
    return Volumes{t.total, t.sell, t.buy, t.sell_count, t.buy_count};
  }
  return Volumes{row.total, row.sell, row.buy, row.sell_count, row.buy_count};
}

// Tries the sources in the same order as column_volumes, so that a bar is measured on its own
// scale. A period column without an entry keeps the default maxima instead of borrowing the
// session's.
Maxima column_maxima(const core::PriceLevelRows& rows, const settings::ColumnConfig& c, size_t index) {
  Maxima m;
  if (c.period_sec) {
    const auto key = period_key(c);
    if (auto it = rows.live_max.find(key); it != rows.live_max.end()) m.vol = it->second;
    if (auto it = rows.live_delta_max.find(key); it != rows.live_delta_max.end()) m.delta = it->second;
    return m;
  }
  if (auto it = rows.traded_max.find(index); it != rows.traded_max.end()) {
    m.vol = it->second;
    // The volume maxima can be present without the delta maxima; the delta then keeps its default
    // and is not filled from the session.
    if (auto d = rows.traded_delta_max.find(index); d != rows.traded_delta_max.end()) m.delta = d->second;
    return m;
  }
  m.vol = core::VolumeTriple{rows.max_level_total, rows.max_level_sell, rows.max_level_buy};
  m.delta = core::DeltaMax{rows.max_delta_up, rows.max_delta_down};
  return m;
}

// Sellers trade at the bid and buyers at the ask, so BidOnly reads sell and AskOnly reads buy.
// Both returns the stored total, not a sum of the sides.
uint64_t by_side(const Volumes& v, SideFilter f) {
  switch (f) {
    case SideFilter::BidOnly: return v.sell;
    case SideFilter::AskOnly: return v.buy;
    case SideFilter::Both: break;
  }
  return v.total;
}
uint64_t by_side(const core::VolumeTriple& v, SideFilter f) {
  return by_side(Volumes{v.total, v.sell, v.buy, 0, 0}, f);
}

// Subtracts the smaller from the larger while still unsigned, so nothing wraps: buy 3 and sell 10
// give 7, returned as -7. The cap at INT64_MAX keeps the cast and the negation in range.
int64_t signed_delta(uint64_t buy, uint64_t sell) {
  if (buy >= sell) return static_cast<int64_t>(std::min<uint64_t>(buy - sell, INT64_MAX));
  return -static_cast<int64_t>(std::min<uint64_t>(sell - buy, INT64_MAX));
}

// A volume cell's text: in money mode the quantity at the row's price in whole currency units
// (the quantity's decimals divided out, none written).
std::string volume_text(double price, uint64_t q, const core::PriceLevelRows& rows, const settings::DomSettings& d) {
  if (!d.volume_in_money) return texts::format_volume(q, d.volume_display, d.digits_after_decimal, rows.qty_decimals);
  // The rounded amount is a whole number, so it is formatted with 0 decimals: 12.00 units at price
  // 50 become 600.
  const uint64_t m = saturating_round<uint64_t>(fixed_qty_money(price, q, rows.qty_decimals));
  return texts::format_volume(m, d.volume_display, d.digits_after_decimal, 0);
}

// Writes a fixed-point delta with its sign and the colour of the winning side. With 2 decimals
// -1234 gives "-12.34", and with 3 decimals 5 gives "+0.005", the fraction padded with zeros to
// full width. Zero gives an empty text, so the cell stays blank.
CellText delta_text(int64_t d, uint8_t decimals, const settings::DomColors& c) {
  if (d == 0) return {"", packed(c.text_secondary)};
  // Negating as unsigned also holds for INT64_MIN, whose magnitude does not fit in int64_t.
  const uint64_t mag = d < 0 ? uint64_t(0) - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  std::string num;
  // Ten to the 19th is the largest power of ten that fits in uint64_t; from 20 decimals on the raw
  // integer is written instead.
  if (decimals > 0 && decimals < 20) {
    uint64_t div = 1;
    for (uint8_t i = 0; i < decimals; ++i) div *= 10;
    num = fmt::format("{}.{:0{}}", mag / div, mag % div, decimals);
  } else {
    num = fmt::format("{}", mag);
  }
  if (d > 0) return {"+" + num, packed(c.trade_buy)};
  return {"-" + num, packed(c.trade_sell)};
}

// Text of one side's trades. The column's own display and sign settings win over the panel's, and
// buy_side picks both the sign and the colour.
CellText trades_text(uint64_t v, uint32_t count, bool buy_side, const core::PriceLevelRow& row,
                     const core::PriceLevelRows& rows, const settings::ColumnConfig& col,
                     const settings::DomSettings& d, const settings::DomColors& colors) {
  settings::TradesDisplay display = col.trades_display.value_or(d.trades_display);
  // A period window has no trade counts, so Count would leave its cells blank and Both would
  // append "×0" to a volume.
  if (col.period_sec) display = settings::TradesDisplay::Volume;
  std::string t;
  switch (display) {
    case settings::TradesDisplay::Volume: t = volume_text(row.price, v, rows, d); break;
    case settings::TradesDisplay::Count:
      if (count != 0) t = fmt::format("{}", count);
      break;
    // Blank only when volume and count are both zero; otherwise both parts are written, as
    // volume×count.
    case settings::TradesDisplay::Both:
      if (v != 0 || count != 0) t = volume_text(row.price, v, rows, d) + fmt::format("×{}", count);
      break;
  }
  // An empty text gets no sign, so a blank cell does not turn into a lone plus or minus.
  if (!t.empty() && col.trades_sign.value_or(d.trades_sign) == settings::TradesSign::WithSign)
    t.insert(0, buy_side ? "+" : "-");
  return {t, packed(buy_side ? colors.trade_buy : colors.trade_sell)};
}

// The metric set on the column wins over the one its kind implies. Price, Pnl, Note, Marked and
// Trades imply none and show a bar only with a metric of their own.
std::optional<BarMetric> metric_of(const settings::ColumnConfig& c) {
  if (c.bar_metric) return c.bar_metric;
  switch (c.kind) {
    case DomColumnKind::VolumeSession: return BarMetric::VolumeSession;
    case DomColumnKind::Delta: return BarMetric::Delta;
    case DomColumnKind::Bid: return BarMetric::BidQty;
    case DomColumnKind::Ask: return BarMetric::AskQty;
    case DomColumnKind::BookQty: return BarMetric::BookQty;
    case DomColumnKind::TradesBid: return BarMetric::TradesBidVol;
    case DomColumnKind::TradesAsk: return BarMetric::TradesAskVol;
    default: return std::nullopt;
  }
}

// Rows past this many are drawn without the cache (a ladder shows far fewer).
constexpr uint64_t kCachedRows = 512;

// The cell's row inputs; the kinds that read more (a position, a note, a mark) are not cached.
std::optional<DomCellCache::Key> cell_key(const core::PriceLevelRow& row, const core::PriceLevelRows& rows,
                                          const settings::ColumnConfig& col, size_t index) {
  if (col.kind == DomColumnKind::Pnl || col.kind == DomColumnKind::Note || col.kind == DomColumnKind::Marked)
    return std::nullopt;
  // Read through the same function as in dom_cell_text, so the key changes whenever the volumes
  // behind the text do. Row data that a cached kind newly reads must be added to the key, or its
  // cells go stale.
  const Volumes v = column_volumes(row, col, index);
  DomCellCache::Key k{row.price, row.bid_qty, row.ask_qty, v.total, v.sell, v.buy, v.sell_count, v.buy_count};
  // Same tolerance as the price colour in dom_cell_text. Keeping the side and not the mid itself
  // means a moving mid remakes only the rows whose side changed.
  if (rows.mid) k.mid_side = row.price > *rows.mid + 1e-9 ? 1 : row.price < *rows.mid - 1e-9 ? -1 : 0;
  return k;
}

// Column `i`'s cell of row `k` at visible position `v`: from the cache when its inputs are those
// it was made from, else made (into `scratch` when it is not cached).
DomCellCache::Cell& finished_cell(const DomRowDraw& d, uint64_t k, uint64_t v, size_t i, DomCellCache::Cell& scratch) {
  const core::PriceLevelRow& row = d.rows.rows[k];
  const settings::ColumnConfig& col = d.settings.dom.columns[i];
  const size_t columns = d.settings.dom.columns.size();
  std::optional<DomCellCache::Key> key;
  if (d.cells != nullptr && v < kCachedRows) key = cell_key(row, d.rows, col, i);
  DomCellCache::Cell* cell = &scratch;
  if (key) {
    // With 8 columns, row 2 and column 3 land at 2 * 8 + 3 = 19, and the vector grows to whole
    // rows, here 24 cells. Growing can move the cells, so a returned reference holds only until
    // the next call.
    const size_t at = static_cast<size_t>(v) * columns + i;
    if (d.cells->cells.size() <= at) d.cells->cells.resize((static_cast<size_t>(v) + 1) * columns);
    cell = &d.cells->cells[at];
    // A hit also keeps the width and ink measured earlier, which is where the measuring is saved.
    if (cell->valid && cell->key == *key) return *cell;
    cell->key = *key;
  }
  // Without a key this is the scratch cell, which the next uncached column overwrites. Clearing
  // measured matters in both cases, since the new text may have another width.
  cell->valid = key.has_value();
  cell->measured = false;
  cell->text = dom_cell_text(row, d.rows, col, i, d.settings, d.theme);
  return *cell;
}

}  // namespace

// The theme is not compared: dom_cell_text reads it only for Marked cells, which cell_key leaves
// out of the cache. A cached kind that starts to use the theme would need it compared here.
void dom_cell_cache_begin(DomCellCache& c, const DomRowDraw& d, PanelText text) {
  const bool inked = static_cast<bool>(text.measure.ink);
  if (c.settings == d.settings && c.price_digits == d.rows.price_digits && c.qty_decimals == d.rows.qty_decimals &&
      c.font == d.layout.font && c.context == &text.context && c.inked == inked)
    return;
  c.settings = d.settings;
  c.price_digits = d.rows.price_digits;
  c.qty_decimals = d.rows.qty_decimals;
  c.font = d.layout.font;
  c.context = &text.context;
  c.inked = inked;
  // Settings include the column list, so a changed column count also lands here. Old cells would
  // otherwise sit at the wrong place, as their index depends on that count.
  c.cells.clear();
}

CellText dom_cell_text(const core::PriceLevelRow& row, const core::PriceLevelRows& rows,
                       const settings::ColumnConfig& col, size_t index, const settings::DomPanelSettings& s,
                       const UiMetrics& theme) {
  const settings::DomSettings& d = s.dom;
  const settings::DomColors& c = s.colors;
  CellText out;
  const Volumes v = column_volumes(row, col, index);
  switch (col.kind) {
    case DomColumnKind::Pnl:
      out.color = packed(c.text_secondary);
      // A missing, infinite or NaN result leaves the cell blank.
      if (row.pnl && std::isfinite(*row.pnl)) {
        out.text = texts::format_signed_amount(*row.pnl);
        if (*row.pnl > 0) out.color = packed(c.trade_buy);
        if (*row.pnl < 0) out.color = packed(c.trade_sell);
      }
      break;
    case DomColumnKind::VolumeSession: {
      // The side filter applies to period windows only; a column without a period shows the total
      // of both sides.
      const uint64_t q = col.period_sec ? by_side(v, col.side_filter) : v.total;
      out = {volume_text(row.price, q, rows, d), packed(c.text_primary)};
      break;
    }
    case DomColumnKind::Delta: out = delta_text(signed_delta(v.buy, v.sell), rows.qty_decimals, c); break;
    case DomColumnKind::Price: {
      out.text = texts::format_price(row.price, col.price_digits.value_or(rows.price_digits), col.shorten_price_zeros);
      out.color = packed(c.text_primary);
      if (rows.mid) {
        // Prices within 1e-9 of the mid count as the mid, so rounding noise in the doubles does
        // not flip the colour.
        out.color = row.price > *rows.mid + 1e-9 ? packed(c.ask) : row.price < *rows.mid - 1e-9 ? packed(c.bid) : packed(c.mid);
      }
      break;
    }
    case DomColumnKind::Bid: out = {volume_text(row.price, row.bid_qty, rows, d), packed(c.bid)}; break;
    case DomColumnKind::Ask: out = {volume_text(row.price, row.ask_qty, rows, d), packed(c.ask)}; break;
    case DomColumnKind::BookQty:
      // Widened before adding, since two 32-bit quantities can exceed 32 bits. Equal sides take
      // the bid colour.
      out = {volume_text(row.price, uint64_t{row.bid_qty} + row.ask_qty, rows, d),
             row.ask_qty > row.bid_qty ? packed(c.ask) : packed(c.bid)};
      break;
    case DomColumnKind::TradesBid: out = trades_text(v.sell, v.sell_count, false, row, rows, col, d, c); break;
    case DomColumnKind::TradesAsk: out = trades_text(v.buy, v.buy_count, true, row, rows, col, d, c); break;
    case DomColumnKind::Note: out = {row.note.value_or(std::string()), packed(c.text_primary)}; break;
    case DomColumnKind::Marked:
      out = {row.marked ? "●" : "", c.marked ? packed(*c.marked) : theme.warning};
      break;
    case DomColumnKind::Trades:
      switch (col.data_type.value_or(ColumnDataType::Volume)) {
        case ColumnDataType::Volume:
          // Adds the two sides instead of reading v.total, so the figure matches what Purchases
          // and Sales show.
          out = {volume_text(row.price, sat_add(v.sell, v.buy), rows, d), packed(c.text_primary)};
          break;
        case ColumnDataType::Purchases:
          out = {volume_text(row.price, v.buy, rows, d), packed(c.trade_buy)};
          break;
        case ColumnDataType::Sales:
          out = {volume_text(row.price, v.sell, rows, d), packed(c.trade_sell)};
          break;
        case ColumnDataType::Count:
          out = {texts::format_volume(uint64_t{v.sell_count} + v.buy_count, d.volume_display, d.digits_after_decimal, 0),
                 packed(c.text_primary)};
          break;
        case ColumnDataType::Delta: out = delta_text(signed_delta(v.buy, v.sell), rows.qty_decimals, c); break;
      }
      break;
  }
  // Applied last, so it also replaces colours that carry meaning, such as the sign of a delta or
  // the side of the mid.
  if (col.text_color) out.color = packed(*col.text_color);
  return out;
}

// Scales the row's value by the largest one among the rows. The side filter is applied to value
// and maximum alike, so a BidOnly bar compares sells with sells.
std::optional<CellBar> dom_row_bar(const core::PriceLevelRow& row, const core::PriceLevelRows& rows,
                                   const settings::ColumnConfig& col, size_t index,
                                   const settings::DomPanelSettings& s, const UiMetrics& theme,
                                   std::optional<PackedRgba> book_bar_override) {
  const auto metric = metric_of(col);
  if (!col.show_bar || !metric) return std::nullopt;
  const settings::DomColors& c = s.colors;
  double value = 0, max = 0;
  // The traded volumes and their maxima only for the metrics that read them (a book bar, as the
  // bubble DOM's ladder draws on every row, needs neither).
  const bool traded = *metric != BarMetric::BidQty && *metric != BarMetric::AskQty && *metric != BarMetric::BookQty;
  const Volumes v = traded ? column_volumes(row, col, index) : Volumes{};
  const Maxima mx = traded ? column_maxima(rows, col, index) : Maxima{};
  switch (*metric) {
    case BarMetric::BidQty: value = row.bid_qty, max = rows.max_bid_qty; break;
    case BarMetric::AskQty: value = row.ask_qty, max = rows.max_ask_qty; break;
    case BarMetric::BookQty:
      value = static_cast<double>(row.bid_qty) + row.ask_qty, max = static_cast<double>(rows.max_book_qty);
      break;
    case BarMetric::TradesBidVol: value = static_cast<double>(v.sell), max = static_cast<double>(mx.vol.sell); break;
    case BarMetric::TradesAskVol: value = static_cast<double>(v.buy), max = static_cast<double>(mx.vol.buy); break;
    case BarMetric::VolumeSession:
      if (col.period_sec) {
        value = static_cast<double>(by_side(v, col.side_filter)), max = static_cast<double>(by_side(mx.vol, col.side_filter));
      } else {
        value = static_cast<double>(v.total), max = static_cast<double>(mx.vol.total);
      }
      break;
    case BarMetric::Delta: {
      // Rises and falls have separate maxima: a delta of -30 with a largest fall of 60 gives half
      // a cell, whatever the largest rise is.
      const int64_t dd = signed_delta(v.buy, v.sell);
      value = static_cast<double>(dd);
      max = static_cast<double>(dd >= 0 ? mx.delta.up : mx.delta.down);
      break;
    }
  }
  // The negated test also turns away a NaN maximum, and it keeps the division below from dividing
  // by zero.
  if (value == 0 || !(max > 0)) return std::nullopt;
  CellBar bar;
  // Capped at 1, so a value above its maximum cannot run out of the cell.
  bar.fraction = static_cast<float>(std::min(1.0, std::fabs(value) / max));
  uint8_t alpha = 60;
  PackedRgba color;
  // The column's own bar colour comes first and also beats book_bar_override. The override touches
  // BookQty bars only and makes them denser, alpha 150 instead of 60.
  if (col.bar_color) {
    color = packed(*col.bar_color);
  } else if (*metric == BarMetric::BookQty) {
    color = row.bid_qty >= row.ask_qty ? packed(c.bid_bar) : packed(c.ask_bar);
    if (book_bar_override) color = *book_bar_override, alpha = 150;
  } else if (*metric == BarMetric::Delta) {
    color = value > 0 ? packed(c.trade_buy) : packed(c.trade_sell);
  } else {
    // Chosen by the column's kind, not by the metric, so a Bid column set to another metric keeps
    // the bid colour.
    switch (col.kind) {
      case DomColumnKind::Ask:
      case DomColumnKind::TradesAsk: color = packed(c.ask_bar); break;
      case DomColumnKind::Bid:
      case DomColumnKind::BookQty:
      case DomColumnKind::TradesBid: color = packed(c.bid_bar); break;
      default: color = c.bars ? packed(*c.bars) : theme.border; break;
    }
  }
  bar.color = with_alpha(color, alpha);
  return bar;
}

// k picks the data and v the place on screen; the two differ once the ladder is scrolled.
void dom_row_render(const DomRowDraw& d, uint64_t k, uint64_t v, float hover, DrawList& list, PanelText text) {
  if (k >= d.rows.rows.size()) return;
  const core::PriceLevelRow& row = d.rows.rows[k];
  const DomLadderLayout& l = d.layout;
  const settings::DomSettings& ds = d.settings.dom;
  const float p = l.scale;
  const float y = static_cast<float>(v) * l.row_h + l.rows_top;
  const float inner_top = y + p;
  const float inner_h = l.row_h - 2 * p;
  const bool room = l.visible_w - 2 * p > 0 && inner_h > 0;
  // Full hover gives row_hover_alpha itself: hover 0.5 with a setting of 40 gives 20. Below the
  // threshold alpha is 0 and no hover is drawn in any mode.
  const uint8_t alpha = hover > 0.001f ? saturating_round<uint8_t>(std::clamp(hover * ds.row_hover_alpha, 0.0f, 255.0f)) : 0;
  const PackedRgba white = render::packed_rgba(255, 255, 255, alpha);
  // Goes into the list before the columns, so backgrounds and bars lie over it. Cell mode is
  // handled in the column loop, after the background.
  if (room && alpha > 0) {
    if (ds.row_hover_mode == settings::RowHoverMode::Full) {
      fill_clipped(list, l.first_x + p, y + p, l.visible_w - 2 * p, l.row_h - 2 * p, white);
    } else if (ds.row_hover_mode == settings::RowHoverMode::LeftEdge) {
      fill_clipped(list, l.first_x + p, y + p, 2.0f, l.row_h - 2 * p, white);
    }
  }
  const auto& cols = ds.columns;
  const float row_bottom = std::min(y + l.row_h, l.rows_bottom);
  DomCellCache::Cell scratch;
  // Stops at the shorter of the two lists; widths is read at the same index and must reach as far.
  for (size_t i = 0; i < cols.size() && i < l.xs.size(); ++i) {
    const settings::ColumnConfig& col = cols[i];
    const float cx = l.xs[i] + p;
    const float cw = l.widths[i] - 2 * p;
    if (!room || !(cw > 0) || !(inner_h > 0)) continue;
    if (col.background) fill_clipped(list, cx, inner_top, cw, inner_h, packed(*col.background));
    if (ds.row_hover_mode == settings::RowHoverMode::Cell && alpha > 0 && d.pointer_x >= cx &&
        d.pointer_x <= cx + cw && d.pointer_y >= inner_top && d.pointer_y <= inner_top + inner_h)
      fill_clipped(list, cx, inner_top, cw, inner_h, white);
    // Skips bar and text only; the background and hover above are already drawn.
    if (d.hide_volumes && col.kind != DomColumnKind::Price) continue;
    if (auto bar = dom_row_bar(row, d.rows, col, i, d.settings, d.theme, d.book_bar_override)) {
      const float len = bar->fraction * cw;
      // With cx 100, cw 80 and a fraction of 0.25 the bar is 20 long and starts at 160 when it
      // grows from the right, at 100 otherwise.
      const float bx = col.bar_direction == settings::BarDirection::RightToLeft ? cx + cw - len : cx;
      fill_clipped(list, bx, inner_top, len, inner_h, bar->color);
    }
    // The note under edit keeps its background and bar but draws no text here.
    if (col.kind == DomColumnKind::Note && d.edited_found && d.edited_index == k) continue;
    DomCellCache::Cell& cell = finished_cell(d, k, v, i, scratch);
    const CellText& ct = cell.text;
    if (ct.text.empty()) continue;
    if (!cell.measured) cell.width = fixed_text_width(ct.text, l.font);
    const float tw = cell.width;
    float tx = cx + (cw - tw) / 2;
    // The inset shrinks when the text needs the room: in a width of 50, a text of 48 with inset 4
    // starts at 2. Right-aligned text that is too wide starts at the left edge instead, so its
    // beginning stays readable.
    if (col.text_align == settings::TextAlign::Left) tx = std::min(cx + col.text_inset, cx + cw - tw);
    if (col.text_align == settings::TextAlign::Right) tx = std::max(cx + cw - tw - col.text_inset, cx);
    float x0 = cx, x1 = cx + cw;
    if (l.clip) {
      x0 = std::max(x0, l.clip_x0);
      x1 = std::min(x1, l.clip_x1);
      if (!(x1 > x0)) continue;
    }
    // Ink is measured after the clip test, so a column scrolled out of view does not pay for it.
    // Only here are both measures complete, hence the flag is set here and not beside the width.
    if (!cell.measured) {
      cell.ink = ink_span(text.measure, ct.text, l.font);
      cell.measured = true;
    }
    const InkSpan ink = cell.ink;
    // Centres the visible glyphs, not the line box. With inner_h 20 and ink from 4 to 14 the text
    // starts at inner_top + 1 and its ink spans 5 to 15. The lower bound keeps ink taller than the
    // cell from rising above inner_top.
    const float ty = std::max(inner_top + (inner_h - std::max(ink.bottom - ink.top, 0.0f)) / 2 - ink.top, inner_top - ink.top);
    // The clip ends at row_bottom, so a partly visible last row does not write below the ladder.
    queue_text(text.queues(), ct.text, tx, ty, TextStyle{l.font, ct.color, true, ds.font_bold, ClipRect{x0, y, x1, row_bottom}});
  }
}

}  // namespace korvid::ui::panels::common
