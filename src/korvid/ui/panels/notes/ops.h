// The notes room's operations on a panel's notebook in the shared workspace, through the room
// contract: style edits of the current page and the colour picker's choice.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/notes/state.h"

namespace korvid::ui::panels::notes {

// Every change of a page ends here: the panel's save is due one second after its last edit,
// or five seconds after its oldest unwritten one, so that steady typing is saved too.
void notes_mark_dirty(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id);
// The pending panels whose save is due at `now`; a stamp later than now counts as no time.
std::vector<uint64_t> notes_saves_due(const NotesRoom& room, Instant now);
// The roll's autosave step: each panel whose save is due at the clock's now goes to `write`.
// A save changes nothing drawn, so it never asks for a redraw (false).
bool notes_autosave_step(kit::UiContext& ui, const NotesRoom& room, const std::function<void(uint64_t)>& write);

// Applies a style or paragraph edit to the current page of `panel_id` under the workspace write
// lock; a change marks the panel's notebook for its save. True when the page changed.
bool notes_apply_edit(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id, const input::RichEdit& edit);

// The colour picker's choice (packed RGBA, red in the low byte) for the text colour (detail 0)
// or the highlight (detail 1; a transparent choice removes it) of the selection.
void notes_apply_picked_color(kit::UiContext& ui, NotesRoom& room, uint64_t panel_id, uint8_t detail, uint32_t rgba);

}  // namespace korvid::ui::panels::notes
