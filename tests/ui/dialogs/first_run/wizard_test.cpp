/*
 * Checks the first-run wizard and the tour that follows it. The wizard tests go from a page's
 * layout to its hits and its texts, then to what choosing a source does to the connection list.
 * The tour tests build the steps from the panels that are open and place a card next to each
 * step's target. Layout functions return an empty optional when the window is too small, so the
 * tests assert a result before they read its parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::dialogs::first_run {
namespace {

using settings::ConnectionKind;

TEST(FirstRun, LayoutNeedsRoomAndMatchesHits) {
  // The smallest window is 520 by 360; one pixel less in either direction gives no layout.
  EXPECT_FALSE(wizard_layout({0, 0, 519, 400}, 0, 2, {}));
  EXPECT_FALSE(wizard_layout({0, 0, 600, 359}, 0, 2, {}));
  auto l = wizard_layout({0, 0, 680, 520}, 0, 2, {});
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->back);
  // A card hit returns the card's index, here 1, while the buttons return named codes. Page 0 has
  // no back button.
  EXPECT_EQ(wizard_hit(*l, l->cards[1].x + 5, l->cards[1].y + 5), 1);
  EXPECT_EQ(wizard_hit(*l, l->forward.x + 1, l->forward.y + 1), kHitForward);
  EXPECT_EQ(wizard_hit(*l, l->skip.x + 1, l->skip.y + 1), kHitSkip);
  l = wizard_layout({0, 0, 680, 520}, 1, 0, {});
  ASSERT_TRUE(l && l->connections && l->back);
  EXPECT_FLOAT_EQ(l->connections->y, 142);
  EXPECT_LE(l->connections->w, 240);
  EXPECT_EQ(wizard_hit(*l, 30, 90), kHitNone);  // cards are not hit off page 0
  EXPECT_EQ(wizard_hit(*l, l->back->x + 1, l->back->y + 1), kHitBack);
  // A page number past the end still gives a layout, and its forward button starts the tour.
  EXPECT_EQ(wizard_layout({0, 0, 680, 520}, 9, 0, {})->texts.forward, "Начать тур");
}

TEST(FirstRun, QuikPageShowsTheBridgeAddress) {
  settings::ConnectionSettings q = settings::default_connection_entry(ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  // Spaces around the address are trimmed. A blank address, like a missing connection, shows the
  // default one.
  q.addr = "  10.0.0.5:9100 ";
  EXPECT_EQ(wizard_page(1, 1, {q}).lines[0], "Адрес моста: 10.0.0.5:9100");
  q.addr = " ";
  EXPECT_EQ(wizard_page(1, 1, {q}).lines[0], "Адрес моста: 127.0.0.1:9001");
  EXPECT_EQ(wizard_page(1, 1, {}).lines[0], "Адрес моста: 127.0.0.1:9001");
}

TEST(FirstRun, SelectSourceTable) {
  // source 0 is the demo, 1 QUIK, 2 Binance. A demo connection is added when there is none, and
  // the demo choice returns no index. From {Quik, Binance}, source 2 reuses index 1 and the added
  // demo makes three items. From {Demo, Binance}, source 1 appends QUIK at index 2.
  struct Case {
    uint8_t source;
    std::vector<ConnectionKind> before;
    size_t items_after;
    std::optional<size_t> chosen;
  } cases[] = {
      {0, {}, 1, std::nullopt},                                            // a demo connection appears
      {2, {}, 2, 1},                                                       // demo + a new Binance
      {2, {ConnectionKind::Quik, ConnectionKind::Binance}, 3, 1},          // the existing Binance chosen
      {1, {ConnectionKind::Demo, ConnectionKind::Binance}, 3, 2},          // a new QUIK appended
  };
  for (const Case& c : cases) {
    settings::ConnectionsSettings cs;
    // Removes any default connections, so the list holds exactly what the case names.
    cs.items.clear();
    uint64_t id = 1;
    for (ConnectionKind k : c.before) {
      auto e = settings::default_connection_entry(k, settings::ConnectionMarket::Futures);
      e.id = id++;
      // Every connection starts with autoconnect on, so the check below proves that it is switched
      // off for those not chosen.
      e.autoconnect = true;
      cs.items.push_back(e);
    }
    EXPECT_EQ(connections_select_source(cs, c.source), c.chosen);
    ASSERT_EQ(cs.items.size(), c.items_after);
    bool demo_on = false;
    for (size_t i = 0; i < cs.items.size(); ++i) {
      const auto& e = cs.items[i];
      if (e.kind == ConnectionKind::Demo) demo_on = demo_on || e.demo_on;
      else EXPECT_EQ(e.autoconnect, c.chosen && *c.chosen == i) << i;
    }
    EXPECT_TRUE(demo_on);
    if (c.chosen) {
      EXPECT_EQ(cs.active, *c.chosen);
    }
    // Added connections need an id of their own. A duplicate would make the set smaller than the
    // list.
    std::set<uint64_t> ids;
    for (const auto& e : cs.items) ids.insert(e.id);
    EXPECT_EQ(ids.size(), cs.items.size());
  }
}

TEST(FirstRun, TourStepsAndPlacement) {
  const Rect dom{0, 28, 300, 500}, tape{300, 28, 200, 500};
  auto steps = tour_steps(dom, tape, true, 1000, 700, 1);
  ASSERT_EQ(steps.size(), 4u);
  // The steps run DOM, tape, toolbar button, status bar. The last one's target starts at 700 - 24
  // = 676.
  EXPECT_FLOAT_EQ(steps[2].target.x, 164);
  EXPECT_FLOAT_EQ(steps[3].target.y, 676);
  // The card and the tour's first page name the button by the label the main toolbar draws on it.
  const auto items = kit::default_toolbar_items();
  const auto window = std::find_if(items.begin(), items.end(), [](const kit::ToolbarItem& i) { return i.id == 1; });
  ASSERT_NE(window, items.end());
  EXPECT_EQ(steps[2].texts[0], "Кнопка «" + window->label + "»");
  const std::vector<std::string> intro = wizard_page(2, 0, {}).lines;
  ASSERT_FALSE(intro.empty());
  EXPECT_NE(intro[0].find("кнопку «" + window->label + "»"), std::string::npos) << intro[0];
  // A closed panel drops its own step. With the flag false, the toolbar and status bar steps go
  // too, leaving just the DOM.
  EXPECT_EQ(tour_steps(std::nullopt, std::nullopt, true, 1000, 700, 1).size(), 2u);
  EXPECT_EQ(tour_steps(dom, std::nullopt, false, 1000, 700, 1).size(), 1u);
  // The status bar at the bottom puts the bubble above it; the last step reads "i / n".
  auto shown = tour_shown(steps, 10, 1000, 700);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->index, 3u);
  EXPECT_LT(shown->overlay.card.y + shown->overlay.card.h, 676);
  EXPECT_FALSE(tour_shown(steps, 0, 300, 700));  // window too narrow
  EXPECT_FALSE(tour_shown({}, 0, 1000, 700));
}

TEST(FirstRun, TourCallout) {
  // No callout for a target that lies outside the window, nor in a window 300 wide, which cannot
  // hold the 340 px card.
  EXPECT_FALSE(tour_callout_layout({0, 0, 800, 600}, {900, 10, 20, 20}));
  EXPECT_FALSE(tour_callout_layout({0, 0, 300, 600}, {10, 10, 20, 20}));
  // The target ends at 590. Below it, a 10 px gap and a card of 132 would reach 732 of 600, so the
  // card goes above at 560 - 142 = 418. The second target ends at 40, and its card fits below at
  // 50.
  auto bottom = tour_callout_layout({0, 0, 800, 600}, {100, 560, 50, 30});
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->card.y, 560 - 142);  // no room below: above the target
  EXPECT_EQ(bottom->dim_below.h, 10);
  auto top = tour_callout_layout({0, 0, 800, 600}, {100, 10, 50, 30});
  EXPECT_EQ(top->card, (Rect{116, 50, 340, 132}));
}

}  // namespace
}  // namespace korvid::ui::dialogs::first_run
