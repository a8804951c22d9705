/*
 * Gives the connection windows their shared operations on settings, adapter status and the control
 * channel. An edit is stored with connections_replace_row, and connections_apply_restart then
 * compares the saved and edited settings and sends a start command if a connected adapter needs
 * it. Settings and workspace are reached through locks that may be poisoned, and each function
 * then leaves the data alone and falls back to a plain result. Locks are held in short blocks, so
 * none is kept while a command is sent.
 */
#include "korvid/ui/dialogs/common/connection_ops.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/common/config_dir.h"
#include "korvid/core/trading/journal.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/settings/keys.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/ui/model/instrument_picker.h"

namespace korvid::ui::dialogs::common {

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::app::connections_ops"); }

// The ids the key file holds, read without opening any pair.
uint64_t key_store_max_id(kit::UiContext& ui) {
  std::ifstream in(korvid::common::config_dir_of(ui.config_directory()) / "secrets.bin", std::ios::binary);
  // A key file that cannot be opened or parsed counts as holding no ids.
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  auto file = settings::parse_secrets_json(text.str());
  if (!file) return 0;
  uint64_t best = 0;
  for (const auto& [name, pair] : file->connections) {
    uint64_t v = 0;
    auto r = std::from_chars(name.data(), name.data() + name.size(), v);
    // Names that do not start with a number, or whose number overflows 64 bits, are skipped and do
    // not affect the maximum.
    if (r.ec == std::errc()) best = std::max(best, v);
  }
  return best;
}

}  // namespace

// Returns the highest id found, not the next free one: ids 3, 7 and 5 give 7, and 0 means none was
// found. A new connection must therefore take a higher number than the result.
uint64_t connection_outside_max_id(kit::UiContext& ui) {
  kit::UiHandles& h = ui.shared_handles();
  uint64_t best = 0;
  {
    // The read lock covers only this scan and is released before the status table and the files
    // are read. A poisoned workspace adds no ids.
    auto ws = h.workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows)
        for (const auto& [id, p] : w.panels)
          if (p.account) best = std::max(best, p.account->connection);
    }
  }
  if (h.connection_status)
    for (const auto& [id, st] : h.connection_status->snapshot()) best = std::max(best, id);
  // A deleted connection's day files stay: a new connection with its id would take its fills.
  for (const std::string& name : core::trading::journal_list_files(korvid::common::config_dir_of(ui.config_directory()) / "journal"))
    if (auto id = core::trading::journal_file_connection(name)) best = std::max(best, *id);
  return std::max(best, key_store_max_id(ui));
}

adapters::ConnectionStatus adapter_status_of(kit::UiContext& ui, uint64_t id) {
  kit::UiHandles& h = ui.shared_handles();
  // A missing status table and an id it does not know both read as stopped, so callers need no
  // separate "unknown" case.
  if (!h.connection_status) return adapters::StatusStopped{};
  return h.connection_status->get(id).value_or(adapters::StatusStopped{});
}

std::string control_command_log_text(const adapters::ControlCommand& c) { return adapters::debug_text(c); }

// With no channel the caller gets an error instead of a silent loss. Success means the command was
// queued, not that the adapter has acted on it.
Status send_control(kit::UiContext& ui, adapters::ControlCommand c) {
  kit::UiHandles& h = ui.shared_handles();
  if (!h.control_commands) return Error(ErrorKind::Other, "channel closed");
  return h.control_commands->try_send(std::move(c));
}

bool connections_replace_row(kit::UiContext& ui, uint64_t row, const settings::ConnectionSettings& entry) {
  auto s = ui.shared_handles().settings->write();
  if (s.poisoned()) {
    ops_log().warn("connections: row {} not stored, settings lock poisoned", row);
    return false;
  }
  // The row is an index that may be out of date by now, so it is checked under the same lock that
  // guards the write.
  if (row >= s->connection.items.size()) return false;
  settings::connection_entry_assign_edit(s->connection.items[row], entry);
  return true;
}

// Sends a start only if the edited settings give a valid spec, that spec differs from the saved
// one, and the adapter is connected. An edit that leaves the spec equal, or one to a stopped
// connection, returns nothing.
std::optional<std::string> connections_apply_restart(kit::UiContext& ui, uint64_t row,
                                                     const settings::ConnectionSettings& saved,
                                                     const settings::ConnectionSettings& edited) {
  auto next = adapters::adapter_spec_from_connection(edited);
  auto* spec = std::get_if<adapters::AdapterSpec>(&next);
  if (!spec) return std::nullopt;
  auto old = adapters::adapter_spec_from_connection(saved);
  // Saved settings that give no spec cannot be equal to the new one, so the check goes on to the
  // adapter's status.
  if (auto* o = std::get_if<adapters::AdapterSpec>(&old); o && *o == *spec) return std::nullopt;
  uint64_t id = 0;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned() || row >= s->connection.items.size()) return std::nullopt;
    // Commands address a connection by id, not by row, so the id is taken from the stored row
    // before the lock is released.
    id = s->connection.items[row].id;
  }
  if (!std::holds_alternative<adapters::StatusConnected>(adapter_status_of(ui, id))) return std::nullopt;
  // The settings count as saved by now, so a failed send is reported as a restart that did not go
  // out, not as a failed save.
  if (Status st = send_control(ui, adapters::ControlStart{id, *spec}); !st) {
    ops_log().warn("connections: restart on new settings not sent: {}", st.error().message);
    return fmt::format("Сохранено; перезапуск не отправлен: {}", st.error().message);
  }
  return fmt::format("Сохранено; подключение на {}", model::connection_label(edited));
}

}  // namespace korvid::ui::dialogs::common
