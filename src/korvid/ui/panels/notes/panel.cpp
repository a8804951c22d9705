// Index: body; accessibility; input; page rename.
#include "korvid/ui/panels/notes/panel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "korvid/ui/dock/hit.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/common/edit_key.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

using kit::KeyEvent;
using kit::kModControl;
using kit::kModShift;
using kit::kModAlt;
using kit::kModSuper;
using kit::NamedKey;

namespace {

// Lays out a page through the panel's cache entry, which is created on first use even though the
// room is const here. Treat the reference as good only until the next call for the same panel,
// since other text or geometry may replace the cached layout.
const PageLayout& page_layout(const NotesRoom& room, uint64_t id, const model::RichText& doc,
                              const NotesBodyGeometry& g, render::TextContext& text) {
  NotesLayoutCache& c = room.layout_cache[id];
  return notes_page_layout_cached(c.key, c.layout, doc, g, notes_text_measure(text));
}

// The font comes first because the body geometry depends on it. Drawing, accessibility and input
// all go through here, so a press is tested against the same rectangles that were drawn for that
// content and notebook state.
NotesBodyGeometry geometry_of(const render::Rect& content, const model::Notebook& nb, const render::UiMetrics& m) {
  const float font = notes_page_font_px(content.w, nb.nav_open, nb.zoom, m);
  return notes_body_geometry(content, font, m, nb.nav_open);
}

// Applies `edit` to the current page of a panel under the write lock, then keeps the caret in
// view on the page as laid out afterwards. True when the page text changed.
bool edit_page(UiContext& ui, NotesRoom& room, uint64_t id, const std::function<bool(model::RichText&, input::TextEditState&)>& edit) {
  render::TextContext* text = ui.text_layer();
  auto lay = room.layouts.find(id);
  // The content rectangle comes from notes_frame_prepare; a panel that has had no visible frame
  // has no entry and cannot be edited through this path.
  if (!text || lay == room.layouts.end()) return false;
  bool changed = false;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = model::workspace_panel(*ws, id);
    if (!p || !p->notes || p->notes->pages.empty()) return false;
    model::Notebook& nb = *p->notes;
    // Set even when `edit` changes nothing, since a caret move also means the page has the keys.
    nb.editor_focus = true;
    // `current` is clamped at each use, so an index past the end shows the last page instead of
    // reading out of range.
    model::NotePage& page = nb.pages[std::min(nb.current, nb.pages.size() - 1)];
    input::TextEditState& ed = notes_page_editor(room, id, page.id);
    changed = edit(page.doc, ed);
    // Computed after the edit and still under the lock, so the layout used for scrolling matches
    // the new text and no other writer can change the page in between.
    const NotesBodyGeometry g = geometry_of(lay->second.content, nb, ui.theme_metrics());
    if (g.placement != NotesPlacement::TooSmall)
      rich_text_scroll_to_caret(ed, page_layout(room, id, page.doc, g, *text), g.inner_h);
  }
  // Runs for text changes alone: drag_select and notes_page_undo pass callbacks that return false,
  // getting the caret scroll without a save being scheduled here.
  if (changed) notes_mark_dirty(ui, room, id);
  return changed;
}

// The clipboard's text as one read found it.
struct HeldClipboard final : input::Clipboard {
  std::optional<std::string> text;
  std::optional<std::string> read_text() override { return text; }
  bool copy_text(std::string_view) override { return false; }
};

// Up, Down, PageUp and PageDown on the page as it is laid out now; a page move goes by the
// lines the viewport shows.
void move_by_lines(UiContext& ui, NotesRoom& room, uint64_t id, input::TextEditCommand::Kind kind, bool extend) {
  render::TextContext* text = ui.text_layer();
  auto lay = room.layouts.find(id);
  if (!text || lay == room.layouts.end()) return;
  // A write lock although the text stays as it is: the call sets `editor_focus`, and the caret
  // must move against text that cannot change meanwhile.
  auto ws = ui.shared_handles().workspace->write();
  if (ws.poisoned()) return;
  model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes || p->notes->pages.empty()) return;
  model::Notebook& nb = *p->notes;
  nb.editor_focus = true;
  const model::NotePage& page = nb.pages[std::min(nb.current, nb.pages.size() - 1)];
  input::TextEditState& ed = notes_page_editor(room, id, page.id);
  const NotesBodyGeometry g = geometry_of(lay->second.content, nb, ui.theme_metrics());
  if (g.placement == NotesPlacement::TooSmall) return;
  const PageLayout& l = page_layout(room, id, page.doc, g, *text);
  const NotesMeasure measure = notes_text_measure(*text);
  using CK = input::TextEditCommand::Kind;
  if (kind == CK::Up || kind == CK::Down) {
    rich_text_move_vertical(page.doc, ed, l, kind == CK::Up ? -1 : 1, extend, measure);
  } else {
    // At least one line, so the page keys still move when not even one line fits. With 12 lines
    // showing, PageUp moves by -12 and PageDown by 12.
    const auto lines = static_cast<int64_t>(std::max<size_t>(layout_visible_lines(l, ed.scroll_line, g.inner_h), 1));
    rich_text_move_page(page.doc, ed, l, kind == CK::PageUp ? -lines : lines, extend, measure);
  }
  rich_text_scroll_to_caret(ed, l, g.inner_h);
}

}  // namespace

// ---- body ----

bool notes_panel_body(const PanelBody& b, const NotesRoom& room) {
  // False means nothing was drawn: no metrics, no notebook or no pages. The page index below
  // relies on the last check.
  if (!b.frame.ui_metrics || !b.panel.notes || b.panel.notes->pages.empty()) return false;
  const render::UiMetrics& m = *b.frame.ui_metrics;
  const model::Notebook& nb = *b.panel.notes;
  const NotesBodyGeometry g = geometry_of(b.content, nb, m);
  const model::NotePage& page = nb.pages[std::min(nb.current, nb.pages.size() - 1)];
  // Static because `layout` is a reference and needs an object that outlives the expression. A
  // panel that is too small gets this empty layout and skips the cost of laying out the page.
  static const PageLayout empty_layout;
  const PageLayout& layout =
      g.placement == NotesPlacement::TooSmall ? empty_layout : page_layout(room, b.panel.id, page.doc, g, b.text);
  std::optional<std::string> warning = notes_page_warning(room, b.panel.id);
  std::optional<std::string> rename;
  // The room holds one open rename for all panels, so the text is shown only in the panel it was
  // started in.
  if (room.page_rename && room.page_rename->panel == b.panel.id) rename = room.page_rename->field.text;
  // The page does not count as focused while the search field has the keys, even if this is the
  // focused panel.
  const NotesPanelFrame f{nb,      g, layout, notes_page_editor(room, b.panel.id, page.id), room.focus_panel == b.panel.id && !nb.search_focus,
                          warning, b.frame.pointer[0], b.frame.pointer[1], rename,
                          static_cast<int64_t>(b.frame.now_unix_ms), rename && room.page_rename->field.selected};
  notes_panel_render(f, m, b.main, b.text);
  return true;
}

// ---- accessibility ----

std::vector<a11y::LabelItem> notes_panel_a11y_items(UiContext& ui, NotesRoom& room, uint64_t panel_id, const render::Rect& content) {
  std::vector<a11y::LabelItem> out;
  std::optional<model::Notebook> nb = notebook_copy(ui, panel_id);
  if (!nb || nb->pages.empty()) return out;
  const NotesBodyGeometry g = geometry_of(content, *nb, ui.theme_metrics());
  if (g.placement == NotesPlacement::TooSmall) return out;
  // Drops items with no area or no text, so callers below can pass empty lines and collapsed
  // rectangles without checking.
  auto add = [&](std::string label, const render::Rect& r) {
    if (r.w > 0 && r.h > 0 && !label.empty()) out.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  };
  static constexpr std::string_view kAlign[] = {"По левому краю", "По центру", "По правому краю", "По ширине"};
  for (const PlacedToolButton& b : notes_toolbar_buttons(g.toolbar)) {
    switch (b.kind) {
      case NotesTool::Family: add("Шрифт", b.rect); break;
      case NotesTool::Size: add("Размер", b.rect); break;
      case NotesTool::Bold: add("Жирный", b.rect); break;
      case NotesTool::Italic: add("Курсив", b.rect); break;
      case NotesTool::Underline: add("Подчёркнутый", b.rect); break;
      case NotesTool::Color: add("Цвет текста", b.rect); break;
      case NotesTool::Highlight: add("Цвет фона", b.rect); break;
      // The button's argument is the alignment value; anything above 3 is read as the last entry,
      // which keeps the array index in range.
      case NotesTool::Align: add(std::string(kAlign[std::min<uint8_t>(b.arg, 3)]), b.rect); break;
      case NotesTool::List: add(b.arg == 2 ? "Нумерованный список" : "Маркированный список", b.rect); break;
    }
  }
  const model::NotePage& page = nb->pages[std::min(nb->current, nb->pages.size() - 1)];
  const std::optional<std::string> warning = notes_page_warning(room, panel_id);
  // One label for the title band, in order of priority: the rename being typed, then a warning,
  // then the page title.
  if (room.page_rename && room.page_rename->panel == panel_id)
    add("Название: " + room.page_rename->field.text, g.band);
  else
    add(warning ? *warning : "Заголовок страницы: " + notes_caption_text(page), g.band);
  if (g.placement == NotesPlacement::WithNavigator) {
    const std::vector<size_t> rows = notebook_nav_order(*nb);
    if (auto l = notes_navigator_layout(g.navigator, ui.theme_metrics(), rows.size(), nb->nav_scroll)) {
      add(nb->search.empty() ? std::string("Поиск") : "Поиск: " + nb->search, l->search);
      add(std::string(notes_sort_label(nb->sort)), l->sort);
      // The stored scroll can exceed the list after a search narrows it. With 10 rows, 4 visible
      // and a scroll of 8, the first row is 6, so the view ends on the last row.
      const size_t first = std::min(nb->nav_scroll, notes_navigator_max_scroll(*l, rows.size()));
      for (size_t r = 0; r < l->visible && first + r < rows.size(); ++r)
        add("Страница: " + notebook_page_title(*nb, rows[first + r]),
            render::Rect{l->band.x, l->band.y + static_cast<float>(r) * l->pitch, l->band.w, l->pitch});
    }
  }
  render::TextContext* layer = ui.text_layer();
  // Without a text layer no lines can be measured; the toolbar, title and navigator labels
  // collected so far are still returned.
  if (!layer) return out;
  const PageLayout& l = page_layout(room, panel_id, page.doc, g, *layer);
  if (l.lines.empty()) return out;
  // std::as_const picks the const overload, as this code only reads the editor state. The clamp
  // covers a scroll line left over from a longer text.
  const size_t first = std::min(notes_page_editor(std::as_const(room), panel_id, page.id).scroll_line, l.lines.size() - 1);
  const std::string& text = page.doc.text;
  for (size_t i = first; i < l.lines.size(); ++i) {
    const LayoutLine& ln = l.lines[i];
    // Line tops are measured from the start of the page, so the first visible line's top is
    // subtracted: with origin 50, a first line at 100 and this line at 140, y is 90.
    const float y = g.origin_y + ln.top - l.lines[first].top;
    // Lines run downwards, so once one starts below the text area the rest do too.
    if (y > g.text.y + g.text.h) break;
    // The layout counts characters while the string is UTF-8 bytes; after three Cyrillic letters
    // the character offset is 3 and the byte offset 6.
    const size_t a = model::char_to_byte_offset(text, ln.start), b = model::char_to_byte_offset(text, ln.end);
    std::string line = text.substr(a, b - a);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // A wrapped list item carries its marker on its first line only, so continuation lines are
    // read without it.
    const std::string mark = ln.para_first ? notes_list_marker(page.doc, ln.para) : std::string();
    if (!mark.empty() && !line.empty()) line = mark + " " + line;
    add(line, render::Rect{g.origin_x, y, g.inner_w, ln.height});
  }
  return out;
}

// ---- input ----

namespace {

// Runs `f` on the panel's notebook under the workspace write lock and returns its result. If the
// workspace is poisoned or the panel has no pages, `f` is not called and the result is a default
// value: false, 0 or an empty optional. Callers must therefore read that value as "nothing done".
// `f` may index the current page without an emptiness check. Keep work that takes the workspace
// lock itself out of `f`.
template <class F>
auto with_notebook(UiContext& ui, uint64_t id, F&& f) -> decltype(f(std::declval<model::Notebook&>())) {
  auto ws = ui.shared_handles().workspace->write();
  using R = decltype(f(std::declval<model::Notebook&>()));
  if (ws.poisoned()) return R{};
  model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes || p->notes->pages.empty()) return R{};
  return f(*p->notes);
}

// The notes panel keys go to: the window's only panel when it is a notes panel, else the active one.
std::optional<uint64_t> key_target(UiContext& ui, NotesRoom& room, uint64_t os_window) {
  auto wid = ui.window_lookup().workspace_window_of(os_window);
  if (!wid) return std::nullopt;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  // A notes panel alone in its window takes keys without having been pressed first.
  if (w->panels.size() == 1 && w->panels.begin()->second.notes) return w->panels.begin()->first;
  if (!room.focus_panel) return std::nullopt;
  // The room has one focused panel across all windows, so a focus that lies in another window must
  // not receive this window's keys.
  auto it = w->panels.find(*room.focus_panel);
  if (it == w->panels.end() || !it->second.notes) return std::nullopt;
  return it->first;
}

// Looks the page up by id under the lock, because callers found it in an earlier copy of the
// notebook whose indices may no longer hold. The search text stays, so the navigator remains
// filtered after the jump; only the search focus ends.
bool goto_page(UiContext& ui, NotesRoom& room, uint64_t id, uint64_t page_id) {
  const bool found = with_notebook(ui, id, [&](model::Notebook& nb) {
    for (size_t i = 0; i < nb.pages.size(); ++i) {
      if (nb.pages[i].id != page_id) continue;
      nb.current = i;
      nb.search_focus = false;
      return true;
    }
    return false;
  });
  // A page deleted in the meantime changes neither focus nor saved state.
  if (!found) return false;
  room.focus_panel = id;
  notes_save_panel_state(ui, room, id);
  ui.redraw_all();
  return true;
}

// `command`: Ctrl, Alt or Super is held (the key types nothing).
bool search_key(UiContext& ui, NotesRoom& room, uint64_t id, const KeyEvent& e, bool command) {
  // Leaves the search altogether: the filter is cleared, the list returns to its top and the page
  // gets the keys back.
  if (e.named == NamedKey::Escape) {
    with_notebook(ui, id, [](model::Notebook& nb) {
      nb.search.clear();
      nb.nav_scroll = 0;
      nb.search_focus = false;
      nb.editor_focus = true;
      return true;
    });
    return true;
  }
  if (e.named == NamedKey::Backspace) {
    with_notebook(ui, id, [](model::Notebook& nb) {
      notebook_search_pop_char(nb);
      return true;
    });
    return true;
  }
  if (e.named == NamedKey::Enter) {
    // Enter opens the top row of the filtered and sorted list. Zero stands for "no row", which is
    // also what with_notebook returns when it cannot run, so both cases do nothing; the key is
    // taken all the same.
    const uint64_t first = with_notebook(ui, id, [](model::Notebook& nb) -> uint64_t {
      const auto rows = notebook_nav_order(nb);
      return rows.empty() ? 0 : nb.pages[rows.front()].id;
    });
    if (first != 0) (void)goto_page(ui, room, id, first);
    return true;
  }
  // Typed text is preferred; the logical key serves as text only when the key is not a named one,
  // so F-keys and arrows do not put their names into the query.
  const std::string text = !e.typed.empty() ? e.typed : e.named == NamedKey::None ? e.logical : std::string();
  // Returning false lets Ctrl, Alt and Super combinations go on to later handlers.
  if (text.empty() || command) return false;
  // Characters are added one at a time so that the length limit and the control-character rule
  // apply to each; a long input is taken up to the limit.
  with_notebook(ui, id, [&](model::Notebook& nb) {
    size_t pos = 0;
    while (pos < text.size())
      if (auto c = utf8::decode(text, pos)) notebook_search_push_char(nb, *c);
    return true;
  });
  return true;
}

}  // namespace

// Decides who takes a key press, in this order: the search field, Escape on the page, the Ctrl
// style keys, then the text editor's commands. The order matters, since a later step would
// otherwise edit the page while the user types a query. False passes the key on.
bool notes_key_link(UiContext& ui, NotesRoom& room, const KeyContext& k) {
  if (!k.event || !k.event->pressed) return false;
  auto id = key_target(ui, room, k.window);
  if (!id) return false;
  const KeyEvent& e = *k.event;
  const bool ctrl = (ui.held_modifiers() & kModControl) != 0, shift = (ui.held_modifiers() & kModShift) != 0;
  const bool searching = with_notebook(ui, *id, [](model::Notebook& nb) { return nb.search_focus; });
  if (searching) return search_key(ui, room, *id, e, (ui.held_modifiers() & (kModControl | kModAlt | kModSuper)) != 0);
  // Nothing has been laid out for this panel yet, so there is no content rectangle for caret moves
  // to work with.
  if (!room.layouts.count(*id)) return false;
  // One press undoes one thing: first a non-empty selection, then the pending typing style. With
  // neither, false is returned and Escape is free for other handlers.
  if (e.named == NamedKey::Escape) {
    const bool took = with_notebook(ui, *id, [&](model::Notebook& nb) {
      input::TextEditState& ed = notes_page_editor(room, *id, nb.pages[std::min(nb.current, nb.pages.size() - 1)].id);
      if (ed.selecting && ed.anchor != ed.caret) {
        ed.selecting = false;
        return true;
      }
      if (ed.pending) {
        ed.pending = false;
        return true;
      }
      return false;
    });
    if (took) room.focus_panel = *id;
    return took;
  }
  if (ctrl) {
    using RK = input::RichEdit::Kind;
    // Matched by key code and not by the character, so the shortcuts work under a Cyrillic layout
    // as well.
    const std::pair<std::string_view, RK> styles[] = {{"KeyB", RK::ToggleBold}, {"KeyI", RK::ToggleItalic}, {"KeyU", RK::ToggleUnderline}};
    for (const auto& [code, kind] : styles) {
      if (e.code != code) continue;
      input::RichEdit edit;
      edit.kind = kind;
      (void)notes_apply_edit(ui, room, *id, edit);
      room.focus_panel = *id;
      return true;
    }
  }
  auto cmd = input::text_edit_command_from_key(common::editor_logical_key(e, ui.held_modifiers()), e.code, ctrl, shift);
  // A page takes every other key while it has the keys, but one held with Ctrl, Alt or Super
  // types nothing and goes on to the hotkeys.
  if (!cmd) return (ui.held_modifiers() & (kModControl | kModAlt | kModSuper)) == 0;
  room.focus_panel = *id;
  using CK = input::TextEditCommand::Kind;
  // These four need the laid-out lines, which the plain text command below does not receive.
  if (cmd->kind == CK::Up || cmd->kind == CK::Down || cmd->kind == CK::PageUp || cmd->kind == CK::PageDown) {
    move_by_lines(ui, room, *id, cmd->kind, cmd->extend);
    return true;
  }
  // A paste is read once: what fits the page's room lands, and a notice says how much did not.
  HeldClipboard held;
  input::Clipboard* clip = &ui.text_clipboard();
  if (cmd->kind == CK::Paste) {
    held.text = ui.text_clipboard().read_text();
    clip = &held;
  }
  // Counts for the notice, in characters: what the paste held, what did not fit, and the page's
  // limit.
  struct Cut {
    size_t wanted = 0, left_out = 0, limit = 0;
  };
  std::optional<Cut> cut;
  const bool changed = edit_page(ui, room, *id, [&](model::RichText& doc, input::TextEditState& ed) {
    // Taken before the edit: this is where the pasted text will begin, whether or not it replaces
    // a selection.
    const size_t from = input::rich_text_selection(doc, ed).first;
    const bool edited = input::text_edit_key(doc, ed, *cmd, &room.rich_clipboard, *clip);
    if (held.text) {
      // Counted on what the paste leaves once cleaned.
      const size_t wanted = utf8::char_count(input::rich_text_normalize_input(ed, *held.text));
      // The caret ends after the pasted text, so its distance from the start is what went in. With
      // a start of 40, a caret at 140 and 150 characters wanted, 100 landed and 50 are reported. A
      // refused edit counts as 0 inserted.
      const size_t inserted = edited && ed.caret > from ? ed.caret - from : 0;
      if (wanted > inserted) cut = Cut{wanted, wanted - inserted, ed.max_chars};
    }
    return edited;
  });
  if (cut)
    ui.show_notice("Вставка сокращена",
                   {fmt::format("Не поместилось символов: {} из {} (предел страницы {} символов)", cut->left_out,
                                cut->wanted, cut->limit)},
                   5000);
  // Undo with nothing left in the page's own history undoes the last page change.
  if (!changed && cmd->kind == input::TextEditCommand::Kind::Undo) notes_page_undo(ui, room, *id);
  // An editor command is consumed even when it changed nothing, such as Backspace at the start of
  // a page, so it does not trigger a hotkey.
  return true;
}

// Takes back the last page-level change, such as a delete or a rename; notes_key_link calls it
// when the editor's own undo changed nothing.
bool notes_page_undo(UiContext& ui, NotesRoom& room, uint64_t id) {
  const bool restored = with_notebook(ui, id, [&](model::Notebook& nb) {
    if (!notebook_undo(nb)) return false;
    // Done under the same lock as the page restore, so the editor states and the page list go back
    // together.
    notes_editors_undo(room, id, nb);
    return true;
  });
  if (!restored) return false;
  (void)edit_page(ui, room, id, [](model::RichText&, input::TextEditState&) { return false; });  // caret back in view
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} page change undone", id);
  // Needed explicitly: the edit_page call above reports no text change and so marks nothing.
  notes_mark_dirty(ui, room, id);
  notes_save_panel_state(ui, room, id);
  ui.redraw_all();
  return true;
}

namespace {

// What a pointer event hit: the panel, its geometry and a copy of its notebook as of the event.
// The copy serves for hit testing; changes go through the panel id to the live notebook, since
// writes to `nb` here would be lost.
struct NotesHit {
  uint64_t id = 0;
  NotesBodyGeometry g;
  model::Notebook nb;
};

std::optional<NotesHit> notes_hit(UiContext& ui, NotesRoom& room, const std::optional<kit::PointerPanel>& under, float x,
                                  float y) {
  if (!under || under->kind != model::PanelKind::Notes) return std::nullopt;
  const render::Rect& content = under->content;
  // Requires a prepared layout as well, because the edits that follow a press look it up in
  // `room.layouts`.
  if (!content.contains(x, y) || !room.layouts.count(under->panel_id)) return std::nullopt;
  auto panel = trade_entry::panel_copy(ui, under->panel_id);
  if (!panel || !panel->notes || panel->notes->pages.empty()) return std::nullopt;
  // Braced initialisers are evaluated left to right, so the geometry is computed before the
  // notebook is moved out. Swapping the members of NotesHit would break this.
  NotesHit out{under->panel_id, geometry_of(content, *panel->notes, ui.theme_metrics()), std::move(*panel->notes)};
  return out;
}

// The current page's lines (total, visible, first) at the panel's geometry.
struct ScrollInfo {
  size_t total = 0, visible = 0, first = 0;
};
std::optional<ScrollInfo> page_scroll_info(UiContext& ui, NotesRoom& room, const NotesHit& h) {
  render::TextContext* text = ui.text_layer();
  if (!text) return std::nullopt;
  const model::NotePage& page = h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)];
  const input::TextEditState& ed = notes_page_editor(std::as_const(room), h.id, page.id);
  const PageLayout& l = page_layout(room, h.id, page.doc, h.g, *text);
  // The visible count depends on the scroll line because lines can differ in height.
  return ScrollInfo{l.lines.size(), layout_visible_lines(l, ed.scroll_line, h.g.inner_h), ed.scroll_line};
}

// Stores the line as given, without a range check. The workspace lock is needed to learn which
// page is current, as the scroll position belongs to that page's editor state.
void set_page_scroll(UiContext& ui, NotesRoom& room, uint64_t id, size_t line) {
  with_notebook(ui, id, [&](model::Notebook& nb) {
    notes_page_editor(room, id, nb.pages[std::min(nb.current, nb.pages.size() - 1)].id).scroll_line = line;
    return true;
  });
}

// Places the caret at (x, y) of the page, extending the selection when asked.
bool drag_select(UiContext& ui, NotesRoom& room, uint64_t id, const NotesBodyGeometry& g, float x, float y, bool extend) {
  render::TextContext* text = ui.text_layer();
  if (!text) return false;
  (void)edit_page(ui, room, id, [&](model::RichText& doc, input::TextEditState& ed) {
    const PageLayout& l = page_layout(room, id, doc, g, *text);
    const size_t first = std::min(ed.scroll_line, l.lines.empty() ? 0 : l.lines.size() - 1);
    // The layout is measured from the page top, so the scrolled-off height is added: with the
    // first visible line at 200, a pointer 30 px below the origin is at 230 on the page.
    const float base = l.lines.empty() ? 0 : l.lines[first].top;
    const size_t at = layout_char_at(l, doc, x - g.origin_x, y - g.origin_y + base, notes_text_measure(*text));
    // The anchor takes the old caret and so must be set before the caret moves. An existing
    // selection keeps its anchor, which is what lets a drag grow and shrink around the point of
    // the press.
    if (extend && !ed.selecting) {
      ed.selecting = true;
      ed.anchor = ed.caret;
    } else if (!extend) {
      ed.selecting = false;
    }
    // Placing the caret drops a style chosen for the next typing, as that choice belonged to the
    // old position.
    ed.pending = false;
    ed.caret = std::min(at, input::rich_text_length(doc));
    if (ed.selecting && ed.anchor == ed.caret && !extend) ed.selecting = false;
    ++ed.marks_reset;
    // A caret move is not a text change, so no save is scheduled.
    return false;
  });
  return true;
}

// The menus open as every menu: their top-left corner at (x, y), moved inside the window.
void open_menu(UiContext& ui, NotesRoom& room, const PressContext& p, uint64_t panel, float x, float y,
               std::vector<kit::RowMenuItem> items, std::function<void(UiContext&, size_t)> on_row) {
  // Without a window to open in, focus stays where it was too.
  if (p.os == nullptr) return;
  ui.open_row_menu(*p.os, p.window, panel, x, y, std::move(items), std::move(on_row));
  room.focus_panel = panel;
}

// The style typing would insert on the current page of the panel under the press.
model::NoteStyle typing_style_of(const NotesRoom& room, const NotesHit& h) {
  const model::NotePage& page = h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)];
  return input::rich_text_typing_style(page.doc, notes_page_editor(room, h.id, page.id));
}

void font_menu(UiContext& ui, NotesRoom& room, const PressContext& p, const NotesHit& h, const render::Rect& anchor) {
  using Item = kit::RowMenuItem;
  const model::NoteStyle at = typing_style_of(room, h);
  const bool mono = at.family == model::FontFamilyKind::Mono;
  std::vector<Item> items{Item{Item::Heading{"Шрифт", 0}}, Item{Item::Separator{}},
                          Item{Item::Toggle{"Hack (моно)", 0, mono}}, Item{Item::Toggle{"Ubuntu (пропорциональный)", 1, !mono}}};
  // The id is copied because the hit is gone by the time a row is picked. The room is held by
  // reference and must outlive the open menu.
  open_menu(ui, room, p, h.id, anchor.x, anchor.y + anchor.h, std::move(items), [&room, id = h.id](UiContext& a, size_t row) {
    // Row 0 is the monospaced face and row 1 the proportional one, matching the numbers given to
    // the two items above.
    if (row > 1) return;
    input::RichEdit edit;
    edit.kind = input::RichEdit::Kind::SetFamily;
    edit.family = row == 0 ? model::FontFamilyKind::Mono : model::FontFamilyKind::Proportional;
    (void)notes_apply_edit(a, room, id, edit);
  });
}

void size_menu(UiContext& ui, NotesRoom& room, const PressContext& p, const NotesHit& h, const render::Rect& anchor) {
  using Item = kit::RowMenuItem;
  static constexpr uint32_t kSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32};
  const model::NoteStyle at = typing_style_of(room, h);
  // Sizes are stored as factors of the page font, so this is also the divisor when a row is
  // picked; the fallback keeps it above zero.
  const float base = h.g.font > 0 ? h.g.font : 13.0f;
  // A NaN or infinite size would defeat the nearest-size search, so it is treated as the page's
  // normal size.
  const float factor = std::isfinite(at.size) ? at.size : 1.0f;
  const double target = std::max(std::round(static_cast<double>(factor) * base), 1.0);
  size_t best = 0;
  // Ticks the nearest listed size. A factor of 1.5 on a 13 px base gives 19.5, rounded to 20,
  // which is listed. A target of 15 is equally far from 14 and 16, and the strict comparison keeps
  // 14.
  for (size_t i = 1; i < std::size(kSizes); ++i)
    if (std::fabs(kSizes[i] - target) < std::fabs(kSizes[best] - target)) best = i;
  std::vector<Item> items{Item{Item::Heading{"Размер", 0}}, Item{Item::Separator{}}};
  for (size_t i = 0; i < std::size(kSizes); ++i)
    items.push_back(Item{Item::Toggle{std::to_string(kSizes[i]), static_cast<uint8_t>(i), i == best}});
  open_menu(ui, room, p, h.id, anchor.x, anchor.y + anchor.h, std::move(items), [&room, id = h.id, base](UiContext& a, size_t row) {
    if (row >= std::size(kSizes)) return;
    input::RichEdit edit;
    edit.kind = input::RichEdit::Kind::SetSize;
    // Uses the base captured when the menu opened: picking 20 on a 13 px base stores about 1.54.
    edit.size = static_cast<float>(kSizes[row]) / base;
    (void)notes_apply_edit(a, room, id, edit);
  });
}

bool toolbar_press(UiContext& ui, NotesRoom& room, const PressContext& p, const NotesHit& h, float x, float y) {
  const auto buttons = notes_toolbar_buttons(h.g.toolbar);
  const PlacedToolButton* b = notes_tool_at(buttons, x, y);
  // A press between the buttons is still taken, so it does not fall through to whatever handles
  // presses next.
  if (!b) return true;
  input::RichEdit edit;
  using RK = input::RichEdit::Kind;
  const model::NoteStyle at = typing_style_of(room, h);
  auto pack = [](const model::Rgba8& c) { return render::packed_rgba(c[0], c[1], c[2], c[3]); };
  switch (b->kind) {
    case NotesTool::Family: font_menu(ui, room, p, h, b->rect); return true;
    case NotesTool::Size: size_menu(ui, room, p, h, b->rect); return true;
    case NotesTool::Color:
      // The second number of the target tells text colour (0) from highlight (1), the same values
      // that notes_apply_picked_color takes as `detail`.
      room.focus_panel = h.id;
      (void)ui.open_color_picker(h.id, kit::ColorTarget{kit::ColorTargetKind::NotesColor, 0, 0},
                                  at.color ? pack(*at.color) : ui.theme_metrics().text_primary);
      return true;
    case NotesTool::Highlight:
      room.focus_panel = h.id;
      (void)ui.open_color_picker(h.id, kit::ColorTarget{kit::ColorTargetKind::NotesColor, 1, 0},
                                  at.highlight ? pack(*at.highlight) : 0u);
      return true;
    case NotesTool::Bold: edit.kind = RK::ToggleBold; break;
    case NotesTool::Italic: edit.kind = RK::ToggleItalic; break;
    case NotesTool::Underline: edit.kind = RK::ToggleUnderline; break;
    case NotesTool::Align:
      edit.kind = RK::SetAlign;
      // The button's argument is cast straight to the enum, so the toolbar's values must follow
      // the order of ParaAlign; the list button below depends on ListKind in the same way.
      edit.align = static_cast<model::ParaAlign>(b->arg);
      break;
    case NotesTool::List:
      edit.kind = RK::ToggleList;
      edit.list = static_cast<model::ListKind>(b->arg);
      break;
  }
  (void)notes_apply_edit(ui, room, h.id, edit);
  room.focus_panel = h.id;
  return true;
}

void navigator_press(UiContext& ui, NotesRoom& room, const NotesHit& h, float x, float y) {
  // Must be the same filtered and sorted list that was drawn, or a press would open a different
  // page from the one under the pointer.
  const std::vector<size_t> rows = notebook_nav_order(h.nb);
  auto l = notes_navigator_layout(h.g.navigator, ui.theme_metrics(), rows.size(), h.nb.nav_scroll);
  if (!l) return;
  if (l->search.contains(x, y)) {
    with_notebook(ui, h.id, [](model::Notebook& nb) {
      // Both flags change together so that typed keys go to the query and not to the page.
      nb.search_focus = true;
      nb.editor_focus = false;
      return true;
    });
    room.focus_panel = h.id;
    return;
  }
  if (l->sort.contains(x, y)) {
    const model::NotesSort next = notes_sort_next(h.nb.sort);
    with_notebook(ui, h.id, [&](model::Notebook& nb) {
      nb.sort = next;
      // The order has changed under the old position, so the list starts from its top.
      nb.nav_scroll = 0;
      return true;
    });
    files_log().info("notes-panel-sheafbook: panel {} sort {}", h.id, notes_sort_name(next));
    notes_save_panel_state(ui, room, h.id);
    return;
  }
  if (l->bar && l->bar->track.contains(x, y)) {
    // A press on the thumb starts a drag without moving the list; a press elsewhere on the track
    // first jumps there.
    if (!l->bar->thumb.contains(x, y)) {
      const auto first = static_cast<size_t>(kit::scrollbar_drag_offset(l->bar->track, rows.size(), l->visible, y));
      with_notebook(ui, h.id, [&](model::Notebook& nb) {
        nb.nav_scroll = first;
        return true;
      });
    }
    // The second value names the bar being dragged: 1 is the navigator's, 0 the page's.
    // notes_pointer_drag_step branches on it.
    room.scroll_drag = std::pair<uint64_t, uint8_t>{h.id, 1};
    return;
  }
  const size_t first = std::min(h.nb.nav_scroll, notes_navigator_max_scroll(*l, rows.size()));
  // Two steps of indexing: the row under the pointer picks an entry of `rows`, and that entry is
  // the index into `pages`.
  if (auto row = notes_navigator_row_at(*l, rows.size(), first, y)) (void)goto_page(ui, room, h.id, h.nb.pages[rows[*row]].id);
}

}  // namespace

// Routes a press by area, from the toolbar to the navigator, the title band, the page scrollbar
// and last the text. Any press inside the panel's content is taken, even where it has no effect.
bool notes_press_link(UiContext& ui, NotesRoom& room, const PressContext& p) {
  auto h = notes_hit(ui, room, p.panel, p.x, p.y);
  if (!h) return false;
  const uint64_t id = h->id;
  const NotesBodyGeometry& g = h->g;
  if (g.placement == NotesPlacement::TooSmall) {
    room.focus_panel = id;
    return true;
  }
  if (g.toolbar.contains(p.x, p.y)) return toolbar_press(ui, room, p, *h, p.x, p.y);
  if (g.placement == NotesPlacement::WithNavigator && g.navigator.contains(p.x, p.y)) {
    navigator_press(ui, room, *h, p.x, p.y);
    return true;
  }
  if (g.band.contains(p.x, p.y)) {
    notes_page_rename_begin(ui, room, id, h->nb.pages[std::min(h->nb.current, h->nb.pages.size() - 1)].id);
    return true;
  }
  // Checked before the text because the bar lies inside the text rectangle; otherwise a press on
  // it would move the caret.
  if (auto info = page_scroll_info(ui, room, *h)) {
    if (auto bar = notes_scrollbar(g.text, info->total, info->visible, info->first); bar && bar->track.contains(p.x, p.y)) {
      if (!bar->thumb.contains(p.x, p.y))
        set_page_scroll(ui, room, id, static_cast<size_t>(kit::scrollbar_drag_offset(bar->track, info->total, info->visible, p.y)));
      room.scroll_drag = std::pair<uint64_t, uint8_t>{id, 0};
      room.focus_panel = id;
      return true;
    }
  }
  if (!g.text.contains(p.x, p.y)) return true;
  room.focus_panel = id;
  // Ends the search focus before the caret is placed, so the next keys go to the page.
  with_notebook(ui, id, [](model::Notebook& nb) {
    nb.search_focus = false;
    return true;
  });
  // Shift extends the selection from the present caret. The drag is recorded only if the caret
  // could be handled, and later steps then extend from the point of the press.
  if (drag_select(ui, room, id, g, p.x, p.y, (ui.held_modifiers() & kModShift) != 0)) room.select_drag = id;
  return true;
}

void notes_pointer_drag_step(UiContext& ui, NotesRoom& room, const render::OsWindow& os, uint64_t window) {
  if (!room.select_drag && !room.scroll_drag) return;
  // A selection drag wins over a scrollbar drag if both are set; the branches below keep the same
  // priority.
  const uint64_t id = room.select_drag ? *room.select_drag : room.scroll_drag->first;
  // Uses the stored content rectangle and not the panel under the pointer, so a drag goes on when
  // the cursor leaves the panel. A panel closed during the drag ends the step here.
  auto lay = room.layouts.find(id);
  std::optional<model::Notebook> nb = notebook_copy(ui, id);
  if (lay == room.layouts.end() || !nb || nb->pages.empty()) return;
  // Relies on the same left-to-right order as in notes_hit: the geometry is read before the
  // notebook is moved.
  const NotesHit h{id, geometry_of(lay->second.content, *nb, ui.theme_metrics()), std::move(*nb)};
  const float x = os.cursor[0], y = os.cursor[1];
  if (room.select_drag) {
    (void)drag_select(ui, room, id, h.g, x, y, true);
  } else if (room.scroll_drag->second == 0) {
    auto info = page_scroll_info(ui, room, h);
    if (!info) return;
    if (auto bar = notes_scrollbar(h.g.text, info->total, info->visible, info->first))
      set_page_scroll(ui, room, id, static_cast<size_t>(kit::scrollbar_drag_offset(bar->track, info->total, info->visible, y)));
  } else {
    const std::vector<size_t> rows = notebook_nav_order(h.nb);
    auto l = notes_navigator_layout(h.g.navigator, ui.theme_metrics(), rows.size(), h.nb.nav_scroll);
    // The list can shrink until it needs no bar while the drag is still on.
    if (!l || !l->bar) return;
    const auto first = static_cast<size_t>(kit::scrollbar_drag_offset(l->bar->track, rows.size(), l->visible, y));
    with_notebook(ui, id, [&](model::Notebook& n) {
      n.nav_scroll = first;
      return true;
    });
  }
  ui.redraw(window);
}

bool notes_selection_release_link(NotesRoom& room, const PressContext&) {
  if (!room.select_drag) return false;
  // Stops further drag steps; the selection itself stays in the editor state.
  room.select_drag.reset();
  return false;  // later releases still see the button go up
}

bool notes_scrollbar_release_link(UiContext& ui, NotesRoom& room, const PressContext&) {
  if (!room.scroll_drag) return false;
  const uint64_t id = room.scroll_drag->first;
  room.scroll_drag.reset();
  // The scroll is saved once on release and not for each step of the drag. The id is copied out
  // first because the reset above clears it.
  notes_save_panel_state(ui, room, id);
  return false;
}

bool notes_wheel_link(UiContext& ui, NotesRoom& room, const kit::WheelContext& w) {
  const float x = w.x, y = w.y, steps = w.steps;
  const uint64_t window = w.window;
  auto h = notes_hit(ui, room, w.panel, x, y);
  if (!h || h->g.placement == NotesPlacement::TooSmall || steps == 0) return false;
  // Three lines or rows per wheel step, positive steps going up: one step gives -3, and half a
  // step up gives -1.5, rounded away from zero to -2.
  const auto n = static_cast<long>(std::lround(-steps * 3));
  if (h->g.placement == NotesPlacement::WithNavigator && h->g.navigator.contains(x, y)) {
    const std::vector<size_t> rows = notebook_nav_order(h->nb);
    auto l = notes_navigator_layout(h->g.navigator, ui.theme_metrics(), rows.size(), h->nb.nav_scroll);
    if (!l) return true;
    const auto max = static_cast<long>(notes_navigator_max_scroll(*l, rows.size()));
    with_notebook(ui, h->id, [&](model::Notebook& nb) {
      // Worked out in signed numbers, since size_t would wrap: from row 1, a move of -3 gives -2,
      // clamped to 0.
      nb.nav_scroll = static_cast<size_t>(std::clamp(static_cast<long>(nb.nav_scroll) + n, 0L, max));
      return true;
    });
  } else if (h->g.text.contains(x, y)) {
    auto info = page_scroll_info(ui, room, *h);
    if (!info || info->total == 0) return true;
    // Zero when everything fits, which also keeps the clamp's upper bound from falling below its
    // lower one.
    const auto max = static_cast<long>(info->total > info->visible ? info->total - info->visible : 0);
    set_page_scroll(ui, room, h->id, static_cast<size_t>(std::clamp(static_cast<long>(info->first) + n, 0L, max)));
  } else {
    // Over the toolbar or the title band there is nothing to scroll, so the wheel is left to other
    // handlers.
    return false;
  }
  ui.redraw(window);
  return true;
}

bool notes_sheet_menu_link(UiContext& ui, NotesRoom& room, const PressContext& p) {
  auto h = notes_hit(ui, room, p.panel, p.x, p.y);
  if (!h || h->g.placement == NotesPlacement::TooSmall) return false;
  std::optional<size_t> page;
  // The title band stands for the current page; in the navigator the row under the pointer decides
  // instead.
  if (h->g.band.contains(p.x, p.y)) page = std::min(h->nb.current, h->nb.pages.size() - 1);
  if (h->g.placement == NotesPlacement::WithNavigator && h->g.navigator.contains(p.x, p.y)) {
    const std::vector<size_t> rows = notebook_nav_order(h->nb);
    if (auto l = notes_navigator_layout(h->g.navigator, ui.theme_metrics(), rows.size(), h->nb.nav_scroll)) {
      const size_t first = std::min(h->nb.nav_scroll, notes_navigator_max_scroll(*l, rows.size()));
      if (auto row = notes_navigator_row_at(*l, rows.size(), first, p.y)) page = rows[*row];
    }
  }
  if (!page) return false;
  // The menu keeps the page's id because indices can shift between opening it and picking a row.
  const uint64_t page_id = h->nb.pages[*page].id;
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet menu (page_id={})", h->id, page_id);
  open_menu(ui, room, p, h->id, p.x, p.y, kit::notes_page_menu(notebook_page_title(h->nb, *page)),
            [&room, id = h->id, page_id](UiContext& a, size_t row) {
    // Row 0 renames and row 1 deletes; any other row does nothing.
    if (row == 0) return notes_page_rename_begin(a, room, id, page_id);
    if (row != 1) return;
    const bool gone = with_notebook(a, id, [&](model::Notebook& nb) {
      for (size_t i = 0; i < nb.pages.size(); ++i)
        if (nb.pages[i].id == page_id && notebook_delete_page(nb, i)) {
          // Called under the same lock as the delete, right after it pushed the notebook's
          // snapshot: notes_page_undo takes back one of each, so the two must be recorded in
          // pairs. The loop must end here, as the erase has shifted the indices.
          notes_editors_snapshot(room, id, nb);
          return true;
        }
      return false;
    });
    // The page may already be gone when the row is picked; then nothing is marked or saved.
    if (!gone) return;
    log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet deleted (page_id={})", id, page_id);
    notes_mark_dirty(a, room, id);
    notes_save_panel_state(a, room, id);
  });
  return true;
}

// ---- page rename ----

void notes_page_rename_begin(UiContext& ui, NotesRoom& room, uint64_t panel_id, uint64_t page_id) {
  // Builds the field before changing the current page, so an unknown page id leaves the notebook
  // as it was. On success the renamed page becomes current, because the field is drawn in the
  // title band.
  auto r = with_notebook(ui, panel_id, [&](model::Notebook& nb) -> std::optional<NotesRename> {
    auto field = notes_rename_begin(nb, panel_id, page_id);
    if (!field) return std::nullopt;
    for (size_t i = 0; i < nb.pages.size(); ++i)
      if (nb.pages[i].id == page_id) nb.current = i;
    return field;
  });
  if (!r) return;
  room.page_rename = std::move(*r);
  room.focus_panel = panel_id;
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} rename started (page_id={})", panel_id, page_id);
  ui.redraw_all();
}

bool notes_page_rename_key_link(UiContext& ui, NotesRoom& room, const KeyContext& k) {
  // While a rename is open, this takes every key press, whichever window it comes from; releases
  // pass through.
  if (!room.page_rename || !k.event || !k.event->pressed) return false;
  if (k.edit.escape) {
    room.page_rename.reset();
  } else if (k.edit.enter) {
    // Returns early because the commit redraws by itself.
    notes_page_rename_commit(ui, room);
    return true;
  } else {
    (void)kit::field_key(room.page_rename->field, k.edit);
  }
  ui.redraw_all();
  return true;
}

void notes_page_rename_commit(UiContext& ui, NotesRoom& room) {
  // The field is closed first, so it disappears even when the page was deleted meanwhile or the
  // caption did not change.
  auto r = std::exchange(room.page_rename, std::nullopt);
  if (!r) return;
  const bool changed = with_notebook(ui, r->panel, [&](model::Notebook& nb) {
    for (size_t i = 0; i < nb.pages.size(); ++i)
      if (nb.pages[i].id == r->page && notebook_rename_page(nb, i, r->field.text)) {
        // Paired with the snapshot that notebook_rename_page has just pushed, as for a delete; an
        // unchanged caption returns false earlier and records neither.
        notes_editors_snapshot(room, r->panel, nb);
        return true;
      }
    return false;
  });
  if (changed) {
    notes_mark_dirty(ui, room, r->panel);
    notes_save_panel_state(ui, room, r->panel);
    log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet renamed (page_id={})", r->panel, r->page);
  }
  ui.redraw_all();
}

// Records where each visible notes panel's body lies; the key, press and drag handlers need this
// entry and refuse panels without one.
void notes_frame_prepare(NotesRoom& room, const kit::RoomFrame& f) {
  if (!f.bodies) return;
  for (const model::DockLeafRect& leaf : f.leaves) {
    // A hidden panel keeps the rectangle of its last visible frame.
    if (!leaf.visible) continue;
    const model::PanelState* p = model::panel_by_id(f.window.panels, leaf.panel_id);
    if (p == nullptr || p->kind != model::PanelKind::Notes) continue;
    // A notes panel whose notebook is absent still gets a layout, at normal zoom and with the
    // navigator closed.
    const float zoom = p->notes ? p->notes->zoom : 1.0f;
    room.layouts[p->id] = notes_body_layout(dock::to_rect(leaf.rect), p->header_hidden, f.metrics.font_size_normal,
                                            zoom, p->notes && p->notes->nav_open);
  }
}

}  // namespace korvid::ui::panels::notes
