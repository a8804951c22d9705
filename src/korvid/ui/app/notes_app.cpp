#include "korvid/ui/app/notes_app.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll_steps.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/app/trade_entry_common.h"
#include "korvid/ui/app/window_registry.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace nt = panels::notes;

namespace {

spdlog::logger& files_log() { return log::get("korvid::ui::render::app::notes_ops"); }

std::optional<model::Notebook> notebook_copy(App& app, uint64_t id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p || !p->notes) return std::nullopt;
  return *p->notes;
}

render::TextContext* text_layer(App& app) { return app.frame_text ? app.frame_text.get() : app.measure_text.get(); }

// The layout of a page at a width and font: reused while none of the three changed.
size_t layout_key(const model::RichText& doc, const nt::NotesBodyGeometry& g) {
  size_t h = std::hash<std::string_view>{}(doc.text);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto& r : doc.runs) {
    mix(r.text.size());
    mix(static_cast<size_t>(r.style.bold) | static_cast<size_t>(r.style.italic) << 1 |
        static_cast<size_t>(r.style.family) << 2 | static_cast<size_t>(std::hash<float>{}(r.style.size)) << 3);
  }
  for (const auto& p : doc.paras) mix(static_cast<size_t>(p.list) * 4 + static_cast<size_t>(p.align));
  mix(std::hash<float>{}(g.inner_w));
  mix(std::hash<float>{}(g.font));
  mix(std::hash<float>{}(g.line_height));
  return h;
}

const nt::PageLayout& page_layout(const App& app, uint64_t id, const model::RichText& doc,
                                  const nt::NotesBodyGeometry& g, render::TextContext& text) {
  NotesLayoutCache& c = app.notes_layout_cache[id];
  const size_t key = layout_key(doc, g);
  if (c.key != key || c.layout.lines.empty()) {
    c.layout = nt::rich_text_layout(doc, g.inner_w, g.font, g.line_height, nt::notes_text_measure(text));
    c.key = key;
  }
  return c.layout;
}

nt::NotesBodyGeometry geometry_of(const render::Rect& content, const model::Notebook& nb, const render::UiMetrics& m) {
  const float font = nt::notes_page_font_px(content.w, nb.nav_open, nb.zoom, m);
  return nt::notes_body_geometry(content, font, m, nb.nav_open);
}

std::string default_ticker(const model::Workspace& ws, uint64_t id) {
  for (const auto& w : ws.windows) {
    if (!w.panels.count(id)) continue;
    for (const auto& [pid, p] : w.panels)
      if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) return p.symbol;
  }
  return {};
}

// The notes panel of an OS window the keys go to.
std::optional<uint64_t> focused_in_window(App& app, uint64_t os_window) {
  if (!app.notes_focus_panel) return std::nullopt;
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  auto it = w->panels.find(*app.notes_focus_panel);
  if (it == w->panels.end() || !it->second.notes) return std::nullopt;
  return it->first;
}

// Applies `edit` to the current page of a panel under the write lock, then keeps the caret in
// view on the page as laid out afterwards. True when the page text changed.
bool edit_page(App& app, uint64_t id, const std::function<bool(input::RichTextEditor&)>& edit) {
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
    input::RichTextEditor& ed = nb.pages[std::min(nb.current, nb.pages.size() - 1)].editor;
    changed = edit(ed);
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
  app.roll_hooks.notes_write_notebook = write_hook;
  app.roll_hooks.price_notes_load = price_notes_load_hook;
  app.panel_ops.notes_delete_panel_files = notes_delete_panel_files;
  app.panel_ops.notes_save_panel_state = notes_save_panel_state;
  notes_startup_load(app);
}

void notes_startup_load(App& app) {
  auto& log = files_log();
  auto dir = nt::notes_dir(app.config_dir);
  if (!dir) return;
  nt::notes_remove_leftovers(*dir);
  if (auto pd = nt::price_notes_dir(app.config_dir)) nt::notes_remove_leftovers(*pd);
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
      app.notes_damaged[h.id] = l.kept_as->filename().string();
    }
    if (l.keep_failed) app.notes_no_write.insert(h.id);
    auto state = nt::notes_state_read(*dir, h.id);
    if (!state) log.warn("notes-files: panel {} pos load: {}", h.id, state.error().message);
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::PanelState* p = model::workspace_panel(*ws, h.id);
    if (!p || !p->notes) continue;
    if (l.notebook && !(*l.notebook == *p->notes)) {
      *p->notes = std::move(*l.notebook);
      log.info("notes-files: panel {} notebook loaded", h.id);
    }
    if (state && *state) nt::notes_state_apply(*p->notes, **state);
  }
}

// ---- saving ----

void notes_mark_dirty(App& app, uint64_t panel_id) { app.notes_pending[panel_id] = app.clock->now(); }

void notes_write_panel(App& app, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(app, id);
  if (!nb) {
    app.notes_pending.erase(id);
    return;
  }
  auto dir = nt::notes_dir(app.config_dir);
  Status st = dir ? Status{} : Status(dir.error());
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
  std::vector<uint64_t> pending;
  for (const auto& [id, at] : app.notes_pending) pending.push_back(id);
  for (uint64_t id : pending) notes_write_panel(app, id);
  std::vector<uint64_t> ids;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    ids = kit::notebook_panel_ids(ws->windows);
  }
  for (uint64_t id : ids) notes_save_panel_state(app, id);
}

void notes_save_panel_state(App& app, uint64_t id) {
  std::optional<model::Notebook> nb = notebook_copy(app, id);
  if (!nb) return;
  auto dir = nt::notes_dir(app.config_dir);
  Status st = dir ? nt::notes_state_write(*dir, id, nt::notes_state_of(*nb)) : Status(dir.error());
  if (!st) files_log().warn("notes-files: save pos panel {}: {}", id, st.error().message);
}

void notes_delete_panel_files(App& app, uint64_t id) {
  app.notes_pending.erase(id);
  app.notes_damaged.erase(id);
  app.notes_layout_cache.erase(id);
  auto dir = nt::notes_dir(app.config_dir);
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
  static const nt::PageLayout empty_layout;
  const nt::PageLayout& layout =
      g.placement == nt::NotesPlacement::TooSmall ? empty_layout : page_layout(*app, b.panel.id, page.editor.doc, g, b.text);
  std::optional<std::string> warning;
  if (auto d = app->notes_damaged.find(b.panel.id); d != app->notes_damaged.end())
    warning = fmt::format("Файл заметок повреждён, копия: {}", d->second);
  const nt::NotesPanelFrame f{nb, g, layout, app->notes_focus_panel == b.panel.id, warning, b.frame.pointer[0],
                              b.frame.pointer[1]};
  nt::notes_panel_render(f, m, b.main, b.text);
  // The navigator: the page titles in order, the current one marked.
  if (g.placement == nt::NotesPlacement::WithNavigator) {
    kit::draw_list_push_rect(b.main, g.navigator, m.header_fill);
    float y = g.navigator.y + 4;
    for (size_t i = 0; i < nb.pages.size() && y + m.row_height <= g.navigator.y + g.navigator.h; ++i) {
      std::string title = kit::note_page_title(nb.pages[i]);
      if (title.empty()) title = "—";
      if (i == nb.current) kit::draw_list_push_rect(b.main, render::Rect{g.navigator.x, y, g.navigator.w, m.row_height}, m.control_fill);
      kit::draw_text_fit(b.text, title, g.navigator.x + 6, y, m.row_height, g.navigator.w - 8, m.font_size_normal,
                         i == nb.current ? m.text_primary : m.text_secondary);
      y += m.row_height;
    }
  }
}

// ---- accessibility ----

std::vector<a11y::LabelItem> notes_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content) {
  std::vector<a11y::LabelItem> out;
  std::optional<model::Notebook> nb = notebook_copy(app, panel_id);
  if (!nb || nb->pages.empty()) return out;
  const nt::NotesBodyGeometry g = geometry_of(content, *nb, app.ui_metrics);
  if (g.placement == nt::NotesPlacement::TooSmall) return out;
  auto add = [&](std::string label, const render::Rect& r) {
    if (r.w > 0 && r.h > 0 && !label.empty()) out.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  };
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
  auto d = app.notes_damaged.find(panel_id);
  add(d != app.notes_damaged.end() ? fmt::format("Файл заметок повреждён, копия: {}", d->second)
                                   : nt::notes_caption_text(page),
      g.band);
  auto c = app.notes_layout_cache.find(panel_id);
  if (c == app.notes_layout_cache.end() || c->second.key != layout_key(page.editor.doc, g)) return out;
  const nt::PageLayout& l = c->second.layout;
  if (l.lines.empty()) return out;
  const size_t first = std::min(page.editor.scroll_line, l.lines.size() - 1);
  const std::string& text = page.editor.doc.text;
  for (size_t i = first; i < l.lines.size(); ++i) {
    const nt::LayoutLine& ln = l.lines[i];
    const float y = g.origin_y + ln.top - l.lines[first].top;
    if (y > g.text.y + g.text.h) break;
    const size_t a = model::char_to_byte_offset(text, ln.start), b = model::char_to_byte_offset(text, ln.end);
    std::string line = text.substr(a, b - a);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    const std::string mark = ln.para_first ? nt::notes_list_marker(page.editor.doc, ln.para) : std::string();
    if (!mark.empty() && !line.empty()) line = mark + " " + line;
    add(line, render::Rect{g.origin_x, y, g.inner_w, ln.height});
  }
  return out;
}

// ---- input ----

bool notes_key_link(App& app, const KeyContext& k) {
  if (!k.event || !k.event->pressed) return false;
  auto id = focused_in_window(app, k.window);
  if (!id) return false;
  const KeyEvent& e = *k.event;
  const bool ctrl = (app.modifiers & kModControl) != 0, shift = (app.modifiers & kModShift) != 0;
  if (ctrl) {
    using RK = input::RichEdit::Kind;
    const std::pair<std::string_view, RK> styles[] = {{"KeyB", RK::ToggleBold}, {"KeyI", RK::ToggleItalic}, {"KeyU", RK::ToggleUnderline}};
    for (const auto& [code, kind] : styles) {
      if (e.code != code) continue;
      input::RichEdit edit;
      edit.kind = kind;
      (void)edit_page(app, *id, [&](input::RichTextEditor& ed) { return input::rich_text_apply_edit(ed, edit); });
      return true;
    }
  }
  input::LogicalKey logical;
  logical.named = e.logical_named;
  logical.escape = e.named == NamedKey::Escape;
  if (e.named == NamedKey::Enter) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Enter, 0};
  if (e.named == NamedKey::Backspace) logical.named = settings::HotkeyNamedKey{settings::NamedKeyKind::Backspace, 0};
  logical.text = !e.typed.empty() ? e.typed : e.named == NamedKey::None ? e.logical : std::string();
  if (!logical.text.empty() && !ctrl) logical.named.reset();  // a typed character is text
  auto cmd = input::text_edit_command_from_key(logical, e.code, ctrl, shift);
  if (!cmd) return logical.escape ? false : true;  // a page takes every other key while focused
  if (!app.clipboard) return true;
  (void)edit_page(app, *id, [&](input::RichTextEditor& ed) {
    return input::text_edit_key(ed, *cmd, &app.notes_rich_clipboard, *app.clipboard);
  });
  return true;
}

bool notes_press_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto hit = panel_leaf_at(app, *p.os, p.window, p.x, p.y);
  if (!hit || hit->panel.kind != model::PanelKind::Notes || !hit->panel.notes) return false;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  if (!content.contains(p.x, p.y)) return false;
  const uint64_t id = hit->panel.id;
  app.notes_focus_panel = id;
  const nt::NotesBodyGeometry g = geometry_of(content, *hit->panel.notes, app.ui_metrics);
  if (g.placement == nt::NotesPlacement::TooSmall) return true;
  if (g.toolbar.contains(p.x, p.y)) {
    const auto buttons = nt::notes_toolbar_buttons(g.toolbar);
    const nt::PlacedToolButton* b = nt::notes_tool_at(buttons, p.x, p.y);
    if (!b) return true;
    input::RichEdit edit;
    using RK = input::RichEdit::Kind;
    switch (b->kind) {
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
      default: return true;  // the font, size and colour menus open nothing yet
    }
    (void)edit_page(app, id, [&](input::RichTextEditor& ed) { return input::rich_text_apply_edit(ed, edit); });
    return true;
  }
  if (g.text.contains(p.x, p.y)) {
    render::TextContext* text = text_layer(app);
    if (!text) return true;
    (void)edit_page(app, id, [&](input::RichTextEditor& ed) {
      const nt::PageLayout& l = page_layout(app, id, ed.doc, g, *text);
      const size_t first = std::min(ed.scroll_line, l.lines.empty() ? 0 : l.lines.size() - 1);
      const float base = l.lines.empty() ? 0 : l.lines[first].top;
      const size_t at = nt::layout_char_at(l, ed.doc, p.x - g.origin_x, p.y - g.origin_y + base, nt::notes_text_measure(*text));
      ed.selecting = false;
      ed.pending = false;
      ed.caret = std::min(at, input::rich_text_length(ed));
      ++ed.marks_reset;
      return false;
    });
  }
  return true;
}

}  // namespace korvid::ui::app
