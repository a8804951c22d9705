// Paging rules of the session history: the last-trades pages and the day-levels page step.
#include <gtest/gtest.h>

#include <map>

#include "korvid/adapters/binance/session_history.h"

namespace kb = korvid::adapters::binance;

namespace {
kb::AggTrade row(uint64_t id, uint64_t t, double p, double q, bool maker = false) {
  return {id, t, p, q, static_cast<uint8_t>(maker ? 1 : 0)};
}
}  // namespace

TEST(LastTrades, PagesBackOldestFirstWithoutRepeats) {
  const uint64_t t = 100'000'000;  // lower bound 64'000'000
  // Page ends -> rows (oldest first), as the exchange pages back by endTime.
  std::map<uint64_t, std::vector<kb::AggTrade>> pages = {
      {t, {row(20, 90'000'000, 10, 1), row(21, 95'000'000, 11, 2, true)}},
      // The boundary trade 20 comes again and is counted once.
      {90'000'000, {row(18, 63'000'000, 9, 1), row(19, 80'000'000, 9.5, 0.0001), row(20, 90'000'000, 10, 1)}},
  };
  std::vector<uint64_t> asked;
  kb::AggPageFetch fetch = [&](uint64_t end) -> korvid::Result<std::vector<kb::AggTrade>> {
    asked.push_back(end);
    return pages.count(end) ? pages[end] : std::vector<kb::AggTrade>{};
  };
  auto prints = kb::collect_last_trades(fetch, t, 3);
  ASSERT_TRUE(prints.ok());
  EXPECT_EQ(asked, (std::vector<uint64_t>{t, 90'000'000}));  // the second page reached below lower
  ASSERT_EQ(prints->size(), 2u);                             // 18 is below lower, 19 gives no units, 20 once
  EXPECT_EQ((*prints)[0], (korvid::core::TradePrint{90'000, 10, 1000, 1}));
  EXPECT_EQ((*prints)[1], (korvid::core::TradePrint{95'000, 11, 2000, 0}));
}

TEST(LastTrades, FailureDropsEverything) {
  int calls = 0;
  kb::AggPageFetch fetch = [&](uint64_t end) -> korvid::Result<std::vector<kb::AggTrade>> {
    if (++calls == 3) return korvid::Error("binance-throttle:0:5:u");
    return std::vector<kb::AggTrade>{row(100 - calls, end - 1000, 1, 1)};
  };
  auto prints = kb::collect_last_trades(fetch, 100'000'000, 0);
  ASSERT_FALSE(prints.ok());
  EXPECT_EQ(calls, 3);
}

TEST(DayLevels, RangeAndPageStep) {
  auto midnight = kb::day_levels_start(86'400'000 * 3);
  EXPECT_TRUE(midnight.complete);  // subscribed exactly at midnight: nothing to read
  auto s = kb::day_levels_start(86'400'000 * 3 + 5'000);
  EXPECT_EQ(s.from, 86'400'000u * 3);
  EXPECT_EQ(s.page_end, 86'400'000u * 3 + 4'999);
  EXPECT_FALSE(s.complete);

  const uint64_t d = s.from;
  auto keys = kb::day_levels_apply_page(s,
                                        {row(10, d + 100, 100.000001, 1), row(11, d + 200, 100.000004, 2, true),
                                         row(12, d - 1, 100, 5), row(13, d + 300, 101, 0.0001)},
                                        3);
  EXPECT_EQ(keys, (std::vector<uint64_t>{10'000'000}));  // both prices round to one key
  EXPECT_EQ(s.levels[10'000'000].total, 3000u);
  EXPECT_EQ(s.levels[10'000'000].sell, 2000u);
  EXPECT_EQ(s.levels[10'000'000].buy_count, 1u);
  EXPECT_EQ(s.trades, 2u);
  EXPECT_EQ(s.smallest_id, 10u);
  // The next page repeats id 10 at its boundary: not counted again.
  keys = kb::day_levels_apply_page(s, {row(9, d + 50, 99, 1), row(10, d + 100, 100.000001, 1)}, 3);
  EXPECT_EQ(keys, (std::vector<uint64_t>{9'900'000}));
  EXPECT_EQ(s.levels[10'000'000].total, 3000u);
  EXPECT_EQ(s.smallest_id, 9u);
}
