/*
 * Keeps the caret and selection state of each page of each panel in the room, and a history of it
 * that runs beside the notebook's own undo history. The snapshot call must follow the notebook's
 * own snapshot, and the undo call its undo, since both trim by the number of snapshots the
 * notebook then holds.
 */
#include <algorithm>

#include "korvid/ui/panels/notes/state.h"

namespace korvid::ui::panels::notes {

namespace {

bool holds_page(const model::Notebook& nb, uint64_t page_id) {
  return std::any_of(nb.pages.begin(), nb.pages.end(), [&](const model::NotePage& p) { return p.id == page_id; });
}

// Editors of pages the notebook no longer holds go (ids are never reused).
void drop_gone(NotesRoom& room, uint64_t panel_id, const model::Notebook& nb) {
  std::erase_if(room.editors, [&](const auto& e) { return e.first.first == panel_id && !holds_page(nb, e.first.second); });
}

}  // namespace

input::TextEditState& notes_page_editor(NotesRoom& room, uint64_t panel_id, uint64_t page_id) {
  return room.editors[{panel_id, page_id}];
}

const input::TextEditState& notes_page_editor(const NotesRoom& room, uint64_t panel_id, uint64_t page_id) {
  // Reading does not add an entry; a page without an editor shares this default one.
  static const input::TextEditState fresh;
  auto it = room.editors.find({panel_id, page_id});
  return it == room.editors.end() ? fresh : it->second;
}

void notes_editors_snapshot(NotesRoom& room, uint64_t panel_id, const model::Notebook& nb) {
  auto& history = room.editor_history[panel_id];
  PageEditors snap;
  const PageEditors* prev = history.empty() ? nullptr : &history.back();
  // The keys are ordered by panel, then page, so one panel's editors lie together.
  for (auto it = room.editors.lower_bound({panel_id, 0}); it != room.editors.end() && it->first.first == panel_id; ++it) {
    // A state equal to the previous copy's is shared, not copied again.
    std::shared_ptr<const input::TextEditState> shared;
    if (prev)
      if (auto p = prev->find(it->first.second); p != prev->end() && *p->second == it->second) shared = p->second;
    snap[it->first.second] = shared ? std::move(shared) : std::make_shared<const input::TextEditState>(it->second);
  }
  history.push_back(std::move(snap));
  // One copy per snapshot the notebook keeps.
  while (history.size() > nb.history.snapshots.size()) history.pop_front();
  drop_gone(room, panel_id, nb);
}

void notes_editors_undo(NotesRoom& room, uint64_t panel_id, const model::Notebook& nb) {
  // After three snapshots and one undo the notebook holds two and this history three; the extra
  // one is restored.
  auto& history = room.editor_history[panel_id];
  while (history.size() > nb.history.snapshots.size() + 1) history.pop_front();
  if (!history.empty()) {
    // Pages absent from the copy lose their editor and start afresh.
    std::erase_if(room.editors, [&](const auto& e) { return e.first.first == panel_id; });
    for (const auto& [page, ed] : history.back()) room.editors[{panel_id, page}] = *ed;
    history.pop_back();
  }
  drop_gone(room, panel_id, nb);
}

}  // namespace korvid::ui::panels::notes
