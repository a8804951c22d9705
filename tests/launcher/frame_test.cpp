// The window's numbers: the card layout, hits, banner texts, and the frame built into the
// draw list and the text queue, measured with a real text layer (no GL).
#include <gtest/gtest.h>

#include "korvid/ui/render/text/text_context.h"
#include "launcher/frame.h"

namespace korvid::launcher {
namespace {

namespace r = ui::render;

// Pins down where the launcher's parts lie, what a press hits and what a frame draws.
// launcher_card_layout gives the rectangles, launcher_hit looks points up in them, and Frame
// builds whole frames from a state without a window. The frame tests find text by its prefix or
// theme colour and read shapes from the draw list, so they depend on exact colours, positions and,
// in places, rectangle counts.
TEST(LauncherFrame, CardLayoutNumbers) {
  auto l = launcher_card_layout(400, 330, false);
  // 400 less a border of 1 on each side. The height below is 330 less the title's 28 and the
  // bottom border of 1.
  EXPECT_EQ(l.cw, 398);
  EXPECT_EQ(l.ch, 301);
  EXPECT_EQ(l.iw, 354);
  EXPECT_TRUE(l.shown);
  // The buttons share one row: 31 + 206.52 plus a gap of 8 gives 245.52, and 245.52 + 131.48 ends
  // at 377, which is 23 from the right edge.
  EXPECT_NEAR(l.exit_button.x, 245.52f, 1e-3);
  EXPECT_EQ(l.exit_button.y, 245);
  EXPECT_NEAR(l.exit_button.w, 131.48f, 1e-3);
  EXPECT_EQ(l.exit_button.h, 32);
  EXPECT_EQ(l.start_button.x, 31);
  EXPECT_NEAR(l.start_button.w, 206.52f, 1e-3);
  auto b = launcher_card_layout(400, 356, true);
  // The banner takes exactly the 26 that the window grew by, so the card keeps its height.
  EXPECT_EQ(b.ch, 301);
  EXPECT_TRUE(b.shown);
  EXPECT_EQ(b.banner_rect, (Rect{1, 329, 398, 26}));
  // The card needs a height of 300: a window of 329 leaves just that and 328 leaves 299. With a
  // banner, 330 leaves only 275.
  EXPECT_FALSE(launcher_card_layout(400, 328, false).shown);
  EXPECT_TRUE(launcher_card_layout(400, 329, false).shown);
  EXPECT_FALSE(launcher_card_layout(400, 330, true).shown);
}

TEST(LauncherFrame, Hits) {
  struct Case {
    float w, h;
    bool banner;
    float x, y;
    LauncherHit want;
  };
  // Left and top edges belong to their part, as x = 356 and x = 245.52 show, while y = 28 is
  // already below the title bar. In the last case the card does not fit, so a press where the
  // banner would be, from 303 to 329, hits nothing.
  const Case cases[] = {
      {400, 330, false, 390, 5, LauncherHit::Close},   {400, 330, false, 350, 5, LauncherHit::Title},
      {400, 330, false, 350, 28, LauncherHit::None},   {400, 330, false, 356, 0, LauncherHit::Close},
      {400, 330, false, 245.52f, 245, LauncherHit::Exit}, {400, 330, false, 100, 260, LauncherHit::Start},
      {400, 356, true, 200, 340, LauncherHit::Banner}, {400, 330, true, 200, 320, LauncherHit::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(launcher_hit(launcher_card_layout(c.w, c.h, c.banner), c.x, c.y), c.want);
  }
}

TEST(LauncherFrame, BannerTexts) {
  // The unit is chosen before rounding: one byte short of a megabyte is still shown in kilobytes,
  // and 1023.999 rounds to 1024.
  EXPECT_EQ(installer_size_text(1048575), "1024 КБ");
  EXPECT_EQ(installer_size_text(1048576), "1,0 МБ");
  EXPECT_EQ(installer_size_text(52428800), "50,0 МБ");
  EXPECT_EQ(installer_size_text(0), "0 Б");
  EXPECT_EQ(installer_size_text(68), "68 Б");
  EXPECT_EQ(installer_size_text(1023), "1023 Б");
  EXPECT_EQ(installer_size_text(1024), "1 КБ");
  ReleaseInfo r{"0.2.0", "https://x/y.run", std::string(64, 'a'), 52428800};
  EXPECT_EQ(banner_text(r, {}), "Доступна версия 0.2.0 · 50,0 МБ — нажмите, чтобы обновить");
  EXPECT_EQ(banner_text(r, {UpdateStateKind::Downloading, {}}), "Скачиваем установщик 0.2.0…");
  EXPECT_EQ(banner_text(r, {UpdateStateKind::Failed, "нет"}), "Обновление не скачалось: нет");
}

struct Frame {
  std::unique_ptr<TextContext> text = r::text_measure_context_new();
  DrawList list;
  LauncherState s;
  std::vector<r::TextRun> build(float w, float h) {
    launcher_build_frame(s, list, *text, w, h);
    auto runs = text->queues.main;
    // Only the text queue is emptied here. The draw list is left to launcher_build_frame, which
    // has to start it anew for the second build of a test to show no old shapes.
    text->queues.main.clear();
    return runs;
  }
};

// Returns the first match, or null. The pointer goes into the given vector, so it is stale once
// that vector is assigned again.
const r::TextRun* run_with(const std::vector<r::TextRun>& runs, std::string_view prefix) {
  for (const auto& run : runs)
    if (run.text.rfind(prefix, 0) == 0) return &run;
  return nullptr;
}

TEST(LauncherFrame, FrameWithOfferWhileIdleAndDownloading) {
  Frame f;
  f.s.offered_release = ReleaseInfo{"0.2.0", "https://x/y.run", std::string(64, 'a'), 1048576};
  // Inside the banner, which runs from y = 329 to 355.
  f.s.cursor = {200, 340};
  auto runs = f.build(400, 356);
  ASSERT_NE(run_with(runs, "Вход в KORVID"), nullptr);
  EXPECT_EQ(run_with(runs, "Вход в KORVID")->size, 18);
  ASSERT_NE(run_with(runs, "Запустить"), nullptr);
  ASSERT_NE(run_with(runs, "Выход"), nullptr);
  const r::TextRun* banner = run_with(runs, "Доступна версия 0.2.0 · 1,0 МБ");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->color, LauncherTheme{}.accent);
  EXPECT_EQ(banner->size, 12);
  // The clip is the banner rectangle drawn in by 2 at the left and right: 1 + 2 = 3 and 399 - 2 =
  // 397.
  EXPECT_EQ(banner->clip, (r::ClipRect{3, 329, 397, 355}));
  // The wash over the banner under the cursor: white, alpha 8/255, over the banner rect.
  bool wash = false;
  for (const auto& rc : f.list.rects)
    wash = wash || (rc.pos[1] == 329 && rc.size[0] == 398 && rc.color[0] == 1 && std::abs(rc.color[3] - 8 / 255.0f) < 1e-6);
  EXPECT_TRUE(wash);
  // The frame gets its size as arguments, but launcher_hand_cursor sees only the state, so the
  // size is set there too.
  f.s.logical_size = {400, 356};
  EXPECT_TRUE(launcher_hand_cursor(f.s));

  // From here the banner cannot be pressed, so with the cursor still over it the accent colour,
  // the wash and the hand must all go.
  f.s.update_state = {UpdateStateKind::Downloading, {}};
  f.s.busy = true;
  runs = f.build(400, 356);
  banner = run_with(runs, "Скачиваем установщик 0.2.0…");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->color, LauncherTheme{}.text_muted);
  for (const auto& rc : f.list.rects) EXPECT_FALSE(rc.color[0] == 1 && std::abs(rc.color[3] - 8 / 255.0f) < 1e-6);
  f.s.logical_size = {400, 356};
  EXPECT_FALSE(launcher_hand_cursor(f.s));
}

TEST(LauncherFrame, MessageWrapsToTwoLinesWithEllipsis) {
  Frame f;
  f.s.card_message = std::string("рядом с лаунчером нет терминала: ") + std::string(40, 'a') + " " +
                     std::string(40, 'b') + " " + std::string(40, 'c');
  auto runs = f.build(400, 330);
  std::vector<const r::TextRun*> lines;
  // The message is the text drawn in the warning colour, so its lines are picked out by that.
  for (const auto& run : runs)
    if (run.color == LauncherTheme{}.warning) lines.push_back(&run);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->y, 206);
  EXPECT_EQ(lines[1]->y, 206 + 16);
  EXPECT_TRUE(lines[1]->text.ends_with("…"));
  // The border of 1 plus a margin of 22, which leaves the inner width of 354 up to x = 377.
  EXPECT_EQ(lines[0]->x, 23);
}

TEST(LauncherFrame, FailedDownloadBannerKeepsItsReasonInside) {
  Frame f;
  f.s.offered_release = ReleaseInfo{"0.2.0", "https://x/y.run", std::string(64, 'a'), 1048576};
  // The reasons grow from a short one to an address of over 300 characters, which cannot fit in
  // two lines and has to be shortened.
  for (const std::string& reason : std::vector<std::string>{"HTTP 404",
                             "скачивание установщика: https://127.0.0.1:40000/downloads/KORVID-0.2.0.run: HTTP 404",
                             "https://127.0.0.1:40000/" + std::string(300, 'x') + ": HTTP 404"}) {
    SCOPED_TRACE(reason);
    f.s.update_state = {UpdateStateKind::Failed, reason};
    std::vector<r::TextRun> lines;
    // The lower bound on y leaves out muted text of the card above the banner. The runs are copied
    // because the built vector ends with this loop.
    for (const auto& run : f.build(400, 356))
      if (run.color == LauncherTheme{}.text_muted && run.y >= 329) lines.push_back(run);
    ASSERT_FALSE(lines.empty());
    ASSERT_LE(lines.size(), 2u);
    EXPECT_EQ(lines.front().text.rfind("Обновление не скачалось:", 0), 0u);
    // The cause stands at the end, so a shortened reason must lose its middle and keep both ends.
    EXPECT_TRUE(lines.back().text.ends_with("HTTP 404"));
    for (const auto& l : lines) {
      EXPECT_LE(l.x + r::text_width_cached(*f.text, l.text, l.size), 397.0f);  // inside the banner's clip
      EXPECT_GE(l.y, 329.0f);
      EXPECT_LE(l.y + l.size, 355.0f);
    }
  }
}

TEST(LauncherFrame, HiddenCardDrawsChromeOnly) {
  Frame f;
  // 300 is below the 329 that the card needs.
  auto runs = f.build(400, 300);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Лаунчер");
  // Background, panel, title bar, its line, two close-mark capsules, four border lines.
  EXPECT_EQ(f.list.rects.size(), 10u);
}

TEST(LauncherFrame, ButtonLabelWiderThanButtonStartsAtItsCorner) {
  Frame f;
  LauncherTheme t;
  draw_button(f.list, *f.text, Rect{10, 10, 20, 32}, "Очень длинная надпись кнопки", t, {-1, -1});
  ASSERT_EQ(f.text->queues.main.size(), 1u);
  // This reference goes into the queue and must not be used after the next draw_button, which may
  // move the queue's storage.
  const auto& run = f.text->queues.main[0];
  EXPECT_GE(run.x, 10 - 5.0f);
  EXPECT_EQ(run.clip, (r::ClipRect{10, 10, 30, 42}));
  EXPECT_EQ(f.list.rects.size(), 2u);  // outline and fill, no hover
  // The cursor is on the far corner, 10 + 20 and 10 + 32. The list is not cleared between the
  // calls, so outline, fill and hover bring the 2 rectangles to 5.
  draw_button(f.list, *f.text, Rect{10, 10, 20, 32}, "x", t, {30, 42});  // on the edge counts
  EXPECT_EQ(f.list.rects.size(), 5u);
}

}  // namespace
}  // namespace korvid::launcher
