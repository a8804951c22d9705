// The notes room's state, one per application: where the frame put each visible notes panel,
// the page editors (caret, selection, text history) and their page-undo copies, the page being
// renamed, which panel has the keys, the selection or scrollbar the held button drags, the
// autosave's pending panels and the page layouts the body keeps. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/util/clock.h"

namespace korvid::ui::panels::notes {

// A notes page as last laid out, with the key of what it was laid out from.
struct NotesLayoutCache {
  size_t key = 0;
  PageLayout layout;
};

// A panel's page editors by page id; a page-undo copy shares the editors that did not change.
using PageEditors = std::map<uint64_t, std::shared_ptr<const input::TextEditState>>;

struct NotesRoom {
  std::unordered_map<uint64_t, NotesBodyLayout> layouts;  // by the dock frame, per visible notes panel
  std::optional<NotesRename> page_rename;
  std::optional<uint64_t> focus_panel;
  std::optional<uint64_t> select_drag;                      // panel whose selection follows the pointer
  std::optional<std::pair<uint64_t, uint8_t>> scroll_drag;  // panel; 0 page bar, 1 navigator bar
  // Each notes panel with an unwritten change and the time of its last edit (or failed write).
  std::map<uint64_t, Instant> pending;
  // The time of each pending panel's oldest unwritten edit (or failed write); an entry counts
  // only while its panel is pending.
  std::map<uint64_t, Instant> pending_since;
  std::unordered_set<uint64_t> no_write;               // an unreadable notebook not set aside
  std::unordered_map<uint64_t, std::string> damaged;   // panel -> the kept copy's file name
  // Panel -> the file its session's text goes to while its notebook cannot be written over.
  std::unordered_map<uint64_t, std::string> side_files;
  std::unordered_map<uint64_t, std::string> save_failed;  // panel -> why its last save failed
  mutable std::unordered_map<uint64_t, NotesLayoutCache> layout_cache;  // the body's page layouts
  input::RichClipboard rich_clipboard;
  // The page editors by panel and page id; a page without one has a fresh editor.
  std::map<std::pair<uint64_t, uint64_t>, input::TextEditState> editors;
  // Per panel, its page editors at each page-level undo snapshot of its notebook, newest last.
  std::unordered_map<uint64_t, std::deque<PageEditors>> editor_history;
};

// The editor of page `page_id` of `panel_id`, made fresh the first time.
input::TextEditState& notes_page_editor(NotesRoom& room, uint64_t panel_id, uint64_t page_id);
// The same for reading: a fresh editor when the page has none yet.
const input::TextEditState& notes_page_editor(const NotesRoom& room, uint64_t panel_id, uint64_t page_id);
// After a page-level change of the notebook that took an undo snapshot: the page editors as they
// are go with it; then the editors of pages gone from the notebook are dropped.
void notes_editors_snapshot(NotesRoom& room, uint64_t panel_id, const model::Notebook& nb);
// After a page-level undo: the page editors as they were at the snapshot it restored.
void notes_editors_undo(NotesRoom& room, uint64_t panel_id, const model::Notebook& nb);

// A panel gone from the workspace: its layout, rename, focus, pending save, page editors and caches.
void notes_forget(NotesRoom& room, uint64_t panel_id);
// The warning the page's caption band shows instead of its caption: a damaged file's copy, the
// side file of an unreadable one, a failing save; none when all is well.
std::optional<std::string> notes_page_warning(const NotesRoom& room, uint64_t panel_id);

}  // namespace korvid::ui::panels::notes
