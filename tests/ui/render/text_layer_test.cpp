#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <hb.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/text/text_engine.h"

namespace korvid::ui::render {
namespace {

// The width HarfBuzz itself gives for a text in one font file, without our layer.
float harfbuzz_width(const std::string& file, std::string_view text, float size) {
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  unsigned upem = hb_face_get_upem(face);
  hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  float w = 0;
  for (unsigned i = 0; i < n; ++i) w += static_cast<float>(pos[i].x_advance) * size / static_cast<float>(upem);
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return w;
}

class TextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = text_measure_context_new();
    if (ctx->family_file("").empty() || ctx->family_file("Hack").empty())
      GTEST_SKIP() << "no sans-serif or Hack font installed (fonts-noto-core, fonts-hack)";
  }
  std::unique_ptr<TextContext> ctx;
};

TEST_F(TextLayer, WidthsAreHarfBuzzWidths) {
  const std::string sans = ctx->family_file(""), mono = ctx->family_file("Hack");
  for (std::string_view t : {"abc", "Цена 1 234.50", "Bid/Ask — Стакан", "Wi-Fi AV"}) {
    EXPECT_NEAR(text_width_cached(*ctx, t, 13), harfbuzz_width(sans, t, 13), 1e-3) << t;
    EXPECT_NEAR(mono_text_width_cached(*ctx, t, 12), harfbuzz_width(mono, t, 12), 1e-3) << t;
  }
  // The monospace face gives every character the same advance.
  EXPECT_FLOAT_EQ(mono_text_width_cached(*ctx, "iii", 13), mono_text_width_cached(*ctx, "WWW", 13));
  EXPECT_NE(text_width_cached(*ctx, "iii", 13), text_width_cached(*ctx, "WWW", 13));
  EXPECT_EQ(ctx->family_file("Ubuntu").empty(), false);
}

TEST_F(TextLayer, CacheEntriesShared) {
  EXPECT_EQ(text_width_cached(*ctx, "", 13), 0.0f);
  EXPECT_EQ(mono_text_width_cached(*ctx, "", 13), 0.0f);
  EXPECT_EQ(ctx->width_cache_size(), 2u);  // empty texts are cached like any other

  float sans = text_width_cached(*ctx, "abc", 13);
  float mono = mono_text_width_cached(*ctx, "abc", 13);
  std::size_t n = ctx->width_cache_size();
  EXPECT_EQ(text_width_cached_font(*ctx, "abc", true, 13), sans);
  EXPECT_EQ(text_width_cached_font(*ctx, "abc", false, 13), mono);
  EXPECT_EQ(ctx->width_cache_size(), n);
}

TEST_F(TextLayer, LinesAndWrapping) {
  float a = text_width_cached(*ctx, "короткая", 13);
  float b = text_width_cached(*ctx, "строка подлиннее", 13);
  EXPECT_FLOAT_EQ(text_width_cached(*ctx, "короткая\nстрока подлиннее", 13), std::max(a, b));
  EXPECT_FLOAT_EQ(text_width_cached(*ctx, "строка подлиннее\r\nкороткая", 13), std::max(a, b));

  // Bytes that are not UTF-8 still measure and lay out.
  EXPECT_GT(text_width_cached(*ctx, "\xff\xfe abc \xd0", 13), text_width_cached(*ctx, "abc", 13));

  TextRun run;
  run.text = "Цена последней сделки по инструменту";
  run.size = 13;
  auto wrapped = shape_text_run(*ctx, run, 90);  // no limit of its own: the window width
  EXPECT_GT(text_layout_lines(*wrapped), 2u);
  EXPECT_LE(text_layout_width(*wrapped), 90.0f);
  run.max_width = 5;  // each word alone is wider: cut between letters
  auto narrow = shape_text_run(*ctx, run, 800);
  EXPECT_GT(text_layout_lines(*narrow), 10u);
  run.max_width = std::numeric_limits<float>::infinity();
  EXPECT_EQ(text_layout_lines(*shape_text_run(*ctx, run, 10000)), 1u);
}

TEST_F(TextLayer, CyrillicAndLatinHaveGlyphs) {
  TextEngine& e = ctx->engine();
  for (std::string_view fam : {"", "Hack", "Ubuntu"}) {
    const FaceChain& chain = e.fonts.chain(fam, 400, 0);
    ASSERT_FALSE(chain.empty());
    TextLayout l = layout_text(e.fonts, "Съешь же ещё этих мягких булок — quick fox 0123", 14, chain, std::nullopt);
    ASSERT_FALSE(l.glyphs.empty());
    for (const auto& g : l.glyphs) EXPECT_NE(g.glyph, 0u) << "missing glyph in family '" << fam << "'";
  }
}

// The language list writes its entries in their own scripts: with their fonts installed
// (fonts-noto-cjk, fonts-noto-core) every chain the dialogs use draws them, no empty boxes.
TEST_F(TextLayer, TheLanguageListsScriptsHaveGlyphs) {
  TextEngine& e = ctx->engine();
  for (std::string_view fam : {"", "Ubuntu"}) {
    const FaceChain& chain = e.fonts.chain(fam, 400, 0);
    for (std::string_view name : {"中文", "हिन्दी"}) {
      TextLayout l = layout_text(e.fonts, name, 14, chain, std::nullopt);
      ASSERT_FALSE(l.glyphs.empty());
      for (const auto& g : l.glyphs) EXPECT_NE(g.glyph, 0u) << name << " in family '" << fam << "'";
    }
  }
}

TEST_F(TextLayer, PrepareSharesLayoutsAndBuildsAreas) {
  TextRun a;
  a.text = "1 234.5";
  a.size = 13;
  a.color = packed_rgba(255, 255, 255, 255);
  TextRun b = a;
  b.max_width = 20;  // another width limit, same key: shares the first layout
  b.x = 300;
  b.clip = ClipRect{10.7f, 5.2f, 100.9f, 40.5f};
  TextRun c = a;
  c.bold = true;
  ctx->queues.main = {a, b, c};
  text_queue_push_overlay(ctx->queues, a);
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(ctx->layouts_inserted(), 2u);
  EXPECT_TRUE(ctx->main_prepared);
  EXPECT_TRUE(ctx->overlay_prepared);
  EXPECT_EQ(ctx->main_area_count(), 3u);
  auto bounds = ctx->main_area_bounds();
  ASSERT_EQ(bounds.size(), 3u);
  EXPECT_EQ(bounds[0], (TextBounds{0, 0, 640, 480}));
  EXPECT_EQ(bounds[1], (TextBounds{10, 5, 100, 40}));
  EXPECT_GT(ctx->main_glyph_count(), 0u);
  EXPECT_TRUE(ctx->queues.main.empty());
  EXPECT_TRUE(ctx->queues.overlay.empty());

  // Run b lies at x = 300, wholly outside its clip: an area without glyph quads, so the frame
  // holds the quads of a and c only.
  std::size_t glyphs_all = ctx->main_glyph_count();
  ctx->queues.main = {a};
  text_prepare_frame(*ctx, 640, 480);
  std::size_t glyphs_a = ctx->main_glyph_count();
  ctx->queues.main = {c};
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(glyphs_all, glyphs_a + ctx->main_glyph_count());
  EXPECT_EQ(ctx->layouts_inserted(), 2u);  // nothing shaped again
  EXPECT_FALSE(ctx->overlay_prepared);
}

// A text measured while a frame is built and drawn in it is shaped once; a measured text the
// frame does not draw leaves nothing in the layout cache, and one drawn narrower than it
// measured is laid out for its own width.
TEST_F(TextLayer, MeasuredTextDrawnInTheFrameIsShapedOnce) {
  TextRun sans;
  sans.text = "1 000 007";
  sans.size = 13;
  TextRun mono = sans;
  mono.monospace = true;
  const float w = text_width_cached(*ctx, sans.text, 13);
  mono_text_width_cached(*ctx, mono.text, 13);
  text_width_cached(*ctx, "не рисуется", 13);
  EXPECT_EQ(ctx->shapings(), 3u);
  ctx->queues.main = {sans, mono};
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(ctx->shapings(), 3u);
  EXPECT_EQ(ctx->layouts_inserted(), 2u);
  EXPECT_EQ(ctx->main_area_count(), 2u);
  EXPECT_GT(ctx->main_glyph_count(), 0u);
  TextRun unused = sans;
  unused.text = "не рисуется";
  EXPECT_FALSE(ctx->layout_cached(text_layout_key(unused)));
  ctx->queues.main = {unused};  // a later frame shapes it for drawing
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(ctx->shapings(), 4u);

  TextRun narrow = sans;
  narrow.text = "Цена последней сделки";
  const float full = text_width_cached(*ctx, narrow.text, 13);
  narrow.max_width = full / 2;
  ctx->queues.main = {narrow};
  text_prepare_frame(*ctx, 640, 480);
  EXPECT_EQ(ctx->shapings(), 6u);
  const auto* laid = ctx->engine().layouts.find(text_layout_key(narrow));
  ASSERT_NE(laid, nullptr);
  EXPECT_GT(text_layout_lines(**laid), 1u);
  EXPECT_FLOAT_EQ(text_layout_width(**ctx->engine().layouts.find(text_layout_key(sans))), w);
}

TEST_F(TextLayer, EmptyFrameAndViewportWrites) {
  text_prepare_frame(*ctx, 800, 600);
  EXPECT_FALSE(ctx->main_prepared);
  EXPECT_FALSE(ctx->overlay_prepared);
  EXPECT_EQ(ctx->viewport_width, 800u);
  EXPECT_EQ(ctx->viewport_writes, 1u);
  text_prepare_frame(*ctx, 800.7f, 600);  // truncates to the same size
  EXPECT_EQ(ctx->viewport_writes, 1u);
  text_prepare_frame(*ctx, 400, 300);
  text_prepare_frame(*ctx, 800, 600);
  EXPECT_EQ(ctx->viewport_writes, 3u);
  text_prepare_frame(*ctx, -5, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(ctx->viewport_width, 0u);
  EXPECT_EQ(ctx->viewport_height, 0u);
}

TEST_F(TextLayer, RunEvictedInSamePreparationGetsNoArea) {
  TextRun r;
  r.size = 11;
  for (int i = 0; i <= 4096; ++i) {
    r.text = std::to_string(i);
    ctx->queues.main.push_back(r);
  }
  text_prepare_frame(*ctx, 800, 600);
  EXPECT_EQ(ctx->layout_cache_size(), 4096u);
  EXPECT_EQ(ctx->main_area_count(), 4096u);
  TextRun first = r;
  first.text = "0";
  EXPECT_FALSE(ctx->layout_cached(text_layout_key(first)));
}

// Texts on screen in every frame outlive any number of new texts: they are shaped once, and
// each new text once.
TEST_F(TextLayer, TextsOnScreenAreNotShapedAgain) {
  TextRun r;
  r.size = 11;
  constexpr int kFrames = 2100, kNew = 2, kStill = 3;
  for (int f = 0; f < kFrames; ++f) {
    for (int s = 0; s < kStill; ++s) {
      r.text = "всегда " + std::to_string(s);
      ctx->queues.main.push_back(r);
    }
    for (int n = 0; n < kNew; ++n) {
      r.text = std::to_string(f * kNew + n);
      ctx->queues.main.push_back(r);
    }
    text_prepare_frame(*ctx, 800, 600);
    ASSERT_EQ(ctx->main_area_count(), static_cast<std::size_t>(kStill + kNew));
  }
  EXPECT_EQ(ctx->layouts_inserted(), static_cast<std::uint64_t>(kStill + kFrames * kNew));
  EXPECT_EQ(ctx->layout_cache_size(), 4096u);
}

TEST_F(TextLayer, FullAtlasIsEmptiedOrGrownNotFailed) {
  ::korvid::testing::LogCapture cap;
  const std::string many = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ абвгдежзийклмнопрстуфхцчшщэюя ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto fresh = text_measure_context_new();
  push_text_run_at(fresh->queues, many, 0, 0, 30, 0xffffffff, std::nullopt);
  text_prepare_frame(*fresh, 4000, 100);
  const std::size_t expected = fresh->main_glyph_count();
  ASSERT_GT(expected, 60u);

  // A tiny atlas: the frame's glyphs do not fit, so it grows.
  TextEngine& e = ctx->engine();
  e.atlas.reset(64);
  push_text_run_at(ctx->queues, many, 0, 0, 30, 0xffffffff, std::nullopt);
  text_prepare_frame(*ctx, 4000, 100);
  EXPECT_EQ(ctx->main_glyph_count(), expected);
  EXPECT_GT(e.atlas.size(), 64);

  // Full of the last frame's glyphs: emptied for the new frame instead of growing.
  int size = e.atlas.size();
  for (int round = 0; round < 6; ++round) {
    push_text_run_at(ctx->queues, many, 0, 0, 31.0f + static_cast<float>(round), 0xffffffff, std::nullopt);
    text_prepare_frame(*ctx, 4000, 100);
    EXPECT_GT(ctx->main_glyph_count(), 60u);
  }
  EXPECT_LE(e.atlas.size(), std::max(size * 2, 256));
  EXPECT_TRUE(cap.lines().empty());
}

// The quads of the pass, byte for byte.
bool same_quads(const TextContext& a, const TextContext& b) {
  const auto& x = a.engine().main.instances;
  const auto& y = b.engine().main.instances;
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(GlyphInstance)) == 0;
}

// Prepares the frames in both contexts; `fresh` forgets its runs before each, so it builds every
// quad (its atlas takes the same glyphs in the same order).
void prepare_both(TextContext& reusing, TextContext& fresh, const std::vector<TextRun>& runs, float w = 640,
                  float h = 480) {
  for (TextContext* t : {&reusing, &fresh}) {
    if (t == &fresh) t->engine().main.kept.clear();
    t->queues.main = runs;
    text_prepare_frame(*t, w, h);
  }
}

// A run copies the quads of the last preparation only while all that decides them holds (or
// moves them, moved by whole pixels and cut by its area neither time); else it gets the quads a
// full build gives. After an atlas reset another text's glyphs take the places its glyphs had.
TEST_F(TextLayer, RunsReuseTheirQuadsOnlyWhileNothingOfThemChanged) {
  TextRun a;
  a.text = "12 345.50";
  a.size = 13;
  a.x = 20.25f;
  a.y = 30;
  a.color = packed_rgba(200, 210, 220, 255);
  a.monospace = true;
  TextRun other = a;
  other.text = "Лента Жук";
  other.y = 60;
  struct Case {
    const char* what;
    void (*change)(TextRun&);
    std::size_t reused;
    std::optional<ClipRect> clip = std::nullopt;  // both frames'
    bool reset_atlas = false;
    float window_width = 640;
  };
  const Case cases[] = {
      {"unchanged", [](TextRun&) {}, 1},
      {"colour", [](TextRun& r) { r.color = packed_rgba(10, 20, 30, 255); }, 0},
      {"clip", [](TextRun& r) { r.clip = ClipRect{0, 0, 60, 40}; }, 0},
      {"x", [](TextRun& r) { r.x += 0.5f; }, 0},
      {"text", [](TextRun& r) { r.text = "12 345.60"; }, 0},
      {"window", [](TextRun&) {}, 0, std::nullopt, false, 70},  // the area of an unclipped run
      {"atlas reset", [](TextRun&) {}, 0, std::nullopt, true},
      // Moved by whole rows: the quads moved, unless the area cuts them before or after.
      {"a row down", [](TextRun& r) { r.y += 14; }, 1},
      {"a row up in its clip", [](TextRun& r) { r.y -= 14; }, 1, ClipRect{0, 0, 200, 100}},
      {"down into its clip's edge", [](TextRun& r) { r.y += 14; }, 0, ClipRect{0, 0, 200, 52}},
      {"out of its clip's edge", [](TextRun& r) { r.y -= 14; }, 0, ClipRect{0, 0, 200, 40}},
      {"half a row down", [](TextRun& r) { r.y += 7.5f; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reusing = text_measure_context_new(), fresh = text_measure_context_new();
    TextRun first = a;
    first.clip = c.clip;
    prepare_both(*reusing, *fresh, {first});
    TextRun b = first;
    c.change(b);
    if (c.reset_atlas) {
      for (TextContext* t : {reusing.get(), fresh.get()}) t->engine().atlas.reset(t->engine().atlas.size());
    }
    prepare_both(*reusing, *fresh, {other, b}, c.window_width);
    EXPECT_EQ(reusing->engine().main.reused, c.reused);
    EXPECT_GT(reusing->main_glyph_count(), 0u);
    EXPECT_TRUE(same_quads(*reusing, *fresh));
    EXPECT_EQ(reusing->engine().main.run_keys, fresh->engine().main.run_keys);
  }
}

// Copied runs do not mark their glyphs as used: when the atlas is full the frame is built again
// whole before the atlas is judged, so glyphs all on screen make it grow, not empty first.
TEST_F(TextLayer, AFullAtlasOfReusedGlyphsGrowsAsWithoutReuse) {
  const std::string many = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ абвгдежзийклмнопрстуфхцчшщэюя ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  TextRun first;
  first.text = many;
  first.size = 30;
  first.color = 0xffffffff;
  TextRun second = first, third = first;
  second.size = 45;
  second.y = 40;
  third.size = 60;
  third.y = 90;
  auto reusing = text_measure_context_new(), fresh = text_measure_context_new();
  for (TextContext* t : {reusing.get(), fresh.get()}) t->engine().atlas.reset(128);
  prepare_both(*reusing, *fresh, {first}, 4000, 200);
  const std::uint64_t before = reusing->engine().atlas.generation;
  ASSERT_EQ(before, fresh->engine().atlas.generation);
  prepare_both(*reusing, *fresh, {first, second, third}, 4000, 200);
  EXPECT_GT(reusing->engine().atlas.size(), 256);
  EXPECT_EQ(reusing->engine().atlas.generation, fresh->engine().atlas.generation);
  EXPECT_TRUE(same_quads(*reusing, *fresh));
}

TEST(WidthCache, BoundedAndKeepsWhatIsInUse) {
  WidthCache c;
  c.put(1, 10.0f);
  for (std::uint64_t k = 100; k < 100 + 3 * WidthCache::kGenerationSize; ++k) {
    c.put(k, 1.0f);
    if (k % 1000 == 0) {
      ASSERT_NE(c.find(1), nullptr);  // a width asked for survives rotations
    }
  }
  EXPECT_LE(c.size(), 2 * WidthCache::kGenerationSize + 1);
  EXPECT_EQ(*c.find(1), 10.0f);
  EXPECT_EQ(c.find(100), nullptr);  // never asked for again: gone
}

}  // namespace
}  // namespace korvid::ui::render
