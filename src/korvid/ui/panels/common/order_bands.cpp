/*
 * Places the open position and the working orders on ladder rows and splits a row among the bands
 * that share it. `dom_order_bands` builds and sorts the bands, `order_band_rects_dom` gives
 * rectangles to those in the visible range, and the hit test and the renderer both work from these
 * rectangles. A rectangle refers to its band by index, so the two lists must be passed on as a
 * matching pair.
 */
#include "korvid/ui/panels/common/order_bands.h"

#include <algorithm>
#include <cmath>

#include "korvid/texts/number_texts.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::panels::common {

namespace {

// The tolerance grows with the price: near 50000 it is 0.00005, and for magnitudes up to 1 it
// stays at 1e-9.
bool same_price(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1.0});
}

// The enum's numeric values put Position last, while the bands sort with it first, so the order is
// spelled out here.
int kind_rank(BandKind k) {
  switch (k) {
    case BandKind::Position: return 0;
    case BandKind::Plain: return 1;
    case BandKind::StopLoss: return 2;
    case BandKind::TakeProfit: return 3;
  }
  return 4;
}

}  // namespace

// Side and decimals are unused but stay in the signature, because this function stands in wherever
// a `BandLabelFn` is expected.
std::string plain_band_label(BandKind kind, double qty, uint8_t, double amount, uint8_t) {
  const std::string q = texts::format_number_trimmed(qty);
  switch (kind) {
    case BandKind::StopLoss: return "SL " + q;
    case BandKind::TakeProfit: return "TP " + q;
    case BandKind::Position: return q + " " + texts::format_signed_amount(amount);
    case BandKind::Plain: break;
  }
  return q;
}

std::optional<size_t> band_row_of_price(const core::PriceLevelRows& rows, double price, double half_step) {
  for (size_t i = 0; i < rows.rows.size(); ++i)
    if (std::fabs(rows.rows[i].price - price) < 1e-9) return i;
  // Reached when no row matches exactly. With rows at 100 and 101 and a half step of 0.5, a price
  // of 100.5 is equally near to both, and the strict comparison keeps the one earlier in the list.
  std::optional<size_t> best;
  double best_d = 0;
  for (size_t i = 0; i < rows.rows.size(); ++i) {
    const double d = std::fabs(rows.rows[i].price - price);
    if (d <= half_step && (!best || d < best_d)) best = i, best_d = d;
  }
  return best;
}

std::vector<OrderBand> dom_order_bands(const core::PriceLevelRows& rows, double tick_size, uint32_t tick_group,
                                       const TradingView& view, std::optional<uint32_t> selected_order) {
  std::vector<OrderBand> out;
  if (rows.rows.empty()) return out;
  double half = tick_size * (tick_group == 0 ? 1 : tick_group) / 2;
  // Without a usable tick the half step is 0, so a band lands on a row just when the prices match
  // exactly.
  if (!std::isfinite(half) || !(half > 0)) half = 0;
  const BandLabelFn label = view.label ? view.label : &plain_band_label;
  if (view.position_qty != 0 && std::isfinite(view.entry_price) && view.entry_price != 0) {
    if (auto r = band_row_of_price(rows, view.entry_price, half)) {
      const double qty = std::fabs(view.position_qty);
      const uint8_t side = view.position_qty > 0 ? 0 : 1;
      const double pnl = view.unrealized_pnl + view.realized_pnl;
      out.push_back({label(BandKind::Position, qty, side, pnl, view.qty_decimals), std::nullopt, *r, qty, view.entry_price, false, side,
                     BandKind::Position});
    }
  }
  for (const WorkingOrderView& o : view.orders) {
    // A stop order sits at its trigger price, or at its limit price if it has no trigger. An order
    // left with no price, a zero one or a non-finite one gets no band.
    const std::optional<double> p = o.stop_kind && o.trigger_price ? o.trigger_price : o.limit_price;
    if (!p || !std::isfinite(*p) || *p == 0) continue;
    BandKind kind = BandKind::Plain;
    if (view.stop_loss && same_price(*p, *view.stop_loss)) {
      kind = BandKind::StopLoss;
    } else if (view.take_profit && same_price(*p, *view.take_profit)) {
      kind = BandKind::TakeProfit;
    }
    const auto r = band_row_of_price(rows, *p, half);
    if (!r) continue;
    // An order filled beyond its total shows 0 rather than a negative quantity.
    const double qty = std::max(o.total - o.filled, 0.0);
    out.push_back({label(kind, qty, o.side, 0, view.qty_decimals), o.local_id, *r, qty, *p, selected_order && *selected_order == o.local_id,
                   o.side, kind});
  }
  // This is also the stacking order inside a row, since rectangles are stacked by band index. The
  // position has no order id, hence the check before ids are compared.
  std::stable_sort(out.begin(), out.end(), [](const OrderBand& a, const OrderBand& b) {
    if (a.row != b.row) return a.row < b.row;
    if (kind_rank(a.kind) != kind_rank(b.kind)) return kind_rank(a.kind) < kind_rank(b.kind);
    if (a.side != b.side) return a.side < b.side;
    if (a.order_id && b.order_id) return *a.order_id < *b.order_id;
    return false;
  });
  return out;
}

std::vector<OrderBandRect> order_band_rects_dom(const DomLadderLayout& l, const std::vector<OrderBand>& bands) {
  std::vector<OrderBandRect> out;
  for (size_t j = 0; j < bands.size(); ++j) {
    const size_t r = bands[j].row;
    if (r < l.first || r >= l.end) continue;
    // c counts the bands on this row and m those ahead of band j. Three bands on an 18 px row get
    // 6 px each, at offsets 0, 6 and 12.
    size_t c = 0, m = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
      if (bands[i].row != r) continue;
      ++c;
      if (i < j) ++m;
    }
    const float h = l.row_h / static_cast<float>(c);
    out.push_back({l.first_x, l.rows_top + static_cast<float>(r - l.first) * l.row_h + static_cast<float>(m) * h,
                   l.visible_w, h, j});
  }
  return out;
}

uint8_t order_band_hit(const std::vector<OrderBandRect>& rects, float x, float y) { return first_hit(rects, x, y); }

void dom_order_bands_render(const DomLadderLayout& l, const std::vector<OrderBand>& bands,
                            const std::vector<OrderBandRect>& rects, const UiMetrics& theme, DrawList& list,
                            PanelText text) {
  const float L = std::max(l.small_font, 5.0f);
  for (const OrderBandRect& r : rects) {
    if (!(r.w > 0) || !(r.h > 0) || r.index >= bands.size()) continue;
    const OrderBand& b = bands[r.index];
    const PackedRgba side = b.side == 0 ? theme.ask_color : b.side == 1 ? theme.bid_color : theme.warning;
    fill_clipped(list, r.x, r.y, r.w, r.h, with_alpha(side, 70));
    fill_clipped(list, r.x, r.y, std::min(r.w, 2.0f), r.h, side);
    if (b.selected) {
      fill_clipped(list, r.x, std::round(r.y), r.w, 1, theme.warning);
      fill_clipped(list, r.x, std::round(r.y + r.h - 1), r.w, 1, theme.warning);
    }
    // The label is left out when it does not fit: two bands on an 18 px row are 9 px high, so an
    // 11 px label is skipped and the coloured fill alone marks them.
    if (const float lw = measure_mono(text.measure, b.label, L); L <= r.h && lw <= r.w - 6) {
      std::optional<ClipRect> clip;
      if (list.clip) clip = list.clip;
      // The row's own texts under the label go: two texts printed over each other read as neither.
      render::text_queue_drop_in_rect(text.queues(), r.x + 2, r.y, std::min(lw + 4, r.w - 2), r.h);
      // Queued after the drop above, so that the drop does not take this label with it.
      queue_text(text.queues(), b.label, r.x + 4, r.y + (r.h - L) / 2 - 0.107f * L,
                 TextStyle{L, render::packed_rgba(255, 255, 255, 255), true, false, clip});
    }
  }
}

}  // namespace korvid::ui::panels::common
