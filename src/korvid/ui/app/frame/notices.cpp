#include "korvid/ui/app/frame/notices.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "korvid/common/config_dir.h"
#include "korvid/core/trading/journal.h"

#include "korvid/settings/files.h"
#include "korvid/settings/keys.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/journal/state.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/util/fileio.h"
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

std::vector<std::filesystem::path> side_files_found(const std::filesystem::path& config_path) {
  namespace stdfs = std::filesystem;
  std::vector<stdfs::path> out;
  auto scan = [&](const stdfs::path& dir, bool notes, bool journal) {
    std::vector<stdfs::path> found;
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if ((notes && panels::notes::is_notes_side_file_name(name)) ||
          (journal && core::trading::is_journal_side_file_name(name)))
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  };
  if (auto notes = panels::notes::notes_dir(config_path)) scan(*notes, true, false);
  scan(panels::journal::journal_dir(config_path), false, true);
  // Where both go when their own folder cannot take them.
  if (stdfs::path data = common::data_dir_of(config_path); !data.empty()) scan(data, true, true);
  return out;
}

namespace {

constexpr std::string_view kSetAsideTitle = "Повреждённые файлы отложены, взяты значения по умолчанию";
constexpr std::string_view kKeysTitle = "Ключи подключений не прочитаны";
// The titles over copies kept and side files, by what the notice names.
constexpr std::string_view kKeptTitle = "Сохранены копии файлов";
constexpr std::string_view kKeptAndSideTitle = "Сохранены копии файлов и несохранённый текст";
constexpr std::string_view kSideTitle = "Несохранённый текст сохранён отдельно";

bool files_notice_title(std::string_view t) {
  return t == kSetAsideTitle || t == kKeysTitle || t == kKeptTitle || t == kKeptAndSideTitle || t == kSideTitle;
}

// The side files the start notice named once, one path a line, beside the settings.
constexpr std::string_view kToldSideFiles = "side-files-told.txt";

void write_side_files_told(const std::filesystem::path& list, const std::string& text) {
  if (Status st = fs::write_file_atomic(list, text); !st)
    log::get("korvid::ui::render::app::notices").warn("side files told: {}: {}", list.string(), st.error().message);
}

// The side files not named before; the list, rewritten whenever side files are found, holds
// those found now: at once when none is new, else once the notice naming the new ones is drawn.
std::vector<std::filesystem::path> side_files_untold(NoticeState& s, const std::filesystem::path& dir,
                                                     const std::vector<std::filesystem::path>& found) {
  const std::filesystem::path list = dir / kToldSideFiles;
  std::set<std::string> told;
  if (auto text = fs::read_file(list, size_t{1} << 20)) {
    for (size_t at = 0; at < text->size();) {
      const size_t end = std::min(text->find('\n', at), text->size());
      if (end > at) told.insert(text->substr(at, end - at));
      at = end + 1;
    }
  }
  std::vector<std::filesystem::path> out;
  std::string now;
  for (const std::filesystem::path& p : found) {
    if (!told.count(p.string())) out.push_back(p);
    now += p.string() + "\n";
  }
  if (out.empty() && told.size() == found.size()) return out;  // the list says it already
  if (out.empty()) {
    write_side_files_told(list, now);
  } else {
    s.side_files_told = std::make_pair(list, std::move(now));
  }
  return out;
}

}  // namespace

void timed_notice_drawn(NoticeState& s) {
  if (!s.side_files_told) return;
  write_side_files_told(s.side_files_told->first, s.side_files_told->second);
  s.side_files_told.reset();
}

void set_aside_notice_show(kit::UiContext& ui, NoticeState& s, const std::filesystem::path& dir,
                           const std::vector<std::filesystem::path>& side_files_here) {
  const std::vector<settings::SetAsideFile> files = settings::set_aside_files_take();
  const std::vector<settings::UnreadKeyFile> key_files = settings::unread_key_files_take();
  // A side file is named at the first start that finds it, not at every start after.
  const std::vector<std::filesystem::path> side_files =
      side_files_here.empty() ? side_files_here : side_files_untold(s, dir, side_files_here);
  if (files.empty() && side_files.empty() && key_files.empty()) return;
  bool moved = false, only_keys = files.empty() && side_files.empty();
  // Files set aside while the notice shows (a chart's drawings, a symbol's price notes) join it.
  if (timed_notice_current(ui, s) && files_notice_title(s.notice->title) && !s.notice->second.empty()) {
    moved = s.notice->title == kSetAsideTitle;
    only_keys = only_keys && s.notice->title == kKeysTitle;
  } else {
    s.files_lines.clear();
    s.kept_lines.clear();
    s.side_lines = false;
  }
  for (const settings::SetAsideFile& f : files) {
    const bool layout = f.file.filename() == "workspace.toml" && f.file.parent_path() == dir;
    if (f.still_read) {
      // Read, not set aside: nothing of it was replaced by defaults.
      std::string_view what = !f.held.empty() ? std::string_view(f.held)
                              : layout       ? "раскладка окон неполная, открыта как есть"
                                             : "файл неполный, прочитан как есть";
      s.kept_lines.push_back(
          fmt::format("{}: {}; копия сохранена: {}", shown_path(f.file, dir), what, shown_path(f.copy, dir)));
      log::get("korvid::ui::render::app::notices").warn("copy kept: {} -> {}", f.file.string(), f.copy.string());
      continue;
    }
    moved = true;
    s.files_lines.push_back(fmt::format("{}{} → копия {}", shown_path(f.file, dir),
                                        layout ? ": раскладка окон сброшена" : "", shown_path(f.copy, dir)));
    log::get("korvid::ui::render::app::notices").warn("set aside: {} -> {}", f.file.string(), f.copy.string());
  }
  for (const settings::UnreadKeyFile& f : key_files) s.files_lines.push_back(unread_key_file_line(f, dir));
  // Text of earlier runs that could not go where it belongs, named once.
  for (const std::filesystem::path& p : side_files) {
    const bool journal = core::trading::is_journal_side_file_name(p.filename().string());
    s.files_lines.push_back(fmt::format(
        "{}: {}", journal ? "Несохранённые строки журнала" : "Несохранённый текст заметок", shown_path(p, dir)));
    s.side_lines = true;
    log::get("korvid::ui::render::app::notices").warn("side file: {}", p.string());
  }
  std::vector<std::string> lines = s.files_lines;
  // The title over what was set aside says defaults; the files that were read say so apart.
  if (moved && !s.kept_lines.empty()) lines.push_back("Прочитаны как есть, копии сохранены:");
  lines.insert(lines.end(), s.kept_lines.begin(), s.kept_lines.end());
  lines.push_back("Папка: " + dir.string());
  // Long enough to be read after a slow start; the log keeps the names.
  const std::string_view kept_title = !s.side_lines ? kKeptTitle : s.kept_lines.empty() ? kSideTitle : kKeptAndSideTitle;
  const std::string_view title = moved ? kSetAsideTitle : only_keys ? kKeysTitle : kept_title;
  timed_notice_show(ui, s, std::string(title), std::move(lines), 60000);
}

}  // namespace korvid::ui::app
