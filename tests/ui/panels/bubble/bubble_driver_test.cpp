/*
 * Runs the frame driver over a fake market and counts how often it builds, then checks the panel's
 * view-state helpers without the driver. Each frame() call works on the same runtime, so the
 * cached model, anchor row, raised signals and print marker carry over, and the order of frames
 * within a test is part of what it checks. The fake key decides when a model is rebuilt; last
 * price and prints take effect without a rebuild.
 */
#include "korvid/ui/panels/bubble/bubble_driver.h"

#include <gtest/gtest.h>

namespace korvid::ui::panels::bubble {
namespace {

// With these defaults the centre lies on row 100.0 / 0.5 = 200. A change to rows or flags reaches
// the model only through a build, so a test has to bump version or force a build some other way.
struct FakeMarket {
  double tick = 0.5;
  std::optional<double> centre = 100.0;
  std::vector<BubblePrint> prints;
  std::optional<double> last;
  int version = 0;  // bumps the view key
  std::vector<std::uint8_t> levels, icebergs;
  std::size_t rows = 5;
};
struct FakeModel {
  std::vector<BubbleRow> rows;
  std::vector<std::uint8_t> levels, icebergs;
  std::int64_t first_row = 0, last_row = 0;
  std::optional<std::uint64_t> reference_time;
  std::int32_t row_shift = 0;
};
struct FakeKey {
  int version = 0;
  std::int32_t g = 0;
  friend bool operator==(const FakeKey&, const FakeKey&) = default;
};
struct FakeBuilder {
  using Market = FakeMarket;
  using Model = FakeModel;
  using Key = FakeKey;
  int builds = 0;
  std::optional<double> centre_price(const FakeMarket& m, bool) { return m.centre; }
  double tick(const FakeMarket& m) { return m.tick; }
  std::vector<BubblePrint> prints(const FakeMarket& m) { return m.prints; }
  std::optional<double> last_price(const FakeMarket& m) { return m.last; }
  // Two things make a new key: the version, and the row offset the driver passes in, stored in g.
  FakeKey view_key(const FakeMarket& m, const ViewInputs& in) { return {m.version, in.row_offset}; }
  FakeModel build(const FakeMarket& m, const ViewInputs& in) {
    ++builds;
    FakeModel out;
    for (std::size_t i = 0; i < m.rows; ++i) out.rows.push_back({100.0 + static_cast<double>(i), 1, 2});
    out.levels = m.levels;
    out.icebergs = m.icebergs;
    // Row numbers grow with price, so first_row, the top one, is the larger. The offset moves both
    // ends alike and the span stays five rows.
    out.first_row = 200 + 2 + in.row_offset;  // rows 198..202 around the centre (100 / 0.5)
    out.last_row = 200 - 2 + in.row_offset;
    out.reference_time = in.now;
    return out;
  }
};

using Runtime = BubbleRuntimeOf<FakeModel, FakeKey>;

struct BubbleDriver : ::testing::Test {
  FakeBuilder b;
  Runtime rt;
  settings::BubbleDomSettings s;
  FakeMarket market;
  const FakeModel* frame(const FakeMarket* m, std::string_view sym = "BTCUSDT", std::uint64_t now = 1000) {
    return bubble_dom_frame_model(rt, b, m, sym, s, 1, 50, now, 3);
  }
  // In these tests kinds 0 to 2 come from level and iceberg flags, 3 from crossed signal levels
  // and 4 from big prints.
  std::size_t signals_of(std::uint8_t kind) const {
    return static_cast<std::size_t>(
        std::count_if(rt.signals.begin(), rt.signals.end(), [&](const BubbleSignal& x) { return x.kind == kind; }));
  }
};

TEST_F(BubbleDriver, BuildsOnKeyChangesAndEmptiesAfter121FramesWithoutMarket) {
  ASSERT_NE(frame(&market), nullptr);
  frame(&market);
  EXPECT_EQ(b.builds, 1);  // same key: the cached model
  EXPECT_EQ(rt.anchor_row, 200);
  market.version = 1;
  frame(&market);
  EXPECT_EQ(b.builds, 2);

  // A new model without rows never replaces one with rows.
  market.version = 2;
  market.rows = 0;
  EXPECT_EQ(frame(&market)->rows.size(), 5u);

  for (int i = 0; i < 120; ++i) frame(nullptr);
  ASSERT_NE(rt.model, std::nullopt);  // 120 frames: still there
  frame(nullptr);
  EXPECT_EQ(rt.model, std::nullopt);
  EXPECT_EQ(rt.frames_without_market, 121u);
  market.rows = 5;
  // One frame with a market is enough to put the count back to 0.
  frame(&market);
  EXPECT_EQ(rt.frames_without_market, 0u);
}

TEST_F(BubbleDriver, CentringFollowsTheMidOnlyWhenItLeavesTheRows) {
  frame(&market);
  market.centre = 100.5;  // row 201: inside 198..202
  frame(&market);
  EXPECT_EQ(rt.anchor_row, 200);
  market.centre = 101.5;  // row 203: above the first row
  frame(&market);
  EXPECT_EQ(rt.anchor_row, 203);
  // The pointer over the panel holds the anchor; the user's scroll adds to it.
  rt.pointer_over = true;
  rt.manual_row_scroll = 2;
  market.centre = 110.0;
  market.version = 5;
  frame(&market);
  // 110.0 is row 220, far outside the rows, yet the anchor holds. The scroll of 2 is not written
  // into it either, or it would read 205.
  EXPECT_EQ(rt.anchor_row, 203);
  // Four frames, four builds, though the version changed only before the last: the row offset also
  // moves with the centre, even while the anchor stays at 200.
  EXPECT_EQ(b.builds, 4);
  // A tick of 0 counts 1000 units a row.
  Runtime other;
  FakeMarket flat = market;
  flat.tick = 0;
  flat.centre = 1.0;
  bubble_dom_frame_model(other, b, &flat, "X", s, 0, 50, 1000, 3);
  // 1.0 landing on row 100 makes a row 0.01 of price, so one unit is 0.00001.
  EXPECT_EQ(other.anchor_row, 100);
}

TEST_F(BubbleDriver, SymbolChangeResetsAndFlagsRaiseAgain) {
  market.levels = {0, 1, 2, 0, 0};
  market.icebergs = {0, 0, 0, 1, 0};
  frame(&market);
  EXPECT_EQ(signals_of(0), 1u);
  EXPECT_EQ(signals_of(1), 1u);
  EXPECT_EQ(signals_of(2), 1u);
  frame(&market);
  EXPECT_EQ(rt.signals.size(), 3u);  // kept levels raise nothing

  rt.signal_levels = {101.0, 102.0};
  frame(&market, "ETHUSDT");  // a new instrument: everything starts over
  EXPECT_TRUE(rt.signal_levels.empty());
  EXPECT_EQ(rt.signals.size(), 3u);  // the same flags raised anew after the reset
  // Version and centre are unchanged, so the second build comes from the reset dropping the cached
  // model.
  EXPECT_EQ(b.builds, 2);

  rt.signal_levels = {100.0, 101.0, 102.0};
  market.last = 100.0;
  // The first known last price raises nothing, not even on the level equal to it; it only becomes
  // the old price for the next frame.
  frame(&market, "ETHUSDT");
  market.last = 102.0;
  frame(&market, "ETHUSDT");
  ASSERT_EQ(signals_of(3), 2u);
  EXPECT_EQ(rt.signals[rt.signals.size() - 2].price, 101.0);  // ascending; the old price raises nothing
  EXPECT_EQ(rt.signals.back().price, 102.0);
}

TEST_F(BubbleDriver, BigTicksOncePerPrintAndTheNewest64) {
  s.print_big_qty = 10;
  // The second print is recent enough, but its quantity of 5 is under 10, which leaves only the
  // third.
  market.prints = {{700, 0, 99, 50}, {900, 5, 100, 5}, {950, 1, 101, 20}};  // 700 is before 1000 - 180
  frame(&market);
  ASSERT_EQ(signals_of(4), 1u);
  EXPECT_EQ(rt.signals.back().price, 101);
  frame(&market);
  EXPECT_EQ(signals_of(4), 1u);  // nothing newer than the marker
  // Same second as the marker, so the second field decides: 2 comes after 1.
  market.prints.push_back({950, 2, 102, 70});
  frame(&market);
  EXPECT_EQ(signals_of(4), 2u);

  // A quantity of exactly 10 still counts as big. With the two earlier signals this makes 102, so
  // the oldest 38 go: those two and prices 200 to 235.
  for (int i = 0; i < 100; ++i) market.prints.push_back({960, static_cast<std::uint16_t>(i), 200.0 + i, 10});
  frame(&market);
  ASSERT_EQ(rt.signals.size(), 64u);
  EXPECT_EQ(rt.signals.back().price, 299);
  EXPECT_EQ(rt.signals.front().price, 236);

  s.print_big_qty = 0;
  const auto marker = rt.print_marker;
  market.prints.push_back({990, 0, 1, 1000});
  frame(&market);
  EXPECT_EQ(rt.print_marker->sec, marker->sec);  // not moved
}

TEST(BubbleView, ZonesRulerLevelsSelectionAndHover) {
  settings::BubbleDomSettings s;
  s.footprint_share = std::numeric_limits<float>::quiet_NaN();
  s.prints_share = 0.9f;
  s.ladder_share = 0.44f;
  s.price_share = 0.05f;
  // NaN falls back to 0.42, 0.9 is cut to 0.8, 0.44 passes and 0.05 is raised to 0.25.
  EXPECT_EQ(bubble_zone_shares(s), (ZoneShares{0.42f, 0.8f, 0.44f, 0.25f}));
  // 0.44 + 0.02 would be 0.46, so the step stops at the 0.45 limit; below, 0.42 - 1 stops at 0.12.
  // An infinite step changes nothing.
  EXPECT_FLOAT_EQ(bubble_zone_step(1, false, 0.02f, s).ladder, 0.45f);
  EXPECT_FLOAT_EQ(bubble_zone_step(0, true, -1.0f, s).footprint, 0.12f);
  EXPECT_EQ(bubble_zone_step(1, true, std::numeric_limits<float>::infinity(), s), bubble_zone_shares(s));

  BubbleViewState v;

  using R = BubbleRuler::State;
  EXPECT_EQ(bubble_ruler_point(v, 100), R::Off);
  EXPECT_EQ(v.ruler.state, R::Off);
  v.ruler.state = R::Armed;
  // The first point leaves the state at Armed; only awaiting_second_point shows that it was taken.
  // The second point moves the state to First, and a NaN after that is ignored.
  EXPECT_EQ(bubble_ruler_point(v, 100), R::Armed);
  EXPECT_TRUE(v.awaiting_second_point);
  EXPECT_EQ(bubble_ruler_point(v, 105), R::First);
  EXPECT_TRUE(v.ruler.second_set);
  EXPECT_FALSE(v.awaiting_second_point);
  EXPECT_EQ(bubble_ruler_point(v, std::numeric_limits<double>::quiet_NaN()), R::First);
  EXPECT_FALSE(v.awaiting_second_point);
  bubble_ruler_point(v, 110);  // a third point starts again
  EXPECT_EQ(v.ruler.first, 110);
  EXPECT_FALSE(v.ruler.second_set);

  v.level_mode = true;
  EXPECT_TRUE(bubble_signal_level_toggle(v, 101));
  EXPECT_TRUE(bubble_signal_level_toggle(v, 100));
  EXPECT_FALSE(v.level_mode);
  EXPECT_EQ(v.signal_levels, (std::vector<double>{100, 101}));
  // Levels match within a small tolerance, so this removes 100 instead of adding a near duplicate.
  EXPECT_TRUE(bubble_signal_level_toggle(v, 100 + 1e-10));
  EXPECT_EQ(v.signal_levels, (std::vector<double>{101}));
  EXPECT_FALSE(bubble_signal_level_toggle(v, std::numeric_limits<double>::infinity()));

  BubbleViewState sel;
  EXPECT_FALSE(bubble_cell_select_step(sel, 1, 0, 0, 9));
  ASSERT_TRUE(runtime_set_hover_key(sel, {2, 4, 0, 1}));
  EXPECT_FALSE(runtime_set_hover_key(sel, {2, 4, 0, 1}));
  // Without a selection the step starts at the hovered cell: 2 - 5 stops at 0, and the 4 is kept.
  // The result is true only if the selection changed.
  EXPECT_TRUE(bubble_cell_select_step(sel, -5, 10, 3, 9));
  EXPECT_EQ(sel.cell_selection, std::make_pair(uint64_t{0}, uint64_t{4}));  // from the hovered cell
  EXPECT_FALSE(bubble_cell_select_step(sel, -1, 10, 3, 9));                 // already there
  EXPECT_TRUE(bubble_cell_select_step(sel, 20, 10, 3, 9));
  EXPECT_EQ(sel.cell_selection->first, 9u);
  EXPECT_TRUE(runtime_set_hover_key(sel, {}));
  EXPECT_FALSE(runtime_set_hover_key(sel, {7, 7, 7, 255}));  // nothing hovered either way
}

}  // namespace
}  // namespace korvid::ui::panels::bubble
