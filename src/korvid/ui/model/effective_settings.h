// A panel's effective settings: its own record of its kind when it has one, else the global
// section of that kind dressed with the theme's sizes and colours. Every result is an owned
// copy (lists included), so callers may change or keep it after the locks are released.
// Nothing here locks or fails; callers hold the settings and workspace read locks.
#pragma once

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::model {

// The theme's row height and normal and small font sizes, as they are.
settings::PanelStyle theme_panel_style(const settings::ThemeSettings& theme);
// Row height 5..60, fonts 5..40; a size that is not finite takes its default (18, 13, 11).
settings::PanelStyle panel_style_clamped(const settings::PanelStyle& style);
// The chart section with the theme's style (unclamped); no theme colour enters a chart.
settings::ChartPanelSettings chart_settings_effective(const settings::ChartSettings& chart,
                                                      const settings::ThemeSettings& theme);

// The DOM resolver serves the bubble DOM's ladder too. The style of the DOM, tape and chart
// results is clamped; the trading result's style is returned as stored or as the theme has it.
settings::DomPanelSettings effective_dom_settings(const PanelState& panel, const settings::Settings& s);
settings::TapePanelSettings effective_tape_settings(const PanelState& panel, const settings::Settings& s);
settings::HeatmapPanelSettings effective_heatmap_settings(const PanelState& panel, const settings::Settings& s);
settings::ChartPanelSettings effective_chart_settings(const PanelState& panel, const settings::Settings& s);
settings::TradingPanelSettings effective_trading_settings(const PanelState& panel, const settings::Settings& s);

}  // namespace korvid::ui::model
