/*
 * Produces text labels with screen rectangles for what the DOM panel draws: the top of the order
 * book and the order bands. Both producers append to the caller's list and add nothing when their
 * source is not found. Band rectangles come from `dom_order_bands_at`, while the two book labels
 * get fixed strips near the top of the frame.
 */
#include "korvid/ui/panels/dom/a11y.h"

#include <algorithm>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/dock/hit.h"

namespace korvid::ui::panels::dom {

std::string format_book_levels(const std::vector<std::pair<double, uint64_t>>& levels, uint8_t price_decimals,
                               uint8_t qty_decimals, const settings::DomSettings& ladder) {
  std::string out;
  for (const auto& [price, qty] : levels) {
    if (!out.empty()) out += ", ";
    out += texts::format_price(price, price_decimals) + "×" +
           texts::format_volume(qty, ladder.volume_display, ladder.digits_after_decimal, qty_decimals);
  }
  return out;
}

void dom_book_labels(const core::MarketStore& market, const model::PanelState& panel, const settings::DomSettings& ladder,
                     const render::Rect& frame, std::vector<a11y::LabelItem>& out) {
  const core::MarketState* st = core::market_store_resolve(market, panel.symbol);
  if (!st) return;
  const core::Book& book = core::market_shown_book(*st);
  std::vector<std::pair<double, uint64_t>> asks, bids;
  // Asks are read from the front and bids from the back, so with keys ascending both lists start
  // at the best price. A book with fewer than five levels gives a shorter list.
  for (auto it = book.asks.begin(); it != book.asks.end() && asks.size() < 5; ++it)
    asks.emplace_back(core::key_price(it->first), it->second);
  for (auto it = book.bids.rbegin(); it != book.bids.rend() && bids.size() < 5; ++it)
    bids.emplace_back(core::key_price(it->first), it->second);
  const float header = panel.header_hidden ? 0 : dock::kPanelHeaderHeight;
  // Leaves 6 px on both sides; a very narrow frame still gets a 40 px label, which may then reach
  // past its edge.
  const float w = std::max(frame.w - 12, 40.0f);
  const auto side = [&](const auto& levels) {
    return format_book_levels(levels, st->price_precision, st->qty_decimals, ladder);
  };
  out.push_back({panel.symbol + " asks: " + side(asks), {frame.x + 6, frame.y + header + 2, w, 16}});
  out.push_back({panel.symbol + " bids: " + side(bids), {frame.x + 6, frame.y + header + 20, w, 16}});
}

void dom_band_a11y_items(UiContext& ui, DomViews& views, TradingUi& t, const DomHit& hit,
                         std::vector<a11y::LabelItem>& out) {
  auto bands = dom_order_bands_at(ui, views, t, hit);
  if (!bands) return;
  for (const common::OrderBandRect& r : bands->rects) {
    if (r.index >= bands->bands.size()) continue;
    const common::OrderBand& b = bands->bands[r.index];
    // A band without an order id is the position, so the id decides which wording is used.
    std::string name = b.order_id ? fmt::format("Полоса заявки #{}: {}", *b.order_id, b.label)
                                  : fmt::format("Полоса позиции: {}", b.label);
    out.push_back({std::move(name), {r.x, r.y, r.w, r.h}});
  }
}

}  // namespace korvid::ui::panels::dom
