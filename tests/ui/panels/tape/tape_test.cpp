/*
 * Checks the tape first through its layout, cell and bar functions with hand-made input, then
 * through whole rendered frames. The frame tests feed prints into a market, render the panel and
 * look up the resulting texts and rectangles by content or colour. Panel data and row cache live
 * on between the frames of a test, so the order of frames matters: a later one is judged by what
 * an earlier one left. The text layer is one object for the whole program, which is why its queues
 * are emptied for a new fixture and between frames.
 */
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "korvid/ui/panels/tape/layout.h"
#include "korvid/ui/panels/tape/panel.h"
#include "ui/panels/support.h"
#include "support/fixed_zone.h"

namespace korvid::ui::panels::tape {
namespace {

using settings::TapeColumnKind;
using namespace testing;

// The 0.0f start value keeps the addition in float; an int 0 would truncate at each step.
float sum(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0f); }

TEST(TapeLayout, DefaultColumnsFitAndClip) {
  const settings::TapePanelSettings s;
  // The columns share the panel's width less 12 px. At font 13 they need about 258 px, so 288
  // leaves room: the font stays and the widths are stretched in proportion.
  const TapeLayout wide = tape_layout(300, s);
  EXPECT_FLOAT_EQ(wide.font, 13);
  EXPECT_NEAR(sum(wide.widths), 288, 1e-3);
  EXPECT_NEAR(wide.widths[0] / wide.widths[3], 72.44 / 48.96, 1e-3);

  const TapeLayout mid = tape_layout(230, s);
  // Too little room now: the columns need about 19.87 px per pixel of font, and 218 / 19.87 gives
  // 10.97. The row height shrinks by the same factor, 18 * 10.97 / 13 = 15.2.
  EXPECT_NEAR(mid.font, 218 / (kAdvance * 32 + 4 * 2.0 / 13), 1e-3);
  EXPECT_NEAR(mid.font, 10.97, 0.01);
  EXPECT_NEAR(sum(mid.widths), 218, 1e-3);
  EXPECT_NEAR(mid.row_height, 18 * mid.font / 13, 1e-4);

  // 138 px would ask for a font near 6.9, but shrinking stops at 9. The columns then take about
  // 179 px, more than the inner 141.7, and the list reports itself too wide.
  const TapeLayout narrow = tape_layout(150, s);
  EXPECT_FLOAT_EQ(narrow.font, 9);
  EXPECT_NEAR(sum(narrow.widths), 178.9, 0.1);
  const TapeListLayout body = tape_list_layout({0, 0, 150, 300}, narrow, 10, 0);
  EXPECT_NEAR(body.inner_w, 141.7, 0.05);
  EXPECT_TRUE(body.too_wide);

  // The floor of 9 does not lift a size configured below it: 88 / 19.87 gives a font of about 4.4.
  settings::TapePanelSettings small = s;
  small.style.font_size_normal = 8;
  EXPECT_NEAR(tape_layout(100, small).font, 88 / (kAdvance * 32 + 4 * 2.0 / 13), 1e-4);
}

TEST(TapeLayout, ZoomAndVisibleRows) {
  settings::TapePanelSettings s;
  s.tape.zoom = 2;
  const settings::TapePanelSettings z = tape_zoomed(s);
  EXPECT_FLOAT_EQ(z.style.font_size_normal, 26);
  EXPECT_FLOAT_EQ(z.style.font_size_small, 22);
  EXPECT_FLOAT_EQ(z.style.row_height, 36);
  // A NaN zoom leaves the style as it was; multiplied in, it would turn the sizes into NaN.
  s.tape.zoom = NAN;
  EXPECT_EQ(tape_zoomed(s).style, settings::TapePanelSettings{}.style);

  const TapeLayout l = tape_layout(400, settings::TapePanelSettings{});
  // A scroll of 10000 px is past the end and is held at the last page: 20 rows of 18 px take 360
  // of the 386 px, so rows 80 to 99 show, and end is one past the last.
  const TapeListLayout body = tape_list_layout({0, 0, 400, 386}, l, 100, 10000);
  EXPECT_EQ(body.visible, 20u);
  EXPECT_EQ(body.first, 80u);
  EXPECT_EQ(body.end, 100u);
}

// The texts come ready formatted, so the cell tests need no prints. Side 1 is a buy and 0 a sell;
// bar is the filled share of the full bar length, 0 to 1.
core::TapeRow row(uint32_t trades, float bar, uint8_t side) {
  core::TapeRow r;
  r.time_text = "12:00:00";
  r.price_text = "100.00";
  r.trades = trades;
  r.bar = bar;
  r.qty = 7;
  r.side = side;
  return r;
}

TEST(TapeCells, TextsAndColours) {
  settings::TapePanelSettings s;
  const core::TapeRows rows;
  auto col = [](TapeColumnKind k) {
    settings::TapeColumnConfig c;
    c.kind = k;
    return c;
  };
  EXPECT_EQ(tape_cell_text(row(1, 0, 1), rows, col(TapeColumnKind::Count), s).text, "");
  EXPECT_EQ(tape_cell_text(row(3, 0, 1), rows, col(TapeColumnKind::Count), s).text, "×3");
  // Price takes the colour of the side, Qty does not: the same sell row gives the sell colour for
  // one and the primary text colour for the other.
  EXPECT_EQ(tape_cell_text(row(1, 0, 1), rows, col(TapeColumnKind::Price), s), (TapeCell{"100.00", packed(s.colors.buy)}));
  EXPECT_EQ(tape_cell_text(row(1, 0, 0), rows, col(TapeColumnKind::Price), s).color, packed(s.colors.sell));
  EXPECT_EQ(tape_cell_text(row(1, 0, 0), rows, col(TapeColumnKind::Qty), s), (TapeCell{"7", packed(s.colors.text_primary)}));
  auto own = col(TapeColumnKind::Time);
  own.text_color = settings::rgba(1, 2, 3);
  EXPECT_EQ(tape_cell_text(row(1, 0, 0), rows, own, s).color, render::packed_rgba(1, 2, 3, 255));
}

TEST(TapeBars, AnchoredAtTheFirstPriceColumn) {
  settings::TapePanelSettings s;
  const TapeLayout l = tape_layout(300, s);
  const TapeListLayout body = tape_list_layout({0, 0, 300, 200}, l, 1, 0);
  const auto full = tape_row_bar(row(1, 1, 1), body, l, s);
  // Stops here if there is no bar, since the lines below dereference it.
  ASSERT_TRUE(full);
  EXPECT_FLOAT_EQ(full->x0, body.xs[1]);
  EXPECT_FLOAT_EQ(full->x1, body.left + body.inner_w);
  // Turned round, the bar grows leftwards from the Price column's right edge, xs[2]; a share of
  // 0.5 covers half the way to body.left.
  s.tape.bar_direction = settings::BarDirection::RightToLeft;
  const auto back = tape_row_bar(row(1, 0.5f, 1), body, l, s);
  EXPECT_FLOAT_EQ(back->x1, body.xs[2]);
  EXPECT_FLOAT_EQ(back->x0, body.xs[2] - 0.5f * (body.xs[2] - body.left));
  settings::TapePanelSettings two = s;
  two.tape.columns[0].kind = TapeColumnKind::Price;  // two Price columns: the first anchors
  // The copy took RightToLeft over from s, so the direction is set back before the left edge is
  // checked.
  two.tape.bar_direction = settings::BarDirection::LeftToRight;
  EXPECT_FLOAT_EQ(tape_row_bar(row(1, 1, 1), body, l, two)->x0, body.xs[0]);
  settings::TapePanelSettings none = s;
  // Without a Price column there is no anchor and so no bar. A share of 0 gives none either, even
  // with the column in place.
  none.tape.columns.erase(none.tape.columns.begin() + 1);
  EXPECT_FALSE(tape_row_bar(row(1, 1, 1), body, l, none));
  EXPECT_FALSE(tape_row_bar(row(1, 0, 1), body, l, s));
}

// State shared by the frames of one test. queues is an alias of text.queues, so text must be
// declared before it, and utc owns the zone that the frames receive as a raw pointer.
struct TapeFixture : ::testing::Test {
  settings::TapePanelSettings s;
  UiMetrics theme = factory_theme();
  core::MarketState m = book_market();
  TapePanelData data;
  TapeRowCache cache{64};
  DrawList list;
  render::TextContext& text = fresh_text();
  TextQueues& queues = text.queues;
  TextMeasure measure;
  std::shared_ptr<const core::LocalZone> utc = korvid::testing::fixed_offset_zone(0);

  // Six prints from 100.00 to 100.05 with quantities 1 to 6, sell and buy in turn, so the newest
  // is a buy of 6. Aggregation and separators are off to keep one row per print.
  TapeFixture() {
    s.tape.aggregate_enabled = false;
    s.tape.time_separator_enabled = false;
    for (int i = 0; i < 6; ++i) core::market_push_print(m, 1700000000 + i, 0, 100.0 + 0.01 * i, 1 + i, i % 2);
  }
  // Clears the list and the queues first, so lookups see this frame alone. Pointers got from
  // run_with before the call must not be used after it.
  TapeFrameResult frame(core::MarketSource source = core::MarketSource::BinanceFutures, float scroll = 0) {
    list.reset(800, 600);
    queues = {};
    const TapePanelFrame f{"BTCUSDT", source, {0, 0, 300, 200}, s, &m, scroll, theme, utc.get()};
    return tape_panel_render(f, data, cache, list, PanelText{text, measure});
  }
};

TEST_F(TapeFixture, RowsNewestFirstWithBandsAndLargeFills) {
  s.tape.alternate_background = settings::rgba(9, 9, 9, 40);
  // The threshold is inclusive: of the quantities 1 to 6, just the newest print reaches it.
  s.tape.large_trade_qty = 6;
  frame();
  const auto* newest = run_with(queues, "100.05");
  ASSERT_NE(newest, nullptr);
  // Large (qty 6 of 6): over its buy-coloured fill the price is written in the quantity colour.
  EXPECT_EQ(newest->color, packed(s.colors.text_primary));
  EXPECT_EQ(run_with(queues, "100.04")->color, packed(s.colors.sell));
  EXPECT_EQ(run_with(queues, "100.03")->color, packed(s.colors.buy));  // side 1, not large
  EXPECT_LT(newest->y, run_with(queues, "100.04")->y);
  // Every text of the large row, the time too, is written in that colour: no grey on the fill.
  size_t in_row = 0;
  // A distance under 3 px picks out the texts of one row, as rows are 18 px apart at this width.
  for (const auto& r : queues.main)
    if (std::abs(r.y - newest->y) < 3 && r.color != packed(s.colors.text_primary)) ADD_FAILURE() << r.text;
    else if (std::abs(r.y - newest->y) < 3) ++in_row;
  EXPECT_GE(in_row, 3u);  // time, price, size
  EXPECT_EQ(rects_of(list, render::packed_rgba(9, 9, 9, 40)).size(), 3u);  // rows 0, 2, 4
  EXPECT_EQ(rects_of(list, with_alpha(packed(s.colors.buy), s.tape.large_trade_alpha)).size(), 1u);
  // The three buy prints, i = 1, 3 and 5, still push their bars at alpha 0, the large one
  // included.
  s.tape.bar_alpha = 0;
  frame();
  EXPECT_EQ(rects_of(list, with_alpha(packed(s.colors.bar_buy), 0)).size(), 3u);  // pushed, but invisible
}

TEST_F(TapeFixture, CacheKeyHoldsTheMarket) {
  EXPECT_TRUE(frame().rebuilt);
  EXPECT_FALSE(frame().rebuilt);
  EXPECT_TRUE(frame(core::MarketSource::BinanceSpot).rebuilt);  // same symbol and revision, other market
  // Going back finds the first market's rows still cached; the frame of the other market did not
  // push them out.
  EXPECT_FALSE(frame(core::MarketSource::BinanceFutures).rebuilt);
  s.tape.zoom = 1.5f;
  EXPECT_TRUE(frame().rebuilt);
  core::market_push_print(m, 1700000010, 0, 100.2, 1, 1);
  EXPECT_TRUE(frame().rebuilt);
  // A book diff leaves the prints as they were; the live flag shows in the rows.
  const uint64_t before = m.revision;
  core::market_apply_partial_book(m, {{100.1, 3}}, {{100.3, 2}}, 1700000011);
  // Without a raised revision the next check would prove nothing about book changes.
  ASSERT_GT(m.revision, before);
  EXPECT_FALSE(frame().rebuilt);
  // Set directly, so the revision stays the same and the flag alone has to cause the rebuild.
  m.live = !m.live;
  EXPECT_TRUE(frame().rebuilt);
}

// The rows' area goes to the renderer with the content's origin: new prints on top move it down
// by as many rows, a scroll of the list by the rows scrolled, rows not found again leave it.
TEST_F(TapeFixture, RowsAreaMovesWithThePrintsPushedOnTop) {
  // Brings the list to 26 rows, taller than the panel, so that a scroll by one row is not cut back
  // to 0.
  for (int i = 0; i < 20; ++i) core::market_push_print(m, 1700000100 + i, 0, 101.0 + 0.01 * i, 1 + i % 5, i % 2);
  const TapeLayout L = frame().layout;
  ASSERT_EQ(list.scrolls.size(), 1u);
  const float R = L.row_height;
  const render::ScrollArea first = list.scrolls[0];
  EXPECT_GT(first.area.y1 - first.area.y0, 4 * R);
  struct Step {
    const char* what;
    int prints;          // new prints on top
    float scroll;        // the list's pixel scroll
    bool flood;          // more new prints than a frame is looked through for
    float rows_moved;    // the origin's move, in rows
  };
  // The steps build on each other, and scroll is a position, not a change: a print while scrolled
  // keeps R and moves the origin by the print alone. After the first six steps the origin stands 4
  // rows below its start.
  const Step steps[] = {
      {"nothing new", 0, 0, false, 0},      {"two prints", 2, 0, false, 2}, {"one print", 1, 0, false, 1},
      {"scrolled a row", 0, R, false, -1},  {"a print while scrolled", 1, R, false, 1},
      {"back to the top", 0, 0, false, 1},  {"a flood of prints", 0, 0, true, 0},
  };
  float origin = first.origin;
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.flood)
      for (int i = 0; i < 80; ++i) core::market_push_print(m, 1700001000 + i, 0, 200.0 + 0.01 * i, 7, 1);
    for (int i = 0; i < st.prints; ++i, ++n) core::market_push_print(m, 1700000200 + n, 0, 102.0 + 0.01 * n, 3, 1);
    frame(core::MarketSource::BinanceFutures, st.scroll);
    ASSERT_EQ(list.scrolls.size(), 1u);
    EXPECT_FLOAT_EQ(list.scrolls[0].origin, origin + st.rows_moved * R);
    origin = list.scrolls[0].origin;
    // The area itself stays put; the origin alone carries the movement.
    EXPECT_EQ(list.scrolls[0].area, first.area);
  }
}

// A market that had data and went silent: the titles' row carries the warning mark (the rows
// stay), gone again once the market is live; a market that never had data shows none.
TEST_F(TapeFixture, SilentMarketMarksTheTitlesRow) {
  const struct {
    const char* what;
    bool live;
    uint64_t last_event;
    bool mark;
  } cases[] = {{"live", true, 100, false}, {"went silent", false, 100, true}, {"never had data", false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.live = c.live;
    m.last_event_time = c.last_event;
    frame();
    const render::TextRun* mark = run_with(queues, kTapeStaleText);
    EXPECT_EQ(mark != nullptr, c.mark);
    EXPECT_EQ(run_with(queues, "Price") == nullptr, c.mark);  // the mark takes the titles' place
    EXPECT_NE(run_with(queues, "100.05"), nullptr);
    if (mark != nullptr) {
      // The same rectangle, settings and row count as the frame, to learn where the rows begin;
      // the mark has to end above them.
      const TapeListLayout body = tape_list_layout({0, 0, 300, 200}, tape_layout(300, s), 6, 0);
      EXPECT_LE(mark->y + mark->size, body.rows_top);
      EXPECT_EQ(mark->color, theme.warning);
      EXPECT_FALSE(rects_of(list, theme.warning).empty());  // the line under it
    }
  }
}

// Header cells at the top padding, one per column: aligned by the text layer's width, muted
// unless the column has its own colour, filled when it has a fill, clipped to the cell and, when
// the columns are too wide, to the inner band.
TEST_F(TapeFixture, HeaderCells) {
  const settings::Rgba own = settings::rgba(200, 10, 10, 255), fill = settings::rgba(1, 2, 3, 255);
  auto& cols = s.tape.columns;
  cols[1].text_align = settings::TextAlign::Right;
  cols[1].header_text_color = own;
  cols[1].header_background = fill;
  cols[2].header = "Объём";
  struct Case {
    std::string_view title;
    settings::TextAlign align;
    PackedRgba color;
  };
  // In column order. Column 1 has its alignment and colour set above, the others show the
  // defaults.
  const Case cases[] = {{"Time", settings::TextAlign::Left, theme.text_muted},
                        {"Price", settings::TextAlign::Right, packed(own)},
                        {"Объём", settings::TextAlign::Left, theme.text_muted},
                        {"×", settings::TextAlign::Center, theme.text_muted}};
  // 300 px holds the columns, 150 px does not. The frame is built by hand because frame() has a
  // fixed width.
  for (float width : {300.0f, 150.0f}) {
    SCOPED_TRACE(width);
    list.reset(800, 600);
    queues = {};
    const TapePanelFrame f{"BTCUSDT", core::MarketSource::BinanceFutures, {0, 0, width, 200}, s, &m, 0, theme,
                           utc.get()};
    const TapeLayout L = tape_panel_render(f, data, cache, list, PanelText{text, measure}).layout;
    const TapeListLayout body = tape_list_layout(f.content, L, 6, 0);
    EXPECT_EQ(body.too_wide, width < 200);
    ASSERT_GE(queues.main.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const Case& c = cases[i];
      // The titles are pushed before the row texts, so the first four runs are the header in
      // column order.
      const render::TextRun& r = queues.main[i];
      SCOPED_TRACE(std::string(c.title));
      EXPECT_EQ(r.text, c.title);
      const float tw = render::text_width_cached(text, c.title, L.small_font);
      const float x = c.align == settings::TextAlign::Left    ? body.xs[i] + 4
                      : c.align == settings::TextAlign::Right ? body.xs[i] + L.widths[i] - tw - 4
                                                              : body.xs[i] + (L.widths[i] - tw) / 2;
      EXPECT_FLOAT_EQ(r.x, x);
      EXPECT_FLOAT_EQ(r.y, body.header_top);
      EXPECT_FLOAT_EQ(r.size, L.small_font);
      EXPECT_FALSE(r.monospace);
      EXPECT_EQ(r.color, c.color);
      ClipRect clip{body.xs[i], body.header_top, body.xs[i] + L.widths[i], body.header_top + L.header_height};
      if (body.too_wide) {
        clip.x0 = std::max(clip.x0, body.left);
        // The outer max keeps x1 from falling below x0: a column wholly right of the band gets an
        // empty clip, not an inverted one.
        clip.x1 = std::max(clip.x0, std::min(clip.x1, body.left + body.inner_w));
      }
      EXPECT_EQ(r.clip, clip);
    }
    const auto fills = rects_of(list, packed(fill));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].size[1], L.header_height);
  }
}

TEST_F(TapeFixture, Placeholders) {
  // No symbol asks the user to choose an instrument; a symbol without a market yet shows the
  // loading text.
  const TapePanelFrame none{"", core::MarketSource::Quik, {0, 0, 300, 200}, s, nullptr, 0, theme, utc.get()};
  tape_panel_render(none, data, cache, list, PanelText{text, measure});
  EXPECT_NE(run_with(queues, "Выберите инструмент"), nullptr);
  queues = {};
  const TapePanelFrame waiting{"ETHUSDT", core::MarketSource::Quik, {0, 0, 300, 200}, s, nullptr, 0, theme, utc.get()};
  tape_panel_render(waiting, data, cache, list, PanelText{text, measure});
  EXPECT_NE(run_with(queues, std::string(kLoadingText)), nullptr);
}

}  // namespace
}  // namespace korvid::ui::panels::tape
