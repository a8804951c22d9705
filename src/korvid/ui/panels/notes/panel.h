// The notes panel in a window: its body, accessibility labels, keys, presses, the held
// button's selection and scrollbar drags, the wheel, the page menu and the page rename. The
// room's state is the application's one NotesRoom; the rest comes through the room contract.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/room_frame.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::notes {

using kit::KeyContext;
using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;

// False when the panel has no page to draw (the frame draws the kind's placeholder).
bool notes_panel_body(const PanelBody& body, const NotesRoom& room);
// The notes room's frame step before the bodies: the body layout of each visible notes panel
// (none in a frame that draws no bodies).
void notes_frame_prepare(NotesRoom& room, const kit::RoomFrame& f);
// The toolbar buttons, the caption band and every visible line of the page, where the last
// frame drew them.
std::vector<a11y::LabelItem> notes_panel_a11y_items(UiContext& ui, NotesRoom& room, uint64_t panel_id,
                                                    const render::Rect& content);

bool notes_key_link(UiContext& ui, NotesRoom& room, const KeyContext& k);
// The panel's last page change (add, delete, rename) undone; false with none left.
bool notes_page_undo(UiContext& ui, NotesRoom& room, uint64_t panel_id);
bool notes_press_link(UiContext& ui, NotesRoom& room, const PressContext& p);
// A right press on a page title or a navigator row: the page's menu (rename, delete).
bool notes_sheet_menu_link(UiContext& ui, NotesRoom& room, const PressContext& p);
// The selection or a scrollbar following a held left button, and their ends.
void notes_pointer_drag_step(UiContext& ui, NotesRoom& room, const render::OsWindow& os, uint64_t window);
bool notes_selection_release_link(NotesRoom& room, const PressContext& p);
bool notes_scrollbar_release_link(UiContext& ui, NotesRoom& room, const PressContext& p);
// The wheel over a navigator (rows) or a page (lines).
bool notes_wheel_link(UiContext& ui, NotesRoom& room, const kit::WheelContext& w);

// ---- page rename ----

void notes_page_rename_begin(UiContext& ui, NotesRoom& room, uint64_t panel_id, uint64_t page_id);
bool notes_page_rename_key_link(UiContext& ui, NotesRoom& room, const KeyContext& k);
void notes_page_rename_commit(UiContext& ui, NotesRoom& room);

}  // namespace korvid::ui::panels::notes
