/*
 * Connects the colour picker's state to the workspace, the settings and its OS window. The open
 * functions find a starting colour and either retarget the running picker or add a window for it.
 * The press, key, drag and release links then feed input to the picker's own operations and act on
 * the Apply or Close they return. Apply sends the colour to a panel's record, the theme or the
 * room hook, then takes the same closing path as Cancel. Read locks end before a write lock is
 * taken or a window is opened.
 */
#include "korvid/ui/dialogs/color_picker/room.h"

#include "korvid/settings/settings.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/color_picker/targets.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::color_picker {
namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::color_picker_ops"); }

// The picker's OS window when it shows the picker's panel.
std::optional<uint64_t> picker_window(UiContext& ui, ColorPickerRoom& room) {
  // The pair holds the OS window first and the panel second. The panel has to match too, so a
  // picker window that shows another panel is not taken for this state's window.
  auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::ColorPicker, ops_log(), {});
  if (!found || !room.state.open() || found->second != room.state.panel) return std::nullopt;
  return found->first;
}

bool picker_in_window(UiContext& ui, ColorPickerRoom& room, uint64_t os_window) {
  if (!room.state.open()) return false;
  auto p = ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::ColorPicker);
  return p && *p == room.state.panel;
}

// The picker's content rectangle in the OS window the event came to (out of the registry
// while its event runs).
std::optional<render::Rect> picker_rect(UiContext& ui, ColorPickerRoom& room, const render::OsWindow& os,
                                        uint64_t window) {
  return ui.panel_rect_in(os, window, room.state.panel);
}

// Works on a copy: the panel's effective record is taken under read locks, changed without a lock,
// and stored whole under the write lock. A poisoned lock, a missing panel or a target the record
// lacks ends it with nothing stored.
void apply_to_panel(UiContext& ui, ColorPickerRoom& room, const kit::ColorTarget& t, uint32_t color) {
  kit::UiHandles& h = ui.shared_handles();
  const uint64_t id = room.state.target_panel;
  std::optional<PanelColorRecord> record;
  {
    // Both read guards end with this block, because the workspace is locked again for writing
    // below.
    auto ws = h.workspace->read();
    auto st = h.settings->read();
    if (ws.poisoned() || st.poisoned()) return;
    if (const model::PanelState* p = model::workspace_panel(*ws, id)) record = color_picker_target_settings(*p, *st);
  }
  if (!record || !color_target_write(*record, t, color)) return;
  auto ws = h.workspace->write();
  if (ws.poisoned()) return;
  // Looked up again by id: the earlier pointer is not valid once the read lock is released, and
  // the panel may have gone meanwhile.
  if (model::PanelState* p = model::workspace_panel(*ws, id)) color_record_store(*p, *record);
}

// The settings lock is held for the assignment alone, so the theme update, the redraw and the save
// run without it. A failed save is only logged; the new colour stays in the settings in memory.
void apply_theme_color(UiContext& ui, uint8_t slot, uint32_t color) {
  const std::string_view label = texts::theme_color_label(slot);
  {
    auto st = ui.shared_handles().settings->write();
    if (st.poisoned()) {
      ops_log().warn("theme color {} not applied: settings lock poisoned", label);
      return;
    }
    set_theme_color(st->theme, slot, color);
  }
  ui.theme_changed();
  ui.redraw_all();
  if (Status s = ui.save_settings(); !s)
    ops_log().warn("save_settings_now after theme color {}: {}", label, s.error().message);
}

}  // namespace

bool open_color_picker(UiContext& ui, ColorPickerRoom& room, std::optional<uint64_t> panel, kit::ColorTarget target,
                       uint32_t initial) {
  ColorPickerState& s = room.state;
  const PickerTarget kind = panel ? PickerTarget::Panel : PickerTarget::Global;
  // A running picker is reused only when both its window and its open state exist. Retargeting
  // keeps the recent colours, and the window is raised instead of a second one being added.
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::ColorPicker, ops_log(), {}); found && s.open()) {
    picker_retarget(s, kind, panel.value_or(0), target, initial);
    s.panel = found->second;
    ui.dialog_windows().dialog_window_raise(found->first);
    return true;
  }
  auto id = ui.dialog_windows().dialog_window_add("Цвет", model::PanelKind::ColorPicker, ops_log(),
                                 "colour picker not opened: workspace lock poisoned");
  if (!id) return false;
  // The state is replaced only after the window was added, so a failure leaves it as it was. The
  // panel id must be set after this reset, which would otherwise clear it.
  s = ColorPickerState{};
  s.panel = *id;
  picker_retarget(s, kind, panel.value_or(0), target, initial);
  room.open_panel = *id;
  ui.redraw_all();
  return true;
}

bool open_color_picker_for_setting(UiContext& ui, ColorPickerRoom& room, uint64_t panel, kit::ColorTarget target) {
  std::optional<uint32_t> color;
  std::optional<settings::IndicatorKind> indicator;
  {
    // The colour and the indicator kind are copied out here, so nothing points into the workspace
    // or settings when the picker opens after the locks are released.
    kit::UiHandles& h = ui.shared_handles();
    auto ws = h.workspace->read();
    auto st = h.settings->read();
    if (ws.poisoned() || st.poisoned()) return false;
    const model::PanelState* p = model::workspace_panel(*ws, panel);
    if (!p) return false;
    auto record = color_picker_target_settings(*p, *st);
    if (!record) return false;
    color = color_target_read(*record, target);
    if (const auto* c = std::get_if<settings::ChartPanelSettings>(&*record);
        c && target.kind == kit::ColorTargetKind::IndicatorColor && target.index < c->chart.indicators.size())
      indicator = c->chart.indicators[target.index].kind;
  }
  if (!color) return false;
  // An unset optional colour reads as 0, so alpha 0 stands for unset here. For example, an unset
  // DomMarked slot opens on the theme's warning colour. A slot without a theme default keeps the
  // colour that was read.
  if (render::rgba_alpha(*color) == 0 && target.kind == kit::ColorTargetKind::SettingColor) {
    if (auto d = color_slot_theme_default(target.detail, ui.theme_metrics())) color = *d;
  }
  // An unset indicator colour starts from the one the chart draws it in.
  if (render::rgba_alpha(*color) == 0 && indicator) color = room.hooks.indicator_default_color(*indicator);
  return open_color_picker(ui, room, panel, target, *color);
}

bool open_color_picker_for_theme_color(UiContext& ui, ColorPickerRoom& room, uint8_t slot) {
  uint32_t color = 0;
  {
    auto st = ui.shared_handles().settings->read();
    if (st.poisoned()) return false;
    color = theme_color(st->theme, slot);
  }
  // theme_color also falls back to slot 0, so the target and the colour shown agree. An unclamped
  // slot would be ignored by set_theme_color on Apply.
  const uint8_t shown = slot < kThemeSlots ? slot : 0;
  return open_color_picker(ui, room, std::nullopt, {kit::ColorTargetKind::ThemeColor, shown, 0}, color);
}

// The picker closes whether or not the colour could be written; a refused target shows only in the
// log.
void apply_picked_color(UiContext& ui, ColorPickerRoom& room) {
  ColorPickerState& s = room.state;
  if (s.open()) {
    const uint32_t color = picker_color(s);
    kit::recent_colors_push(s.recent, color);
    const kit::ColorTarget t = s.color_target;
    using K = kit::ColorTargetKind;
    if (t.kind == K::ThemeColor) {
      if (s.target == PickerTarget::Global) apply_theme_color(ui, t.detail, color);
    } else if (s.target == PickerTarget::Panel) {
      // These three kinds live in the panel's settings record. Other kinds belong to a room and go
      // through the hook, which must be filled, since calling an empty std::function throws.
      if (t.kind == K::SettingColor || t.kind == K::ColumnColor || t.kind == K::IndicatorColor)
        apply_to_panel(ui, room, t, color);
      else if (!room.hooks.apply_room_color(s.target_panel, t, color))
        ops_log().info("colour picker: target {} not applied", static_cast<int>(t.kind));
    }
  }
  close_color_picker(ui, room);
}

void close_color_picker(UiContext& ui, ColorPickerRoom& room) {
  ColorPickerState& s = room.state;
  if (!s.open()) return;
  // Must come before the target is set to None, because picker_window finds nothing for a closed
  // picker. The state is then cleared before close_panel, so a repeated close returns at the check
  // above.
  const std::optional<uint64_t> os = picker_window(ui, room);
  const uint64_t panel = s.panel;
  s.target = PickerTarget::None;
  s.recent.clear();
  s.fields.edit.clear();
  s.fields.focused = 255;
  s.drag = kDragNone;
  room.open_panel.reset();
  if (os) ui.close_panel(panel, *os);
  ui.redraw_all();
}

// The state and the open mark are tested separately, each against its own panel id. No window is
// closed here.
void color_picker_drop_gone(ColorPickerRoom& room, const std::function<bool(uint64_t panel)>& gone) {
  if (room.state.open() && gone(room.state.panel)) room.state = ColorPickerState{};
  if (room.open_panel && gone(*room.open_panel)) room.open_panel.reset();
}

// False passes the press on, and only a press the picker handled is consumed. ctx.os is
// dereferenced, so it must be set whenever the picker is in this window.
bool color_picker_click_link(UiContext& ui, ColorPickerRoom& room, const PressContext& ctx) {
  if (!picker_in_window(ui, room, ctx.window)) return false;
  auto rect = picker_rect(ui, room, *ctx.os, ctx.window);
  if (!rect) return false;
  auto action = picker_press(room.state, *rect, ctx.x, ctx.y);
  if (!action) return false;
  if (*action == PickerAction::Apply) apply_picked_color(ui, room);
  else if (*action == PickerAction::Close) close_color_picker(ui, room);
  ui.redraw(ctx.window);
  return true;
}

bool color_picker_key_link(UiContext& ui, ColorPickerRoom& room, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed || !picker_in_window(ui, room, ctx.window)) return false;
  // While the guard is up, Escape is consumed before the picker sees it. The guard is armed below
  // after the picker itself closes on a key.
  if (ctx.edit.escape && ui.dialog_windows().escape_guarded()) return true;
  auto action = picker_key(room.state, ctx.edit);
  if (!action) return false;
  if (*action == PickerAction::Apply) {
    apply_picked_color(ui, room);
  } else if (*action == PickerAction::Close) {
    close_color_picker(ui, room);
    ui.dialog_windows().escape_guard_arm();
  }
  return true;
}

// Consumes the release only when a picker drag was running, whichever window it arrives in.
bool color_picker_release_link(UiContext& ui, ColorPickerRoom& room, const PressContext& ctx) {
  if (room.state.drag == kDragNone) return false;
  room.state.drag = kDragNone;
  ui.redraw(ctx.window);
  return true;
}

void color_picker_drag_step(UiContext& ui, ColorPickerRoom& room, const render::OsWindow& os, uint64_t window) {
  // The drag mark lasts until a release is handled, so the button is checked as well; otherwise a
  // missed release would leave the control following the cursor.
  if (!ui.left_button_held() || room.state.drag == kDragNone || !picker_in_window(ui, room, window)) return;
  auto rect = picker_rect(ui, room, os, window);
  if (rect && picker_drag(room.state, *rect, os.cursor[0], os.cursor[1])) ui.redraw(window);
}

// Draws only when the body belongs to the open picker's own panel. The frame's ui_metrics pointer
// must be set by then.
bool color_picker_body(const kit::PanelBody& b, const ColorPickerRoom& room) {
  const ColorPickerState& s = room.state;
  if (!s.open() || s.panel != b.panel.id) return false;
  color_picker_render(s, b.content, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1],
                      static_cast<uint64_t>(b.frame.now_unix_ms), b.main, b.text);
  return true;
}

}  // namespace korvid::ui::dialogs::color_picker
