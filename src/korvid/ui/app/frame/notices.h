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
// Puts a short notice on the card for `ms` from now (replacing the one shown) and logs it; for
// a press or key that did nothing, so the user learns why.
void timed_notice_show(App& app, std::string title, std::vector<std::string> lines, uint64_t ms = 4000);
// The card rectangle in the main window while a notice is current; none elsewhere.
std::optional<render::Rect> notice_overlay_layout(App& app, const render::OsWindow& w);

}  // namespace korvid::ui::app
