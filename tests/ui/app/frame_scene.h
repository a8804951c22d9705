// One workspace window shown in OS window 100 of a fixture App, with its text layer and draw
// lists: each `frame` runs the dock frame of that window as the loop does.
#pragma once

#include <string_view>
#include <utility>

#include "korvid/ui/app/frame/dock_frame.h"
#include "ui/app/fixture.h"

namespace korvid::ui::app::testing {

struct FrameScene {
  Fixture f;
  render::DrawList overlay;
  DockFrameWindow win;
  static constexpr uint64_t kOs = 100;

  explicit FrameScene(model::WindowState w)
      : f(workspace_of({std::move(w)})) {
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

}  // namespace korvid::ui::app::testing
