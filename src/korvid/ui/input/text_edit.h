// The multi-line text editors (notes pages, the price-note editor): a rich-text document and
// the editor state over it (caret, selection, undo history), and the editing commands keys
// turn into; every command takes the document and the state together. Positions
// count characters. Without a page layout the line moves (up, down, page) do nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "korvid/ui/input/clipboard.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/model/notes_rich.h"

namespace korvid::ui::input {

// The editor over a document, without the document: a notes page keeps its text in the
// workspace and this in the notes room.
struct TextEditState {
  size_t caret = 0;
  bool selecting = false;
  size_t anchor = 0;
  model::NoteStyle style;  // what typing inserts while `pending`; else the style at the caret
  bool pending = false;    // set by a style edit at a bare caret, dropped by every caret move
  struct Snapshot {
    model::RichText doc;
    size_t caret = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  std::vector<Snapshot> undo, redo;  // newest last, at most kHistoryLimit each
  // Transient marks (a pending style, the remembered column) that every caret move drops;
  // counts the drops.
  uint64_t marks_reset = 0;
  size_t scroll_line = 0;      // first visible laid-out line
  size_t max_chars = model::kNotePageMaxChars;  // the price-note editor sets its own
  bool multiline = true;                          // the price-note editor is one line
  // The caret's x (px from the text origin) that Up, Down, PageUp and PageDown keep; every
  // other caret move, undo and redo drop it; text edits leave it.
  std::optional<float> goal_x;
  friend bool operator==(const TextEditState&, const TextEditState&) = default;
};
// A document with its editor state in one value (the price-note editor).
struct RichTextEditor : TextEditState {
  model::RichText doc = model::rich_text_new();
  friend bool operator==(const RichTextEditor&, const RichTextEditor&) = default;
};
inline constexpr size_t kHistoryLimit = 200;
// Pushes onto an undo or redo stack, dropping the oldest entry beyond kHistoryLimit.
void notes_history_push(std::vector<TextEditState::Snapshot>& stack, TextEditState::Snapshot snap);
// An editor over `doc`: caret 0, first line 0, nothing selected, empty histories.
RichTextEditor rich_text_editor_new(model::RichText doc);
// The last fragment copied or cut from a notes editor.
using RichClipboard = std::optional<model::RichText>;

size_t rich_text_length(const model::RichText& doc);
// A text cleaned for insertion into `ed`: carriage returns dropped, a line feed kept in a
// multi-line editor and a space otherwise, every other character below 32 and from 127 to 159
// dropped. Every paste and every whole-text set goes through it.
std::string rich_text_normalize_input(const TextEditState& ed, std::string_view text);
// Replaces the whole text with `text` cleaned and cut to the limit, in the default style: the
// caret and first line at 0, nothing selected or pending, empty histories.
void rich_text_set_text(RichTextEditor& ed, std::string_view text);
// How many characters a paste may bring once the selection is gone.
size_t rich_text_paste_room(const model::RichText& doc, const TextEditState& ed);
// Puts the caret at `to` (held to the text), extending the selection or dropping it; the
// transient marks go.
void text_edit_move_caret(const model::RichText& doc, TextEditState& ed, size_t to, bool extend);
// The selected range [first, second); empty without an active selection.
std::pair<size_t, size_t> rich_text_selection(const model::RichText& doc, const TextEditState& ed);

bool rich_text_insert_char(model::RichText& doc, TextEditState& ed, char32_t c);
bool rich_text_insert_break(model::RichText& doc, TextEditState& ed);
bool rich_text_backspace(model::RichText& doc, TextEditState& ed);
bool rich_text_delete_forward(model::RichText& doc, TextEditState& ed);
bool rich_text_delete_selection(model::RichText& doc, TextEditState& ed);
bool rich_text_paste_text(model::RichText& doc, TextEditState& ed, std::string_view text);
bool rich_text_paste_fragment(model::RichText& doc, TextEditState& ed, const model::RichText& fragment);
bool rich_text_undo(model::RichText& doc, TextEditState& ed);
bool rich_text_redo(model::RichText& doc, TextEditState& ed);

// The toolbar's edits: styles of the selection (or of what is typed next at a bare caret),
// and the alignment or list of every paragraph the selection touches.
struct RichEdit {
  enum class Kind : uint8_t { ToggleBold, ToggleItalic, ToggleUnderline, SetAlign, ToggleList, SetColor, SetHighlight,
                              SetFamily, SetSize };
  Kind kind = Kind::ToggleBold;
  model::ParaAlign align = model::ParaAlign::Left;
  model::ListKind list = model::ListKind::Bullet;
  std::optional<model::Rgba8> color;
  model::FontFamilyKind family = model::FontFamilyKind::Mono;
  float size = 1.0f;
};
// True when the document changed (a pending style alone changes nothing stored).
bool rich_text_apply_edit(model::RichText& doc, TextEditState& ed, const RichEdit& edit);
// The style typing would insert at the caret.
model::NoteStyle rich_text_typing_style(const model::RichText& doc, const TextEditState& ed);

// One character left (`right` false) or right; Shift extends the selection.
void text_edit_caret_step(const model::RichText& doc, TextEditState& ed, bool extend, bool right);

// Applies a command; true when the text changed. `rich` is the notes editors' rich clipboard
// (none for the price-note editor).
bool text_edit_key(model::RichText& doc, TextEditState& ed, const TextEditCommand& cmd, RichClipboard* rich, Clipboard& clipboard);

}  // namespace korvid::ui::input
