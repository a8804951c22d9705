/*
 * Builds a journal view from three fills, draws the panel and looks in the queued text for the way
 * each quantity was written.
 */
#include "korvid/ui/panels/journal/draw.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../support.h"
#include "korvid/util/civil_date.h"

namespace korvid::ui::panels::journal {
namespace {

using panels::testing::factory_theme;
using panels::testing::fresh_text;
using panels::testing::run_with;

// The table's quantity column: whole quantities as integers, others in shortest decimal form,
// an unusable one as a dash (never "NaN").
TEST(JournalDraw, QuantityCells) {
  // All three fills fall within seconds of noon on 5 March 2024, inside the month the view shows;
  // outside it they would give no rows to draw.
  const uint64_t noon = static_cast<uint64_t>(days_from_civil(2024, 3, 5) * 86400 + 12 * 3600);
  std::vector<JournalEntry> es(3);
  const double qty[] = {7777, 0.125, std::numeric_limits<double>::quiet_NaN()};
  for (size_t i = 0; i < es.size(); ++i) {
    es[i].ts = noon + i;
    es[i].account = "A";
    es[i].symbol = "S";
    es[i].qty = qty[i];
  }
  JournalView v;
  v.year = 2024;
  v.month = 3;
  journal_build_view(v, es, {1, 2, 3});
  ASSERT_TRUE(v.computed);

  const UiMetrics m = factory_theme();
  render::TextContext& text = fresh_text();
  // The area is well above the smallest size the journal layout accepts, so the table is really
  // laid out and a missing text cannot come from a panel too small to draw.
  DrawList list;
  list.reset(1200, 900);
  const Rect content{0, 0, 1200, 900};
  draw_journal_panel(v, content, journal_fit(content.w, m), m, -1, -1, list, text);
  EXPECT_NE(run_with(text.queues, "7777"), nullptr);
  EXPECT_NE(run_with(text.queues, "0.125"), nullptr);
  EXPECT_EQ(run_with(text.queues, "NaN"), nullptr);
  EXPECT_NE(run_with(text.queues, "—"), nullptr);
}

}  // namespace
}  // namespace korvid::ui::panels::journal
