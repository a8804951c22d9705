/*
 * Works out the editing rules for notes and marks without touching windows or files. A press is
 * first placed in a column and paired with the previous one, then a one-line editor is filled, and
 * its cleaned text goes into the market's maps under a price key. The snapshot then merges every
 * market of the symbol into one map for saving.
 */
#include "korvid/ui/panels/dom/price_note.h"

#include <algorithm>

#include "korvid/core/price.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/records.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::dom {

std::optional<settings::DomColumnKind> dom_column_at(const common::DomLadderLayout& l,
                                                     const settings::DomPanelSettings& s, float x) {
  // The three lists are indexed together, so the shortest one sets the limit. Spans are half open:
  // a column at 100 with width 50 takes 100 but not 150, which goes to a column starting there.
  const size_t n = std::min({l.xs.size(), l.widths.size(), s.dom.columns.size()});
  for (size_t i = 0; i < n; ++i)
    if (l.xs[i] <= x && x < l.xs[i] + l.widths[i]) return s.dom.columns[i].kind;
  return std::nullopt;
}

bool price_note_click_is_double(PriceNoteState& st, const PriceNoteClick& now) {
  if (st.last_click && st.last_click->panel == now.panel && st.last_click->key == now.key) {
    if (input::is_double_click(now.time_ms, st.last_click->time_ms, {.at_400_ms = true})) {
      // Forgetting the pair makes a third quick press a first click again.
      st.last_click.reset();
      return true;
    }
  }
  st.last_click = now;
  return false;
}

input::RichTextEditor price_note_editor_new(std::string_view text) {
  input::RichTextEditor ed = input::rich_text_editor_new(model::rich_text_new());
  ed.max_chars = kPriceNoteMaxChars;
  ed.multiline = false;
  input::rich_text_set_text(ed, text);
  ed.caret = input::rich_text_length(ed.doc);
  return ed;
}

std::string price_note_editor_text(const input::RichTextEditor& ed) {
  std::string t = ed.doc.text;
  for (char& c : t)
    if (c == '\n') c = ' ';  // a one-line note
  // Trailing space is cut by whole code points: pos steps back over UTF-8 continuation bytes to
  // the lead byte, and decode gets the copy p so that pos still marks where to cut. Bytes that
  // don't decode end the trimming.
  while (!t.empty()) {
    size_t pos = t.size() - 1;
    while (pos > 0 && (static_cast<unsigned char>(t[pos]) & 0xC0) == 0x80) --pos;
    size_t p = pos;
    auto c = utf8::decode(t, p);
    if (!c || !utf8::is_space(*c)) break;
    t.resize(pos);
  }
  return t;
}

bool price_note_store(core::MarketState& m, uint64_t key, std::string_view text) {
  auto it = m.price_notes.find(key);
  if (text.empty()) {
    if (it == m.price_notes.end()) return false;
    core::market_remove_price_note(m, core::key_price(key));
    return true;
  }
  if (it != m.price_notes.end() && it->second == text) return false;
  // The map is written directly here, so the revision has to be raised by hand. Storing the same
  // text again returns earlier and leaves it alone.
  m.price_notes[key] = std::string(text);
  ++m.revision;
  return true;
}

bool price_note_toggle_mark(core::MarketState& m, uint64_t key) {
  if (m.marked_prices.contains(key)) {
    core::market_unmark_price(m, core::key_price(key));
    return false;
  }
  m.marked_prices.insert(key);
  ++m.revision;
  return true;
}

PriceNoteSnapshot price_note_snapshot(const core::MarketStore& store, const core::MarketState& own) {
  PriceNoteSnapshot out = kit::id_set_union(own.price_notes, own.marked_prices);
  for (const auto& [key, m] : store.markets) {
    if (&m == &own || key.symbol != own.symbol) continue;
    // insert keeps an entry that is already there. This is how the changed market wins a shared
    // key, and why it had to go in first.
    for (auto& e : kit::id_set_union(m.price_notes, m.marked_prices)) out.insert(std::move(e));
  }
  return out;
}

PriceNoteEditorView price_note_editor_view(const PriceNoteEditor& e) {
  PriceNoteEditorView v;
  v.panel_id = e.panel;
  v.price = e.price;
  v.text = e.editor.doc.text;
  v.caret = e.editor.caret;
  const auto sel = input::rich_text_selection(e.editor.doc, e.editor);
  // An empty range leaves the selection unset, so only the caret is reported.
  if (sel.second > sel.first) v.selection = sel;
  return v;
}

}  // namespace korvid::ui::panels::dom
