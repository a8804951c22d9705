/*
 * Checks how a panel's settings are chosen: a panel with its own record uses that record whole,
 * and one without gets a record built from the global settings and the theme. DOM, tape and chart
 * styles are clamped on both routes, while trading styles pass through as they are. The tests
 * change the global values first, so that a result built from plain defaults would not match.
 */
#include "korvid/ui/model/effective_settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvid/settings/kit.h"

namespace korvid::ui::model {
namespace {

namespace st = settings;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// A theme whose colours all differ, so a colour taken from the wrong field shows.
st::ThemeSettings distinct_theme() {
  // Only colours are set, so the theme's sizes keep their defaults. Red equals the index and alone
  // tells up to 256 colours apart, even where the other channels wrap around, as blue does from
  // index 56.
  st::ThemeSettings t;
  st::ThemeColors c;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto v = static_cast<uint8_t>(i);
    c[i] = st::rgba(v, static_cast<uint8_t>(100 + v), static_cast<uint8_t>(200 + v), static_cast<uint8_t>(250 - v));
  }
  st::set_theme_colors(t, c);
  return t;
}

// The comparison is exact and NaN never equals itself, so a NaN can be checked only with
// std::isnan, as the trading test does.
void expect_style(const st::PanelStyle& s, float row, float normal, float small) {
  EXPECT_EQ(s.row_height, row);
  EXPECT_EQ(s.font_size_normal, normal);
  EXPECT_EQ(s.font_size_small, small);
}

TEST(EffectiveSettings, StyleClampBoundsEveryFieldAndReplacesWhatIsNotFinite) {
  struct Case {
    st::PanelStyle in;
    st::PanelStyle want;
  };
  // Row height is held to 5 to 60 and both font sizes to 5 to 40, with the bounds themselves
  // allowed. Infinities are not pulled to the nearest bound: like NaN they give way to the
  // defaults 18, 13 and 11.
  const Case cases[] = {
      {{3.0f, 50.0f, NaN}, {5.0f, 40.0f, 11.0f}},   {{Inf, -Inf, 4.0f}, {18.0f, 13.0f, 5.0f}},
      {{61.0f, NaN, 41.0f}, {60.0f, 13.0f, 40.0f}}, {{-Inf, 5.0f, 40.0f}, {18.0f, 5.0f, 40.0f}},
      {{22.0f, 14.5f, 9.0f}, {22.0f, 14.5f, 9.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(st::debug_text(c.in));
    const st::PanelStyle got = panel_style_clamped(c.in);
    expect_style(got, c.want.row_height, c.want.font_size_normal, c.want.font_size_small);
  }
}

TEST(EffectiveSettings, DomWithoutOverrideTakesTheGlobalSectionAndTheTheme) {
  st::Settings s;
  s.theme = distinct_theme();
  s.theme.row_height = 3.0f;
  s.theme.font_size_normal = 50.0f;
  s.theme.font_size_small = NaN;
  // Makes the section differ from a default one, so the comparison below proves that the columns
  // came from these settings.
  s.dom.columns.pop_back();
  const PanelState panel;

  const st::DomPanelSettings got = effective_dom_settings(panel, s);
  EXPECT_EQ(got.dom, s.dom);
  expect_style(got.style, 5.0f, 40.0f, 11.0f);
  const st::ThemeSettings& t = s.theme;
  const st::DomColors& c = got.colors;
  EXPECT_EQ(c.bid, t.bid_color);
  EXPECT_EQ(c.bid_bar, t.bid_bar);
  EXPECT_EQ(c.ask, t.ask_color);
  EXPECT_EQ(c.ask_bar, t.ask_bar);
  EXPECT_EQ(c.mid, t.mid_color);
  EXPECT_EQ(c.trade_buy, t.trade_buy);
  EXPECT_EQ(c.trade_sell, t.trade_sell);
  EXPECT_EQ(c.text_primary, t.text_primary);
  EXPECT_EQ(c.text_secondary, t.text_secondary);
  EXPECT_EQ(c.text_muted, t.text_muted);
  // These colours are optional and the theme does not fill them in; they stay unset unless a panel
  // sets its own.
  EXPECT_FALSE(c.marked || c.bars || c.clear_bar || c.header_text);
}

TEST(EffectiveSettings, DomOverrideKeepsItsOwnValuesWithItsStyleClamped) {
  st::Settings s;
  s.theme = distinct_theme();
  PanelState panel;
  st::DomPanelSettings own;
  // An empty column list in a panel's own record is a valid choice and must not be filled up from
  // the global section.
  own.dom.columns.clear();
  own.style = {Inf, 12.0f, 10.0f};
  own.colors.bid = st::rgba(1, 2, 3);
  own.colors.marked = st::rgba(4, 5, 6);
  own.colors.header_text = st::rgba(7, 8, 9, 10);
  panel.dom_settings = own;

  const st::DomPanelSettings got = effective_dom_settings(panel, s);
  EXPECT_EQ(got.dom, own.dom);
  // The whole colour record is compared, so a theme colour slipping in for a field left at its
  // default would show.
  EXPECT_EQ(got.colors, own.colors);
  expect_style(got.style, 18.0f, 12.0f, 10.0f);
}

TEST(EffectiveSettings, TapeWithoutOverrideRepeatsTheTradeColoursInTheBars) {
  st::Settings s;
  s.theme = distinct_theme();
  s.tape.columns.resize(1);
  s.theme.row_height = 70.0f;
  const PanelState panel;

  const st::TapePanelSettings got = effective_tape_settings(panel, s);
  EXPECT_EQ(got.tape, s.tape);
  // Only the row height is out of range, 70 against a limit of 60; the font sizes must arrive
  // unchanged.
  expect_style(got.style, 60.0f, s.theme.font_size_normal, s.theme.font_size_small);
  EXPECT_EQ(got.colors.buy, s.theme.trade_buy);
  EXPECT_EQ(got.colors.bar_buy, s.theme.trade_buy);
  EXPECT_EQ(got.colors.sell, s.theme.trade_sell);
  EXPECT_EQ(got.colors.bar_sell, s.theme.trade_sell);
  EXPECT_EQ(got.colors.text_primary, s.theme.text_primary);
  EXPECT_EQ(got.colors.text_secondary, s.theme.text_secondary);
  EXPECT_EQ(got.colors.text_muted, s.theme.text_muted);

  PanelState own;
  // Having a record at all is what counts: fields left at their defaults here are not replaced by
  // the theme's, and the style is still clamped, 2 to 5.
  own.tape_settings = st::TapePanelSettings{};
  own.tape_settings->colors.buy = st::rgba(9, 9, 9);
  own.tape_settings->style.font_size_small = 2.0f;
  const st::TapePanelSettings mine = effective_tape_settings(own, s);
  EXPECT_EQ(mine.colors, own.tape_settings->colors);
  EXPECT_EQ(mine.style.font_size_small, 5.0f);
}

TEST(EffectiveSettings, ChartTakesTheThemeSizesClampedButNoThemeColour) {
  st::Settings s;
  s.theme = distinct_theme();
  // One infinite size separates the two functions called below: the effective settings give the
  // default 13, the unclamped form hands the infinity on.
  s.theme.font_size_normal = Inf;
  s.chart.indicators.emplace_back();
  const PanelState panel;

  const st::ChartPanelSettings got = effective_chart_settings(panel, s);
  EXPECT_EQ(got.chart, s.chart);
  expect_style(got.style, s.theme.row_height, 13.0f, s.theme.font_size_small);
  // The unclamped form that the settings window's snapshot starts from.
  EXPECT_EQ(chart_settings_effective(s.chart, s.theme).style.font_size_normal, Inf);

  PanelState own;
  own.chart_settings = st::ChartPanelSettings{};
  // The global chart has an added indicator, so an empty list in the result can only have come
  // from the panel's own record.
  own.chart_settings->chart.indicators.clear();
  own.chart_settings->style.row_height = 100.0f;
  const st::ChartPanelSettings mine = effective_chart_settings(own, s);
  EXPECT_TRUE(mine.chart.indicators.empty());
  EXPECT_EQ(mine.style.row_height, 60.0f);
}

TEST(EffectiveSettings, TradingStandsInDefaultsAndLeavesItsStyleUnclamped) {
  st::Settings s;
  // Too small, NaN and too large: a clamp would turn these into 5, 13 and 40, so each field shows
  // that none took place.
  s.theme.row_height = 2.0f;
  s.theme.font_size_normal = NaN;
  s.theme.font_size_small = 90.0f;
  s.trading.confirm = st::ConfirmMode::OneClick;  // another record: not read
  const PanelState panel;

  const st::TradingPanelSettings got = effective_trading_settings(panel, s);
  EXPECT_FALSE(got.protection.enabled);
  EXPECT_EQ(got.protection.templates, st::default_protection_templates());
  EXPECT_EQ(got.protection.templates.size(), 2u);
  EXPECT_EQ(got.protection.active, 0u);
  EXPECT_EQ(got.tif, st::TimeInForce::Gtc);
  EXPECT_FALSE(got.reduce_only);
  EXPECT_EQ(got.style.row_height, 2.0f);
  EXPECT_TRUE(std::isnan(got.style.font_size_normal));
  EXPECT_EQ(got.style.font_size_small, 90.0f);

  PanelState own;
  st::TradingPanelSettings mine;
  // Infinity equals itself, so the comparison of whole records at the end works; a NaN here would
  // make it fail even for an exact copy.
  mine.style = {Inf, 1.0f, 99.0f};
  mine.tif = st::TimeInForce::Ioc;
  mine.reduce_only = true;
  mine.protection.enabled = true;
  mine.protection.templates.resize(1);
  // Past the single template on purpose: the index is handed on as it is, so code that uses it has
  // to check the range.
  mine.protection.active = 7;
  own.trading_settings = mine;
  EXPECT_EQ(effective_trading_settings(own, s), mine);
}

}  // namespace
}  // namespace korvid::ui::model
