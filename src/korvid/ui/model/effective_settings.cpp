/*
 * Works out the settings a panel goes by, choosing between its own record and the global sections.
 * The DOM, tape, heatmap and chart resolvers differ only in the callable they hand to resolved,
 * which builds the global record and runs only when the panel has none of its own. The choice is
 * all or nothing: fields are not merged, so a later theme change does not reach a panel that holds
 * its own record. Trading takes a separate path, without the clamp.
 */
#include "korvid/ui/model/effective_settings.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::model {

namespace {

// The lower bound is 5 for every size; only the upper bound and the fallback vary. Infinity is
// caught before the bounds apply, so an infinite row height gives 18 and not 60, while 200 gives
// 60 and 2 gives 5. NaN must not reach max and min, whose result would then depend on argument
// order.
float clamped(float v, float fallback, float upper) {
  if (!std::isfinite(v)) return fallback;
  return std::min(upper, std::max(5.0f, v));
}

}  // namespace

settings::PanelStyle theme_panel_style(const settings::ThemeSettings& theme) {
  return settings::PanelStyle{theme.row_height, theme.font_size_normal, theme.font_size_small};
}

settings::PanelStyle panel_style_clamped(const settings::PanelStyle& s) {
  return settings::PanelStyle{clamped(s.row_height, 18.0f, 60.0f), clamped(s.font_size_normal, 13.0f, 40.0f),
                              clamped(s.font_size_small, 11.0f, 40.0f)};
}

settings::ChartPanelSettings chart_settings_effective(const settings::ChartSettings& chart,
                                                      const settings::ThemeSettings& theme) {
  return settings::ChartPanelSettings{chart, theme_panel_style(theme)};
}

namespace {

// The panel's own record when it has one, else the global one; the style bounded either way.
template <class Record, class Global>
Record resolved(const std::optional<Record>& own, Global global) {
  Record out = own ? *own : global();
  // The clamp works on the copy, so the stored record keeps its sizes as they were.
  out.style = panel_style_clamped(out.style);
  return out;
}

// The four optional colours (marked, bars, clear bar, header text) stay absent.
settings::DomColors dom_colors_of(const settings::ThemeSettings& t) {
  // Values land in the fields by position, so this order has to follow the one in DomColors.
  return settings::DomColors{t.bid_color,  t.bid_bar,    t.ask_color,    t.ask_bar,        t.mid_color,
                             t.trade_buy,  t.trade_sell, t.text_primary, t.text_secondary, t.text_muted,
                             std::nullopt, std::nullopt, std::nullopt,   std::nullopt};
}

// The bars repeat the trade colours.
settings::TapeColors tape_colors_of(const settings::ThemeSettings& t) {
  return settings::TapeColors{t.trade_buy,    t.trade_sell,     t.trade_buy, t.trade_sell,
                              t.text_primary, t.text_secondary, t.text_muted};
}

}  // namespace

settings::DomPanelSettings effective_dom_settings(const PanelState& panel, const settings::Settings& s) {
  return resolved(panel.dom_settings, [&] {
    return settings::DomPanelSettings{s.dom, theme_panel_style(s.theme), dom_colors_of(s.theme)};
  });
}

settings::TapePanelSettings effective_tape_settings(const PanelState& panel, const settings::Settings& s) {
  return resolved(panel.tape_settings, [&] {
    return settings::TapePanelSettings{s.tape, theme_panel_style(s.theme), tape_colors_of(s.theme)};
  });
}

settings::HeatmapPanelSettings effective_heatmap_settings(const PanelState& panel, const settings::Settings& s) {
  return resolved(panel.heatmap_settings,
                  [&] { return settings::HeatmapPanelSettings{s.heatmap, theme_panel_style(s.theme)}; });
}

settings::ChartPanelSettings effective_chart_settings(const PanelState& panel, const settings::Settings& s) {
  return resolved(panel.chart_settings, [&] { return chart_settings_effective(s.chart, s.theme); });
}

settings::TradingPanelSettings effective_trading_settings(const PanelState& panel, const settings::Settings& s) {
  if (panel.trading_settings) return *panel.trading_settings;
  // Settings holds no trading-panel section (its `trading` is another record): defaults stand in.
  settings::TradingPanelSettings out;
  out.style = theme_panel_style(s.theme);
  out.tif = settings::TimeInForce::Gtc;
  out.reduce_only = false;
  out.protection = settings::ProtectionConfig{false, settings::default_protection_templates(), 0};
  return out;
}

}  // namespace korvid::ui::model
