#include "korvid/ui/app/frame/notices.h"

#include "korvid/ui/kit/ui_context.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

std::optional<NoticeLines> timed_notice_current(const kit::UiContext& ui, const NoticeState& s) {
  if (!s.notice || unix_millis(ui.time_source().system_now()) >= s.notice->deadline_ms) return std::nullopt;
  return NoticeLines{s.notice->title, s.notice->first, s.notice->second};
}

void timed_notice_show(kit::UiContext& ui, NoticeState& s, std::string title, std::vector<std::string> lines,
                       uint64_t ms) {
  log::get("korvid::ui::render::app::notices").info("notice: {}", title);
  TimedNotice n;
  n.deadline_ms = unix_millis(ui.time_source().system_now()) + ms;
  n.title = std::move(title);
  n.second = std::move(lines);
  s.notice = std::move(n);
  ui.redraw_all();
}

}  // namespace korvid::ui::app
