// The connection-settings window: one stored connection with its broker accounts, edited in a
// draft that reaches the settings only on OK. The window works by connection id: a row that
// moved is found again, one that is gone is reported.
#include "korvid/ui/dialogs/connection_settings/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/common/config_dir.h"
#include "korvid/settings/keys.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/common/connection_ops.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/dialogs/common/typing.h"
#include "korvid/ui/dialogs/connection_settings/layout.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/model/instrument_picker.h"

namespace korvid::ui::dialogs::connection_settings {

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::connection_settings_ops"); }

using common::is_control_char;

std::string window_name(const std::string& connection_name) {
  return fmt::format("Настройки подключения: {}", connection_name);
}

// The stored row that holds the connection now; none when it is gone or the lock is poisoned.
std::optional<uint64_t> row_of_id(UiContext& ui, uint64_t id) {
  // Positions are looked up afresh by id: with stored ids 7, 9, 4 the id 4 gives 2, and after the
  // first row goes it gives 1.
  auto s = ui.shared_handles().settings->read();
  if (s.poisoned()) return std::nullopt;
  const auto& items = s->connection.items;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return i;
  return std::nullopt;
}

// Without a status no call is made at all, so closing by Escape sends the connections window
// nothing.
void set_connections_status(ConnectionSettingsRoom& room, std::optional<std::string> status) {
  if (status) room.note_connections(std::move(status), std::nullopt);
}

// The braces fill QuikTradeAccount by position, so firm, code, label, classes, status must stay in
// the order of its fields.
std::vector<dialogs::connection_settings::QuikTradeAccount> quik_rows_of(
    const std::vector<core::events::AccountInfo>& infos) {
  std::vector<dialogs::connection_settings::QuikTradeAccount> out;
  out.reserve(infos.size());
  for (const auto& a : infos) out.push_back({a.firm, a.code, a.label, a.classes, a.status});
  return out;
}

// Copies the QUIK trade accounts of the connection when they differ from the window's copy.
bool copy_quik_accounts(UiContext& ui, ConnectionSettingsRoom& room, uint64_t connection_id) {
  // True only when the list really changed, which the tick uses to decide on a redraw. No shared
  // map, a poisoned lock or no entry for the connection all leave `rows` empty, and an empty
  // result replaces a filled copy like any other difference.
  if (!room.state) return false;
  std::vector<dialogs::connection_settings::QuikTradeAccount> rows;
  if (ui.shared_handles().trade_accounts) {
    // The guard ends with this block; the rows are copied out under it, and the window state is
    // changed only afterwards.
    auto t = ui.shared_handles().trade_accounts->read();
    if (!t.poisoned())
      if (auto it = t->find(connection_id); it != t->end()) rows = quik_rows_of(it->second);
  }
  auto& st = *room.state;
  if (rows == st.quik_accounts) return false;
  st.quik_accounts = std::move(rows);
  // Counts real changes only, because equal lists have already returned above.
  ++st.quik_accounts_counter;
  return true;
}

// A pair needs both halves, and blanks count as nothing: a key with a secret of spaces is no pair.
bool has_pair(const settings::ConnectionSettings& e) {
  return !utf8::trim(e.api_key).empty() && !utf8::trim(e.api_secret).empty();
}

// Both key fields of an entry that had keys were cleared: its pair leaves the key file too.
// Decided from the edit, so a pair that did not open (empty fields from the start) stays.
void forget_cleared_keys(UiContext& ui, uint64_t id) {
  const auto file = korvid::common::config_dir_of(ui.config_directory()) / "secrets.bin";
  // A store that did not load ends the function before the save, so the key file is not written
  // from a failed read. Either failure is only logged, as the entry itself is already in the
  // settings by then.
  auto store = settings::secrets_file_from_json(file);
  if (!store) {
    ops_log().warn("connection settings: cleared keys of {} not dropped: {}", id, store.error().message);
    return;
  }
  store->forget(id);
  if (Status st = settings::exchange_keys_save(*store); !st)
    ops_log().warn("connection settings: cleared keys of {} not dropped: {}", id, st.error().message);
}

// The window's state for a stored entry; a pair the key file lost is asked for again.
ConnectionSettingsWindowState state_for(UiContext& ui, uint64_t row, const settings::ConnectionSettings& entry) {
  ConnectionSettingsWindowState st = dialogs::connection_settings::connection_settings_state_new(row, entry);
  // Set from outside because connection_settings_state_new sees only the entry and has no path to
  // the key file.
  st.form.keys_lost =
      settings::keys_lost(korvid::common::config_dir_of(ui.config_directory()) / "secrets.bin", entry.id);
  return st;
}

}  // namespace

std::optional<uint64_t> connection_settings_panel_in_window(UiContext& ui, uint64_t os_window) {
  return ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::ConnectionSettings);
}

// Shows what the shared map already holds, then asks the adapter for a fresh list without waiting
// for an answer. Later changes in the map reach the window through connection_settings_tick. With
// no command channel the copy is all that happens.
void connection_settings_refresh_accounts(UiContext& ui, ConnectionSettingsRoom& room, uint64_t connection_id) {
  (void)copy_quik_accounts(ui, room, connection_id);
  if (!ui.shared_handles().adapter_commands) return;
  adapters::AdapterCommandMessage m{adapters::CommandTarget::of(connection_id), adapters::BridgeRefreshAccounts{}};
  if (Status st = ui.shared_handles().adapter_commands->try_send(std::move(m)); !st)
    ops_log().warn("connection settings: RefreshAccounts not sent: {}", st.error().message);
}

// Pruning comes before room.state is read, so the checks see the state as it stands afterwards.
// accounts_editable is set for QUIK connections only, so other kinds stop at the first test and
// cost no lock.
bool connection_settings_tick(UiContext& ui, ConnectionSettingsRoom& room) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state || !room.state->accounts_editable) return false;
  if (!copy_quik_accounts(ui, room, room.state->connection_id)) return false;
  ui.redraw_all();
  return true;
}

// Keeps one settings window for all connections: an existing one is raised, and its draft is
// replaced only when it belongs to another connection. The row is trusted only for this first
// lookup; from then on the draft carries the connection's id.
void connection_settings_open(UiContext& ui, ConnectionSettingsRoom& room, uint64_t row) {
  ui.dialog_windows().prune_dialogs();
  std::optional<settings::ConnectionSettings> entry;
  {
    // The entry is copied so that the read guard can end before the window calls and the key file
    // lookup.
    auto s = ui.shared_handles().settings->read();
    if (!s.poisoned() && row < s->connection.items.size()) entry = s->connection.items[row];
  }
  if (!entry) {
    ops_log().warn("connection settings: row {} has no settings", row);
    // Rows count from zero in the code and from one for the user: row 3 is reported as 4.
    room.note_connections(fmt::format("Строки {} нет в списке", row + 1), std::nullopt);
    return;
  }
  // The pair found is the OS window first and the panel second; raising and renaming take the
  // first, the room keeps the second.
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::ConnectionSettings, ops_log(),
                                      "connection settings window not looked up: workspace lock poisoned")) {
    // Another connection's draft gives way; the same connection's draft stays as typed.
    if (!room.state || room.state->connection_id != entry->id) {
      room.state = state_for(ui, row, *entry);
      room.panel = found->second;
      room.open_panel = found->second;
      ui.dialog_windows().dialog_window_rename(found->first, window_name(entry->name));
    }
    ui.dialog_windows().dialog_window_raise(found->first);
    ops_log().info("connection settings: raised existing window (row {})", row);
  } else {
    auto id = ui.dialog_windows().dialog_window_add(window_name(entry->name), model::PanelKind::ConnectionSettings, ops_log(),
                                "connection settings not opened: workspace lock poisoned");
    // The room is filled only once the panel exists. When the window could not be added, the room
    // keeps what it had.
    if (id) {
      room.state = state_for(ui, row, *entry);
      room.panel = *id;
      room.open_panel = *id;
      ops_log().info("connection settings: window opened (row {}, panel {})", row, *id);
      ui.redraw_all();
    }
  }
  // Comes after the state is in place, since copy_quik_accounts does nothing without one. It also
  // runs for a window that was merely raised, so opening the same connection again asks for a
  // fresh list.
  if (entry->kind == settings::ConnectionKind::Quik) connection_settings_refresh_accounts(ui, room, entry->id);
}

// When the window cannot be closed the function returns early, with the draft and the status line
// untouched. Otherwise the draft is discarded without a question; saving must have happened
// before.
void connection_settings_close(UiContext& ui, ConnectionSettingsRoom& room, uint64_t panel_id, uint64_t os_window, std::optional<std::string> status) {
  if (!ui.dialog_windows().dialog_window_close(os_window, panel_id, ops_log(),
                           "connection settings panel {} not closed: workspace lock poisoned",
                           "connection settings close"))
    return;
  // The draft goes only with its own panel, so closing some other panel of this kind leaves it
  // alone.
  if (room.state && room.panel == panel_id) {
    room.state.reset();
    room.open_panel.reset();
  }
  set_connections_status(room, std::move(status));
  ops_log().info("connection settings: window closed");
}

namespace {

// Ends a successful save or delete, whose callers do not know the OS window and so have it looked
// up here. Both callers hold a reference into room.state, which this call normally destroys:
// nothing may be read through that reference afterwards.
void finish(UiContext& ui, ConnectionSettingsRoom& room, std::optional<std::string> status) {
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::ConnectionSettings, ops_log(), {})) {
    connection_settings_close(ui, room, found->second, found->first, std::move(status));
    return;
  }
  // No OS window (yet): the state goes all the same.
  room.state.reset();
  room.open_panel.reset();
  set_connections_status(room, std::move(status));
}

}  // namespace

// The order is validate, replace the row in memory, write the file, drop cleared keys, apply the
// restart, close. Each failure returns with the window open and, where a row is known, a message
// in the form's status, so the typed draft survives and OK can be pressed again.
void connection_settings_save(UiContext& ui, ConnectionSettingsRoom& room) {
  if (!room.state) return;
  auto& st = *room.state;
  if (!st.form.row) {
    ops_log().warn("connection settings: draft has no row");
    return;
  }
  // The entry the form keeps as saved, copied here for two decisions after the write: whether a
  // key pair was cleared, and what connections_apply_restart gets to compare with the new entry.
  const std::optional<settings::ConnectionSettings> snapshot = st.form.saved;
  std::vector<settings::Account> accounts;
  bool names_ok = true;
  // Only an editable list is taken from the draft. For other kinds `accounts` stays empty and goes
  // into the entry that way; connection_settings_state_new supplies a default account when an
  // entry without accounts is opened.
  if (st.accounts_editable) {
    accounts = st.accounts;
    // The input field is tested as well as the list, because account_fields_commit never writes an
    // empty name. Erasing "AB" with backspace leaves "A" in the list while the field is empty, and
    // the list alone would pass.
    names_ok = !utf8::trim(st.account_name.text).empty() &&
               std::all_of(accounts.begin(), accounts.end(), [](const auto& a) { return !utf8::trim(a.name).empty(); });
  }
  auto built = model::connection_form_build_entry(st.form);
  // The result holds either an error code or the finished entry. This test precedes the account
  // names, so a form error is the one shown when both are wrong.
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
  auto row = row_of_id(ui, st.connection_id);
  // A connection deleted elsewhere meanwhile ends here; the draft is not added back as a new row.
  if (!row || !common::connections_replace_row(ui, *row, entry)) {
    st.form.status = "Не сохранено: строки нет";
    return;
  }
  st.form.row = *row;
  // From here the new entry is already live in memory. If the file cannot be written, the window
  // stays open, and neither the key file nor the running connection is touched until a later OK
  // gets past this point.
  if (Status w = ui.save_settings(); !w) {
    ops_log().warn("save_settings_now after connection settings edit: {}", w.error().message);
    st.form.status = fmt::format("Сохранено в памяти, файл не записан: {}", w.error().message);
    return;
  }
  // Needs a complete pair before and two blank fields now. Clearing only the secret, or saving an
  // entry that had no full pair, leaves the key file as it is.
  if (snapshot && snapshot->kind == settings::ConnectionKind::Binance && has_pair(*snapshot) &&
      utf8::trim(entry.api_key).empty() && utf8::trim(entry.api_secret).empty())
    forget_cleared_keys(ui, st.connection_id);
  std::string status = "Сохранено";
  // A text returned by the restart step replaces the plain "saved" message in the connections
  // window.
  if (snapshot)
    if (auto t = common::connections_apply_restart(ui, *row, *snapshot, entry)) status = std::move(*t);
  ops_log().info("connection settings: saved row {} ({} / {})", *row, model::connection_label(entry), status);
  finish(ui, room, std::move(status));
}

// Acts only after the delete question was raised, which sets delete_armed. Unlike Cancel, this
// changes the stored settings at once, and the rest of the draft no longer matters.
void connection_settings_delete_confirmed(UiContext& ui, ConnectionSettingsRoom& room) {
  if (!room.state) return;
  auto& st = *room.state;
  if (!st.form.row || !st.delete_armed) return;
  std::optional<std::string> name;
  uint64_t removed_row = 0;
  {
    // The write guard ends with this block, so the adapter message, the note to the connections
    // window and the file write all run without it.
    auto s = ui.shared_handles().settings->write();
    if (s.poisoned()) {
      ops_log().warn("connection settings: row {} not deleted, settings lock poisoned", *st.form.row);
      return;
    }
    auto& c = s->connection;
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (c.items[i].id != st.connection_id) continue;
      name = c.items[i].name;
      removed_row = i;
      c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(i));
      // Keeps `active` on the same connection when an earlier row goes: active 2 with row 0
      // removed becomes 1. If the active row itself goes, the next one takes its index, except at
      // the end: of three rows, active 2 with row 2 removed becomes 1. An empty list gives 0.
      if (i < c.active) --c.active;
      else if (c.active >= c.items.size()) c.active = c.items.empty() ? 0 : c.items.size() - 1;
      break;
    }
  }
  // `name` doubles as the mark that a row was found; without it nothing was erased and nothing is
  // sent or written.
  if (!name) {
    st.delete_armed = false;
    st.form.status = "Не удалено: строки нет";
    return;
  }
  if (ui.shared_handles().control_commands) {
    // Sent only after the row has left the settings. If the message cannot be queued, that is
    // logged and the deletion still stands.
    if (Status sent = ui.shared_handles().control_commands->try_send(adapters::ControlForget{st.connection_id}); !sent)
      ops_log().warn("connection settings: forget after delete not sent: {}", sent.error().message);
  }
  // Told before the file is written, because the row is gone from memory even if the write fails
  // and the connections window must follow its index.
  room.note_connections(std::nullopt, removed_row);
  if (Status w = ui.save_settings(); !w) {
    ops_log().warn("save_settings_now after connection settings delete: {}", w.error().message);
    st.delete_armed = false;
    st.form.status = fmt::format("Удалено «{}», файл не записан: {}", *name, w.error().message);
    return;
  }
  ops_log().info("connection settings: row {} deleted ({})", removed_row, *name);
  finish(ui, room, fmt::format("Подключение «{}» удалено", *name));
}

namespace {

// Checks the keys as typed in the draft, not the stored ones, and requires room.state to be set.
// The answer comes back through connection_settings_key_check_result with the connection id passed
// here; until then the progress text stands.
void check_keys(UiContext& ui, ConnectionSettingsRoom& room) {
  auto& st = *room.state;
  if (!model::connection_form_can_check_keys(st.form)) return;
  auto built = model::connection_form_build_entry(st.form);
  auto* entry = std::get_if<settings::ConnectionSettings>(&built);
  if (!entry) return;
  st.form.key_check_status = "Проверка ключей…";
  st.form.status.reset();
  (void)ui.spawn_key_check(st.connection_id, *entry);
}

// The common gate for keys, paste, wheel and clicks. True means room.state exists and its panel is
// in this OS window, so callers may dereference the state without a test of their own.
bool in_own_window(UiContext& ui, ConnectionSettingsRoom& room, uint64_t os_window) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  auto panel = connection_settings_panel_in_window(ui, os_window);
  return panel && *panel == room.panel;
}

}  // namespace

// The result tells the key chain whether the key was taken. Escape is handled first, so it still
// works while the delete question is open; then everything else is turned away and the draft
// cannot change behind the question.
bool connection_settings_key_input(UiContext& ui, ConnectionSettingsRoom& room, uint32_t character, bool backspace, bool escape, bool enter,
                                   uint64_t os_window) {
  if (!in_own_window(ui, room, os_window)) return false;
  auto& st = *room.state;
  if (escape) {
    // The guard is armed after each Escape acted on here, and while it holds, further ones are
    // swallowed. That keeps the Escape that dismisses the delete question from going on to close
    // the window.
    if (ui.dialog_windows().escape_guarded()) return true;
    if (st.delete_armed) {
      st.delete_armed = false;
      st.form.status.reset();
    } else {
      // Destroys the draft, so `st` must not be used below this call.
      connection_settings_close(ui, room, room.panel, os_window, std::nullopt);
    }
    ui.dialog_windows().escape_guard_arm();
    return true;
  }
  if (st.delete_armed) return false;
  if (enter) {
    connection_settings_save(ui, room);
    return true;
  }
  if (backspace) {
    dialogs::connection_settings::connection_settings_backspace(st);
    return true;
  }
  // Zero means the key produced no text. Returning false leaves control characters to others in
  // the chain.
  if (character == 0 || is_control_char(character)) return false;
  dialogs::connection_settings::connection_settings_char_input(st, static_cast<char32_t>(character));
  return true;
}

// A paste counts as taken even if the field refuses the text.
bool connection_settings_paste(UiContext& ui, ConnectionSettingsRoom& room, uint64_t os_window, std::string_view text) {
  if (!in_own_window(ui, room, os_window) || room.state->delete_armed) return false;
  dialogs::connection_settings::connection_settings_paste(*room.state, text);
  return true;
}

// The layout is worked out again from the current panel size to learn how many QUIK rows are
// visible, as that number sets the end of the scroll range.
bool connection_settings_scroll(UiContext& ui, ConnectionSettingsRoom& room, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!in_own_window(ui, room, os_window)) return false;
  auto rect = ui.panel_rect_in(os, os_window, room.panel);
  if (!rect) return false;
  auto& st = *room.state;
  const auto sec = dialogs::connection_settings::accounts_section_layout(dialogs::common::dialog_layout(*rect), st);
  const uint64_t shown = sec.quik_rows.size(), n = st.quik_accounts.size();
  // A list that fits has nowhere to go, and the test keeps n - shown from wrapping below zero. A
  // step that is NaN or infinite is dropped before it could reach the integer conversion.
  if (n <= shown || !std::isfinite(steps)) return true;
  // Positive steps move towards the start, and fractions are cut. With 10 rows, 4 shown and the
  // first at 5, -3 steps give 8, held to 6; 0.5 gives no movement.
  const double moved = std::clamp(static_cast<double>(st.first_quik_row) - std::trunc(static_cast<double>(steps)), 0.0,
                                  static_cast<double>(n - shown));
  st.first_quik_row = static_cast<uint64_t>(moved);
  return true;
}

// False means the click was not for this window's content: another window, or a point outside the
// panel. A click on an empty spot inside is still taken, so it does not fall through to something
// else.
bool connection_settings_click(UiContext& ui, ConnectionSettingsRoom& room, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!in_own_window(ui, room, os_window)) return false;
  auto& st = *room.state;
  const dialogs::connection_settings::ConnectionDialogHit hit =
      dialogs::connection_settings::connection_dialog_hit_test(dialogs::common::dialog_layout(panel), px, py, st);
  switch (hit.kind) {
    case 0: {
      const bool dbl = ui.dialog_windows().dialog_double_click();
      // The last argument is true only if this field already had the focus before the click and no
      // account field did, so a fast pair of clicks across two fields does not count as a double
      // click.
      model::connection_form_focus(st.form, hit.field,
                                   dbl && st.form.focused == hit.field &&
                                       st.focused_account_field == dialogs::connection_settings::kNoAccountField);
      st.focused_account_field = dialogs::connection_settings::kNoAccountField;
      break;
    }
    case 1: model::connection_form_set_depth(st.form, hit.option); break;
    case 2:
      st.form.autoconnect = !st.form.autoconnect;
      st.form.status.reset();
      break;
    case 3: check_keys(ui, room); break;
    case 4:
      // The value is a fixed one, not the stored balance, and stays in the draft until OK.
      if (st.form.kind == settings::ConnectionKind::Demo) {
        st.form.field(model::kFieldBalance).text = "100000";
        st.form.focused = model::kFieldBalance;
        st.form.status.reset();
      }
      break;
    case 5: dialogs::connection_settings::account_select(st, hit.row); break;
    case 6:
      if (hit.row < st.quik_accounts.size()) {
        // Copied so that the binding, which changes `st`, does not read its source through a
        // reference into the same state.
        const dialogs::connection_settings::QuikTradeAccount row = st.quik_accounts[hit.row];
        dialogs::connection_settings::account_bind_quik_row(st, row);
      }
      break;
    case 7:
      if (st.accounts_editable) st.focused_account_field = hit.field;
      break;
    case 8: dialogs::connection_settings::account_add(st); break;
    case 9: dialogs::connection_settings::account_delete_selected(st); break;
    case 10: connection_settings_save(ui, room); break;
    case 11: connection_settings_close(ui, room, room.panel, os_window, "Изменения отменены"); break;
    case 12:
      st.delete_armed = true;
      // The moment of asking is kept with the question, for the answers to be measured against.
      st.delete_asked = common::destructive_ask(ui.time_source());
      ops_log().info("connection settings: delete requested");
      break;
    case 13:
    case 14:
      if (!common::destructive_answer_counts(st.delete_asked, ui.time_source())) break;  // came with the asking press
      if (hit.kind == 13) {
        connection_settings_delete_confirmed(ui, room);
        // Must leave here: a completed delete has reset room.state, and the lines below would
        // write through a dead reference.
        break;
      }
      st.delete_armed = false;
      st.form.status.reset();
      break;
    case 15: break;
    default: return false;
  }
  ui.redraw_all();
  return true;
}

// The answer arrives later, when the window may be closed or show another connection; the id
// comparison drops it in both cases.
void connection_settings_key_check_result(ConnectionSettingsRoom& room, uint64_t connection_id, std::string text) {
  if (room.state && room.state->connection_id == connection_id) {
    room.state->form.key_check_status = std::move(text);
    room.state->form.status.reset();
  }
}

// Covers a panel that went away without connection_settings_close. The draft is lost and no status
// is sent.
void connection_settings_prune(UiContext& ui, ConnectionSettingsRoom& room) {
  if (room.state && !common::dialog_panel_exists(ui, room.panel, model::PanelKind::ConnectionSettings)) {
    room.state.reset();
    room.open_panel.reset();
  }
}

// Select-all is tried first because key_input has no argument for it. In a foreign window it falls
// through to key_input, which makes the same window test and returns false.
bool connection_settings_key_link(UiContext& ui, ConnectionSettingsRoom& room, const KeyContext& k) {
  if (k.edit.select_all && in_own_window(ui, room, k.window)) {
    dialogs::connection_settings::connection_settings_select_all(*room.state);
    return true;
  }
  return connection_settings_key_input(ui, room, k.edit.character, k.edit.backspace, k.edit.escape, k.edit.enter, k.window);
}

}  // namespace korvid::ui::dialogs::connection_settings
