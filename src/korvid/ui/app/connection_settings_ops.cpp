// The connection-settings window: one stored connection with its broker accounts, edited in a
// draft that reaches the settings only on OK. The window works by connection id: a row that
// moved is found again, one that is gone is reported.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/common/config_dir.h"
#include "korvid/settings/keys.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/connections_dialog.h"
#include "korvid/ui/app/connections_ops.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/model/instrument_picker.h"
#include "korvid/ui/panels/connection_settings/layout.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::connection_settings_ops"); }

// True for codes 0 to 31 and 127 to 159, so Enter (13) or Delete (127) never ends up as text in a
// field, while a space (32) does.
bool is_control_char(uint32_t c) { return c < 32 || (c >= 127 && c <= 159); }

std::string window_name(const std::string& connection_name) {
  return fmt::format("Настройки подключения: {}", connection_name);
}

// The stored row that holds the connection now; none when it is gone or the lock is poisoned.
std::optional<uint64_t> row_of_id(App& app, uint64_t id) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return std::nullopt;
  const auto& items = s->connection.items;
  // The index holds only until the list next changes, so callers should use it at once and check
  // the result.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return i;
  return std::nullopt;
}

// No status leaves the earlier text in the connections dialog; without that dialog the message is
// dropped.
void set_connections_status(App& app, std::optional<std::string> status) {
  if (status && app.connections_state) app.connections_state->status = std::move(status);
}

std::vector<panels::QuikTradeAccount> quik_rows_of(const std::vector<core::events::AccountInfo>& infos) {
  std::vector<panels::QuikTradeAccount> out;
  out.reserve(infos.size());
  // Filled by position: a change to the member order of QuikTradeAccount must be repeated here.
  for (const auto& a : infos) out.push_back({a.firm, a.code, a.label, a.classes, a.status});
  return out;
}

// Copies the QUIK trade accounts of the connection when they differ from the window's copy.
bool copy_quik_accounts(App& app, uint64_t connection_id) {
  if (!app.connection_settings_state) return false;
  // Stays empty when there is no account store, its lock is poisoned or the connection is not in
  // it; the window's list is then emptied too.
  std::vector<panels::QuikTradeAccount> rows;
  if (app.handles.trade_accounts) {
    auto t = app.handles.trade_accounts->read();
    if (!t.poisoned())
      if (auto it = t->find(connection_id); it != t->end()) rows = quik_rows_of(it->second);
  }
  auto& st = *app.connection_settings_state;
  // Unchanged rows leave the counter alone and return false, which lets connection_settings_tick
  // skip the redraw.
  if (rows == st.quik_accounts) return false;
  st.quik_accounts = std::move(rows);
  ++st.quik_accounts_counter;
  return true;
}

// A pair counts only when both fields hold more than blanks.
bool has_pair(const settings::ConnectionSettings& e) {
  return !utf8::trim(e.api_key).empty() && !utf8::trim(e.api_secret).empty();
}

// Both key fields of an entry that had keys were cleared: its pair leaves the key file too.
// Decided from the edit, so a pair that did not open (empty fields from the start) stays.
void forget_cleared_keys(App& app, uint64_t id) {
  const auto file = common::config_dir_of(app.config_dir) / "secrets.bin";
  auto store = core::trading::secrets_file_from_json(file);
  // A key file that cannot be loaded is left as it is; the failure is logged and does not stop the
  // save that led here.
  if (!store) {
    ops_log().warn("connection settings: cleared keys of {} not dropped: {}", id, store.error().message);
    return;
  }
  store->forget(id);
  if (Status st = core::trading::exchange_keys_save(*store); !st)
    ops_log().warn("connection settings: cleared keys of {} not dropped: {}", id, st.error().message);
}

}  // namespace

std::optional<uint64_t> connection_settings_panel_in_window(App& app, uint64_t os_window) {
  return dialog_panel_in_window(app, os_window, model::PanelKind::ConnectionSettings);
}

// Shows the accounts already known, then asks the adapter for fresh ones. This does not wait for
// an answer: later changes in the account store reach the window through connection_settings_tick.
void connection_settings_refresh_accounts(App& app, uint64_t connection_id) {
  (void)copy_quik_accounts(app, connection_id);
  if (!app.handles.adapter_commands) return;
  adapters::AdapterCommandMessage m{adapters::CommandTarget::of(connection_id), adapters::BridgeRefreshAccounts{}};
  if (Status st = app.handles.adapter_commands->try_send(std::move(m)); !st)
    ops_log().warn("connection settings: RefreshAccounts not sent: {}", st.error().message);
}

bool connection_settings_tick(App& app) {
  // Pruning comes first because it may drop the state, which is why the state is tested only
  // afterwards.
  dialog_states_prune(app);
  if (!app.connection_settings_state || !app.connection_settings_state->accounts_editable) return false;
  if (!copy_quik_accounts(app, app.connection_settings_state->connection_id)) return false;
  request_redraw_all_windows(app);
  return true;
}

// Opens the window for a row of the connections list, or raises the one already there. The entry
// is copied under the read lock, so the rest works without it; from here on the connection is
// known by its id, the row being only a starting point.
void connection_settings_open(App& app, uint64_t row) {
  dialog_states_prune(app);
  std::optional<settings::ConnectionSettings> entry;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned() && row < s->connection.items.size()) entry = s->connection.items[row];
  }
  if (!entry) {
    ops_log().warn("connection settings: row {} has no settings", row);
    // Rows count from 0 in the code and the log, but from 1 for the user: row 0 is reported as 1.
    if (app.connections_state) app.connections_state->status = fmt::format("Строки {} нет в списке", row + 1);
    return;
  }
  if (auto found = dialog_window_find(app, model::PanelKind::ConnectionSettings, ops_log(),
                                      "connection settings window not looked up: workspace lock poisoned")) {
    // Another connection's draft gives way; the same connection's draft stays as typed.
    if (!app.connection_settings_state || app.connection_settings_state->connection_id != entry->id) {
      // State, panel id and dialog record must change together, since in_own_window compares the
      // panel id before any input reaches the state. The window is renamed because its title
      // carries the connection's name.
      app.connection_settings_state = panels::connection_settings_state_new(row, *entry);
      app.connection_settings_panel = found->second;
      app.connection_settings = DialogState{found->second, std::nullopt};
      dialog_window_rename(app, found->first, window_name(entry->name));
    }
    dialog_window_raise(app, found->first);
    ops_log().info("connection settings: raised existing window (row {})", row);
  } else {
    auto id = dialog_window_add(app, window_name(entry->name), model::PanelKind::ConnectionSettings, ops_log(),
                                "connection settings not opened: workspace lock poisoned");
    // The state is set only once the window exists; a failed add leaves it as it was.
    if (id) {
      app.connection_settings_state = panels::connection_settings_state_new(row, *entry);
      app.connection_settings_panel = *id;
      app.connection_settings = DialogState{*id, std::nullopt};
      ops_log().info("connection settings: window opened (row {}, panel {})", row, *id);
      request_redraw_all_windows(app);
    }
  }
  // Runs for a raised window too, so opening the same connection again also asks for its accounts
  // again.
  if (entry->kind == settings::ConnectionKind::Quik) connection_settings_refresh_accounts(app, entry->id);
}

void connection_settings_close(App& app, uint64_t panel_id, uint64_t os_window, std::optional<std::string> status) {
  // If the window cannot be closed, the draft stays and the status is not passed on.
  if (!dialog_window_close(app, os_window, panel_id, ops_log(),
                           "connection settings panel {} not closed: workspace lock poisoned",
                           "connection settings close"))
    return;
  // The draft is dropped only when it belongs to the closed panel. The panel id keeps its old
  // value, which is why in_own_window tests the state before comparing ids.
  if (app.connection_settings_state && app.connection_settings_panel == panel_id) {
    app.connection_settings_state.reset();
    app.connection_settings.reset();
  }
  set_connections_status(app, std::move(status));
  ops_log().info("connection settings: window closed");
}

namespace {

// Closes the dialog wherever its window is, for callers such as save and delete that do not know
// the OS window.
void finish(App& app, std::optional<std::string> status) {
  if (auto found = dialog_window_find(app, model::PanelKind::ConnectionSettings, ops_log(), {})) {
    connection_settings_close(app, found->second, found->first, std::move(status));
    return;
  }
  // No OS window (yet): the state goes all the same.
  app.connection_settings_state.reset();
  app.connection_settings.reset();
  set_connections_status(app, std::move(status));
}

}  // namespace

// Takes the draft through fixed steps: validate, replace the stored entry, write the file, drop
// cleared keys, restart if needed, close. A failure up to the replacement leaves the stored entry
// untouched; every reported failure keeps the window open with its reason in the form's status.
void connection_settings_save(App& app) {
  if (!app.connection_settings_state) return;
  auto& st = *app.connection_settings_state;
  if (!st.form.row) {
    ops_log().warn("connection settings: draft has no row");
    return;
  }
  // The entry as it was before editing; compared below to detect cleared keys and to decide on a
  // restart.
  const std::optional<settings::ConnectionSettings> snapshot = st.form.saved;
  std::vector<settings::Account> accounts;
  bool names_ok = true;
  // When the accounts are not editable the list stays empty and is stored that way, and the name
  // check is skipped.
  if (st.accounts_editable) {
    accounts = st.accounts;
    // Names are trimmed before the test, so one made only of spaces is refused. The name being
    // typed is checked as well as those in the list.
    names_ok = !utf8::trim(st.account_name.text).empty() &&
               std::all_of(accounts.begin(), accounts.end(), [](const auto& a) { return !utf8::trim(a.name).empty(); });
  }
  auto built = model::connection_form_build_entry(st.form);
  // The builder returns either an error code or the finished entry. Its error is reported before a
  // bad account name, so the user sees one message at a time.
  if (const uint8_t* code = std::get_if<uint8_t>(&built)) {
    std::string message = fmt::format("Не сохранено: {}", adapters::connection_error_text(*code));
    ops_log().warn("connection settings: draft of row {} rejected: {}", *st.form.row, message);
    st.form.status = std::move(message);
    return;
  }
  if (!names_ok) {
    st.form.status = "Не сохранено: имя счёта не может быть пустым";
    return;
  }
  settings::ConnectionSettings entry = std::get<settings::ConnectionSettings>(std::move(built));
  entry.accounts = std::move(accounts);
  // By id: the row may have moved since the window opened.
  auto row = row_of_id(app, st.connection_id);
  // The row can also vanish between the lookup and the replacement, so both results are checked.
  if (!row || !connections_replace_row(app, *row, entry)) {
    st.form.status = "Не сохранено: строки нет";
    return;
  }
  st.form.row = *row;
  // When the file cannot be written, the new entry already holds in memory, but keys are not
  // dropped and no restart is made. form.saved is not touched here, so the next OK still compares
  // with the entry from before the edit.
  if (Status w = save_settings_now(app); !w) {
    ops_log().warn("save_settings_now after connection settings edit: {}", w.error().message);
    st.form.status = fmt::format("Сохранено в памяти, файл не записан: {}", w.error().message);
    return;
  }
  // Needs a full pair before and two blank fields now. Clearing only one field leaves the pair in
  // the key file.
  if (snapshot && snapshot->kind == settings::ConnectionKind::Binance && has_pair(*snapshot) &&
      utf8::trim(entry.api_key).empty() && utf8::trim(entry.api_secret).empty())
    forget_cleared_keys(app, st.connection_id);
  std::string status = "Сохранено";
  if (snapshot)
    if (auto t = connections_apply_restart(app, *row, *snapshot, entry)) status = std::move(*t);
  ops_log().info("connection settings: saved row {} ({} / {})", *row, model::connection_label(entry), status);
  // Must come last: it destroys the state that st refers to.
  finish(app, std::move(status));
}

// Works only after the delete button has armed it, so one press cannot remove a connection. The
// entry is found by id under the write lock, because its row may have changed since the window
// opened.
void connection_settings_delete_confirmed(App& app) {
  if (!app.connection_settings_state) return;
  auto& st = *app.connection_settings_state;
  if (!st.form.row || !st.delete_armed) return;
  std::optional<std::string> name;
  uint64_t removed_row = 0;
  {
    auto s = app.handles.settings->write();
    if (s.poisoned()) {
      ops_log().warn("connection settings: row {} not deleted, settings lock poisoned", *st.form.row);
      return;
    }
    auto& c = s->connection;
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (c.items[i].id != st.connection_id) continue;
      // Copied before the erase, for the log and the messages below.
      name = c.items[i].name;
      removed_row = i;
      c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(i));
      // Keeps active on the same connection when an earlier row goes: active 3 with row 1 deleted
      // becomes 2. If the active row itself goes, the index stays and now means the next row, or
      // the last one if it was at the end: 4 rows, active 3, row 3 deleted gives 2. An empty list
      // gives 0.
      if (i < c.active) --c.active;
      else if (c.active >= c.items.size()) c.active = c.items.empty() ? 0 : c.items.size() - 1;
      break;
    }
  }
  // Nothing had this id, so the delete is disarmed and reported, and no other part of the state
  // changes.
  if (!name) {
    st.delete_armed = false;
    st.form.status = "Не удалено: строки нет";
    return;
  }
  if (app.handles.control_commands) {
    // Sent after the settings lock is released and before the file is written, so a failed write
    // does not hold it back.
    if (Status sent = app.handles.control_commands->try_send(adapters::ControlForget{st.connection_id}); !sent)
      ops_log().warn("connection settings: forget after delete not sent: {}", sent.error().message);
  }
  if (app.connections_state && app.connections_state->selected) {
    auto& sel = app.connections_state->selected;
    // The selection follows its row: 4 selected and 2 removed gives 3. Removing the selected row
    // leaves none selected.
    if (*sel == removed_row) sel.reset();
    else if (*sel > removed_row) --*sel;
  }
  // The connection is already gone from memory at this point, so the window stays only to report
  // that the file was not written.
  if (Status w = save_settings_now(app); !w) {
    ops_log().warn("save_settings_now after connection settings delete: {}", w.error().message);
    st.delete_armed = false;
    st.form.status = fmt::format("Удалено «{}», файл не записан: {}", *name, w.error().message);
    return;
  }
  ops_log().info("connection settings: row {} deleted ({})", removed_row, *name);
  finish(app, fmt::format("Подключение «{}» удалено", *name));
}

namespace {

// Checks the keys as typed in the draft, without saving them. The caller must make sure that the
// state exists; connection_settings_click does so through in_own_window.
void check_keys(App& app) {
  auto& st = *app.connection_settings_state;
  if (!model::connection_form_can_check_keys(st.form)) return;
  auto built = model::connection_form_build_entry(st.form);
  auto* entry = std::get_if<settings::ConnectionSettings>(&built);
  if (!entry) return;
  // Set before the check starts, so this text cannot overwrite anything the check reports.
  st.form.key_check_status = "Проверка ключей…";
  st.form.status.reset();
  connection_key_check_spawn(app, st.connection_id, *entry);
}

// True means that the state exists and this window shows its panel; the input handlers rely on
// that when they use the state without testing it again. Pruning first keeps a state whose panel
// has gone from taking input.
bool in_own_window(App& app, uint64_t os_window) {
  dialog_states_prune(app);
  if (!app.connection_settings_state) return false;
  auto panel = connection_settings_panel_in_window(app, os_window);
  return panel && *panel == app.connection_settings_panel;
}

}  // namespace

// The order matters: Escape is handled even while a delete is armed, and everything after it only
// when none is.
bool connection_settings_key_input(App& app, uint32_t character, bool backspace, bool escape, bool enter,
                                   uint64_t os_window) {
  if (!in_own_window(app, os_window)) return false;
  auto& st = *app.connection_settings_state;
  if (escape) {
    if (escape_guarded(app)) return true;
    // With a delete armed, the first Escape only cancels it; closing the window takes another one,
    // after the guard has let go.
    if (st.delete_armed) {
      st.delete_armed = false;
      st.form.status.reset();
    } else {
      connection_settings_close(app, app.connection_settings_panel, os_window, std::nullopt);
    }
    escape_guard_arm(app);
    return true;
  }
  // Enter and typing do nothing while a delete waits for confirmation, so Enter can neither
  // confirm it nor save the draft.
  if (st.delete_armed) return false;
  if (enter) {
    connection_settings_save(app);
    return true;
  }
  if (backspace) {
    panels::connection_settings_backspace(st);
    return true;
  }
  // 0 means that the key produced no character; such keys are left unconsumed.
  if (character == 0 || is_control_char(character)) return false;
  panels::connection_settings_char_input(st, static_cast<char32_t>(character));
  return true;
}

bool connection_settings_paste(App& app, uint64_t os_window, std::string_view text) {
  if (!in_own_window(app, os_window) || app.connection_settings_state->delete_armed) return false;
  panels::connection_settings_paste(*app.connection_settings_state, text);
  return true;
}

bool connection_settings_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!in_own_window(app, os_window)) return false;
  auto rect = panel_rect_in_window(app, os, os_window, app.connection_settings_panel);
  if (!rect) return false;
  auto& st = *app.connection_settings_state;
  // The layout decides how many account rows fit, so it is computed from the panel's current
  // rectangle.
  const auto sec = panels::accounts_section_layout(panels::dialog_layout(*rect), st);
  const uint64_t shown = sec.quik_rows.size(), n = st.quik_accounts.size();
  // Nothing to scroll when all rows fit. Infinite and NaN steps are stopped here, before the
  // arithmetic; the wheel is consumed in both cases.
  if (n <= shown || !std::isfinite(steps)) return true;
  // Computed as double so that going below zero is clamped instead of wrapping round in the
  // unsigned index. With 20 accounts and 6 shown, first row 3 and one step up give 2, and 20 steps
  // down give 23, clamped to 14. Fractions are cut off, so 0.6 of a step moves nothing.
  const double moved = std::clamp(static_cast<double>(st.first_quik_row) - std::trunc(static_cast<double>(steps)), 0.0,
                                  static_cast<double>(n - shown));
  st.first_quik_row = static_cast<uint64_t>(moved);
  return true;
}

bool connection_settings_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!in_own_window(app, os_window)) return false;
  auto& st = *app.connection_settings_state;
  // Tested against the layout of the rectangle passed in. Unknown kinds return false without a
  // redraw; all others consume the press.
  const panels::ConnectionDialogHit hit = panels::connection_dialog_hit_test(panels::dialog_layout(panel), px, py, st);
  switch (hit.kind) {
    case 0:
      st.form.focused = hit.field;
      // A form field takes the focus away from the account fields.
      st.focused_account_field = panels::kNoAccountField;
      break;
    case 1: model::connection_form_set_depth(st.form, hit.option); break;
    case 2:
      st.form.autoconnect = !st.form.autoconnect;
      st.form.status.reset();
      break;
    case 3: check_keys(app); break;
    case 4:
      if (st.form.kind == settings::ConnectionKind::Demo) {
        st.form.field(model::kFieldBalance).text = "100000";
        st.form.focused = model::kFieldBalance;
        st.form.status.reset();
      }
      break;
    case 5: panels::account_select(st, hit.row); break;
    case 6:
      // The index is checked against the current list, which connection_settings_tick can replace
      // with a shorter one.
      if (hit.row < st.quik_accounts.size()) {
        // Copied, because binding gets the whole state to change, including the list this row
        // comes from.
        const panels::QuikTradeAccount row = st.quik_accounts[hit.row];
        panels::account_bind_quik_row(st, row);
      }
      break;
    case 7:
      if (st.accounts_editable) st.focused_account_field = hit.field;
      break;
    case 8: panels::account_add(st); break;
    case 9: panels::account_delete_selected(st); break;
    // Saving, cancelling and confirming a delete may destroy the state, so st must not be used
    // after the switch.
    case 10: connection_settings_save(app); break;
    case 11: connection_settings_close(app, app.connection_settings_panel, os_window, "Изменения отменены"); break;
    case 12:
      // Only arms the delete: kind 13 then carries it out and kind 14 calls it off.
      st.delete_armed = true;
      ops_log().info("connection settings: delete requested");
      break;
    case 13: connection_settings_delete_confirmed(app); break;
    case 14:
      st.delete_armed = false;
      st.form.status.reset();
      break;
    // Consumes the press without changing the draft.
    case 15: break;
    default: return false;
  }
  request_redraw_all_windows(app);
  return true;
}

bool connection_settings_key_link(App& app, const KeyContext& k) {
  return connection_settings_key_input(app, k.edit.character, k.edit.backspace, k.edit.escape, k.edit.enter, k.window);
}

}  // namespace korvid::ui::app
