/*
 * Runs the dialog that adds indicators to a chart or columns to a tape or DOM, or toggles the
 * clock's exchanges. Opening adds a dialog window and stores one state per App; the input links
 * work only in the window showing the panel that state names. The row list is rebuilt from the
 * state whenever it is needed, so a stored selection is checked against it before use. Applying
 * either changes the target panel or writes the clock settings, and the caller decides whether the
 * dialog then closes.
 */
#include "korvid/ui/app/columns_add_ops.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/panel_settings_app.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dialogs/columns_add/draw.h"
#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

// Creates the state on first use, even through a const App, so the body can call it while
// painting.
InfoRoomStates& info_room_states(const App& app) {
  if (!app.info_rooms_state) app.info_rooms_state = std::make_shared<InfoRoomStates>();
  return *app.info_rooms_state;
}

namespace {
InfoRoomStates& rooms(const App& app) { return info_room_states(app); }
}  // namespace

}  // namespace korvid::ui::app

// ---- the columns-add dialog ----

namespace korvid::ui::app {

using namespace trade_entry;

namespace ca = dialogs::columns_add;

namespace {

spdlog::logger& columns_add_log() { return log::get("korvid::ui::render::app::columns_add"); }

// Gives the type name for the log. The order must match the numbers open_columns_add_for_panel
// passes: 0 is Dom, 1 Tape, 2 Chart. Numbers past the table, such as 7, give "Other".
std::string_view kind_type_name(uint8_t kind) {
  static constexpr std::string_view kNames[] = {"Dom", "Tape", "Chart", "Heatmap", "BubbleDom", "Trading", "Clock"};
  return kind < std::size(kNames) ? kNames[kind] : "Other";
}

// The dialog's OS window when its panel is the one this window shows.
bool columns_add_in_window(App& app, uint64_t os_window) {
  if (!rooms(app).columns_add) return false;
  auto p = dialog_panel_in_window(app, os_window, model::PanelKind::Columns);
  return p && *p == rooms(app).columns_add->panel;
}

size_t columns_add_count(const App& app) { return rooms(app).columns_add ? ca::columns_add_rows(*rooms(app).columns_add).size() : 0; }

}  // namespace

// A dialog that is already open is only raised: the new mode, kind and target are dropped. To
// switch from a chart to a tape, the dialog has to be closed first.
void open_columns_add_dialog(App& app, ca::ColumnsAddMode mode, uint8_t kind, std::optional<uint64_t> target) {
  const std::string_view word = ca::columns_add_log_word(mode);
  // The window counts as open only if the state names the same panel; otherwise a new dialog is
  // added and the state replaced.
  if (auto found = dialog_window_find(app, model::PanelKind::Columns, columns_add_log(), {});
      found && rooms(app).columns_add && rooms(app).columns_add->panel == found->second) {
    columns_add_log().info("{} add: window focused type={}", word, kind_type_name(kind));
    dialog_window_raise(app, found->first);
    return;
  }
  auto id = dialog_window_add(app, ca::columns_add_title(mode, kind), model::PanelKind::Columns, columns_add_log(),
                              "columns add: not opened: workspace lock poisoned");
  if (!id) return;
  {
    // A second lock, taken after the panel was added. If it is poisoned the dialog still opens,
    // only without a target kind on its panel.
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        if (auto p = w.panels.find(*id); p != w.panels.end())
          p->second.target_kind = static_cast<model::PanelKind>(kind);
  }
  // Replaces the whole state, so no selection or scroll position carries over from an earlier
  // dialog.
  rooms(app).columns_add = ca::ColumnsAddState{*id, target, std::nullopt, 0, mode, kind};
  columns_add_log().info("{} add: window opened type={} source={}", word, kind_type_name(kind),
                         target ? std::to_string(*target) : std::string("none"));
  request_redraw_all_windows(app);
}

// Id 0, a panel that cannot be copied and any other kind of panel all end at the clock's
// exchanges: an empty kind equals none of the three tested.
void open_columns_add_for_panel(App& app, uint64_t target) {
  std::optional<model::PanelKind> kind;
  if (target != 0)
    if (auto p = panel_copy(app, target)) kind = p->kind;
  using K = model::PanelKind;
  if (kind == K::Chart) return open_columns_add_dialog(app, ca::ColumnsAddMode::Indicators, 2, target);
  if (kind == K::Tape) return open_columns_add_dialog(app, ca::ColumnsAddMode::Columns, 1, target);
  if (kind == K::Dom) return open_columns_add_dialog(app, ca::ColumnsAddMode::Columns, 0, target);
  open_columns_add_dialog(app, ca::ColumnsAddMode::Exchanges, ca::kClockKind, std::nullopt);
}

// Returns true only when something really changed, which the callers use to decide on closing. A
// missing or outdated selection, a flagged row and a poisoned lock all return false.
bool apply_columns_add(App& app) {
  if (!rooms(app).columns_add || !rooms(app).columns_add->selected) return false;
  const ca::ColumnsAddState& st = *rooms(app).columns_add;
  const auto rows = ca::columns_add_rows(st);
  if (*st.selected >= rows.size()) return false;
  if (st.mode != ca::ColumnsAddMode::Exchanges) {
    // Indicators and columns need a target panel. A row with a nonzero flag cannot be added, the
    // same rule the click handler applies to selecting.
    if (!st.target || rows[*st.selected].flag != 0) return false;
    const bool added = panel_add_from_catalog(app, *st.target, ca::columns_add_catalog(st), rows[*st.selected].id);
    columns_add_log().info("{} add: {} added={}", ca::columns_add_log_word(st.mode), rows[*st.selected].id, added);
    return added;
  }
  const auto e = ca::columns_add_exchange(rows[*st.selected].id);
  if (!e || rows[*st.selected].flag != 0) return false;
  bool changed = false;
  {
    // The lock covers only the toggle and is released before the settings are saved.
    auto s = app.handles.settings->write();
    if (s.poisoned()) return false;
    changed = ca::clock_exchange_toggle(s->clock.exchanges, *e);
  }
  if (!changed) return false;
  // The toggle already holds in memory, so a failed save is logged and the call still returns
  // true.
  if (Status saved = save_settings_now(app); !saved)
    columns_add_log().warn("clock exchanges save: {}", saved.error().message);
  log::get("korvid::ui::render::app::clock_timer_ops").info("clock-exchanges: {} toggled", panels::clock::exchange_info(*e).code);
  request_redraw_all_windows(app);
  return true;
}

void close_columns_add_dialog(App& app) {
  if (!rooms(app).columns_add) return;
  // Copied first, because the reset on the next line destroys the state that holds it.
  const uint64_t panel = rooms(app).columns_add->panel;
  rooms(app).columns_add.reset();
  auto found = dialog_window_find(app, model::PanelKind::Columns, columns_add_log(), {});
  // The window is closed only if it still shows this dialog's panel; the state is gone in either
  // case.
  if (found && found->second == panel) close_panel(app, panel, found->first);
  request_redraw_all_windows(app);
}

void columns_add_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  // Draws only when the frame carries metrics and settings and the state belongs to this panel;
  // otherwise the placeholder is shown.
  if (!app || !b.frame.ui_metrics || !b.frame.settings || !rooms(*app).columns_add || rooms(*app).columns_add->panel != b.panel.id)
    return panel_placeholder_body(b);
  ca::columns_add_render(*rooms(*app).columns_add, b.frame.settings->clock, b.content, *b.frame.ui_metrics, b.frame.pointer[0],
                         b.frame.pointer[1], b.main, b.text);
}

bool columns_add_click_link(App& app, const PressContext& p) {
  if (!p.os || !columns_add_in_window(app, p.window)) return false;
  auto rect = panel_rect_in_window(app, *p.os, p.window, rooms(app).columns_add->panel);
  if (!rect) return false;
  const ca::ColumnsAddHit hit = ca::columns_add_hit(*rooms(app).columns_add, *rect, columns_add_count(app), p.x, p.y);
  columns_add_log().info("{} add: click hit={}", ca::columns_add_log_word(rooms(app).columns_add->mode), ca::hit_text(hit));
  switch (hit.kind) {
    case ca::HitKind::SelectEntry: {
      const auto rows = ca::columns_add_rows(*rooms(app).columns_add);
      // A press on a flagged row keeps the old selection, but is still consumed.
      if (hit.index < rows.size() && rows[hit.index].flag == 0) rooms(app).columns_add->selected = hit.index;
      break;
    }
    case ca::HitKind::Add:
      // The exchanges stay open so that more can be toggled.
      if (apply_columns_add(app) && rooms(app).columns_add && rooms(app).columns_add->mode != ca::ColumnsAddMode::Exchanges)
        close_columns_add_dialog(app);
      break;
    case ca::HitKind::Cancel: close_columns_add_dialog(app); break;
    case ca::HitKind::Inside: break;
    // A press outside is not consumed and causes no redraw.
    case ca::HitKind::Outside: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool columns_add_key_link(App& app, const kit::KeyContext& k) {
  if (!k.event || !k.event->pressed || !columns_add_in_window(app, k.window)) return false;
  if (k.event->named == kit::NamedKey::Escape) {
    close_columns_add_dialog(app);
    return true;
  }
  // Unlike the Add button, Enter also closes the dialog in Exchanges mode. If nothing was applied,
  // the key is not consumed and the dialog stays.
  if (k.event->named == kit::NamedKey::Enter && apply_columns_add(app)) {
    close_columns_add_dialog(app);
    return true;
  }
  return false;
}

bool columns_add_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  if (!columns_add_in_window(app, os_window)) return false;
  auto rect = panel_rect_in_window(app, os, os_window, rooms(app).columns_add->panel);
  // Inside the dialog's window the wheel is consumed even when there is no rectangle or no
  // movement.
  if (!rect) return true;
  const size_t visible = ca::columns_add_layout(*rect).visible, count = columns_add_count(app);
  if (steps == 0) return true;
  // The step gets both the total and the visible row count. The log shows the direction: one step
  // up is written as step=-3, one down as step=3.
  const size_t old = ca::columns_add_wheel_step(*rooms(app).columns_add, steps, count, visible);
  columns_add_log().info("columns-add wheel: lines={} step={} len={} visible={} scroll={}", steps, steps > 0 ? -3 : 3,
                         count, visible, old);
  request_redraw(app, os_window);
  return true;
}

}  // namespace korvid::ui::app
