/*
 * Checks the path from a market's print ring to the rows of the tape. tape_aggregate_prints
 * filters the prints, cuts them to a period and joins close ones, giving its result oldest first.
 * build_tape_row_values makes rows newest first with their numbers and marks but no texts, and
 * tape_rows_fill_texts then writes the time, price and volume texts for a range of those rows. The
 * fill needs built rows and a time zone, so the cases pass a fixed zone to get the same texts on
 * any machine.
 */
#include <gtest/gtest.h>

#include "korvid/core/tape_rows.h"

#include "support/fixed_zone.h"

namespace korvid::core {
namespace {

using korvid::testing::fixed_offset_zone;

// Prints given as (seconds, millis, price, qty, side).
struct P {
  uint64_t t;
  uint16_t ms;
  double price;
  uint32_t qty;
  uint8_t side;
};

// The prints go in through the live path in the order given, so a case lists them oldest first.
MarketState market_with(std::initializer_list<P> prints) {
  MarketState m;
  m.symbol = "SiH5";
  for (const P& p : prints) market_push_print(m, p.t, p.ms, p.price, p.qty, p.side);
  return m;
}

// Joining, the quantity filter, separators and large marks are all off here, so a case turns on
// just what it checks. The columns keep their defaults, and the cases that set milliseconds do so
// on columns[0].
TapeSettings plain() {
  TapeSettings s;
  s.aggregate_enabled = false;
  s.min_qty_filter = 0;
  s.time_separator_enabled = false;
  s.large_trade_enabled = false;
  return s;
}

// The window is in milliseconds and is measured from the last print joined, not from the first. In
// the chain case 80 ms is too far from 0 but only 40 ms from the print at 40, so all three make
// one row of quantity 3.
TEST(TapeAggregate, JoinRules) {
  struct Case {
    const char* name;
    std::vector<P> prints;
    uint64_t window;
    std::vector<std::pair<uint64_t, uint32_t>> rows;  // (qty, trades), oldest first
  };
  const Case cases[] = {
      {"40 ms apart join", {{10, 0, 1.0, 1, 1}, {10, 40, 1.0, 2, 1}}, 50, {{3, 2}}},
      {"60 ms apart split", {{10, 0, 1.0, 1, 1}, {10, 60, 1.0, 2, 1}}, 50, {{1, 1}, {2, 1}}},
      {"sides never join", {{10, 0, 1.0, 1, 1}, {10, 0, 1.0, 2, 0}}, 50, {{1, 1}, {2, 1}}},
      {"chain from the last joined", {{10, 0, 1.0, 1, 1}, {10, 40, 1.0, 1, 1}, {10, 80, 1.0, 1, 1}}, 50, {{3, 3}}},
      {"other prices do not break",
       {{10, 0, 1.0, 1, 1}, {10, 10, 2.0, 5, 1}, {10, 20, 1.0, 1, 1}},
       50,
       {{2, 2}, {5, 1}}},
      {"across a second", {{10, 990, 1.0, 1, 1}, {11, 20, 1.0, 1, 1}}, 50, {{2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState m;
    for (const P& p : c.prints) market_push_print(m, p.t, p.ms, p.price, p.qty, p.side);
    TapeSettings s = plain();
    // The last argument asks for joining. It is enough on its own: plain() leaves
    // aggregate_enabled off and the rows still join.
    const auto rows = tape_aggregate_prints(m, s, c.window, true);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].qty, c.rows[i].first);
      EXPECT_EQ(rows[i].trades, c.rows[i].second);
    }
  }
}

// The row at price 1.0 adds up 1 + 4 = 5 over two trades and moves its milliseconds to 45. It
// still comes before the row at 1.5, printed at 40 ms, because a joined row keeps the place of its
// first print.
TEST(TapeAggregate, JoinedRowTakesTheLatestTime) {
  const MarketState m = market_with({{10, 0, 1.0, 1, 1}, {10, 40, 1.5, 7, 1}, {10, 45, 1.0, 4, 1}});
  const auto rows = tape_aggregate_prints(m, plain(), 50, true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TapePrint{10, 1.0, 5, 4, 2, 45, 1}));
}

// The mode decides whether the minimum of 10 is held against single prints or joined rows. Raw
// drops both prints of 6 before they can meet; Aggregated joins them to 12 first, which passes.
TEST(TapeAggregate, FilterModes) {
  const MarketState m = market_with({{10, 0, 1.0, 6, 1}, {10, 5, 1.0, 6, 1}, {10, 6, 2.0, 20, 0}});
  TapeSettings s = plain();
  s.min_qty_filter = 10;
  s.filter_mode = TapeFilterMode::Raw;
  auto rows = tape_aggregate_prints(m, s, 50, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].qty, 20u);
  s.filter_mode = TapeFilterMode::Aggregated;
  rows = tape_aggregate_prints(m, s, 50, true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].qty, 12u);
}

// The cut works on whole seconds, counted back from the newest print at 10.900. Period 0 keeps
// both prints of second 10. Period 1 keeps second 9 as well, including 9.500, which lies more than
// a second before the newest.
TEST(TapeAggregate, PeriodCutsByNewestPrint) {
  const MarketState m = market_with({{8, 0, 1.0, 1, 1}, {9, 500, 1.0, 1, 1}, {10, 0, 1.0, 1, 1}, {10, 900, 1.0, 1, 1}});
  TapeSettings s = plain();
  s.tape_period_sec = 0;
  EXPECT_EQ(tape_aggregate_prints(m, s, 0, false).size(), 2u);
  s.tape_period_sec = 1;
  EXPECT_EQ(tape_aggregate_prints(m, s, 0, false).size(), 3u);
  s.tape_period_sec = 100;  // cut-off below 0 counts as 0
  EXPECT_EQ(tape_aggregate_prints(m, s, 0, false).size(), 4u);
}

TEST(TapeTimeText, FixedZones) {
  const auto utc3 = fixed_offset_zone(3 * 3600);
  // 1700000000 = 2023-11-14 22:13:20 UTC.
  EXPECT_EQ(tape_time_text(1700000000, 7, false, *utc3), "01:13:20");
  // Milliseconds are padded to three digits, and values above 999 are held at 999 so that the text
  // keeps its width.
  EXPECT_EQ(tape_time_text(1700000000, 7, true, *utc3), "01:13:20.007");
  EXPECT_EQ(tape_time_text(1700000000, 1500, true, *utc3), "01:13:20.999");
  // Times are signed: -1 is the last second before the epoch.
  EXPECT_EQ(tape_time_text(-1, 0, false, *fixed_offset_zone(0)), "23:59:59");
}

// A time the zone cannot turn into a date gives question marks of the same width as a clock time,
// and the milliseconds are still appended.
TEST(TapeTimeText, SystemZoneOutsideTheDateRange) {
  EXPECT_EQ(tape_time_text(INT64_MAX, 0, false, system_local_zone()), "??:??:??");
  EXPECT_EQ(tape_time_text(INT64_MIN, 5, true, system_local_zone()), "??:??:??.005");
}

// Every row with its texts, as a tape showing all of them makes them.
TapeRows filled(const MarketState& m, const TapeSettings& s, const LocalZone& zone) {
  TapeRows r = build_tape_row_values(m, s);
  tape_rows_fill_texts(r, 0, r.rows.size(), zone);
  return r;
}

// The rows stand for seconds 61, 60 and 59. Volume is 10 + 40 + 60 = 110 and delta 10 - 40 + 60 =
// 30. The separator goes on the row whose 60-second slot differs from that of the next older row:
// 60 / 60 is 1 and 59 / 60 is 0.
TEST(TapeRowsBuild, RowsNewestFirstWithMarks) {
  MarketState m = market_with({{59, 0, 100.5, 10, 1}, {60, 0, 100.25, 40, 0}, {61, 0, 100.0, 60, 1}});
  m.price_precision = 3;
  m.qty_decimals = 1;
  TapeSettings s = plain();
  s.time_separator_enabled = true;
  s.time_separator_sec = 60;
  s.large_trade_enabled = true;
  s.large_trade_qty = 40;
  s.columns[0].show_milliseconds = true;
  const auto zone = fixed_offset_zone(0);
  const TapeRows r = filled(m, s, *zone);
  EXPECT_EQ(r.symbol, "SiH5");
  EXPECT_EQ(r.volume, 110u);
  EXPECT_EQ(r.delta, 30);
  EXPECT_EQ(r.max_qty, 60u);
  EXPECT_EQ(r.qty_decimals, 1);
  EXPECT_EQ(r.columns, s.columns);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].time_text, "00:01:01.000");
  EXPECT_EQ(r.rows[0].price_text, "100.000");
  EXPECT_EQ(r.rows[0].volume_text, "6.0");  // 60 in tenths
  EXPECT_FLOAT_EQ(r.rows[0].bar, 1.0f);
  EXPECT_TRUE(r.rows[0].large);
  EXPECT_FALSE(r.rows[0].separator);
  EXPECT_TRUE(r.rows[1].separator);  // first row after the minute boundary
  EXPECT_TRUE(r.rows[1].large);      // 40 >= 40
  EXPECT_FALSE(r.rows[2].large);
  EXPECT_FALSE(r.rows[2].separator);  // the oldest never
  EXPECT_EQ(r.rows[2].time_text.size(), 12u);
}

TEST(TapeRowsBuild, EmptyRingAndNoMillis) {
  TapeSettings s;
  const auto zone = fixed_offset_zone(0);
  const TapeRows empty = filled(MarketState{}, s, *zone);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.max_qty, 0u);
  s.columns.clear();  // no Time column: no milliseconds
  const TapeRows r = filled(market_with({{1, 500, 1.0, 0, 1}}), s, *zone);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].time_text, "00:00:01");
  // The only quantity is 0, so the largest is 0 too, and the bar must come out as 0 and not as 0 /
  // 0.
  EXPECT_EQ(r.rows[0].bar, 0.0f);
  EXPECT_EQ(r.rows[0].price_text, "1.00");
}

// Texts made once per run of equal neighbours still follow every print that differs.
TEST(TapeRowsBuild, NeighboursSharingSecondOrPrice) {
  // Each pair of neighbours shares something and differs in something else: the same second with
  // other milliseconds, the same milliseconds in another second, the same time at another price. A
  // text reused on too weak a match would show up here.
  const MarketState m = market_with({{5, 100, 10.5, 1, 1}, {5, 200, 10.5, 2, 0}, {5, 200, 10.25, 3, 1}, {6, 200, 10.25, 4, 0}});
  const auto zone = fixed_offset_zone(0);
  struct Case {
    bool millis;
    std::vector<std::string> times;  // newest first
  };
  for (const Case& c : {Case{true, {"00:00:06.200", "00:00:05.200", "00:00:05.200", "00:00:05.100"}},
                        Case{false, {"00:00:06", "00:00:05", "00:00:05", "00:00:05"}}}) {
    TapeSettings s = plain();
    s.columns[0].show_milliseconds = c.millis;
    const TapeRows r = filled(m, s, *zone);
    ASSERT_EQ(r.rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.rows[i].time_text, c.times[i]) << i << " millis " << c.millis;
    EXPECT_EQ(r.rows[0].price_text, "10.25");
    EXPECT_EQ(r.rows[1].price_text, "10.25");
    EXPECT_EQ(r.rows[2].price_text, "10.50");
    EXPECT_EQ(r.rows[3].price_text, "10.50");
  }
}

// Texts are made for the rows drawn only; rows drawn later get the texts a full fill gives them,
// a run of equal neighbours included across the earlier window's edge.
TEST(TapeRowsBuild, TextsOnlyForTheRowsAsked) {
  const MarketState m = market_with({{5, 0, 10.5, 1, 1}, {5, 0, 10.5, 2, 0}, {5, 0, 10.5, 3, 1}, {6, 0, 10.25, 4, 0}});
  const auto zone = fixed_offset_zone(0);
  const TapeSettings s = plain();
  const TapeRows all = filled(m, s, *zone);
  TapeRows r = build_tape_row_values(m, s);
  ASSERT_EQ(r.rows.size(), 4u);
  // The range is half open: rows 1 and 2 get texts, while rows 0 and 3 stay empty. Row 3 equals
  // row 2 in time and price, so the next fill meets a run that is already partly written.
  tape_rows_fill_texts(r, 1, 3, *zone);
  EXPECT_TRUE(r.rows[0].time_text.empty());
  EXPECT_TRUE(r.rows[3].price_text.empty());
  EXPECT_EQ(r.rows[1].time_text, "00:00:05");
  tape_rows_fill_texts(r, 0, 9, *zone);  // past the end: up to the last row
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.rows[i].time_text, all.rows[i].time_text) << i;
    EXPECT_EQ(r.rows[i].price_text, all.rows[i].price_text) << i;
    EXPECT_EQ(r.rows[i].volume_text, all.rows[i].volume_text) << i;
  }
  EXPECT_EQ(r.rows[0].price_text, "10.25");
  EXPECT_EQ(r.rows[3].volume_text, "1");
}

}  // namespace
}  // namespace korvid::core
