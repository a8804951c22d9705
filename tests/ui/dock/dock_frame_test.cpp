#include "korvid/ui/app/dock_frame.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "ui/app/fixture.h"
#include "korvid/ui/app/dock_dispatch.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using testing::panel;

template <class Handle>
void poison(Handle& h) {
  try {
    auto w = h->write();
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
}

struct FrameScene {
  testing::Fixture f;
  render::DrawList overlay;
  DockFrameWindow win;
  static constexpr uint64_t kOs = 100;

  explicit FrameScene(model::WindowState w)
      : f(testing::workspace_of({std::move(w)})) {
    f.app->windows.workspace_of[kOs] = 1;
    f.app->handles.instrument_rows = core::instrument_rows_new();
    f.app->frame_text = render::text_measure_context_new();
    f.app->frame_draw_list.reset(1000, 600);
    overlay.reset(1000, 600);
    win.physical_width = 1000;
    win.physical_height = 600;
    win.is_main = true;
    win.has_title_bar = true;
  }
  bool frame() { return render_dock_frame(*f.app, kOs, win, overlay); }
  const render::TextRun* run(std::string_view t) const {
    for (const auto& r : f.app->frame_text->queues.main)
      if (r.text == t) return &r;
    return nullptr;
  }
};

model::WindowState two_panels() {
  return testing::window_of({panel(1, PanelKind::Dom, "BTCUSDT"), panel(2, PanelKind::Tape, "BTCUSDT")});
}

TEST(DockFrame, DrawsFramesBodiesHeadersAndGaps) {
  FrameScene s(two_panels());
  EXPECT_FALSE(s.frame());
  ASSERT_TRUE(s.f.app->frame_text);
  // Dock area (0, 28, 1000, 548): two leaves of 498 with a gap at x 498.
  const render::TextRun* title = s.run("DOM BTCUSDT");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 6);
  const render::TextRun* body = s.run("загрузка данных…");  // the DOM body: no market yet
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->color, s.f.app->ui_metrics.text_muted);
  EXPECT_EQ(body->clip, (render::ClipRect{0, 50, 498, 576}));  // the content below the header
  const auto& rects = s.f.app->frame_draw_list.rects;
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.back().pos[0], 498);  // the split gap comes after frames and headers
  EXPECT_EQ(rects.back().size[0], 4);
  EXPECT_TRUE(s.overlay.rects.empty());
}

TEST(DockFrame, AreaOfTheWindow) {
  DockFrameWindow w;
  w.physical_width = 2000;
  w.physical_height = 1200;
  w.scale = 2;
  w.is_main = true;
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 28, 1000, 548}));
  w.physical_height = 80;  // 40 logical px high
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 28, 1000, 1}));
  w.is_main = false;
  w.scale = 0;  // read again
  w.reread = [] { return std::array<float, 3>{800, 600, 1}; };
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 0, 800, 600}));
}

TEST(DockFrame, EachPoisonedLockEndsOrDegradesWithTheLentStateBack) {
  enum Which { Settings, Workspace, Market, Rows };
  for (Which which : {Settings, Workspace, Market, Rows}) {
    FrameScene s(two_panels());
    render::TextContext* text = s.f.app->frame_text.get();
    s.f.app->frame_draw_list.rects.push_back(render::make_rect_instance(1, 2, 3, 4, {}));
    if (which == Settings) poison(s.f.app->handles.settings);
    if (which == Workspace) poison(s.f.app->handles.workspace);
    if (which == Market) poison(s.f.app->handles.market_store);
    if (which == Rows) poison(s.f.app->handles.instrument_rows);
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.f.app->frame_text.get(), text) << which;
    ASSERT_FALSE(s.f.app->frame_draw_list.rects.empty()) << which;
    EXPECT_EQ(s.f.app->frame_draw_list.rects[0].pos[0], 1) << which;  // the same list came back
    // The settings fall back to the defaults and still draw; the others draw nothing.
    EXPECT_EQ(s.f.app->frame_draw_list.rects.size() > 1, which == Settings) << which;
  }
}

TEST(DockFrame, TooltipOnlyWithTheOptionAPointerAndNoPopup) {
  struct Case {
    bool option, pointer, popup, drawn;
  } cases[] = {{true, true, false, true}, {false, true, false, false}, {true, false, false, false},
               {true, true, true, false}};
  for (const Case& c : cases) {
    FrameScene s(two_panels());
    s.f.app->handles.settings->write()->interface.tooltips = c.option;
    if (c.pointer) s.f.app->hovered_window = FrameScene::kOs;
    if (c.popup) s.f.app->panel_menu = std::pair{render::Rect{0, 0, 10, 10}, uint64_t{1}};
    s.win.cursor[0] = 498 - 11;  // the first panel's close button
    s.win.cursor[1] = 28 + 11;
    s.frame();
    EXPECT_EQ(s.overlay.rects.size() == 5u, c.drawn) << c.option << c.pointer << c.popup;
  }
}

TEST(DockFrame, APopupUnderThePointerTakesTheHover) {
  FrameScene s(two_panels());
  s.f.app->hovered_window = FrameScene::kOs;
  s.f.app->panel_views.hovered_panel[FrameScene::kOs] = 2;
  s.f.app->panel_views.runtime[2].hover_marks[0] = 1;
  s.f.app->panel_menu = std::pair{render::Rect{400, 28, 22, 22}, uint64_t{1}};  // menu x 222..422, y 52..
  s.win.cursor[0] = 300;
  s.win.cursor[1] = 60;
  s.frame();
  EXPECT_FALSE(s.f.app->panel_views.hovered_panel.count(FrameScene::kOs));
  EXPECT_EQ(s.f.app->panel_views.runtime[2].hover_marks[0], 0);
  // Outside the menu the hover stays.
  s.f.app->panel_views.hovered_panel[FrameScene::kOs] = 2;
  s.win.cursor[0] = 700;
  s.frame();
  EXPECT_TRUE(s.f.app->panel_views.hovered_panel.count(FrameScene::kOs));
}

TEST(DockFrame, TabListNeedsTwoTabs) {
  model::WindowState w = two_panels();
  FrameScene lone(w);
  lone.f.app->panel_views.panel_list_open = 1;
  lone.frame();
  EXPECT_TRUE(lone.overlay.rects.empty());

  w.dock = model::DockNode::tabs({1, 2}, 0);
  FrameScene set(w);
  set.f.app->panel_views.panel_list_open = 1;
  set.frame();
  EXPECT_FALSE(set.overlay.rects.empty());
  EXPECT_EQ(set.overlay.rects[0].pos[1], 28 + 22);  // just under the header
}

TEST(DockFrame, DropZonesOnlyInTheTargetWindow) {
  for (uint64_t window : {1u, 2u}) {
    FrameScene s(two_panels());
    PanelDragState& d = s.f.app->panel_views.drag;
    d.phase = 1;
    d.panel_id = 2;
    d.source_window = 1;
    d.preview_rect = {0, 50, 498, 526};
    d.preview_window = window;
    d.preview_zone = 1;
    s.frame();
    const auto& rects = s.f.app->frame_draw_list.rects;
    const bool overlay_drawn = rects.back().shape[0] == float(render::ShapeMode::RoundedBox);
    EXPECT_EQ(overlay_drawn, window == 1) << window;
  }
}

}  // namespace
}  // namespace korvid::ui::app
