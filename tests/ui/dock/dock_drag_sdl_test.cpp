// A panel dragged by its header through the real event loop: real windows on a private X
// display (unless DISPLAY is set), SDL button and motion events pushed into the loop the
// program runs, the quit request last.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <SDL2/SDL.h>

#include "gl_env.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"
#include "ui/app/fixture.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/ui_run.h"
#include "korvid/ui/dock/hit.h"

namespace korvid::ui::app {
namespace {

using model::DockNode;
using model::PanelKind;

constexpr uint64_t kA = 1, kB = 2, kC = 3;

std::vector<settings::Settings>& saved() {
  static std::vector<settings::Settings> s;
  return s;
}
Status record_save(const std::filesystem::path&, const settings::Settings& s) {
  saved().push_back(s);
  return {};
}

// Main window 800 x 500 at (0, 0): A | B | C, or B | C with A alone in a child window at (850, 100).
model::Workspace fixture(bool child) {
  using testing::panel;
  model::Workspace ws;
  if (!child) {
    ws.add_window("Main", testing::window_of({panel(kA, PanelKind::Dom, "BTCUSDT"), panel(kB, PanelKind::Tape, "BTCUSDT"),
                                              panel(kC, PanelKind::Clock)}));
    return ws;
  }
  ws.add_window("Main", testing::window_of({panel(kB, PanelKind::Tape, "BTCUSDT"), panel(kC, PanelKind::Clock)}));
  model::WindowState w = testing::window_of({panel(kA, PanelKind::Dom, "BTCUSDT")}, true);
  w.popped_out = true;
  w.geometry = model::WindowGeometry{850, 100, 400, 300};
  ws.add_window("Группа 1", std::move(w));
  return ws;
}

struct LoopScene {
  korvid::testing::TempDir dir;
  std::unique_ptr<EventLoop> loop;
  std::unique_ptr<App> app;

  bool open(bool child, std::string* why) { return open(fixture(child), child ? 2u : 1u, why); }
  bool open(model::Workspace ws, size_t windows, std::string* why) {
    const render::GpuContext* gpu = render::testing::test_gpu(why);
    if (gpu == nullptr) return false;
    auto l = EventLoop::create();
    if (!l) {
      *why = l.error().message;
      return false;
    }
    loop = std::move(*l);
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 800, 500, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(std::move(ws));
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.instrument_rows = core::instrument_rows_new();
    app = app_new(0, std::move(h), dir / "config" / "ui.toml");
    app->settings_writer = record_save;
    app->gpu = *gpu;
    saved().clear();
    sync_os_windows(*app, *app);
    // Let the windows map and take their places before the pointer acts.
    for (int i = 0; i < 5; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e) == 1) handle_event(*app, e, loop->sdl_event_type());
      serve_redraws(*app);
      SDL_Delay(20);
    }
    return app->windows.os_windows.size() == windows;
  }
  // The SDL id of the OS window that shows `panel`.
  uint32_t sdl_id_of(uint64_t panel) {
    auto ws = app->handles.workspace->read();
    for (const auto& w : ws->windows)
      if (w.panels.count(panel))
        if (auto os = window_registry_os_id(app->windows, w.id))
          if (auto it = app->windows.os_windows.find(*os); it != app->windows.os_windows.end() && it->second.window)
            return SDL_GetWindowID(it->second.window.get());
    return 0;
  }
  uint32_t sdl_id(bool main) {
    for (auto& [id, w] : app->windows.os_windows)
      if (w.is_main == main && w.window) return SDL_GetWindowID(w.window.get());
    return 0;
  }
  // The drag, then the quit request, through the program's own loop.
  void drag(uint32_t window, int fx, int fy, int tx, int ty) {
    ASSERT_TRUE((korvid::testing::SdlEvents{window}.left_drag(fx, fy, tx, ty)));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    UiRunStats stats;
    run_windowed(*app, *loop, stats);
  }
  model::Workspace workspace() { return *app->handles.workspace->read(); }
  // Puts the main window on top of the stack; the loop then lets the display settle.
  void raise_main() {
    for (auto& [id, w] : app->windows.os_windows)
      if (w.is_main && w.window) SDL_RaiseWindow(w.window.get());
    for (int i = 0; i < 5; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e) == 1) handle_event(*app, e, loop->sdl_event_type());
      serve_redraws(*app);
      SDL_Delay(20);
    }
  }
  ~LoopScene() {
    if (app) app->windows.os_windows.clear();
  }
};

// Leaves of the main window's tree in its 800 x 500 dock area (28 to 476).
std::vector<model::DockLeafRect> main_leaves(const model::WindowState& w) {
  return dock::dock_leaf_rects(w.dock, {0, 28, 800, 448});
}
const model::DockLeafRect* leaf_of(const std::vector<model::DockLeafRect>& leaves, uint64_t id) {
  for (const auto& l : leaves)
    if (l.panel_id == id && l.visible) return &l;
  return nullptr;
}

#define OPEN_OR_SKIP(scene, child)                          \
  do {                                                      \
    std::string why;                                        \
    if (!(scene).open(child, &why)) GTEST_SKIP() << why;    \
  } while (0)

TEST(DockDragSdl, FromTheChildOntoTheRightOfAPanelInTheMainWindow) {
  LoopScene s;
  OPEN_OR_SKIP(s, true);
  // A's title in the child (at 850, 100) to the right part of B (0..398 wide) in the main one.
  s.drag(s.sdl_id(false), 30, 11, 385 - 850, 250 - 100);
  const model::Workspace ws = s.workspace();
  ASSERT_EQ(ws.windows.size(), 1u) << "the emptied child is gone";
  EXPECT_EQ(s.app->windows.os_windows.size(), 1u);
  const auto leaves = main_leaves(ws.windows[0]);
  const auto *a = leaf_of(leaves, kA), *b = leaf_of(leaves, kB);
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->rect.x, b->rect.x);
  EXPECT_EQ(a->rect.y, b->rect.y);
  // The first save after the drop holds that tree.
  ASSERT_FALSE(saved().empty());
  const model::Workspace stored = model::Workspace::from_settings(saved().front().workspace, "");
  ASSERT_EQ(stored.windows.size(), 1u);
  const auto kept = main_leaves(stored.windows[0]);
  ASSERT_TRUE(leaf_of(kept, kA) && leaf_of(kept, kB));
  EXPECT_GT(leaf_of(kept, kA)->rect.x, leaf_of(kept, kB)->rect.x);
}

TEST(DockDragSdl, ACentreDropInOneWindowMakesATabSet) {
  LoopScene s;
  OPEN_OR_SKIP(s, false);
  // A (0..264) onto the middle of B (268..532).
  s.drag(s.sdl_id(true), 30, 28 + 11, 406, 250);
  const model::Workspace ws = s.workspace();
  const model::WindowState& w = ws.windows[0];
  auto loc = model::dock_find_path(w.dock, kA);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->kind, model::DockLocation::Kind::Tab);
  const auto leaves = main_leaves(w);
  EXPECT_TRUE(leaf_of(leaves, kA));   // the active tab
  EXPECT_FALSE(leaf_of(leaves, kB));  // behind it
}

TEST(DockDragSdl, AReleaseOverTheDraggedPanelChangesNothing) {
  LoopScene s;
  OPEN_OR_SKIP(s, false);
  const DockNode before = s.workspace().windows[0].dock;
  s.drag(s.sdl_id(true), 30, 28 + 11, 150, 250);
  EXPECT_EQ(s.workspace().windows[0].dock, before);
}

// A window lying under the main window is not a drop target where the main window covers it:
// A, dragged from its child window onto B in the main window, lands beside B, and the hidden
// window keeps what it held.
TEST(DockDragSdl, TheDropGoesToTheTopmostWindowUnderThePointer) {
  using testing::panel;
  constexpr uint64_t kD = 4;
  model::Workspace ws = fixture(true);
  model::WindowState hidden = testing::window_of({panel(kD, PanelKind::Clock)}, true);
  hidden.popped_out = true;
  hidden.geometry = model::WindowGeometry{100, 100, 400, 300};
  ws.add_window("Группа 2", std::move(hidden));
  LoopScene s;
  std::string why;
  if (!s.open(std::move(ws), 3u, &why)) GTEST_SKIP() << why;
  s.raise_main();
  // (385, 250) lies on B in the main window and inside the hidden window's rectangle too.
  s.drag(s.sdl_id_of(kA), 30, 11, 385 - 850, 250 - 100);
  const model::Workspace after = s.workspace();
  const model::WindowState* main = nullptr;
  const model::WindowState* under = nullptr;
  for (const auto& w : after.windows) {
    if (!w.child) main = &w;
    if (w.panels.count(kD)) under = &w;
  }
  ASSERT_TRUE(main && under);
  EXPECT_TRUE(main->panels.count(kA)) << "A went into the window under the main window";
  EXPECT_EQ(under->panels.size(), 1u);
  const auto leaves = main_leaves(*main);
  const auto *a = leaf_of(leaves, kA), *b = leaf_of(leaves, kB);
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->rect.x, b->rect.x);
}

// A title-bar drag moves its own window by the pointer's travel, also when the motion reaches
// the program through another window (the pointer over the main window on a fast drag).
TEST(DockDragSdl, ATitleBarDragMovesOnlyItsWindow) {
  using testing::panel;
  model::Workspace ws = fixture(false);
  model::WindowState pair = testing::window_of({panel(4, PanelKind::Clock), panel(5, PanelKind::Timer)}, true);
  pair.popped_out = true;
  pair.geometry = model::WindowGeometry{850, 100, 400, 300};
  ws.add_window("Группа 1", std::move(pair));
  LoopScene s;
  std::string why;
  if (!s.open(std::move(ws), 2u, &why)) GTEST_SKIP() << why;
  SDL_Window* child = SDL_GetWindowFromID(s.sdl_id_of(4));
  SDL_Window* main = SDL_GetWindowFromID(s.sdl_id(true));
  ASSERT_TRUE(child && main);
  int cx0 = 0, cy0 = 0, mx0 = 0, my0 = 0;
  SDL_GetWindowPosition(child, &cx0, &cy0);
  SDL_GetWindowPosition(main, &mx0, &my0);
  const korvid::testing::SdlEvents on_child{s.sdl_id_of(4)}, on_main{s.sdl_id(true)};
  SDL_WarpMouseGlobal(cx0 + 200, cy0 + 10);
  on_child.motion(200, 10);
  on_child.button(200, 10, true);  // the title bar
  SDL_WarpMouseGlobal(cx0 + 200 - 300, cy0 + 10 + 120);
  on_main.motion(cx0 + 200 - 300 - mx0, cy0 + 10 + 120 - my0);  // over the main window
  on_main.button(cx0 + 200 - 300 - mx0, cy0 + 10 + 120 - my0, false);
  SDL_Event e;
  while (SDL_PollEvent(&e) == 1) handle_event(*s.app, e, s.loop->sdl_event_type());
  int cx = 0, cy = 0, mx = 0, my = 0;
  SDL_GetWindowPosition(child, &cx, &cy);
  SDL_GetWindowPosition(main, &mx, &my);
  EXPECT_EQ(cx - cx0, -300);
  EXPECT_EQ(cy - cy0, 120);
  EXPECT_EQ(mx, mx0);
  EXPECT_EQ(my, my0);
}

}  // namespace
}  // namespace korvid::ui::app
