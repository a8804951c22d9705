// One-step walks over the owners' tables: panel records, window rectangles and favourite rows.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/steps.h"

namespace korvid::ui::kit {
namespace {

TEST(Steps, PanelRecordsCoverContentKindsOnlyWithMarketSymbols) {
  model::PanelMap panels;
  // The key is taken from the panel itself, so the map and the panel cannot disagree about the id.
  auto put = [&](model::PanelState p) { panels.emplace(p.id, std::move(p)); };
  model::PanelState dom = model::PanelState::make(1, model::PanelKind::Dom, "SBER");
  dom.tick_group = 5;
  dom.header_hidden = true;
  dom.account = settings::AccountRef{};
  dom.dom_settings = settings::DomPanelSettings{};
  dom.dom_settings->dom.zoom = 1.25f;
  put(dom);
  put(model::PanelState::make(2, model::PanelKind::Clock, "GAZP"));  // a symbol left over: not stored
  put(model::PanelState::make(3, model::PanelKind::GlobalSettings));
  put(model::PanelState::make(4, model::PanelKind::Screener));
  model::PanelState trading = model::PanelState::make(5, model::PanelKind::Trading, "SiH6");
  trading.trading_settings = settings::TradingPanelSettings{};
  put(trading);
  put(model::PanelState::make(6, model::PanelKind::FirstRun));

  std::map<std::uint64_t, settings::PanelSettings> got;
  // The walk moves pos forward itself, past the entry it returns and past the panels it skips, and
  // answers none at the end. The loop therefore needs no increment of its own.
  auto pos = panels.begin();
  while (auto r = panel_settings_records_next(pos, panels.end())) got.emplace(r->id, *r);
  // Six panels give four records: GlobalSettings and FirstRun are passed over, while the Clock and
  // the Screener are stored although they show no instrument.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got.count(3) || got.count(6));
  const settings::PanelSettings& d = got.at(1);
  EXPECT_EQ(d.kind, settings::StoredPanelKind::Dom);
  EXPECT_EQ(d.symbol, "SBER");
  EXPECT_EQ(d.tick_group, 5u);
  EXPECT_TRUE(d.header_hidden);
  EXPECT_TRUE(d.account.has_value());
  ASSERT_TRUE(d.dom_settings);
  EXPECT_EQ(d.dom_settings, dom.dom_settings);
  // Only the block of the panel's own kind is filled; the others stay empty.
  EXPECT_FALSE(d.tape_settings || d.chart_settings || d.trading_settings);
  EXPECT_EQ(got.at(2).symbol, "");
  EXPECT_EQ(got.at(5).symbol, "SiH6");
  EXPECT_EQ(got.at(5).trading_settings, trading.trading_settings);
  EXPECT_EQ(pos, panels.end());
}

TEST(Steps, WindowGeometryTakesLinkedWindowsWithAReadablePosition) {
  struct Rect {
    std::uint64_t window_id = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
  };
  // OS id -> a fake window: its outer rectangle, none when the position cannot be read.
  const std::map<std::uint64_t, std::optional<Rect>> os{
      {10, Rect{0, -5, 20, 800, 600}}, {11, Rect{0, 1, 1, 2, 2}}, {12, std::nullopt}, {13, Rect{0, 30, 40, 50, 60}}};
  const std::map<std::uint64_t, std::uint64_t> workspace_of{{10, 1}, {12, 2}, {13, 3}};  // 11 has no link
  // The walk asks this callable for the rectangle, so an optional can stand in for a real window
  // here.
  auto outer = [](const std::optional<Rect>& r) { return r; };
  std::vector<std::tuple<std::uint64_t, int, int, unsigned, unsigned>> got;
  auto pos = os.begin();
  while (auto r = window_geometry_next(pos, os.end(), workspace_of, outer)) got.emplace_back(r->window_id, r->x, r->y, r->w, r->h);
  // The id in the result is the workspace's, looked up from the OS id: 10 becomes 1 and 13 becomes
  // 3. Window 11 is dropped for want of a link and 12 because its position is unknown, though it
  // has a link. A negative x is kept as it is.
  EXPECT_EQ(got, (decltype(got){{1, -5, 20, 800, 600}, {3, 30, 40, 50, 60}}));
}

TEST(Steps, FavouriteRowsFromKeysAndInstrumentRows) {
  // The walk accepts any row type with the members it reads, which is why a struct local to the
  // test will do.
  struct InstrumentRow {
    std::optional<double> values[4];
    std::optional<std::string> display_name;
    std::string symbol;
    std::uint8_t source = 0;
  };
  const std::vector<InstrumentRow> rows{{{1.5, 2.5, 3.5, 4.5}, "Эфир", "ETHUSDT", 1},
                                        {{10.0, 20.0, 30.0, 40.0}, "Ether", "ETHUSDT", 2},
                                        {{7.0, 8.0, 9.0, 1.0}, std::nullopt, "BTCUSDT", 2}};
  // A pair is a source and a symbol. The flag of a result is set when its pair is in this list or
  // when no instrument row was found.
  const std::vector<std::pair<std::uint8_t, std::string>> keys{{2, "BTCUSDT"}};
  const std::vector<std::string> favourites{"binance:spot/ETHUSDT", "binance/ETHUSDT", "quik/",
                                            "binance:spot/BTCUSDT", "quik/SBER"};
  std::vector<FavouriteRow> got;
  auto pos = favourites.begin();
  while (auto r = favourite_rows_next(pos, favourites.end(), rows, keys)) got.push_back(*r);
  // Five favourites give three rows. The entry with an empty symbol is dropped, and so is
  // binance/ETHUSDT, although a row of source 1 has that symbol.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].cells.symbol, "ETHUSDT");
  EXPECT_EQ(got[0].cells.market, 2);
  EXPECT_EQ(got[0].cells.price, 10.0);  // the spot row, not the futures one
  EXPECT_EQ(got[0].text, "Ether");
  EXPECT_FALSE(got[0].flag);
  EXPECT_TRUE(got[1].flag);
  // The price is the first of the four values and the volume the third, so the BTCUSDT row gives
  // 9.
  EXPECT_EQ(got[1].cells.volume, 9.0);
  // Not listed: no numbers, no text, the flag set.
  EXPECT_EQ(got[2].cells.symbol, "SBER");
  EXPECT_EQ(got[2].cells.market, 0);
  EXPECT_FALSE(got[2].cells.price || got[2].cells.change_pct || got[2].cells.volume || got[2].text);
  EXPECT_TRUE(got[2].flag);
}

}  // namespace
}  // namespace korvid::ui::kit
