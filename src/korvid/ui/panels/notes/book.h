// The notes files of a panel and the price-notes file of a symbol: their names, their text
// forms, and reading and writing them through the file layer. Every write replaces the file
// whole (temporary name, fsync, rename), so a crash or a full disk leaves the old bytes or the
// new ones, never a torn file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/model/notes_rich.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::ui::panels::notes {

namespace stdfs = std::filesystem;

struct NotesRoom;

inline constexpr std::string_view kNotebookHeader = "# Zelk notebook v1";
inline constexpr std::string_view kPriceNotesHeader = "# Zelk price notes v1";

// The directory beside the configuration file ("notes", "price_notes"); "config path has no
// parent" (not found) when it has none.
Result<stdfs::path> notes_dir(const stdfs::path& config_path);
Result<stdfs::path> price_notes_dir(const stdfs::path& config_path);
stdfs::path notebook_path(const stdfs::path& dir, uint64_t panel_id);  // panel-{id}.notebook.toml
stdfs::path notes_state_path(const stdfs::path& dir, uint64_t panel_id);  // panel-{id}.pos
stdfs::path notes_text_path(const stdfs::path& dir, uint64_t panel_id);   // panel-{id}.txt
stdfs::path price_notes_path(const stdfs::path& dir, std::string_view symbol);  // price-{safe}.txt

// ---- page texts ----

// "01.05.2024 · SBER · План"; "—" when the page has none of the three.
std::string notes_caption_text(const model::NotePage& page);

// ---- notebook file ----

// "#RRGGBBAA" (or six digits, alpha 255), any case, leading "#" repeated or not.
std::optional<model::Rgba8> note_color_parse(std::string_view text);
// The header line and the TOML of the pages.
std::string notebook_format(const model::Notebook& nb);
// The pages of a file's text; an invalid-data error names the line and column at fault.
// The writer's own layout is read straight from the bytes, any other file as TOML.
Result<model::Notebook> notebook_parse_file(std::string_view text);
// Each reader alone: the quick one gives none for any byte the writer would not have written;
// the TOML one reads every file and gives every error.
std::optional<model::Notebook> notebook_parse_written(std::string_view text);
Result<model::Notebook> notebook_parse_toml(std::string_view text);
Status notebook_write(const stdfs::path& dir, uint64_t panel_id, const model::Notebook& nb,
                      fs::FileOps& ops = fs::real_file_ops());
// None: no file.
Result<std::optional<model::Notebook>> notebook_read(const stdfs::path& dir, uint64_t panel_id,
                                                     fs::FileOps& ops = fs::real_file_ops());

// What start-up makes of a panel's files.
struct NotebookLoad {
  std::optional<model::Notebook> notebook;  // none: keep the held notebook
  std::optional<Error> error;               // the load failed (logged by the caller)
  std::optional<stdfs::path> kept_as;       // an unreadable file renamed aside
  bool keep_failed = false;                 // unreadable and not renamed: never write over it
  bool wrote = false;                       // a legacy or held notebook was written
};
// The notebook file; else the legacy text file, converted and written; else a held notebook
// with text, written; else a new one with the default ticker. An unreadable notebook file is
// renamed "<name>.broken" (".broken.2", ... when taken) before anything can write over it.
NotebookLoad notebook_load(const stdfs::path& dir, uint64_t panel_id, const model::Notebook& held,
                           std::string_view default_ticker, fs::FileOps& ops = fs::real_file_ops());

// Renames `path` to "<path>.broken", or the first free ".broken.N"; the new path.
Result<stdfs::path> notes_keep_damaged(const stdfs::path& path, fs::FileOps& ops = fs::real_file_ops());

// ---- panel state file ----

struct NotePageState {
  uint64_t id = 0, caret = 0, scroll = 0;
  friend bool operator==(const NotePageState&, const NotePageState&) = default;
};
struct NotesPanelState {
  std::vector<NotePageState> pages;
  uint64_t caret = 0, scroll = 0, active = 0;
  float zoom = 1.0f;
  bool nav = false;
  model::NotesSort sort = model::NotesSort::Date;
  friend bool operator==(const NotesPanelState&, const NotesPanelState&) = default;
};
std::string notes_state_format(const NotesPanelState& s);
NotesPanelState notes_state_parse(std::string_view text);  // never fails; bad lines skipped
// The view state of panel `panel_id` showing `nb`, its carets and first lines from the room.
NotesPanelState notes_state_of(const NotesRoom& room, uint64_t panel_id, const model::Notebook& nb);
// At start: zoom held to 0.75..1.25, current page, carets (held to their pages) into the room.
void notes_state_apply(NotesRoom& room, uint64_t panel_id, model::Notebook& nb, const NotesPanelState& s);
Status notes_state_write(const stdfs::path& dir, uint64_t panel_id, const NotesPanelState& s,
                         fs::FileOps& ops = fs::real_file_ops());
Result<std::optional<NotesPanelState>> notes_state_read(const stdfs::path& dir, uint64_t panel_id,
                                                        fs::FileOps& ops = fs::real_file_ops());
Result<std::optional<std::string>> notes_text_read(const stdfs::path& dir, uint64_t panel_id,
                                                   fs::FileOps& ops = fs::real_file_ops());

// A closed panel's notebook, text and state files renamed "<name>.closed-<unix_s>": never read
// again, and a later panel with the id starts empty. The first failure stops and is returned.
Status notes_set_aside(const stdfs::path& dir, uint64_t panel_id, int64_t unix_s, fs::FileOps& ops = fs::real_file_ops());
// Our own temporary files a crash left behind ("*.tmp" of "panel-" and "price-" files).
void notes_remove_leftovers(const stdfs::path& dir, fs::FileOps& ops = fs::real_file_ops());

// ---- price notes ----

struct PriceNoteValue {
  std::string text;
  bool marked = false;
  friend bool operator==(const PriceNoteValue&, const PriceNoteValue&) = default;
};
using PriceNoteMap = std::map<uint64_t, PriceNoteValue>;  // by price × 100000

std::optional<std::pair<uint64_t, PriceNoteValue>> price_note_parse_line(std::string_view line);
std::string price_note_format_line(uint64_t key, const PriceNoteValue& v);
// Bad rows are skipped; `skipped`, when given, counts them.
PriceNoteMap price_notes_parse(std::string_view text, size_t* skipped = nullptr);
std::string price_notes_format(const PriceNoteMap& map);
Result<PriceNoteMap> price_notes_load(const stdfs::path& dir, std::string_view symbol, size_t* skipped = nullptr,
                                      fs::FileOps& ops = fs::real_file_ops());
// Writes the rows that hold a text or a mark; removes the file when none does.
Status price_notes_save(const stdfs::path& dir, std::string_view symbol, const PriceNoteMap& map,
                        fs::FileOps& ops = fs::real_file_ops());
Status price_notes_delete(const stdfs::path& dir, std::string_view symbol, fs::FileOps& ops = fs::real_file_ops());

}  // namespace korvid::ui::panels::notes
