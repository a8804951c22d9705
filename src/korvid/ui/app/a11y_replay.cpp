#include "korvid/ui/app/a11y_replay.h"

#include <SDL.h>

#include <cmath>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/window_close.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& handlers_log() { return log::get("korvid::ui::render::app::handlers"); }

// ---- stand-ins of owners not landed ----
std::vector<A11yAction> nothing_queued() { return {}; }
void none(App&) {}
void none_tab(App&, uint8_t) {}
void none_scroll(App&, float) {}
void none_scheme(App&, const render::Rect&, uint64_t) {}
bool none_in(App&, uint64_t) { return false; }
void none_window_tab(App&, uint64_t, uint8_t) {}
bool none_click(App&, float, float, const render::Rect&) { return false; }
bool none_header(App&, uint64_t, uint64_t, const render::Rect&, uint32_t) { return false; }
void open_connections(App& app) {
  if (!app.connections_window) app.connections_window = DialogState{};
}
void open_global(App& app) {
  if (!app.global_settings_dialog) app.global_settings_dialog = DialogState{};
}
void none_window_scroll(App&, uint64_t, float) {}
bool none_window_click(App&, uint64_t, const render::Rect&, uint64_t) { return false; }
bool none_dialog(App&, uint8_t, uint64_t, const render::Rect&, uint32_t) { return false; }
bool none_at(App&, uint64_t, float, float) { return false; }
void none_chart(App&, uint64_t, const A11yAction&) {}

// The title-bar buttons, as their clicks run them; the OS window is in the registry.
void chrome_button(App& app, uint64_t os, uint32_t button) {
  auto it = app.windows.os_windows.find(os);
  if (it == app.windows.os_windows.end()) return;
  SDL_Window* sdl = it->second.window.get();
  switch (button) {
    case 0:
      if (sdl) SDL_MinimizeWindow(sdl);
      return;
    case 1:
      if (sdl) {
        bool maximized = false;
        render::window_toggle_maximize(sdl, app.restore_rects[os], maximized);
      }
      return;
    case 2:
      if (it->second.is_main) {
        main_window_close(app);
      } else {
        window_close_request(app, os, window_registry_take(app.windows, os));
      }
      app.closed_window.reset();
      forget_os_window(app, os);
      return;
    default: return;
  }
}

// ---- the table ----

using Replay = bool (*)(App&, const A11yAction&, uint64_t os);  // answers: redraw all
struct ReplayRow {
  A11yTag tag;
  bool index_optional;
  Replay run;
};

const A11yReplayHooks& hooks(App& app) { return app.a11y_replay; }

bool global_action(App& app, const A11yAction& a, uint64_t) {
  if (!app.global_settings_dialog) return false;
  switch (a.code) {
    case 0: hooks(app).history_check_data(app); break;
    case 1: hooks(app).history_clear_data(app); break;
    case 2: hooks(app).close_global_settings(app); break;
    default: break;
  }
  return true;
}
bool global_tab(App& app, const A11yAction& a, uint64_t) {
  if (app.global_settings_dialog) {
    hooks(app).global_settings_set_tab(app, static_cast<uint8_t>(std::min<uint32_t>(a.code, 2)));
    if (a.code == 1) hooks(app).refresh_storage_summary(app);
  }
  return true;
}
bool global_scroll(App& app, const A11yAction& a, uint64_t) {
  if (app.global_settings_dialog) hooks(app).global_settings_scroll(app, a.delta);
  return true;
}
bool global_option(App& app, const A11yAction& a, uint64_t) {
  hooks(app).apply_color_scheme(app, a.dialog, a.data);
  return true;
}
bool settings_close(App& app, const A11yAction&, uint64_t os) { return hooks(app).close_panel_settings_in(app, os); }
bool settings_tab(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).set_settings_tab(app, os, static_cast<uint8_t>(a.code));
  return true;
}
bool global_row(App& app, const A11yAction& a, uint64_t) {
  return hooks(app).global_settings_click(app, a.rect.x + a.rect.w / 2, a.rect.y + a.rect.h / 2, a.dialog);
}
bool header_button(App& app, const A11yAction& a, uint64_t os) {
  (void)hooks(app).panel_header_button_action(app, os, a.panel_id, a.rect, a.code);
  return true;
}
bool main_header_button(App& app, const A11yAction& a, uint64_t) {
  switch (a.code) {
    case 0: hooks(app).connections_window_open(app); return true;
    case 1:
      app.window_menu_open = true;
      app.panel_views.panel_list_open.reset();
      header_menu_close(app);
      return true;
    case 2: hooks(app).open_global_settings(app); return true;
    default: return false;
  }
}
bool status_chip(App& app, const A11yAction& a, uint64_t) {
  handlers_log().info("a11y: status chip {} clicked", a.code);
  hooks(app).connections_window_open(app);
  return true;
}
bool settings_scroll(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).settings_window_scroll(app, os, a.delta);
  return true;
}
bool settings_click(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).settings_window_click(app, os, a.dialog, a.data);
}
bool chrome(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).window_chrome_button(app, os, a.code);
  return true;
}
bool list_row(App& app, const A11yAction& a, uint64_t os) {
  set_active_panel(app, a.panel_id, os);
  app.panel_views.panel_list_open.reset();
  return true;
}
bool list_close(App& app, const A11yAction& a, uint64_t os) {
  close_panel(app, a.panel_id, os);
  app.panel_views.panel_list_open.reset();
  return true;
}
template <uint8_t Kind>
bool dialog(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).dialog_click(app, Kind, os, a.dialog, a.code);
}
bool window_menu_item(App& app, const A11yAction& a, uint64_t) {
  app.window_menu_open = false;
  if (auto row = window_menu_row(app, a.point[0], a.point[1])) open_aux_panel(app, static_cast<model::PanelKind>(*row));
  return true;
}
bool header_menu_item(App& app, const A11yAction& a, uint64_t os) {
  if (!app.popup_menu || app.popup_menu->os_window != os || a.code >= app.popup_menu->actions.size()) return false;
  const std::optional<uint32_t> code = app.popup_menu->actions[a.code];
  if (!code) return false;  // a label or separator row
  const MenuPopup menu = std::move(*app.popup_menu);
  app.popup_menu.reset();
  return hooks(app).panel_header_button_action(app, os, menu.panel_id, menu.panel_rect, *code);
}
bool panel_menu_item(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).panel_menu_click_at(app, os, a.point[0], a.point[1]);
}
bool chart_control(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).chart_control(app, os, a);
  return true;
}

constexpr std::array<ReplayRow, kA11yTags> kReplay = {{
    {A11yTag::GlobalSettingsAction, false, global_action},
    {A11yTag::GlobalSettingsTab, true, global_tab},
    {A11yTag::GlobalSettingsScroll, true, global_scroll},
    {A11yTag::GlobalSettingsOption, true, global_option},
    {A11yTag::PanelSettingsClose, false, settings_close},
    {A11yTag::PanelSettingsTab, false, settings_tab},
    {A11yTag::GlobalSettingsRow, true, global_row},
    {A11yTag::PanelHeaderButton, false, header_button},
    {A11yTag::HeaderButton, true, main_header_button},
    {A11yTag::StatusChip, true, status_chip},
    {A11yTag::PanelSettingsScroll, false, settings_scroll},
    {A11yTag::PanelSettingsClick, false, settings_click},
    {A11yTag::ChromeButton, false, chrome},
    {A11yTag::PanelListRow, false, list_row},
    {A11yTag::PanelListClose, false, list_close},
    {A11yTag::DialogConnections, false, dialog<0>},
    {A11yTag::DialogInstrumentPicker, false, dialog<1>},
    {A11yTag::DialogAccountPicker, false, dialog<2>},
    {A11yTag::DialogColorPicker, false, dialog<3>},
    {A11yTag::DialogClockSettings, false, dialog<4>},
    {A11yTag::DialogDrawingProperties, false, dialog<5>},
    {A11yTag::DialogTradeConfirm, false, dialog<6>},
    {A11yTag::WindowMenuItem, false, window_menu_item},
    {A11yTag::HeaderMenuItem, false, header_menu_item},
    {A11yTag::PanelMenuItem, false, panel_menu_item},
    {A11yTag::DialogColumnsAdd, false, dialog<7>},
    {A11yTag::ChartControl, false, chart_control},
}};
// The table is indexed by tag.
constexpr bool table_in_tag_order() {
  for (size_t i = 0; i < kReplay.size(); ++i) {
    if (static_cast<size_t>(kReplay[i].tag) != i) return false;
  }
  return true;
}
static_assert(table_in_tag_order());
}  // namespace

A11yReplayHooks default_a11y_replay_hooks() {
  A11yReplayHooks h;
  h.take_actions = nothing_queued;
  h.history_check_data = none;
  h.history_clear_data = none;
  h.close_global_settings = [](App& app) { app.global_settings_dialog.reset(); };
  h.global_settings_set_tab = none_tab;
  h.refresh_storage_summary = none;
  h.global_settings_scroll = none_scroll;
  h.apply_color_scheme = none_scheme;
  h.close_panel_settings_in = none_in;
  h.set_settings_tab = none_window_tab;
  h.global_settings_click = none_click;
  h.panel_header_button_action = none_header;
  h.connections_window_open = open_connections;
  h.open_global_settings = open_global;
  h.settings_window_scroll = none_window_scroll;
  h.settings_window_click = none_window_click;
  h.window_chrome_button = chrome_button;
  h.dialog_click = none_dialog;
  h.panel_menu_click_at = none_at;
  h.chart_control = none_chart;
  return h;
}

std::optional<uint8_t> window_menu_row(App& app, float x, float y) {
  float left = 92;
  const auto& menu = app.status_bar.menu;
  for (size_t b = 0; b < menu.size(); ++b) {
    if (menu[b].kind == 1) {
      left = 92 + 72 * static_cast<float>(b);
      break;
    }
  }
  constexpr float kTop = 27, kRow = 22, kWidth = 120;
  constexpr int kRows = 11;
  if (!(x >= left && x < left + kWidth && y >= kTop && y < kTop + kRow * kRows)) return std::nullopt;
  return static_cast<uint8_t>(std::floor((y - kTop) / kRow));
}

bool a11y_replay_action(App& app, const A11yAction& a) {
  const auto i = static_cast<size_t>(a.tag);
  if (i >= kReplay.size()) return false;
  const ReplayRow& row = kReplay[i];
  if (!a.key.index && !row.index_optional) return false;
  if (row.run(app, a, a.key.index.value_or(0))) request_redraw_all_windows(app);
  return true;
}

void a11y_replay_actions(App& app) {
  for (const A11yAction& a : app.a11y_replay.take_actions()) (void)a11y_replay_action(app, a);
}

}  // namespace korvid::ui::app
