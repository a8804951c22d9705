/*
 * Checks the price ladder from its geometry up to whole frames: zoomed sizes, column widths,
 * visible rows, cell texts, bars, header, clear bar and order bands. Most tests call one function
 * with a hand-made layout or hand-made rows, so expected pixels can be worked out on paper. The
 * fixture tests draw a complete panel through dom_panel_render and read back the queued texts and
 * rectangles. The fixture's market, settings, panel data and row cache live through a whole test,
 * so whether a frame rebuilds its rows depends on the frames drawn before it.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "korvid/ui/panels/dom/clear_bar.h"
#include "korvid/ui/panels/dom/header.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/common/dom_row.h"
#include "korvid/ui/panels/common/order_bands.h"
#include "korvid/ui/panels/text_measure.h"
#include "ui/panels/support.h"

namespace korvid::ui::panels::dom {
namespace {

using settings::ColumnConfig;
using settings::DomColumnKind;
using namespace testing;

// Sets just the kind and the width; a test that needs more, such as an alignment or a bar, changes
// the returned config before use.
ColumnConfig column(DomColumnKind kind, float width) {
  ColumnConfig c;
  c.kind = kind;
  c.width = width;
  return c;
}

TEST(DomLayout, ZoomScalesTheFrameSizesOnly) {
  struct Case {
    float zoom, font, small, row;
  };
  // At zoom 1 the sizes are 13, 11 and 18. A zoom of 1.00005 or NaN counts as 1, and 5.0 gives the
  // same sizes as 2.0. At 0.3 plain products would be 3.9, 3.3 and 5.4, but the sizes stop at 7, 6
  // and 10.
  for (const Case& c : {Case{1.00005f, 13, 11, 18}, Case{0.3f, 7, 6, 10}, Case{5.0f, 26, 22, 36},
                        Case{NAN, 13, 11, 18}, Case{2.0f, 26, 22, 36}}) {
    settings::DomPanelSettings s;
    s.dom.zoom = c.zoom;
    const settings::PanelStyle st = common::dom_zoomed_style(s);
    EXPECT_FLOAT_EQ(st.font_size_normal, c.font) << c.zoom;
    EXPECT_FLOAT_EQ(st.font_size_small, c.small) << c.zoom;
    EXPECT_FLOAT_EQ(st.row_height, c.row) << c.zoom;
  }
}

TEST(DomLayout, ColumnCharactersFromWidths) {
  // Width in characters: 80.3 on Price is automatic (8), 81 gives floor(79 / 7.8267) = 10, a Note
  // of 150 and a Marked of 20 are automatic (12 and 1). Widths are proportional to
  // characters x advance + 2/13 whatever the stretch.
  const std::vector<ColumnConfig> cols{column(DomColumnKind::Price, 80.3f), column(DomColumnKind::Price, 81),
                                       column(DomColumnKind::Note, 150), column(DomColumnKind::Marked, 20),
                                       column(DomColumnKind::Price, 80)};
  const common::DomColumnWidths w = common::dom_column_widths(2000, 13, cols);
  ASSERT_EQ(w.widths.size(), 5u);
  // Width per unit of font size for 8 characters. The 2 px of padding belong to font 13, so as
  // 2/13 they scale along with the text.
  const double unit = 8 * kAdvance + 2.0 / 13.0;
  const double chars[] = {8, 10, 12, 1, 8};
  // Dividing by the last column, an automatic one of 8 characters, cancels the common stretch, so
  // the check holds for any panel width that leaves the proportions alone.
  for (size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(w.widths[i] / w.widths[4], (chars[i] * kAdvance + 2.0 / 13.0) / unit, 1e-5) << i;
}

TEST(DomLayout, FittedFontStretchAndClip) {
  const std::vector<ColumnConfig> three(3, column(DomColumnKind::Bid, 60));
  const common::DomColumnWidths wide = common::dom_column_widths(500, 13, three);
  EXPECT_FLOAT_EQ(wide.font, 13);
  // The columns are stretched to fill the width less 6 px at each side: 500 - 12 = 488.
  EXPECT_NEAR(wide.widths[0] + wide.widths[1] + wide.widths[2], 488, 1e-3);

  const std::vector<ColumnConfig> seven(7, column(DomColumnKind::Bid, 60));
  // Seven columns would need a font of about 2.5 to fit in 88 px. From a base of 13 the fitting
  // stops at 9, and the columns overflow instead.
  EXPECT_FLOAT_EQ(common::dom_column_widths(100, 13, seven).font, 9);
  // With a base of 8, already under that limit, the font does shrink to the full fit: 88 / (7 x
  // 4.97), about 2.53.
  const float shrunk = common::dom_column_widths(100, 8, seven).font;
  EXPECT_LT(shrunk, 9);
  EXPECT_NEAR(shrunk, 88 / (7 * (8 * kAdvance + 2.0 / 13.0)), 1e-4);
  EXPECT_TRUE(common::dom_column_widths(100, 13, {}).widths.empty());

  settings::DomPanelSettings s;
  s.dom.columns = seven;
  const common::DomLadderLayout l = common::dom_ladder_layout({0, 0, 100, 300}, s, 0);
  // At font 9 the seven columns take about 313 px where 88 are in view, so the layout asks for
  // clipping to the visible strip. Three columns in 500 px fit and need none.
  EXPECT_TRUE(l.clip);
  EXPECT_FLOAT_EQ(l.clip_x0, l.first_x);
  EXPECT_FLOAT_EQ(l.clip_x1, l.first_x + l.visible_w);
  s.dom.columns = three;
  EXPECT_FALSE(common::dom_ladder_layout({0, 0, 500, 300}, s, 0).clip);
}

TEST(DomLayout, VisibleRangeFollowsTheScroll) {
  settings::DomPanelSettings s;
  s.dom.columns = std::vector<ColumnConfig>(3, column(DomColumnKind::Bid, 60));
  s.dom.max_levels = 100;
  // F 13, s 1, R 18: rows from y 22, visible height 300 - 26 - 16 = 258, 15 rows.
  const common::DomLadderLayout l = common::dom_ladder_layout({0, 0, 500, 300}, s, 180);
  EXPECT_FLOAT_EQ(l.rows_top, 22);
  // A scroll of 180 px at 18 px a row hides 10 rows. 258 / 18 is 14.3, rounded up to 15 so that
  // the partly visible last row counts, and end is one past the last row: 25.
  EXPECT_EQ(l.first, 10u);
  EXPECT_EQ(l.end, 25u);
  EXPECT_FLOAT_EQ(l.rows_bottom, 284);
  EXPECT_EQ(common::dom_row_under(l, 50, 10), std::nullopt);  // the column header
  // The y is 1 px into the third row on screen, index 2, and the 10 rows scrolled off are added:
  // 12.
  EXPECT_EQ(common::dom_row_at(l, 22 + 18 * 2 + 1), 12u);
  EXPECT_EQ(common::dom_row_under(l, 50, 22 + 18 * 2 + 1), 12u);
  EXPECT_EQ(common::dom_row_under(l, 500, 22 + 18 * 2 + 1), 12u);  // the right edge still counts
  EXPECT_EQ(common::dom_row_under(l, 50, 290), std::nullopt);      // the clear bar
  EXPECT_EQ(common::dom_row_under(l, 600, 100), std::nullopt);
  // A scroll far past the end stops at the row count, 100, so first cannot run beyond the rows.
  EXPECT_EQ(common::dom_ladder_layout({0, 0, 500, 300}, s, 1e9f).first, 100u);
}

// The one layout every reader of the ladder takes: its sizes, rows and columns follow the
// content rect and the settings, and its row count is `dom_row_count`'s.
TEST(DomLayout, LayoutFollowsSizesAndSettings) {
  const std::vector<ColumnConfig> three(3, column(DomColumnKind::Bid, 60));
  const std::vector<ColumnConfig> seven(7, column(DomColumnKind::Bid, 60));
  // The row height, the header and the side margin shrink with the fitted font, so the narrow case
  // scales 18, 22 and 6 by this factor.
  const float k = 9.0f / 13.0f;  // seven columns in 100 px fit at 9
  struct Case {
    const char* name;
    render::Rect content;
    float zoom, row_height;
    const std::vector<ColumnConfig>* columns;
    bool clear_bar;
    // The row count is the larger of this and the rows that fit. With max_levels 5 and no clear
    // bar, 274 / 18 gives 16 fitting rows, so n is 16; with 0 and 24-px rows, 258 / 24 gives 11.
    uint64_t max_levels;
    // Scrolling past the end gives first = end = n, an empty range, and a negative scroll counts
    // as 0. Zoomed, 100 / 36 is 2.8, so the first row is 2.
    float scroll;
    float font, row_h, rows_top, rows_bottom, first_x;
    // At least one row is said to fit even when there is no room: in a panel 20 px high
    // rows_bottom, 4, lies above rows_top, 22, and fit is still 1.
    uint64_t fit, n, first, end;
    bool clip;
  } cases[] = {
      {"plain", {0, 0, 500, 300}, 1, 18, &three, true, 50, 180, 13, 18, 22, 284, 6, 15, 50, 10, 25, false},
      {"no bar, few levels", {10, 40, 500, 300}, 1, 18, &three, false, 5, 0, 13, 18, 62, 340, 16, 16, 16, 0, 16, false},
      // Stretched to 500 - 12 px, wider than the 500 - 24 px in view.
      {"zoomed", {0, 0, 500, 300}, 2, 18, &three, true, 50, 100, 26, 36, 44, 284, 12, 7, 50, 2, 9, true},
      {"tall rows, scrolled past", {0, 0, 500, 300}, 1, 24, &three, true, 0, 1e9f, 13, 24, 22, 284, 6, 11, 11, 11, 11,
       false},
      {"narrow", {0, 0, 100, 300}, 1, 18, &seven, true, 50, 0, 9, 18 * k, 22 * k, 284, 6 * k, 22, 50, 0, 22, true},
      {"no row height, scrolled up", {0, 0, 500, 300}, 1, 0, &three, true, 50, -50, 13, 18, 22, 284, 6, 15, 50, 0, 15,
       false},
      {"no room", {0, 0, 500, 20}, 1, 18, &three, true, 50, 0, 13, 18, 22, 4, 6, 1, 50, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::DomPanelSettings s;
    s.dom.zoom = c.zoom;
    s.style.row_height = c.row_height;
    s.dom.columns = *c.columns;
    s.dom.show_clear_bar = c.clear_bar;
    s.dom.max_levels = c.max_levels;
    const common::DomLadderLayout l = common::dom_ladder_layout(c.content, s, c.scroll);
    EXPECT_NEAR(l.font, c.font, 1e-4);
    EXPECT_NEAR(l.row_h, c.row_h, 1e-4);
    EXPECT_NEAR(l.rows_top, c.rows_top, 1e-4);
    EXPECT_NEAR(l.rows_bottom, c.rows_bottom, 1e-4);
    EXPECT_NEAR(l.first_x, c.first_x, 1e-4);
    EXPECT_EQ(l.count.fit, c.fit);
    EXPECT_EQ(l.count.n, c.n);
    EXPECT_EQ(l.first, c.first);
    EXPECT_EQ(l.end, c.end);
    EXPECT_EQ(l.clip, c.clip);
    EXPECT_FLOAT_EQ(l.clear_bar_h, c.clear_bar ? common::kDomClearBarHeight : 0);
    // The columns lie edge to edge from the first column's x.
    ASSERT_EQ(l.xs.size(), c.columns->size());
    ASSERT_EQ(l.widths.size(), c.columns->size());
    for (size_t i = 1; i < l.xs.size(); ++i) EXPECT_NEAR(l.xs[i], l.xs[i - 1] + l.widths[i - 1], 1e-3) << i;
    // The row count and the metrics the panel's layout record keeps are the layout's.
    const common::DomRowCount count = common::dom_row_count(c.content, s);
    // These two functions take no scroll, so the count and the metrics must agree with the layout
    // at whatever position the case uses.
    EXPECT_EQ(count.fit, l.count.fit);
    EXPECT_EQ(count.n, l.count.n);
    const render::PanelLayoutMetrics m = common::dom_ladder_metrics(c.content.w, s);
    EXPECT_FLOAT_EQ(m.row_height, l.row_h);
    EXPECT_FLOAT_EQ(m.font, l.font);
  }
}

// A panel whose rows fit exactly 11 times: 500 x 240 with the clear bar (F 13, R 18).
struct DomFixture : ::testing::Test {
  settings::DomPanelSettings s;
  // Members are initialised in the order of declaration, so theme must stand before ctx, and text
  // before queues, which refer back to them.
  UiMetrics theme = factory_theme();
  core::MarketState m = book_market();
  DomPanelData data;
  DomRowCache cache{64};
  DrawList list;
  render::TextContext& text = fresh_text();
  // An alias into the text context, not a copy: assigning an empty value to it clears the texts
  // that the next frame will append to.
  TextQueues& queues = text.queues;
  TextMeasure measure;
  DomRenderContext ctx{theme};

  DomFixture() {
    s.dom.columns = {column(DomColumnKind::Bid, 60), column(DomColumnKind::Price, 80), column(DomColumnKind::Ask, 60)};
    // The same as the 11 rows that fit, so the ladder has nothing to scroll and row 10 is its last
    // one.
    s.dom.max_levels = 11;
    list.reset(800, 600);
  }
  // Draws one frame for panel 7. Without an anchor the ladder centres itself, and without a market
  // the fixture's own is used. Passing another symbol or source changes what the rows are cached
  // for, even when the market object stays the same.
  DomFrameResult frame(std::optional<int64_t> anchor = std::nullopt, const core::MarketState* market = nullptr,
                       std::string_view symbol = "BTCUSDT",
                       core::MarketSource source = core::MarketSource::BinanceFutures) {
    // Output of the previous frame is dropped first, so a text or rectangle found afterwards was
    // drawn by this frame. The panel data and the row cache are kept on purpose.
    list.reset(800, 600);
    queues = {};
    const DomPanelFrame f{7, symbol, 1, source, {0, 0, 500, 240}, s, market ? market : &m, anchor, 0, ctx};
    return dom_panel_render(f, data, cache, list, PanelText{text, measure});
  }
};

TEST_F(DomFixture, BestAskOnTheMiddleRowWithoutAnAnchor) {
  const DomFrameResult r = frame();
  EXPECT_EQ(r.count.fit, 11u);
  EXPECT_EQ(r.count.n, 11u);
  // The anchor is the price index of the bottom row. The best ask, 100.01, is index 10001 at a
  // step of 0.01; with it on row 5 of 0 to 10, the bottom row is 10001 + 5 - 10 = 9996.
  EXPECT_EQ(r.anchor, 10001 + 5 - 10);
  const render::TextRun* ask = run_with(queues, "100.01");
  ASSERT_NE(ask, nullptr);
  const float rows_top = 22;
  // Row 5 spans 112 to 130. The lower bound is one row looser, since the text's y need not be the
  // top of its cell.
  EXPECT_GE(ask->y, rows_top + 5 * 18 - 18);
  EXPECT_LT(ask->y, rows_top + 6 * 18);
  EXPECT_EQ(ask->color, packed(s.colors.ask));
  EXPECT_EQ(run_with(queues, "100.00")->color, packed(s.colors.bid));
  EXPECT_TRUE(ask->monospace);
}

// Cells are kept frame to frame: a changed quantity, a shifted ladder and a changed colour
// each show at once, and the rows that did not change keep their texts.
TEST_F(DomFixture, KeptCellsFollowTheirRows) {
  frame();
  ASSERT_NE(run_with(queues, "10"), nullptr);
  m.partial_book.bids[core::price_key(100.00)] = 77;
  // The book was written directly, so the revision has to be raised by hand; it is what tells the
  // panel that the market has new data.
  m.revision += 1;
  frame();
  EXPECT_EQ(run_with(queues, "10"), nullptr);
  ASSERT_NE(run_with(queues, "77"), nullptr);
  EXPECT_NE(run_with(queues, "11"), nullptr);  // the row below, unchanged
  frame(10001 - 10);                           // the best ask on the top row: every row moves
  const render::TextRun* top = run_with(queues, "100.01");
  ASSERT_NE(top, nullptr);
  EXPECT_LT(top->y, 22 + 18);
  ASSERT_NE(run_with(queues, "77"), nullptr);  // the best bid, one row below it now
  EXPECT_NEAR(run_with(queues, "77")->y, top->y + 18, 1.0f);
  // Just the colour changes here, with the revision and the anchor as before, so the kept cells
  // must also depend on the settings they were drawn with.
  s.colors.ask = settings::Rgba{1, 2, 3, 255};
  frame(10001 - 10);
  EXPECT_EQ(run_with(queues, "100.01")->color, packed(s.colors.ask));
}

TEST_F(DomFixture, MidLineOnlyBelowTheTopRowAndInView) {
  const PackedRgba mid = packed(s.colors.mid);
  frame();
  const auto lines = rects_of(list, mid);
  ASSERT_EQ(lines.size(), 1u);
  // The line lies half a pixel above the top edge of row 5, the best ask's row: 22 + 90 - 0.5 =
  // 111.5.
  EXPECT_FLOAT_EQ(lines[0].pos[1], 22 + 5 * 18 - 0.5f);
  // Besides the solid line there is one faint rectangle in the same colour, at alpha 26.
  EXPECT_EQ(rects_of(list, with_alpha(mid, 26)).size(), 1u);
  // The bottom row is now 10005 and the best ask 10001, so the line's place is below the ladder.
  frame(10005);  // every row above the best ask
  EXPECT_TRUE(rects_of(list, mid).empty());
  frame(10001 - 10);  // best ask on the top row
  EXPECT_TRUE(rects_of(list, mid).empty());
}

TEST_F(DomFixture, PlaceholdersAndTheRowCache) {
  // An empty symbol asks the user to choose an instrument, while a symbol whose market is still
  // null, as in the next frame, shows the loading text.
  const DomPanelFrame f{7, "", 1, core::MarketSource::Quik, {0, 0, 500, 240}, s, nullptr, std::nullopt, 0, ctx};
  queues = {};
  dom_panel_render(f, data, cache, list, PanelText{text, measure});
  EXPECT_NE(run_with(queues, "Выберите инструмент"), nullptr);
  const DomPanelFrame g{8, "ETHUSDT", 1, core::MarketSource::Quik, {0, 0, 500, 240}, s, nullptr, std::nullopt, 0, ctx};
  queues = {};
  dom_panel_render(g, data, cache, list, PanelText{text, measure});
  EXPECT_NE(run_with(queues, std::string(kLoadingText)), nullptr);

  // The placeholder frames left no rows for this market, so the first real frame builds them and
  // the second, with nothing changed, takes them from the cache.
  EXPECT_TRUE(frame().rebuilt);
  EXPECT_FALSE(frame().rebuilt);
  EXPECT_TRUE(frame(std::nullopt, nullptr, "BTCUSDT", core::MarketSource::BinanceSpot).rebuilt);  // another market
  // Going back to the first source needs no rebuild: the rows of both markets are kept side by
  // side, so the Spot frame did not push these out.
  EXPECT_FALSE(frame().rebuilt);
  m.revision += 1;  // new market data
  EXPECT_TRUE(frame().rebuilt);
  s.dom.show_row_lines = false;  // any settings change
  EXPECT_TRUE(frame().rebuilt);
  // Clearing a column changes neither the market nor the settings. The rows are rebuilt because
  // the clear is recorded in the panel data, which is part of what the cache compares.
  EXPECT_TRUE(dom_column_clear(data.column_clears, data.column_clears_changes, 0,
                               column(DomColumnKind::TradesBid, 80), m.traded_volumes));
  EXPECT_TRUE(frame().rebuilt);
  EXPECT_FALSE(frame().rebuilt);
  EXPECT_TRUE(dom_column_clear(data.column_clears, data.column_clears_changes, 0,
                               column(DomColumnKind::TradesBid, 80), m.traded_volumes));
  EXPECT_TRUE(frame().rebuilt);  // a second clear of one column replaces it and rebuilds
  EXPECT_EQ(data.column_clears.size(), 1u);
  // A Price column has no traded volume to clear, so the call is refused and leaves no record.
  EXPECT_FALSE(dom_column_clear(data.column_clears, data.column_clears_changes, 1,
                                column(DomColumnKind::Price, 80), m.traded_volumes));
}

TEST_F(DomFixture, APositionOnAQuietMarketRebuildsTheRows) {
  s.dom.columns.push_back(column(DomColumnKind::Pnl, 80));
  EXPECT_TRUE(frame().rebuilt);
  // Setting a position reports whether it changed anything, and a change raises the market's
  // revision. Without that the PnL column would keep its old text until the next market event.
  EXPECT_TRUE(core::market_set_position(m, 2, 100.00));
  const DomFrameResult r = frame();
  EXPECT_TRUE(r.rebuilt);
  EXPECT_NE(run_with(queues, "+0.02"), nullptr);  // (100.01 - 100.00) x 2 at the best ask's row
  EXPECT_FALSE(core::market_set_position(m, 2, 100.00));  // unchanged: no new revision
  EXPECT_FALSE(frame().rebuilt);
  // A quantity that is not a number clears the position and its price together, so no later PnL is
  // worked out from a NaN.
  EXPECT_TRUE(core::market_set_position(m, NAN, 100.00));  // unusable: flat
  EXPECT_EQ(m.position_qty, 0);
  EXPECT_EQ(m.position_price, 0);
}

// The ladder says when its rows cannot be trusted, in a row of its own: a market gone silent (the heartbeat cleared
// its live mark), or a streamed book out of sync, whose rows come from the partial book.
TEST_F(DomFixture, NoticeOverTheRowsWhenSilentOrOutOfSync) {
  struct Case {
    const char* name;
    core::MarketSource source;
    bool snapshot, gap, live;
    uint64_t last_event;
    // Points to the expected constant, so one pointer says both whether there is a notice and
    // which one. Silence comes before a gap when both hold, and a market whose last event time is
    // 0 has not gone silent, as it never spoke.
    const std::string_view* notice;  // null: none
  };
  const Case cases[] = {
      {"in sync and live", core::MarketSource::BinanceFutures, true, false, true, 100, nullptr},
      {"no snapshot yet", core::MarketSource::BinanceFutures, false, false, true, 100, &kDomUnsyncedText},
      {"gap", core::MarketSource::BinanceSpot, true, true, true, 100, &kDomUnsyncedText},
      {"went silent", core::MarketSource::BinanceFutures, true, false, false, 100, &kDomStaleText},
      {"silent and in gap", core::MarketSource::BinanceFutures, true, true, false, 100, &kDomStaleText},
      {"never had data", core::MarketSource::BinanceFutures, true, false, false, 0, nullptr},
      {"QUIK has no full book", core::MarketSource::Quik, false, false, true, 100, nullptr},
      {"QUIK went silent", core::MarketSource::Quik, false, false, false, 100, &kDomStaleText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new market for each case, because the flags set below would otherwise carry over into the
    // next one.
    core::MarketState mk = book_market();
    // An empty optional means that no snapshot has arrived. For the Binance sources that is as bad
    // as a gap, while QUIK has no streamed full book to be out of sync.
    mk.snapshot_update_id = c.snapshot ? std::optional<uint64_t>(5) : std::nullopt;
    mk.book_gap = c.gap;
    mk.live = c.live;
    mk.last_event_time = c.last_event;
    frame(std::nullopt, &mk, "BTCUSDT", c.source);
    // Both texts are looked for in each case, so a wrong notice or two at once fails as well as a
    // missing one.
    for (std::string_view t : {kDomUnsyncedText, kDomStaleText}) {
      const bool want = c.notice != nullptr && *c.notice == t;
      EXPECT_EQ(run_with(queues, std::string(t)) != nullptr, want) << t;
    }
    EXPECT_NE(run_with(queues, "100.01"), nullptr);  // the rows are drawn all the same
    // The notice has the titles' row to itself: above the first price row, no titles under it.
    const float rows_top = common::dom_ladder_layout({0, 0, 500, 240}, s, 0).rows_top;
    // Starts far below the panel and ends as the y of the highest price text, which has to stay
    // clear of the titles' row.
    float top_price = 1e9f;
    for (const render::TextRun& r : queues.main)
      if (r.text.starts_with("100.")) top_price = std::min(top_price, r.y);
    EXPECT_GE(top_price, rows_top);
    // Notice and column titles exclude each other: the title must be back as soon as there is
    // nothing to report.
    EXPECT_EQ(run_with(queues, "Price") != nullptr, c.notice == nullptr);
    if (c.notice != nullptr) {
      const render::TextRun* n = run_with(queues, std::string(*c.notice));
      ASSERT_NE(n, nullptr);
      // The bottom of the text, its y plus its size, must not reach into the first price row.
      EXPECT_LE(n->y + n->size, rows_top);
    }
  }
}

TEST(DomDataFingerprint, EqualStampsDoNotCancel) {
  DomPanelData a, b;
  // Both stamps are equal on purpose. A fingerprint that simply XORed them would give 5 ^ 5 = 0
  // and 9 ^ 9 = 0, and a change from one state to the other would go unseen.
  a.period_windows_changes = a.column_clears_changes = 5;
  b.period_windows_changes = b.column_clears_changes = 9;
  EXPECT_NE(dom_data_fingerprint(a), dom_data_fingerprint(b));
  DomPanelData c;
  c.period_windows_changes = 9;
  c.column_clears_changes = 5;
  EXPECT_NE(dom_data_fingerprint(a), dom_data_fingerprint(c));
}

// Rows built by hand for the cell texts.
core::PriceLevelRows cell_rows() {
  core::PriceLevelRows rows;
  rows.symbol = "X";
  rows.mid = 100.005;
  rows.qty_decimals = 0;
  rows.rows.resize(1);
  rows.rows[0].price = 100.02;
  return rows;
}

TEST(DomCellText, ByKindAndSettings) {
  const UiMetrics theme = factory_theme();
  settings::DomPanelSettings s;
  const auto& c = s.colors;
  struct Case {
    const char* what;
    ColumnConfig col;
    core::PriceLevelRow row;
    uint8_t qty_decimals;
    common::CellText want;
  };
  // A column with a period takes its figure from the live values and not from the row's totals,
  // and there the Count display has no effect.
  ColumnConfig period_count = column(DomColumnKind::TradesAsk, 80);
  period_count.trades_display = settings::TradesDisplay::Count;
  period_count.period_sec = 60;
  core::PriceLevelRow period_row;
  period_row.price = 100.02;
  period_row.buy_count = 4;
  // The key must match the column's period and kind. The expected text, 5, is the last of the
  // three values, while buy_count is 4, so a mix-up of the two sources shows.
  period_row.live_values[core::LiveColumnKey{60, static_cast<uint8_t>(DomColumnKind::TradesAsk), 0}] = {7, 2, 5};
  ColumnConfig both = column(DomColumnKind::TradesBid, 80);
  both.trades_display = settings::TradesDisplay::Both;
  core::PriceLevelRow three;
  // Trades are counted but no volume is set, so the Both display leaves the volume out and prints
  // the count alone, as ×3.
  three.sell_count = 3;
  core::PriceLevelRow sold;
  // Quantities are integers in units of the last decimal: with qty_decimals 3, 1500 sold and
  // nothing bought is a delta of -1.500.
  sold.sell = 1500;
  core::PriceLevelRow even;
  // Equal sides are the edge case of the book column: the text is the sum, 10, and the tie takes
  // the bid colour.
  even.bid_qty = even.ask_qty = 5;
  core::PriceLevelRow gain;
  gain.pnl = 1234.5;
  gain.marked = true;
  ColumnConfig count = column(DomColumnKind::Trades, 80);
  count.data_type = settings::ColumnDataType::Count;
  core::PriceLevelRow counted;
  // Count adds up the trades of both sides, 2 + 3 = 5, and uses the neutral text colour, as the
  // figure belongs to neither.
  counted.sell_count = 2;
  counted.buy_count = 3;
  ColumnConfig signed_ask = column(DomColumnKind::TradesAsk, 80);
  signed_ask.trades_sign = settings::TradesSign::WithSign;
  core::PriceLevelRow bought;
  bought.buy = 12;
  ColumnConfig own = column(DomColumnKind::Bid, 60);
  // The column's own colour goes before the one that its kind would give, here the bid's.
  own.text_color = settings::rgba(1, 2, 3);
  core::PriceLevelRow priced;
  priced.price = 100.02;
  const Case cases[] = {
      {"period ignores Count", period_count, period_row, 0, {"5", packed(c.trade_buy)}},
      {"both, no volume", both, three, 0, {"×3", packed(c.trade_sell)}},
      {"both, nothing", both, core::PriceLevelRow{}, 0, {"", packed(c.trade_sell)}},
      {"delta with decimals", column(DomColumnKind::Delta, 60), sold, 3, {"-1.500", packed(c.trade_sell)}},
      {"delta zero", column(DomColumnKind::Delta, 60), core::PriceLevelRow{}, 0, {"", packed(c.text_secondary)}},
      {"book equal", column(DomColumnKind::BookQty, 60), even, 0, {"10", packed(c.bid)}},
      {"pnl", column(DomColumnKind::Pnl, 80), gain, 0, {"+1 234.50", packed(c.trade_buy)}},
      {"marked", column(DomColumnKind::Marked, 20), gain, 0, {"●", theme.warning}},
      {"count", count, counted, 0, {"5", packed(c.text_primary)}},
      {"signed ask", signed_ask, bought, 0, {"+12", packed(c.trade_buy)}},
      {"own colour", own, even, 0, {"5", render::packed_rgba(1, 2, 3, 255)}},
      {"price above mid", column(DomColumnKind::Price, 80), priced, 0, {"100.02", packed(c.ask)}},
  };
  for (const Case& k : cases) {
    core::PriceLevelRows rows = cell_rows();
    rows.qty_decimals = k.qty_decimals;
    // The row is passed on its own; the rows object supplies what its cells share, such as the mid
    // price and the quantity decimals.
    EXPECT_EQ(common::dom_cell_text(k.row, rows, k.col, 0, s, theme), k.want) << k.what;
  }
}

TEST(DomRowBar, BookEqualUsesTheBidBar) {
  const UiMetrics theme = factory_theme();
  settings::DomPanelSettings s;
  core::PriceLevelRows rows = cell_rows();
  rows.max_book_qty = 20;
  core::PriceLevelRow even;
  even.bid_qty = even.ask_qty = 5;
  ColumnConfig book = column(DomColumnKind::BookQty, 60);
  book.show_bar = true;
  const auto bar = common::dom_row_bar(even, rows, book, 0, s, theme, std::nullopt);
  ASSERT_TRUE(bar);
  // Both sides together against the largest book quantity: (5 + 5) / 20 = 0.5.
  EXPECT_FLOAT_EQ(bar->fraction, 0.5f);
  EXPECT_EQ(bar->color, with_alpha(packed(s.colors.bid_bar), 60));
  const auto over = common::dom_row_bar(even, rows, book, 0, s, theme, render::packed_rgba(9, 9, 9, 255));
  // A colour passed in replaces the bid's, and its alpha of 255 gives way to 150, while the
  // default bar has 60.
  EXPECT_EQ(over->color, render::packed_rgba(9, 9, 9, 150));
  book.show_bar = false;
  EXPECT_FALSE(common::dom_row_bar(even, rows, book, 0, s, theme, std::nullopt));
}

TEST(DomRowBar, DeltaIsSignedWithAMaximumPerSign) {
  const UiMetrics theme = factory_theme();
  settings::DomPanelSettings s;
  core::PriceLevelRows rows = cell_rows();
  // The two maxima differ so that a mix-up shows: +3 fills the bar against 3 but would fill a
  // quarter of it against 12, and -6 gives 6 / 12 = 0.5.
  rows.max_delta_up = 3;
  rows.max_delta_down = 12;
  ColumnConfig delta = column(DomColumnKind::Delta, 60);
  delta.show_bar = true;
  struct Case {
    uint64_t buy, sell;
    std::optional<float> fraction;
    PackedRgba color;
  } cases[] = {
      {4, 10, 0.5f, packed(s.colors.trade_sell)},  // ask − bid = −6 against the larger negative maximum
      {6, 3, 1.0f, packed(s.colors.trade_buy)},    // +3 against the positive maximum
      {5, 5, std::nullopt, {}},                    // no delta, no bar
  };
  for (const Case& c : cases) {
    core::PriceLevelRow row;
    row.buy = c.buy;
    row.sell = c.sell;
    row.total = c.buy + c.sell;
    const auto bar = common::dom_row_bar(row, rows, delta, 0, s, theme, std::nullopt);
    // Checked before the bar is read, since the balanced case gives none and has no fraction to
    // compare.
    ASSERT_EQ(bar.has_value(), c.fraction.has_value()) << c.buy << "/" << c.sell;
    if (!bar) continue;
    EXPECT_FLOAT_EQ(bar->fraction, *c.fraction);
    EXPECT_EQ(bar->color, with_alpha(c.color, 60));
  }
}

// One 20-px Price cell at x 10 in a hand-made layout.
common::DomLadderLayout one_cell_layout() {
  common::DomLadderLayout l;
  l.xs = {10};
  l.widths = {20};
  l.first_x = 10;
  // Wider than the 20-px cell, so a width taken from the visible strip can be told apart from one
  // taken from the column.
  l.visible_w = 100;
  l.row_h = 18;
  l.rows_top = 0;
  l.rows_bottom = 100;
  l.end = 1;
  return l;
}

TEST(DomRowRender, AlignmentHoverAndBounds) {
  const UiMetrics theme = factory_theme();
  settings::DomPanelSettings s;
  ColumnConfig price = column(DomColumnKind::Price, 80);
  price.text_align = settings::TextAlign::Right;
  s.dom.columns = {price};
  s.dom.row_hover_mode = settings::RowHoverMode::LeftEdge;
  core::PriceLevelRows rows = cell_rows();
  rows.rows[0].price = 12345.67;
  const common::DomLadderLayout l = one_cell_layout();
  DrawList list;
  render::TextContext& text = fresh_text();
  TextQueues& q = text.queues;
  TextMeasure measure;
  common::dom_row_render(common::DomRowDraw{rows, l, s, theme}, 0, 0, 1.0f, list, PanelText{text, measure});
  ASSERT_EQ(q.main.size(), 1u);
  // The cell runs from 10 to 30 and keeps 1 px of padding at each side, so the text starts at 11
  // and its clip ends at 29.
  EXPECT_FLOAT_EQ(q.main[0].x, 11);  // wider than the cell: from its left edge, clipped on the right
  ASSERT_TRUE(q.main[0].clip);
  EXPECT_FLOAT_EQ(q.main[0].clip->x1, 29);
  ASSERT_EQ(list.rects.size(), 1u);
  EXPECT_FLOAT_EQ(list.rects[0].size[0], 2);  // the left-edge strip

  // With a hover alpha of 0 the strip is not queued at all, rather than queued as an invisible
  // rectangle.
  s.dom.row_hover_alpha = 0;
  list.rects.clear();
  common::dom_row_render(common::DomRowDraw{rows, l, s, theme}, 0, 0, 1.0f, list, PanelText{text, measure});
  EXPECT_TRUE(list.rects.empty());
  q.main.clear();
  // Row 1 is past the single row of the data, so the call has to draw nothing instead of reading
  // beyond the end. The queue is emptied first, as it still holds the earlier texts.
  common::dom_row_render(common::DomRowDraw{rows, l, s, theme}, 1, 0, 1.0f, list, PanelText{text, measure});
  EXPECT_TRUE(q.main.empty());
  EXPECT_TRUE(list.rects.empty());
}

// One row of four cells drawn with the text layer's ink; each run written out whole.
struct CachedRow {
  settings::DomPanelSettings s;
  core::PriceLevelRows rows = cell_rows();
  common::DomLadderLayout l;
  UiMetrics theme = factory_theme();

  CachedRow() {
    s.dom.columns = {column(DomColumnKind::Price, 60), column(DomColumnKind::BookQty, 60),
                     column(DomColumnKind::TradesAsk, 60), column(DomColumnKind::Delta, 60)};
    l.xs = {0, 60, 120, 180};
    l.widths = {60, 60, 60, 60};
    l.visible_w = 240;
    l.row_h = 18;
    l.rows_bottom = 100;
    l.end = 1;
    l.font = 13;
    core::PriceLevelRow& r = rows.rows[0];
    r.price = 100.10;
    r.bid_qty = 1500;
    r.ask_qty = 20;
    // The total is a field of its own and is not worked out from buy and sell, so a hand-made row
    // has to set both.
    r.buy = r.total = 7;
  }
  // Draws the row with the cache, or afresh when given null, and returns everything that was
  // queued as text. Position, size, colour, weight and the clip's right edge are in the string, so
  // comparing two strings compares the drawing.
  std::string draw(common::DomCellCache* cache) const {
    render::TextContext& text = fresh_text();
    const TextMeasure measure = text_measure_of(text);
    common::DomRowDraw d{rows, l, s, theme};
    d.cells = cache;
    // Must run after d is filled in and before the row is drawn: it shows the cache the inputs of
    // this pass, and so lets it notice a change in them.
    if (cache) common::dom_cell_cache_begin(*cache, d, PanelText{text, measure});
    DrawList list;
    common::dom_row_render(d, 0, 0, 0, list, PanelText{text, measure});
    std::string out;
    for (const render::TextRun& t : text.queues.main)
      out += fmt::format("{} {} {} {} {:08x} {} {}|", t.text, t.x, t.y, t.size, t.color, t.bold,
                         t.clip ? t.clip->x1 : -1);
    return out;
  }
};

// A row drawn from the cache after any input changed reads as one drawn afresh, and differs
// from the row before the change.
TEST(DomCellCache, EveryInputChangeRedrawsTheCells) {
  struct Case {
    const char* what;
    std::function<void(CachedRow&)> change;
  } cases[] = {
      {"price", [](CachedRow& c) { c.rows.rows[0].price = 100.20; }},
      {"bid quantity", [](CachedRow& c) { c.rows.rows[0].bid_qty = 1600; }},
      {"ask quantity", [](CachedRow& c) { c.rows.rows[0].ask_qty = 2000; }},
      {"traded volume", [](CachedRow& c) { c.rows.rows[0].buy = 9; }},
      {"mid above the row", [](CachedRow& c) { c.rows.mid = 100.5; }},
      {"no mid", [](CachedRow& c) { c.rows.mid.reset(); }},
      {"price digits", [](CachedRow& c) { c.rows.price_digits = 4; }},
      {"quantity decimals", [](CachedRow& c) { c.rows.qty_decimals = 3; }},
      {"display mode", [](CachedRow& c) { c.s.dom.volume_display = settings::VolumeDisplayMode::Spaced; }},
      {"money mode", [](CachedRow& c) { c.s.dom.volume_in_money = true; }},
      {"suffix digits",
       [](CachedRow& c) {
         c.s.dom.volume_display = settings::VolumeDisplayMode::Minimize;
         c.s.dom.digits_after_decimal = 0;
       }},
      {"shortened zeros", [](CachedRow& c) { c.s.dom.columns[0].shorten_price_zeros = true; }},
      {"font size", [](CachedRow& c) { c.l.font = 11; }},
      {"bold", [](CachedRow& c) { c.s.dom.font_bold = !c.s.dom.font_bold; }},
      {"ask colour", [](CachedRow& c) { c.s.colors.ask = settings::rgba(1, 2, 3); }},
      {"column colour", [](CachedRow& c) { c.s.dom.columns[1].text_color = settings::rgba(4, 5, 6); }},
      {"trades sign", [](CachedRow& c) { c.s.dom.trades_sign = settings::TradesSign::WithSign; }},
  };
  for (const Case& k : cases) {
    // Row and cache are new for each case, so a stale cell can be put down to the one input that
    // the case changes.
    CachedRow row;
    common::DomCellCache cache;
    const std::string before = row.draw(&cache);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(row.draw(&cache), before) << k.what;  // a hit draws the same
    k.change(row);
    // Drawn without the cache, this is the reference for what the changed row should look like.
    const std::string fresh = row.draw(nullptr);
    // Guards the case itself: if the change did not alter the drawing, the comparison below would
    // pass even with a stale cache.
    EXPECT_NE(fresh, before) << k.what;
    // The cache still holds the cells from before the change, so this fails if that input is not
    // part of what it compares.
    EXPECT_EQ(row.draw(&cache), fresh) << k.what;
  }
}

// Three 50-px header cells at scale 1.5 (27 px high): alignment, the colour fallbacks, the fill
// and the cell as the text's clip; with the layout's clip the cells are cut to it.
TEST(DomHeader, CellsAlignColourAndClip) {
  const UiMetrics theme = factory_theme();
  const settings::Rgba own = settings::rgba(200, 10, 10, 255), dom_text = settings::rgba(10, 200, 10, 255),
                       fill = settings::rgba(1, 2, 3, 255);
  settings::DomPanelSettings s;
  ColumnConfig bid = column(DomColumnKind::Bid, 60), price = column(DomColumnKind::Price, 80),
               ask = column(DomColumnKind::Ask, 60);
  bid.text_align = settings::TextAlign::Left;
  price.text_align = settings::TextAlign::Center;
  // A colour set on the column itself wins over the panel's header colour, which in turn wins over
  // the theme's muted text. Hence Price has the same expected colour in both rounds.
  price.header_text_color = own;
  price.header_background = fill;
  ask.text_align = settings::TextAlign::Right;
  // A custom title replaces the name of the kind, and the right alignment must use the width of
  // this text.
  ask.header = "Продажа";
  s.dom.columns = {bid, price, ask};
  common::DomLadderLayout l;
  l.xs = {0, 50, 100};
  l.widths = {50, 50, 50};
  l.scale = 1.5f;
  render::TextContext& text = fresh_text();
  // Measured at size 10, the size the header is drawn with below, so the centred and right-aligned
  // positions are exact for the font in use.
  const auto w = [&](std::string_view t) { return render::text_width_cached(text, t, 10); };

  struct Case {
    std::string_view title;
    float x;
    PackedRgba color;  // with DomColors header_text unset, then set
    PackedRgba color_with_dom_text;
  };
  const Case cases[] = {
      {"Bid", 0 + 4, theme.text_muted, packed(dom_text)},
      {"Price", 50 + (50 - w("Price")) / 2, packed(own), packed(own)},
      {"Продажа", 150 - w("Продажа") - 4, theme.text_muted, packed(dom_text)},
  };
  for (bool with_dom_text : {false, true}) {
    s.colors.header_text = with_dom_text ? std::optional(dom_text) : std::nullopt;
    DrawList list;
    list.reset(800, 600);
    text.queues = {};
    dom_header_render(6, s, 10, theme, l, list, text);
    ASSERT_EQ(text.queues.main.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const Case& c = cases[i];
      const render::TextRun& r = text.queues.main[i];
      SCOPED_TRACE(std::string(c.title));
      EXPECT_EQ(r.text, c.title);
      EXPECT_FLOAT_EQ(r.x, c.x);
      EXPECT_FLOAT_EQ(r.y, 6);  // the cell's top
      EXPECT_FLOAT_EQ(r.size, 10);
      EXPECT_FALSE(r.monospace);
      EXPECT_EQ(r.color, with_dom_text ? c.color_with_dom_text : c.color);
      EXPECT_EQ(r.clip, (ClipRect{l.xs[i], 6, l.xs[i] + 50, 6 + 27}));
    }
    // One column has a background, so exactly one fill is expected, as wide as its cell and 18 x
    // 1.5 = 27 px high.
    const auto fills = rects_of(list, packed(fill));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].size[0], 50);
    EXPECT_FLOAT_EQ(fills[0].size[1], 27);
  }

  // Cut at x 80: the first cell whole, the second 30 px wide with its title centred in them,
  // the third (100..150) skipped.
  l.clip = true;
  l.clip_x0 = 0;
  l.clip_x1 = 80;
  text.queues = {};
  DrawList list;
  list.reset(800, 600);
  dom_header_render(6, s, 10, theme, l, list, text);
  ASSERT_EQ(text.queues.main.size(), 2u);
  const render::TextRun& cut = text.queues.main[1];
  EXPECT_FLOAT_EQ(cut.x, 50 + (30 - w("Price")) / 2);
  EXPECT_EQ(cut.clip, (ClipRect{50, 6, 80, 33}));
  ASSERT_EQ(rects_of(list, packed(fill)).size(), 1u);
  EXPECT_FLOAT_EQ(rects_of(list, packed(fill))[0].size[0], 30);
}

TEST(DomClearBar, ButtonsByVisibleWidth) {
  struct Case {
    float width;
    std::vector<std::pair<uint8_t, float>> want;  // kind, width
  };
  // A button is 16 px wide or takes what is left, and is dropped when less than 6 px remain. So 10
  // px hold one cut button, 21 leave 5 and no second one, and 22 leave 6, just enough for it.
  for (const Case& c : {Case{10, {{1, 10}}}, Case{21, {{1, 16}}}, Case{22, {{1, 16}, {2, 6}}}}) {
    common::DomLadderLayout l = one_cell_layout();
    l.widths = {c.width};
    l.clear_bar_h = 16;
    const auto b = dom_clear_bar_buttons(l, {column(DomColumnKind::Price, 80)});
    ASSERT_EQ(b.size(), c.want.size()) << c.width;
    for (size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i].kind, c.want[i].first);
      EXPECT_FLOAT_EQ(b[i].w, c.want[i].second);
      EXPECT_FLOAT_EQ(b[i].y, l.rows_bottom);
    }
  }
  common::DomLadderLayout l = one_cell_layout();
  l.clear_bar_h = 16;
  l.widths = {5};
  // The limit of 6 px applies to the first button too, so a column 5 px wide has none.
  EXPECT_TRUE(dom_clear_bar_buttons(l, {column(DomColumnKind::TradesAsk, 80)}).empty());
  l.widths = {40};
  const auto b = dom_clear_bar_buttons(l, {column(DomColumnKind::TradesAsk, 80)});
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(dom_clear_bar_hit(b, 20, 105), 0);
  // The bar covers y 100 to 116, just under the rows. A point at 99 is still in the last row, and
  // 255 stands for no button.
  EXPECT_EQ(dom_clear_bar_hit(b, 20, 99), 255);
  // A height of 0 is how the layout says that the bar is switched off.
  l.clear_bar_h = 0;
  EXPECT_TRUE(dom_clear_bar_buttons(l, {column(DomColumnKind::TradesAsk, 80)}).empty());
}

TEST_F(DomFixture, ClearBarOffDrawsNoStrip) {
  frame();
  EXPECT_NE(run_with(queues, "PnL"), nullptr);  // flat: the bare label
  s.dom.show_clear_bar = false;
  frame();
  EXPECT_EQ(run_with(queues, "PnL"), nullptr);
  // With the bar gone its button letters must go as well, not just the PnL label.
  EXPECT_EQ(run_with(queues, "R"), nullptr);
}

// Six rows 100.03 .. 99.98 of 18 px from y 0.
core::PriceLevelRows band_rows() {
  core::PriceLevelRows rows;
  rows.symbol = "X";
  for (int i = 0; i < 6; ++i) {
    core::PriceLevelRow r;
    // Rounded to cents, because 100.03 - 0.01 * i picks up binary error and the rows should have
    // the prices an order is matched with. Row 2 is 100.01, row 3 is 100.00 and row 4 is 99.99.
    r.price = std::round((100.03 - 0.01 * i) * 100) / 100;
    rows.rows.push_back(r);
  }
  return rows;
}

TEST(DomOrderBands, RowsShareAndSortOrder) {
  const core::PriceLevelRows rows = band_rows();
  common::TradingView v;
  v.position_qty = 2;
  v.entry_price = 100.01;
  v.take_profit = 100.01;
  // This leg and the take-profit price above stand for the same thing, so together they must give
  // one band, not two.
  v.orders.push_back({100.01, std::nullopt, false, 1, 3, 1, 5});    // take-profit leg
  v.orders.push_back({100.01, std::nullopt, false, 0, 1, 0, 7});    // plain
  v.orders.push_back({100.004, std::nullopt, false, 0, 1, 0, 8});   // nearer 100.00
  v.orders.push_back({99.90, std::nullopt, false, 0, 1, 0, 9});     // beyond every row
  v.orders.push_back({std::nullopt, 99.99, true, 1, 1, 0, 10});     // stop at its trigger
  // The last argument is the id of the selected order. Five bands come out of a position, a
  // take-profit and five orders: the leg is merged and the order at 99.90 is off the rows.
  const auto bands = common::dom_order_bands(rows, 0.01, 1, v, 7u);
  ASSERT_EQ(bands.size(), 5u);
  EXPECT_EQ(bands[0].kind, common::BandKind::Position);
  // Row 2 holds three bands, and their order is fixed: position first, then the plain order, then
  // the take-profit, although the leg was added before the plain order.
  EXPECT_EQ(bands[1].order_id, 7u);
  EXPECT_TRUE(bands[1].selected);
  EXPECT_EQ(bands[2].kind, common::BandKind::TakeProfit);
  EXPECT_DOUBLE_EQ(bands[2].qty, 2);
  EXPECT_EQ(bands[3].order_id, 8u);
  // 100.004 lies between two rows and goes to the nearer one, 100.00, which is row 3.
  EXPECT_EQ(bands[3].row, 3u);
  // The stop has no limit price, so its trigger, 99.99, decides the row.
  EXPECT_EQ(bands[4].row, 4u);

  common::DomLadderLayout l = one_cell_layout();
  l.end = 6;
  l.rows_bottom = 200;
  const auto rects = common::order_band_rects_dom(l, bands);
  ASSERT_EQ(rects.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    // Three bands share the 18 px of row 2, 6 px each, stacked from y 36 at 36, 42 and 48.
    EXPECT_FLOAT_EQ(rects[i].h, 6);
    EXPECT_FLOAT_EQ(rects[i].y, 2 * 18 + 6 * i);
  }
  // The y is 43, inside the second slice from 42 to 48, so the hit is the rectangle with index 1.
  EXPECT_EQ(common::order_band_hit(rects, 50, 2 * 18 + 7), 1);
  l.first = 3;  // scrolled: rows above the view have no rects
  // Bands on row 2 are now above the view, which leaves those on rows 3 and 4.
  EXPECT_EQ(order_band_rects_dom(l, bands).size(), 2u);
}

TEST(DomOrderBands, LabelsAndPnlText) {
  const UiMetrics theme = factory_theme();
  const core::PriceLevelRows rows = band_rows();
  common::TradingView v;
  v.orders.push_back({100.01, std::nullopt, false, 0, 1, 0, 7});
  const auto bands = common::dom_order_bands(rows, 0.01, 1, v, std::nullopt);
  common::DomLadderLayout l = one_cell_layout();
  l.end = 6;
  l.small_font = 11;
  DrawList list;
  render::TextContext& text = fresh_text();
  TextQueues& q = text.queues;
  TextMeasure measure;
  common::dom_order_bands_render(l, bands, common::order_band_rects_dom(l, bands), theme, list,
                                 PanelText{text, measure});
  ASSERT_EQ(q.main.size(), 1u);
  EXPECT_EQ(q.main[0].color, render::packed_rgba(255, 255, 255, 255));
  EXPECT_FALSE(q.main[0].bold);
  // A buy band in the ask colour washes its whole row at 70/255 and has a 2-px strip at its left;
  // no lines, as it is not selected.
  const auto band = order_band_rects_dom(l, bands)[0];
  const auto wash = rects_of(list, with_alpha(theme.ask_color, 70));
  ASSERT_EQ(wash.size(), 1u);
  EXPECT_FLOAT_EQ(wash[0].size[0], band.w);
  EXPECT_FLOAT_EQ(wash[0].size[1], band.h);
  const auto strip = rects_of(list, theme.ask_color);
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_FLOAT_EQ(strip[0].size[0], 2);
  EXPECT_FLOAT_EQ(strip[0].size[1], band.h);
  EXPECT_TRUE(rects_of(list, theme.warning).empty());
  // Selected: 1-px lines at its top and bottom in the warning colour.
  auto picked = bands;
  picked[0].selected = true;
  // Rectangles and texts pile up from draw to draw, so both are emptied before the second one, or
  // the counts below would include the first.
  list.rects.clear();
  q.main.clear();
  dom_order_bands_render(l, picked, order_band_rects_dom(l, picked), theme, list, PanelText{text, measure});
  const auto lines = rects_of(list, theme.warning);
  ASSERT_EQ(lines.size(), 2u);
  // A single band takes the whole of row 2, from 36 to 54, so the two lines lie at 36 and 53.
  EXPECT_FLOAT_EQ(lines[0].pos[1], std::round(band.y));
  EXPECT_FLOAT_EQ(lines[1].pos[1], std::round(band.y + band.h - 1));
  EXPECT_FLOAT_EQ(lines[0].size[1], 1);
  EXPECT_FLOAT_EQ(lines[0].size[0], band.w);
  // The row's own text under the label goes, so the two never print over each other; a text of
  // the row beyond the label stays.
  const auto rect = order_band_rects_dom(l, bands)[0];
  q.main.clear();
  list.rects.clear();
  // Stands for a cell text that was queued before the bands. It must be pushed ahead of the render
  // call, which removes texts already in the queue under its label.
  render::push_text_run_at(q, "4.355", rect.x + 6, rect.y + 2, 11, 0xffffffff, std::nullopt);
  // This one starts 4 px before the band's right end, on the same row but past the label.
  render::push_text_run_at(q, "beyond", rect.x + rect.w - 4, rect.y + 2, 11, 0xffffffff, std::nullopt);
  dom_order_bands_render(l, bands, order_band_rects_dom(l, bands), theme, list, PanelText{text, measure});
  ASSERT_EQ(q.main.size(), 2u);
  // The text that stays keeps its place in the queue and the label is added after it, so the label
  // is now the second entry.
  EXPECT_EQ(q.main[0].text, "beyond");
  EXPECT_EQ(q.main[1].text, bands[0].label);
  l.visible_w = 8;                                                          // label wider than the band - 6
  q.main.clear();
  list.rects.clear();
  dom_order_bands_render(l, bands, order_band_rects_dom(l, bands), theme, list, PanelText{text, measure});
  // An 8-px band leaves 2 px for text, so the label is dropped altogether, while the band's
  // rectangles are still drawn and the order stays visible.
  EXPECT_TRUE(q.main.empty());
  EXPECT_FALSE(list.rects.empty());

  // With no position and no orders there is nothing to show, and the result is empty even though
  // the rows exist.
  EXPECT_EQ(common::dom_order_bands(rows, 0.01, 1, common::TradingView{}, std::nullopt).size(), 0u);
}

}  // namespace
}  // namespace korvid::ui::panels::dom
