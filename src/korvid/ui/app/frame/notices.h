// The main window's timed notice (the model dump's card): shown while the wall clock is
// before its deadline, never removed by the frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct TimedNotice {
  uint64_t deadline_ms = 0;
  std::string title;
  std::vector<std::string> first;
  std::vector<std::string> second;
};

// The notice the App holds (the App inherits it).
struct NoticeState {
  std::optional<TimedNotice> notice;
  bool notice_shown = false;  // the last main-window frame drew it
  // The lines of the files notice while it shows, by group: files set aside with the other
  // lines, and files read as they stood with a copy kept, which stand under their own heading.
  std::vector<std::string> files_lines, kept_lines;
  bool side_lines = false;  // files_lines names text of earlier runs kept in side files
  // The list of side files told, written once the notice that names them was drawn: a run
  // killed before its first frame names them again at the next start.
  std::optional<std::pair<std::filesystem::path, std::string>> side_files_told;
};

struct NoticeLines {
  std::string title;
  std::vector<std::string> rows;   // the table rows
  std::vector<std::string> lines;  // the text lines
};

std::optional<NoticeLines> timed_notice_current(const kit::UiContext& ui, const NoticeState& s);
// Puts a short notice on the card for `ms` from now (replacing the one shown) and logs it; for
// a press or key that did nothing, so the user learns why.
void timed_notice_show(kit::UiContext& ui, NoticeState& s, std::string title, std::vector<std::string> lines,
                       uint64_t ms = 4000);

// The main window's frame drew the notice: what it names counts as told.
void timed_notice_drawn(NoticeState& s);

// The side files of earlier runs in their folders and in the data folder: notes that could not
// be saved ("panel-N.notebook.toml.unsaved-<time>") and journal lines ("journal-unsaved-<time>.tsv").
std::vector<std::filesystem::path> side_files_found(const std::filesystem::path& config_path);

// The files set aside since the last call (settings, per-panel files, notebooks, price notes,
// drawings, templates...), each named with its copy, a key file that did not read
// (unread_key_files_take) and the `side_files` given (at start: side_files_found; each named at
// the first start that finds it, a list beside the settings remembers), on one notice;
// files set aside while it shows join it. Files read as they stood, a copy kept, are listed last,
// under a heading of their own when the title speaks of files set aside. Nothing when there is none. `dir` is the configuration
// directory the names are given relative to. Called at start, on every tick and after each save
// of the settings.
void set_aside_notice_show(kit::UiContext& ui, NoticeState& s, const std::filesystem::path& dir,
                           const std::vector<std::filesystem::path>& side_files = {});

}  // namespace korvid::ui::app
