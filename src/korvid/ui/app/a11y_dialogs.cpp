#include "korvid/ui/app/a11y_dialogs.h"

#include "korvid/ui/dialogs/drawing_properties/properties.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "korvid/adapters/commands.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/dialogs_state.h"
#include "korvid/ui/dialogs/global_settings/a11y.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/dialogs/columns_add/a11y.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/trade_entry/state.h"
#include "korvid/ui/dialogs/color_picker/a11y.h"
#include "korvid/ui/dialogs/columns_add/draw.h"
#include "korvid/ui/dialogs/first_run/a11y.h"
#include "korvid/ui/dialogs/account_picker/a11y.h"
#include "korvid/ui/dialogs/account_picker/picker.h"
#include "korvid/ui/dialogs/instrument_picker/a11y.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/dialogs/order_confirm/a11y.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

using model::PanelKind;

namespace {

// What the gatherers read: the room contract, the dialog rooms and the order path's state.
struct Sources {
  kit::UiContext& ui;
  DialogsState& rooms;
  const trade_entry::TradingUi& trading;
};

using dialogs::ShownDialog;

std::vector<ShownDialog> shown_dialogs(kit::UiContext& ui, uint64_t window_id, const FrameInput& in) {
  std::vector<ShownDialog> out;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return out;
  const model::WindowState* w = ws->window_by_id(window_id);
  if (!w) return out;
  const render::Rect area = render::dock_area_rect(in.width, in.height, in.is_main, in.has_title_bar);
  for (const PanelFrame& f : window_panel_frames(*w, area)) {
    const model::PanelState* p = model::panel_by_id(w->panels, f.panel_id);
    if (!p) continue;
    out.push_back({f.panel_id, p->kind, p->target_kind, {f.rect.x, f.rect.y, f.rect.w, f.rect.h}});
  }
  return out;
}

using dialogs::find_shown;

constexpr auto footer = dialogs::dialog_footer_controls;

std::optional<DialogControls> trade_confirmation(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::order_confirm::trade_confirm_dialog_controls(src.trading, shown);
}

std::optional<DialogControls> drawing_properties(const Sources& src, const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = find_shown(shown, src.rooms.drawing_properties_room.open_panel, PanelKind::DrawingProperties);
  if (!s || s->rect.w < 320 || s->rect.h < 332) return std::nullopt;
  DialogControls c = footer(5, "KORVID — Свойства рисунка", "свойства рисунка", s->rect, "ОК", "Отмена");
  // The rows from the window's own layout: values as labels, click zones as buttons.
  const auto& edit = src.rooms.drawing_properties_room.edit;
  if (const auto e = edit.of ? edit.of(s->panel_id) : std::nullopt) {
    const render::Rect content{s->rect.x, s->rect.y, s->rect.w, s->rect.h};
    for (auto& n : dialogs::drawing_properties::drawing_properties_nodes(content, *e->copy)) {
      const a11y::LRect r{n.rect.x, n.rect.y, n.rect.w, n.rect.h};
      if (n.zone == dialogs::drawing_properties::kZoneNone)
        c.labels.push_back({std::move(n.name), r});
      else
        c.buttons.push_back({std::move(n.name), r, 100u + n.zone});
    }
  }
  return c;
}

// The panel settings window of this window: the first settings panel shown whose state is open.
const ShownDialog* settings_window(const DialogsState& dialogs_state, const std::vector<ShownDialog>& shown) {
  for (const auto& d : shown) {
    if (d.kind == PanelKind::PanelSettings && dialogs_state.settings_windows.count(d.panel_id)) return &d;
  }
  return nullptr;
}

// The clock or timer settings page: every control the page draws, "Закрыть" first.
std::optional<DialogControls> clock_page(const Sources& src, const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = nullptr;
  for (const auto& d : shown)
    if (d.kind == PanelKind::PanelSettings && (d.target == PanelKind::Clock || d.target == PanelKind::Timer)) s = &d;
  if (!s) return std::nullopt;
  const bool clock = s->target == PanelKind::Clock;
  DialogControls c{4, "KORVID — Настройки: часы", clock ? "часы" : "таймер", s->rect, {}, {}};
  auto items = panels::clock::clock_page_items(src.ui, s->panel_id, {s->rect.x, s->rect.y, s->rect.w, s->rect.h});
  std::stable_partition(items.begin(), items.end(), [](const auto& i) { return i.first == "Закрыть"; });
  uint32_t code = 0;
  for (auto& [label, r] : items) c.buttons.push_back({std::move(label), {r.x, r.y, r.w, r.h}, code++});
  return c;
}

// The columns-add dialog: its two buttons and the rows its list shows, each pressable.
std::optional<DialogControls> columns_add(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::columns_add::columns_add_dialog_controls(src.ui, columns_add_room(src.rooms), shown);
}

std::optional<a11y::TreeUpdate> panel_settings(const Sources& src, const std::vector<ShownDialog>& shown,
                                               const a11y::TreeGeometry& geo) {
  const ShownDialog* s = settings_window(src.rooms, shown);
  if (!s || s->target == PanelKind::Clock || s->target == PanelKind::Timer) return std::nullopt;
  const a11y::LRect& d = s->rect;
  const std::vector<std::string> labels = panel_settings_tab_labels(s->target);
  std::vector<float> widths;
  for (const auto& l : labels) {
    widths.push_back(src.ui.text_layer() ? src.ui.text_width(l, src.ui.theme_metrics().font_size_normal) + 20
                                         : d.w / static_cast<float>(labels.size()));
  }
  std::vector<a11y::SettingsTab> tabs;
  float x = d.x;
  for (size_t j = 0; j < labels.size(); ++j) {
    const float w = std::clamp(widths[j], 0.0f, std::max(d.x + d.w - x, 0.0f));
    tabs.push_back({labels[j], {x, d.y, w, 28}, static_cast<uint8_t>(j)});
    x += w;
  }
  const float c = std::max(std::max(d.w, 1.0f) - 7, 1.0f);
  std::vector<a11y::ScrollItem> scrolls = {{"Прокрутить вверх", {d.x + c - 44, d.y + 36, 36, 22}, -120},
                                           {"Прокрутить вниз", {d.x + c - 44, d.y + 64, 36, 22}, 120}};
  const std::vector<a11y::ClickItem> clicks = dialogs::panel_settings::panel_settings_click_items(src.ui, src.rooms.panel_settings_room, s->panel_id, {d.x, d.y, d.w, d.h});
  return a11y::a11y_panel_settings_tree(geo, d, tabs, dialogs::panel_settings::panel_settings_text_items(src.rooms.panel_settings_room, s->panel_id, {d.x, d.y, d.w, d.h}),
                                        scrolls, clicks);
}

a11y::LRect lrect(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }

// The connections window past its list (kind picker, new entry's form, delete question): the
// controls its drawing shows, where its hit test takes them.
std::optional<DialogControls> connections_mode(const panels::ConnectionsMode& mode, const a11y::LRect& rect) {
  const panels::DialogLayout d = panels::dialog_layout({rect.x, rect.y, rect.w, rect.h});
  auto controls = [&](std::string caption) { return DialogControls{0, "KORVID — Подключения", std::move(caption), rect, {}, {}}; };
  if (std::holds_alternative<panels::ConnectionsKindPicker>(mode)) {
    DialogControls c = controls("выбор вида");
    c.buttons.push_back({"Отмена", lrect(panels::dialog_secondary_button(d)), 1});
    for (uint64_t k = 0; k < panels::kConnectionKindChoices.size(); ++k)
      c.buttons.push_back({panels::kConnectionKindChoices[k].title, lrect(panels::connections_kind_row(d, k)),
                           static_cast<uint32_t>(2 + k)});
    return c;
  }
  if (const auto* f = std::get_if<panels::ConnectionsFormMode>(&mode)) {
    DialogControls c = controls("форма");
    const panels::ConnectionFormLayout l = panels::connection_form_layout(d, f->form.kind);
    c.buttons.push_back({"ОК", lrect(l.save_button), 0});
    c.buttons.push_back({"Отмена", lrect(l.cancel_button), 1});
    return c;
  }
  if (std::holds_alternative<panels::ConnectionsDeleteConfirm>(mode)) {
    DialogControls c = controls("подтверждение");
    c.buttons.push_back({"Удалить", lrect(d.confirm), 0});
    c.buttons.push_back({"Отмена", lrect(panels::dialog_secondary_button(d)), 1});
    return c;
  }
  return std::nullopt;
}

std::optional<DialogControls> connections(const Sources& src, const std::vector<ShownDialog>& shown) {
  const auto& room = src.rooms.connections_room;
  const ShownDialog* s = find_shown(shown, room.open_panel, PanelKind::Connections);
  if (!s) return std::nullopt;
  if (room.state)
    if (auto c = connections_mode(room.state->mode, s->rect)) return c;
  DialogControls c = footer(0, "KORVID — Подключения", "список", s->rect, "Закрыть", std::nullopt);
  c.buttons.push_back({"Добавить подключение", lrect(panels::connections_add_button(panels::dialog_layout(
                                                   {s->rect.x, s->rect.y, s->rect.w, s->rect.h}))),
                       1});
  const kit::UiHandles& handles = src.ui.shared_handles();
  auto settings = handles.settings->read();
  if (settings.poisoned()) return c;
  const auto& items = settings->connection.items;
  for (auto& row : connections_list_controls(s->rect, items)) c.buttons.push_back(std::move(row));
  // Each shown row's gear, cross and last column, where the list's hit test takes them.
  const panels::DialogLayout d = panels::dialog_layout({s->rect.x, s->rect.y, s->rect.w, s->rect.h});
  const panels::ConnectionsListGeometry g = panels::connections_list_geometry(d);
  const uint64_t first = room.state ? std::min<uint64_t>(room.state->first_row, items.size()) : 0;
  const std::map<uint64_t, adapters::ConnectionStatus> status =
      handles.connection_status ? handles.connection_status->snapshot() : std::map<uint64_t, adapters::ConnectionStatus>{};
  for (uint64_t k = 0; k < g.visible_rows && first + k < items.size(); ++k) {
    const auto& e = items[first + k];
    const std::string name = connection_row_name(first + k, e);
    const float y = g.y + 24 + 28 * static_cast<float>(k);
    auto cell = [&](size_t col) { return a11y::LRect{g.edges[col], y, g.edges[col + 1] - g.edges[col], 28}; };
    auto it = status.find(e.id);
    const bool listening = it != status.end() && std::holds_alternative<adapters::StatusConnected>(it->second);
    const auto code = static_cast<uint32_t>(1000 + 3 * (first + k));
    c.buttons.push_back({fmt::format("Настройки: {}", name), cell(5), code});
    c.buttons.push_back({fmt::format("Удалить: {}", name), cell(6), code + 1});
    c.buttons.push_back(
        {fmt::format("{}: {}", dialogs::connections::connections_toggle_label(e.kind, e.demo_on, listening), name), cell(7), code + 2});
  }
  return c;
}

std::optional<DialogControls> instrument_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::instrument_picker::instrument_picker_dialog_controls(src.rooms.instrument_picker_room, shown);
}

std::optional<DialogControls> account_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::account_picker::account_picker_dialog_controls(src.rooms.account_picker_room, shown);
}

std::optional<DialogControls> color_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::color_picker::color_picker_dialog_controls(src.rooms.color_picker_room, shown);
}

std::optional<DialogControls> first_run(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::first_run::first_run_dialog_controls(src.ui, src.rooms.first_run_room, shown);
}

}  // namespace

std::string connection_row_name(size_t index, const settings::ConnectionSettings& c) {
  using K = settings::ConnectionKind;
  const std::string_view kind = c.kind == K::Quik ? "QUIK" : c.kind == K::Binance ? "Binance" : "Демо";
  const std::string_view name = utf8::trim(c.name);
  if (name.empty() || name == kind) return fmt::format("{} {}", index + 1, kind);
  return fmt::format("{} — {}", kind, name);
}

std::vector<a11y::DialogButton> connections_list_controls(const a11y::LRect& d,
                                                          const std::vector<settings::ConnectionSettings>& items) {
  std::vector<a11y::DialogButton> out;
  for (size_t i = 0; i < items.size(); ++i) {
    out.push_back({connection_row_name(i, items[i]),
                   {d.x + 8, d.y + 32 + 28 * static_cast<float>(i), std::max(d.w - 16, 1.0f), 28},
                   static_cast<uint32_t>(2 + i)});
  }
  return out;
}

std::vector<std::string> panel_settings_tab_labels(PanelKind target) {
  if (target == PanelKind::Chart) return {"График", "Шкалы", "Холст", "Цвета", "Рисунки", "Индикаторы", "Шаблоны"};
  if (target == PanelKind::BubbleDom) return {"Торговля", "Стакан", "Тики", "Кластеры", "Общие", "Шаблоны"};
  return {"Колонки", "Общие настройки", "Шаблоны"};
}

std::vector<DialogControls> a11y_dialog_nodes(kit::UiContext& ui, DialogsState& dialogs_state,
                                              const trade_entry::TradingUi& trading, uint64_t window_id,
                                              const FrameInput& in) {
  std::vector<DialogControls> out;
  if (in.is_main) return out;
  const std::vector<ShownDialog> shown = shown_dialogs(ui, window_id, in);
  if (shown.empty()) return out;
  const Sources src{ui, dialogs_state, trading};
  using Gather = std::optional<DialogControls> (*)(const Sources&, const std::vector<ShownDialog>&);
  // The panel settings window's own tree comes between the clock page and the connections.
  for (Gather g : {trade_confirmation, drawing_properties, clock_page, connections, instrument_picker, account_picker,
                   color_picker, columns_add, first_run}) {
    if (auto c = g(src, shown); c && !c->buttons.empty()) out.push_back(std::move(*c));
  }
  return out;
}

std::optional<a11y::TreeUpdate> a11y_dialog_window_tree(kit::UiContext& ui, DialogsState& dialogs_state,
                                                        const trade_entry::TradingUi& trading, uint64_t window_id,
                                                        const FrameInput& in) {
  if (in.is_main) return std::nullopt;
  const a11y::TreeGeometry geo{static_cast<double>(in.width) * in.scale, static_cast<double>(in.height) * in.scale,
                               in.scale, a11y::WindowKey{1, in.os_id}};
  std::vector<DialogControls> found = a11y_dialog_nodes(ui, dialogs_state, trading, window_id, in);
  auto tree_of = [&](const DialogControls& c) {
    return a11y::a11y_dialog_tree(geo, c.rect, c.title, c.caption, c.kind, c.buttons, c.labels);
  };
  // Trade confirmation, drawing properties and the clock page come before the settings window.
  for (const DialogControls& c : found) {
    if (c.kind >= 4 && c.kind <= 6) return tree_of(c);
  }
  if (auto t = panel_settings({ui, dialogs_state, trading}, shown_dialogs(ui, window_id, in), geo)) return t;
  for (const ShownDialog& s : shown_dialogs(ui, window_id, in)) {
    if (s.kind != PanelKind::GlobalSettings) continue;
    if (auto t = dialogs::global_settings::global_settings_a11y_tree(ui, dialog_rooms(dialogs_state), geo, s.panel_id, s.rect))
      return t;
  }
  if (!found.empty()) return tree_of(found.front());
  return std::nullopt;
}

}  // namespace korvid::ui::app
