// The anchor the dock frame keeps for each visible DOM ladder: set once on the best ask, renewed
// when the price leaves the rows, held while a wheel scroll's re-centre waits.
#include "korvid/ui/panels/dom/ladder_rows.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "korvid/core/price.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "ui/app/frame_scene.h"
#include "ui/panels/support.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using testing::FrameScene;
using testing::panel;

// A DOM with a book, one panel in the main window: the anchor the frame keeps.
struct LadderScene : FrameScene {
  core::MarketState book = panels::testing::book_market("BTCUSDT");
  LadderScene(bool auto_center, uint32_t delay) : FrameScene(testing::window_of({panel(1, PanelKind::Dom, "BTCUSDT")})) {
    auto st = f.app->handles.settings->write();
    st->dom.auto_center = auto_center;
    st->dom.auto_center_delay_sec = delay;
  }
  // Best ask at `ask` (the book moved there whole).
  void ask_at(double ask) {
    book.partial_book.asks.clear();
    for (int i = 0; i < 10; ++i) book.partial_book.asks[core::price_key(ask + 0.01 * i)] = 1;
    ++book.revision;
    auto store = f.app->handles.market_store->write();
    store->markets.insert_or_assign(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, book);
  }
  std::optional<int64_t> anchor() {
    const panels::dom::DomPanelView* v = f.app->dom_views.find(1);
    return v == nullptr ? std::nullopt : v->ladder_anchor;
  }
  // The rows the DOM itself shows in its content, and the row of the best ask below the top.
  panels::common::DomRowCount count() {
    const auto s = model::effective_dom_settings(model::PanelState::make(1, PanelKind::Dom, "BTCUSDT"),
                                                 *f.app->handles.settings->read());
    return panels::common::dom_row_count({0, 50, 1000, 526}, s);
  }
  int64_t ask_below_top(double ask) {
    const auto c = count();
    const int64_t top = *anchor() - 1 + static_cast<int64_t>(c.n);
    return top - panels::dom::ladder_price_row(ask, 0.01, 1);
  }
};

TEST(DomLadder, AnchorSetOnceAndRenewedWhenThePriceLeavesTheRows) {
  LadderScene s(false, 60);
  s.frame();
  EXPECT_FALSE(s.anchor());  // no book yet: nothing to centre on
  s.ask_at(100.01);
  s.frame();
  ASSERT_TRUE(s.anchor());
  const int64_t first = *s.anchor();
  EXPECT_EQ(s.ask_below_top(100.01), static_cast<int64_t>(s.count().fit / 2));  // the middle row
  s.ask_at(100.05);  // a few rows up: still in view
  s.frame();
  EXPECT_EQ(s.anchor(), first);
  s.ask_at(150.00);  // far out of view
  s.frame();
  ASSERT_TRUE(s.anchor());
  EXPECT_NE(*s.anchor(), first);
  EXPECT_EQ(s.ask_below_top(150.00), static_cast<int64_t>(s.count().fit / 2));
  // An empty ask side leaves it as it is.
  const int64_t kept = *s.anchor();
  s.book.partial_book.asks.clear();
  s.f.app->handles.market_store->write()->markets.insert_or_assign(
      core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, s.book);
  s.frame();
  EXPECT_EQ(s.anchor(), kept);
}

TEST(DomLadder, AScrolledLadderKeepsItsAnchorUntilTheDelayPassed) {
  LadderScene s(false, 60);
  s.ask_at(100.01);
  s.frame();
  panels::dom::DomPanelView& r = s.f.app->dom_views.panels.at(1);
  // The wheel moved the ladder away: the price is out of view, the re-centre waits.
  r.ladder_anchor = *r.ladder_anchor + 500;
  r.ladder_scroll = 7;
  r.view_moved = true;
  r.view_moved_at = s.f.clock.now();
  const int64_t scrolled = *r.ladder_anchor;
  s.f.clock.advance(std::chrono::seconds(59));
  s.frame();
  EXPECT_EQ(r.ladder_anchor, scrolled);
  EXPECT_EQ(r.ladder_scroll, 7);
  s.f.clock.advance(std::chrono::seconds(1));
  s.frame();
  EXPECT_FALSE(r.view_moved);
  EXPECT_EQ(r.ladder_scroll, 0);  // the transient state went with the old anchor
  EXPECT_EQ(s.ask_below_top(100.01), static_cast<int64_t>(s.count().fit / 2));
}

TEST(DomLadder, AutoCentreFollowsTheAskButHoldsForAScroll) {
  LadderScene s(true, 60);
  s.ask_at(100.01);
  s.frame();
  const int64_t first = *s.anchor();
  s.ask_at(100.05);  // in view, yet followed
  s.frame();
  EXPECT_EQ(*s.anchor(), first + 4);
  panels::dom::DomPanelView& r = s.f.app->dom_views.panels.at(1);
  r.view_moved = true;
  r.view_moved_at = s.f.clock.now();
  s.ask_at(100.09);
  s.frame();
  EXPECT_EQ(*s.anchor(), first + 4);
  s.f.clock.advance(std::chrono::seconds(60));
  s.frame();
  EXPECT_EQ(*s.anchor(), first + 8);
}

}  // namespace
}  // namespace korvid::ui::app
