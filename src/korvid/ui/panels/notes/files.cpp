/*
 * Moves notebooks and price notes between the workspace and the disk, and records in the room what
 * went wrong for each panel. An entry in room.pending means unsaved text: notes_write_panel
 * removes it on success and renews it on failure, and the flush functions read it afterwards to
 * see whether a side file is needed. Notebooks are copied under the workspace lock, and the files
 * are read and written after it is released. The room's failure maps feed notes_page_warning, so
 * clearing an entry also takes its message off the page.
 */
#include "korvid/ui/panels/notes/files.h"

#include <string>
#include <utility>
#include <vector>

#include "korvid/common/config_dir.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::notes {

namespace {

// The first market panel with a symbol in the same window as the notes panel gives the ticker;
// without one it is empty.
std::string default_ticker(const model::Workspace& ws, uint64_t id) {
  for (const auto& w : ws.windows) {
    if (!w.panels.count(id)) continue;
    for (const auto& [pid, p] : w.panels)
      if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) return p.symbol;
  }
  return {};
}

}  // namespace

spdlog::logger& files_log() { return log::get("korvid::ui::render::app::notes_ops"); }

// Returns a full copy so that the read lock ends here and slow file work does not hold it. A
// poisoned workspace, a missing panel and a panel without notes all give none.
std::optional<model::Notebook> notebook_copy(UiContext& ui, uint64_t id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes) return std::nullopt;
  return *p->notes;
}

void notes_forget(NotesRoom& room, uint64_t id) {
  room.layouts.erase(id);
  if (room.page_rename && room.page_rename->panel == id) room.page_rename.reset();
  if (room.focus_panel == id) room.focus_panel.reset();
  room.pending.erase(id);
  room.pending_since.erase(id);
  room.damaged.erase(id);
  room.side_files.erase(id);
  room.save_failed.erase(id);
  room.no_write.erase(id);
  room.layout_cache.erase(id);
  std::erase_if(room.editors, [&](const auto& e) { return e.first.first == id; });
  room.editor_history.erase(id);
}

// The order is a ranking: a save that fails now hides the side file message, and that one hides
// the note about a damaged file.
std::optional<std::string> notes_page_warning(const NotesRoom& room, uint64_t id) {
  if (auto f = room.save_failed.find(id); f != room.save_failed.end())
    return fmt::format("Заметки не сохраняются: {}", f->second);
  if (auto s = room.side_files.find(id); s != room.side_files.end())
    return fmt::format("Файл заметок не читается; текст сохраняется в {}", s->second);
  if (auto d = room.damaged.find(id); d != room.damaged.end())
    return fmt::format("Файл заметок повреждён, копия: {}", d->second);
  return std::nullopt;
}

namespace {

// The side file of a panel whose notebook cannot be written over, named once per session.
constexpr std::string_view kNotesSideMark = ".unsaved-";

const std::string& notes_side_file(UiContext& ui, NotesRoom& room, uint64_t id) {
  // The name is made on the first call and then reused, so repeated saves replace one file instead
  // of leaving a new one each second. Once the entry is erased, the next call makes a new name.
  auto [it, added] = room.side_files.try_emplace(id);
  if (added) {
    it->second = notebook_path({}, id).filename().string() + std::string(kNotesSideMark) +
                 std::to_string(unix_seconds(ui.time_source().system_now()));
  }
  return it->second;
}

bool side_stamp_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

bool is_notes_side_file_name(std::string_view name) {
  // For "panel-7.notebook.toml.unsaved-12" the last mark splits off the digits "12" and leaves
  // "panel-7.notebook.toml", whose middle "7" must be digits too.
  const size_t mark = name.rfind(kNotesSideMark);
  if (mark == std::string_view::npos || !side_stamp_digits(name.substr(mark + kNotesSideMark.size()))) return false;
  const std::string_view book = name.substr(0, mark);  // "panel-N.notebook.toml"
  constexpr std::string_view head = "panel-", tail = ".notebook.toml";
  // The length test comes first: it keeps the subtraction below from wrapping and rules out a name
  // where head and tail have nothing between them.
  return book.size() > head.size() + tail.size() && book.starts_with(head) && book.ends_with(tail) &&
         side_stamp_digits(book.substr(head.size(), book.size() - head.size() - tail.size()));
}

void notes_startup_load(UiContext& ui, NotesRoom& room) {
  auto& log = files_log();
  auto dir = notes_dir(ui.config_directory());
  if (!dir) return;
  notes_remove_leftovers(*dir);
  if (auto pd = price_notes_dir(ui.config_directory())) notes_remove_leftovers(*pd);
  struct Held {
    uint64_t id;
    model::Notebook nb;
    std::string ticker;
  };
  // Copies taken under the read lock let the loop below read files without holding it.
  std::vector<Held> held;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return;
    for (const auto& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == model::PanelKind::Notes && p.notes) held.push_back({id, *p.notes, default_ticker(*ws, id)});
  }
  for (Held& h : held) {
    NotebookLoad l = notebook_load(*dir, h.id, h.nb, h.ticker);
    if (l.error) log.warn("notes-files: panel {} load {}: {}", h.id, notebook_path(*dir, h.id).string(), l.error->message);
    if (l.kept_as) {
      log.warn("notes-files: panel {}: unreadable notebook kept as {}", h.id, l.kept_as->string());
      room.damaged[h.id] = l.kept_as->filename().string();
    }
    if (l.keep_failed) {
      // From here on notes_write_panel sends this panel's text to the side file. Naming that file
      // already now makes the page show the warning before the first save.
      room.no_write.insert(h.id);
      log.warn("notes-files: panel {}: notebook not readable; this session's text goes to {}", h.id,
               (*dir / notes_side_file(ui, room, h.id)).string());
    }
    auto state = notes_state_read(*dir, h.id);
    if (!state) log.warn("notes-files: panel {} pos load: {}", h.id, state.error().message);
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return;
    // The panel is looked up again because the lock was released while the files were read, and it
    // may be gone or have lost its notes.
    model::PanelState* p = model::workspace_panel(*ws, h.id);
    if (!p || !p->notes) continue;
    if (l.notebook && !(*l.notebook == *p->notes)) {
      *p->notes = std::move(*l.notebook);
      log.info("notes-files: panel {} notebook loaded", h.id);
    }
    // The saved positions are applied after the loaded notebook is in place, as they are matched
    // against its pages.
    if (state && *state) notes_state_apply(room, h.id, *p->notes, **state);
  }
}

void notes_write_panel(UiContext& ui, NotesRoom& room, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(ui, id);
  // With no notebook left to copy there is nothing to save, so the panel must not stay pending.
  if (!nb) {
    room.pending.erase(id);
    return;
  }
  auto dir = notes_dir(ui.config_directory());
  Status st = dir ? Status{} : Status(dir.error());
  if (st && room.no_write.count(id)) {
    // The notebook could not be read nor set aside: it is never written over, the session's
    // text goes to the side file the page names.
    const std::string& side = notes_side_file(ui, room, id);
    st = fs::write_file_atomic(*dir / side, notebook_format(*nb));
    if (st) {
      // The side_files entry stays, so the page goes on naming the file that holds the text.
      // Carets and scroll are not saved on this path.
      room.pending.erase(id);
      room.save_failed.erase(id);
      return;
    }
  } else if (st) {
    st = notebook_write(*dir, id, *nb);
  }
  if (!st) {
    // The retry comes a second later, or five while the typing goes on.
    room.pending[id] = room.pending_since[id] = ui.time_source().now();
    // Only the first failure in a row redraws the windows; each one is logged and its message
    // stored.
    const bool was_failing = room.save_failed.count(id) > 0;
    room.save_failed[id] = st.error().message;
    if (!was_failing) ui.redraw_all();
    files_log().warn("notes-files: save panel {}: {}", id, st.error().message);
    return;
  }
  room.pending.erase(id);
  room.damaged.erase(id);
  // The notebook holds the text again: a side file named by an earlier failed close is history.
  const bool side_named = room.side_files.erase(id) > 0;
  // side_named is worked out before this test because || would skip the second erase whenever the
  // first one succeeded.
  if (room.save_failed.erase(id) || side_named) ui.redraw_all();
  notes_save_panel_state(ui, room, id);
}

namespace {

// The last resort of a panel whose notebook could not be written as it goes (closed, or the
// program ends): its text is kept in the side file, in the data folder when the notes folder
// cannot take it.
std::optional<std::filesystem::path> notes_keep_in_side_file(UiContext& ui, NotesRoom& room, uint64_t id) {
  // Copied afresh, since notes_write_panel keeps its own copy to itself.
  std::optional<model::Notebook> nb = notebook_copy(ui, id);
  auto dir = notes_dir(ui.config_directory());
  if (!nb || !dir) return std::nullopt;
  auto side = fs::write_side_file(*dir, korvid::common::data_dir_of(ui.config_directory()),
                                  notes_side_file(ui, room, id), notebook_format(*nb));
  if (!side) {
    files_log().error("notes-files: panel {} not saved, nor its side file: {}", id, side.error().message);
    return std::nullopt;
  }
  files_log().warn("notes-files: panel {} not saved; its text kept in {}", id, side->string());
  return *side;
}

}  // namespace

void notes_flush_panel(UiContext& ui, NotesRoom& room, uint64_t id) {
  if (!room.pending.count(id)) return;
  notes_write_panel(ui, room, id);
  // Still pending after the write means that it failed.
  if (room.pending.count(id)) notes_keep_in_side_file(ui, room, id);
}

bool notes_unsaved(const NotesRoom& room) { return !room.pending.empty(); }

std::vector<std::filesystem::path> notes_flush_all(UiContext& ui, NotesRoom& room) {
  // The ids are gathered first because notes_write_panel erases from room.pending, which would
  // break a loop over it.
  std::vector<uint64_t> pending;
  std::vector<std::filesystem::path> sides;
  for (const auto& [id, at] : room.pending) pending.push_back(id);
  for (uint64_t id : pending) {
    notes_write_panel(ui, room, id);
    // Saved panels add no path; the result lists just the side files written here.
    if (!room.pending.count(id)) continue;
    if (auto side = notes_keep_in_side_file(ui, room, id)) sides.push_back(std::move(*side));
  }
  // Positions are saved for all notebook panels, including those whose text had no changes. The
  // lock ends before that loop because each save takes the read lock itself.
  std::vector<uint64_t> ids;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return sides;
    ids = kit::notebook_panel_ids(ws->windows);
  }
  for (uint64_t id : ids) notes_save_panel_state(ui, room, id);
  return sides;
}

void notes_save_panel_state(UiContext& ui, const NotesRoom& room, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(ui, id);
  if (!nb) return;
  auto dir = notes_dir(ui.config_directory());
  Status st = dir ? notes_state_write(*dir, id, notes_state_of(room, id, *nb)) : Status(dir.error());
  if (!st) files_log().warn("notes-files: save pos panel {}: {}", id, st.error().message);
}

void notes_delete_panel_files(UiContext& ui, NotesRoom& room, uint64_t id) {
  // Dropping the pending entry keeps a later flush from writing the notebook back. The editors,
  // layouts and focus are left to notes_forget.
  room.pending.erase(id);
  room.pending_since.erase(id);
  room.damaged.erase(id);
  room.side_files.erase(id);
  room.save_failed.erase(id);
  room.no_write.erase(id);
  room.layout_cache.erase(id);
  auto dir = notes_dir(ui.config_directory());
  Status st = dir ? notes_set_aside(*dir, id, static_cast<int64_t>(unix_seconds(ui.time_source().system_now())))
                  : Status(dir.error());
  if (!st) files_log().warn("notes-files: remove panel {}: {}", id, st.error().message);
}

Result<PriceNoteMap> price_notes_read(const std::filesystem::path& config_path, std::string_view symbol) {
  auto dir = price_notes_dir(config_path);
  if (!dir) return dir.error();
  size_t skipped = 0;
  auto map = price_notes_load(*dir, symbol, &skipped);
  // Rows skipped in reading are missing from the map, so saving that map would lose them for good;
  // a copy is kept first.
  if (!map || skipped > 0) {
    // Keep what the next save would replace: an unreadable file or one with rows skipped.
    const auto path = price_notes_path(*dir, symbol);
    std::error_code ec;
    // A file that does not exist has nothing to keep. The error code form does not throw when the
    // check itself fails.
    if (std::filesystem::exists(path, ec)) {
      auto kept = notes_keep_damaged(path);
      if (kept) {
        log::get("korvid::ui::render::app::price_notes")
            .warn("price note: {}: unreadable rows kept as {}", symbol, kept->string());
      }
    }
  }
  // The caller gets the rows that could be read, or the error, whether or not a copy was kept.
  return map;
}

void price_notes_write(const std::filesystem::path& config_path, std::string_view symbol, const PriceNoteMap& map) {
  auto dir = price_notes_dir(config_path);
  Status st = dir ? price_notes_save(*dir, symbol, map) : Status(dir.error());
  // A failed save is only logged; the caller is not told.
  if (!st) log::get("korvid::ui::render::app::price_notes").warn("price note: save {}: {}", symbol, st.error().message);
}

}  // namespace korvid::ui::panels::notes
