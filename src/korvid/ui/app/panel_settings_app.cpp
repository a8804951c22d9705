/*
 * Opens, retargets and closes the panel settings windows, at most one per kind of target, and
 * feeds them input. The room's map, keyed by settings panel id, holds each window's state, while
 * the workspace and the window registry tell which OS window shows it. Press, wheel and
 * accessibility events first resolve that panel and its rectangle, then go to the dialog code with
 * a text measurer. Catalogue additions bypass the dialog and edit the target panel directly. Locks
 * are taken in short scopes, so that calls such as close_panel, which lock the workspace
 * themselves, run with none held.
 */
#include "korvid/ui/app/panel_settings_app.h"

#include <cmath>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/dialogs/columns_add/catalog.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

using namespace trade_entry;
namespace {

namespace ps = dialogs::panel_settings;
using model::PanelKind;

spdlog::logger& ps_log() { return log::get("korvid::ui::render::app::settings"); }

std::string_view kind_log_name(PanelKind k) {
  switch (k) {
    case PanelKind::Dom: return "Dom";
    case PanelKind::Tape: return "Tape";
    case PanelKind::Chart: return "Chart";
    case PanelKind::Heatmap: return "Heatmap";
    case PanelKind::BubbleDom: return "BubbleDom";
    case PanelKind::Trading: return "Trading";
    default: return "Other";
  }
}

std::string_view kind_title(PanelKind k) {
  switch (k) {
    case PanelKind::Dom: return "DOM";
    case PanelKind::Tape: return "Лента";
    case PanelKind::Chart: return "График";
    case PanelKind::Heatmap: return "Тепловая карта";
    case PanelKind::BubbleDom: return "Bubble DOM";
    case PanelKind::Trading: return "Трейдер";
    default: return "панель";
  }
}

// The target's effective settings now: the reference a row's "×" returns to.
std::optional<ps::SettingsDraft> reference_of(App& app, uint64_t target, PanelKind& kind) {
  // The settings are copied out and their lock released before the workspace is locked, so the two
  // locks are not held together. The caller gets nothing when either lock is poisoned, the target
  // panel is gone or its kind has no snapshot.
  settings::Settings copy;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return std::nullopt;
    copy = *s;
  }
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, target);
  if (!p) return std::nullopt;
  kind = p->kind;
  // Only a bubble DOM needs its effective settings worked out beforehand; for other kinds the
  // snapshot gets an empty optional.
  std::optional<settings::BubbleDomPanelSettings> bubble;
  if (p->kind == PanelKind::BubbleDom) bubble = panels::bubble::bubble_effective_settings(*p, copy);
  return ps::panel_settings_snapshot(*p, copy, bubble);
}

// The settings panel of `kind`'s window and the OS window showing it.
std::optional<std::pair<uint64_t, uint64_t>> window_of_kind(App& app, PanelKind kind) {
  // The result is the OS window id first and the settings panel id second. An entry whose panel is
  // in no workspace window, or whose window has no OS window yet, is passed over and the search
  // goes on; a poisoned lock ends it.
  for (const auto& [id, s] : app.panel_settings_room.windows) {
    if (s.target_kind != kind) continue;
    std::optional<uint64_t> wid;
    {
      auto ws = app.handles.workspace->read();
      if (ws.poisoned()) return std::nullopt;
      for (const auto& w : ws->windows)
        if (w.panels.count(id)) wid = w.id;
    }
    if (!wid) continue;
    if (auto os = window_registry_os_id(app.windows, *wid)) return std::pair{*os, id};
  }
  return std::nullopt;
}

// The settings panel this OS window shows, with its content rectangle.
std::optional<std::pair<uint64_t, render::Rect>> shown_in(App& app, const render::OsWindow& os, uint64_t os_window) {
  // The panel must be both in the workspace window and in the room's map. A settings panel without
  // room state has nothing to press or scroll, so it counts as not shown.
  auto id = dialog_panel_in_window(app, os_window, PanelKind::PanelSettings);
  if (!id || !app.panel_settings_room.windows.count(*id)) return std::nullopt;
  auto r = panel_rect_in_window(app, os, os_window, *id);
  if (!r) return std::nullopt;
  return std::pair{*id, *r};
}

// The returned function keeps a reference to the App and must not outlive it; the callers here use
// it only as a call argument.
ps::TextWidth measurer(App& app) {
  return [&app](std::string_view t, float size) { return app_text_width(app, std::string(t), size); };
}

// The indicators tab's names live with the chart and the add dialog.
void set_indicator_names(App& app) {
  // The names are reached through one shared object, filled again at each open. Its metrics
  // pointer points into the App, so the App has to outlive every use of the names.
  ps::IndicatorNames& n = ps::indicator_names();
  n.label = [](const settings::IndicatorConfig& c) { return panels::chart::indicator_label(c); };
  // The catalogue lists its kinds in kind order.
  n.title = [](settings::IndicatorKind k) {
    const auto items = dialogs::columns_add::indicator_catalog().items();
    // The kind's number is used as the catalogue index, so reordering the catalogue or the enum
    // alone would mislabel indicators. A kind past the end gets an empty title.
    const auto i = static_cast<size_t>(k);
    return i < items.size() ? items[i].title : std::string();
  };
  n.color = [](settings::IndicatorKind k, const render::UiMetrics& m) {
    return panels::chart::indicator_default_color(k, m);
  };
  n.metrics = &app.ui_metrics;
}

}  // namespace

void panel_settings_open(App& app, uint64_t target_panel) {
  set_indicator_names(app);
  // A placeholder: reference_of overwrites it with the target's real kind before it can succeed.
  PanelKind kind = PanelKind::Dom;
  std::optional<ps::SettingsDraft> ref = reference_of(app, target_panel, kind);
  if (!ref) {
    ps_log().warn("settings: panel {} has no settings to edit", target_panel);
    return;
  }
  // A second DOM panel's settings reuse the open DOM settings window, while a chart's get a window
  // of their own. Reuse swaps the target and its reference values, retargets the tab state and
  // raises the window.
  if (auto found = window_of_kind(app, kind)) {
    ps_log().info("settings: window retargeted type={} source={}", kind_log_name(kind), target_panel);
    ps::settings_window_retarget(app.panel_settings_room.windows[found->second], target_panel, std::move(ref));
    ps::tabs_state_retarget(found->second);
    dialog_window_raise(app, found->first);
    return;
  }
  auto id = dialog_window_add(app, fmt::format("Настройки: {}", kind_title(kind)), PanelKind::PanelSettings, ps_log(),
                              "settings window not opened: workspace lock poisoned");
  if (!id) return;
  {
    // The panel was just added without knowing its target's kind, so the kind is written into the
    // workspace record in a second step. The room state below carries it as well, and
    // window_of_kind matches on that one.
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned())
      if (model::PanelState* p = model::workspace_panel(*ws, *id)) p->target_kind = kind;
  }
  app.panel_settings_room.windows[*id] = ps::settings_window_new(kind, target_panel, std::move(ref));
  // Any tab state kept under this id is dropped, so the new window starts from a clean one.
  ps::tabs_state_drop(*id);
  app.settings_windows[*id] = DialogState{*id, std::nullopt};
  ps_log().info("settings: window opened type={} source={}", kind_log_name(kind), target_panel);
  request_redraw_all_windows(app);
}

bool panel_settings_close(App& app, uint64_t settings_panel) {
  std::optional<uint64_t> os;
  std::optional<uint64_t> wid;
  {
    // With the lock poisoned nothing has been dropped yet, so the room state stays as it was.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    for (const auto& w : ws->windows)
      if (w.panels.count(settings_panel)) wid = w.id;
  }
  // The OS window is looked up first, but the room and tab state go even when there is none. False
  // then means that no window was closed, not that nothing changed.
  if (wid) os = window_registry_os_id(app.windows, *wid);
  app.panel_settings_room.windows.erase(settings_panel);
  ps::tabs_state_drop(settings_panel);
  if (!os) return false;
  close_panel(app, settings_panel, *os);
  return true;
}

void panel_settings_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  // A settings panel can be drawn without room state behind it; it then gets the placeholder,
  // because the dialog body works from that state.
  if (!app || !app->panel_settings_room.windows.count(b.panel.id)) return panel_placeholder_body(b);
  ps::body(b, app->panel_settings_room);
}

bool settings_window_press_link(App& app, const PressContext& ctx) {
  // Settings are edited only in secondary windows, so the main window's presses are left to the
  // other handlers.
  if (!ctx.os || ctx.os->is_main) return false;
  auto shown = shown_in(app, *ctx.os, ctx.window);
  if (!shown) return false;
  return ps::press(app, app.panel_settings_room, shown->first, shown->second, ctx.x, ctx.y,
                   app.ui_metrics.font_size_normal, measurer(app));
}

bool settings_window_key_link(App& app, const KeyContext& ctx) {
  // The window is the one the key came to: while its event runs it is out of the registry.
  if (!ctx.os || ctx.os->is_main) return false;
  // Keys need no rectangle, so the panel is found by window id alone, without shown_in.
  auto id = dialog_panel_in_window(app, ctx.window, PanelKind::PanelSettings);
  if (!id) return false;
  return ps::key(app, app.panel_settings_room, *id, ctx.edit);
}

bool settings_window_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  if (os.is_main) return false;
  auto shown = shown_in(app, os, os_window);
  if (!shown) return false;
  return ps::wheel(app, app.panel_settings_room, shown->first, shown->second, steps, os.cursor[0], os.cursor[1]);
}

std::vector<a11y::ClickItem> panel_settings_click_items(App& app, uint64_t settings_panel, const render::Rect& rect) {
  std::vector<a11y::ClickItem> out;
  auto it = app.panel_settings_room.windows.find(settings_panel);
  if (it == app.panel_settings_room.windows.end()) return out;
  PanelKind kind = PanelKind::Dom;
  std::optional<ps::SettingsDraft> d;
  // Without a target, or when its settings can't be read, the items are built with no reference
  // draft.
  if (it->second.target) d = reference_of(app, *it->second.target, kind);
  for (auto& c : ps::settings_window_items(it->second, settings_panel, rect, d)) {
    // The data word is the item's centre, 1/16 px, so that a replay presses where a user would.
    const auto cx = static_cast<uint64_t>(std::lround(std::max(0.0f, c.rect.x + c.rect.w / 2) * 16));
    const auto cy = static_cast<uint64_t>(std::lround(std::max(0.0f, c.rect.y + c.rect.h / 2) * 16));
    out.push_back({std::move(c.label), {c.rect.x, c.rect.y, c.rect.w, c.rect.h}, (cx << 32) | (cy & 0xffffffffu)});
  }
  return out;
}

std::vector<a11y::LabelItem> panel_settings_text_items(App& app, uint64_t settings_panel, const render::Rect& rect) {
  std::vector<a11y::LabelItem> out;
  auto it = app.panel_settings_room.windows.find(settings_panel);
  if (it == app.panel_settings_room.windows.end()) return out;
  for (auto& t : ps::settings_window_text_items(it->second, settings_panel, rect))
    out.push_back({std::move(t.label), {t.rect.x, t.rect.y, t.rect.w, t.rect.h}});
  return out;
}

bool panel_settings_click_data(App& app, uint64_t os_window, const render::Rect&, uint64_t data) {
  auto it = app.windows.os_windows.find(os_window);
  // A replayed click names its window by id, so the window has to be in the registry; otherwise
  // the click is refused.
  if (it == app.windows.os_windows.end()) return false;
  auto shown = shown_in(app, it->second, os_window);
  if (!shown) return false;
  // Undoes the packing of panel_settings_click_items: 1608 in the high half becomes x = 100.5.
  // From here the click takes the same path as a real press.
  const float x = static_cast<float>(data >> 32) / 16, y = static_cast<float>(data & 0xffffffffu) / 16;
  return ps::press(app, app.panel_settings_room, shown->first, shown->second, x, y, app.ui_metrics.font_size_normal,
                   measurer(app));
}

bool panel_add_from_catalog(App& app, uint64_t target, const dialogs::columns_add::AddCatalog& catalog,
                            std::string_view id) {
  settings::Settings copy;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return false;
    copy = *s;
  }
  bool added = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return false;
    model::PanelState* p = model::workspace_panel(*ws, target);
    // A bubble DOM is refused up front; it has none of the three lists a catalogue can add to.
    if (!p || p->kind == PanelKind::BubbleDom) return false;
    // The draft is a copy of the panel's settings. The pointers below lead into it, so it must
    // stay alive and unmoved until the replacement is done.
    std::optional<ps::SettingsDraft> d = ps::panel_settings_snapshot(*p, copy, std::nullopt);
    if (!d) return false;
    dialogs::columns_add::CatalogLists lists;
    if (auto* dom = std::get_if<settings::DomPanelSettings>(&*d)) lists.dom_columns = &dom->dom.columns;
    if (auto* tape = std::get_if<settings::TapePanelSettings>(&*d)) lists.tape_columns = &tape->tape.columns;
    if (auto* chart = std::get_if<settings::ChartPanelSettings>(&*d)) lists.indicators = &chart->chart.indicators;
    // The catalogue edits the draft first, and only a successful addition is written back. A
    // refused entry therefore leaves the panel untouched.
    added = catalog.add(lists, id) && ps::panel_settings_replace(*p, *d);
  }
  if (added) {
    ps_log().info("settings: added {} to panel {}", id, target);
    request_redraw_all_windows(app);
  }
  return added;
}

// A delta of 240 becomes -2 wheel steps and -120 becomes 1. There is no cursor behind such a
// scroll, so -1, -1 is passed as its position.
void panel_settings_scroll(App& app, uint64_t os_window, float delta) {
  auto it = app.windows.os_windows.find(os_window);
  if (it == app.windows.os_windows.end()) return;
  auto shown = shown_in(app, it->second, os_window);
  if (!shown) return;
  // The accessibility scroll items carry ±120 per notch, pointing down for positive.
  (void)ps::wheel(app, app.panel_settings_room, shown->first, shown->second, -delta / 120, -1, -1);
}

}  // namespace korvid::ui::app
