/*
 * Checks the small parts around a frame that need no window: switch texts, backend choice, frame
 * timing, fixed layout rectangles, buffer growth and the copies that move rows within a picture.
 * The timing tests build their instants by hand through frame_at, so the averages and the period
 * end are exact and do not depend on the machine's speed. FrameStats gathers over a period that
 * closes with one line of text, and the logging test checks the target that line goes to.
 */
#include <chrono>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/ui/render/frame_stats.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/gpu_choice.h"
#include "korvid/ui/render/scroll_areas.h"

namespace korvid::ui::render {
namespace {

using std::chrono::milliseconds;

// The two switches default in opposite ways: smooth frames stay on unless the text is one of the
// four off spellings, and the perf log stays off unless it is one of the four on spellings. Texts
// match exactly, without trimming or free mixing of case, so " 0" leaves smooth frames on.
TEST(Switches, SmoothFramesAndPerfLogTexts) {
  for (const char* off : {"0", "false", "FALSE", "False"}) EXPECT_FALSE(smooth_frames_value_on(off)) << off;
  for (const char* on : {"", "1", "true", "0 ", " 0", "fAlse", "FAlse", "no"})
    EXPECT_TRUE(smooth_frames_value_on(on)) << on;
  EXPECT_TRUE(smooth_frames_value_on(nullptr));

  for (const char* on : {"1", "true", "TRUE", "True"}) EXPECT_TRUE(perf_log_value_on(on)) << on;
  for (const char* off : {"", "yes", "2", "tRUE", " 1"}) EXPECT_FALSE(perf_log_value_on(off)) << off;
  EXPECT_FALSE(perf_log_value_on(nullptr));
}

TEST(Backends, OneBackendPerChoice) {
  EXPECT_EQ(backend_set_for(RendererBackend::Auto), backend_set_for(RendererBackend::Dx12));
  EXPECT_EQ(backend_set_name(backend_set_for(RendererBackend::Gl)), "Backends(GL)");
  EXPECT_EQ(backend_set_name(backend_set_for(RendererBackend::Vulkan)), "Backends(VULKAN)");
  EXPECT_EQ(backend_set_name(backend_set_for(RendererBackend::Metal)), "Backends(METAL)");
  // Unlike the sets above, the available backend is Gl for each of the choices.
  for (auto c : {RendererBackend::Auto, RendererBackend::Gl, RendererBackend::Vulkan, RendererBackend::Dx12,
                 RendererBackend::Metal})
    EXPECT_EQ(backend_available_for(c), Backend::Gl);
}

// Takes the length of each stage and adds them up into instants, as the stats work from the
// differences between neighbours.
FrameInstants frame_at(Instant s, int build_ms, int prepare_ms, int render_ms) {
  FrameInstants f;
  f.start = s;
  f.built = s + milliseconds(build_ms);
  f.prepared = f.built + milliseconds(prepare_ms);
  f.rendered = f.prepared + milliseconds(render_ms);
  return f;
}

TEST(FrameStats, OffMeasuresNothing) {
  FrameStats s;
  Instant t0{};
  // 200 frames at 10 ms span two seconds, long enough to close a period if the stats were on.
  for (int i = 0; i < 200; ++i)
    EXPECT_FALSE(
        frame_stats_record(s, frame_at(t0 + milliseconds(10 * i), 1, 1, 1), TextCounters{0, 0}, TextCounters{5, 5}));
  frame_stats_add_pixels(s, PassPixels{10, 10, 0, 0, 0, 0, 0});
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.shapes, 0u);
  EXPECT_EQ(s.pixels.boxes, 0u);
}

TEST(FrameStats, PeriodLine) {
  FrameStats s;
  s.enabled = true;
  Instant t0{};
  // 120 frames (two windows at 60 fps) in the first second only open and fill the period.
  std::optional<std::string> line;
  // Frame 119 starts at 952 ms and ends at 958, still inside the first second. Only frame 0 raises
  // the first counter, by 40, which gives shapes = 40 / 121 = 0.3; the second rises by 1 in each
  // of these frames, giving 120 / 121 = 0.99.
  for (int i = 0; i < 120 && !line; ++i) {
    line = frame_stats_record(s, frame_at(t0 + milliseconds(8 * i), 2, 1, 3), TextCounters{10, 0},
                              TextCounters{i == 0 ? 50u : 10u, 1});
  }
  EXPECT_FALSE(line);
  // One total for the period, shared over its 121 frames: 1.00 ms each.
  frame_stats_add_clone(s, milliseconds(121));
  // Pixels of two frames: the line gives them per frame, and what was shaded per box pixel.
  frame_stats_add_pixels(s, PassPixels{1000, 500, 300, 400, 100, 200, 60, 0, 2420, 605, 1210});
  // Box pixels now total 1210, or 10 per frame. The cleared, opaque, blended, image and glyph
  // pixels total 500 + 300 + 410 + 100 + 200 = 1510, and 1510 / 1210 gives the 1.25 shaded per
  // pixel.
  frame_stats_add_pixels(s, PassPixels{210, 0, 0, 10, 0, 0, 0});
  // Frame 121 ends exactly one second after the first one, which opened the period.
  auto last = frame_at(t0 + milliseconds(1000), 2, 1, 3);
  // Frame time is the sum of its stages, not the span from start to end: 4 + 0 + 3 = 7 here
  // although only 6 ms pass. Hence max_ms = 7.00 and an average of (120 * 6 + 7) / 121 = 6.01.
  last.built = last.start + milliseconds(4);  // one slower build; the clock going backwards counts 0
  last.prepared = last.built - milliseconds(1);
  // Both text counters are at or below their earlier values; the drop from 3 to 1 adds nothing to
  // the total.
  line = frame_stats_record(s, last, TextCounters{3, 0}, TextCounters{1, 0});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "perf: frames=121 rate=121.0 avg_ms=6.01 build=2.02 prepare=0.99 render=3.00 clone=1.00 "
            "max_ms=7.00 max_build=4.00 max_prepare=1.00 max_render=3.00 shapes=0.3 ink_evict=0.99 px_boxes=10 px_clear=4 px_opaque=2 "
            "px_blended=3 px_image=1 px_glyphs=2 px_moved=0 px_bytes=0 shaded_per_px=1.25 rect_draws=20.0 rect_switches=5.0 glyph_quads=10");
  EXPECT_EQ(s.pixels.boxes, 0u);
  EXPECT_EQ(s.frames, 0u);
  // The next period starts where this frame ended, so no time is lost between two lines.
  EXPECT_EQ(s.period_start, last.rendered);
  EXPECT_TRUE(s.enabled);
}

TEST(FrameStats, LogsUnderRedrawTarget) {
  testing::LogCapture cap;
  FrameStats s;
  s.enabled = true;
  Instant t0{};
  // The first frame only opens the period at its end. The second ends exactly one second later,
  // hence two frames at a rate of 2.0; missing text counters do not prevent the line.
  frame_stats_record_and_log(s, frame_at(t0, 1, 1, 1), std::nullopt, std::nullopt);
  frame_stats_record_and_log(s, frame_at(t0 + std::chrono::seconds(1), 1, 1, 1), std::nullopt, std::nullopt);
  auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "korvid::ui::render::app::redraw");
  EXPECT_EQ(lines[0].text.rfind("perf: frames=2 rate=2.0 ", 0), 0u) << lines[0].text;
}

TEST(Geometry, DockArea) {
  // The last flag takes 28 off the top and the one before it 24 off the bottom: 600 - 28 - 24 =
  // 548.
  EXPECT_EQ(dock_area_rect(800, 600, true, true), (Rect{0, 28, 800, 548}));
  EXPECT_EQ(dock_area_rect(800, 600, false, true), (Rect{0, 28, 800, 572}));
  EXPECT_EQ(dock_area_rect(800, 600, false, false), (Rect{0, 0, 800, 600}));
  // Too small a window would give a negative height; both sides are kept at 1 or more.
  EXPECT_EQ(dock_area_rect(0, 10, true, true), (Rect{0, 28, 1, 1}));
}

TEST(Geometry, NoticeBox) {
  // The width stays between 120 and 760, even if the window is narrower than that.
  EXPECT_EQ(notice_box_rect(1000, 900, 3, 1), (Rect{12, 740, 760, 116}));
  EXPECT_EQ(notice_box_rect(100, 900, 0, 0).w, 120.0f);
  EXPECT_EQ(notice_box_rect(2000, 900, 0, 0).w, 760.0f);
  // Ten lines of each kind do not fit a height of 30, so the box shrinks to what is left between
  // 12 at the top and 12 at the bottom.
  Rect small = notice_box_rect(300, 30, 10, 10);
  EXPECT_EQ(small.h, 6.0f);
  EXPECT_EQ(small.y, 12.0f);
}

// The popup width went to the menu piece with every menu's (tests/ui/dock/menus_test.cpp).
TEST(Geometry, BufferGrowth) {
  EXPECT_EQ(grown_capacity(1024, 1025), 2048u);
  EXPECT_EQ(grown_capacity(1024, 1024), std::nullopt);
  // Starting from zero has to give a usable size, which doubling alone would never reach.
  EXPECT_EQ(grown_capacity(0, 1), 1u);
  EXPECT_EQ(grown_capacity(2048, 10), std::nullopt);
}


// A move made as copies within one picture: made in their order on rows of numbers, the copies
// give the moved rows, none overlaps itself, none reads a row an earlier one wrote, and a move by
// many rows takes few copies.
TEST(MoveRowCopies, GiveTheMovedRowsWithoutOverlaps) {
  struct Case {
    int y0, y1, dy;
    std::size_t most;
  };
  // A copy can span at most |dy| rows without overlapping itself, so 100 rows moved by 18 need 82
  // / 18, rounded up to 5 copies, and a move by 1 needs 63. A move by the whole height or more
  // leaves nothing to copy.
  for (const Case c : {Case{0, 100, 18, 6}, Case{0, 100, -18, 6}, Case{5, 905, 117, 8}, Case{5, 905, -117, 8},
                       Case{10, 20, 9, 1}, Case{10, 20, -9, 1}, Case{0, 64, 1, 63}, Case{0, 64, -1, 63},
                       Case{0, 50, 25, 1}, Case{0, 50, 50, 0}, Case{0, 50, -60, 0}, Case{0, 50, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.y0 << ".." << c.y1 << " by " << c.dy);
    std::vector<int> rows(static_cast<std::size_t>(c.y1 + 10));
    // Each row holds its own index, so its value later tells where it came from. The ten rows past
    // y1 reveal a copy that writes beyond the range.
    std::iota(rows.begin(), rows.end(), 0);
    std::vector<bool> written(rows.size(), false);
    const std::vector<RowCopy> copies = move_row_copies(c.y0, c.y1, c.dy);
    EXPECT_LE(copies.size(), c.most);
    for (const RowCopy& k : copies) {
      ASSERT_GT(k.rows, 0);
      EXPECT_TRUE(k.from + k.rows <= k.to || k.to + k.rows <= k.from) << "a copy overlaps itself";
      for (int i = 0; i < k.rows; ++i) {
        EXPECT_FALSE(written[static_cast<std::size_t>(k.from + i)]) << "reads row " << k.from + i << " after it was written";
        rows[static_cast<std::size_t>(k.to + i)] = rows[static_cast<std::size_t>(k.from + i)];
      }
      // Marked only after the whole copy, so the check above sees just the rows written by earlier
      // copies.
      for (int i = 0; i < k.rows; ++i) written[static_cast<std::size_t>(k.to + i)] = true;
    }
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
      const int moved_from = y - c.dy;
      // Rows whose source lies outside the range keep their old content: for 0..100 by 18, rows
      // 18..99 hold y - 18 and rows 0..17 are unchanged.
      const bool moved = y >= c.y0 && y < c.y1 && moved_from >= c.y0 && moved_from < c.y1;
      EXPECT_EQ(rows[static_cast<std::size_t>(y)], moved ? moved_from : y) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace korvid::ui::render
