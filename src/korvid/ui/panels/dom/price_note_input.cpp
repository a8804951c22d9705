/*
 * Routes presses and keys in a window to the note editor and the price marks, and saves what they
 * change. A press is resolved to a row, price and column of the drawn ladder; a note cell leads to
 * the editor and a marked cell changes the mark at once. While an editor is open it takes the key
 * presses of its window until a commit or a cancel. Both kinds of change edit the market and take
 * the symbol's snapshot under one write lock, then call save after the lock is gone.
 */
#include "korvid/ui/panels/dom/price_note_input.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/panels/common/edit_key.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::dom {

using kit::KeyEvent;
using kit::NamedKey;

namespace {

spdlog::logger& price_log() { return log::get("korvid::ui::render::app::price_notes"); }

core::MarketState* market_for(core::MarketStore& s, uint8_t venue, const std::string& symbol) {
  // 255 stands for no particular venue, so the market is resolved by symbol alone. The store
  // itself comes in non-const, and the cast only drops the const of the returned pointer.
  if (venue == 255) return const_cast<core::MarketState*>(core::market_store_resolve(s, symbol));
  return core::market_store_find(s, static_cast<core::MarketSource>(venue), symbol);
}

uint64_t monotonic_ms(UiContext& ui) {
  const auto d = ui.time_source().now().time_since_epoch();
  // A negative reading becomes 0 before the cast, which would otherwise turn it into a huge
  // unsigned time.
  return static_cast<uint64_t>(std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count(), 0));
}

uint8_t account_venue_of(UiContext& ui, uint64_t panel_id) {
  kit::UiHandles& h = ui.shared_handles();
  return kit::panel_account_venue_locked(*h.settings, *h.workspace, panel_id);
}

}  // namespace

std::optional<PriceNoteEditorView> price_note_view_for(const PriceNoteState& st, uint64_t panel_id) {
  if (!st.editor || st.editor->panel != panel_id) return std::nullopt;
  return price_note_editor_view(*st.editor);
}

void price_note_a11y_items(UiContext& ui, DomViews& views, const PriceNoteState& st, const DomHit& hit, std::vector<a11y::LabelItem>& out) {
  const auto cells = dom_column_cells(ui, views, hit, settings::DomColumnKind::Note);
  if (cells.empty()) return;
  const std::optional<PriceNoteEditorView> editor = price_note_view_for(st, hit.panel.id);
  // The venue is looked up before the market store is locked, as in the other handlers here.
  const uint8_t venue = account_venue_of(ui, hit.panel.id);
  auto m = ui.shared_handles().market_store->read();
  if (m.poisoned()) return;
  const core::MarketState* ms = kit::instrument_for_panel_locked(*m, venue, hit.panel.symbol);
  for (const auto& [price, r] : cells) {
    std::string text;
    // Prices are doubles, so the editor's row is matched with a small tolerance. On that row the
    // typed text replaces the stored note, even when it is empty.
    if (editor && std::fabs(editor->price - price) < 1e-9) {
      text = editor->text;
    } else if (ms) {
      if (auto it = ms->price_notes.find(core::price_key(price)); it != ms->price_notes.end()) text = it->second;
    }
    out.push_back({text.empty() ? fmt::format("Заметка {}", price) : fmt::format("Заметка {}: {}", price, text),
                   {r.x, r.y, r.w, r.h}});
  }
}

bool price_note_click_link(UiContext& ui, DomViews& views, PriceNoteState& st, const PressContext& p) {
  auto hit = dom_hit_under(ui, p.panel, p.window, p.y);
  if (!hit) return false;
  auto row = dom_row_index_at_point(ui, views, *hit, p.x, p.y);
  if (!row) return false;
  auto col = dom_column_at_point(ui, views, *hit, p.x);
  if (!col) return false;
  const core::PriceLevelRows* rows = dom_rows_drawn(views, hit->panel.id);
  // The row index and the row list come from separate calls, so the index is checked against this
  // list before use.
  if (!rows || *row >= rows->rows.size()) return false;
  const double price = rows->rows[*row].price;
  const uint64_t key = core::price_key(price);
  const uint64_t panel = hit->panel.id;
  const std::string symbol = hit->panel.symbol;
  if (*col == settings::DomColumnKind::Note) {
    // A single press on a note cell is consumed too; it only arms the double click.
    if (!price_note_click_is_double(st, PriceNoteClick{monotonic_ms(ui), panel, key}))
      return true;
    // Any editor already open is stored first, so its text isn't lost when st.editor is replaced.
    // It has to run before the read below: commit takes the write lock itself, and reopening the
    // same price must show the text just stored.
    price_note_commit(ui, st);
    const uint8_t venue = account_venue_of(ui, panel);
    std::string text;
    {
      auto m = ui.shared_handles().market_store->read();
      if (!m.poisoned()) {
        if (const core::MarketState* ms = kit::instrument_for_panel_locked(*m, venue, symbol)) {
          if (auto it = ms->price_notes.find(key); it != ms->price_notes.end()) text = it->second;
        }
      }
    }
    st.editor = PriceNoteEditor{price_note_editor_new(text), symbol, panel, p.window, price};
    price_log().info("price note: editor open panel={} price={}", panel, price);
    ui.redraw_all();
    return true;
  }
  if (*col == settings::DomColumnKind::Marked) {
    // A press on another column breaks the pair, so note, mark, note in quick succession doesn't
    // open the editor.
    st.last_click.reset();
    const uint8_t venue = account_venue_of(ui, panel);
    PriceNoteSnapshot snap;
    bool marked = false;
    {
      // The toggle and the snapshot share one lock, so what is saved matches the change. The block
      // ends before save, which keeps the file write from holding up the market store.
      auto m = ui.shared_handles().market_store->write();
      if (m.poisoned()) return true;
      core::MarketState* ms = market_for(*m, venue, symbol);
      if (!ms) return true;
      marked = price_note_toggle_mark(*ms, key);
      snap = price_note_snapshot(*m, *ms);
    }
    st.save(symbol, snap);
    price_log().info("price note: panel={} symbol={} price={} marked={}", panel, symbol, price, marked);
    ui.redraw_all();
    return true;
  }
  // Other columns are left to whoever handles the press next.
  st.last_click.reset();
  return false;
}

bool price_note_key_link(UiContext& ui, PriceNoteState& st, const KeyContext& k) {
  // Key releases pass through even while the editor is open.
  if (!st.editor || !k.event || !k.event->pressed) return false;
  if (st.editor->window != k.window) return false;
  const KeyEvent& e = *k.event;
  if (e.named == NamedKey::Enter) {
    price_note_commit(ui, st);
    return true;
  }
  if (e.named == NamedKey::Escape) {
    // Only the typed text is dropped; the stored note was never touched.
    st.editor.reset();
    price_log().info("price note: editor cancelled");
    ui.redraw_all();
    return true;
  }
  const bool ctrl = (ui.held_modifiers() & kit::kModControl) != 0, shift = (ui.held_modifiers() & kit::kModShift) != 0;
  auto cmd = input::text_edit_command_from_key(common::editor_logical_key(e, ui.held_modifiers()), e.code, ctrl, shift);
  // Paste goes straight to the document. An Enter command that arrives by another key than the
  // named one is swallowed, since the note has one line.
  if (cmd) {
    input::RichTextEditor& ed = st.editor->editor;
    if (cmd->kind == input::TextEditCommand::Kind::Paste) {
      // One line: the paste's line breaks come in as spaces (the editor's own cleaning).
      if (auto t = ui.text_clipboard().read_text()) (void)input::rich_text_paste_text(ed.doc, ed, *t);
    } else if (cmd->kind != input::TextEditCommand::Kind::Enter) {
      (void)input::text_edit_key(ed.doc, ed, *cmd, nullptr, ui.text_clipboard());
    }
    ui.redraw_all();
  }
  // Keys that map to no command are consumed as well, so typing in a note doesn't set off other
  // key handlers of the window.
  return true;
}

void price_note_commit(UiContext& ui, PriceNoteState& st) {
  // The editor is taken out of the state first, so it is closed on every path below, and a second
  // commit finds nothing to do.
  auto e = std::exchange(st.editor, std::nullopt);
  if (!e) return;
  const std::string text = price_note_editor_text(e->editor);
  const uint8_t venue = account_venue_of(ui, e->panel);
  const uint64_t key = core::price_key(e->price);
  PriceNoteSnapshot snap;
  bool changed = false;
  {
    auto m = ui.shared_handles().market_store->write();
    if (m.poisoned()) return;
    core::MarketState* ms = market_for(*m, venue, e->symbol);
    if (!ms) {
      price_log().warn("price note: no instrument {} for a note", e->symbol);
      ui.redraw_all();
      return;
    }
    changed = price_note_store(*ms, key, text);
    snap = price_note_snapshot(*m, *ms);
  }
  // Closing an editor without a change skips the file write.
  if (changed) {
    st.save(e->symbol, snap);
    price_log().info("price note: panel={} symbol={} price={} chars={}", e->panel, e->symbol, e->price, utf8::char_count(text));
  } else {
    price_log().info("price note: panel={} price={} unchanged", e->panel, e->price);
  }
  ui.redraw_all();
}

}  // namespace korvid::ui::panels::dom
