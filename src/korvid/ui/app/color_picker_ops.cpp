/*
 * Runs a single colour picker whose state lives in the dialog rooms of App, next to the App field
 * that records its dialog. Opening finds a starting colour and points the state at a target;
 * presses, keys and drags then edit that state. Applying sends the colour to the theme, a panel's
 * record or the owning room, depending on the target, and ends by closing the picker. Locks are
 * taken in short blocks, so saving, redrawing and window changes run after they are released.
 */
#include "korvid/ui/app/color_picker_ops.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/dialogs/color_picker/targets.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {
namespace {

namespace cp = dialogs::color_picker;

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::color_picker_ops"); }

// The picker's OS window when it shows the picker's panel.
std::optional<uint64_t> picker_window(App& app) {
  // A window showing another panel than the state names counts as none, so close_color_picker
  // cannot close a panel that is not the picker's.
  auto found = dialog_window_find(app, model::PanelKind::ColorPicker, ops_log(), {});
  if (!found || !dialog_rooms(app).color_picker.open() || found->second != dialog_rooms(app).color_picker.panel) return std::nullopt;
  return found->first;
}

bool picker_in_window(App& app, uint64_t os_window) {
  if (!dialog_rooms(app).color_picker.open()) return false;
  auto p = dialog_panel_in_window(app, os_window, model::PanelKind::ColorPicker);
  return p && *p == dialog_rooms(app).color_picker.panel;
}

// Edits a copy: the record is read under both read locks, changed with no lock held, then stored
// under the workspace write lock.
void apply_to_panel(App& app, const kit::ColorTarget& t, uint32_t color) {
  const uint64_t id = dialog_rooms(app).color_picker.target_panel;
  std::optional<cp::PanelColorRecord> record;
  {
    auto ws = app.handles.workspace->read();
    auto st = app.handles.settings->read();
    if (ws.poisoned() || st.poisoned()) return;
    if (const model::PanelState* p = model::workspace_panel(*ws, id)) record = cp::color_picker_target_settings(*p, *st);
  }
  if (!record || !cp::color_target_write(*record, t, color)) return;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return;
  // Looked up again, because the pointer from the read block is not valid once its lock is
  // released and the panel may have gone since.
  if (model::PanelState* p = model::workspace_panel(*ws, id)) cp::color_record_store(*p, *record);
}

void apply_theme_color(App& app, uint8_t slot, uint32_t color) {
  const std::string_view label = cp::theme_slot_label(slot);
  {
    // The write lock ends with this block, before the metrics refresh and the save.
    auto st = app.handles.settings->write();
    if (st.poisoned()) {
      ops_log().warn("theme color {} not applied: settings lock poisoned", label);
      return;
    }
    cp::set_theme_color(st->theme, slot, color);
  }
  refresh_ui_metrics(app);
  request_redraw_all_windows(app);
  // A failed save is only logged; the colour stays applied in memory.
  if (Status s = save_settings_now(app); !s)
    ops_log().warn("save_settings_now after theme color {}: {}", label, s.error().message);
}

}  // namespace

// Reuses the window when one exists and the state is open, otherwise adds a new one. Either way
// the target and starting colour are replaced by the new ones, so unsaved edits for the previous
// target are lost.
bool open_color_picker(App& app, std::optional<uint64_t> panel, kit::ColorTarget target, uint32_t initial) {
  cp::ColorPickerState& s = dialog_rooms(app).color_picker;
  const cp::PickerTarget kind = panel ? cp::PickerTarget::Panel : cp::PickerTarget::Global;
  if (auto found = dialog_window_find(app, model::PanelKind::ColorPicker, ops_log(), {}); found && s.open()) {
    // A theme colour has no panel and passes 0; the Global kind keeps apply_picked_color from
    // using that as a panel id.
    cp::picker_retarget(s, kind, panel.value_or(0), target, initial);
    s.panel = found->second;
    dialog_window_raise(app, found->first);
    return true;
  }
  auto id = dialog_window_add(app, "Цвет", model::PanelKind::ColorPicker, ops_log(),
                              "colour picker not opened: workspace lock poisoned");
  if (!id) return false;
  // Reset only once the window exists, so a failed add leaves the old state alone. The panel and
  // target must be set after the reset, which would wipe them.
  s = cp::ColorPickerState{};
  s.panel = *id;
  cp::picker_retarget(s, kind, panel.value_or(0), target, initial);
  app.color_picker = DialogState{*id, std::nullopt};
  request_redraw_all_windows(app);
  return true;
}

bool open_color_picker_for_setting(App& app, uint64_t panel, kit::ColorTarget target) {
  std::optional<uint32_t> color;
  std::optional<settings::IndicatorKind> indicator;
  {
    // Everything needed is copied out under these read locks, which end with the block, because
    // opening the picker may have to add a window to the workspace.
    auto ws = app.handles.workspace->read();
    auto st = app.handles.settings->read();
    if (ws.poisoned() || st.poisoned()) return false;
    const model::PanelState* p = model::workspace_panel(*ws, panel);
    if (!p) return false;
    auto record = cp::color_picker_target_settings(*p, *st);
    if (!record) return false;
    color = cp::color_target_read(*record, target);
    // The indicator kind is remembered only for an index inside the current list; otherwise the
    // indicator default below is skipped.
    if (const auto* c = std::get_if<settings::ChartPanelSettings>(&*record);
        c && target.kind == kit::ColorTargetKind::IndicatorColor && target.index < c->chart.indicators.size())
      indicator = c->chart.indicators[target.index].kind;
  }
  if (!color) return false;
  // Alpha 0 is taken as "not set". A setting colour then starts from the theme default of its slot
  // if there is one; without a default the stored value is used as it is.
  if (render::rgba_alpha(*color) == 0 && target.kind == kit::ColorTargetKind::SettingColor) {
    if (auto d = cp::color_slot_theme_default(target.detail, app.ui_metrics)) color = *d;
  }
  // An unset indicator colour starts from the one the chart draws it in.
  if (render::rgba_alpha(*color) == 0 && indicator) color = panels::chart::indicator_default_color(*indicator, app.ui_metrics);
  return open_color_picker(app, panel, target, *color);
}

bool open_color_picker_for_theme_color(App& app, uint8_t slot) {
  uint32_t color = 0;
  {
    auto st = app.handles.settings->read();
    if (st.poisoned()) return false;
    color = cp::theme_color(st->theme, slot);
  }
  // Keeps the slot kept in the target below kThemeSlots, since apply_theme_color later writes
  // through it.
  const uint8_t shown = slot < cp::kThemeSlots ? slot : 0;
  return open_color_picker(app, std::nullopt, {kit::ColorTargetKind::ThemeColor, shown, 0}, color);
}

// Notes need the target's detail to know what to colour; the drawing call gets only the panel and
// the colour. Other kinds are logged and change nothing.
void apply_picked_room_color(App& app, uint64_t panel, kit::ColorTarget target, uint32_t rgba) {
  switch (target.kind) {
    case kit::ColorTargetKind::NotesColor: panels::notes::notes_apply_picked_color(app, panel, target.detail, rgba); return;
    case kit::ColorTargetKind::DrawingColor: (void)panels::chart::chart_apply_picked_color(app, panel, rgba); return;
    default: ops_log().info("colour picker: target {} not applied", static_cast<int>(target.kind)); return;
  }
}

void apply_picked_color(App& app) {
  cp::ColorPickerState& s = dialog_rooms(app).color_picker;
  if (s.open()) {
    const uint32_t color = cp::picker_color(s);
    kit::recent_colors_push(s.recent, color);
    // Copied, so the target does not depend on the picker state while the colour is being written.
    const kit::ColorTarget t = s.color_target;
    using K = kit::ColorTargetKind;
    // Kind and target must agree: a theme colour is written only for a Global target, every other
    // kind only for a Panel target. A mismatch writes nothing, and the picker still closes.
    if (t.kind == K::ThemeColor) {
      if (s.target == cp::PickerTarget::Global) apply_theme_color(app, t.detail, color);
    } else if (s.target == cp::PickerTarget::Panel) {
      if (t.kind == K::SettingColor || t.kind == K::ColumnColor || t.kind == K::IndicatorColor)
        apply_to_panel(app, t, color);
      else apply_picked_room_color(app, s.target_panel, t, color);
    }
  }
  close_color_picker(app);
}

void close_color_picker(App& app) {
  cp::ColorPickerState& s = dialog_rooms(app).color_picker;
  if (!s.open()) return;
  // The window and panel id are taken before the state is cleared, since picker_window answers
  // only while the picker is open.
  const std::optional<uint64_t> os = picker_window(app);
  const uint64_t panel = s.panel;
  s.target = cp::PickerTarget::None;
  s.recent.clear();
  s.fields.edit.clear();
  s.fields.focused = 255;
  s.drag = cp::kDragNone;
  app.color_picker.reset();
  // Without a window only the state goes; with one, the state is already cleared when the panel is
  // closed.
  if (os) close_panel(app, panel, *os);
  request_redraw_all_windows(app);
}

bool color_picker_click_link(App& app, const PressContext& ctx) {
  if (!picker_in_window(app, ctx.window)) return false;
  auto rect = panel_rect_in_window(app, *ctx.os, ctx.window, dialog_rooms(app).color_picker.panel);
  if (!rect) return false;
  auto action = cp::picker_press(dialog_rooms(app).color_picker, *rect, ctx.x, ctx.y);
  // A press that leads to no action is not consumed, and nothing is redrawn.
  if (!action) return false;
  if (*action == cp::PickerAction::Apply) apply_picked_color(app);
  else if (*action == cp::PickerAction::Close) close_color_picker(app);
  request_redraw(app, ctx.window);
  return true;
}

bool color_picker_key_link(App& app, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed || !picker_in_window(app, ctx.window)) return false;
  // While the guard holds, Escape is swallowed here before the picker sees it.
  if (ctx.edit.escape && escape_guarded(app)) return true;
  auto action = cp::picker_key(dialog_rooms(app).color_picker, ctx.edit);
  if (!action) return false;
  if (*action == cp::PickerAction::Apply) {
    apply_picked_color(app);
  } else if (*action == cp::PickerAction::Close) {
    close_color_picker(app);
    // The guard belongs to App, so it also covers the window that gets the next Escape:
    // connection_settings_key_input checks it too and would otherwise close its own dialog.
    escape_guard_arm(app);
  }
  return true;
}

// Does not ask which window the release came from, so a drag also ends when the button is let go
// outside the picker's window.
bool color_picker_release_link(App& app, const PressContext& ctx) {
  if (dialog_rooms(app).color_picker.drag == cp::kDragNone) return false;
  dialog_rooms(app).color_picker.drag = cp::kDragNone;
  request_redraw(app, ctx.window);
  return true;
}

void color_picker_drag_step(App& app, const render::OsWindow& os, uint64_t window) {
  if (!app.left_button_down || dialog_rooms(app).color_picker.drag == cp::kDragNone || !picker_in_window(app, window)) return;
  auto rect = panel_rect_in_window(app, os, window, dialog_rooms(app).color_picker.panel);
  // The cursor is read from the OS window at each step, and a redraw is requested only when
  // picker_drag reports true.
  if (rect && cp::picker_drag(dialog_rooms(app).color_picker, *rect, os.cursor[0], os.cursor[1])) request_redraw(app, window);
}

void color_picker_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  // Draws the picker only in the panel its state names; a leftover picker panel gets the
  // placeholder.
  if (!app || !dialog_rooms(*app).color_picker.open() || dialog_rooms(*app).color_picker.panel != b.panel.id)
    return panel_placeholder_body(b);
  const cp::ColorPickerState& s = dialog_rooms(*app).color_picker;
  cp::color_picker_render(s, b.content, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1],
                          static_cast<uint64_t>(b.frame.now_unix_ms), b.main, b.text);
}

}  // namespace korvid::ui::app

namespace korvid::ui::app {
// Creates the state on first use, so callers need no null check. The reference points into the
// current object: do not keep it across dialog_rooms_reset, which puts a new object in its place.
DialogRooms& dialog_rooms(const App& app) {
  if (!app.dialog_rooms_state) app.dialog_rooms_state = std::make_shared<DialogRooms>();
  return *app.dialog_rooms_state;
}
void dialog_rooms_reset(const App& app) { app.dialog_rooms_state = std::make_shared<DialogRooms>(); }

// Drops the state of dialogs whose panel no longer exists. Each dialog is recorded twice, in the
// rooms and in App, and both must go together or one would still name a panel that is gone. The
// predicate is asked only about dialogs that are open.
void dialog_rooms_drop_gone(App& app, const std::function<bool(uint64_t panel)>& gone) {
  DialogRooms& d = dialog_rooms(app);
  if (d.color_picker.open() && gone(d.color_picker.panel)) {
    d.color_picker = cp::ColorPickerState{};
    app.color_picker.reset();
  }
  if (d.global_settings && gone(d.global_settings->panel)) {
    d.global_settings.reset();
    app.global_settings_dialog.reset();
  }
  if (d.first_run.open() && gone(d.first_run.panel)) {
    d.first_run = dialogs::first_run::WizardState{};
    // Only the panel id is cleared here; the rest of app.first_run stays.
    app.first_run.panel_id.reset();
  }
}

}  // namespace korvid::ui::app
