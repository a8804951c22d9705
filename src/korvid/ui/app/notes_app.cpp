/*
 * Connects the notes panels and the price notes of the DOM to the application. Notebooks live in
 * the workspace's panel states: input changes them under the write lock, text changes mark the
 * panel in app.notes_pending, and notes_write_panel later writes the file, keeping the mark if
 * that fails. Page, scroll and sort positions are saved separately. Drawing, hit testing, dragging
 * and accessibility names all derive their geometry from the content rectangle through
 * geometry_of. Price notes live in the market store, are edited through a single open editor, and
 * are written per symbol after a change.
 */
#include "korvid/ui/app/notes_app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll_steps.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/app/window_registry.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/ui/panels/dom/price_note.h"
#include "korvid/core/price.h"
#include "korvid/ui/app/model_dump.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/util/utf8.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace nt = panels::notes;

namespace {

spdlog::logger& files_log() { return log::get("korvid::ui::render::app::notes_ops"); }

// Returns a copy so that callers can do file work or layout without holding the workspace lock.
// Empty when the workspace is poisoned, the panel is gone, or it has no notebook.
std::optional<model::Notebook> notebook_copy(App& app, uint64_t id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes) return std::nullopt;
  return *p->notes;
}

// Prefers the text context of the frame and falls back to the measuring one. Both can be absent,
// so callers check for null before laying out a page.
render::TextContext* text_layer(App& app) { return app.frame_text ? app.frame_text.get() : app.measure_text.get(); }

const nt::PageLayout& page_layout(const App& app, uint64_t id, const model::RichText& doc,
                                  const nt::NotesBodyGeometry& g, render::TextContext& text) {
  // One cache entry per panel, created on first use and removed by notes_delete_panel_files. A
  // panel shows one page at a time, so switching pages reuses the same entry.
  NotesLayoutCache& c = app.notes_layout_cache[id];
  return nt::notes_page_layout_cached(c.key, c.layout, doc, g, nt::notes_text_measure(text));
}

// The font size comes first because the body geometry depends on it, and it in turn depends on
// width, zoom and whether the navigator is open. Callers that use the same content rectangle and
// notebook get the same geometry, which keeps presses in line with what was drawn.
nt::NotesBodyGeometry geometry_of(const render::Rect& content, const model::Notebook& nb, const render::UiMetrics& m) {
  const float font = nt::notes_page_font_px(content.w, nb.nav_open, nb.zoom, m);
  return nt::notes_body_geometry(content, font, m, nb.nav_open);
}

// Looks only in the window that holds the notes panel and takes the first market panel with a
// symbol. Empty when there is none.
std::string default_ticker(const model::Workspace& ws, uint64_t id) {
  for (const auto& w : ws.windows) {
    if (!w.panels.count(id)) continue;
    for (const auto& [pid, p] : w.panels)
      if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) return p.symbol;
  }
  return {};
}

// Applies `edit` to the current page of a panel under the write lock, then keeps the caret in
// view on the page as laid out afterwards. True when the page text changed.
bool edit_page(App& app, uint64_t id, const std::function<bool(input::RichTextEditor&)>& edit) {
  // Editing needs a text layer and the content rectangle recorded in notes_layouts, because the
  // caret cannot be scrolled into view without them. A panel with no such entry is left unedited.
  render::TextContext* text = text_layer(app);
  auto lay = app.notes_layouts.find(id);
  if (!text || lay == app.notes_layouts.end()) return false;
  bool changed = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = model::workspace_panel(*ws, id);
    if (!p || !p->notes || p->notes->pages.empty()) return false;
    model::Notebook& nb = *p->notes;
    nb.editor_focus = true;
    // current may point past the last page, so it is clamped; the check for empty pages above
    // keeps size() - 1 from wrapping.
    input::RichTextEditor& ed = nb.pages[std::min(nb.current, nb.pages.size() - 1)].editor;
    // The callback runs with the workspace write lock held, so it must not take that lock itself.
    // Its result alone decides whether the panel is marked for saving; moving the caret or the
    // selection returns false.
    changed = edit(ed);
    // Geometry and layout are taken after the edit, since the edit may have added or removed lines
    // and moved the caret.
    const nt::NotesBodyGeometry g = geometry_of(lay->second.content, nb, app.ui_metrics);
    if (g.placement != nt::NotesPlacement::TooSmall)
      nt::rich_text_scroll_to_caret(ed, page_layout(app, id, ed.doc, g, *text), g.inner_h);
  }
  if (changed) notes_mark_dirty(app, id);
  return changed;
}

Result<std::map<uint64_t, PriceNoteEntry>> price_notes_load_hook(App& app, const std::string& symbol) {
  auto dir = nt::price_notes_dir(app.config_dir);
  if (!dir) return dir.error();
  size_t skipped = 0;
  auto map = nt::price_notes_load(*dir, symbol, &skipped);
  // Either case means that the next save, which writes the whole symbol, would lose rows that
  // could not be read. The file is therefore put aside first, and the rows that did load are still
  // returned below.
  if (!map || skipped > 0) {
    // Keep what the next save would replace: an unreadable file or one with rows skipped.
    const auto path = nt::price_notes_path(*dir, symbol);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      auto kept = nt::notes_keep_damaged(path);
      if (kept) {
        log::get("korvid::ui::render::app::price_notes")
            .warn("price note: {}: unreadable rows kept as {}", symbol, kept->string());
      }
    }
  }
  if (!map) return map.error();
  std::map<uint64_t, PriceNoteEntry> out;
  for (auto& [k, v] : *map) out[k] = PriceNoteEntry{std::move(v.text), v.marked};
  return out;
}

void write_hook(App& app, uint64_t id) { notes_write_panel(app, id); }

}  // namespace

// ---- start ----

void install_notes(App& app) {
  // The save and delete routines are reached through hook tables, so the tick and the panel
  // operations need not call this code by name.
  app.roll_hooks.notes_write_notebook = write_hook;
  app.roll_hooks.price_notes_load = price_notes_load_hook;
  app.panel_ops.notes_delete_panel_files = notes_delete_panel_files;
  app.panel_ops.notes_save_panel_state = notes_save_panel_state;
  // Loading comes last, once the hooks are in place.
  notes_startup_load(app);
}

void notes_startup_load(App& app) {
  auto& log = files_log();
  auto dir = nt::notes_dir(app.config_dir);
  if (!dir) return;
  // Leftovers are cleared from both directories before any notebook is read.
  nt::notes_remove_leftovers(*dir);
  if (auto pd = nt::price_notes_dir(app.config_dir)) nt::notes_remove_leftovers(*pd);
  // What the file loading needs from one panel, copied under the read lock so that no file is read
  // while the workspace is locked.
  struct Held {
    uint64_t id;
    model::Notebook nb;
    std::string ticker;
  };
  std::vector<Held> held;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    for (const auto& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == model::PanelKind::Notes && p.notes) held.push_back({id, *p.notes, default_ticker(*ws, id)});
  }
  for (Held& h : held) {
    nt::NotebookLoad l = nt::notebook_load(*dir, h.id, h.nb, h.ticker);
    if (l.error) log.warn("notes-files: panel {} load: {} (ui.toml text kept)", h.id, l.error->message);
    if (l.kept_as) {
      log.warn("notes-files: panel {}: unreadable notebook kept as {}", h.id, l.kept_as->string());
      // The panel shows this file name as a warning in place of the page title until a save
      // succeeds.
      app.notes_damaged[h.id] = l.kept_as->filename().string();
    }
    // The old file could be neither read nor put aside, so notes_write_panel refuses to write this
    // panel and the file stays as it is.
    if (l.keep_failed) app.notes_no_write.insert(h.id);
    auto state = nt::notes_state_read(*dir, h.id);
    if (!state) log.warn("notes-files: panel {} pos load: {}", h.id, state.error().message);
    // Locked anew for each panel, after its files are read. The panel may have gone in the
    // meantime, in which case it is skipped and the others still load.
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::PanelState* p = model::workspace_panel(*ws, h.id);
    if (!p || !p->notes) continue;
    // The notebook from the file wins over the one in the workspace, but it is moved in only when
    // the two differ.
    if (l.notebook && !(*l.notebook == *p->notes)) {
      *p->notes = std::move(*l.notebook);
      log.info("notes-files: panel {} notebook loaded", h.id);
    }
    // Applied after the notebook, because replacing the notebook would discard the position. The
    // outer check is for a read error, the inner one for a panel that has no saved position.
    if (state && *state) nt::notes_state_apply(*p->notes, **state);
  }
}

// ---- saving ----

void notes_mark_dirty(App& app, uint64_t panel_id) { app.notes_pending[panel_id] = app.clock->now(); }

// Writes the notebook text and then its position. On failure the panel stays pending with a fresh
// time, so it is tried again later; on success both the pending mark and the damage warning go
// away.
void notes_write_panel(App& app, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(app, id);
  // A panel that no longer exists or has no notebook has nothing to write, and its pending mark
  // must not linger.
  if (!nb) {
    app.notes_pending.erase(id);
    return;
  }
  auto dir = nt::notes_dir(app.config_dir);
  Status st = dir ? Status{} : Status(dir.error());
  // Checked before writing, so a file that could not be set aside at startup is not replaced. The
  // edits stay in memory and the panel stays pending.
  if (st && app.notes_no_write.count(id))
    st = Error(ErrorKind::Busy, "the notebook file could not be read nor set aside; not written over");
  if (st) st = nt::notebook_write(*dir, id, *nb);
  if (!st) {
    app.notes_pending[id] = app.clock->now();
    files_log().warn("notes-files: save panel {}: {}", id, st.error().message);
    return;
  }
  app.notes_pending.erase(id);
  app.notes_damaged.erase(id);
  notes_save_panel_state(app, id);
}

void notes_flush_all(App& app) {
  // The ids are copied out first because notes_write_panel erases from and writes to
  // notes_pending, which would disturb a loop over the map itself.
  std::vector<uint64_t> pending;
  for (const auto& [id, at] : app.notes_pending) pending.push_back(id);
  for (uint64_t id : pending) notes_write_panel(app, id);
  std::vector<uint64_t> ids;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    // Positions are saved for every notebook panel, not only the pending ones, because scrolling a
    // page does not mark a panel as pending.
    ids = kit::notebook_panel_ids(ws->windows);
  }
  for (uint64_t id : ids) notes_save_panel_state(app, id);
}

void notes_save_panel_state(App& app, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(app, id);
  if (!nb) return;
  auto dir = nt::notes_dir(app.config_dir);
  Status st = dir ? nt::notes_state_write(*dir, id, nt::notes_state_of(*nb)) : Status(dir.error());
  // A failed position write is only logged. It does not mark the panel pending, since the text
  // itself is not at stake.
  if (!st) files_log().warn("notes-files: save pos panel {}: {}", id, st.error().message);
}

void notes_delete_panel_files(App& app, uint64_t id) {
  // The pending mark goes first, so that a later flush does not write a file again for the removed
  // panel.
  app.notes_pending.erase(id);
  app.notes_damaged.erase(id);
  app.notes_layout_cache.erase(id);
  auto dir = nt::notes_dir(app.config_dir);
  // The current time in seconds is passed along so the files can be set aside instead of being
  // written over.
  Status st = dir ? nt::notes_set_aside(*dir, id, static_cast<int64_t>(unix_seconds(app.clock->system_now())))
                  : Status(dir.error());
  if (!st) files_log().warn("notes-files: remove panel {}: {}", id, st.error().message);
}

// ---- body ----

void notes_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics || !b.panel.notes || b.panel.notes->pages.empty()) return panel_placeholder_body(b);
  const render::UiMetrics& m = *b.frame.ui_metrics;
  const model::Notebook& nb = *b.panel.notes;
  const nt::NotesBodyGeometry g = geometry_of(b.content, nb, m);
  const model::NotePage& page = nb.pages[std::min(nb.current, nb.pages.size() - 1)];
  // Static so that the reference below outlives the expression. A panel too small to show a page
  // gets this empty layout and skips the text measuring.
  static const nt::PageLayout empty_layout;
  const nt::PageLayout& layout =
      g.placement == nt::NotesPlacement::TooSmall ? empty_layout : page_layout(*app, b.panel.id, page.editor.doc, g, b.text);
  std::optional<std::string> warning;
  if (auto d = app->notes_damaged.find(b.panel.id); d != app->notes_damaged.end())
    warning = fmt::format("Файл заметок повреждён, копия: {}", d->second);
  // Set only while the rename field is open on this panel, so other notes panels keep showing
  // their own titles.
  std::optional<std::string> rename;
  if (app->notes_page_rename && app->notes_page_rename->panel == b.panel.id) rename = app->notes_page_rename->field.text;
  // The page counts as focused only when the keys go to this panel and not to its search field;
  // otherwise both would seem to take the typing.
  const nt::NotesPanelFrame f{nb,      g, layout, app->notes_focus_panel == b.panel.id && !nb.search_focus,
                              warning, b.frame.pointer[0], b.frame.pointer[1], rename};
  nt::notes_panel_render(f, m, b.main, b.text);
}

// ---- accessibility ----

std::vector<a11y::LabelItem> notes_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content) {
  std::vector<a11y::LabelItem> out;
  std::optional<model::Notebook> nb = notebook_copy(app, panel_id);
  if (!nb || nb->pages.empty()) return out;
  const nt::NotesBodyGeometry g = geometry_of(content, *nb, app.ui_metrics);
  if (g.placement == nt::NotesPlacement::TooSmall) return out;
  // Parts without area or without text are dropped here, so the calls below need no checks of
  // their own.
  auto add = [&](std::string label, const render::Rect& r) {
    if (r.w > 0 && r.h > 0 && !label.empty()) out.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  };
  // Indexed by the align button's argument, from 0 for left to 3 for justified; larger values are
  // clamped to the last entry.
  static constexpr std::string_view kAlign[] = {"По левому краю", "По центру", "По правому краю", "По ширине"};
  for (const nt::PlacedToolButton& b : nt::notes_toolbar_buttons(g.toolbar)) {
    switch (b.kind) {
      case nt::NotesTool::Family: add("Шрифт", b.rect); break;
      case nt::NotesTool::Size: add("Размер", b.rect); break;
      case nt::NotesTool::Bold: add("Жирный", b.rect); break;
      case nt::NotesTool::Italic: add("Курсив", b.rect); break;
      case nt::NotesTool::Underline: add("Подчёркнутый", b.rect); break;
      case nt::NotesTool::Color: add("Цвет текста", b.rect); break;
      case nt::NotesTool::Highlight: add("Цвет фона", b.rect); break;
      case nt::NotesTool::Align: add(std::string(kAlign[std::min<uint8_t>(b.arg, 3)]), b.rect); break;
      case nt::NotesTool::List: add(b.arg == 2 ? "Нумерованный список" : "Маркированный список", b.rect); break;
    }
  }
  const model::NotePage& page = nb->pages[std::min(nb->current, nb->pages.size() - 1)];
  // The title band carries one name at a time: the text being typed during a rename, else the
  // damage warning, else the page caption.
  auto d = app.notes_damaged.find(panel_id);
  if (app.notes_page_rename && app.notes_page_rename->panel == panel_id)
    add("Название: " + app.notes_page_rename->field.text, g.band);
  else
    add(d != app.notes_damaged.end() ? fmt::format("Файл заметок повреждён, копия: {}", d->second)
                                     : "Заголовок страницы: " + nt::notes_caption_text(page),
        g.band);
  if (g.placement == nt::NotesPlacement::WithNavigator) {
    const std::vector<size_t> rows = nt::notebook_nav_order(*nb);
    if (auto l = nt::notes_navigator_layout(g.navigator, app.ui_metrics, rows.size(), nb->nav_scroll)) {
      add(nb->search.empty() ? std::string("Поиск") : "Поиск: " + nb->search, l->search);
      add(std::string(nt::notes_sort_label(nb->sort)), l->sort);
      // The stored scroll can exceed the limit once a search shortens the list, so it is clamped
      // before rows are named. The same clamp is used for presses, which keeps names and rows
      // together.
      const size_t first = std::min(nb->nav_scroll, nt::notes_navigator_max_scroll(*l, rows.size()));
      for (size_t r = 0; r < l->visible && first + r < rows.size(); ++r)
        add("Страница: " + nt::notebook_page_title(*nb, rows[first + r]),
            render::Rect{l->band.x, l->band.y + static_cast<float>(r) * l->pitch, l->band.w, l->pitch});
    }
  }
  render::TextContext* layer = text_layer(app);
  if (!layer) return out;
  const nt::PageLayout& l = page_layout(app, panel_id, page.editor.doc, g, *layer);
  if (l.lines.empty()) return out;
  const size_t first = std::min(page.editor.scroll_line, l.lines.size() - 1);
  const std::string& text = page.editor.doc.text;
  for (size_t i = first; i < l.lines.size(); ++i) {
    const nt::LayoutLine& ln = l.lines[i];
    const float y = g.origin_y + ln.top - l.lines[first].top;
    if (y > g.text.y + g.text.h) break;
    // Layout lines count characters while the string is UTF-8, where a Cyrillic letter takes two
    // bytes, so both ends are converted before cutting.
    const size_t a = model::char_to_byte_offset(text, ln.start), b = model::char_to_byte_offset(text, ln.end);
    std::string line = text.substr(a, b - a);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // Only the first line of a paragraph carries its list marker; wrapped lines go without one.
    const std::string mark = ln.para_first ? nt::notes_list_marker(page.editor.doc, ln.para) : std::string();
    if (!mark.empty() && !line.empty()) line = mark + " " + line;
    add(line, render::Rect{g.origin_x, y, g.inner_w, ln.height});
  }
  return out;
}

// ---- input ----

namespace {

// Rebuilds the key in the form text_edit_command_from_key expects. Typed text wins; the logical
// key is the fallback only when no named key was pressed, so a named key that types nothing yields
// no text.
input::LogicalKey logical_key_of(const KeyEvent& e, bool ctrl) {
  input::LogicalKey logical;
  logical.named = e.logical_named;
  logical.escape = e.named == NamedKey::Escape;
  if (e.named == NamedKey::Enter) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Enter, 0};
  if (e.named == NamedKey::Backspace) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Backspace, 0};
  logical.text = !e.typed.empty() ? e.typed : e.named == NamedKey::None ? e.logical : std::string();
  if (!logical.text.empty() && !ctrl) logical.named.reset();  // a typed character is text
  return logical;
}

// Runs f on the notebook under the workspace write lock, with at least one page guaranteed. If the
// lock is poisoned or the panel is gone, the result is a default value: false, 0 or an empty
// optional, which callers treat as nothing done. f must not take the workspace lock again, which
// is why saving and redrawing follow after the call.
template <class F>
auto with_notebook(App& app, uint64_t id, F&& f) -> decltype(f(std::declval<model::Notebook&>())) {
  auto ws = app.handles.workspace->write();
  using R = decltype(f(std::declval<model::Notebook&>()));
  if (ws.poisoned()) return R{};
  model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes || p->notes->pages.empty()) return R{};
  return f(*p->notes);
}

// The notes panel keys go to: the window's only panel when it is a notes panel, else the active one.
std::optional<uint64_t> key_target(App& app, uint64_t os_window) {
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  // A window that holds nothing but a notes panel gets the keys without being clicked first.
  if (w->panels.size() == 1 && w->panels.begin()->second.notes) return w->panels.begin()->first;
  if (!app.notes_focus_panel) return std::nullopt;
  auto it = w->panels.find(*app.notes_focus_panel);
  if (it == w->panels.end() || !it->second.notes) return std::nullopt;
  return it->first;
}

// Finds the page by its id, not its index, since the order of pages can change between choosing
// and opening. Only the position is saved, because the text has not changed.
bool goto_page(App& app, uint64_t id, uint64_t page_id) {
  const bool found = with_notebook(app, id, [&](model::Notebook& nb) {
    for (size_t i = 0; i < nb.pages.size(); ++i) {
      if (nb.pages[i].id != page_id) continue;
      nb.current = i;
      nb.search_focus = false;
      return true;
    }
    return false;
  });
  if (!found) return false;
  app.notes_focus_panel = id;
  notes_save_panel_state(app, id);
  request_redraw_all_windows(app);
  return true;
}

// Handles a key while the navigator's search field has focus. False lets the press go on, which
// happens for Ctrl combinations and for named keys that type nothing.
bool search_key(App& app, uint64_t id, const KeyEvent& e, bool ctrl) {
  if (e.named == NamedKey::Escape) {
    // Escape also clears the query and scrolls the list to the top, then hands focus back to the
    // page.
    with_notebook(app, id, [](model::Notebook& nb) {
      nb.search.clear();
      nb.nav_scroll = 0;
      nb.search_focus = false;
      nb.editor_focus = true;
      return true;
    });
    return true;
  }
  if (e.named == NamedKey::Backspace) {
    with_notebook(app, id, [](model::Notebook& nb) {
      nt::notebook_search_pop_char(nb);
      return true;
    });
    return true;
  }
  if (e.named == NamedKey::Enter) {
    // The id 0 stands for no match. goto_page takes the write lock itself, so it is called only
    // after this callback has returned.
    const uint64_t first = with_notebook(app, id, [](model::Notebook& nb) -> uint64_t {
      const auto rows = nt::notebook_nav_order(nb);
      return rows.empty() ? 0 : nb.pages[rows.front()].id;
    });
    if (first != 0) (void)goto_page(app, id, first);
    return true;
  }
  const std::string text = !e.typed.empty() ? e.typed : e.named == NamedKey::None ? e.logical : std::string();
  if (text.empty() || ctrl) return false;
  // One press can type several characters, so the text is decoded and pushed one code point at a
  // time.
  with_notebook(app, id, [&](model::Notebook& nb) {
    size_t pos = 0;
    while (pos < text.size())
      if (auto c = utf8::decode(text, pos)) nt::notebook_search_push_char(nb, *c);
    return true;
  });
  return true;
}

}  // namespace

bool notes_key_link(App& app, const KeyContext& k) {
  if (!k.event || !k.event->pressed) return false;
  auto id = key_target(app, k.window);
  if (!id) return false;
  const KeyEvent& e = *k.event;
  const bool ctrl = (app.modifiers & kModControl) != 0, shift = (app.modifiers & kModShift) != 0;
  // The search field is served before the layout check, so it works even when the panel has no
  // recorded layout.
  const bool searching = with_notebook(app, *id, [](model::Notebook& nb) { return nb.search_focus; });
  if (searching) return search_key(app, *id, e, ctrl);
  if (!app.notes_layouts.count(*id)) return false;
  if (e.named == NamedKey::Escape) {
    // One Escape undoes one thing: first the selection, then the pending flag on a later press.
    // With neither present the key is not taken and goes on to the next link.
    const bool took = with_notebook(app, *id, [](model::Notebook& nb) {
      input::RichTextEditor& ed = nb.pages[std::min(nb.current, nb.pages.size() - 1)].editor;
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
    if (took) app.notes_focus_panel = *id;
    return took;
  }
  if (ctrl) {
    using RK = input::RichEdit::Kind;
    // Matched by key position, not by the letter typed, so the shortcuts also work under a
    // Cyrillic layout.
    const std::pair<std::string_view, RK> styles[] = {{"KeyB", RK::ToggleBold}, {"KeyI", RK::ToggleItalic}, {"KeyU", RK::ToggleUnderline}};
    for (const auto& [code, kind] : styles) {
      if (e.code != code) continue;
      input::RichEdit edit;
      edit.kind = kind;
      (void)nt::notes_apply_edit(app, *id, edit);
      app.notes_focus_panel = *id;
      return true;
    }
  }
  auto cmd = input::text_edit_command_from_key(logical_key_of(e, ctrl), e.code, ctrl, shift);
  if (!cmd) return true;  // a page takes every other key while it has the keys
  app.notes_focus_panel = *id;
  // Without a clipboard the key is still taken but changes nothing, because the editor call below
  // needs one.
  if (!app.clipboard) return true;
  const bool changed = edit_page(app, *id, [&](input::RichTextEditor& ed) {
    return input::text_edit_key(ed, *cmd, &app.notes_rich_clipboard, *app.clipboard);
  });
  // Undo with nothing left in the page's own history undoes the last page change.
  if (!changed && cmd->kind == input::TextEditCommand::Kind::Undo) notes_page_undo(app, *id);
  return true;
}

// False when there is no page change to take back. Otherwise both text and position are saved,
// since restoring a page can alter which one is current.
bool notes_page_undo(App& app, uint64_t id) {
  const bool restored = with_notebook(app, id, [](model::Notebook& nb) { return nt::notebook_undo(nb); });
  if (!restored) return false;
  (void)edit_page(app, id, [](input::RichTextEditor&) { return false; });  // caret back in view
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} page change undone", id);
  notes_mark_dirty(app, id);
  notes_save_panel_state(app, id);
  request_redraw_all_windows(app);
  return true;
}

namespace {

// A notes panel under the pointer with a copy of its notebook. The copy is for reading: changes go
// through with_notebook by id and do not show up here.
struct NotesHit {
  uint64_t id = 0;
  nt::NotesBodyGeometry g;
  model::Notebook nb;
};

std::optional<NotesHit> notes_hit(App& app, render::OsWindow& os, uint64_t window, float x, float y) {
  auto hit = panel_leaf_at(app, os, window, x, y);
  if (!hit || hit->panel.kind != model::PanelKind::Notes || !hit->panel.notes || hit->panel.notes->pages.empty())
    return std::nullopt;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  if (!content.contains(x, y) || !app.notes_layouts.count(hit->panel.id)) return std::nullopt;
  // Braced initialisers are evaluated from left to right, so the geometry is computed from the
  // notebook before the last field moves it away. Swapping these fields would break that.
  NotesHit out{hit->panel.id, geometry_of(content, *hit->panel.notes, app.ui_metrics), std::move(*hit->panel.notes)};
  return out;
}

// The current page's lines (total, visible, first) at the panel's geometry.
struct ScrollInfo {
  size_t total = 0, visible = 0, first = 0;
};
std::optional<ScrollInfo> page_scroll_info(App& app, const NotesHit& h) {
  render::TextContext* text = text_layer(app);
  if (!text) return std::nullopt;
  const input::RichTextEditor& ed = h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)].editor;
  const nt::PageLayout& l = page_layout(app, h.id, ed.doc, h.g, *text);
  // first is the stored scroll line, unclamped; the wheel handler clamps the sum it makes from it.
  return ScrollInfo{l.lines.size(), nt::layout_visible_lines(l, ed.scroll_line, h.g.inner_h), ed.scroll_line};
}

// The caller keeps line in range. This does not mark the panel as pending, because scrolling is
// not a text change.
void set_page_scroll(App& app, uint64_t id, size_t line) {
  with_notebook(app, id, [&](model::Notebook& nb) {
    nb.pages[std::min(nb.current, nb.pages.size() - 1)].editor.scroll_line = line;
    return true;
  });
}

// Places the caret at (x, y) of the page, extending the selection when asked.
bool drag_select(App& app, uint64_t id, const nt::NotesBodyGeometry& g, float x, float y, bool extend) {
  render::TextContext* text = text_layer(app);
  if (!text) return false;
  (void)edit_page(app, id, [&](input::RichTextEditor& ed) {
    const nt::PageLayout& l = page_layout(app, id, ed.doc, g, *text);
    const size_t first = std::min(ed.scroll_line, l.lines.empty() ? 0 : l.lines.size() - 1);
    // The pointer is turned into page coordinates by adding the top of the first visible line.
    // With origin_y at 100, that top at 200 and the pointer at 130, the position looked up is 230.
    const float base = l.lines.empty() ? 0 : l.lines[first].top;
    const size_t at = nt::layout_char_at(l, ed.doc, x - g.origin_x, y - g.origin_y + base, nt::notes_text_measure(*text));
    // The anchor is set to the old caret only when an extension starts. Later drag steps keep it,
    // so the selection grows and shrinks around the same point.
    if (extend && !ed.selecting) {
      ed.selecting = true;
      ed.anchor = ed.caret;
    } else if (!extend) {
      ed.selecting = false;
    }
    ed.pending = false;
    ed.caret = std::min(at, input::rich_text_length(ed));
    if (ed.selecting && ed.anchor == ed.caret && !extend) ed.selecting = false;
    ++ed.marks_reset;
    // Moving the caret is not a text change, so the panel is not marked for saving.
    return false;
  });
  return true;
}

// Opens a menu just under the anchor, replacing whichever popup or context menu was open.
// Callbacks receive the row index in this list; in the font and size menus row 0 is the heading,
// so choices start at 1.
void open_menu(App& app, uint64_t window, uint64_t panel, const render::Rect& anchor, std::vector<std::string> rows,
               std::function<void(App&, size_t)> on_row) {
  MenuPopup menu;
  menu.os_window = window;
  menu.rows = std::move(rows);
  menu.placed = render::Rect{anchor.x, anchor.y + anchor.h, 160, 0};
  menu.panel_id = panel;
  menu.on_row = std::move(on_row);
  app.popup_menu.reset();
  app.context_menu = std::move(menu);
  app.notes_focus_panel = panel;
}

std::string checked(std::string label, bool on) { return on ? "✓ " + label : label; }

void font_menu(App& app, uint64_t window, const NotesHit& h, const render::Rect& anchor) {
  const model::NoteStyle at = input::rich_text_typing_style(h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)].editor);
  const bool mono = at.family == model::FontFamilyKind::Mono;
  open_menu(app, window, h.id, anchor, {"Шрифт", checked("Hack (моно)", mono), checked("Ubuntu (пропорциональный)", !mono)},
            [id = h.id](App& a, size_t row) {
              // Only the panel id is captured, since the hit and its notebook copy are gone by the
              // time a row is chosen.
              if (row < 1 || row > 2) return;
              input::RichEdit edit;
              edit.kind = input::RichEdit::Kind::SetFamily;
              edit.family = row == 1 ? model::FontFamilyKind::Mono : model::FontFamilyKind::Proportional;
              (void)nt::notes_apply_edit(a, id, edit);
            });
}

// Sizes are stored as factors of the page's base font, so they follow the zoom. With a base of 13,
// choosing 20 stores about 1.54, and the next time the menu opens 1.54 times 13 rounds to 20 and
// ticks that row.
void size_menu(App& app, uint64_t window, const NotesHit& h, const render::Rect& anchor) {
  static constexpr uint32_t kSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32};
  const model::NoteStyle at = input::rich_text_typing_style(h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)].editor);
  const float base = h.g.font > 0 ? h.g.font : 13.0f;
  const float factor = std::isfinite(at.size) ? at.size : 1.0f;
  const double target = std::max(std::round(static_cast<double>(factor) * base), 1.0);
  size_t best = 0;
  // Picks the nearest listed size. The strict comparison keeps the smaller one on a tie, so 15
  // ticks 14 and not 16.
  for (size_t i = 1; i < std::size(kSizes); ++i)
    if (std::fabs(kSizes[i] - target) < std::fabs(kSizes[best] - target)) best = i;
  std::vector<std::string> rows{"Размер"};
  for (size_t i = 0; i < std::size(kSizes); ++i) rows.push_back(checked(std::to_string(kSizes[i]), i == best));
  open_menu(app, window, h.id, anchor, std::move(rows), [id = h.id, base](App& a, size_t row) {
    if (row < 1 || row > std::size(kSizes)) return;
    input::RichEdit edit;
    edit.kind = input::RichEdit::Kind::SetSize;
    // The base captured when the menu opened is used, which matches the size the ticks were
    // computed from.
    edit.size = static_cast<float>(kSizes[row - 1]) / base;
    (void)nt::notes_apply_edit(a, id, edit);
  });
}

bool toolbar_press(App& app, uint64_t window, const NotesHit& h, float x, float y) {
  const auto buttons = nt::notes_toolbar_buttons(h.g.toolbar);
  const nt::PlacedToolButton* b = nt::notes_tool_at(buttons, x, y);
  // A press between buttons is taken without effect, so it does not reach whatever lies behind the
  // toolbar.
  if (!b) return true;
  input::RichEdit edit;
  using RK = input::RichEdit::Kind;
  const model::NoteStyle at = input::rich_text_typing_style(h.nb.pages[std::min(h.nb.current, h.nb.pages.size() - 1)].editor);
  auto pack = [](const model::Rgba8& c) { return render::packed_rgba(c[0], c[1], c[2], c[3]); };
  switch (b->kind) {
    case nt::NotesTool::Family: font_menu(app, window, h, b->rect); return true;
    case nt::NotesTool::Size: size_menu(app, window, h, b->rect); return true;
    // The second field of the target tells the two pickers apart: 0 for the text colour, 1 for the
    // highlight. Text without a colour of its own opens with the theme's primary text colour, text
    // without a highlight with 0.
    case nt::NotesTool::Color:
      app.notes_focus_panel = h.id;
      (void)app.open_color_picker(h.id, kit::ColorTarget{kit::ColorTargetKind::NotesColor, 0, 0},
                                  at.color ? pack(*at.color) : app.ui_metrics.text_primary);
      return true;
    case nt::NotesTool::Highlight:
      app.notes_focus_panel = h.id;
      (void)app.open_color_picker(h.id, kit::ColorTarget{kit::ColorTargetKind::NotesColor, 1, 0},
                                  at.highlight ? pack(*at.highlight) : 0u);
      return true;
    case nt::NotesTool::Bold: edit.kind = RK::ToggleBold; break;
    case nt::NotesTool::Italic: edit.kind = RK::ToggleItalic; break;
    case nt::NotesTool::Underline: edit.kind = RK::ToggleUnderline; break;
    case nt::NotesTool::Align:
      edit.kind = RK::SetAlign;
      edit.align = static_cast<model::ParaAlign>(b->arg);
      break;
    case nt::NotesTool::List:
      edit.kind = RK::ToggleList;
      edit.list = static_cast<model::ListKind>(b->arg);
      break;
  }
  (void)nt::notes_apply_edit(app, h.id, edit);
  app.notes_focus_panel = h.id;
  return true;
}

// Checks the search field, then the sort button, the scroll bar and finally the rows. The rows are
// matched by y alone, so the parts that may share their height have to be tested first.
void navigator_press(App& app, const NotesHit& h, float x, float y) {
  const std::vector<size_t> rows = nt::notebook_nav_order(h.nb);
  auto l = nt::notes_navigator_layout(h.g.navigator, app.ui_metrics, rows.size(), h.nb.nav_scroll);
  if (!l) return;
  if (l->search.contains(x, y)) {
    with_notebook(app, h.id, [](model::Notebook& nb) {
      nb.search_focus = true;
      nb.editor_focus = false;
      return true;
    });
    app.notes_focus_panel = h.id;
    return;
  }
  if (l->sort.contains(x, y)) {
    const model::NotesSort next = nt::notes_sort_next(h.nb.sort);
    with_notebook(app, h.id, [&](model::Notebook& nb) {
      nb.sort = next;
      // A new order moves the pages around, so the list goes back to its top.
      nb.nav_scroll = 0;
      return true;
    });
    files_log().info("notes-panel-sheafbook: panel {} sort {}", h.id, nt::notes_sort_name(next));
    notes_save_panel_state(app, h.id);
    return;
  }
  if (l->bar && l->bar->track.contains(x, y)) {
    // A press on the track jumps to that spot, while a press on the thumb leaves the list where it
    // is. Both start a drag.
    if (!l->bar->thumb.contains(x, y)) {
      const auto first = static_cast<size_t>(kit::scrollbar_drag_offset(l->bar->track, rows.size(), l->visible, y));
      with_notebook(app, h.id, [&](model::Notebook& nb) {
        nb.nav_scroll = first;
        return true;
      });
    }
    // The second value says which bar is dragged: 1 for the navigator, 0 for the page.
    // notes_pointer_drag_step branches on it.
    app.notes_scroll_drag = std::pair<uint64_t, uint8_t>{h.id, 1};
    return;
  }
  const size_t first = std::min(h.nb.nav_scroll, nt::notes_navigator_max_scroll(*l, rows.size()));
  // The row is a place in the displayed order, so it goes through rows to find the page. In an
  // order of 2, 0, 1 the first row opens page index 2.
  if (auto row = nt::notes_navigator_row_at(*l, rows.size(), first, y)) (void)goto_page(app, h.id, h.nb.pages[rows[*row]].id);
}

}  // namespace

// Every press inside the content of a notes panel is taken, including one that hits no control, so
// it does not fall through to later links.
bool notes_press_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto h = notes_hit(app, *p.os, p.window, p.x, p.y);
  if (!h) return false;
  const uint64_t id = h->id;
  const nt::NotesBodyGeometry& g = h->g;
  // There is nothing to press at this size, but the panel still becomes the one the keys go to.
  if (g.placement == nt::NotesPlacement::TooSmall) {
    app.notes_focus_panel = id;
    return true;
  }
  if (g.toolbar.contains(p.x, p.y)) return toolbar_press(app, p.window, *h, p.x, p.y);
  if (g.placement == nt::NotesPlacement::WithNavigator && g.navigator.contains(p.x, p.y)) {
    navigator_press(app, *h, p.x, p.y);
    return true;
  }
  if (g.band.contains(p.x, p.y)) {
    notes_page_rename_begin(app, id, h->nb.pages[std::min(h->nb.current, h->nb.pages.size() - 1)].id);
    return true;
  }
  if (auto info = page_scroll_info(app, *h)) {
    // Tested before the text because the bar is laid out from the text rectangle; otherwise a
    // press on it could place the caret instead.
    if (auto bar = nt::notes_scrollbar(g.text, info->total, info->visible, info->first); bar && bar->track.contains(p.x, p.y)) {
      if (!bar->thumb.contains(p.x, p.y))
        set_page_scroll(app, id, static_cast<size_t>(kit::scrollbar_drag_offset(bar->track, info->total, info->visible, p.y)));
      app.notes_scroll_drag = std::pair<uint64_t, uint8_t>{id, 0};
      app.notes_focus_panel = id;
      return true;
    }
  }
  if (!g.text.contains(p.x, p.y)) return true;
  app.notes_focus_panel = id;
  // Clicking the page ends typing in the search field; otherwise notes_key_link would keep sending
  // keys there.
  with_notebook(app, id, [](model::Notebook& nb) {
    nb.search_focus = false;
    return true;
  });
  // Shift extends the selection from the old caret. The drag is armed only when the caret could be
  // placed.
  if (drag_select(app, id, g, p.x, p.y, (app.modifiers & kModShift) != 0)) app.notes_select_drag = id;
  return true;
}

void notes_pointer_drag_step(App& app, const render::OsWindow& os, uint64_t window) {
  if (!app.notes_select_drag && !app.notes_scroll_drag) return;
  // A text selection takes precedence over a scroll drag when both are set.
  const uint64_t id = app.notes_select_drag ? *app.notes_select_drag : app.notes_scroll_drag->first;
  auto lay = app.notes_layouts.find(id);
  std::optional<model::Notebook> nb = notebook_copy(app, id);
  // The panel may disappear during a drag, and then the step does nothing. The recorded content
  // rectangle is used instead of a hit test, so the drag goes on when the pointer leaves the
  // panel.
  if (lay == app.notes_layouts.end() || !nb || nb->pages.empty()) return;
  // As in notes_hit, the geometry is computed before the notebook is moved, which the braced order
  // guarantees.
  const NotesHit h{id, geometry_of(lay->second.content, *nb, app.ui_metrics), std::move(*nb)};
  const float x = os.cursor[0], y = os.cursor[1];
  if (app.notes_select_drag) {
    (void)drag_select(app, id, h.g, x, y, true);
  } else if (app.notes_scroll_drag->second == 0) {
    // Line counts are read again at each step, so an edit or resize during the drag is taken into
    // account.
    auto info = page_scroll_info(app, h);
    if (!info) return;
    if (auto bar = nt::notes_scrollbar(h.g.text, info->total, info->visible, info->first))
      set_page_scroll(app, id, static_cast<size_t>(kit::scrollbar_drag_offset(bar->track, info->total, info->visible, y)));
  } else {
    const std::vector<size_t> rows = nt::notebook_nav_order(h.nb);
    auto l = nt::notes_navigator_layout(h.g.navigator, app.ui_metrics, rows.size(), h.nb.nav_scroll);
    if (!l || !l->bar) return;
    const auto first = static_cast<size_t>(kit::scrollbar_drag_offset(l->bar->track, rows.size(), l->visible, y));
    with_notebook(app, id, [&](model::Notebook& n) {
      n.nav_scroll = first;
      return true;
    });
  }
  request_redraw(app, window);
}

bool notes_selection_release_link(App& app, const PressContext&) {
  if (!app.notes_select_drag) return false;
  app.notes_select_drag.reset();
  return false;  // later releases still see the button go up
}

bool notes_scrollbar_release_link(App& app, const PressContext&) {
  if (!app.notes_scroll_drag) return false;
  const uint64_t id = app.notes_scroll_drag->first;
  app.notes_scroll_drag.reset();
  // The position is saved once, when the button goes up, and not at each step of the drag.
  notes_save_panel_state(app, id);
  return false;
}

bool notes_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t window) {
  auto h = notes_hit(app, os, window, os.cursor[0], os.cursor[1]);
  if (!h || h->g.placement == nt::NotesPlacement::TooSmall || steps == 0) return false;
  // Three lines a step, with the sign turned round: a step of -1 moves three lines down. Small
  // fractions can round to 0, as -0.1 does, and the wheel is still taken.
  const auto n = static_cast<long>(std::lround(-steps * 3));
  if (h->g.placement == nt::NotesPlacement::WithNavigator && h->g.navigator.contains(os.cursor[0], os.cursor[1])) {
    const std::vector<size_t> rows = nt::notebook_nav_order(h->nb);
    auto l = nt::notes_navigator_layout(h->g.navigator, app.ui_metrics, rows.size(), h->nb.nav_scroll);
    if (!l) return true;
    const auto max = static_cast<long>(nt::notes_navigator_max_scroll(*l, rows.size()));
    with_notebook(app, h->id, [&](model::Notebook& nb) {
      // The sum is done in signed numbers so that scrolling up past the top gives a negative value
      // to clamp, where size_t would wrap to a huge one.
      nb.nav_scroll = static_cast<size_t>(std::clamp(static_cast<long>(nb.nav_scroll) + n, 0L, max));
      return true;
    });
  } else if (h->g.text.contains(os.cursor[0], os.cursor[1])) {
    auto info = page_scroll_info(app, *h);
    if (!info || info->total == 0) return true;
    const auto max = static_cast<long>(info->total > info->visible ? info->total - info->visible : 0);
    set_page_scroll(app, h->id, static_cast<size_t>(std::clamp(static_cast<long>(info->first) + n, 0L, max)));
  } else {
    return false;
  }
  request_redraw(app, window);
  return true;
}

bool notes_sheet_menu_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto h = notes_hit(app, *p.os, p.window, p.x, p.y);
  if (!h || h->g.placement == nt::NotesPlacement::TooSmall) return false;
  // The menu concerns the current page when opened on the title band, or the page of the row under
  // the pointer in the navigator. Anywhere else the press goes on.
  std::optional<size_t> page;
  if (h->g.band.contains(p.x, p.y)) page = std::min(h->nb.current, h->nb.pages.size() - 1);
  if (h->g.placement == nt::NotesPlacement::WithNavigator && h->g.navigator.contains(p.x, p.y)) {
    const std::vector<size_t> rows = nt::notebook_nav_order(h->nb);
    if (auto l = nt::notes_navigator_layout(h->g.navigator, app.ui_metrics, rows.size(), h->nb.nav_scroll)) {
      const size_t first = std::min(h->nb.nav_scroll, nt::notes_navigator_max_scroll(*l, rows.size()));
      if (auto row = nt::notes_navigator_row_at(*l, rows.size(), first, p.y)) page = rows[*row];
    }
  }
  if (!page) return false;
  std::vector<std::string> labels;
  // Entries without a label are left out, so the row numbers in the callback count labelled
  // entries only.
  for (const auto& item : kit::notes_page_menu(nt::notebook_page_title(h->nb, *page)))
    if (const std::string* label = item.label()) labels.push_back(*label);
  // The callback keeps the page's id, not its index, because pages may be added, removed or
  // reordered while the menu is open.
  const uint64_t page_id = h->nb.pages[*page].id;
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet menu (page_id={})", h->id, page_id);
  open_menu(app, p.window, h->id, render::Rect{p.x, p.y, 1, 0}, std::move(labels), [id = h->id, page_id](App& a, size_t row) {
    // Row 1 renames and row 2 deletes; other rows do nothing. Changing the menu's labelled entries
    // means changing these numbers too.
    if (row == 1) return notes_page_rename_begin(a, id, page_id);
    if (row != 2) return;
    const bool gone = with_notebook(a, id, [&](model::Notebook& nb) {
      for (size_t i = 0; i < nb.pages.size(); ++i)
        if (nb.pages[i].id == page_id) return nt::notebook_delete_page(nb, i);
      return false;
    });
    if (!gone) return;
    log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet deleted (page_id={})", id, page_id);
    notes_mark_dirty(a, id);
    notes_save_panel_state(a, id);
  });
  return true;
}

// ---- page rename ----

void notes_page_rename_begin(App& app, uint64_t panel_id, uint64_t page_id) {
  // Building the field and making its page current happen under one lock. If the field cannot be
  // made, nothing changes and any rename already open stays.
  auto r = with_notebook(app, panel_id, [&](model::Notebook& nb) -> std::optional<nt::NotesRename> {
    auto field = nt::notes_rename_begin(nb, panel_id, page_id);
    if (!field) return std::nullopt;
    for (size_t i = 0; i < nb.pages.size(); ++i)
      if (nb.pages[i].id == page_id) nb.current = i;
    return field;
  });
  if (!r) return;
  app.notes_page_rename = std::move(*r);
  app.notes_focus_panel = panel_id;
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} rename started (page_id={})", panel_id, page_id);
  request_redraw_all_windows(app);
}

// While a rename is open, every key press is taken, including ones that change nothing, so typing
// a title does not set off other keys. Escape discards the text.
bool notes_page_rename_key_link(App& app, const KeyContext& k) {
  if (!app.notes_page_rename || !k.event || !k.event->pressed) return false;
  if (k.edit.escape) {
    app.notes_page_rename.reset();
  } else if (k.edit.enter) {
    // The commit asks for its own redraw, hence the early return.
    notes_page_rename_commit(app);
    return true;
  } else if (k.edit.backspace) {
    (void)utf8::pop_back(app.notes_page_rename->field.text);
  } else if (k.edit.character != 0) {
    texts::text_field_push_char(app.notes_page_rename->field, k.edit.character);
  }
  request_redraw_all_windows(app);
  return true;
}

void notes_page_rename_commit(App& app) {
  // The field is taken out before anything else, so the rename is over whatever the outcome. If
  // its page has been deleted meanwhile, nothing is renamed or saved.
  auto r = std::exchange(app.notes_page_rename, std::nullopt);
  if (!r) return;
  const bool changed = with_notebook(app, r->panel, [&](model::Notebook& nb) {
    for (size_t i = 0; i < nb.pages.size(); ++i)
      if (nb.pages[i].id == r->page) return nt::notebook_rename_page(nb, i, r->field.text);
    return false;
  });
  if (changed) {
    notes_mark_dirty(app, r->panel);
    notes_save_panel_state(app, r->panel);
    log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet renamed (page_id={})", r->panel, r->page);
  }
  request_redraw_all_windows(app);
}

// ---- price notes ----

namespace {

spdlog::logger& price_log() { return log::get("korvid::ui::render::app::price_notes"); }

// Venue 255 means no particular venue, and the symbol alone is resolved; other values are used as
// a market source. The cast drops a const that only the lookup adds, since the store passed in is
// itself mutable. Null when there is no such instrument.
core::MarketState* market_for(core::MarketStore& s, uint8_t venue, const std::string& symbol) {
  if (venue == 255) return const_cast<core::MarketState*>(core::market_store_resolve(s, symbol));
  return core::market_store_find(s, static_cast<core::MarketSource>(venue), symbol);
}

// Writes the whole set of notes for the symbol. It works from a snapshot, so callers release the
// market lock before this file write.
void price_note_save(App& app, const std::string& symbol, const panels::PriceNoteSnapshot& snap) {
  nt::PriceNoteMap map;
  for (const auto& [k, v] : snap) map[k] = nt::PriceNoteValue{v.first, v.second};
  auto dir = nt::price_notes_dir(app.config_dir);
  Status st = dir ? nt::price_notes_save(*dir, symbol, map) : Status(dir.error());
  if (!st) price_log().warn("price note: save {}: {}", symbol, st.error().message);
}

// Milliseconds of the monotonic clock, for telling double clicks, so a change of the system time
// does not affect them.
uint64_t monotonic_ms(const App& app) {
  const auto d = app.clock->now().time_since_epoch();
  return static_cast<uint64_t>(std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count(), 0));
}

}  // namespace

std::optional<panels::PriceNoteEditorView> price_note_view_for(const App* app, uint64_t panel_id) {
  if (!app || !app->price_notes.editor || app->price_notes.editor->panel != panel_id) return std::nullopt;
  return panels::price_note_editor_view(*app->price_notes.editor);
}

void price_note_a11y_items(App& app, const DomHit& hit, std::vector<a11y::LabelItem>& out) {
  const auto cells = dom_column_cells(app, hit, settings::DomColumnKind::Note);
  if (cells.empty()) return;
  const std::optional<panels::PriceNoteEditorView> editor = price_note_view_for(&app, hit.panel.id);
  // The venue is looked up before the market store is locked, the same order the click and commit
  // paths use.
  const uint8_t venue = panel_venue_locked(app, hit.panel.id);
  auto m = app.handles.market_store->read();
  if (m.poisoned()) return;
  const core::MarketState* ms = kit::instrument_for_panel_locked(*m, venue, hit.panel.symbol);
  for (const auto& [price, r] : cells) {
    std::string text;
    // Prices are compared with a small tolerance because they are doubles. The cell being edited
    // is named by the text typed so far, not by the stored note.
    if (editor && std::fabs(editor->price - price) < 1e-9) {
      text = editor->text;
    } else if (ms) {
      if (auto it = ms->price_notes.find(core::price_key(price)); it != ms->price_notes.end()) text = it->second;
    }
    out.push_back({text.empty() ? fmt::format("Заметка {}", price) : fmt::format("Заметка {}: {}", price, text),
                   {r.x, r.y, r.w, r.h}});
  }
}

bool price_note_click_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto hit = dom_row_at_point(app, *p.os, p.x, p.y, p.window);
  if (!hit) return false;
  auto row = dom_row_index_at_point(app, *hit, p.x, p.y);
  if (!row) return false;
  auto col = dom_column_at_point(app, *hit, p.x);
  if (!col) return false;
  const core::PriceLevelRows* rows = dom_rows_shown(app.panel_caches, hit->panel.id);
  // The row index comes from the pointer while the rows come from the last shown set, so it is
  // checked against that set's size.
  if (!rows || *row >= rows->rows.size()) return false;
  const double price = rows->rows[*row].price;
  const uint64_t key = core::price_key(price);
  const uint64_t panel = hit->panel.id;
  const std::string symbol = hit->panel.symbol;
  if (*col == settings::DomColumnKind::Note) {
    // A single click is taken but only remembered; the editor opens on the second click on the
    // same panel and price.
    if (!panels::price_note_click_is_double(app.price_notes, panels::PriceNoteClick{monotonic_ms(app), panel, key}))
      return true;
    // An editor still open elsewhere is committed first, so its text is stored before the single
    // editor slot is reused.
    price_note_commit(app);
    const uint8_t venue = panel_venue_locked(app, panel);
    std::string text;
    {
      auto m = app.handles.market_store->read();
      if (!m.poisoned()) {
        if (const core::MarketState* ms = kit::instrument_for_panel_locked(*m, venue, symbol)) {
          if (auto it = ms->price_notes.find(key); it != ms->price_notes.end()) text = it->second;
        }
      }
    }
    app.price_notes.editor = panels::PriceNoteEditor{panels::price_note_editor_new(text), symbol, panel, p.window, price};
    price_log().info("price note: editor open panel={} price={}", panel, price);
    request_redraw_all_windows(app);
    return true;
  }
  if (*col == settings::DomColumnKind::Marked) {
    // A click in another column breaks the pair, so two note clicks with one in between do not
    // count as a double click.
    app.price_notes.last_click.reset();
    const uint8_t venue = panel_venue_locked(app, panel);
    panels::PriceNoteSnapshot snap;
    bool marked = false;
    {
      // The mark is toggled and the snapshot taken under one lock, so the saved set matches the
      // change. Saving follows once the lock is released.
      auto m = app.handles.market_store->write();
      if (m.poisoned()) return true;
      core::MarketState* ms = market_for(*m, venue, symbol);
      if (!ms) return true;
      marked = panels::price_note_toggle_mark(*ms, key);
      snap = panels::price_note_snapshot(*m, *ms);
    }
    price_note_save(app, symbol, snap);
    price_log().info("price note: panel={} symbol={} price={} marked={}", panel, symbol, price, marked);
    request_redraw_all_windows(app);
    return true;
  }
  app.price_notes.last_click.reset();
  return false;
}

bool price_note_key_link(App& app, const KeyContext& k) {
  if (!app.price_notes.editor || !k.event || !k.event->pressed) return false;
  // The editor belongs to the window it was opened in; keys from other windows pass by.
  if (app.price_notes.editor->window != k.window) return false;
  const KeyEvent& e = *k.event;
  if (e.named == NamedKey::Enter) {
    price_note_commit(app);
    return true;
  }
  if (e.named == NamedKey::Escape) {
    app.price_notes.editor.reset();
    price_log().info("price note: editor cancelled");
    request_redraw_all_windows(app);
    return true;
  }
  const bool ctrl = (app.modifiers & kModControl) != 0, shift = (app.modifiers & kModShift) != 0;
  auto cmd = input::text_edit_command_from_key(logical_key_of(e, ctrl), e.code, ctrl, shift);
  if (cmd && app.clipboard) {
    input::RichTextEditor& ed = app.price_notes.editor->editor;
    if (cmd->kind == input::TextEditCommand::Kind::Paste) {
      // One line: what the clipboard holds on several lines comes in with spaces.
      if (auto t = app.clipboard->read_text()) {
        std::replace(t->begin(), t->end(), '\n', ' ');
        (void)input::rich_text_paste_text(ed, *t);
      }
    } else if (cmd->kind != input::TextEditCommand::Kind::Enter) {
      (void)input::text_edit_key(ed, *cmd, nullptr, *app.clipboard);
    }
    request_redraw_all_windows(app);
  }
  // Keys that map to no editing command are taken too, so they go no further while the editor is
  // open.
  return true;
}

void price_note_commit(App& app) {
  // Emptying the slot first closes the editor whatever happens next, and a second call finds
  // nothing to commit.
  auto e = std::exchange(app.price_notes.editor, std::nullopt);
  if (!e) return;
  const std::string text = panels::price_note_editor_text(e->editor);
  const uint8_t venue = panel_venue_locked(app, e->panel);
  const uint64_t key = core::price_key(e->price);
  panels::PriceNoteSnapshot snap;
  bool changed = false;
  {
    auto m = app.handles.market_store->write();
    if (m.poisoned()) return;
    core::MarketState* ms = market_for(*m, venue, e->symbol);
    // The instrument is looked up by the symbol stored when the editor opened, so the note goes to
    // that instrument even if the panel has since been switched to another symbol.
    if (!ms) {
      price_log().warn("price note: no instrument {} for a note", e->symbol);
      request_redraw_all_windows(app);
      return;
    }
    changed = panels::price_note_store(*ms, key, text);
    snap = panels::price_note_snapshot(*m, *ms);
  }
  // The file is written only for a real change, so opening a note and pressing Enter leaves it
  // alone.
  if (changed) {
    price_note_save(app, e->symbol, snap);
    price_log().info("price note: panel={} symbol={} price={} chars={}", e->panel, e->symbol, e->price, utf8::char_count(text));
  } else {
    price_log().info("price note: panel={} price={} unchanged", e->panel, e->price);
  }
  request_redraw_all_windows(app);
}

}  // namespace korvid::ui::app
