/*
 * Runs the dialog that adds an indicator, a column or a clock exchange, with one ColumnsAddRoom
 * holding the state of the open window. Opening stores the dialog panel, the target, the mode and
 * the kind; a click then stores a selected row, and apply_columns_add turns that row into a change
 * of the target panel or of the clock settings. The press, key and wheel handlers first check that
 * the event's window shows this room's panel, and return false when it does not. An empty
 * room.columns_add means there is no dialog to act on, so closing clears it.
 */
#include "korvid/ui/dialogs/columns_add/room.h"

#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/columns_add/draw.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::columns_add {

namespace {

spdlog::logger& columns_add_log() { return log::get("korvid::ui::render::app::columns_add"); }

// The kind is checked before the cast, so a number the dialog does not serve is logged as "Other"
// rather than cast to a PanelKind.
std::string_view kind_type_name(uint8_t kind) {
  return columns_add_serves(kind) ? model::panel_kind_log_name(static_cast<model::PanelKind>(kind)) : "Other";
}

// The dialog's OS window when its panel is the one this window shows.
bool columns_add_in_window(UiContext& ui, const ColumnsAddRoom& room, uint64_t os_window) {
  // A true result also means room.columns_add is set, which is why the handlers dereference it
  // after this call without testing it again.
  if (!room.columns_add) return false;
  auto p = ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::Columns);
  return p && *p == room.columns_add->panel;
}

// Searches the panels of every window, since the caller knows the dialog's panel id but not which
// entry of the workspace holds it. On a poisoned lock the kind stays as it was and the dialog
// still opens.
void set_dialog_target_kind(UiContext& ui, uint64_t dialog_panel, uint8_t kind) {
  auto ws = ui.shared_handles().workspace->write();
  if (ws.poisoned()) return;
  for (auto& w : ws->windows)
    if (auto p = w.panels.find(dialog_panel); p != w.panels.end()) p->second.target_kind = static_cast<model::PanelKind>(kind);
}

// Counts the rows of the current state afresh, so hit testing and scrolling work with the same
// list that columns_add_rows gives the other functions.
size_t columns_add_count(const ColumnsAddRoom& room) {
  return room.columns_add ? columns_add_rows(*room.columns_add).size() : 0;
}

}  // namespace

// Keeps to one dialog: when the window found is the one this room tracks, it is retargeted,
// renamed and raised, and otherwise a new window is added. A found window whose panel differs from
// the room's state does not count as ours.
void open_columns_add_dialog(UiContext& ui, ColumnsAddRoom& room, ColumnsAddMode mode, uint8_t kind,
                             std::optional<uint64_t> target) {
  const std::string_view word = columns_add_log_word(mode);
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::Columns, columns_add_log(), {});
      found && room.columns_add && room.columns_add->panel == found->second) {
    // The open dialog now serves the panel that asked: its "Добавить" must change that one.
    const uint64_t panel = room.columns_add->panel;
    set_dialog_target_kind(ui, panel, kind);
    // The whole state is replaced and only the panel id is kept, so a row selected for the earlier
    // target cannot be applied to the new one.
    room.columns_add = ColumnsAddState{panel, target, std::nullopt, 0, mode, kind};
    ui.dialog_windows().dialog_window_rename(found->first, columns_add_title(mode, kind));
    columns_add_log().info("{} add: window focused type={} source={}", word, kind_type_name(kind),
                           target ? std::to_string(*target) : std::string("none"));
    ui.dialog_windows().dialog_window_raise(found->first);
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add(columns_add_title(mode, kind), model::PanelKind::Columns, columns_add_log(),
                                 "columns add: not opened: workspace lock poisoned");
  // Without an id no window was added, so the room's state is left untouched.
  if (!id) return;
  set_dialog_target_kind(ui, *id, kind);
  // The state is set only once the panel id is known, because the handlers and the body match the
  // window to the room by that id.
  room.columns_add = ColumnsAddState{*id, target, std::nullopt, 0, mode, kind};
  columns_add_log().info("{} add: window opened type={} source={}", word, kind_type_name(kind),
                         target ? std::to_string(*target) : std::string("none"));
  ui.redraw_all();
}

// Maps the target's kind to a mode and a kind number: a chart gives Indicators with 2, a tape
// Columns with 1, a DOM Columns with 0. A target of 0, a panel that is not found and any other
// kind end in the clock's exchanges, with no target stored.
void open_columns_add_for_panel(UiContext& ui, ColumnsAddRoom& room, uint64_t target) {
  std::optional<model::PanelKind> kind;
  if (target != 0)
    if (auto p = trade_entry::panel_copy(ui, target)) kind = p->kind;
  using K = model::PanelKind;
  if (kind == K::Chart) return open_columns_add_dialog(ui, room, ColumnsAddMode::Indicators, 2, target);
  if (kind == K::Tape) return open_columns_add_dialog(ui, room, ColumnsAddMode::Columns, 1, target);
  if (kind == K::Dom) return open_columns_add_dialog(ui, room, ColumnsAddMode::Columns, 0, target);
  open_columns_add_dialog(ui, room, ColumnsAddMode::Exchanges, kClockKind, std::nullopt);
}

// Returns true only when something changed. The click handler relies on that to decide whether to
// close, so a refused row leaves the dialog open.
bool apply_columns_add(UiContext& ui, ColumnsAddRoom& room) {
  if (!room.columns_add || !room.columns_add->selected) return false;
  const ColumnsAddState& st = *room.columns_add;
  const auto rows = columns_add_rows(st);
  // The selection is an index stored earlier while the rows are rebuilt here, so it must be
  // checked against the present list: index 5 of a 5-row list is refused.
  if (*st.selected >= rows.size()) return false;
  if (st.mode != ColumnsAddMode::Exchanges) {
    // A row with a nonzero flag is refused here as well as in the click handler, so a row whose
    // flag changed after it was selected is not applied.
    if (!st.target || rows[*st.selected].flag != 0) return false;
    // The callback must be set before this point: calling an empty std::function throws.
    const bool added = room.add_catalog_entry(*st.target, columns_add_catalog(st), rows[*st.selected].id);
    columns_add_log().info("{} add: {} added={}", columns_add_log_word(st.mode), rows[*st.selected].id, added);
    return added;
  }
  const auto e = columns_add_exchange(rows[*st.selected].id);
  if (!e || rows[*st.selected].flag != 0) return false;
  bool changed = false;
  {
    // The write lock lives only in this block and is released before save_settings and the redraw
    // run.
    auto s = ui.shared_handles().settings->write();
    if (s.poisoned()) return false;
    changed = clock_exchange_toggle(s->clock.exchanges, *e);
  }
  if (!changed) return false;
  // A failed save is only logged. The toggle stays in the settings in memory, and the function
  // still returns true.
  if (Status saved = ui.save_settings(); !saved)
    columns_add_log().warn("clock exchanges save: {}", saved.error().message);
  log::get("korvid::ui::render::app::clock_timer_ops")
      .info("clock-exchanges: {} toggled", panels::common::exchange_info(*e).code);
  ui.redraw_all();
  return true;
}

void close_columns_add_dialog(UiContext& ui, ColumnsAddRoom& room) {
  if (!room.columns_add) return;
  // The id is copied out because the reset on the next line destroys the state it comes from.
  const uint64_t panel = room.columns_add->panel;
  room.columns_add.reset();
  auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::Columns, columns_add_log(), {});
  // The window is closed only if it still shows the panel this room opened; another Columns window
  // is left alone.
  if (found && found->second == panel) ui.close_panel(panel, found->first);
  ui.redraw_all();
}

// Requiring the panel id to match keeps a Columns panel that this room did not open from being
// drawn with this room's state.
bool columns_add_body(const kit::PanelBody& b, const ColumnsAddRoom& room) {
  if (!b.frame.ui_metrics || !b.frame.settings || !room.columns_add || room.columns_add->panel != b.panel.id)
    return false;
  columns_add_render(*room.columns_add, b.frame.settings->clock, b.content, *b.frame.ui_metrics, b.frame.pointer[0],
                     b.frame.pointer[1], b.main, b.text);
  return true;
}

// Tests the press against the panel's present rectangle and row count, then acts on the hit. A
// press outside the dialog returns false without a redraw, so it counts as unhandled.
bool columns_add_click_link(UiContext& ui, ColumnsAddRoom& room, const kit::PressContext& p) {
  if (!p.os || !columns_add_in_window(ui, room, p.window)) return false;
  auto rect = ui.panel_rect_in(*p.os, p.window, room.columns_add->panel);
  if (!rect) return false;
  const ColumnsAddHit hit = columns_add_hit(*room.columns_add, *rect, columns_add_count(room), p.x, p.y);
  // Logged before the switch, since Add and Cancel may clear the state that the mode is read from.
  columns_add_log().info("{} add: click hit={}", columns_add_log_word(room.columns_add->mode), hit_text(hit));
  switch (hit.kind) {
    case HitKind::SelectEntry: {
      const auto rows = columns_add_rows(*room.columns_add);
      // Selecting only marks the row; the change is made by Add or Enter. A press on a flagged row
      // keeps the earlier selection but is still consumed.
      if (hit.index < rows.size() && rows[hit.index].flag == 0) room.columns_add->selected = hit.index;
      break;
    }
    case HitKind::Add:
      // The exchanges stay open so that more can be toggled.
      if (apply_columns_add(ui, room) && room.columns_add && room.columns_add->mode != ColumnsAddMode::Exchanges)
        close_columns_add_dialog(ui, room);
      break;
    case HitKind::Cancel: close_columns_add_dialog(ui, room); break;
    case HitKind::Inside: break;
    case HitKind::Outside: return false;
  }
  ui.redraw_all();
  return true;
}

bool columns_add_key_link(UiContext& ui, ColumnsAddRoom& room, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed || !columns_add_in_window(ui, room, k.window)) return false;
  if (k.event->named == kit::NamedKey::Escape) {
    close_columns_add_dialog(ui, room);
    return true;
  }
  // Enter with no selection, or with a row that cannot be applied, falls through to false, so the
  // key counts as unhandled and the dialog stays open.
  if (k.event->named == kit::NamedKey::Enter && apply_columns_add(ui, room)) {
    close_columns_add_dialog(ui, room);
    return true;
  }
  return false;
}

bool columns_add_wheel_link(UiContext& ui, ColumnsAddRoom& room, float steps, render::OsWindow& os,
                            uint64_t os_window) {
  if (!columns_add_in_window(ui, room, os_window)) return false;
  auto rect = ui.panel_rect_in(os, os_window, room.columns_add->panel);
  // The window is already known to show this dialog, so the wheel event is consumed even when the
  // panel has no rectangle to scroll in.
  if (!rect) return true;
  const size_t visible = columns_add_layout(*rect).visible, count = columns_add_count(room);
  // Zero steps are consumed too, without a scroll, a log line or a redraw.
  if (steps == 0) return true;
  const size_t old = columns_add_wheel_step(*room.columns_add, steps, count, visible);
  columns_add_log().info("columns-add wheel: lines={} step={} len={} visible={} scroll={}", steps, steps > 0 ? -3 : 3,
                         count, visible, old);
  ui.redraw(os_window);
  return true;
}

}  // namespace korvid::ui::dialogs::columns_add
