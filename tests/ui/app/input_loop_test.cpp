// The input handlers behind the real event loop: synthetic SDL events pushed onto the queue
// reach a main window (a private Xvfb without a display) holding a DOM, a tape and a heatmap
// on a fixture market, through the shell's event handling and the window routing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fmt/format.h>

#include <functional>

#include "gl_env.h"
#include "support/temp_dir.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/render/geometry.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/sdl_events.h"
#include "ui/panels/support.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;

model::Workspace loop_workspace() {
  model::WindowState w;
  for (auto [id, kind] : {std::pair{1, PanelKind::Dom}, {2, PanelKind::Tape}, {3, PanelKind::Heatmap}})
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kind, "BTCUSDT"));
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f},
                                  {model::DockNode::leaf(1), model::DockNode::leaf(2), model::DockNode::leaf(3)});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "loop";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

int& saves() {
  static int n = 0;
  return n;
}

class InputLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 800, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"},
                                             panels::testing::book_market("BTCUSDT"));
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(loop_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    app = app_new(0, std::move(h), tmp.path() / "loop" / "config" / "ui.toml");
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status {
      ++saves();
      return {};
    };
    saves() = 0;
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    ASSERT_EQ(app->windows.os_windows.size(), 1u);
    os_id = app->windows.os_windows.begin()->first;
    ev.window = static_cast<uint32_t>(os_id);
    pump();
    for (auto& [id, w] : app->windows.os_windows) {
      app->force_frames.insert(id);
      redraw(*app, id);
    }
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  void pump() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
    flush_pending_key(*app);
  }
  render::OsWindow& os() { return app->windows.os_windows.at(os_id); }
  // Draws the window once more and returns the text runs it showed.
  const std::vector<render::TextRun>& shown_text() {
    app->force_frames.insert(os_id);
    redraw(*app, os_id);
    return app->shown_frames[os_id].text;
  }
  // A panel's leaf in the window's dock area, logical px.
  model::DockRect leaf(uint64_t panel) {
    auto [lw, lh] = render::window_inner_size_logical(os());
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<model::DockLeafRect> leaves;
    auto ws = app->handles.workspace->read();
    model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
    for (const auto& l : leaves)
      if (l.panel_id == panel) return l.rect;
    return {};
  }
  std::pair<int, int> mid(const model::DockRect& r) { return {int(r.x + r.width / 2), int(r.y + r.height / 2)}; }
  std::pair<int, int> mid(const render::Rect& r) { return {int(r.x + r.w / 2), int(r.y + r.h / 2)}; }
  panels::dom::DomPanelView& dom(uint64_t id) { return app->dom_views[id]; }
  panels::heatmap::HeatmapView& heat() { return app->heatmap_views[3]; }
  HeatmapPanelLayout heat_layout() { return *heatmap_layout_for_panel(*app, app->heatmap_views, os(), 3, os_id); }
  uint32_t tick_group(uint64_t id) {
    auto ws = app->handles.workspace->read();
    return ws->windows[0].panels.at(id).tick_group;
  }

  const render::GpuContext* gpu = nullptr;
  korvid::testing::TempDir tmp;  // what the App writes stays in it
  std::unique_ptr<App> app;
  uint64_t os_id = 0;
  korvid::testing::SdlEvents ev;
};

// A frame reuses the last frame's copy of the settings until something writes them.
TEST_F(InputLoop, FramesCopyTheSettingsAgainOnlyAfterAWrite) {
  shown_text();
  const auto first = app->frame_settings;
  ASSERT_TRUE(first);
  shown_text();
  EXPECT_EQ(app->frame_settings, first);
  const bool tooltips = first->interface.tooltips;
  app->handles.settings->write()->interface.tooltips = !tooltips;
  shown_text();
  ASSERT_NE(app->frame_settings, first);
  EXPECT_EQ(app->frame_settings->interface.tooltips, !tooltips);
  EXPECT_EQ(first->interface.tooltips, tooltips);  // the copy an earlier frame holds stays as it was
}

// A frame the screen shows already builds the window's accessibility tree again only once a
// quarter of a second has passed; a frame that changes the picture always builds it.
TEST_F(InputLoop, AnUnchangedFrameRebuildsTheTreeOnlyNowAndThen) {
  ManualClock clock;
  app->clock = &clock;
  auto frame = [&] {
    const uint64_t before = app->a11y_seq;
    redraw(*app, os_id);
    return app->a11y_seq != before;
  };
  app->force_frames.insert(os_id);
  EXPECT_TRUE(frame()) << "a frame that reaches the screen";
  EXPECT_FALSE(frame()) << "the same picture at once";
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(frame());
  clock.advance(std::chrono::milliseconds(60));
  EXPECT_TRUE(frame()) << "a quarter of a second after the last tree";
  EXPECT_FALSE(frame());
  dom(1).ladder_anchor = dom(1).ladder_anchor.value_or(0) + 3;  // the ladder moves: a new picture
  dom(1).view_moved = true;
  EXPECT_TRUE(frame());
}

// A data wake redraws the windows only when a market moved or the second turned since the
// window's last built frame: a wake that finds the data as that frame read it builds nothing,
// and the next change still reaches the screen.
TEST_F(InputLoop, ADataWakeBuildsOnlyWhatTheMarketsMoved) {
  ManualClock clock;
  app->clock = &clock;
  shown_text();  // the window's second frame: its first two always build
  serve_redraws(*app);  // what the start asked for
  auto wake = [&] {
    const uint64_t idle = app->data_redraws_idle, presented = os().frames_presented;
    roll(*app, WakeKind::Data);
    serve_redraws(*app);
    return std::pair{app->data_redraws_idle - idle, os().frames_presented - presented};
  };
  auto move_book = [&](uint32_t qty) {
    auto store = app->handles.market_store->write();
    core::MarketState& m = store->markets.begin()->second;
    m.partial_book.bids[core::price_key(100.00)] = qty;
    m.revision += 1;
  };
  EXPECT_EQ(wake(), (std::pair<uint64_t, uint64_t>{1, 0})) << "nothing new: no build";
  move_book(77);
  EXPECT_EQ(wake(), (std::pair<uint64_t, uint64_t>{0, 1})) << "the best bid moved: on the screen";
  EXPECT_EQ(wake(), (std::pair<uint64_t, uint64_t>{1, 0})) << "and drawn once";
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(wake().first, 0u) << "a new second builds (a market falls silent, a bar counts down)";
  EXPECT_EQ(wake().first, 1u);
  move_book(78);
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(wake(), (std::pair<uint64_t, uint64_t>{0, 1}));
  { auto written = app->handles.workspace->write(); }
  EXPECT_EQ(wake().first, 0u) << "the workspace written: its panels may show it";
  { auto written = app->handles.settings->write(); }
  EXPECT_EQ(wake().first, 0u) << "the settings written";
  EXPECT_EQ(wake().first, 1u);
}

// A window nobody read stays idle under data wakes; a screen reader arriving wakes the loop as
// data does, and that wake builds the window's tree though nothing moved and the second did not
// turn: the reader is answered now, not at the next change.
TEST_F(InputLoop, AReadersArrivalBuildsAnIdleWindowsTree) {
  ManualClock clock;
  app->clock = &clock;
  a11y::a11y_set_reader(a11y::A11yReader::Bus, false);
  struct Reread {
    ~Reread() { a11y::a11y_set_reader(a11y::A11yReader::Bus, true); }
  } reread;
  ASSERT_FALSE(a11y::a11y_trees_wanted()) << "the dump named in the environment reads the trees";
  shown_text();
  serve_redraws(*app);
  auto wake = [&] {
    const uint64_t idle = app->data_redraws_idle, seq = app->a11y_seq;
    roll(*app, WakeKind::Data);
    serve_redraws(*app);
    return std::pair{app->data_redraws_idle - idle, app->a11y_seq != seq};
  };
  EXPECT_EQ(wake(), (std::pair<uint64_t, bool>{1, false})) << "idle, and no tree while nobody reads";
  a11y::a11y_set_reader(a11y::A11yReader::Bus, true);  // the bridge is on the bus, then wakes the loop
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_EQ(wake(), (std::pair<uint64_t, bool>{0, true})) << "the reader's wake builds the tree";
  EXPECT_EQ(wake(), (std::pair<uint64_t, bool>{1, false})) << "once: the window is idle again";
}

// Whatever else asks for the window, before or after the data wake in the same turn, builds it.
TEST_F(InputLoop, ADataWakeBesideAnotherRequestStillBuilds) {
  ManualClock clock;
  app->clock = &clock;
  shown_text();
  serve_redraws(*app);
  const struct {
    const char* request;
    std::function<void()> ask;
  } cases[] = {
      {"a redraw of the window", [&] { request_redraw(*app, os_id); }},
      {"a redraw of every window", [&] { request_redraw_all_windows(*app); }},
      {"a forced frame", [&] { app->force_frames.insert(os_id); }},
      {"the window's next step due", [&] { app->frame_due[os_id] = clock.now(); }},
      // Last: the hover it starts keeps the window animating, which builds by itself.
      {"a pointer move", [&] {
         ev.motion(40, 300);
         pump();
       }},
  };
  for (const auto& c : cases) {
    for (const bool ask_first : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, asked {} the wake", c.request, ask_first ? "before" : "after"));
      roll(*app, WakeKind::Data);
      serve_redraws(*app);  // the window's frame read the data as it stands
      uint64_t idle = app->data_redraws_idle;
      if (c.request != std::string_view("a pointer move") || ask_first) {
        // Unasked, the same wake builds nothing: what follows builds for the ask alone.
        roll(*app, WakeKind::Data);
        serve_redraws(*app);
        ASSERT_EQ(app->data_redraws_idle, idle + 1) << "the window builds without the ask";
        idle = app->data_redraws_idle;
      }
      if (ask_first) c.ask();
      roll(*app, WakeKind::Data);
      if (!ask_first) c.ask();
      serve_redraws(*app);
      EXPECT_EQ(app->data_redraws_idle, idle);
      EXPECT_TRUE(app->data_redraws.empty());
      app->frame_due.erase(os_id);
    }
  }
}

// With smooth frames, the pass after a frame asks for the window again while nothing animates:
// that look builds only when something moved meanwhile.
TEST_F(InputLoop, TheSmoothFramesNextLookBuildsOnlyWhatMoved) {
  ManualClock clock;
  app->clock = &clock;
  app->smooth_frames = true;
  shown_text();
  serve_redraws(*app);
  about_to_wait(*app);
  EXPECT_TRUE(app->redraw_requests.count(os_id) && app->data_redraws.count(os_id)) << "the look is asked for";
  // One turn of the loop: the redraws asked for, then the pass that paces the next.
  auto turn = [&] {
    const uint64_t idle = app->data_redraws_idle, presented = os().frames_presented;
    serve_redraws(*app);
    const std::pair<uint64_t, uint64_t> out{app->data_redraws_idle - idle, os().frames_presented - presented};
    about_to_wait(*app);
    return out;
  };
  EXPECT_EQ(turn(), (std::pair<uint64_t, uint64_t>{1, 0})) << "the screen shows it already";
  {
    auto store = app->handles.market_store->write();
    core::MarketState& m = store->markets.begin()->second;
    m.partial_book.asks[core::price_key(100.01)] = 55;
    m.revision += 1;
  }
  EXPECT_EQ(turn(), (std::pair<uint64_t, uint64_t>{0, 1})) << "the best ask moved";
  EXPECT_EQ(turn(), (std::pair<uint64_t, uint64_t>{1, 0}));
  request_redraw(*app, os_id);
  EXPECT_EQ(turn().first, 0u) << "asked for beside the look: built";
}

// The loop's pass hands the allocator's free pages back once a period, however often it runs
// (a long run's resident heap would creep up otherwise).
TEST_F(InputLoop, ThePassReleasesFreeMemoryOncePerPeriod) {
  ManualClock clock;
  app->clock = &clock;
  const uint64_t before = app->memory_release.releases;
  about_to_wait(*app);
  EXPECT_EQ(app->memory_release.releases, before + 1);
  for (int i = 0; i < 9; ++i) {
    clock.advance(kMemoryReleaseEvery / 10);
    about_to_wait(*app);
  }
  EXPECT_EQ(app->memory_release.releases, before + 1) << "nine tenths of the period later";
  clock.advance(kMemoryReleaseEvery / 10);
  about_to_wait(*app);
  EXPECT_EQ(app->memory_release.releases, before + 2);
}

TEST_F(InputLoop, WheelOverTheDomAndRecentreKey) {
  korvid::testing::LogCapture logs;
  // The first frame centred the fresh ladder: best ask on its middle row.
  const std::optional<int64_t> centred = dom(1).ladder_anchor;
  ASSERT_TRUE(centred);
  auto [x, y] = mid(leaf(1));
  dom(1).ladder_anchor = 40;
  dom(1).ladder_scroll = 0;
  ev.motion(x, y);
  ev.wheel(1);
  pump();
  // One row up (higher prices), and the manual mark set.
  EXPECT_EQ(dom(1).ladder_anchor, 41);
  EXPECT_TRUE(dom(1).view_moved);
  ev.key(SDL_SCANCODE_C, SDLK_c, "c");
  pump();
  EXPECT_EQ(dom(1).ladder_anchor, std::nullopt);
  EXPECT_TRUE(logs.contains("hotkey: Char('c') -> Recenter"));
  shown_text();  // the next frame puts the best ask back on the middle row
  EXPECT_EQ(dom(1).ladder_anchor, centred);
  EXPECT_EQ(dom(1).ladder_scroll, 0.0f);
}

TEST_F(InputLoop, HeaderTickPlusGivesGroupTwo) {
  korvid::testing::LogCapture logs;
  std::optional<dock::HeaderLayout> l;
  {
    std::vector<dock::HeaderEntry> entries;
    {
      auto [lw, lh] = render::window_inner_size_logical(os());
      const render::Rect a = render::dock_area_rect(lw, lh, true, true);
      auto ws = app->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
    }
    l = panel_header_geometry(*app, os_id, entries.at(0));
  }
  ASSERT_TRUE(l && l->tick_stepper);
  auto [x, y] = mid((*l->tick_stepper)[2]);
  ev.click(x, y);
  pump();
  EXPECT_EQ(tick_group(1), 2u);
  EXPECT_TRUE(logs.contains("panel 1: tick_group -> 2"));
}

TEST_F(InputLoop, HeatmapWheelChipAndPlotDrag) {
  auto [px, py] = mid(heat_layout().plot);
  ev.motion(px, py);
  ev.wheel(-1);  // towards the user: more columns (300 -> 345)
  pump();
  EXPECT_EQ(heat().column_override, 345u);
  ev.key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "", KMOD_LSHIFT);
  ev.wheel(1);  // Shift, away from the user at group 1: the zoom rises
  pump();
  EXPECT_FLOAT_EQ(heat().zoom, 1.15f);
  ev.key_up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  pump();

  auto [cx, cy] = mid(heat_layout().chip);
  auto chip_reads = [&](std::string_view label) {
    for (const render::TextRun& r : shown_text())
      if (r.text == label && r.x >= heat_layout().chip.x - 1 && r.x <= heat_layout().chip.x + heat_layout().chip.w)
        return true;
    return false;
  };
  EXPECT_TRUE(chip_reads("Пауза"));
  ev.click(cx, cy);
  pump();
  EXPECT_TRUE(heat().paused);
  EXPECT_TRUE(chip_reads("Живой"));
  ev.click(cx, cy);
  pump();
  EXPECT_FALSE(heat().paused);
  EXPECT_TRUE(chip_reads("Пауза"));
  EXPECT_TRUE(heat().live);

  // A plot drag browses; released back at the press point it follows live again.
  app->clock = &system_clock();
  ev.button(px, py, true);
  ev.motion(px, py - 30);
  pump();
  ASSERT_TRUE(heat().drag);
  EXPECT_TRUE(heat().reference.has_value());
  ev.motion(px, py);
  ev.button(px, py, false);
  pump();
  EXPECT_FALSE(heat().drag);
  EXPECT_TRUE(heat().live);
}

TEST_F(InputLoop, DividerDragMovesTheRatioAndTheReleaseSaves) {
  const model::DockRect dom = leaf(1);
  const int gx = int(dom.x + dom.width + 2), gy = int(dom.y + dom.height / 2);
  ev.button(gx, gy, true);
  ev.motion(gx - 100, gy);
  pump();
  EXPECT_EQ(saves(), 0);
  {
    auto ws = app->handles.workspace->read();
    EXPECT_LT(ws->windows[0].dock.as_split()->ratios.at(0), 0.3f);
  }
  ev.button(gx - 100, gy, false);
  pump();
  EXPECT_EQ(saves(), 1);
  EXPECT_FALSE(app->divider_drag);
}

TEST_F(InputLoop, CtrlPressBecomesADockDragAt4Px) {
  auto [x, y] = mid(leaf(2));
  ev.key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, "", KMOD_LCTRL);
  ev.button(x, y, true);
  ev.motion(x + 3, y);
  pump();
  ASSERT_TRUE(app->panel_views.pending_drag);
  EXPECT_FALSE(app->panel_views.drag.active());
  ev.motion(x + 4, y);
  pump();
  EXPECT_TRUE(app->panel_views.drag.active());
  EXPECT_EQ(app->panel_views.drag.panel_id, 2u);
  ev.button(x + 4, y, false);
  ev.key_up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  pump();
  EXPECT_FALSE(app->panel_views.drag.active());
}

// A press on the title strip moves the window through the cursor steps: nothing before 4 px,
// then the window follows the pointer exactly; the release ends the move. The move reads the
// pointer from the display, so the real pointer goes where each event says.
TEST_F(InputLoop, TitleStripPressMovesTheWindowByTheCursorSteps) {
  const auto [lw, lh] = render::window_inner_size_logical(os());
  (void)lh;
  const int x = int(lw) - 200, y = 10;
  int wx0 = 0, wy0 = 0;
  SDL_GetWindowPosition(os().window.get(), &wx0, &wy0);
  auto pointer_to = [&](int px, int py) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(os().window.get(), &wx, &wy);
    SDL_WarpMouseGlobal(wx0 + px, wy0 + py);  // where the window stood at the press
    // The event is relative to where the window stands now, as the display reports it.
    ev.motion(wx0 + px - wx, wy0 + py - wy);
  };
  SDL_WarpMouseGlobal(wx0 + x, wy0 + y);
  ev.button(x, y, true);
  pointer_to(x + 3, y);
  pump();
  ASSERT_TRUE(app->window_move_state);
  EXPECT_FALSE(app->window_move_state->moved);
  pointer_to(x + 20, y + 4);
  pump();
  ASSERT_TRUE(app->window_move_state);
  EXPECT_TRUE(app->window_move_state->moved);
  pointer_to(x + 45, y + 17);
  pump();
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(os().window.get(), &wx, &wy);
  EXPECT_EQ(wx - wx0, 45);
  EXPECT_EQ(wy - wy0, 17);
  ev.button(x, y, false);
  pump();
  EXPECT_FALSE(app->window_move_state);
}

TEST_F(InputLoop, BindingConflictWarns) {
  {
    auto s = app->handles.settings->write();
    ASSERT_TRUE(settings::hotkey_binding_set(s->hotkeys, settings::HotkeyAction::RecenterAll, *settings::parse_hotkey("C")));
  }
  korvid::testing::LogCapture logs;
  auto [x, y] = mid(leaf(1));
  ev.motion(x, y);
  ev.key(SDL_SCANCODE_C, SDLK_c, "c");
  pump();
  EXPECT_TRUE(logs.contains("hotkey conflict: Recenter also bound to [RecenterAll]"));
}

}  // namespace
}  // namespace korvid::ui::app
