#include "korvid/ui/app/frame/notices.h"

#include <fmt/format.h>

#include "korvid/settings/files.h"
#include "korvid/settings/keys.h"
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

namespace {

std::string shown_path(const std::filesystem::path& p, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path rel = std::filesystem::relative(p, dir, ec);
  if (ec || rel.empty() || *rel.begin() == "..") return p.string();
  return rel.string();
}

// A key file that did not read: what that means for the keys and for the file.
std::string unread_key_file_line(const settings::UnreadKeyFile& f, const std::filesystem::path& dir) {
  return fmt::format("ключи подключений не прочитаны: {} ({}){}", shown_path(f.file, dir), f.reason,
                     f.left_as_is ? "; файл оставлен как есть" : "");
}

}  // namespace

void set_aside_notice_show(kit::UiContext& ui, NoticeState& s, const std::filesystem::path& dir) {
  const std::vector<settings::SetAsideFile> files = settings::set_aside_files_take();
  const std::vector<settings::UnreadKeyFile> key_files = settings::unread_key_files_take();
  if (files.empty() && key_files.empty()) return;
  constexpr std::string_view files_title = "Повреждённые файлы отложены, взяты значения по умолчанию";
  constexpr std::string_view keys_title = "Ключи подключений не прочитаны";
  std::string_view title = files.empty() ? keys_title : files_title;
  std::vector<std::string> lines;
  // Files set aside while the notice shows (a chart's drawings, a symbol's price notes) join it.
  if (timed_notice_current(ui, s) && (s.notice->title == files_title || s.notice->title == keys_title) &&
      !s.notice->second.empty()) {
    lines = s.notice->second;
    lines.pop_back();  // the folder line, put last again below
    if (s.notice->title == files_title) title = files_title;
  }
  for (const settings::SetAsideFile& f : files) {
    const bool layout = f.file.filename() == "workspace.toml" && f.file.parent_path() == dir;
    lines.push_back(fmt::format("{}{} → копия {}", shown_path(f.file, dir), layout ? ": раскладка окон сброшена" : "",
                                shown_path(f.copy, dir)));
    log::get("korvid::ui::render::app::notices").warn("set aside: {} -> {}", f.file.string(), f.copy.string());
  }
  for (const settings::UnreadKeyFile& f : key_files) lines.push_back(unread_key_file_line(f, dir));
  lines.push_back("Папка: " + dir.string());
  // Long enough to be read after a slow start; the log keeps the names.
  timed_notice_show(ui, s, std::string(title), std::move(lines), 60000);
}

}  // namespace korvid::ui::app
