// The windows scene: opens real windows through the window synchronisation for a fixture
// workspace, draws them with the frame and writes what they presented and their trees:
//   korvid_windows_scene DIR   ->  DIR/main.png, DIR/child.png, DIR/a11y.json
// Uses $DISPLAY when set, otherwise a private Xvfb.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL2/SDL.h>

#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "scene_support.h"

using namespace korvid;
using namespace korvid::ui;

namespace {

// Builds a window around panels that already carry their ids, so the ids named in the dock must be
// the ones given to PanelState::make. The snapshot is taken from the finished window, which is why
// it follows the dock assignment.
model::WindowState scene_window(std::vector<model::PanelState> panels, model::DockNode dock, bool child) {
  model::WindowState w;
  w.child = child;
  w.popped_out = child;
  for (auto& p : panels) model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  w.dock = std::move(dock);
  model::window_snapshot_dock(w);
  return w;
}

model::Workspace scene_workspace() {
  using K = model::PanelKind;
  model::Workspace ws;
  ws.name = "scene";
  auto main = scene_window({model::PanelState::make(1, K::Dom, "BTCUSDT"), model::PanelState::make(2, K::Tape, "BTCUSDT")},
                           model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                                  {model::DockNode::leaf(1), model::DockNode::leaf(2)}),
                           false);
  main.name = "Main";
  auto child = scene_window({model::PanelState::make(3, K::Chart, "BTCUSDT"), model::PanelState::make(4, K::Tape, "BTCUSDT")},
                            model::DockNode::tabs({3, 4}), true);
  // The child has a place and size of its own here, while the main window's come from the settings
  // in main.
  child.geometry = model::WindowGeometry{160, 120, 860, 560};
  ws.add_window("Main", std::move(main));
  ws.add_window("Группа 1", std::move(child));
  ws.active = 0;
  return ws;
}

}  // namespace

// Returns 2 without an argument and 1 when there is no GPU context, when the count of opened
// windows is not two or when a picture cannot be saved.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvid_windows_scene DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Set before the app is built, with the overwrite flag at 1, so a value inherited from the
  // caller's environment cannot send the dump elsewhere.
  setenv("KORVID_A11Y_DUMP", (dir / "a11y.json").c_str(), 1);
  const render::GpuContext* gpu = ui::app::scene::scene_gpu("windows scene");
  if (!gpu) return 1;
  // Declared outside the block so the result outlives the app, which is destroyed at the block's
  // end.
  int code = 0;
  {
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1280, 800, false};
    ui::app::AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(scene_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    auto a = ui::app::app_new(0, std::move(h), dir / "config" / "ui.toml");
    // Nothing of the scene is saved.
    a->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    a->gpu = *gpu;
    // Ten minutes (600000 ms) of life, against about 250 ms of frames, keeps the notice on screen
    // in the captured frame.
    a->notice = ui::app::TimedNotice{unix_millis(a->clock->system_now()) + 600000, "Диагностическая модель сохранена",
                                 {"окна      2", "панели    4"}, {"debug/model.json", "!инварианты: 0 нарушений"}};
    ui::app::sync_os_windows(*a, *a);
    if (a->windows.os_windows.size() != 2) {
      std::fprintf(stderr, "windows scene: %zu windows opened\n", a->windows.os_windows.size());
      return 1;
    }
    // A few frames so the windows are mapped and sized before the ones that are kept.
    for (int frame = 0; frame < 5; ++frame) {
      // Events are polled to keep SDL's queue moving while the windows are mapped; their contents
      // are dropped.
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      for (auto& [id, w] : a->windows.os_windows) {
        a->force_frames.insert(id);
        // Only the fifth pass, frame 4, is captured, after four earlier draws of the same window.
        w.capture_next_frame = frame == 4;
        ui::app::redraw(*a, id);
      }
      SDL_Delay(50);
    }
    for (const auto& [id, w] : a->windows.os_windows) {
      auto out = dir / (w.is_main ? "main.png" : "child.png");
      // A failed picture changes the exit code but not the flow: the other window and the tree are
      // still written.
      if (!ui::app::scene::save_window_png("windows scene", out, w)) code = 1;
    }
    ui::app::a11y_dump_maybe_write(a->a11y_dump, a->clock->now(), true);
    std::printf("%s\n", (dir / "a11y.json").c_str());
    // The windows go first, then the context is made current with no window, so it is not left
    // bound to one that has been destroyed.
    a->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  return code;
}
