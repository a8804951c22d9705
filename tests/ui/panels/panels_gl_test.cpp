// A DOM, a tape and a heatmap over one fixture market drawn offscreen through the real
// pipelines; chosen pixels are read back.
#include <cmath>
#include <random>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "gl_env.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/tape/panel.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/window.h"
#include "support.h"
#include "support/fixed_zone.h"

namespace korvid::ui::panels {
namespace {

using settings::ColumnConfig;
using settings::DomColumnKind;

constexpr uint32_t kW = 1000, kH = 400;
constexpr Rect kDom{0, 0, 300, 400}, kTape{300, 0, 300, 400}, kHeat{600, 0, 400, 400};
constexpr settings::Rgba kBid = settings::rgba(0, 128, 255), kAsk = settings::rgba(255, 64, 0);
constexpr settings::Rgba kBuy = settings::rgba(0, 255, 0), kSell = settings::rgba(255, 0, 255);
constexpr settings::Rgba kMid = settings::rgba(255, 255, 0);

core::MarketState fixture_market() {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  m.partial_book.bids = {{core::price_key(100.00), 10}, {core::price_key(99.99), 40}, {core::price_key(99.98), 5}};
  m.partial_book.asks = {{core::price_key(100.01), 8}, {core::price_key(100.02), 30}};
  core::market_push_print(m, 1700000000, 0, 100.01, 3, 1);  // buy
  core::market_push_print(m, 1700000001, 0, 100.00, 2, 0);  // sell, newest
  auto& h = m.level_history;
  h.mid_price = 100.005;
  h.records.push_back(core::BookRecord{100.005, {{core::price_key(99.95), 40, 0}, {core::price_key(100.05), 0, 30}}, 1700000001, 0});
  h.history_revision = 1;
  return m;
}

class PanelsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto w = render::os_window_new_offscreen(*gpu, kW, kH);
    ASSERT_TRUE(w) << w.error().message;
    win.emplace(std::move(w).value());
    text = render::text_context_new(render::TextGpuOptions{});
  }
  void TearDown() override {
    if (gpu) render::gpu_make_current(*gpu, nullptr);
    win.reset();
    text.reset();
  }
  std::array<int, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return {win->captured[i], win->captured[i + 1], win->captured[i + 2]};
  }
  // Pixels of a box within `tol` of a colour in every channel.
  int near_count(Rect r, settings::Rgba c, int tol) const {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
        const auto p = at(x, y);
        n += std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
      }
    return n;
  }

  const render::GpuContext* gpu = nullptr;
  std::optional<render::OsWindow> win;
  std::unique_ptr<render::TextContext> text;
};

TEST_F(PanelsGl, LadderTapeAndHeatmapPixels) {
  const UiMetrics theme = testing::factory_theme();
  const core::MarketState m = fixture_market();
  DrawList list;
  list.reset(kW, kH);
  const TextMeasure measure = text_measure_of(*text);
  PanelText pt{*text, measure};

  settings::DomPanelSettings dom;
  auto col = [](DomColumnKind k, bool bar) {
    ColumnConfig c;
    c.kind = k;
    c.width = 60;
    c.show_bar = bar;
    return c;
  };
  dom.dom.columns = {col(DomColumnKind::Bid, true), col(DomColumnKind::Price, false), col(DomColumnKind::Ask, true)};
  dom.dom.mid_line_width = 3;
  dom.dom.show_row_lines = false;
  dom.dom.show_column_lines = false;
  dom.colors.bid = kBid;
  dom.colors.ask = kAsk;
  dom.colors.bid_bar = kBid;
  dom.colors.mid = kMid;
  DomPanelData dom_data;
  dom::DomRowCache dom_cache{64};
  const dom::DomRenderContext ctx{theme};
  const dom::DomPanelFrame df{1, "BTCUSDT", 1, core::MarketSource::BinanceFutures, kDom, dom, &m, std::nullopt, 0, ctx};
  const dom::DomFrameResult dr = dom_panel_render(df, dom_data, dom_cache, list, pt);
  const common::DomLadderLayout l = common::dom_ladder_layout(kDom, dom, 0);
  auto row_top = [&](double price) {
    const int64_t bucket = static_cast<int64_t>(std::llround(price * 100));
    const int64_t i = dr.anchor + static_cast<int64_t>(dr.count.n) - 1 - bucket;
    return l.rows_top + static_cast<float>(static_cast<uint64_t>(i) - l.first) * l.row_h;
  };

  settings::TapePanelSettings tape;
  tape.tape.aggregate_enabled = false;
  tape.tape.show_bar = false;
  tape.tape.show_column_lines = false;
  tape.colors.buy = kBuy;
  tape.colors.sell = kSell;
  TapePanelData tape_data;
  tape::TapeRowCache tape_cache{64};
  const tape::TapePanelFrame tf{"BTCUSDT", core::MarketSource::BinanceFutures, kTape, tape, &m, 0, theme, nullptr};
  const tape::TapeFrameResult tr = tape_panel_render(tf, tape_data, tape_cache, list, pt);

  settings::HeatmapPanelSettings heat;
  heat.heatmap.visible_buckets = 8;
  heat.heatmap.show_grid = false;
  heat.heatmap.buy_color = kBuy;
  heat.heatmap.sell_color = kSell;
  heatmap::HeatmapView view;
  heatmap::HeatmapRenderCache heat_cache;
  const heatmap::HeatmapPanelFrame hf{
      2, "BTCUSDT", kHeat, heat, &m, theme, static_cast<unsigned __int128>(1700000002) * 1000, date::locate_zone("UTC")};
  heatmap::heatmap_dispatch(hf, view, heat_cache, list, pt);
  ASSERT_EQ(list.images.size(), 1u);

  render::RasterMap rasters;
  const heatmap::HeatmapRaster& raster = heat_cache.rasters.at(2);
  rasters[2] = render::RasterImage{raster.pixels, raster.width, raster.height};
  render::text_prepare_frame(*text, kW, kH);
  win->capture_next_frame = true;
  render::window_render(*win, *gpu, render::packed_rgba(0, 0, 0, 255), list, {}, text.get(), rasters);
  ASSERT_EQ(win->captured.size(), size_t{kW} * kH * 4);

  // Bid and ask rows: the price texts in their colours.
  const Rect price_cell{l.xs[1], 0, l.widths[1], l.row_h};
  Rect bid_row = price_cell, ask_row = price_cell;
  bid_row.y = row_top(100.00);
  ask_row.y = row_top(100.01);
  EXPECT_GT(near_count(bid_row, kBid, 40), 8);
  EXPECT_GT(near_count(ask_row, kAsk, 40), 8);
  EXPECT_EQ(near_count(bid_row, kAsk, 40), 0);
  // The largest bid level's bar fills its whole cell: its far end is bar coloured (alpha 60 over black).
  const float bar_y = row_top(99.99) + l.row_h / 2;
  const auto bar = at(static_cast<int>(l.xs[0] + l.widths[0] - l.scale - 2), static_cast<int>(bar_y));
  EXPECT_GT(bar[2], 60);
  EXPECT_LT(bar[0], 10);
  const auto half = at(static_cast<int>(l.xs[0] + l.widths[0] - l.scale - 2), static_cast<int>(row_top(100.00) + l.row_h / 2));
  EXPECT_LT(half[2], 20);  // a quarter bar does not reach there
  // The mid line on the top edge of the best-ask row.
  const auto mid = at(static_cast<int>(l.xs[1] + 3), static_cast<int>(row_top(100.01)));
  EXPECT_GT(mid[0], 230);
  EXPECT_GT(mid[1], 230);
  EXPECT_LT(mid[2], 60);

  // Tape: the older print is a buy, drawn in the buy colour in the second row.
  const tape::TapeListLayout body = tape_list_layout(kTape, tr.layout, 2, 0);
  const Rect buy_price{body.xs[1], body.rows_top + tr.layout.row_height, tr.layout.widths[1], tr.layout.row_height};
  EXPECT_GT(near_count(buy_price, kBuy, 40), 8);
  const Rect sell_price{body.xs[1], body.rows_top, tr.layout.widths[1], tr.layout.row_height};
  EXPECT_GT(near_count(sell_price, kSell, 40), 8);

  // Heatmap: the newest column holds a bid level at 99.95 (buy texel) and an ask at 100.05 (sell).
  const heatmap::HeatmapPlot p = heatmap::heatmap_plot(heatmap::heatmap_layout(kHeat).plot, view.model, 1);
  const int cx = static_cast<int>(p.plot.x + 7.5f * p.cw);
  const auto buy = at(cx, static_cast<int>(p.y_of(99.955)));
  const auto sell = at(cx, static_cast<int>(p.y_of(100.055)));
  EXPECT_LT(buy[0], 40);
  EXPECT_GT(buy[1], 200);
  EXPECT_GT(sell[0], 200);
  EXPECT_LT(sell[1], 40);
  EXPECT_GT(sell[2], 200);
}

// The tape as a live market feeds it: prints at 15 or 150 a second, frames at 60 a second, the
// default tape with its aggregation, bars, column lines and separators, over a panel background.
class LiveTape {
 public:
  static constexpr uint32_t W = 340, H = 480;
  explicit LiveTape(int per_second) : per_second_(per_second), rng_(static_cast<unsigned>(per_second)) {
    m_.tick_size = 0.1;
    m_.price_precision = 1;
  }
  // The next frame's draw list, its texts queued in `text`; counts the frames that brought prints.
  render::DrawList frame(render::TextContext& text) {
    // A frame's share of the prints, a burst now and then, each some milliseconds after the last.
    const int n = static_cast<int>((rng_() % 1000) < static_cast<unsigned>(per_second_ * 1000 / 60) % 1000) +
                  per_second_ / 60 + (frames_++ % 40 == 39 ? 6 : 0);
    for (int i = 0; i < n; ++i) {
      ms_ += 1 + rng_() % 14;
      price_ += 0.1 * (static_cast<int>(rng_() % 3) - 1);
      core::market_push_print(m_, ms_ / 1000, static_cast<uint16_t>(ms_ % 1000), price_, 1 + rng_() % 40, rng_() % 2);
    }
    pushes += n > 0;
    ms_ += 16;
    render::DrawList list;
    list.reset(W, H);
    render::fill_rect_push(list, {0, 0, static_cast<float>(W), static_cast<float>(H)}, theme.background);
    render::fill_rect_push(list, kContent, theme.panel_background);
    const tape::TapePanelFrame f{"BTCUSDT", core::MarketSource::BinanceFutures, kContent, tape_, &m_, 0, theme, utc_.get()};
    text.queues = {};
    tape_panel_render(f, data_, cache_, list, PanelText{text, text_measure_of(text)});
    return list;
  }
  const UiMetrics theme = testing::factory_theme();
  int pushes = 0;

 private:
  static constexpr Rect kContent{10, 12, 320, 460};
  int per_second_;
  std::mt19937 rng_;
  std::shared_ptr<const core::LocalZone> utc_ = korvid::testing::fixed_offset_zone(0);
  settings::TapePanelSettings tape_;  // the defaults a new tape has
  TapePanelData data_;
  tape::TapeRowCache cache_{64};
  core::MarketState m_{"BTCUSDT", ""};
  double price_ = 97000;
  uint64_t ms_ = 1700000000000;
  int frames_ = 0;
};

// A window that keeps its picture moves the rows the prints push down and shows, frame after
// frame, the very pixels of a window that draws everything again.
TEST(TapeLive, KeptRowsMoveAndMatchAWholeRedraw) {
  std::string why;
  const render::GpuContext* gpu = render::testing::test_gpu(&why);
  if (!gpu) GTEST_SKIP() << why;
  for (const int per_second : {15, 150}) {
    SCOPED_TRACE(::testing::Message() << per_second << " prints a second");
    auto a = render::os_window_new_offscreen(*gpu, LiveTape::W, LiveTape::H);
    auto b = render::os_window_new_offscreen(*gpu, LiveTape::W, LiveTape::H);
    ASSERT_TRUE(a && b);
    render::OsWindow kept = std::move(a).value(), whole = std::move(b).value();
    whole.redraw_everything = true;
    auto text = render::text_context_new(render::TextGpuOptions{});
    LiveTape feed(per_second);
    for (int frame = 0; frame < 150; ++frame) {
      const render::DrawList list = feed.frame(*text);
      render::text_prepare_frame(*text, LiveTape::W, LiveTape::H);
      for (render::OsWindow* w : {&kept, &whole}) {
        w->capture_next_frame = true;
        render::window_render(*w, *gpu, feed.theme.background, list, {}, text.get(), {});
      }
      ASSERT_EQ(kept.captured.size(), whole.captured.size());
      size_t differ = 0, first = 0;
      for (size_t i = 0; i < kept.captured.size(); ++i)
        if (kept.captured[i] != whole.captured[i] && differ++ == 0) first = i;
      ASSERT_EQ(differ, 0u) << "frame " << frame << ": first at (" << first / 4 % LiveTape::W << ", "
                            << first / 4 / LiveTape::W << ")";
    }
    // The rows the prints pushed down were moved, not drawn again.
    EXPECT_GT(kept.kept.moves, static_cast<uint64_t>(feed.pushes) * 3 / 4) << feed.pushes << " frames with prints";
    EXPECT_LT(kept.kept.pixels_total.boxes, whole.kept.pixels_total.boxes / 3);
    render::gpu_make_current(*gpu, nullptr);
  }
}

// On the screen: the moves are made in the window's own picture and copied out with the rows
// drawn in them, and the screen shows what a window drawing every frame whole shows.
TEST(TapeLive, OnTheScreenTheMovedRowsShowWhatAWholeRedrawShows) {
  std::string why;
  const render::GpuContext* gpu = render::testing::test_gpu(&why);
  if (!gpu) GTEST_SKIP() << why;
  auto shown = [&] {
    render::SdlWindowHandle sdl = render::sdl_window_create("live tape", LiveTape::W, LiveTape::H, false);
    std::optional<render::OsWindow> w;
    if (!sdl) return w;
    auto made = render::os_window_try_new(sdl, *gpu, true, true);
    if (made) w.emplace(std::move(made).value());
    return w;
  };
  auto text = render::text_context_new(render::TextGpuOptions{});
  LiveTape feed(150);
  struct Step {
    render::DrawList list;
    render::TextQueues texts;
    std::vector<uint8_t> screen;
  };
  std::vector<Step> steps;
  {
    std::optional<render::OsWindow> w = shown();
    if (!w) GTEST_SKIP() << "no SDL window";
    for (int frame = 0; frame < 60; ++frame) {
      Step st{feed.frame(*text), text->queues, {}};
      render::text_prepare_frame(*text, LiveTape::W, LiveTape::H);
      render::window_render(*w, *gpu, feed.theme.background, st.list, {}, text.get(), {});
      st.screen = render::testing::window_screen_rgb(w->window.get(), w->config.width, w->config.height);
      ASSERT_FALSE(st.screen.empty()) << "the window cannot be read back";
      steps.push_back(std::move(st));
    }
    EXPECT_GT(w->kept.moves, static_cast<uint64_t>(feed.pushes) * 3 / 4);
    render::gpu_make_current(*gpu, nullptr);
  }
  std::optional<render::OsWindow> full = shown();
  ASSERT_TRUE(full);
  full->redraw_everything = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    text->queues = steps[i].texts;
    render::text_prepare_frame(*text, LiveTape::W, LiveTape::H);
    render::window_render(*full, *gpu, feed.theme.background, steps[i].list, {}, text.get(), {});
    ASSERT_EQ(steps[i].screen, render::testing::window_screen_rgb(full->window.get(), full->config.width, full->config.height))
        << "frame " << i;
  }
  render::gpu_make_current(*gpu, nullptr);
}

}  // namespace
}  // namespace korvid::ui::panels
