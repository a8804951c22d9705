#include "korvid/ui/panels/dom/ladder.h"

#include <limits>

#include <gtest/gtest.h>

#include "korvid/core/market.h"

namespace korvid::ui::panels::dom {
namespace {

TEST(SplitGaps, LadderAnchorIsSigned) {
  core::MarketState m;
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 0);  // no asks
  EXPECT_EQ(ladder_center_anchor(1, nullptr, 100, 40), 0);
  m.tick_size = 0.01;
  m.partial_book.asks[10'000'000] = 1;  // 100.00: row 10000 of 0.01
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 20 - 99 + 10000);
  EXPECT_EQ(ladder_center_anchor(10, &m, 100, 40), 20 - 99 + 1000);
  // A ladder of more levels than the best ask's row goes below 0.
  m.partial_book.asks.clear();
  m.partial_book.asks[5'000] = 1;  // 0.05
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 10), 5 - 99 + 5);
  EXPECT_LT(ladder_center_anchor(1, &m, 100, 10), 0);
  m.tick_size = 0;  // no step: 1000 units
  EXPECT_EQ(ladder_center_anchor(1, &m, 1, 0), 5);
  // Beyond the signed range it saturates instead of wrapping round.
  EXPECT_EQ(ladder_center_anchor(1, &m, UINT64_MAX, 0), std::numeric_limits<int64_t>::min());
}

TEST(SplitGaps, LadderCentresOnTheFullBookWithoutAPartialOne) {
  core::MarketState m;
  m.tick_size = 0.01;
  m.full_book.asks[10'000'000] = 1;
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 0);  // no snapshot yet: not usable
  m.snapshot_update_id = 7;
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 20 - 99 + 10000);
  m.book_gap = true;
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 0);
  m.book_gap = false;
  m.partial_book.asks[20'000'000] = 1;  // the partial book wins
  EXPECT_EQ(ladder_center_anchor(1, &m, 100, 40), 20 - 99 + 20000);
}

}  // namespace
}  // namespace korvid::ui::panels::dom
