/*
 * Carries out the user's actions in the connections window: opening and closing it, moving between
 * list, picker, form and delete question, and changing the stored connections and their adapters.
 * Clicks, keys, pastes and wheel turns enter through the functions at the end, which check that
 * the OS window holds this room's panel and then act by the mode in room.state. Stored connections
 * change under a write lock in a short scope; saving and adapter commands run after it is
 * released. Rows are addressed by index and adapters by id, so an index is checked again each time
 * the lock is taken.
 */
#include "korvid/ui/dialogs/connections/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/common/connection_ops.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/dialogs/common/typing.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/model/instrument_picker.h"

namespace korvid::ui::dialogs::connections {

namespace {

using common::adapter_status_of;
using common::control_command_log_text;
using common::is_control_char;
using common::send_control;
using dialogs::connections::ConnectionsDeleteConfirm;
using dialogs::connections::ConnectionsFormMode;
using dialogs::connections::ConnectionsKindPicker;
using dialogs::connections::ConnectionsList;

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::connections_ops"); }
spdlog::logger& click_log() { return log::get("korvid::ui::render::app::connections_click"); }

// Gives null when the window has no state or is in another mode. The pointer leads into
// room.state->mode, so it is dead as soon as the mode is replaced or the state reset.
model::ConnectionForm* open_form(ConnectionsRoom& room) {
  if (!room.state) return nullptr;
  auto* f = std::get_if<ConnectionsFormMode>(&room.state->mode);
  return f ? &f->form : nullptr;
}

std::string status_log_text(const adapters::ConnectionStatus& s) {
  if (std::holds_alternative<adapters::StatusConnected>(s)) return "Listening";
  if (const auto* f = std::get_if<adapters::StatusFailed>(&s)) return fmt::format("Failed({})", f->label);
  return "Stopped";
}

// An unreadable list counts as empty, so clicks find no rows and the wheel goes back to the top.
uint64_t connections_count(UiContext& ui) {
  auto s = ui.shared_handles().settings->read();
  return s.poisoned() ? 0 : s->connection.items.size();
}

}  // namespace

// ---- opening and closing ----

void connections_window_open(UiContext& ui, ConnectionsRoom& room) {
  ui.dialog_windows().prune_dialogs();
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::Connections, ops_log(),
                                      "connections window not looked up: workspace lock poisoned")) {
    ui.dialog_windows().dialog_window_raise(found->first);
    // State is made only if none exists, so raising a window leaves a half-filled form or an open
    // question as it was.
    if (!room.state) {
      room.state =
          dialogs::connections::ConnectionsWindowState{found->second, std::nullopt, ConnectionsList{}, std::nullopt};
      room.open_panel = found->second;
    }
    ops_log().info("connections: raised existing window");
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add("Подключения", model::PanelKind::Connections, ops_log(),
                              "connections not opened: workspace lock poisoned");
  // No state is made without a panel, since the input handlers match the two by panel id.
  if (!id) return;
  room.state = dialogs::connections::ConnectionsWindowState{*id, std::nullopt, ConnectionsList{}, std::nullopt};
  room.open_panel = *id;
  ops_log().info("connections: window opened (panel {})", *id);
  ui.redraw_all();
}

void connections_window_close(UiContext& ui, ConnectionsRoom& room, uint64_t panel_id, uint64_t os_window) {
  if (!ui.dialog_windows().dialog_window_close(os_window, panel_id, ops_log(),
                           "connections panel {} not closed: workspace lock poisoned", "connections close"))
    return;
  // The room is cleared only after the window did close, and only if the state belongs to that
  // panel. The id arrives by value, so it stays usable when the caller read it from the state
  // being reset here.
  if (room.state && room.state->panel_id == panel_id) {
    room.state.reset();
    room.open_panel.reset();
  }
}

std::optional<uint64_t> connections_panel_in_window(UiContext& ui, uint64_t os_window) {
  return ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::Connections);
}

// ---- mode changes ----

void connections_open_kind_picker(ConnectionsRoom& room) {
  if (room.state) {
    // Old status text is dropped on entering the picker, so it does not show up again when the
    // list returns.
    room.state->status.reset();
    room.state->mode = ConnectionsKindPicker{};
  }
  ops_log().info("connections: picker opened");
}

void connections_form_pick_kind(ConnectionsRoom& room, uint64_t choice) {
  // Must match the size of kConnectionKindChoices, which is indexed with this value right below.
  if (choice > 3) {
    ops_log().warn("connections: picker row {} has no connector", choice);
    return;
  }
  const auto& c = dialogs::connections::kConnectionKindChoices[choice];
  if (room.state) {
    room.state->status.reset();
    room.state->mode = ConnectionsFormMode{model::connection_form_new(c.kind, c.market)};
  }
  ops_log().info("connections: add {} ({})", c.title,
                 c.market == settings::ConnectionMarket::Spot ? "Spot" : "Futures");
}

void connections_request_delete(UiContext& ui, ConnectionsRoom& room, uint64_t row) {
  if (!room.state) return;
  // The row is turned into an id while the lock is held. An unreadable list and a row past the end
  // both leave it empty and give the same message.
  std::optional<uint64_t> id;
  {
    auto s = ui.shared_handles().settings->read();
    if (!s.poisoned() && row < s->connection.items.size()) id = s->connection.items[row].id;
  }
  auto& st = *room.state;
  if (!id) {
    st.status = "Не удалено: строки нет";
    return;
  }
  st.status.reset();
  st.mode = ConnectionsDeleteConfirm{*id};
  // The time of the question is kept so that connections_click can ignore an answer that follows
  // too soon, such as the second press of a double click on the cross.
  room.delete_asked = common::destructive_ask(ui.time_source());
  ops_log().info("connections: delete requested (row {})", row);
}

void connections_form_cancel(ConnectionsRoom& room) {
  if (!room.state) return;
  auto& st = *room.state;
  if (std::holds_alternative<ConnectionsList>(st.mode)) return;
  // The text is chosen by the mode being left, so it has to be set before the mode is. In list
  // mode the function has returned above and the status stays as it was.
  st.status = std::holds_alternative<ConnectionsDeleteConfirm>(st.mode) ? "Удаление отменено" : "Добавление отменено";
  st.mode = ConnectionsList{};
}

void connections_select_row(ConnectionsRoom& room, uint64_t row) {
  if (!room.state) return;
  room.state->selected = row;
  room.state->status.reset();
}

// ---- saving and deleting ----

void connections_form_save(UiContext& ui, ConnectionsRoom& room) {
  model::ConnectionForm* form = open_form(room);
  if (!form) return;
  // The result is either an error code or a finished entry. On an error the form stays open with
  // its text and only its status line changes.
  auto built = model::connection_form_build_entry(*form);
  if (const uint8_t* code = std::get_if<uint8_t>(&built)) {
    ops_log().warn("connections: draft rejected ({}): {}", "new", adapters::connection_error_name(*code));
    form->status = fmt::format("Не сохранено: {}", adapters::connection_error_text(*code));
    return;
  }
  settings::ConnectionSettings entry = std::get<settings::ConnectionSettings>(std::move(built));
  // Asked before the write lock is taken, so this call does not run with the settings locked by
  // this function.
  const uint64_t outside = common::connection_outside_max_id(ui);
  {
    auto s = ui.shared_handles().settings->write();
    if (s.poisoned()) {
      ops_log().warn("connections: new row not stored, settings lock poisoned");
      form->status = "Не сохранено: строки нет";
      return;
    }
    auto& items = s->connection.items;
    // The new id is one above the largest id in the list and the largest one outside it: with 3
    // and 7 listed and 9 outside, the row gets 10. Looking at the list alone would give 8, which
    // could clash with an id in use elsewhere.
    uint64_t best = outside;
    for (const auto& e : items) best = std::max(best, e.id);
    entry.id = best + 1;
    entry.accounts.clear();
    settings::connection_normalize_accounts(entry);
    // Read before the row is added. The first connection becomes the active one; later additions
    // leave the active index alone, as they go to the end.
    const bool was_empty = items.empty();
    items.push_back(entry);
    if (was_empty) s->connection.active = 0;
  }
  auto& st = *room.state;
  if (Status w = ui.save_settings(); !w) {
    ops_log().warn("save_settings_now after connection edit: {}", w.error().message);
    // The row is in the list already: back to the list, so a second OK cannot add a copy.
    st.mode = ConnectionsList{};
    st.status = fmt::format("Сохранено в памяти, файл не записан: {}", w.error().message);
    return;
  }
  ops_log().info("connections: saved {} ({} / {})", "new row", entry.name, model::connection_label(entry));
  // Replacing the mode destroys the form, so the form pointer must not be used from here on.
  st.mode = ConnectionsList{};
  st.status = "Сохранено";
}

// Removes the row, moves the active index and the selection to fit, tells the adapter side to
// forget the id, and saves last. A failed forget or save does not bring the row back; the save
// error is shown and the forget error only logged.
void connections_delete_confirmed(UiContext& ui, ConnectionsRoom& room) {
  if (!room.state) return;
  auto& st = *room.state;
  const auto* confirm = std::get_if<ConnectionsDeleteConfirm>(&st.mode);
  if (!confirm) return;
  // Copied because confirm points into the mode, which is replaced below.
  const uint64_t id = confirm->id;
  std::string name;
  uint64_t row = 0;
  {
    auto s = ui.shared_handles().settings->write();
    // The mode is left alone here, so the question stays open and can be answered again.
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
    // Keeps the active index on the same connection: deleting row 1 while row 3 is active gives 2.
    // If the active row itself goes, the index stays and now names the next row, or steps back
    // when it was the last one. An empty list gives 0.
    if (row < c.active) --c.active;
    if (c.active >= c.items.size()) c.active = c.items.empty() ? 0 : c.items.size() - 1;
  }
  // The selection is an index too: it is cleared when its row was deleted and moves up by one when
  // it lay below.
  if (st.selected) {
    if (*st.selected == row) st.selected.reset();
    else if (*st.selected > row) --*st.selected;
  }
  if (Status sent = send_control(ui, adapters::ControlForget{id}); !sent)
    ops_log().warn("connections: forget after delete not sent: {}", sent.error().message);
  st.mode = ConnectionsList{};
  if (Status w = ui.save_settings(); !w) {
    ops_log().warn("save_settings_now after connection delete: {}", w.error().message);
    st.status = fmt::format("Удалено «{}», файл не записан: {}", name, w.error().message);
    return;
  }
  ops_log().info("connections: row {} deleted ({})", row, name);
  st.status = fmt::format("Подключение «{}» удалено", name);
}

// ---- row buttons ----

void connections_toggle_row(UiContext& ui, ConnectionsRoom& room, uint64_t row) {
  // The toggle can run without window state; the messages are then dropped.
  auto set_status = [&](std::string t) {
    if (room.state) room.state->status = std::move(t);
  };
  uint64_t active = 0;
  settings::ConnectionSettings entry;
  {
    auto s = ui.shared_handles().settings->read();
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
    // A copy, so that the spec is built and the command sent with the lock released.
    entry = s->connection.items[row];
  }
  // A demo row has no adapter command: its button flips demo_on in the settings and saves.
  if (entry.kind == settings::ConnectionKind::Demo) {
    std::optional<bool> now_on;
    {
      auto s = ui.shared_handles().settings->write();
      if (s.poisoned()) {
        ops_log().warn("demo row not toggled: settings lock poisoned");
        return;
      }
      auto& items = s->connection.items;
      // The read lock was released before this write lock was taken, so the list may have changed
      // in between. The index and kind are checked again, and now_on stays empty if the row no
      // longer fits.
      if (row < items.size() && items[row].kind == settings::ConnectionKind::Demo) {
        items[row].demo_on = !items[row].demo_on;
        now_on = items[row].demo_on;
      }
    }
    if (!now_on) return;
    ops_log().info("connections: demo row {} = {}", row + 1, *now_on ? "включён" : "выключен");
    if (Status w = ui.save_settings(); !w)
      ops_log().warn("save_settings_now after demo row toggle: {}", w.error().message);
    return;
  }
  // Built before anything is changed, so an entry that gives no valid spec is neither made active
  // nor sent.
  auto spec = adapters::adapter_spec_from_connection(entry);
  if (const uint8_t* code = std::get_if<uint8_t>(&spec)) {
    ops_log().warn("connections: toggle, row {} rejected: {}", row, adapters::connection_error_name(*code));
    set_status(fmt::format("Подключение не годится: {}", adapters::connection_error_text(*code)));
    return;
  }
  const adapters::ConnectionStatus status = adapter_status_of(ui, entry.id);
  // Only a connected adapter is stopped. A failed one gets a start command, so the same button
  // serves as a retry.
  const bool stop = std::holds_alternative<adapters::StatusConnected>(status);
  adapters::ControlCommand cmd = stop ? adapters::ControlCommand{adapters::ControlStop{entry.id}}
                                      : adapters::ControlCommand{adapters::ControlStart{
                                            entry.id, std::get<adapters::AdapterSpec>(std::move(spec))}};
  // A press on another row also makes that row active, whether the command is a start or a stop.
  // If the row has vanished or turned into a demo since it was read, nothing is sent.
  if (row != active) {
    bool activated = false;
    {
      auto s = ui.shared_handles().settings->write();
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
    // A failed save is only logged: the row is active in memory and the command still goes out.
    if (Status w = ui.save_settings(); !w)
      ops_log().warn("save_settings_now after activate row {}: {}", row, w.error().message);
  }
  ops_log().info("connections: row {} (id {}) -> {} ({})", row, entry.id, control_command_log_text(cmd),
                 status_log_text(status));
  if (Status sent = send_control(ui, std::move(cmd)); !sent) {
    ops_log().warn("connections: adapter control not sent: {}", sent.error().message);
    set_status(fmt::format("Команда не отправлена: {}", sent.error().message));
    return;
  }
  // Tells only that the command was sent. The row's status column shows what became of it.
  set_status(fmt::format("{}: строка {} — команда отправлена адаптеру", stop ? "Отключение" : "Подключение", row + 1));
}

void connections_toggle_autoconnect(UiContext& ui, uint64_t row) {
  {
    // Flips only the stored flag; no adapter is started or stopped here. The scope ends before
    // saving, so the lock is not held then, and a failed save leaves the flag flipped in memory.
    auto s = ui.shared_handles().settings->write();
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
  if (Status w = ui.save_settings(); !w)
    ops_log().warn("save_settings_now after autoconnect toggle: {}", w.error().message);
}

void connections_form_check_keys(UiContext& ui, ConnectionsRoom& room) {
  model::ConnectionForm* form = open_form(room);
  if (!form || !model::connection_form_can_check_keys(*form)) return;
  auto built = model::connection_form_build_entry(*form);
  auto* entry = std::get_if<settings::ConnectionSettings>(&built);
  if (!entry) return;
  // Set before the check is started, so the form shows progress at once;
  // connections_key_check_result later replaces the text.
  form->key_check_status = "Проверка ключей…";
  form->status.reset();
  (void)ui.spawn_key_check(0, *entry);
}

void connections_key_check_result(ConnectionsRoom& room, std::string text) {
  // If the form has been closed by the time a result comes, the text is dropped.
  if (model::ConnectionForm* form = open_form(room)) {
    form->key_check_status = std::move(text);
    form->status.reset();
  }
}

void connections_note(ConnectionsRoom& room, std::optional<std::string> status, std::optional<uint64_t> removed_row) {
  if (!room.state) return;
  // Keeps the selection on its connection after a row was removed elsewhere. With row 2 removed, a
  // selection of 2 is cleared, 5 becomes 4 and 1 stays.
  if (removed_row && room.state->selected) {
    auto& sel = room.state->selected;
    if (*sel == *removed_row) sel.reset();
    else if (*sel > *removed_row) --*sel;
  }
  // An absent status leaves the current text in place instead of clearing it.
  if (status) room.state->status = std::move(status);
}

void connections_prune(UiContext& ui, ConnectionsRoom& room) {
  // State must not outlive its panel: when the panel no longer exists, both the state and the open
  // panel id go.
  if (room.state && !common::dialog_panel_exists(ui, room.state->panel_id, model::PanelKind::Connections)) {
    room.state.reset();
    room.open_panel.reset();
  }
}

// ---- keys, clicks, paste, wheel ----

bool connections_key_input(UiContext& ui, ConnectionsRoom& room, uint32_t character, bool backspace, bool escape,
                           bool enter, uint64_t os_window) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  auto panel = connections_panel_in_window(ui, os_window);
  // Keys count only in the OS window that holds this room's panel; elsewhere they are left to
  // other handlers.
  if (!panel || *panel != room.state->panel_id) return false;
  if (escape) {
    // While the guard holds, Escape is taken without any effect. It is armed below after the
    // window closes, so that an Escape arriving right after does not act again.
    if (ui.dialog_windows().escape_guarded()) return true;
    if (std::holds_alternative<ConnectionsList>(room.state->mode)) {
      connections_window_close(ui, room, *panel, os_window);
      ui.dialog_windows().escape_guard_arm();
    } else {
      connections_form_cancel(room);
    }
    return true;
  }
  model::ConnectionForm* form = open_form(room);
  // Outside the form only Escape has a meaning, so other keys are reported as not taken.
  if (!form) return false;
  if (enter) {
    connections_form_save(ui, room);
    return true;
  }
  if (backspace) {
    model::connection_form_backspace(*form);
    return true;
  }
  // Zero means no character came with the event. Control characters are kept out of the field and
  // reported as not taken.
  if (character == 0 || is_control_char(character)) return false;
  model::connection_form_type_char(*form, static_cast<char32_t>(character));
  return true;
}

bool connections_paste(UiContext& ui, ConnectionsRoom& room, uint64_t os_window, std::string_view text) {
  if (!room.state) return false;
  auto panel = connections_panel_in_window(ui, os_window);
  if (!panel || *panel != room.state->panel_id) return false;
  model::ConnectionForm* form = open_form(room);
  if (!form) return false;
  (void)model::connection_form_paste(*form, text);
  // The paste counts as taken even if the form accepted none of the text, so it does not go on to
  // another handler.
  return true;
}

bool connections_scroll(UiContext& ui, ConnectionsRoom& room, float steps, const render::OsWindow& os,
                        uint64_t os_window) {
  // Only the list scrolls; in the other modes the wheel is left to others.
  if (!room.state || !std::holds_alternative<ConnectionsList>(room.state->mode)) return false;
  auto panel = connections_panel_in_window(ui, os_window);
  if (!panel || *panel != room.state->panel_id) return false;
  auto rect = ui.panel_rect_in(os, os_window, *panel);
  if (!rect) return false;
  const uint64_t visible =
      dialogs::connections::connections_list_geometry(dialogs::common::dialog_layout(*rect)).visible_rows;
  const uint64_t count = connections_count(ui);
  // Only whole steps count, so a turn of 0.6 moves nothing, and a non-finite value counts as no
  // turn. Without that check it could reach the clamp and the cast to an integer below.
  const double t = std::isfinite(steps) ? std::trunc(static_cast<double>(steps)) : 0.0;
  const double last = static_cast<double>(count > visible ? count - visible : 0);
  // Positive steps move towards the top: first row 5 and 2 steps give 3. The sum is done in double
  // so it can go below zero before the clamp. With 10 rows and 7 visible the last allowed first
  // row is 3.
  const double moved = std::clamp(static_cast<double>(room.state->first_row) - t, 0.0, last);
  room.state->first_row = static_cast<uint64_t>(moved);
  return true;
}

bool connections_click(UiContext& ui, ConnectionsRoom& room, uint64_t os_window, const render::Rect& panel, float px,
                       float py) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  auto in = connections_panel_in_window(ui, os_window);
  if (!in || *in != room.state->panel_id) return false;
  using C = dialogs::connections::ConnectionsHitCode;
  const uint64_t count = connections_count(ui);
  auto& st = *room.state;
  // Deletions can leave the first row past the end. The drawing applies the same limit, so the hit
  // test counts rows from where they were drawn.
  st.first_row = std::min(st.first_row, count);
  const dialogs::connections::ConnectionsHit hit = dialogs::connections::connections_hit(
      dialogs::common::dialog_layout(panel), px, py, st.mode, count, st.first_row);
  click_log().debug("connections: hit {} ({})", static_cast<int>(hit.code), hit.payload);
  switch (hit.code) {
    case C::SelectRow: {
      const bool dbl = ui.dialog_windows().dialog_double_click();
      // Compared before the selection changes below; afterwards it would be true for each press,
      // and a quick pair of presses on two different rows would open the second.
      const bool same = st.selected == hit.payload;
      connections_select_row(room, hit.payload);
      // A double click opens the row it was made on.
      if (dbl && same) (void)ui.open_dialog(model::PanelKind::ConnectionSettings, hit.payload);
      break;
    }
    case C::AddConnection: connections_open_kind_picker(room); break;
    case C::RequestDelete: connections_request_delete(ui, room, hit.payload); break;
    case C::OpenRowSettings: (void)ui.open_dialog(model::PanelKind::ConnectionSettings, hit.payload); break;
    case C::PickKind: connections_form_pick_kind(room, hit.payload); break;
    case C::ConfirmDelete:
    case C::CancelDelete:
      // A press too soon after the question is taken but has no effect, for the cancel button as
      // well as for the delete button.
      if (!common::destructive_answer_counts(room.delete_asked, ui.time_source())) break;  // came with the asking press
      if (hit.code == C::ConfirmDelete) connections_delete_confirmed(ui, room);
      else connections_form_cancel(room);
      break;
    case C::FocusField: {
      const bool dbl = ui.dialog_windows().dialog_double_click();
      if (model::ConnectionForm* f = open_form(room)) {
        const auto field = static_cast<uint8_t>(hit.payload);
        // The focus is compared before the call changes it, so a double click counts only on a
        // field that already had the focus.
        model::connection_form_focus(*f, field, dbl && f->focused == field);
      }
      break;
    }
    case C::DepthPreset:
      if (model::ConnectionForm* f = open_form(room)) model::connection_form_set_depth(*f, static_cast<uint32_t>(hit.payload));
      break;
    case C::ToggleAutoconnect: connections_toggle_autoconnect(ui, hit.payload); break;
    case C::ToggleFormFlag:
      if (model::ConnectionForm* f = open_form(room)) {
        // Changes only the open form; the flag reaches the settings when the form is saved.
        f->autoconnect = !f->autoconnect;
        f->status.reset();
      }
      break;
    case C::CheckKeys: connections_form_check_keys(ui, room); break;
    case C::ResetDemoBalance:
      // Fills in the form's balance field and focuses it; nothing is stored until the form is
      // saved. The kind is checked again because other kinds have no use for this reset.
      if (model::ConnectionForm* f = open_form(room); f && f->kind == settings::ConnectionKind::Demo) {
        f->field(model::kFieldBalance).text = "100000";
        f->focused = model::kFieldBalance;
        f->status.reset();
      }
      break;
    case C::SaveForm: connections_form_save(ui, room); break;
    case C::CancelForm: connections_form_cancel(room); break;
    case C::ToggleConnection: connections_toggle_row(ui, room, hit.payload); break;
    // Closing resets room.state, so st refers to nothing afterwards and must not be used below the
    // switch.
    case C::CloseWindow: connections_window_close(ui, room, st.panel_id, os_window); break;
    case C::Nothing: break;
    // A press off the panel is not taken and causes no redraw. Any other press is taken and
    // redraws, even when it hit nothing.
    case C::Outside: return false;
  }
  ui.redraw_all();
  return true;
}

bool connections_key_link(UiContext& ui, ConnectionsRoom& room, const KeyContext& k) {
  // Handled before the ordinary keys, so a character carried by the same event is not typed over
  // the field. A window without the panel gives an empty id, which does not match. Outside the
  // form the event goes on to connections_key_input.
  if (k.edit.select_all && room.state && connections_panel_in_window(ui, k.window) == room.state->panel_id)
    if (model::ConnectionForm* form = open_form(room)) {
      model::connection_form_select_all(*form);
      return true;
    }
  return connections_key_input(ui, room, k.edit.character, k.edit.backspace, k.edit.escape, k.edit.enter, k.window);
}

}  // namespace korvid::ui::dialogs::connections
