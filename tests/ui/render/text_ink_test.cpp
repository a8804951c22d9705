/*
 * Checks the measured ink box of a text against the glyph quads the text pass builds, then the
 * cache and the placement helpers that rest on it. Texts are measured with text_ink_bounds_cached
 * and drawn by queuing runs and calling text_prepare_frame on the same context, so the two paths
 * meet in its caches and counters. The fixture makes a new context for every test, which is why
 * exact counts of shapings, evictions and cache entries can be expected.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_engine.h"

namespace korvid::ui::render {
namespace {

class Ink : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = text_measure_context_new();
    // A skip in SetUp keeps the test body from running, so the bodies can count on both families.
    if (ctx->family_file("").empty() || ctx->family_file("Hack").empty())
      GTEST_SKIP() << "no sans-serif or Hack font installed (fonts-noto-core, fonts-hack)";
  }
  // The box of the glyph quads the text pass draws for one run.
  InkBounds drawn_box(const TextRun& run) {
    ctx->queues.main.push_back(run);
    // The preparation empties the queue, so a second call sees its own run alone. The window is
    // far larger than the text, so its edges cut no quad.
    text_prepare_frame(*ctx, 4000, 4000);
    const auto& inst = ctx->engine().main.instances;
    // ASSERT_ macros return without a value, so a helper that returns a box has to use EXPECT_.
    EXPECT_FALSE(inst.empty());
    // Starts inside out, so the first quad replaces all four edges.
    InkBounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GlyphInstance& g : inst) {
      b.left = std::min(b.left, g.pos[0]);
      b.top = std::min(b.top, g.pos[1]);
      b.right = std::max(b.right, g.pos[0] + g.size[0]);
      b.bottom = std::max(b.bottom, g.pos[1] + g.size[1]);
    }
    return b;
  }
  std::unique_ptr<TextContext> ctx;
};

TEST_F(Ink, BoundsAreTheDrawnGlyphBoxes) {
  for (auto [text, mono] : {std::pair{"A+", 0}, {"−", 0}, {"Цена 12", 1}, {"☰", 0}}) {
    auto ink = text_ink_bounds_cached(*ctx, text, 16, static_cast<std::uint8_t>(mono));
    ASSERT_TRUE(ink) << text;
    EXPECT_LT(ink->left, ink->right);
    EXPECT_LT(ink->top, ink->bottom);
    TextRun run;
    run.text = text;
    run.x = 100;
    run.y = 200;
    run.size = 16;
    run.monospace = mono != 0;
    InkBounds d = drawn_box(run);
    // Ink is relative to the run's origin: a top of -12 would be drawn at 188. The origin is at
    // whole pixels, so the boxes can match exactly.
    EXPECT_EQ(d, (InkBounds{100 + ink->left, 200 + ink->top, 100 + ink->right, 200 + ink->bottom})) << text;
  }
}

TEST_F(Ink, NothingToMeasure) {
  struct Case {
    const char* text;
    float size;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (Case c : {Case{"", 12}, {"A", 0}, {"A", -3}, {"A", inf}, {"A", std::nanf("")}, {"   ", 12}}) {
    std::uint64_t clock = ctx->ink_clock;
    EXPECT_FALSE(text_ink_bounds_cached(*ctx, c.text, c.size, 0)) << c.text << " " << c.size;
    // A call that finds no ink still advances the clock by one, but leaves no entry behind.
    EXPECT_EQ(ctx->ink_clock, clock + 1);
    EXPECT_TRUE(ctx->ink_cache.empty());
  }
  // Without ink the origin goes to the middle of the rectangle.
  push_text_ink_centered(*ctx, "", 5, Rect{10, 20, 30, 40}, 12, 0, 0x11223344);
  ASSERT_EQ(ctx->queues.main.size(), 1u);
  const TextRun& r = ctx->queues.main[0];
  EXPECT_EQ(r.x, 5);
  // 20 + 40 / 2 = 40, while x is passed through. The clip holds edges, not sizes: 10 + 30 = 40 and
  // 20 + 40 = 60.
  EXPECT_EQ(r.y, 40);
  EXPECT_EQ(r.color, 0x11223344u);
  EXPECT_EQ(r.clip, (ClipRect{10, 20, 40, 60}));
  EXPECT_TRUE(std::isinf(r.max_width));
}

TEST_F(Ink, KeysSeparateSizeAndFamily) {
  EXPECT_NE(ink_key("A", 12, 0), ink_key("A", 13, 0));
  EXPECT_NE(ink_key("A", 12, 0), ink_key("A", 12, 1));
  // Without text bytes and with family 0, only the size is mixed in: one xor and one multiply.
  EXPECT_EQ(ink_key("", 12, 0), ((kFnvOffset ^ float_bits(12)) * kFnvPrime));
  text_ink_bounds_cached(*ctx, "A", 12, 0);
  text_ink_bounds_cached(*ctx, "A", 13, 0);
  text_ink_bounds_cached(*ctx, "A", 12, 1);
  text_ink_bounds_cached(*ctx, "A", 12, 1);
  // Four calls make three entries, as the last repeats the one before.
  EXPECT_EQ(ctx->ink_cache.size(), 3u);
}

TEST_F(Ink, LeastRecentlyUsedGoesFirst) {
  // Fills the cache exactly, oldest first, so the numbers are also the order of eviction.
  for (std::size_t i = 0; i < kInkCacheCapacity; ++i) ASSERT_TRUE(text_ink_bounds_cached(*ctx, std::to_string(i), 10, 0));
  EXPECT_EQ(ctx->ink_evictions, 0u);
  text_ink_bounds_cached(*ctx, "0", 10, 0);  // refreshed: "1" is now the oldest
  ASSERT_TRUE(text_ink_bounds_cached(*ctx, "new", 10, 0));
  EXPECT_EQ(ctx->ink_evictions, 1u);
  EXPECT_EQ(ctx->ink_cache.size(), kInkCacheCapacity);
  // Looks into the map directly: a lookup through text_ink_bounds_cached would count as a use and
  // change which entry goes next.
  EXPECT_TRUE(ctx->ink_cache.contains(ink_key("0", 10, 0)));
  EXPECT_FALSE(ctx->ink_cache.contains(ink_key("1", 10, 0)));
  EXPECT_TRUE(ctx->ink_cache.contains(ink_key("2", 10, 0)));
  // The next one out is "2", the oldest untouched; "0" and "new" stay.
  ASSERT_TRUE(text_ink_bounds_cached(*ctx, "newer", 10, 0));
  EXPECT_EQ(ctx->ink_evictions, 2u);
  EXPECT_FALSE(ctx->ink_cache.contains(ink_key("2", 10, 0)));
  EXPECT_TRUE(ctx->ink_cache.contains(ink_key("0", 10, 0)));
  EXPECT_TRUE(ctx->ink_cache.contains(ink_key("new", 10, 0)));
}

// A text measured for its ink and drawn in the same frame is shaped once; a drawn layout serves
// a later measure only when it broke no line (a wrapped one places its glyphs otherwise).
TEST_F(Ink, MeasuredTextDrawnIsShapedOnceAndWrappedLayoutsAreNotMeasured) {
  TextRun run;
  run.text = "777.25";
  run.size = 13;
  run.monospace = true;
  const auto ink = text_ink_bounds_cached(*ctx, run.text, 13, 1);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ctx->shapings(), 1u);
  ctx->queues.main = {run};
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(ctx->shapings(), 1u);
  // The layout enters the cache on drawing and comes from the measure's shaping, hence one
  // insertion and still one shaping.
  EXPECT_EQ(ctx->layouts_inserted(), 1u);

  TextRun wrapped = run;
  wrapped.text = "12 34";
  wrapped.max_width = 12;  // narrower than a word
  ctx->queues.main = {wrapped};
  text_prepare_frame(*ctx, 640, 480);
  const auto* laid = ctx->engine().layouts.find(text_layout_key(wrapped));
  ASSERT_NE(laid, nullptr);
  // Without a real line break the comparison below would prove nothing.
  ASSERT_GT(text_layout_lines(**laid), 1u);
  auto fresh = text_measure_context_new();
  // The fresh context never drew the wrapped run, so it gives the unwrapped box to compare with.
  EXPECT_EQ(text_ink_bounds_cached(*ctx, wrapped.text, 13, 1), text_ink_bounds_cached(*fresh, wrapped.text, 13, 1));
  // Drawn unwrapped, its layout serves the measure.
  run.text = "56 78";
  ctx->queues.main = {run};
  text_prepare_frame(*ctx, 640, 480);
  // Taken after drawing, so any shaping by the measure would show.
  const std::uint64_t shaped = ctx->shapings();
  EXPECT_EQ(text_ink_bounds_cached(*ctx, run.text, 13, 1), text_ink_bounds_cached(*fresh, run.text, 13, 1));
  EXPECT_EQ(ctx->shapings(), shaped);
}

TEST_F(Ink, CentredByInk) {
  const Rect cell{40, 10, 22, 22};
  TextRun r = text_run_ink_centered(*ctx, "+", cell, 14, 0);
  auto ink = *text_ink_bounds_cached(*ctx, "+", 14, 0);
  EXPECT_FLOAT_EQ(r.x + (ink.left + ink.right) / 2, cell.x + cell.w / 2);
  EXPECT_FLOAT_EQ(r.y + (ink.top + ink.bottom) / 2, cell.y + cell.h / 2);
  EXPECT_EQ(r.color, packed_rgba(255, 255, 255, 255));

  // Taller and wider than the cell: the ink starts at its top and left edges.
  const Rect tiny{5, 7, 3, 2};
  // Plain centring would start ink 100 wide at 5 + (3 - 100) / 2 = -43.5; it is held at 5 instead.
  TextRun big = text_run_ink_centered(*ctx, "WWW", tiny, 40, 0);
  auto bink = *text_ink_bounds_cached(*ctx, "WWW", 40, 0);
  EXPECT_FLOAT_EQ(big.x + bink.left, tiny.x);
  EXPECT_FLOAT_EQ(big.y + bink.top, tiny.y);
  push_text_ink_centered(*ctx, "WWW", 0, tiny, 40, 0, 1);
  EXPECT_FLOAT_EQ(ctx->queues.main.back().y + bink.top, tiny.y);
}

TEST_F(Ink, StackedLinesCentredAsABlock) {
  const Rect r{0, 0, 200, 100};
  auto runs = align_text_baselines(*ctx, r, {{"12:30", 40, 0}, {"MSK", 14, 1}});
  ASSERT_EQ(runs.size(), 2u);
  // A line advances by 1.2 times its own size: 40 * 1.2 = 48.
  EXPECT_FLOAT_EQ(runs[1].y - runs[0].y, 48);
  auto a = *text_ink_bounds_cached(*ctx, "12:30", 40, 0);
  auto b = *text_ink_bounds_cached(*ctx, "MSK", 14, 1);
  // The top margin is the first term and the bottom one is r.h minus the second, so they are equal
  // when the terms add up to r.h. This relies on r.y being 0.
  EXPECT_NEAR((runs[0].y + a.top) + (runs[1].y + b.bottom), r.h, 1e-3);  // equal margins above and below
  EXPECT_FLOAT_EQ(runs[1].x + (b.left + b.right) / 2, 100);
  EXPECT_TRUE(runs[1].monospace);
  EXPECT_TRUE(align_text_baselines(*ctx, r, {}).empty());
  const float sizes[] = {10, 20, 30};
  // 10 * 1.2 = 12, then 12 + 20 * 1.2 = 36; the last size moves nothing.
  EXPECT_EQ(stacked_line_offsets(sizes), (std::vector<float>{0, 12, 36}));
  EXPECT_TRUE(stacked_line_offsets({}).empty());
}

}  // namespace
}  // namespace korvid::ui::render
