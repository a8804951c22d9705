// The notes panels' files as the application keeps them: each notebook and view state loaded
// at start, the per-panel autosave (notes_saves_due), the flush at exit, a closed
// panel's files set aside; and the price notes' files the DOM ladders write and the roll reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/util/result.h"

namespace korvid::ui::panels::notes {

using kit::UiContext;

// A copy of a notes panel's notebook under the workspace's read lock; none for a panel without
// one and on a poisoned lock.
std::optional<model::Notebook> notebook_copy(UiContext& ui, uint64_t panel_id);
// The notes files' and notes panel's log.
spdlog::logger& files_log();

// Every notes panel's notebook and view state, over what ui.toml holds.
void notes_startup_load(UiContext& ui, NotesRoom& room);

// The autosave's writer of one panel: the notebook, then its state; a failure retries a second
// later and shows on the page until a save succeeds. A notebook that could not be read nor set
// aside is never written over: the session's text goes to a side file the page names.
void notes_write_panel(UiContext& ui, NotesRoom& room, uint64_t panel_id);
// Before exit: every pending notebook at once (one that fails also to its side file, the
// panel staying pending), then the state of every notes panel. The side files written.
std::vector<std::filesystem::path> notes_flush_all(UiContext& ui, NotesRoom& room);
void notes_save_panel_state(UiContext& ui, const NotesRoom& room, uint64_t panel_id);
// A closing panel's pending save written while the panel is still in the workspace, so that its
// kept copy holds the last edits.
void notes_flush_panel(UiContext& ui, NotesRoom& room, uint64_t panel_id);
// Whether a file name is that of a notes side file, "panel-N.notebook.toml.unsaved-<unix s>".
bool is_notes_side_file_name(std::string_view file_name);
// Whether any notes panel has an edit not yet written.
bool notes_unsaved(const NotesRoom& room);
// A closed panel's files set aside (flushed first, notes_flush_panel); its pending save dropped.
void notes_delete_panel_files(UiContext& ui, NotesRoom& room, uint64_t panel_id);

// A symbol's price notes; an unreadable file, or one with rows skipped, is kept aside first
// (the next save would replace it).
Result<PriceNoteMap> price_notes_read(const std::filesystem::path& config_path, std::string_view symbol);
// Writes a symbol's price notes; a failure is logged.
void price_notes_write(const std::filesystem::path& config_path, std::string_view symbol, const PriceNoteMap& map);

}  // namespace korvid::ui::panels::notes
