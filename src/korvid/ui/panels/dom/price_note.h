// Price notes and marks on the DOM ladder: the in-place one-line note editor, the double click
// that opens it, the note and mark changes on a market, and what a symbol's file is written
// from. No application object: the caller finds the ladder, the market and the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/panels/dom/context.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::dom {

inline constexpr size_t kPriceNoteMaxChars = 200;

struct PriceNoteEditor {
  input::RichTextEditor editor;
  std::string symbol;
  uint64_t panel = 0;
  uint64_t window = 0;  // OS window whose keys reach the editor
  double price = 0;
};

struct PriceNoteClick {
  uint64_t time_ms = 0;  // monotonic
  uint64_t panel = 0;
  uint64_t key = 0;
};

// The application's price-note state: the open editor and the last single click on a note cell.
struct PriceNoteState {
  std::optional<PriceNoteEditor> editor;
  std::optional<PriceNoteClick> last_click;
  // Writes a symbol's price-notes file from what its markets hold (by price key: text, marked);
  // the App fills it (app.cpp).
  std::function<void(std::string_view symbol, const std::map<uint64_t, std::pair<std::string, bool>>& notes)> save;
};

// The configured column under x on a drawn ladder; none between or beyond the columns.
std::optional<settings::DomColumnKind> dom_column_at(const common::DomLadderLayout& l,
                                                     const settings::DomPanelSettings& s, float x);

// A press on a note cell: true when it completes a double click (same panel and price within
// 400 ms; a clock gone backwards counts as 0 ms), which forgets the first click; otherwise it
// becomes the first click.
bool price_note_click_is_double(PriceNoteState& st, const PriceNoteClick& now);

// A one-line editor over a stored note: line feeds as spaces, at most 200 characters, caret at the end.
input::RichTextEditor price_note_editor_new(std::string_view text);
// The editor's text with trailing white space removed.
std::string price_note_editor_text(const input::RichTextEditor& ed);

// Stores `text` as the note at `key` (an empty text removes it); true when the market changed.
bool price_note_store(core::MarketState& m, uint64_t key, std::string_view text);
// Marks or unmarks `key`; the new state.
bool price_note_toggle_mark(core::MarketState& m, uint64_t key);

// What a symbol's file holds after a change: the notes and marks of every market of the symbol,
// the changed market's own entries winning a shared key (text, marked).
using PriceNoteSnapshot = std::map<uint64_t, std::pair<std::string, bool>>;
PriceNoteSnapshot price_note_snapshot(const core::MarketStore& store, const core::MarketState& own);

// What the ladder draws of the open editor.
PriceNoteEditorView price_note_editor_view(const PriceNoteEditor& e);

}  // namespace korvid::ui::panels::dom
