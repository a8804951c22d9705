// The journal view: month pass, rows, calendar, focus week, filters, the day toggle and grid,
// the layout's size limits and the hit test on it.
#include "korvid/ui/panels/journal/model.h"

#include <gtest/gtest.h>

#include "korvid/ui/panels/journal/layout.h"
#include "korvid/util/civil_date.h"

namespace korvid::ui::panels::journal {
namespace {

using core::trading::OrderSide;

// Seconds since 1970 in UTC. The default of noon keeps a fill well away from both day borders.
uint64_t at(int y, unsigned m, unsigned d, int h = 12) {
  return static_cast<uint64_t>(days_from_civil(y, m, d) * 86400 + h * 3600);
}
// The defaults describe a Buy on account A without a fee, so a test spells out only the fields it
// is about.
JournalEntry fill(uint64_t ts, double realized, double fee = 0, const char* account = "A", const char* symbol = "S",
                  OrderSide side = OrderSide::Buy) {
  JournalEntry e;
  e.ts = ts;
  e.realized = realized;
  e.fee = fee;
  e.account = account;
  e.symbol = symbol;
  e.side = side;
  return e;
}
JournalView view(int y, unsigned m) {
  JournalView v;
  v.year = y;
  v.month = m;
  return v;
}

TEST(JournalView, MonthRowsCalendarAndFocusWeek) {
  // The February fill lies outside the viewed month: it counts in the total of 5 entries but not
  // among the 4 rows.
  const std::vector<JournalEntry> es = {fill(at(2024, 2, 28), 0), fill(at(2024, 3, 4), 10, 1),
                                        fill(at(2024, 3, 5), -4, 1, "B"), fill(at(2024, 3, 5, 13), 0, 1),
                                        fill(at(2024, 3, 20), 3)};
  JournalView v = view(2024, 3);
  journal_build_view(v, es, {1, 2, 3});
  ASSERT_TRUE(v.computed);
  const JournalComputed& c = *v.computed;
  ASSERT_EQ(c.rows.size(), 4u);
  EXPECT_EQ(c.rows.front().ts, at(2024, 3, 20));  // newest first
  EXPECT_EQ(c.calendar.size(), 3u);
  // The 5th nets (-4 - 1) + (0 - 1) = -6. Its second fill realized nothing, so it lowers the net
  // by its fee but is not counted as a loss.
  EXPECT_EQ(c.calendar.at(5).count, 2u);
  EXPECT_DOUBLE_EQ(c.calendar.at(5).net, -6);
  EXPECT_EQ(c.calendar.at(5).losses, 1u);
  EXPECT_EQ(c.accounts, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(c.total_entries, 5u);
  // Focus: the last day with fills (20th); its week is Monday 18 .. Sunday 24.
  EXPECT_EQ(c.week_range, (std::pair<uint32_t, uint32_t>{18, 24}));
  EXPECT_DOUBLE_EQ(c.week_totals->net, 3);
  EXPECT_EQ(c.month_stats.trades, 4u);
  // Closed trades are those with a realized result: 10, -4 and 3, but not the 0.
  EXPECT_EQ(c.month_stats.closed, 3u);
  EXPECT_DOUBLE_EQ(c.month_stats.net, 10 - 4 + 3 - 3);
  // Days are ranked by net after fees: the 4th has 9, the 20th has 3 and the 5th has -6.
  EXPECT_EQ(c.month_stats.best_day->first, "2024-03-04");
  EXPECT_EQ(c.month_stats.worst_day->first, "2024-03-05");

  // A selected day without fills: no rows, no focus cell, the week's other days still summed.
  journal_toggle_day(v, 6);
  // The stamp is the same as before, yet the view is built again because the selected day is part
  // of the build key.
  journal_build_view(v, es, {1, 2, 3});
  EXPECT_TRUE(v.computed->rows.empty());
  EXPECT_FALSE(v.computed->focus_cell);
  EXPECT_EQ(v.computed->week_range, (std::pair<uint32_t, uint32_t>{4, 10}));
  EXPECT_DOUBLE_EQ(v.computed->week_totals->net, 9 - 5 - 1);

  // An empty month: nothing, no focus.
  JournalView e = view(2024, 4);
  journal_build_view(e, es, {1, 2, 3});
  EXPECT_TRUE(e.computed->rows.empty());
  EXPECT_FALSE(e.computed->week_range);
  EXPECT_FALSE(e.computed->month_stats.best_day);
  EXPECT_EQ(e.computed->accounts.size(), 2u);  // the lists ignore the month
}

TEST(JournalView, FiltersAndTheBuildKey) {
  struct Case {
    const char* name;
    JournalFilter f;
    JournalEntry e;
    bool pass;
  };
  // The third field, the symbol, is left unset. For the side, 1 means sell; for the result, 0
  // means profit and 1 means loss.
  const auto f = [](std::optional<std::string> day, std::optional<std::string> account, uint8_t side, uint8_t result) {
    return JournalFilter{std::move(day), std::move(account), std::nullopt, side, result};
  };
  const Case cases[] = {
      {"any", f(std::nullopt, std::nullopt, kAny, kAny), fill(1, 0), true},
      {"account", f(std::nullopt, "B", kAny, kAny), fill(1, 1), false},
      {"sell only", f(std::nullopt, std::nullopt, 1, kAny), fill(1, 1), false},
      {"profit needs realized", f(std::nullopt, std::nullopt, kAny, 0), fill(1, 0, -1), false},
      {"loss needs realized", f(std::nullopt, std::nullopt, kAny, 1), fill(1, 0, -1), false},
      {"profit above the fee", f(std::nullopt, std::nullopt, kAny, 0), fill(1, 2, 1), true},
      {"loss below the fee", f(std::nullopt, std::nullopt, kAny, 1), fill(1, 1, 2), true},
      {"day", f("1970-01-01", std::nullopt, kAny, kAny), fill(1, 0), true},
  };

  // A result filter first needs a non-zero realized amount and then looks at it net of the fee: 0
  // with a fee of -1 nets +1 but is no profit, and 1 with a fee of 2 is a loss.
  for (const Case& c : cases) EXPECT_EQ(journal_entry_matches(c.f, c.e), c.pass) << c.name;

  JournalView v = view(2024, 3);
  std::vector<JournalEntry> es = {fill(at(2024, 3, 4), 1)};
  journal_build_view(v, es, {1, 1, 1});
  // The view does not notice a changed list by itself. The caller has to change the stamp, and one
  // differing part is enough, as the third build shows.
  es.push_back(fill(at(2024, 3, 5), 1));
  journal_build_view(v, es, {1, 1, 1});  // the same stamp: kept
  EXPECT_EQ(v.computed->rows.size(), 1u);
  journal_build_view(v, es, {1, 2, 1});
  EXPECT_EQ(v.computed->rows.size(), 2u);
  v.row_scroll = 10;
  v.side_filter = 1;
  // The filter belongs to the key, so the same stamp still leads to a new build. No Buy passes the
  // sell filter, and the old scroll of 10 must not outlive the rows it pointed into.
  journal_build_view(v, es, {1, 2, 1});
  EXPECT_EQ(v.row_scroll, 0u);
}

TEST(JournalView, ToggleGridAndNextChoice) {
  JournalView v = view(2024, 4);
  v.row_scroll = 3;
  // April has 30 days, so 31 and 0 are ignored, and the scroll position stays as well.
  journal_toggle_day(v, 31);
  journal_toggle_day(v, 0);
  EXPECT_FALSE(v.selected_day);
  EXPECT_EQ(v.row_scroll, 3u);
  journal_toggle_day(v, 7);
  EXPECT_EQ(v.selected_day, "2024-04-07");
  journal_toggle_day(v, 7);
  EXPECT_FALSE(v.selected_day);
  // Weeks start on Monday and the grid holds whole weeks. February 2021 starts on a Monday and
  // fills exactly 4; December 2024 has 6 empty cells before the 1st, and 6 + 31 = 37 is padded to
  // 42.
  EXPECT_EQ(journal_month_grid(view(2021, 2)).size(), 28u);
  const auto dec = journal_month_grid(view(2024, 12));  // starts on a Sunday, 31 days
  EXPECT_EQ(dec.size(), 42u);
  EXPECT_FALSE(dec[5]);
  EXPECT_EQ(dec[6], 1u);
  const std::vector<std::string> list = {"a", "b"};
  // The choice cycles from no filter through the list and back to no filter; a value that is no
  // longer in the list also leads back to none.
  EXPECT_EQ(journal_next_choice(std::nullopt, list), "a");
  EXPECT_EQ(journal_next_choice("a", list), "b");
  EXPECT_FALSE(journal_next_choice("b", list));
  EXPECT_FALSE(journal_next_choice("x", list));
}

TEST(JournalView, LayoutLimitsFitAndHits) {
  render::UiMetrics m{};
  m.font_size_normal = 13;
  m.font_size_small = 11;
  const auto cells = journal_month_grid(view(2024, 3));
  // The smallest accepted area is 544 x 404; one pixel less in either direction gives no layout.
  EXPECT_FALSE(journal_layout({0, 0, 543, 600}, cells, journal_fit(543, m)));
  EXPECT_FALSE(journal_layout({0, 0, 800, 403}, cells, journal_fit(800, m)));
  ASSERT_TRUE(journal_layout({0, 0, 544, 404}, cells, journal_fit(544, m)));
  // At the narrowest width the font shrinks to about 11.69 from the normal 13; at 700 the scale is
  // already back at 1.
  EXPECT_NEAR(journal_fit(544, m).font, 528 / 45.180477, 1e-3);
  EXPECT_FLOAT_EQ(journal_fit(700, m).scale, 1);
  // The origin is not zero, so the hits below also show that the layout and the hit test share the
  // same absolute coordinates.
  const auto l = *journal_layout({10, 20, 800, 600}, cells, journal_fit(800, m));
  const auto centre = [](const render::Rect& r) { return std::pair{r.x + r.w / 2, r.y + r.h / 2}; };
  auto [ex, ey] = centre(l.exportb);
  EXPECT_EQ(journal_hit_test(l, ex, ey)->kind, JournalHit::Kind::Export);
  // March 2024 starts on a Friday: cell 4 is the 1st; cell 0 is empty.
  auto [dx, dy] = centre(l.cell_rects[4]);
  EXPECT_EQ(journal_hit_test(l, dx, dy), (JournalHit{JournalHit::Kind::Day, 1}));
  auto [bx, by] = centre(l.cell_rects[0]);
  EXPECT_FALSE(journal_hit_test(l, bx, by));
  // The gap between two cells is not a hit.
  EXPECT_FALSE(journal_hit_test(l, l.cell_rects[4].x + l.cell_rects[4].w + 1, dy));
  EXPECT_EQ(journal_hit_text({JournalHit::Kind::Day, 15}), "Day(15)");
}

}  // namespace
}  // namespace korvid::ui::panels::journal
