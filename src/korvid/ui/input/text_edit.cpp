#include "korvid/ui/input/text_edit.h"

#include <algorithm>

#include "korvid/texts/kit_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::input {

namespace {

spdlog::logger& edit_log() { return log::get("korvid::ui::render::app::text_edit_keys"); }

void remember(model::RichText& doc, TextEditState& ed) {
  notes_history_push(ed.undo, {doc, ed.caret});
  ed.redo.clear();
}

void move_caret(const model::RichText& doc, TextEditState& ed, size_t to, bool extend) {
  if (extend) {
    if (!ed.selecting) {
      ed.selecting = true;
      ed.anchor = ed.caret;
    }
  } else {
    ed.selecting = false;
  }
  ed.caret = std::min(to, rich_text_length(doc));
  ed.pending = false;
  ed.goal_x.reset();
  ++ed.marks_reset;
}

// Removes the selection without an undo step of its own; true when something went.
bool drop_selection_text(model::RichText& doc, TextEditState& ed) {
  auto [a, b] = rich_text_selection(doc, ed);
  ed.selecting = false;
  if (a == b) return false;
  model::rich_text_delete(doc, a, b);
  ed.caret = a;
  return true;
}

bool insert_text(model::RichText& doc, TextEditState& ed, std::string_view text) {
  auto [a, b] = rich_text_selection(doc, ed);
  // What fits under the limit once the selection is gone; a full page takes nothing.
  const size_t room = rich_text_paste_room(doc, ed);
  if (utf8::char_count(text) > room) text = text.substr(0, model::char_to_byte_offset(text, room));
  if (text.empty() && a == b) return false;
  remember(doc, ed);
  drop_selection_text(doc, ed);
  const model::NoteStyle style = rich_text_typing_style(doc, ed);
  model::rich_text_insert(doc, ed.caret, text, style);
  ed.caret += utf8::char_count(text);
  return true;
}

// The paragraph around the caret: [start, end) in characters.
std::pair<size_t, size_t> paragraph_of(const model::RichText& doc, const TextEditState& ed) {
  const std::string& t = doc.text;
  size_t start = 0, n = 0, end = rich_text_length(doc);
  size_t pos = 0;
  bool passed = false;
  while (pos < t.size()) {
    const bool lf = t[pos] == '\n';
    size_t next = pos;
    if (!utf8::decode(t, next)) next = pos + 1;
    if (lf) {
      if (n < ed.caret) {
        start = n + 1;
      } else if (!passed) {
        end = n;
        passed = true;
      }
    }
    pos = next;
    ++n;
  }
  return {start, end};
}

}  // namespace

void notes_history_push(std::vector<TextEditState::Snapshot>& stack, TextEditState::Snapshot snap) {
  if (stack.size() >= kHistoryLimit) stack.erase(stack.begin(), stack.begin() + (stack.size() - kHistoryLimit + 1));
  stack.push_back(std::move(snap));
}

RichTextEditor rich_text_editor_new(model::RichText doc) {
  RichTextEditor ed;
  ed.doc = std::move(doc);
  return ed;
}

model::NoteStyle rich_text_typing_style(const model::RichText& doc, const TextEditState& ed) {
  return ed.pending ? ed.style : model::rich_text_style_at(doc, ed.caret);
}

bool rich_text_apply_edit(model::RichText& doc, TextEditState& ed, const RichEdit& e) {
  using K = RichEdit::Kind;
  auto [a, b] = rich_text_selection(doc, ed);
  auto change = [&](model::NoteStyle& s, bool all_on) {
    switch (e.kind) {
      case K::ToggleBold: s.bold = !all_on; break;
      case K::ToggleItalic: s.italic = !all_on; break;
      case K::ToggleUnderline: s.underline = !all_on; break;
      case K::SetColor: s.color = e.color; break;
      case K::SetHighlight: s.highlight = e.color; break;
      case K::SetFamily: s.family = e.family; break;
      case K::SetSize: s.size = std::clamp(e.size, 0.5f, 4.0f); break;
      default: break;
    }
  };
  auto flag = [&](const model::NoteStyle& s) {
    return e.kind == K::ToggleBold ? s.bold : e.kind == K::ToggleItalic ? s.italic : s.underline;
  };
  if (e.kind == K::SetAlign || e.kind == K::ToggleList) {
    // The paragraphs from the one holding a to the one holding b.
    size_t first = 0, last = 0, n = 0, pos = 0;
    const std::string& t = doc.text;
    while (pos < t.size() && n < std::max(a, b)) {
      if (t[pos] == '\n') {
        if (n < a) ++first;
        ++last;
      }
      const size_t at = pos;
      if (!utf8::decode(t, pos)) pos = at + 1;
      ++n;
    }
    last = std::max(first, last);
    bool all_same = true;
    for (size_t p = first; p <= last && p < doc.paras.size(); ++p)
      all_same = all_same && doc.paras[p].list == e.list;
    notes_history_push(ed.undo, {doc, ed.caret});
    ed.redo.clear();
    bool changed = false;
    for (size_t p = first; p <= last && p < doc.paras.size(); ++p) {
      model::ParaAttrs& pa = doc.paras[p];
      const model::ParaAttrs before = pa;
      if (e.kind == K::SetAlign) pa.align = e.align;
      else pa.list = all_same ? model::ListKind::None : e.list;
      changed = changed || !(before == pa);
    }
    if (!changed) ed.undo.pop_back();
    return changed;
  }
  if (a == b) {
    model::NoteStyle s = rich_text_typing_style(doc, ed);
    change(s, flag(s));
    ed.style = s;
    ed.pending = true;
    return false;
  }
  bool all_on = true;
  for (const auto& sp : model::rich_text_style_spans(doc, a, b)) all_on = all_on && flag(sp.style);
  const model::RichText before = doc;
  model::rich_text_split_at(doc, a);
  model::rich_text_split_at(doc, b);
  size_t c = 0;
  for (auto& r : doc.runs) {
    const size_t len = utf8::char_count(r.text);
    if (c >= a && c + len <= b && len > 0) change(r.style, all_on);
    c += len;
  }
  model::rich_text_normalize(doc);
  if (doc == before) return false;
  notes_history_push(ed.undo, {before, ed.caret});
  ed.redo.clear();
  return true;
}

size_t rich_text_length(const model::RichText& doc) { return utf8::char_count(doc.text); }

std::pair<size_t, size_t> rich_text_selection(const model::RichText& doc, const TextEditState& ed) {
  if (!ed.selecting) return {ed.caret, ed.caret};
  const size_t n = rich_text_length(doc);
  const size_t a = std::min(ed.anchor, n), c = std::min(ed.caret, n);
  return {std::min(a, c), std::max(a, c)};
}

bool rich_text_insert_char(model::RichText& doc, TextEditState& ed, char32_t c) {
  std::string s;
  utf8::append(s, c);
  return insert_text(doc, ed, s);
}

bool rich_text_insert_break(model::RichText& doc, TextEditState& ed) { return insert_text(doc, ed, "\n"); }

bool rich_text_delete_selection(model::RichText& doc, TextEditState& ed) {
  auto [a, b] = rich_text_selection(doc, ed);
  if (a == b) {
    ed.selecting = false;
    return false;
  }
  remember(doc, ed);
  return drop_selection_text(doc, ed);
}

bool rich_text_backspace(model::RichText& doc, TextEditState& ed) {
  if (rich_text_delete_selection(doc, ed)) return true;
  if (ed.caret == 0) return false;
  remember(doc, ed);
  model::rich_text_delete(doc, ed.caret - 1, ed.caret);
  --ed.caret;
  return true;
}

bool rich_text_delete_forward(model::RichText& doc, TextEditState& ed) {
  if (rich_text_delete_selection(doc, ed)) return true;
  if (ed.caret >= rich_text_length(doc)) return false;
  remember(doc, ed);
  model::rich_text_delete(doc, ed.caret, ed.caret + 1);
  return true;
}

std::string rich_text_normalize_input(const TextEditState& ed, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const auto c = utf8::decode(text, pos);
    if (!c) {
      if (pos == at) ++pos;
      continue;
    }
    if (*c == U'\n') out.push_back(ed.multiline ? '\n' : ' ');
    else if (!texts::is_unprintable_char(*c)) utf8::append(out, *c);
  }
  return out;
}

void rich_text_set_text(RichTextEditor& ed, std::string_view text) {
  std::string clean = rich_text_normalize_input(ed, text);
  if (utf8::char_count(clean) > ed.max_chars) clean.resize(model::char_to_byte_offset(clean, ed.max_chars));
  ed.doc = model::rich_text_from_plain(clean);
  ed.caret = 0;
  ed.scroll_line = 0;
  ed.selecting = false;
  ed.anchor = 0;
  ed.pending = false;
  ed.goal_x.reset();
  ed.undo.clear();
  ed.redo.clear();
  ++ed.marks_reset;
}

bool rich_text_paste_text(model::RichText& doc, TextEditState& ed, std::string_view text) {
  return insert_text(doc, ed, rich_text_normalize_input(ed, text));
}

bool rich_text_paste_fragment(model::RichText& doc, TextEditState& ed, const model::RichText& fragment) {
  if (fragment.text.empty()) return rich_text_delete_selection(doc, ed);
  auto [a, b] = rich_text_selection(doc, ed);
  if (utf8::char_count(fragment.text) + rich_text_length(doc) - (b - a) > ed.max_chars)
    return rich_text_paste_text(doc, ed, fragment.text);  // cut to the limit, as plain text
  remember(doc, ed);
  drop_selection_text(doc, ed);
  ed.caret = model::rich_text_insert_fragment(doc, ed.caret, fragment);
  return true;
}

bool rich_text_undo(model::RichText& doc, TextEditState& ed) {
  if (ed.undo.empty()) return false;
  notes_history_push(ed.redo, {doc, ed.caret});
  doc = std::move(ed.undo.back().doc);
  ed.caret = ed.undo.back().caret;
  ed.goal_x.reset();
  ed.undo.pop_back();
  ed.selecting = false;
  return true;
}

bool rich_text_redo(model::RichText& doc, TextEditState& ed) {
  if (ed.redo.empty()) return false;
  notes_history_push(ed.undo, {doc, ed.caret});
  doc = std::move(ed.redo.back().doc);
  ed.caret = ed.redo.back().caret;
  ed.goal_x.reset();
  ed.redo.pop_back();
  ed.selecting = false;
  return true;
}

void text_edit_move_caret(const model::RichText& doc, TextEditState& ed, size_t to, bool extend) { move_caret(doc, ed, to, extend); }

size_t rich_text_paste_room(const model::RichText& doc, const TextEditState& ed) {
  auto [a, b] = rich_text_selection(doc, ed);
  return ed.max_chars - std::min(ed.max_chars, rich_text_length(doc) - (b - a));
}

void text_edit_caret_step(const model::RichText& doc, TextEditState& ed, bool extend, bool right) {
  const size_t n = rich_text_length(doc);
  size_t to = ed.caret;
  if (right) {
    to = std::min(ed.caret + 1, n);
  } else if (ed.caret > 0) {
    to = ed.caret - 1;
  }
  move_caret(doc, ed, to, extend);
}

bool text_edit_key(model::RichText& doc, TextEditState& ed, const TextEditCommand& cmd, RichClipboard* rich, Clipboard& clipboard) {
  using K = TextEditCommand::Kind;
  switch (cmd.kind) {
    case K::Insert: {
      bool changed = false;
      size_t pos = 0;
      while (pos < cmd.text.size()) {
        auto c = utf8::decode(cmd.text, pos);
        if (!c) break;
        changed = rich_text_insert_char(doc, ed, *c) || changed;
      }
      return changed;
    }
    case K::Enter: return rich_text_insert_break(doc, ed);
    case K::Backspace: return rich_text_backspace(doc, ed);
    case K::Delete: return rich_text_delete_forward(doc, ed);
    case K::Left: text_edit_caret_step(doc, ed, cmd.extend, false); return false;
    case K::Right: text_edit_caret_step(doc, ed, cmd.extend, true); return false;
    // Line and page moves need the page layout, which only the notes pages have.
    case K::Up:
    case K::Down:
    case K::PageUp:
    case K::PageDown: return false;
    case K::Home:
    case K::End: {
      const bool home = cmd.kind == K::Home;
      if (cmd.document) {
        move_caret(doc, ed, home ? 0 : rich_text_length(doc), cmd.extend);
      } else {
        auto [start, end] = paragraph_of(doc, ed);
        move_caret(doc, ed, home ? start : end, cmd.extend);
      }
      return false;
    }
    case K::SelectAll:
      ed.goal_x.reset();
      ed.anchor = 0;
      ed.caret = rich_text_length(doc);
      ed.selecting = ed.caret > 0;
      ++ed.marks_reset;
      return false;
    case K::Copy:
    case K::Cut: {
      auto [a, b] = rich_text_selection(doc, ed);
      if (a == b) return false;
      model::RichText fragment = model::rich_text_slice(doc, a, b);
      const bool taken = clipboard.copy_text(fragment.text);
      if (rich) *rich = fragment;
      if (!taken) {
        edit_log().warn(cmd.kind == K::Cut ? "clipboard: cut refused" : "clipboard: copy refused");
        // A cut the clipboard refused keeps the text: deleting it would lose it.
        return false;
      }
      return cmd.kind == K::Cut && rich_text_delete_selection(doc, ed);
    }
    case K::Paste: {
      std::optional<std::string> text = clipboard.read_text();
      if (!text) return false;
      if (rich && *rich && (*rich)->text == *text) return rich_text_paste_fragment(doc, ed, **rich);
      return rich_text_paste_text(doc, ed, *text);
    }
    case K::Undo: return rich_text_undo(doc, ed);
    case K::Redo: return rich_text_redo(doc, ed);
  }
  return false;
}

}  // namespace korvid::ui::input
