// The columns-add dialog over the clock's exchanges: the 74 rows, the layout and its hits, the
// wheel, the primary label and the exchange toggle that keeps the clock's last exchange.
#include <gtest/gtest.h>

#include "korvid/ui/dialogs/columns_add/model.h"

namespace korvid::ui::dialogs::columns_add {
namespace {

ColumnsAddState exchanges_state() {
  ColumnsAddState s;
  s.mode = ColumnsAddMode::Exchanges;
  s.target_kind = kClockKind;
  return s;
}

size_t row_of(const std::vector<ColumnsAddRow>& rows, std::string_view id) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return i;
  return rows.size();
}

TEST(ColumnsAdd, ExchangeRowsAndTitle) {
  const auto rows = columns_add_rows(exchanges_state());
  ASSERT_EQ(rows.size(), 74u);
  EXPECT_EQ(rows[0].title, "Европа");
  EXPECT_EQ(rows[0].flag, 1);
  EXPECT_EQ(rows[21].title, "Северная Америка");
  size_t headers = 0;
  for (const auto& r : rows) headers += r.flag != 0;
  EXPECT_EQ(headers, 7u);
  EXPECT_EQ(columns_add_title(ColumnsAddMode::Exchanges, kClockKind), "Биржи: Часы");
  EXPECT_EQ(columns_add_title(ColumnsAddMode::Columns, 0), "Колонки: DOM");
  EXPECT_EQ(columns_add_rows(ColumnsAddState{}).size(), 12u);  // the DOM column catalogue
}

TEST(ColumnsAdd, LayoutHitsAndWheel) {
  ColumnsAddState s = exchanges_state();
  const Rect narrow{0, 0, 200, 300};
  const ColumnsAddLayout n = columns_add_layout(narrow);
  EXPECT_FLOAT_EQ(n.list.w, 180);
  EXPECT_FLOAT_EQ(n.details.w, 1);
  // A list 100 px high shows four rows; the first row stops where the last can be reached.
  const Rect c{0, 0, 560, 100 + 36 + 20};
  const ColumnsAddLayout l = columns_add_layout(c);
  EXPECT_EQ(l.visible, 4u);
  s.first_row = 500;
  EXPECT_EQ(columns_add_first(s, l, 74), 70u);
  s.first_row = 0;
  EXPECT_EQ(columns_add_hit(s, c, 74, l.list.x + 5, l.list.y + 22 * 2 + 3), (ColumnsAddHit{HitKind::SelectEntry, 2}));
  EXPECT_EQ(columns_add_hit(s, c, 74, l.add.x + 5, l.add.y + 5).kind, HitKind::Add);
  EXPECT_EQ(columns_add_hit(s, c, 74, l.cancel.x + 5, l.cancel.y + 5).kind, HitKind::Cancel);
  EXPECT_EQ(columns_add_hit(s, c, 74, 3, 50).kind, HitKind::Inside);  // left of the list's margin
  EXPECT_EQ(columns_add_hit(s, c, 74, -3, 50).kind, HitKind::Outside);
  EXPECT_EQ(hit_text({HitKind::SelectEntry, 3}), "SelectEntry(3)");
  // 74 rows, 10 visible: 0, 3, ..., 63, 64 and it stops; no lines change nothing.
  std::vector<size_t> seen;
  for (int i = 0; i < 24; ++i) {
    columns_add_wheel_step(s, -1, 74, 10);
    seen.push_back(s.first_row);
  }
  EXPECT_EQ(seen[20], 63u);
  EXPECT_EQ(seen[21], 64u);
  EXPECT_EQ(seen[23], 64u);
  columns_add_wheel_step(s, 0, 74, 10);
  EXPECT_EQ(s.first_row, 64u);
  columns_add_wheel_step(s, 1, 74, 10);
  EXPECT_EQ(s.first_row, 61u);
}

// A list that shrank below the rows the dialog shows (a column added elsewhere, a smaller
// window) keeps its first row at 0: "count - visible" saturates instead of wrapping.
TEST(SettingsWindowOps, ColumnsAddFirstRowOnAShrunkList) {
  ColumnsAddState s = exchanges_state();
  const Rect c{0, 0, 560, 100 + 36 + 20};  // four rows shown
  const ColumnsAddLayout l = columns_add_layout(c);
  ASSERT_EQ(l.visible, 4u);
  s.first_row = 70;  // scrolled down on the long list
  for (size_t count : {0u, 1u, 2u, 4u}) {
    EXPECT_EQ(columns_add_first(s, l, count), 0u) << count << " rows";
    const auto first = columns_add_hit(s, c, count, l.list.x + 5, l.list.y + 3);
    EXPECT_EQ(first, count ? (ColumnsAddHit{HitKind::SelectEntry, 0}) : (ColumnsAddHit{HitKind::Inside, 0})) << count;
    EXPECT_EQ(columns_add_hit(s, c, count, l.list.x + 5, l.list.y + 22 * 3 + 3).kind,
              count == 4 ? HitKind::SelectEntry : HitKind::Inside) << count;
  }
  for (float lines : {-1.0f, 1.0f}) {
    s.first_row = 0;
    columns_add_wheel_step(s, lines, 2, 4);
    EXPECT_EQ(s.first_row, 0u) << lines;
  }
}

TEST(ColumnsAdd, PrimaryLabelAndToggle) {
  ColumnsAddState s = exchanges_state();
  const auto rows = columns_add_rows(s);
  settings::ClockSettings clock;
  const auto moex = columns_add_exchange("MOEX");
  const auto nasdaq = columns_add_exchange("Nasdaq");
  ASSERT_TRUE(moex && nasdaq);
  clock.exchanges = {*moex};
  EXPECT_EQ(columns_add_primary_label(s, rows, clock), "Добавить");
  s.selected = row_of(rows, "MOEX");
  EXPECT_EQ(columns_add_primary_label(s, rows, clock), "Убрать");
  s.selected = row_of(rows, "Азия и Тихий океан");
  EXPECT_EQ(columns_add_primary_label(s, rows, clock), "Добавить");
  EXPECT_FALSE(columns_add_exchange("Азия и Тихий океан"));
  // The only exchange stays; another is appended, then removed.
  EXPECT_FALSE(clock_exchange_toggle(clock.exchanges, *moex));
  EXPECT_TRUE(clock_exchange_toggle(clock.exchanges, *nasdaq));
  EXPECT_EQ(clock.exchanges, (std::vector<settings::Exchange>{*moex, *nasdaq}));
  EXPECT_TRUE(clock_exchange_toggle(clock.exchanges, *moex));
  EXPECT_EQ(clock.exchanges, (std::vector<settings::Exchange>{*nasdaq}));
}

}  // namespace
}  // namespace korvid::ui::dialogs::columns_add
