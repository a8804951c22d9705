// The notes panels in the application: their files at start, the per-panel autosave and the
// flush at exit, setting a closed panel's files aside, the panel body and its key and press
// links. The notes room (ui/panels/notes) holds the files, geometry and drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/dom/context.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::dom {
struct DomHit;
}

namespace korvid::ui::app {

struct App;
using panels::dom::DomHit;
using kit::KeyContext;
using kit::PanelBody;
using kit::PressContext;

// Fills the notes hooks and loads every notes panel's notebook and view state.
void install_notes(App& app);
void notes_startup_load(App& app);

// Every change of a page ends here: the panel's save is due one second after its last edit.
void notes_mark_dirty(App& app, uint64_t panel_id);
// The autosave's writer of one panel: the notebook, then its state; a failure retries a second later.
void notes_write_panel(App& app, uint64_t panel_id);
// Before exit: every pending notebook at once, then the state of every notes panel.
void notes_flush_all(App& app);
void notes_save_panel_state(App& app, uint64_t panel_id);
// A closed panel's files set aside; its pending save dropped.
void notes_delete_panel_files(App& app, uint64_t panel_id);

void notes_body(const PanelBody& body);
bool notes_key_link(App& app, const KeyContext& k);
// The panel's last page change (add, delete, rename) undone; false with none left.
bool notes_page_undo(App& app, uint64_t panel_id);
bool notes_press_link(App& app, const PressContext& p);
// A right press on a page title or a navigator row: the page's menu (rename, delete).
bool notes_sheet_menu_link(App& app, const PressContext& p);
// The selection or a scrollbar following a held left button, and their ends.
void notes_pointer_drag_step(App& app, const render::OsWindow& os, uint64_t window);
bool notes_selection_release_link(App& app, const PressContext& p);
bool notes_scrollbar_release_link(App& app, const PressContext& p);
// The wheel over a navigator (rows) or a page (lines).
bool notes_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t window);

// ---- page rename ----

void notes_page_rename_begin(App& app, uint64_t panel_id, uint64_t page_id);
bool notes_page_rename_key_link(App& app, const KeyContext& k);
void notes_page_rename_commit(App& app);

// ---- price notes on the DOM ----

// A press on the note column (a double click opens the editor) or the marked column (toggles the mark).
bool price_note_click_link(App& app, const PressContext& p);
// Keys of the editor's window while it is open: Enter commits, Escape cancels, the rest edit.
bool price_note_key_link(App& app, const KeyContext& k);
// Stores the open editor's text as its price's note and writes the symbol's file.
void price_note_commit(App& app);
// The note cells of a drawn DOM ladder as labels: "Заметка {price}", with ": {text}" when it holds one (the open editor's on its row).
void price_note_a11y_items(App& app, const DomHit& hit, std::vector<a11y::LabelItem>& out);
// What the DOM of `panel_id` draws of the open editor.
std::optional<panels::PriceNoteEditorView> price_note_view_for(const App* app, uint64_t panel_id);

// The accessibility labels of a notes panel: its toolbar buttons, its caption band and every
// visible line of the page, where the last frame drew them.
std::vector<a11y::LabelItem> notes_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content);

}  // namespace korvid::ui::app
