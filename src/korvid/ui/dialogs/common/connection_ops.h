// What the connections window and the connection-settings window share: the adapter status
// of a connection, the id a new one gets, the row replaced with an edit, the restart on new
// settings and the control channel. API keys never reach a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::common {

adapters::ConnectionStatus adapter_status_of(kit::UiContext& ui, uint64_t id);
// Above the ids of panel accounts, the status table, the journal's day files and the key file (no
// settings lock held).
uint64_t connection_outside_max_id(kit::UiContext& ui);
// "Stop { id: 3 }", "Start { id: 3, target: Binance { market: Futures, depth: 20 } }": no key.
std::string control_command_log_text(const adapters::ControlCommand& c);
Status send_control(kit::UiContext& ui, adapters::ControlCommand c);
bool connections_replace_row(kit::UiContext& ui, uint64_t row, const settings::ConnectionSettings& entry);
// The restart a saved edit asks of a running adapter: the status text, none when none is due.
std::optional<std::string> connections_apply_restart(kit::UiContext& ui, uint64_t row,
                                                     const settings::ConnectionSettings& saved,
                                                     const settings::ConnectionSettings& edited);

}  // namespace korvid::ui::dialogs::common
