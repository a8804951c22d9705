/*
 * Applies style edits to a panel's current page and tracks when that panel must be saved. An edit
 * reaches the page text under the workspace write lock, then stamps the panel in the room once the
 * lock is released. The autosave step compares the stamps with the clock and hands due panels to
 * the writer; nothing here clears a stamp, so a panel stays due while its entry is in `pending`.
 */
#include "korvid/ui/panels/notes/ops.h"

#include <algorithm>

#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::panels::notes {

void notes_mark_dirty(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id) {
  const Instant now = ui.time_source().now();
  // Tested before `pending` is written below; the other way round the oldest-edit stamp would
  // never be set.
  if (!room.pending.count(panel_id)) room.pending_since[panel_id] = now;
  room.pending[panel_id] = now;
}

std::vector<uint64_t> notes_saves_due(const NotesRoom& room, Instant now) {
  auto passed = [now](Instant at, std::chrono::seconds d) { return now >= at && now - at >= d; };
  std::vector<uint64_t> due;
  for (const auto& [id, at] : room.pending) {
    auto since = room.pending_since.find(id);
    // With an edit every 0.5 s from t=10 no quiet second ever passes, yet the panel is due at t=15
    // by its oldest stamp.
    if (passed(at, std::chrono::seconds(1)) ||
        (since != room.pending_since.end() && passed(since->second, std::chrono::seconds(5))))
      due.push_back(id);
  }
  return due;
}

bool notes_autosave_step(kit::UiContext& ui, const NotesRoom& room, const std::function<void(uint64_t)>& write) {
  for (uint64_t id : notes_saves_due(room, ui.time_source().now())) write(id);
  return false;
}

bool notes_apply_edit(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id, const input::RichEdit& edit) {
  bool changed = false;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || !p->notes || p->notes->pages.empty()) return false;
    model::Notebook& nb = *p->notes;
    nb.editor_focus = true;
    model::NotePage& page = nb.pages[std::min(nb.current, nb.pages.size() - 1)];
    changed = input::rich_text_apply_edit(page.doc, notes_page_editor(room, panel_id, page.id), edit);
  }
  if (changed) notes_mark_dirty(ui, room, panel_id);
  ui.redraw_all();
  return changed;
}

void notes_apply_picked_color(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id, uint8_t detail, uint32_t rgba) {
  input::RichEdit edit;
  edit.kind = detail == 0 ? input::RichEdit::Kind::SetColor : input::RichEdit::Kind::SetHighlight;
  const model::Rgba8 c{static_cast<uint8_t>(rgba & 0xff), static_cast<uint8_t>((rgba >> 8) & 0xff),
                       static_cast<uint8_t>((rgba >> 16) & 0xff), static_cast<uint8_t>((rgba >> 24) & 0xff)};
  // A transparent highlight leaves `color` unset, which is how the edit asks for removal; a text
  // colour is passed on even with alpha 0.
  if (detail == 0 || c[3] != 0) edit.color = c;
  (void)notes_apply_edit(ui, room, panel_id, edit);
}

}  // namespace korvid::ui::panels::notes
