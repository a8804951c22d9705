#include "korvid/ui/app/connections_ops.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/common/config_dir.h"
#include "korvid/adapters/binance/key_check.h"
#include "korvid/settings/keys.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/connections_dialog.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/ui/app/picker_ops.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/instrument_picker.h"
#include "korvid/trading/trading_state.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

using panels::ConnectionsDeleteConfirm;
using panels::ConnectionsFormMode;
using panels::ConnectionsKindPicker;
using panels::ConnectionsList;

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::connections_ops"); }
spdlog::logger& click_log() { return log::get("korvid::ui::render::app::connections_click"); }

bool is_control_char(uint32_t c) { return c < 32 || (c >= 127 && c <= 159); }

model::ConnectionForm* open_form(App& app) {
  if (!app.connections_state) return nullptr;
  auto* f = std::get_if<ConnectionsFormMode>(&app.connections_state->mode);
  return f ? &f->form : nullptr;
}

Status send_control(App& app, adapters::ControlCommand c) {
  if (!app.handles.control_commands) return Error(ErrorKind::Other, "channel closed");
  return app.handles.control_commands->try_send(std::move(c));
}

std::string status_log_text(const adapters::ConnectionStatus& s) {
  if (std::holds_alternative<adapters::StatusConnected>(s)) return "Listening";
  if (const auto* f = std::get_if<adapters::StatusFailed>(&s)) return fmt::format("Failed({})", f->label);
  return "Stopped";
}

uint64_t connections_count(App& app) {
  auto s = app.handles.settings->read();
  return s.poisoned() ? 0 : s->connection.items.size();
}

// The ids the key file holds, read without opening any pair.
uint64_t key_store_max_id(const App& app) {
  std::ifstream in(common::config_dir_of(app.config_dir) / "secrets.bin", std::ios::binary);
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  auto file = core::trading::parse_secrets_json(text.str());
  if (!file) return 0;
  uint64_t best = 0;
  for (const auto& [name, pair] : file->connections) {
    uint64_t v = 0;
    auto r = std::from_chars(name.data(), name.data() + name.size(), v);
    if (r.ec == std::errc()) best = std::max(best, v);
  }
  return best;
}

// Above the ids of panel accounts, the status table and the key file (no settings lock held).
uint64_t outside_max_id(const App& app) {
  uint64_t best = 0;
  {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows)
        for (const auto& [id, p] : w.panels)
          if (p.account) best = std::max(best, p.account->connection);
    }
  }
  if (app.handles.connection_status)
    for (const auto& [id, st] : app.handles.connection_status->snapshot()) best = std::max(best, id);
  return std::max(best, key_store_max_id(app));
}

}  // namespace

// ---- shared ----

adapters::ConnectionStatus adapter_status_of(const App& app, uint64_t id) {
  if (!app.handles.connection_status) return adapters::StatusStopped{};
  return app.handles.connection_status->get(id).value_or(adapters::StatusStopped{});
}

uint64_t connection_next_id(const App& app, const settings::ConnectionsSettings& c) {
  uint64_t best = outside_max_id(app);
  for (const auto& e : c.items) best = std::max(best, e.id);
  return best + 1;
}

std::string control_command_log_text(const adapters::ControlCommand& c) { return adapters::debug_text(c); }

bool connections_replace_row(App& app, uint64_t row, const settings::ConnectionSettings& entry) {
  auto s = app.handles.settings->write();
  if (s.poisoned()) {
    ops_log().warn("connections: row {} not stored, settings lock poisoned", row);
    return false;
  }
  if (row >= s->connection.items.size()) return false;
  settings::connection_entry_assign_edit(s->connection.items[row], entry);
  return true;
}

std::optional<std::string> connections_apply_restart(App& app, uint64_t row, const settings::ConnectionSettings& saved,
                                                     const settings::ConnectionSettings& edited) {
  auto next = adapters::adapter_spec_from_connection(edited);
  auto* spec = std::get_if<adapters::AdapterSpec>(&next);
  if (!spec) return std::nullopt;
  auto old = adapters::adapter_spec_from_connection(saved);
  if (auto* o = std::get_if<adapters::AdapterSpec>(&old); o && *o == *spec) return std::nullopt;
  uint64_t id = 0;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned() || row >= s->connection.items.size()) return std::nullopt;
    id = s->connection.items[row].id;
  }
  if (!std::holds_alternative<adapters::StatusConnected>(adapter_status_of(app, id))) return std::nullopt;
  if (Status st = send_control(app, adapters::ControlStart{id, *spec}); !st) {
    ops_log().warn("connections: restart on new settings not sent: {}", st.error().message);
    return fmt::format("Сохранено; перезапуск не отправлен: {}", st.error().message);
  }
  return fmt::format("Сохранено; подключение на {}", model::connection_label(edited));
}

// ---- opening and closing ----

void connections_window_open(App& app) {
  dialog_states_prune(app);
  if (auto found = dialog_window_find(app, model::PanelKind::Connections, ops_log(),
                                      "connections window not looked up: workspace lock poisoned")) {
    dialog_window_raise(app, found->first);
    if (!app.connections_state) {
      app.connections_state = panels::ConnectionsWindowState{found->second, std::nullopt, ConnectionsList{}, std::nullopt};
      app.connections_window = DialogState{found->second, std::nullopt};
    }
    ops_log().info("connections: raised existing window");
    return;
  }
  auto id = dialog_window_add(app, "Подключения", model::PanelKind::Connections, ops_log(),
                              "connections not opened: workspace lock poisoned");
  if (!id) return;
  app.connections_state = panels::ConnectionsWindowState{*id, std::nullopt, ConnectionsList{}, std::nullopt};
  app.connections_window = DialogState{*id, std::nullopt};
  ops_log().info("connections: window opened (panel {})", *id);
  request_redraw_all_windows(app);
}

void connections_window_close(App& app, uint64_t panel_id, uint64_t os_window) {
  if (!dialog_window_close(app, os_window, panel_id, ops_log(),
                           "connections panel {} not closed: workspace lock poisoned", "connections close"))
    return;
  if (app.connections_state && app.connections_state->panel_id == panel_id) {
    app.connections_state.reset();
    app.connections_window.reset();
  }
}

std::optional<uint64_t> connections_panel_in_window(App& app, uint64_t os_window) {
  return dialog_panel_in_window(app, os_window, model::PanelKind::Connections);
}

// ---- mode changes ----

void connections_open_kind_picker(App& app) {
  if (app.connections_state) {
    app.connections_state->status.reset();
    app.connections_state->mode = ConnectionsKindPicker{};
  }
  ops_log().info("connections: picker opened");
}

void connections_form_pick_kind(App& app, uint64_t choice) {
  if (choice > 3) {
    ops_log().warn("connections: picker row {} has no connector", choice);
    return;
  }
  const auto& c = panels::kConnectionKindChoices[choice];
  if (app.connections_state) {
    app.connections_state->status.reset();
    app.connections_state->mode = ConnectionsFormMode{model::connection_form_new(c.kind, c.market)};
  }
  ops_log().info("connections: add {} ({})", c.title,
                 c.market == settings::ConnectionMarket::Spot ? "Spot" : "Futures");
}

void connections_request_delete(App& app, uint64_t row) {
  if (!app.connections_state) return;
  std::optional<uint64_t> id;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned() && row < s->connection.items.size()) id = s->connection.items[row].id;
  }
  auto& st = *app.connections_state;
  if (!id) {
    st.status = "Не удалено: строки нет";
    return;
  }
  st.status.reset();
  st.mode = ConnectionsDeleteConfirm{*id};
  ops_log().info("connections: delete requested (row {})", row);
}

void connections_form_cancel(App& app) {
  if (!app.connections_state) return;
  auto& st = *app.connections_state;
  if (std::holds_alternative<ConnectionsList>(st.mode)) return;
  st.status = std::holds_alternative<ConnectionsDeleteConfirm>(st.mode) ? "Удаление отменено" : "Добавление отменено";
  st.mode = ConnectionsList{};
}

void connections_select_row(App& app, uint64_t row) {
  if (!app.connections_state) return;
  app.connections_state->selected = row;
  app.connections_state->status.reset();
}

// ---- saving and deleting ----

void connections_form_save(App& app) {
  model::ConnectionForm* form = open_form(app);
  if (!form) return;
  auto built = model::connection_form_build_entry(*form);
  if (const uint8_t* code = std::get_if<uint8_t>(&built)) {
    ops_log().warn("connections: draft rejected ({}): {}", "new", adapters::connection_error_name(*code));
    form->status = fmt::format("Не сохранено: {}", adapters::connection_error_text(*code));
    return;
  }
  settings::ConnectionSettings entry = std::get<settings::ConnectionSettings>(std::move(built));
  const uint64_t outside = outside_max_id(app);
  {
    auto s = app.handles.settings->write();
    if (s.poisoned()) {
      ops_log().warn("connections: new row not stored, settings lock poisoned");
      form->status = "Не сохранено: строки нет";
      return;
    }
    auto& items = s->connection.items;
    uint64_t best = outside;
    for (const auto& e : items) best = std::max(best, e.id);
    entry.id = best + 1;
    entry.accounts.clear();
    settings::connection_normalize_accounts(entry);
    const bool was_empty = items.empty();
    items.push_back(entry);
    if (was_empty) s->connection.active = 0;
  }
  auto& st = *app.connections_state;
  if (Status w = save_settings_now(app); !w) {
    ops_log().warn("save_settings_now after connection edit: {}", w.error().message);
    // The row is in the list already: back to the list, so a second OK cannot add a copy.
    st.mode = ConnectionsList{};
    st.status = fmt::format("Сохранено в памяти, файл не записан: {}", w.error().message);
    return;
  }
  ops_log().info("connections: saved {} ({} / {})", "new row", entry.name, model::connection_label(entry));
  st.mode = ConnectionsList{};
  st.status = "Сохранено";
}

void connections_delete_confirmed(App& app) {
  if (!app.connections_state) return;
  auto& st = *app.connections_state;
  const auto* confirm = std::get_if<ConnectionsDeleteConfirm>(&st.mode);
  if (!confirm) return;
  const uint64_t id = confirm->id;
  std::string name;
  uint64_t row = 0;
  {
    auto s = app.handles.settings->write();
    if (s.poisoned()) {
      ops_log().warn("connections: connection {} not deleted, settings lock poisoned", id);
      return;
    }
    auto& c = s->connection;
    auto it = std::find_if(c.items.begin(), c.items.end(), [&](const auto& e) { return e.id == id; });
    if (it == c.items.end()) {
      st.mode = ConnectionsList{};
      st.status = "Не удалено: строки нет";
      return;
    }
    row = static_cast<uint64_t>(it - c.items.begin());
    name = it->name;
    c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(row));
    if (row < c.active) --c.active;
    if (c.active >= c.items.size()) c.active = c.items.empty() ? 0 : c.items.size() - 1;
  }
  if (st.selected) {
    if (*st.selected == row) st.selected.reset();
    else if (*st.selected > row) --*st.selected;
  }
  if (Status sent = send_control(app, adapters::ControlForget{id}); !sent)
    ops_log().warn("connections: forget after delete not sent: {}", sent.error().message);
  st.mode = ConnectionsList{};
  if (Status w = save_settings_now(app); !w) {
    ops_log().warn("save_settings_now after connection delete: {}", w.error().message);
    st.status = fmt::format("Удалено «{}», файл не записан: {}", name, w.error().message);
    return;
  }
  ops_log().info("connections: row {} deleted ({})", row, name);
  st.status = fmt::format("Подключение «{}» удалено", name);
}

// ---- row buttons ----

void connections_toggle_row(App& app, uint64_t row) {
  auto set_status = [&](std::string t) {
    if (app.connections_state) app.connections_state->status = std::move(t);
  };
  uint64_t active = 0;
  settings::ConnectionSettings entry;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) {
      ops_log().warn("connections: toggle, settings lock poisoned");
      set_status("Не удалось прочитать подключения");
      return;
    }
    if (row >= s->connection.items.size()) {
      set_status(fmt::format("Строки {} нет в списке", row + 1));
      return;
    }
    active = s->connection.active;
    entry = s->connection.items[row];
  }
  if (entry.kind == settings::ConnectionKind::Demo) {
    std::optional<bool> now_on;
    {
      auto s = app.handles.settings->write();
      if (s.poisoned()) {
        ops_log().warn("demo row not toggled: settings lock poisoned");
        return;
      }
      auto& items = s->connection.items;
      if (row < items.size() && items[row].kind == settings::ConnectionKind::Demo) {
        items[row].demo_on = !items[row].demo_on;
        now_on = items[row].demo_on;
      }
    }
    if (!now_on) return;
    ops_log().info("connections: demo row {} = {}", row + 1, *now_on ? "включён" : "выключен");
    if (Status w = save_settings_now(app); !w)
      ops_log().warn("save_settings_now after demo row toggle: {}", w.error().message);
    return;
  }
  auto spec = adapters::adapter_spec_from_connection(entry);
  if (const uint8_t* code = std::get_if<uint8_t>(&spec)) {
    ops_log().warn("connections: toggle, row {} rejected: {}", row, adapters::connection_error_name(*code));
    set_status(fmt::format("Подключение не годится: {}", adapters::connection_error_text(*code)));
    return;
  }
  const adapters::ConnectionStatus status = adapter_status_of(app, entry.id);
  const bool stop = std::holds_alternative<adapters::StatusConnected>(status);
  adapters::ControlCommand cmd = stop ? adapters::ControlCommand{adapters::ControlStop{entry.id}}
                                      : adapters::ControlCommand{adapters::ControlStart{
                                            entry.id, std::get<adapters::AdapterSpec>(std::move(spec))}};
  if (row != active) {
    bool activated = false;
    {
      auto s = app.handles.settings->write();
      if (!s.poisoned() && row < s->connection.items.size() &&
          s->connection.items[row].kind != settings::ConnectionKind::Demo) {
        s->connection.active = row;
        activated = true;
      }
    }
    if (!activated) {
      ops_log().warn("connections: row {} not activated", row);
      return;
    }
    if (Status w = save_settings_now(app); !w)
      ops_log().warn("save_settings_now after activate row {}: {}", row, w.error().message);
  }
  ops_log().info("connections: row {} (id {}) -> {} ({})", row, entry.id, control_command_log_text(cmd),
                 status_log_text(status));
  if (Status sent = send_control(app, std::move(cmd)); !sent) {
    ops_log().warn("connections: adapter control not sent: {}", sent.error().message);
    set_status(fmt::format("Команда не отправлена: {}", sent.error().message));
    return;
  }
  set_status(fmt::format("{}: строка {} — команда отправлена адаптеру", stop ? "Отключение" : "Подключение", row + 1));
}

void connections_toggle_autoconnect(App& app, uint64_t row) {
  {
    auto s = app.handles.settings->write();
    if (s.poisoned()) {
      ops_log().warn("autoconnect {} not toggled: settings lock poisoned", row);
      return;
    }
    if (row >= s->connection.items.size()) {
      ops_log().warn("autoconnect {} not toggled: no such row", row);
      return;
    }
    s->connection.items[row].autoconnect = !s->connection.items[row].autoconnect;
  }
  if (Status w = save_settings_now(app); !w)
    ops_log().warn("save_settings_now after autoconnect toggle: {}", w.error().message);
}

void connections_form_check_keys(App& app) {
  model::ConnectionForm* form = open_form(app);
  if (!form || !model::connection_form_can_check_keys(*form)) return;
  auto built = model::connection_form_build_entry(*form);
  auto* entry = std::get_if<settings::ConnectionSettings>(&built);
  if (!entry) return;
  form->key_check_status = "Проверка ключей…";
  form->status.reset();
  connection_key_check_spawn(app, 0, *entry);
}

bool connection_key_check_spawn(App& app, uint64_t connection_id, const settings::ConnectionSettings& entry) {
  auto* state = app.trading_ui.state.get();
  if (!state || !state->key_checks) return false;
  const auto market = entry.market == settings::ConnectionMarket::Spot ? adapters::BinanceMarket::Spot
                                                                        : adapters::BinanceMarket::Futures;
  return state->key_checks->spawn({connection_id, market, entry.api_key, entry.api_secret});
}

void connection_key_check_result(App& app, uint64_t connection_id, std::string text) {
  if (connection_id == 0) {
    if (model::ConnectionForm* form = open_form(app)) {
      form->key_check_status = std::move(text);
      form->status.reset();
    }
    return;
  }
  if (app.connection_settings_state && app.connection_settings_state->connection_id == connection_id) {
    app.connection_settings_state->form.key_check_status = std::move(text);
    app.connection_settings_state->form.status.reset();
  }
}

// ---- keys, clicks, paste, wheel ----

bool connections_key_input(App& app, uint32_t character, bool backspace, bool escape, bool enter, uint64_t os_window) {
  dialog_states_prune(app);
  if (!app.connections_state) return false;
  auto panel = connections_panel_in_window(app, os_window);
  if (!panel || *panel != app.connections_state->panel_id) return false;
  if (escape) {
    if (escape_guarded(app)) return true;
    if (std::holds_alternative<ConnectionsList>(app.connections_state->mode)) {
      connections_window_close(app, *panel, os_window);
      escape_guard_arm(app);
    } else {
      connections_form_cancel(app);
    }
    return true;
  }
  model::ConnectionForm* form = open_form(app);
  if (!form) return false;
  if (enter) {
    connections_form_save(app);
    return true;
  }
  if (backspace) {
    model::connection_form_backspace(*form);
    return true;
  }
  if (character == 0 || is_control_char(character)) return false;
  model::connection_form_type_char(*form, static_cast<char32_t>(character));
  return true;
}

bool connections_paste(App& app, uint64_t os_window, std::string_view text) {
  if (!app.connections_state) return false;
  auto panel = connections_panel_in_window(app, os_window);
  if (!panel || *panel != app.connections_state->panel_id) return false;
  model::ConnectionForm* form = open_form(app);
  if (!form) return false;
  for (size_t pos = 0; pos < text.size();) {
    const auto c = utf8::decode(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (!is_control_char(static_cast<uint32_t>(*c))) model::connection_form_type_char(*form, *c);
  }
  return true;
}

bool connections_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!app.connections_state || !std::holds_alternative<ConnectionsList>(app.connections_state->mode)) return false;
  auto panel = connections_panel_in_window(app, os_window);
  if (!panel || *panel != app.connections_state->panel_id) return false;
  auto rect = panel_rect_in_window(app, os, os_window, *panel);
  if (!rect) return false;
  const uint64_t visible = panels::connections_list_geometry(panels::dialog_layout(*rect)).visible_rows;
  const uint64_t count = connections_count(app);
  const double t = std::isfinite(steps) ? std::trunc(static_cast<double>(steps)) : 0.0;
  const double last = static_cast<double>(count > visible ? count - visible : 0);
  const double moved = std::clamp(static_cast<double>(app.connections_state->first_row) - t, 0.0, last);
  app.connections_state->first_row = static_cast<uint64_t>(moved);
  return true;
}

bool connections_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py) {
  dialog_states_prune(app);
  if (!app.connections_state) return false;
  auto in = connections_panel_in_window(app, os_window);
  if (!in || *in != app.connections_state->panel_id) return false;
  using C = panels::ConnectionsHitCode;
  const uint64_t count = connections_count(app);
  auto& st = *app.connections_state;
  st.first_row = std::min(st.first_row, count);
  const panels::ConnectionsHit hit =
      panels::connections_hit(panels::dialog_layout(panel), px, py, st.mode, count, st.first_row);
  click_log().debug("connections: hit {} ({})", static_cast<int>(hit.code), hit.payload);
  switch (hit.code) {
    case C::SelectRow: {
      const bool dbl = dialog_double_click(app);
      const bool same = st.selected == hit.payload;
      connections_select_row(app, hit.payload);
      // A double click opens the row it was made on.
      if (dbl && same) connection_settings_open(app, hit.payload);
      break;
    }
    case C::AddConnection: connections_open_kind_picker(app); break;
    case C::RequestDelete: connections_request_delete(app, hit.payload); break;
    case C::OpenRowSettings: connection_settings_open(app, hit.payload); break;
    case C::PickKind: connections_form_pick_kind(app, hit.payload); break;
    case C::ConfirmDelete: connections_delete_confirmed(app); break;
    case C::CancelDelete: connections_form_cancel(app); break;
    case C::FocusField:
      if (model::ConnectionForm* f = open_form(app)) f->focused = static_cast<uint8_t>(hit.payload);
      break;
    case C::DepthPreset:
      if (model::ConnectionForm* f = open_form(app)) model::connection_form_set_depth(*f, static_cast<uint32_t>(hit.payload));
      break;
    case C::ToggleAutoconnect: connections_toggle_autoconnect(app, hit.payload); break;
    case C::ToggleFormFlag:
      if (model::ConnectionForm* f = open_form(app)) {
        f->autoconnect = !f->autoconnect;
        f->status.reset();
      }
      break;
    case C::CheckKeys: connections_form_check_keys(app); break;
    case C::ResetDemoBalance:
      if (model::ConnectionForm* f = open_form(app); f && f->kind == settings::ConnectionKind::Demo) {
        f->field(model::kFieldBalance).text = "100000";
        f->focused = model::kFieldBalance;
        f->status.reset();
      }
      break;
    case C::SaveForm: connections_form_save(app); break;
    case C::CancelForm: connections_form_cancel(app); break;
    case C::ToggleConnection: connections_toggle_row(app, hit.payload); break;
    case C::CloseWindow: connections_window_close(app, st.panel_id, os_window); break;
    case C::Nothing: break;
    case C::Outside: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool connections_key_link(App& app, const KeyContext& k) {
  return connections_key_input(app, k.edit.character, k.edit.backspace, k.edit.escape, k.edit.enter, k.window);
}

}  // namespace korvid::ui::app

namespace korvid::ui::app {

bool dialog_mouse_press(App& app, render::OsWindow& os, uint64_t os_window) {
  using K = model::PanelKind;
  const float px = os.cursor[0], py = os.cursor[1];
  auto rect_of = [&](uint64_t panel) { return panel_rect_in_window(app, os, os_window, panel); };
  if (auto p = dialog_panel_in_window(app, os_window, K::Connections))
    if (auto r = rect_of(*p)) return connections_click(app, os_window, *r, px, py);
  if (auto p = dialog_panel_in_window(app, os_window, K::ConnectionSettings))
    if (auto r = rect_of(*p)) return connection_settings_click(app, os_window, *r, px, py);
  if (auto p = dialog_panel_in_window(app, os_window, K::InstrumentPicker))
    if (auto r = rect_of(*p)) return instrument_picker_click(app, os_window, *r, px, py);
  if (auto p = dialog_panel_in_window(app, os_window, K::AccountPicker))
    if (auto r = rect_of(*p)) return account_picker_click(app, os_window, *r, px, py);
  return false;
}

}  // namespace korvid::ui::app
