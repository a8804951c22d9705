// The dock scene: a 1000 x 600 main window of a fixture workspace drawn by the window redraw,
// with the pointer resting on the first header's gear (its tooltip) and a panel drag aiming at
// the second panel (its drop zones):
//   korvid_dock_scene OUT.png
// Uses $DISPLAY when set, otherwise a private Xvfb.
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL2/SDL.h>

#include "gl_env.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/hit.h"
#include "png_write.h"

using namespace korvid;
using namespace korvid::ui;

namespace {

using K = model::PanelKind;
using model::DockNode;

// DOM | tab set of bubble DOM and tape (narrow: its header hides buttons behind "more") |
// notes over a clock.
model::Workspace scene_workspace() {
  model::WindowState w;
  for (auto p : {model::PanelState::make(1, K::Dom, "BTCUSDT"), model::PanelState::make(2, K::BubbleDom, "BTCUSDT"),
                 model::PanelState::make(3, K::Tape, "BTCUSDT"), model::PanelState::make(4, K::Notes),
                 model::PanelState::make(5, K::Clock)}) {
    // The dock tree below refers to panels by these ids, so each id used there needs its panel in
    // the map.
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  }
  // Connection 1 and account 1 are the ids scene_settings gives out; change them together, or the
  // first header loses the account this panel names.
  w.panels.at(1).account = settings::AccountRef{1, 1};
  // One ratio per child, adding up to 1. The second child is the set of panels 2 and 3 with index
  // 0 active, so its header belongs to panel 2.
  w.dock = DockNode::split(model::SplitAxis::Horizontal, {0.42f, 0.33f, 0.25f},
                           {DockNode::leaf(1), DockNode::tabs({2, 3}, 0),
                            DockNode::split(model::SplitAxis::Vertical, {0.55f, 0.45f},
                                            {DockNode::leaf(4), DockNode::leaf(5)})});
  // Has to run before `w` is moved into the workspace below.
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "dock scene";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

settings::Settings scene_settings() {
  auto s = settings::settings_default();
  // The 1000 x 600 here and the dock area written out in main describe the same window; a new size
  // has to be made in both.
  s.main_window = settings::MainWindowGeometry{0, 0, 1000, 600, false};
  s.interface.tooltips = true;
  settings::ConnectionSettings c = settings::connection_settings_default();
  c.id = 1;
  c.kind = settings::ConnectionKind::Binance;
  c.name = "Binance";
  c.accounts = {settings::Account{}};
  c.accounts[0].id = 1;
  c.accounts[0].name = "Фьючерсы";
  s.connection.items = {c};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // The exit code is 2 for bad usage and 1 when the GPU, the window or the PNG fails.
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvid_dock_scene OUT.png\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::string why;
  const render::GpuContext* gpu = render::testing::test_gpu(&why);
  if (!gpu) {
    std::fprintf(stderr, "dock scene: %s\n", why.c_str());
    return 1;
  }
  // Kept outside the block so that the result outlives the app, which is destroyed at the closing
  // brace.
  int code = 0;
  {
    ui::app::AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(scene_settings());
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.instrument_rows = core::instrument_rows_new();
    auto a = ui::app::app_new(0, std::move(h), std::filesystem::temp_directory_path() / "korvid-dock-scene" / "ui.toml");
    // Reports success without writing, so the run leaves no settings file behind.
    a->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    a->gpu = *gpu;
    ui::app::sync_os_windows(*a, *a);
    // The lines below take the first window without another check, so an empty set must stop here.
    if (a->windows.os_windows.size() != 1) {
      std::fprintf(stderr, "dock scene: %zu windows opened\n", a->windows.os_windows.size());
      return 1;
    }
    // Both names refer into os_windows and are dead once it is cleared at the end.
    auto& [os_id, os] = *a->windows.os_windows.begin();

    // Where the frame lays the panels out: the first header's gear and the second panel.
    const model::DockRect area{0, 28, 1000, 548};
    // The area runs from y 28 to 576, leaving 24 px below it, and must match what redraw uses or
    // the pointer misses the gear. The handle from read() ends with each small block, before any
    // frame is drawn.
    std::vector<dock::HeaderEntry> entries;
    {
      auto ws = a->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, area, ws->windows[0].panels);
    }
    dock::HeaderLayout first;
    {
      auto ws = a->handles.workspace->read();
      first = dock::panel_header_layout(entries[0], ws->windows[0].panels, a->ui_metrics.font_size_small,
                                        a->measure_text.get());
    }
    // A narrow header can hide its gear; the close button then takes the pointer.
    const render::Rect gear = first.instrument_settings_rect.value_or(first.close_rect);
    const dock::HeaderEntry& second = entries[1];
    ui::app::PanelDragState& d = a->panel_views.drag;
    d.phase = 1;
    d.panel_id = 1;
    d.source_window = 1;
    d.current_window = 1;
    d.preview_window = 1;
    d.preview_zone = 1;  // right
    // The target is the panel's body, so the header strip is taken off the top. Across, two 4 px
    // gaps leave 992 px: the first panel is 0.42 * 992 = 416.64 wide and the second starts at
    // 420.64.
    d.preview_rect = {second.rect.x, second.rect.y + dock::kPanelHeaderHeight, second.rect.width,
                      second.rect.height - dock::kPanelHeaderHeight};

    for (int frame = 0; frame < 5; ++frame) {
      SDL_Event e;
      // Events are drained and dropped; the cursor and the hovered window are set by hand after
      // that, on each frame.
      while (SDL_PollEvent(&e)) {
      }
      os.cursor[0] = gear.x + gear.w / 2;
      os.cursor[1] = gear.y + gear.h / 2;
      a->hovered_window = os_id;
      a->force_frames.insert(os_id);
      // Captures the fifth frame alone. Four pauses of 50 ms come before it, so the pointer has
      // rested for at least 200 ms by then.
      os.capture_next_frame = frame == 4;
      ui::app::redraw(*a, os_id);
      SDL_Delay(50);
    }
    // A failed write sets the code but does not return, so the cleanup below still runs.
    if (auto st = render::testing::png_write(out.string(), os.captured, os.config.width, os.config.height); !st) {
      std::fprintf(stderr, "dock scene: %s\n", st.error().message.c_str());
      code = 1;
    } else {
      std::printf("%s (%ux%u)\n", out.c_str(), os.config.width, os.config.height);
    }
    // The windows close while the app and the GPU context are still alive, and the context is made
    // current without them before the app itself goes.
    a->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  return code;
}
