/*
 * Checks that the sink posts each snapshot of footprint bars as a message of its own, untouched by
 * later changes to the caller's bars, and that a call after the receiver is gone returns quietly.
 */
#include "korvid/ui/app/history_handoff.h"

#include <gtest/gtest.h>

namespace korvid::ui::app {
namespace {

core::FootprintBar bar(uint64_t time, std::vector<core::FootprintCell> cells) {
  core::FootprintBar b;
  b.time = time;
  b.cells = std::move(cells);
  return b;
}

TEST(FootprintPartial, SendsOwnCopiesInOrderAndOutlivesItsReceiver) {
  auto [tx, rx] = rt::channel<HistoryResult>(SIZE_MAX);
  SeriesKey key{"binance:futures", "", 60};
  FootprintPartialSink sink(tx, key);
  std::vector<core::FootprintBar> bars = {bar(60, {{100, 1, 2, 1, 1}}), bar(120, {})};
  // An empty snapshot is a message too, hence three messages for the three calls.
  sink({});
  sink(bars);
  bars[0].cells[0].buy = 99;  // the builder changes its bars after the call
  sink(bars);

  std::vector<FootprintPartial> got;
  while (auto m = rx.try_recv()) got.push_back(std::get<FootprintPartial>(m->payload));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].bars.empty());
  for (const auto& p : got) {
    EXPECT_EQ(p.key, key);
    EXPECT_FALSE(p.until);
  }
  ASSERT_EQ(got[1].bars.size(), 2u);
  // Still 1 although the caller wrote 99 before this message was read: the sink copied the bars.
  EXPECT_EQ(got[1].bars[0].cells[0].buy, 1u);
  EXPECT_TRUE(got[1].bars[1].cells.empty());
  EXPECT_EQ(got[2].bars[0].cells[0].buy, 99u);

  { auto gone = std::move(rx); }
  sink(bars);  // nobody listens: returns, sends nothing
}

}  // namespace
}  // namespace korvid::ui::app
