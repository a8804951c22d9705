// The bubble DOM's dispatch records and its render on a capture draw list with a measuring
// text layer: placeholder, headers, bubble sizes, hints, the summary line's colours.
#include <functional>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korvid/core/bars.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/panels/bubble/dispatch.h"
#include "korvid/ui/panels/text_measure.h"
#include "ui/panels/support.h"
#include "support/second_buckets.h"

namespace korvid::ui::panels::bubble {
namespace {

using testing::factory_theme;
using testing::fresh_text;

core::MarketState fixture_market() {
  core::MarketState m = testing::book_market("TEST");
  for (int i = 0; i < 30; ++i) {
    const core::TradePrint p{1000 + static_cast<uint64_t>(i), i % 2 ? 100.01 : 100.00,
                             static_cast<uint32_t>(1 + i % 9), static_cast<uint8_t>(i % 2)};
    core::print_ring_push(m.prints, p, 0);
    korvid::testing::second_buckets_push_print(m.second_buckets, p);
  }
  m.bars.current = core::Bar{960, 100, 100.02, 99.98, 100.00, 10, 30};
  return m;
}

struct Scene {
  settings::BubbleDomPanelSettings s;
  settings::DomPanelSettings dom;
  settings::TapeSettings tape;
  UiMetrics theme = factory_theme();
  BubbleInputState st;
  DrawList main, overlay;
  core::MarketState market = fixture_market();
  const core::MarketState* m = &market;
  Rect content{0, 0, 1000, 600};
  bool replace = false;
  BubbleDomFrameResult run(render::TextContext& text) {
    main = {};
    overlay = {};
    BubbleDomFrame f{1, "TEST", 1, content, s, dom, tape, m, theme, BubbleLayoutInputs{}};
    f.now_ms = 1030 * 1000;
    f.replace_selected = replace;
    f.pointer_x = 500;
    f.pointer_y = 300;
    f.pointer_inside = true;
    const TextMeasure measure = text_measure_of(text);
    return bubble_dom_panel_dispatch(f, st, main, overlay, PanelText{text, measure});
  }
};

bool has_text(const std::vector<render::TextRun>& runs, std::string_view t) {
  return std::any_of(runs.begin(), runs.end(), [&](const render::TextRun& r) { return r.text == t; });
}

TEST(BubbleDomRender, EmptyModelShowsOnlyTheLoadingText) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.m = nullptr;
  sc.run(text);
  ASSERT_EQ(text.queues.main.size(), 1u);
  EXPECT_EQ(text.queues.main[0].text, "загрузка данных…");
}

TEST(BubbleDomRender, HeadersBubblesAndRowsValues) {
  render::TextContext& text = fresh_text();
  Scene sc;
  const BubbleDomFrameResult r = sc.run(text);
  for (std::string_view h : {"КЛАСТЕРЫ", "ЛЕНТА СДЕЛОК", "ОБЪЁМ", "ЦЕНА"}) EXPECT_TRUE(has_text(text.queues.main, h)) << h;
  ASSERT_FALSE(r.row_values.empty());
  EXPECT_TRUE(std::is_sorted(r.row_values.rbegin(), r.row_values.rend()));
  // Every drawn row's price is queued in the price column.
  EXPECT_TRUE(has_text(text.queues.main, texts::format_price(r.row_values[3], 2)));
  // Five rows with big-volume marks name their count in the volume header.
  sc.s.bubble_dom.big_volume_1_lots = 1;
  sc.st = {};
  fresh_text();
  sc.run(text);
  EXPECT_TRUE(has_text(text.queues.main, "ОБЪЁМ · 20"));
}

TEST(BubbleDomRender, AbsoluteBubbleSizes) {
  settings::BubbleDomSettings s;
  s.print_size_base = settings::PrintSizeBase::Absolute;
  s.print_size_2 = 5;
  s.print_size_3 = 20;
  const struct {
    uint32_t q;
    float r;
    bool big;
  } cases[] = {{4, 4, false}, {5, 7, true}, {19, 7, true}, {20, 11, true}};
  for (auto c : cases) {
    const BubbleSize b = bubble_radius(s, c.q, 0, 0);
    EXPECT_EQ(b.r, c.r) << c.q;
    EXPECT_EQ(b.big, c.big) << c.q;
  }
  // Relative: full size at the scale; zero quantity the small radius.
  settings::BubbleDomSettings rel;
  EXPECT_FLOAT_EQ(bubble_radius(rel, 100, 100, 0).r, 11);
  EXPECT_FLOAT_EQ(bubble_radius(rel, 0, 100, 0).r, 4);
}

TEST(BubbleDomRender, HoverHintByKindAndReplacement) {
  struct Case {
    uint8_t kind;
    bool replace;
    std::string_view title, hint;
  };
  const Case cases[] = {{2, false, "Маркет", "ЛКМ Маркет · ПКМ Лимит"},
                        {3, true, "Замена", "ЛКМ — заменить выбранную"},
                        {1, false, "", ""}};
  for (const Case& c : cases) {
    render::TextContext& text = fresh_text();
    Scene sc;
    sc.replace = c.replace;
    sc.run(text);  // the model and the rows
    sc.st.view.hover_key = HoverKey{12, 9, 0, c.kind};
    fresh_text();
    sc.run(text);
    if (c.title.empty()) {
      EXPECT_TRUE(text.queues.overlay.empty() || !has_text(text.queues.overlay, "ЛКМ Маркет · ПКМ Лимит"));
      continue;
    }
    EXPECT_TRUE(has_text(text.queues.overlay, c.title)) << c.title;
    EXPECT_TRUE(has_text(text.queues.overlay, c.hint)) << c.hint;
  }
}

TEST(BubbleDomDispatch, RecordsOfTheFrame) {
  EXPECT_EQ(bubble_model_rows(40, 5), 11u);
  EXPECT_EQ(bubble_model_rows(40, 0), 40u);
  EXPECT_EQ(bubble_model_rows(0, 0), 1u);
  // A row below the mid: the minus sign U+2212.
  BubbleDomModel m;
  m.rows.mid = 100.0;
  m.rows.rows.resize(2);
  m.rows.rows[0].price = 100.5;
  m.rows.rows[1].price = 99.5;
  RowHoverLabel below = bubble_hover_label(m, HoverKey{1, 9, 1, 2}, 2, false);
  EXPECT_EQ(below.title, "Маркет");
  EXPECT_EQ(below.detail, "99.5 · \u22120.50 %");
  EXPECT_EQ(bubble_hover_label(m, HoverKey{0, 9, 0, 3}, 2, false).detail, "100.5 · +0.50 %");
  EXPECT_EQ(bubble_hover_label(m, HoverKey{0, 9, 0, 3}, 2, true).detail, "Замена · 100.5");
  EXPECT_EQ(bubble_hover_label(m, HoverKey{0, 9, 2, 1}, 2, false).side, 2);
}

TEST(BubbleDomDispatch, LadderFontFitsEightCharacters) {
  settings::BubbleDomSettings s;
  BubbleDomLayout l;
  l.volume_w = 102;
  l.price_w = 200;  // the narrower column decides: 100 px for 8 characters
  struct Case {
    float px;
    settings::FontMode mode;
    float want;
  } cases[] = {{40, settings::FontMode::Auto, 100 / (8 * 0.60205078f + 0.15384616f)},
               {12, settings::FontMode::Auto, 12},
               {40, settings::FontMode::Manual, 40},
               {8, settings::FontMode::Auto, 8}};  // below 9: the size as set, even where it does not fit
  for (const Case& c : cases) {
    s.ladder_font_px = c.px;
    s.font_mode = c.mode;
    EXPECT_FLOAT_EQ(bubble_ladder_font(s, 13, l), c.want) << c.px;
  }
  l.volume_w = 20;
  s.ladder_font_px = 20;
  s.font_mode = settings::FontMode::Auto;
  EXPECT_FLOAT_EQ(bubble_ladder_font(s, 13, l), 9);  // at least 9 from a size of 9 up
  s.ladder_font_px = 8;
  EXPECT_FLOAT_EQ(bubble_ladder_font(s, 13, l), 8);
}

TEST(BubbleDomRender, SummaryPiecesTakeTheirSignColour) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.run(text);
  fresh_text();
  BubbleDomFrame f{1, "TEST", 1, sc.content, sc.s, sc.dom, sc.tape, sc.m, sc.theme, BubbleLayoutInputs{}};
  f.now_ms = 1030 * 1000;
  f.work.summary = std::array<SummaryLine, 3>{
      SummaryLine{{"P ", 0}, {"+1.5", 2}, {" ", 0}, {"-2", 2}, {" ", 0}, {"\u22123", 2}, {" ", 0}, {"0.00", 2}}, {}, {}};
  const TextMeasure measure = text_measure_of(text);
  DrawList main, overlay;
  bubble_dom_panel_dispatch(f, sc.st, main, overlay, PanelText{text, measure});
  auto colour = [&](std::string_view t) {
    for (const auto& r : text.queues.main)
      if (r.text == t) return r.color;
    return PackedRgba{0};
  };
  EXPECT_EQ(colour("+1.5"), sc.theme.trade_buy);
  EXPECT_EQ(colour("-2"), sc.theme.trade_sell);
  EXPECT_EQ(colour("\u22123"), sc.theme.trade_sell);
  EXPECT_EQ(colour("0.00"), sc.theme.text_secondary);
}


// The tag writes the last trade's price over the ladder; the row's own price text is not
// queued under it, where it would show through.
TEST(BubbleDomRender, LastTradeTagIsTheOnlyPriceTextUnderIt) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.run(text);
  const render::TextRun* tag = nullptr;
  for (const auto& r : text.queues.overlay)
    if (r.text == "100.00") tag = &r;
  ASSERT_NE(tag, nullptr);
  for (const auto& r : text.queues.main) {
    if (r.text != "100.00") continue;
    const bool over = r.y < tag->y + tag->size + 4 && r.y + r.size > tag->y - 2;
    EXPECT_FALSE(over) << "a ladder price at y " << r.y << " under the tag at y " << tag->y;
  }
  // The other rows keep their prices.
  EXPECT_TRUE(has_text(text.queues.main, "100.01"));
  EXPECT_TRUE(has_text(text.queues.main, "99.99"));
}

size_t prints_on_row(const BubbleDomModel& m, int64_t row) {
  return static_cast<size_t>(
      std::count_if(m.bubbles.begin(), m.bubbles.end(), [&](const BubbleBubble& b) { return b.row == row; }));
}

TEST(BubbleDomRender, PrintTooltipElseCellReadout) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.run(text);
  const BubbleDomModel& m = sc.st.view.model->dom;
  int64_t printed = -1, empty = -1;
  for (int64_t r = 0; r < static_cast<int64_t>(m.rows.rows.size()); ++r) {
    if (printed < 0 && prints_on_row(m, r) > 1) printed = r;
    if (empty < 0 && prints_on_row(m, r) == 0 && r > 2) empty = r;
  }
  ASSERT_GE(printed, 0);
  ASSERT_GE(empty, 0);
  struct Case {
    int64_t row;
    uint8_t zone;
    std::string tooltip_line;  // empty: the cell read-out instead
  };
  const Case cases[] = {{printed, 1, fmt::format("в строке: {}", prints_on_row(m, printed))},
                        {empty, 1, ""},
                        {printed, 0, ""}};
  for (const Case& c : cases) {
    sc.st.view.hover_key = HoverKey{static_cast<uint64_t>(c.row), 9, 2, c.zone};
    fresh_text();
    sc.run(text);
    const bool readout = std::any_of(text.queues.overlay.begin(), text.queues.overlay.end(),
                                     [](const render::TextRun& r) { return r.text.rfind("B ", 0) == 0 && r.text.find("  A ") != std::string::npos; });
    if (c.tooltip_line.empty()) {
      EXPECT_TRUE(readout) << c.row << " zone " << int(c.zone);
      EXPECT_FALSE(has_text(text.queues.overlay, fmt::format("в строке: {}", prints_on_row(m, c.row))));
    } else {
      EXPECT_TRUE(has_text(text.queues.overlay, c.tooltip_line)) << c.tooltip_line;
      EXPECT_FALSE(readout);
    }
  }
  // A drag owns the pointer: neither.
  sc.st.order_drag = OrderDrag{};
  fresh_text();
  sc.run(text);
  EXPECT_FALSE(std::any_of(text.queues.overlay.begin(), text.queues.overlay.end(),
                           [](const render::TextRun& r) { return r.text.rfind("V ", 0) == 0; }));
}

TEST(BubbleDomRender, LinkStripGuideLineAndBracket) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.s.bubble_dom.link_group = 2;
  const BubbleDomFrameResult r0 = sc.run(text);
  const BubbleDomLayout& l = r0.layout;
  auto linear = [&](float y, float h, float rr, float g, float b) {
    return std::count_if(sc.main.rects.begin(), sc.main.rects.end(), [&](const render::RectInstance& q) {
      return std::abs(q.pos[1] - y) < 0.01f && std::abs(q.size[1] - h) < 0.01f && std::abs(q.color[0] - rr) < 1e-4f &&
             std::abs(q.color[1] - g) < 1e-4f && std::abs(q.color[2] - b) < 1e-4f;
    });
  };
  EXPECT_EQ(linear(l.rows_top, 3, 0.3f, 0.65f, 0.95f), 1);
  // The keyboard's cell: the bracket's four ticks; the pointer's row: the guide line.
  sc.st.view.cell_selection = std::make_pair(uint64_t{6}, uint64_t{9});
  sc.st.cursor_by_key = true;
  sc.st.view.hover_key = HoverKey{4, 9, 2, 1};
  fresh_text();
  sc.run(text);
  const float a = std::min(l.content.w / 2, 8.0f);
  const float top = l.rows_start_y + 6 * l.row_pitch;
  size_t ticks = 0;
  for (const auto& q : testing::rects_of(sc.main, sc.theme.text_primary))
    if (std::abs(q.size[0] - a) < 0.01f && std::abs(q.size[1] - 2) < 0.01f &&
        (std::abs(q.pos[1] - top) < 0.01f || std::abs(q.pos[1] - (top + l.row_pitch - 2)) < 0.01f))
      ++ticks;
  EXPECT_EQ(ticks, 4u);
  const float guide_y = std::round(l.rows_start_y + 4 * l.row_pitch + l.row_pitch / 2);
  const auto guides = testing::rects_of(sc.main, with_alpha(sc.theme.text_muted, 150));
  EXPECT_TRUE(std::any_of(guides.begin(), guides.end(), [&](const render::RectInstance& q) {
    return std::abs(q.pos[1] - guide_y) < 0.01f && std::abs(q.size[1] - 1) < 0.01f;
  }));
  // A drag suppresses the bracket.
  sc.st.splitter_drag = SplitterDrag{};
  fresh_text();
  sc.run(text);
  ticks = 0;
  for (const auto& q : testing::rects_of(sc.main, sc.theme.text_primary))
    if (std::abs(q.size[0] - a) < 0.01f && std::abs(q.size[1] - 2) < 0.01f) ++ticks;
  EXPECT_EQ(ticks, 0u);
}


TEST(BubbleDomRender, MarkedValuesAndTheRuler) {
  render::TextContext& text = fresh_text();
  Scene sc;
  sc.s.bubble_dom.ruler_mode = settings::RulerMode::Points;
  sc.run(text);
  sc.st.view.signal_levels = {99.95};
  sc.st.view.ruler = BubbleRuler{BubbleRuler::State::First, 100.05, true, 99.97};
  fresh_text();
  const BubbleDomFrameResult r = sc.run(text);
  const auto& v = r.row_values;
  auto row_of = [&](double p) {
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [&](double x) { return std::abs(x - p) < 1e-9; }) -
                               v.begin());
  };
  const BubbleDomLayout& l = r.layout;
  const float marked_y = std::round(l.rows_start_y + static_cast<float>(row_of(99.95)) * l.row_pitch);
  const auto lines = testing::rects_of(sc.main, with_alpha(sc.theme.connected, 210));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const render::RectInstance& q) {
    return std::abs(q.pos[1] - marked_y) < 0.01f && std::abs(q.size[0] - l.content.w) < 0.01f;
  }));
  // Dashes on both ruler rows, 6 px long every 12 px.
  const auto dashes = testing::rects_of(sc.main, with_alpha(sc.theme.connected, 190));
  for (double p : {100.05, 99.97}) {
    const float y = std::round(l.rows_start_y + static_cast<float>(row_of(p)) * l.row_pitch);
    const auto n = std::count_if(dashes.begin(), dashes.end(), [&](const render::RectInstance& q) {
      return std::abs(q.pos[1] - y) < 0.01f && q.size[0] <= 6.01f;
    });
    EXPECT_EQ(n, static_cast<long>(std::ceil(l.content.w / 12))) << p;
  }
  // Eight steps of 0.01 and the percent of the lower price, steps first.
  EXPECT_TRUE(has_text(text.queues.main, texts::ruler_label((100.05 - 99.97) / 0.01, (100.05 - 99.97) / 99.97 * 100.0, 2)));
}

// A BTCUSDT-like instrument: quantities with three decimals, tick 0.1. The book holds 2.492 BTC
// at the bid 65000.0 and 3.627 at the ask 65000.1; the newest print is a 0.570 BTC buy
// (37 050 USD), an older one 0.138 BTC (8 970 USD), both at the ask; five minutes before, a
// 0.005 BTC print there (325 USD) in a footprint column of its own.
core::MarketState btc_market() {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.1;
  m.price_precision = 1;
  m.qty_decimals = 3;
  for (int i = 0; i < 10; ++i) {
    m.partial_book.bids[core::price_key(65000.0 - 0.1 * i)] = i == 0 ? 2492u : 100u;
    m.partial_book.asks[core::price_key(65000.1 + 0.1 * i)] = i == 0 ? 3627u : 100u;
  }
  const core::TradePrint prints[] = {{700, 65000.1, 5, 1}, {1010, 65000.1, 138, 1}, {1020, 65000.1, 570, 1}};
  for (const core::TradePrint& p : prints) {
    core::print_ring_push(m.prints, p, 0);
    korvid::testing::second_buckets_push_print(m.second_buckets, p);
  }
  m.bars.current = core::Bar{960, 65000.0, 65000.1, 65000.0, 65000.1, 10, 2};
  m.revision = 1;
  return m;
}

// Money mode on and off through the dispatch and the render: the print label, the ladder's
// volume and the footprint cell speak the same unit, with the quantity's decimals divided out
// once (not 10^3 times too large, and no "300.002"-like tails on money).
TEST(BubbleDomRender, MoneyModeOnAQuantityWithDecimals) {
  struct Case {
    bool money;
    std::string_view bubble, ladder, cell, small_cell;
    std::string_view not_labelled;  // the smaller print stays under `print_label_min_usd`
  } cases[] = {
      {false, "0.57", "2.492", "0.708", "0.005", "0.138"},
      {true, "37k", "161.98k", "46.0k", "325", "9k"},
  };
  for (const Case& c : cases) {
    render::TextContext& text = fresh_text();
    Scene sc;
    sc.market = btc_market();
    auto& b = sc.s.bubble_dom;
    b.volume_in_money = c.money;
    b.print_radius_large = 40;  // room for the label
    b.print_label_min_usd = 20000;
    b.show_values_from = 0;
    const BubbleDomFrameResult r = sc.run(text);
    ASSERT_FALSE(r.row_values.empty()) << c.money;
    EXPECT_TRUE(has_text(text.queues.main, c.bubble)) << c.money << " bubble";
    EXPECT_FALSE(has_text(text.queues.main, c.not_labelled)) << c.money << " small print";
    EXPECT_TRUE(has_text(text.queues.main, c.ladder)) << c.money << " ladder";
    EXPECT_TRUE(has_text(text.queues.main, c.cell)) << c.money << " footprint";
    EXPECT_TRUE(has_text(text.queues.main, c.small_cell)) << c.money << " footprint under 1000";
  }
}

std::string runs_written(const std::vector<render::TextRun>& runs) {
  std::string out;
  for (const render::TextRun& t : runs)
    out += fmt::format("{} {} {} {} {:08x} {}|", t.text, t.x, t.y, t.size, t.color, t.bold);
  return out;
}

// The panel keeps its ladder's finished cells and its footprint texts' fits from frame to frame:
// after the book, the trades, the money mode or a font change, its frame reads as a fresh
// panel's first frame.
TEST(BubbleDomRender, KeptCellsFollowEachChange) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
  } cases[] = {
      {"bid quantity", [](Scene& sc) { sc.market.partial_book.bids[core::price_key(99.98)] = 1234; }},
      {"ask gone", [](Scene& sc) { sc.market.partial_book.asks.erase(core::price_key(100.03)); }},
      {"new print",
       [](Scene& sc) {
         const core::TradePrint p{1031, 100.02, 7, 1};
         core::print_ring_push(sc.market.prints, p, 0);
         korvid::testing::second_buckets_push_print(sc.market.second_buckets, p);
       }},
      {"money mode", [](Scene& sc) { sc.s.bubble_dom.volume_in_money = true; }},
      {"shortened volumes", [](Scene& sc) { sc.s.bubble_dom.shorten_volumes = !sc.s.bubble_dom.shorten_volumes; }},
      {"ladder font", [](Scene& sc) { sc.s.bubble_dom.ladder_font_px = 10; }},
      {"bold ladder", [](Scene& sc) { sc.s.bubble_dom.ladder_bold = !sc.s.bubble_dom.ladder_bold; }},
      {"cluster font", [](Scene& sc) { sc.s.bubble_dom.cluster_font_px = 8; }},
      {"footprint style", [](Scene& sc) { sc.s.bubble_dom.footprint_style = settings::FootprintStyle::BidAsk; }},
  };
  for (const Case& c : cases) {
    render::TextContext& text = fresh_text();
    Scene kept, fresh;
    for (Scene* sc : {&kept, &fresh}) sc->market.partial_book.bids[core::price_key(99.99)] = 12345;  // shortens
    kept.run(text);
    const std::string before = runs_written(text.queues.main);
    text.queues = {};
    c.change(kept);
    ++kept.market.revision;
    kept.run(text);
    const std::string after = runs_written(text.queues.main);
    text.queues = {};
    c.change(fresh);
    ++fresh.market.revision;
    fresh.run(text);
    EXPECT_NE(after, before) << c.what;
    EXPECT_EQ(after, runs_written(text.queues.main)) << c.what;
  }
}

// The newest print slides in from the right: while its bounding box pokes out of the prints
// zone, its ellipse is dropped whole, while a rectangle marker is cut at the zone's edge. No
// bubble reaches over the ladder.
TEST(BubbleDomRender, BubblesAreDroppedNotCutAtTheZoneEdge) {
  for (const bool rectangle : {false, true}) {
    render::TextContext& text = fresh_text();
    Scene sc;
    sc.market = btc_market();
    sc.s.bubble_dom.print_marker = rectangle ? settings::PrintMarker::Rectangle : settings::PrintMarker::Ellipse;
    BubbleDomFrame f{1, "BTCUSDT", 1, sc.content, sc.s, sc.dom, sc.tape, sc.m, sc.theme, BubbleLayoutInputs{}};
    f.now_ms = 1020 * 1000 + 100;  // 100 ms after the newest print: it pokes out by some 3 px
    const TextMeasure measure = text_measure_of(text);
    const BubbleDomFrameResult r = bubble_dom_panel_dispatch(f, sc.st, sc.main, sc.overlay, PanelText{text, measure});
    const float right = r.layout.prints_x + r.layout.prints_w;
    size_t at_edge = 0;
    auto bubbles = testing::rects_of(sc.main, sc.theme.ask_bar);  // big, then small bubbles
    for (const auto& q : testing::rects_of(sc.main, sc.theme.ask_color)) bubbles.push_back(q);
    EXPECT_FALSE(bubbles.empty()) << rectangle;  // the older print still shows
    for (const render::RectInstance& q : bubbles) {
      EXPECT_LE(q.pos[0] + q.size[0], right + 0.5f) << rectangle;
      if (std::abs(q.pos[0] + q.size[0] - right) < 0.01f) ++at_edge;
      if (!rectangle) {
        EXPECT_EQ(q.shape[0], static_cast<float>(render::ShapeMode::Ellipse));
      }
    }
    if (rectangle) EXPECT_GE(at_edge, 1u);
    else EXPECT_EQ(at_edge, 0u);
  }
}

// "Цена позиции": the summary's price and label by `position_price_method`, each method falling
// back in its own order.
TEST(BubbleDomDispatch, SummaryPriceByMethod) {
  using M = settings::PositionPriceMethod;
  const std::optional<double> none;
  struct Case {
    M method;
    double entry;
    std::optional<double> last, bid, ask;
    double price;
    std::string_view label;
  } cases[] = {
      {M::Discount, 64000, 65000.8, 65000.0, 65001.0, 64000, "вход"},
      {M::Discount, 0, 65000.8, 65000.0, 65001.0, 65000.8, "вход"},
      {M::Discount, 0, none, 65000.0, 65001.0, 65000.5, "вход"},
      {M::Fair, 64000, 65000.8, 65000.0, 65001.0, 65000.5, "цена"},
      {M::Fair, 64000, 65000.8, 65000.0, none, 65000.8, "цена"},
      {M::Fair, 64000, none, none, 65001.0, 64000, "цена"},
      {M::Last, 64000, 65000.8, 65000.0, 65001.0, 65000.8, "цена"},
      {M::Last, 64000, none, 65000.0, 65001.0, 65000.5, "цена"},
      {M::Last, 64000, none, none, none, 64000, "цена"},
      {M::Last, std::nan(""), none, none, none, 0, "цена"},
  };
  for (const Case& c : cases) {
    const BubbleSummaryPrice p = bubble_summary_price(c.method, c.entry, c.last, c.bid, c.ask);
    EXPECT_DOUBLE_EQ(p.price, c.price) << static_cast<int>(c.method) << " " << c.entry;
    EXPECT_EQ(p.label, c.label) << static_cast<int>(c.method);
  }
}

}  // namespace
}  // namespace korvid::ui::panels::bubble
