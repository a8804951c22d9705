// The notes panels in the application: their files at start, the per-panel autosave and the
// flush at exit, setting a closed panel's files aside, the panel body and its key and press
// links. The notes room (ui/panels/notes) holds the files, geometry and drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;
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
bool notes_press_link(App& app, const PressContext& p);

// The accessibility labels of a notes panel: its toolbar buttons, its caption band and every
// visible line of the page, where the last frame drew them.
std::vector<a11y::LabelItem> notes_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content);

}  // namespace korvid::ui::app
