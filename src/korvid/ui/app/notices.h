// The main window's timed notice (the model dump's card): shown while the wall clock is
// before its deadline, never removed by the frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

struct NoticeLines {
  std::string title;
  std::vector<std::string> rows;   // the table rows
  std::vector<std::string> lines;  // the text lines
};

std::optional<NoticeLines> timed_notice_current(App& app);
// The card rectangle in the main window while a notice is current; none elsewhere.
std::optional<render::Rect> notice_overlay_layout(App& app, const render::OsWindow& w);

}  // namespace korvid::ui::app
