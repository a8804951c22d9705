#include "korvid/ui/app/frame/notices.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

std::optional<NoticeLines> timed_notice_current(App& app) {
  if (!app.notice || unix_millis(app.clock->system_now()) >= app.notice->deadline_ms) return std::nullopt;
  return NoticeLines{app.notice->title, app.notice->first, app.notice->second};
}

void timed_notice_show(App& app, std::string title, std::vector<std::string> lines, uint64_t ms) {
  log::get("korvid::ui::render::app::notices").info("notice: {}", title);
  TimedNotice n;
  n.deadline_ms = unix_millis(app.clock->system_now()) + ms;
  n.title = std::move(title);
  n.second = std::move(lines);
  app.notice = std::move(n);
  request_redraw_all_windows(app);
}

std::optional<render::Rect> notice_overlay_layout(App& app, const render::OsWindow& w) {
  if (!w.is_main) return std::nullopt;
  auto n = timed_notice_current(app);
  if (!n) return std::nullopt;
  auto [W, H] = render::window_inner_size_logical(w);
  return render::notice_box_rect(W, H, n->rows.size(), n->lines.size());
}

}  // namespace korvid::ui::app
