// The bubble DOM's order volume from its presets, and the DOM's price-and-size list text.
#include "korvid/ui/panels/dom/a11y.h"
#include "korvid/ui/trade_entry/common.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/ui/kit/venue.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using panels::dom::format_book_levels;

using model::PanelKind;
using namespace testing;

// The book's levels as the ladder writes them: stored counts in the instrument's units, in the
// ladder's volume format, at the instrument's price digits.
TEST(Lookups, BookLevelsInTheInstrumentsUnits) {
  struct Case {
    std::vector<std::pair<double, uint64_t>> levels;
    uint8_t price_decimals, qty_decimals;
    settings::VolumeDisplayMode mode;
    const char* text;
  } const cases[] = {
      {{{64250.1, 365}, {64250.2, 1388}}, 2, 3, settings::VolumeDisplayMode::Raw, "64250.10×0.365, 64250.20×1.388"},
      {{{1.5, 3}, {2, 10}}, 2, 0, settings::VolumeDisplayMode::Raw, "1.50×3, 2.00×10"},
      {{{0.12345, 25000}}, 5, 0, settings::VolumeDisplayMode::Spaced, "0.12345×25 000"},
      {{{64250.1, 2500000}}, 1, 3, settings::VolumeDisplayMode::Minimize, "64250.10×2.50k"},
      {{}, 2, 3, settings::VolumeDisplayMode::Raw, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    settings::DomSettings ladder;
    ladder.volume_display = c.mode;
    EXPECT_EQ(format_book_levels(c.levels, c.price_decimals, c.qty_decimals, ladder), c.text);
  }
}

TEST(OrderVolume, PresetNotionalAndFallback) {
  settings::Settings s = settings::settings_default();
  s.trading.volume = 3;
  s.trading.volumes["BAD"] = -5;
  s.bubble_dom.work_volumes.notional = {100, 0.01, 250, 500, 1000};
  s.bubble_dom.work_volumes.lots = {0, 2, 5, 10, 25};
  s.bubble_dom.volume_choices["SI"] = {settings::VolumeChoiceUnit::Notional, 0};
  s.bubble_dom.volume_choices["TINY"] = {settings::VolumeChoiceUnit::Notional, 1};
  s.bubble_dom.volume_choices["BIG"] = {settings::VolumeChoiceUnit::Lots, 7};
  s.bubble_dom.volume_choices["BAD"] = {settings::VolumeChoiceUnit::Lots, 0};
  auto p = panel(1, PanelKind::BubbleDom, "SI");
  struct Case {
    const char* symbol;
    bool known;
    double price;
    uint8_t decimals;
    double want;
  } cases[] = {
      {"SI", true, 6, 2, 16.67},         // the nearest step, not cut down
      {"SI", true, 7, 2, 14.29},         // 14.2857...: up to the nearer step
      {"SI", true, 9, 2, 11.11},         // 11.111...: down to the nearer step
      {"SI", true, 3, 12, 33.33333333},  // decimals above 8 count as 8
      {"SI", false, 6, 2, 3},            // no price: the trading volume
      {"TINY", true, 100, 2, 0.01},      // below one step: one step
      {"BIG", true, 1, 0, 25},           // slot 7 is slot 4
      {"BAD", true, 1, 0, 1},            // an unusable preset and a negative fallback
      {"OTHER", true, 1, 0, 3},          // slot 0 of the lots is 0: the fallback
  };
  for (const auto& c : cases) {
    auto [set, v] = settings_map_get_by_name(s, p, c.symbol, c.known, c.price, c.decimals);
    EXPECT_TRUE(set);
    EXPECT_NEAR(v, c.want, 1e-9) << c.symbol;
  }
  // The panel's own settings win over the global section.
  p.bubble_dom_settings = settings::BubbleDomPanelSettings{};
  EXPECT_EQ(settings_map_get_by_name(s, p, "BIG", true, 1, 0).second, 1.0);
}

}  // namespace
}  // namespace korvid::ui::app
