/*
 * Turns a panel's style and content rect into control rectangles, and maps a point back to the
 * control under it. The metrics come first, because the layout takes its scale and font from them;
 * the hit test then reads only the finished layout. None of the three functions keeps state, so
 * equal inputs give equal rectangles. Upper controls are placed down from the content's top and
 * the foot's controls up from its bottom, and the order rows fill what remains between.
 */
#include "korvid/ui/panels/trading/layout.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::panels::trading {

namespace {
// A NaN coordinate fails these comparisons, so it hits nothing.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }
}  // namespace

TradingPanelMetrics trading_panel_metrics(const settings::PanelStyle& style, float content_width) {
  // NaN needs its own test because std::max with NaN as first argument returns NaN. Infinity
  // passes this line and becomes 13 on the next.
  float f = std::isnan(style.font_size_normal) ? 8.0f : std::max(style.font_size_normal, 8.0f);
  if (std::isinf(f)) f = 13;
  const float usable = std::max(content_width - 16.0f, 1.0f);
  TradingPanelMetrics m;
  const float fitted = f * usable / 504.0f;
  // The style's font is kept from 504 usable pixels up and shrinks in proportion below that, so
  // the scale never exceeds 1. Font 13 in a content width of 436 has 420 usable pixels: 13 * 420 /
  // 504 = 10.83, scale 0.83. A NaN width ends up at 8.
  m.font_size = std::isnan(fitted) ? 8.0f : std::clamp(fitted, 8.0f, f);
  m.scale = m.font_size / f;
  const float small = std::isnan(style.font_size_small) ? 7.0f : std::max(style.font_size_small, 7.0f);
  m.small_font_size = std::min(m.font_size, std::max(small * m.scale, 7.0f));
  return m;
}

std::optional<TradingPanelLayout> trading_panel_layout(const Rect& content, const TradingPanelMetrics& metrics,
                                                       size_t rows_wanted, size_t notice_lines) {
  float s = metrics.scale;
  float font = metrics.font_size;
  // Replaced before the size test below: with a NaN scale both of its comparisons would be false
  // and any content would be accepted.
  if (!(std::isfinite(s) && s > 0)) s = 1;
  if (!(std::isfinite(font) && font > 0)) font = 13;
  if (content.w < 404 * s || content.h < 520 * s) return std::nullopt;
  const float pad = 8 * s, gap = 6 * s;
  const float x0 = content.x + pad, y0 = content.y + pad, w = content.w - 2 * pad, b = content.y + content.h;
  const float col2 = (w - gap) / 2, col3 = (w - 2 * gap) / 3;
  auto two = [&](float y, float h, Rect (&out)[2]) {
    out[0] = {x0, y, col2, h};
    out[1] = {x0 + col2 + gap, y, col2, h};
  };
  auto three = [&](size_t k, float y, float h) { return Rect{x0 + static_cast<float>(k) * (col3 + gap), y, col3, h}; };

  TradingPanelLayout l;
  l.title = {x0, y0, w, 16 * s};
  const float vy = y0 + 22 * s, py = y0 + 52 * s, rh = 24 * s;
  l.volume_label = {x0, vy, 46 * s, rh};
  l.volume_field = {x0 + 52 * s, vy, 96 * s, rh};
  l.volume_minus = {x0 + 150 * s, vy, 22 * s, rh};
  l.volume_plus = {x0 + 174 * s, vy, 22 * s, rh};
  l.tif_button = {x0 + w - 74 * s, vy, 74 * s, rh};
  l.price_label = {x0, py, 46 * s, rh};
  l.price_field = {x0 + 52 * s, py, 96 * s, rh};
  l.price_minus = {x0 + 150 * s, py, 22 * s, rh};
  l.price_plus = {x0 + 174 * s, py, 22 * s, rh};
  const float lock_x = x0 + w - 84 * s;
  // Takes the width left between the price steps and the lock button: at scale 1 and content width
  // 404, 304 - 6 - 202 = 96.
  l.reduce_only_button = {x0 + 202 * s, py, std::max(lock_x - gap - (x0 + 202 * s), 0.0f), rh};
  l.lock_button = {lock_x, py, 84 * s, rh};
  const float order_y[4] = {82, 114, 146, 178};
  for (size_t r = 0; r < 4; ++r) two(y0 + order_y[r] * s, 26 * s, l.order_buttons[r]);
  l.cancel_buys = three(0, y0 + 210 * s, 26 * s);
  l.cancel_sells = three(1, y0 + 210 * s, 26 * s);
  l.cancel_all = three(2, y0 + 210 * s, 26 * s);
  Rect pair[2];
  two(y0 + 242 * s, 24 * s, pair);
  l.protection_button = pair[0];
  l.template_button = pair[1];
  l.position_line = {x0, y0 + 272 * s, w, 16 * s};
  l.info_box = {x0, y0 + 294 * s, w, 72 * s};
  two(y0 + 372 * s, 26 * s, pair);
  l.close_position = pair[0];
  l.reverse_position = pair[1];
  l.orders_title = {x0, y0 + 404 * s, w, 18 * s};
  // The clamp keeps at least one status line. With 3 lines the foot rises by 36 scaled pixels and
  // the status line grows to 54, so its bottom stays 4 above the content's bottom.
  const float lines = static_cast<float>(std::clamp<size_t>(notice_lines, 1, kTradingNoticeLines));
  const float foot = b - 18 * s * (lines - 1);  // the notice's extra lines lift the buttons above it
  two(foot - 80 * s, 26 * s, pair);
  l.cancel_selected = pair[0];
  l.modify_selected = pair[1];
  l.confirm_mode_button = {x0, foot - 48 * s, w, 22 * s};
  l.status_line = {x0, foot - 22 * s, w, 18 * s * lines};

  const float top = y0 + 422 * s, step = 22 * s;
  // Counts whole rows above the selected-order buttons. At scale 1 with one notice line, a content
  // height of 520 leaves 10 pixels and no row, while 642 leaves 132 and room for six. The
  // difference turns negative when a long notice lifts the foot, and converting a negative float
  // to size_t is undefined, hence the max with 0.
  const auto room = static_cast<size_t>(std::floor(std::max(foot - 80 * s - top, 0.0f) / step));
  const size_t rows = std::min({room, rows_wanted, kTradingPanelOrderRows});
  l.order_rows.reserve(rows);
  for (size_t i = 0; i < rows; ++i) l.order_rows.push_back({x0, top + static_cast<float>(i) * step, w, 20 * s});
  l.font_size = font;
  return l;
}

TradingPanelHit trading_panel_hit(const TradingPanelLayout& l, float x, float y) {
  using K = TradingPanelHit::Kind;
  const std::pair<const Rect*, K> head[] = {
      {&l.volume_field, K::VolumeField}, {&l.volume_minus, K::VolumeMinus}, {&l.volume_plus, K::VolumePlus},
      {&l.price_field, K::PriceField},   {&l.price_minus, K::PriceMinus},   {&l.price_plus, K::PricePlus},
      {&l.tif_button, K::TifButton},     {&l.reduce_only_button, K::ReduceOnlyButton},
      {&l.lock_button, K::LockButton},
  };
  for (const auto& [r, k] : head)
    if (inside(*r, x, y)) return {k};
  for (uint8_t row = 0; row < 4; ++row)
    for (uint8_t side = 0; side < 2; ++side)
      if (inside(l.order_buttons[row][side], x, y)) return {K::OrderButton, row, side};
  if (inside(l.cancel_buys, x, y)) return {K::CancelSide, 0, 0};
  if (inside(l.cancel_sells, x, y)) return {K::CancelSide, 0, 1};
  const std::pair<const Rect*, K> middle[] = {
      {&l.cancel_all, K::CancelAll},         {&l.protection_button, K::ProtectionButton},
      {&l.template_button, K::TemplateButton}, {&l.close_position, K::ClosePosition},
      {&l.reverse_position, K::ReversePosition},
  };
  for (const auto& [r, k] : middle)
    if (inside(*r, x, y)) return {k};
  // The index is the row's place in the drawn list, counted from 0 at the top.
  for (size_t i = 0; i < l.order_rows.size(); ++i)
    if (inside(l.order_rows[i], x, y)) return {K::OrderRow, 0, 0, i};
  if (inside(l.cancel_selected, x, y)) return {K::CancelSelected};
  if (inside(l.modify_selected, x, y)) return {K::ModifySelected};
  if (inside(l.confirm_mode_button, x, y)) return {K::ConfirmModeButton};
  // Labels, gaps, the info box and the status line end here as Kind::None.
  return {};
}

}  // namespace korvid::ui::panels::trading
