/*
 * Copies the stored theme field by field into the renderer's plain record, packing each colour on
 * the way. Nothing links the two records automatically: a new theme field has no effect on drawing
 * until it gets its own line here.
 */
#include "korvid/ui/theme_values.h"

namespace korvid::ui {

render::ThemeValues theme_values(const settings::ThemeSettings& t) {
  render::ThemeValues v;
  v.background = t.background.packed();
  v.panel_background = t.panel_background.packed();
  v.border = t.border.packed();
  v.text_primary = t.text_primary.packed();
  v.text_secondary = t.text_secondary.packed();
  v.text_muted = t.text_muted.packed();
  v.bid_color = t.bid_color.packed();
  v.bid_bar = t.bid_bar.packed();
  v.ask_color = t.ask_color.packed();
  v.ask_bar = t.ask_bar.packed();
  v.mid_color = t.mid_color.packed();
  v.trade_buy = t.trade_buy.packed();
  v.trade_sell = t.trade_sell.packed();
  v.connected = t.connected.packed();
  v.disconnected = t.disconnected.packed();
  v.warning = t.warning.packed();
  // Sizes go across as they are, with no packing and no bounds.
  v.font_size_small = t.font_size_small;
  v.font_size_normal = t.font_size_normal;
  v.row_height = t.row_height;
  v.corner_radius = t.corner_radius;
  return v;
}

}  // namespace korvid::ui
