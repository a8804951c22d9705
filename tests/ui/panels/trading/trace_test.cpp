// The layout trace of the trading panel: its text, one line per key, and the draw's switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "korvid/ui/panels/trading/trace.h"
#include "support/log_capture.h"

namespace tl = korvid::ui::panels::trading;

// A default layout traces as zero rectangles, so just the fields set here stand out and tie each
// key to its member: order_buttons[1][1] appears as take_sell and confirm_mode_button as
// one_click. Coordinates come out rounded to the nearest whole number, 10.4 as 10 and 20.6 as 21.
TEST(LayoutTrace, TextNamesEveryControlThenTheOrderRows) {
  tl::TradingPanelLayout l;
  l.volume_field = {10.4f, 20.6f, 100, 18};
  l.order_buttons[1][1] = {1, 1, 2, 2};
  l.confirm_mode_button = {7, 8, 9, 10};
  l.order_rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  const std::string t = tl::layout_trace_text(l);
  EXPECT_EQ(t.rfind("volume_field=10,21,100,18 volume_minus=0,0,0,0 ", 0), 0u) << t;
  EXPECT_NE(t.find(" take_buy=0,0,0,0 take_sell=1,1,2,2 passive_buy="), std::string::npos) << t;
  EXPECT_NE(t.find(" amend_selected=0,0,0,0 one_click=7,8,9,10 order_row0=1,2,3,4 order_row1=5,6,7,8"),
            std::string::npos) << t;
  EXPECT_EQ(t.substr(t.size() - 18), "order_row1=5,6,7,8");
  l.order_rows.clear();
  const std::string bare = tl::layout_trace_text(l);
  EXPECT_EQ(bare.substr(bare.size() - 19), " one_click=7,8,9,10");  // no rows: it ends after one_click
}

// The key alone decides whether a line is written: the layout stays the same throughout, yet 1001
// logs again after 1000 was refused a second time.
TEST(LayoutTrace, OnceAKeyAndOnlyWithTheVariable) {
  korvid::testing::LogCapture log;
  tl::TradingPanelLayout l;
  EXPECT_TRUE(tl::layout_trace_emit(l, 1000));
  EXPECT_FALSE(tl::layout_trace_emit(l, 1000));
  EXPECT_TRUE(tl::layout_trace_emit(l, 1001));
  EXPECT_EQ(log.count("layout trace: volume_field=0,0,0,0 "), 2u);

  unsetenv("ZELK_LAYOUT_TRACE");
  EXPECT_FALSE(tl::layout_trace_on_draw(l));
  setenv("ZELK_LAYOUT_TRACE", "", 1);  // an empty value traces too
  // Read before both draws, so if the clock still shows this second afterwards, both fell within
  // it. If it has moved on, either answer for the second draw is accepted and the count below
  // follows it.
  const std::time_t second = std::time(nullptr);
  EXPECT_TRUE(tl::layout_trace_on_draw(l));
  const bool again = tl::layout_trace_on_draw(l);
  if (std::time(nullptr) == second) {
    EXPECT_FALSE(again);  // the same second: one line
  }
  unsetenv("ZELK_LAYOUT_TRACE");
  EXPECT_EQ(log.count("layout trace: "), again ? 4u : 3u);
}
