// The DOM ladder's rows: the row under the pointer, a price outside the rows in view, and the
// wheel's scroll held within the built rows.
#include "korvid/ui/panels/dom/ladder_rows.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/panels/dom/views.h"

namespace korvid::ui::panels::dom {
namespace {

TEST(DomLadder, HoveredRowUnderThePointer) {
  // Leaf (0, 28, 400, 600) with its header: content from 50, rows from 50 + 18 + 4 = 72.
  const render::Rect leaf{0, 28, 400, 600};
  struct Case {
    float px, py, bar, scroll;
    bool header_hidden;
    std::optional<uint64_t> row;
  } cases[] = {
      {100, 100, 0, 0, false, 1},                   // trunc(28 / 18)
      {100, 100, 0, 40, false, 3},                  // plus floor(40 / 18)
      {100, 60, 0, 0, false, std::nullopt},         // the column-header band
      {100, 40, 0, 0, false, std::nullopt},         // the panel's header
      {400, 100, 0, 0, false, 1},                   // the right edge still counts
      {401, 100, 0, 0, false, std::nullopt},
      {100, 620, 16, 0, false, std::nullopt},       // on the clear bar
      {100, 620, 0, 0, false, 30},
      {100, 60, 0, 0, true, 0},                     // no header: rows from 28 + 22 = 50
      {-1, -1, 0, 0, false, std::nullopt},          // no pointer
  };
  settings::ColumnConfig bid;
  bid.kind = settings::DomColumnKind::Bid;
  bid.width = 60;
  for (const Case& c : cases) {
    model::PanelState p;
    p.id = 7;
    p.kind = model::PanelKind::Dom;
    p.header_hidden = c.header_hidden;
    settings::DomPanelSettings own;
    own.dom.columns.assign(3, bid);  // they fit at 13 px: rows of 18
    own.dom.show_clear_bar = c.bar > 0;
    p.dom_settings = own;
    DomViews views;
    if (c.scroll != 0) views[p.id].ladder_scroll = c.scroll;
    EXPECT_EQ(dom_frame_hovered_row(views, p, leaf, settings::Settings{}, c.px, c.py), c.row)
        << c.px << "," << c.py << " bar " << c.bar << " scroll " << c.scroll;
  }
}

TEST(DomLadder, PriceOutOfViewAroundTheAnchor) {
  DomPanelView r;
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 100.0, 0.01, 18, 10, 50));  // no anchor
  r.ladder_anchor = 10000 - 50 + 5 + 1;  // 10 rows, 50 levels: the price 100.00 (row 10000) 5 below the top
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 100.00, 0.01, 18, 10, 50));
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 100.05, 0.01, 18, 10, 50));  // the top row
  EXPECT_TRUE(dom_price_out_of_view(&r, 1, 100.06, 0.01, 18, 10, 50));
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 99.96, 0.01, 18, 10, 50));   // the bottom row
  EXPECT_TRUE(dom_price_out_of_view(&r, 1, 99.95, 0.01, 18, 10, 50));
  r.ladder_scroll = 36;  // two rows scrolled: the view moved two rows down
  EXPECT_TRUE(dom_price_out_of_view(&r, 1, 100.04, 0.01, 18, 10, 50));
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 99.94, 0.01, 18, 10, 50));
  EXPECT_FALSE(dom_price_out_of_view(&r, 1, 100.0, 0.01, 0, 10, 50));  // no row height
  EXPECT_EQ(ladder_price_row(100.0, 0.01, 5), 2000);
  EXPECT_EQ(ladder_price_row(100.0, 0, 1), 10000);  // no step: 1000 key units a row, as 0.01
}

TEST(LadderScroll, KeepsThePositionInsideTheRows) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    float offset;
    std::int64_t index;
    float b;
    std::uint64_t total, visible;
    LadderScroll want;
  } cases[] = {
      {1300, 5, 18, 100, 30, {2, 1246}},  // largest offset 1260: three rows back
      {-20, 5, 18, 100, 30, {7, 16}},     // two rows forward
      {1260, 5, 18, 100, 30, {5, 1260}},  // exactly the largest offset stays
      {100, 5, 0, 100, 30, {5, 0}},       // no row extent
      {100, 5, 18, 0, 30, {5, 0}},        // no rows
      {100, 5, -1, 100, 30, {5, 0}},
      {100, 5, std::nanf(""), 100, 30, {5, 0}},
      {std::nanf(""), 5, 18, 100, 30, {5, 0}},  // a broken offset never reaches the ladder
      {inf, 5, 18, 100, 30, {5, 0}},
      {-inf, 5, 18, 100, 30, {5, 0}},
      {5000, 2, 18, 100, 30, {0, 1260}},   // would pass the first row: top at the largest offset
      {5000, -3, 18, 100, 30, {-3, 1260}},  // a negative index is kept
      {40, 9, 18, 10, 30, {7, 4}},         // fewer rows than fit: largest offset 0, then one row on
      // Far outside: counted, not walked, and the index saturates.
      {-3e38f, 0, 1e-30f, 100, 30, {max, 0}},
      {-1e9f, max - 1, 18, 100, 30, {max, 0}},
  };
  for (const Case& c : cases) {
    LadderScroll got = ladder_scroll_normalize(c.offset, c.index, c.b, c.total, c.visible);
    EXPECT_EQ(got.index, c.want.index) << c.offset << " " << c.index;
    if (c.want.index != max) {
      EXPECT_NEAR(got.offset, c.want.offset, 1e-3) << c.offset << " " << c.index;
    }
    EXPECT_TRUE(std::isfinite(got.offset) && got.offset >= 0) << got.offset;
  }
}

}  // namespace
}  // namespace korvid::ui::panels::dom
