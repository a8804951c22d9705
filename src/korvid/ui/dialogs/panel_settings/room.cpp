/*
 * Opens, retargets and closes panel settings windows and passes their drawing, input and
 * accessibility calls to the window code. room.windows, keyed by the settings panel's id, holds
 * each window's state, and the tab state kept under the same id is dropped or retargeted along
 * with it. Opening copies the target's effective settings as the reference, then reuses the window
 * of that kind or adds one. Mouse input first resolves the OS window to its settings panel and
 * rectangle. Workspace locks are taken in short scopes and released before the window lookups that
 * follow.
 */
#include "korvid/ui/dialogs/panel_settings/room.h"

#include <cmath>

#include <fmt/format.h>

#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::panel_settings {

namespace {

using model::PanelKind;

spdlog::logger& ps_log() { return log::get("korvid::ui::render::app::settings"); }

std::string_view kind_log_name(PanelKind k) { return model::panel_kind_is_market(k) ? model::panel_kind_log_name(k) : "Other"; }

// The target's effective settings now: the reference a row's "×" returns to.
std::optional<SettingsDraft> reference_of(UiContext& ui, const Room& room, uint64_t target, PanelKind& kind) {
  // The settings are copied out so that their lock is released before the workspace lock is taken;
  // the two are not held together here.
  settings::Settings copy;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return std::nullopt;
    copy = *s;
  }
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, target);
  if (!p) return std::nullopt;
  // Written only once the panel is found, so after an earlier return the caller's kind still has
  // its initial value and must not be used.
  kind = p->kind;
  std::optional<settings::BubbleDomPanelSettings> bubble;
  // The hook runs under the workspace read lock, which also keeps p valid until the snapshot is
  // made.
  if (p->kind == PanelKind::BubbleDom) bubble = room.hooks.bubble_settings_of(*p, copy);
  return panel_settings_snapshot(*p, copy, bubble);
}

// The settings panel of `kind`'s window and the OS window showing it.
std::optional<std::pair<uint64_t, uint64_t>> window_of_kind(UiContext& ui, const Room& room, PanelKind kind) {
  for (const auto& [id, s] : room.windows) {
    if (s.target_kind != kind) continue;
    std::optional<uint64_t> wid;
    {
      auto ws = ui.shared_handles().workspace->read();
      if (ws.poisoned()) return std::nullopt;
      for (const auto& w : ws->windows)
        if (w.panels.count(id)) wid = w.id;
    }
    // An entry whose panel is in no workspace window is passed over, so it can't hide a later
    // entry of the same kind.
    if (!wid) continue;
    // The pair is the OS window first and the settings panel second; panel_settings_open reads
    // first and second in that order.
    if (auto os = ui.window_lookup().os_window_of(*wid)) return std::pair{*os, id};
  }
  return std::nullopt;
}

// The settings panel this OS window shows, with its content rectangle.
std::optional<std::pair<uint64_t, render::Rect>> shown_in(UiContext& ui, const Room& room, const render::OsWindow& os,
                                                          uint64_t os_window) {
  auto id = ui.dialog_windows().dialog_panel_in_window(os_window, PanelKind::PanelSettings);
  // The panel must also have state in this room, since press and wheel are then called with its
  // id.
  if (!id || !room.windows.count(*id)) return std::nullopt;
  auto r = ui.panel_rect_in(os, os_window, *id);
  if (!r) return std::nullopt;
  return std::pair{*id, *r};
}

TextWidth measurer(UiContext& ui) {
  // Holds ui by reference, so the function must not be kept longer than the context.
  return [&ui](std::string_view t, float size) { return ui.text_width(t, size); };
}

}  // namespace

void panel_settings_open(UiContext& ui, Room& room, uint64_t target_panel) {
  PanelKind kind = PanelKind::Dom;
  std::optional<SettingsDraft> ref = reference_of(ui, room, target_panel, kind);
  if (!ref) {
    ps_log().warn("settings: panel {} has no settings to edit", target_panel);
    return;
  }
  // One window serves each kind: a second chart's settings reuse the chart window instead of
  // adding another.
  if (auto found = window_of_kind(ui, room, kind)) {
    ps_log().info("settings: window retargeted type={} source={}", kind_log_name(kind), target_panel);
    // The key was just found in room.windows, so the subscript doesn't create an entry.
    settings_window_retarget(room.windows[found->second], target_panel, std::move(ref));
    tabs_state_retarget(found->second);
    ui.dialog_windows().dialog_window_raise(found->first);
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add(fmt::format("Настройки: {}", model::panel_kind_name(kind)), PanelKind::PanelSettings, ps_log(),
                                 "settings window not opened: workspace lock poisoned");
  if (!id) return;
  {
    // The new panel records which kind it edits. A poisoned lock skips only this mark; the
    // window's own state below still gets the kind.
    auto ws = ui.shared_handles().workspace->write();
    if (!ws.poisoned())
      if (model::PanelState* p = model::workspace_panel(*ws, *id)) p->target_kind = kind;
  }
  // The state and fresh tabs are in place before the opened hook runs, so the hook can already
  // find the window by its id.
  room.windows[*id] = settings_window_new(kind, target_panel, std::move(ref));
  tabs_state_drop(*id);
  room.hooks.opened(*id);
  ps_log().info("settings: window opened type={} source={}", kind_log_name(kind), target_panel);
  ui.redraw_all();
}

bool panel_settings_close(UiContext& ui, Room& room, uint64_t settings_panel) {
  std::optional<uint64_t> os;
  std::optional<uint64_t> wid;
  {
    auto ws = ui.shared_handles().workspace->read();
    // Returning here leaves the room's state untouched; the erasing starts only after the
    // workspace could be read.
    if (ws.poisoned()) return false;
    for (const auto& w : ws->windows)
      if (w.panels.count(settings_panel)) wid = w.id;
  }
  if (wid) os = ui.window_lookup().os_window_of(*wid);
  // The state goes even when no OS window shows the panel. The result is then false, since there
  // was nothing to close on screen.
  room.windows.erase(settings_panel);
  tabs_state_drop(settings_panel);
  if (!os) return false;
  ui.close_panel(settings_panel, *os);
  return true;
}

bool panel_settings_body(const kit::PanelBody& b, const Room& room) {
  if (!room.windows.count(b.panel.id)) return false;
  body(b, room);
  return true;
}

bool settings_window_press_link(UiContext& ui, Room& room, const kit::PressContext& ctx) {
  // Settings windows are separate OS windows, so a press in the main window is left to the other
  // links.
  if (!ctx.os || ctx.os->is_main) return false;
  auto shown = shown_in(ui, room, *ctx.os, ctx.window);
  if (!shown) return false;
  return press(ui, room, shown->first, shown->second, ctx.x, ctx.y, ui.theme_metrics().font_size_normal, measurer(ui));
}

bool settings_window_key_link(UiContext& ui, Room& room, const kit::KeyContext& ctx) {
  // The window is the one the key came to: while its event runs it is out of the registry.
  if (!ctx.os || ctx.os->is_main) return false;
  // Keys need only the panel's id, so the rectangle lookup that presses go through is not made.
  auto id = ui.dialog_windows().dialog_panel_in_window(ctx.window, PanelKind::PanelSettings);
  if (!id) return false;
  return key(ui, room, *id, ctx.edit);
}

bool settings_window_wheel_link(UiContext& ui, Room& room, float steps, render::OsWindow& os, uint64_t os_window) {
  if (os.is_main) return false;
  auto shown = shown_in(ui, room, os, os_window);
  if (!shown) return false;
  return wheel(ui, room, shown->first, shown->second, steps, os.cursor[0], os.cursor[1]);
}

std::vector<a11y::ClickItem> panel_settings_click_items(UiContext& ui, const Room& room, uint64_t settings_panel,
                                                        const render::Rect& rect) {
  std::vector<a11y::ClickItem> out;
  auto it = room.windows.find(settings_panel);
  if (it == room.windows.end()) return out;
  PanelKind kind = PanelKind::Dom;
  std::optional<SettingsDraft> d;
  // Without a target, or when its settings can't be read, d stays empty and the items are built
  // without a draft.
  if (it->second.target) d = reference_of(ui, room, *it->second.target, kind);
  for (auto& c : settings_window_items(it->second, settings_panel, rect, d)) {
    // The data word is the item's centre, 1/16 px, so that a replay presses where a user would.
    const auto cx = static_cast<uint64_t>(std::lround(std::max(0.0f, c.rect.x + c.rect.w / 2) * 16));
    // The clamp to 0 keeps a negative centre from wrapping when cast to unsigned. A centre at
    // (100.5, 20) gives cx 1608 and cy 320, packed as x in the upper and y in the lower 32 bits.
    const auto cy = static_cast<uint64_t>(std::lround(std::max(0.0f, c.rect.y + c.rect.h / 2) * 16));
    out.push_back({std::move(c.label), {c.rect.x, c.rect.y, c.rect.w, c.rect.h}, (cx << 32) | (cy & 0xffffffffu),
                   std::move(c.value)});
  }
  return out;
}

std::vector<a11y::LabelItem> panel_settings_text_items(const Room& room, uint64_t settings_panel,
                                                       const render::Rect& rect) {
  std::vector<a11y::LabelItem> out;
  auto it = room.windows.find(settings_panel);
  if (it == room.windows.end()) return out;
  for (auto& t : settings_window_text_items(it->second, settings_panel, rect))
    out.push_back({std::move(t.label), {t.rect.x, t.rect.y, t.rect.w, t.rect.h}});
  return out;
}

bool panel_settings_click_data(UiContext& ui, Room& room, uint64_t os_window, uint64_t data) {
  const render::OsWindow* os = ui.window_lookup().os_window(os_window);
  if (!os) return false;
  auto shown = shown_in(ui, room, *os, os_window);
  if (!shown) return false;
  // Reverses the packing of panel_settings_click_items: 1608 and 320 become 100.5 and 20 again,
  // exact to 1/16 px.
  const float x = static_cast<float>(data >> 32) / 16, y = static_cast<float>(data & 0xffffffffu) / 16;
  return press(ui, room, shown->first, shown->second, x, y, ui.theme_metrics().font_size_normal, measurer(ui));
}

// The sign is turned because the wheel code counts upward steps as positive: a delta of 240
// becomes -2 steps, which moves down.
void panel_settings_scroll(UiContext& ui, Room& room, uint64_t os_window, float delta) {
  const render::OsWindow* os = ui.window_lookup().os_window(os_window);
  if (!os) return;
  auto shown = shown_in(ui, room, *os, os_window);
  if (!shown) return;
  // The accessibility scroll items carry ±120 per notch, pointing down for positive.
  (void)wheel(ui, room, shown->first, shown->second, -delta / 120, -1, -1);
}

}  // namespace korvid::ui::dialogs::panel_settings
