// Price notes on the DOM ladder in a window: the press on a note cell (a double click opens
// the editor) or a marked cell (toggles the mark), the editor's keys, its commit, what the
// ladder draws of it and the note cells' accessibility labels. The state is the application's
// one PriceNoteState; a symbol's file is written through the room contract.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/dom/price_note.h"
#include "korvid/ui/panels/dom/trading.h"

namespace korvid::ui::panels::dom {

using kit::KeyContext;
using kit::PressContext;

bool price_note_click_link(UiContext& ui, DomViews& views, PriceNoteState& st, const PressContext& p);
// Keys of the editor's window while it is open: Enter commits, Escape cancels, the rest edit.
bool price_note_key_link(UiContext& ui, PriceNoteState& st, const KeyContext& k);
// Stores the open editor's text as its price's note and writes the symbol's file.
void price_note_commit(UiContext& ui, PriceNoteState& st);
// What the DOM of `panel_id` draws of the open editor.
std::optional<PriceNoteEditorView> price_note_view_for(const PriceNoteState& st, uint64_t panel_id);
// The note cells of a drawn ladder as labels: "Заметка {price}", with ": {text}" when it
// holds one (the open editor's on its row).
void price_note_a11y_items(UiContext& ui, DomViews& views, const PriceNoteState& st, const DomHit& hit,
                           std::vector<a11y::LabelItem>& out);

}  // namespace korvid::ui::panels::dom
