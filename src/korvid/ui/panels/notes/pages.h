// A notebook's pages as the navigator and the page title see them: titles, the navigator's
// filter and order, the search text, page rename and delete, the page-rename field, and the
// navigator's and page scrollbar's geometry. Pure: no fonts, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::notes {

using render::Rect;

inline constexpr size_t kNotesSearchMaxChars = 60;
inline constexpr size_t kNotesCaptionMaxChars = 120;

// The caption, else the first non-blank line, else the page's date; "—" with none of them.
std::string notebook_page_title(const model::Notebook& nb, size_t index);
// Whether page i goes before page j under `sort` (a strict total order: ties by index).
bool notebook_page_less(model::NotesSort sort, const model::Notebook& nb, size_t i, size_t j);
// The page indices the navigator lists: the pages the search text matches, in sort order.
std::vector<size_t> notebook_nav_order(const model::Notebook& nb);
// Appends a character to the search text (control characters and a 61st refused); back to the top.
void notebook_search_push_char(model::Notebook& nb, char32_t c);
// Removes the search text's last character; back to the top.
void notebook_search_pop_char(model::Notebook& nb);
// Saves the pages and the current index for page-level undo (the oldest of 51 dropped); a
// page equal to its copy in the newest snapshot is shared with it.
void notebook_push_history(model::Notebook& nb);
// Restores the newest snapshot (no redo; ids are not reused). False with an empty history.
bool notebook_undo(model::Notebook& nb);
// Appends a blank page with the next id and makes it current (undoable).
void notebook_add_page(model::Notebook& nb, std::string ticker, std::string caption,
                       std::optional<model::NoteDate> date);
// The caption trimmed; true when it changed (undoable).
bool notebook_rename_page(model::Notebook& nb, size_t index, std::string_view text);
// Removes a page (undoable); an emptied notebook gets a blank page with the next id. True when
// removed.
bool notebook_delete_page(model::Notebook& nb, size_t index);
// Date → instrument → name → date.
model::NotesSort notes_sort_next(model::NotesSort s);
std::string_view notes_sort_name(model::NotesSort s);      // "date", "instrument", "name"
std::string_view notes_sort_label(model::NotesSort s);     // the sort line's text
// A navigator row's second line: "{day.month.year} · {ticker}", "—" for either one missing.
std::string notes_nav_row_detail(const model::NotePage& page);

// The open page-rename field and the page it renames.
struct NotesRename {
  texts::TextField field;
  uint64_t panel = 0;
  uint64_t page = 0;
};
// A field over the page's caption cut to 120 characters; none when the page is not there.
std::optional<NotesRename> notes_rename_begin(const model::Notebook& nb, uint64_t panel, uint64_t page_id);

// ---- geometry ----

struct NotesScrollbar {
  Rect track, thumb;
  uint64_t total = 0, visible = 0;
};
// A vertical bar 5 px wide at the right of `area` inset 2 px; none unless 0 < visible < total.
std::optional<NotesScrollbar> notes_scrollbar(const Rect& area, uint64_t total, uint64_t visible, uint64_t first);

struct NotesNavigatorLayout {
  Rect search, sort, band;
  float pitch = 1;
  size_t visible = 0;
  std::optional<NotesScrollbar> bar;
};
std::optional<NotesNavigatorLayout> notes_navigator_layout(const Rect& nav, const render::UiMetrics& m, size_t rows,
                                                           size_t scroll);
// The navigator row under y (an index into the listed rows), none off the rows.
std::optional<size_t> notes_navigator_row_at(const NotesNavigatorLayout& l, size_t rows, size_t scroll, float y);
// The largest first row the navigator scrolls to.
size_t notes_navigator_max_scroll(const NotesNavigatorLayout& l, size_t rows);

}  // namespace korvid::ui::panels::notes
