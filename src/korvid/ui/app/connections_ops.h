// The connections window and the connection-settings window in the App: opening, closing,
// keys and clicks, saving new and edited connections (settings lock, then the settings files
// through save_connection_secrets, which alone holds the keys), deleting, starting and stopping
// adapters through the control channel. API keys never reach a log line or a status text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;
using kit::KeyContext;

// ---- connections window ----
void connections_window_open(App& app);
void connections_window_close(App& app, uint64_t panel_id, uint64_t os_window);
std::optional<uint64_t> connections_panel_in_window(App& app, uint64_t os_window);
// A key of that OS window: a character (0 for none) or one of the three named keys.
bool connections_key_input(App& app, uint32_t character, bool backspace, bool escape, bool enter, uint64_t os_window);
bool connections_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py);
void connections_open_kind_picker(App& app);
void connections_form_pick_kind(App& app, uint64_t choice);
void connections_request_delete(App& app, uint64_t row);
void connections_form_cancel(App& app);
void connections_form_save(App& app);
void connections_delete_confirmed(App& app);
void connections_toggle_row(App& app, uint64_t row);
void connections_toggle_autoconnect(App& app, uint64_t row);
void connections_form_check_keys(App& app);
void connections_select_row(App& app, uint64_t row);
// Pasted text typed into a new connection's form (control characters dropped).
bool connections_paste(App& app, uint64_t os_window, std::string_view text);
// The first visible row of the list, moved by wheel steps (positive towards the top).
bool connections_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window);

// Shared with the connection-settings window.
std::optional<std::string> connections_apply_restart(App& app, uint64_t row, const settings::ConnectionSettings& saved,
                                                     const settings::ConnectionSettings& edited);
bool connections_replace_row(App& app, uint64_t row, const settings::ConnectionSettings& entry);
adapters::ConnectionStatus adapter_status_of(const App& app, uint64_t id);
// The id a new connection gets: above every id of the list, of any panel's account
// reference and of the status table, so that old panels and keys never rebind to it.
uint64_t connection_next_id(const App& app, const settings::ConnectionsSettings& c);
// "Stop { id: 3 }", "Start { id: 3, target: Binance { market: Futures, depth: 20 } }": no key.
std::string control_command_log_text(const adapters::ControlCommand& c);

// ---- connection-settings window ----
void connection_settings_open(App& app, uint64_t row);
void connection_settings_refresh_accounts(App& app, uint64_t connection_id);
void connection_settings_save(App& app);
void connection_settings_delete_confirmed(App& app);
void connection_settings_close(App& app, uint64_t panel_id, uint64_t os_window, std::optional<std::string> status);
std::optional<uint64_t> connection_settings_panel_in_window(App& app, uint64_t os_window);
bool connection_settings_key_input(App& app, uint32_t character, bool backspace, bool escape, bool enter,
                                   uint64_t os_window);
bool connection_settings_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py);
bool connection_settings_paste(App& app, uint64_t os_window, std::string_view text);
bool connection_settings_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window);
// The roll's copy of the QUIK trade accounts of the open window's connection.
bool connection_settings_tick(App& app);
// The trading core's key check of an entry (false when refused, already running, or no
// trading core runs); its answer comes back through connection_key_check_result.
bool connection_key_check_spawn(App& app, uint64_t connection_id, const settings::ConnectionSettings& entry);
// A finished key check: the new connection's form (id 0) or the window of that connection.
void connection_key_check_result(App& app, uint64_t connection_id, std::string text);

// The key chain's links and the press of a left button in a dialog window.
bool connections_key_link(App& app, const KeyContext& k);
bool connection_settings_key_link(App& app, const KeyContext& k);
// A left press in an OS window showing one of the four dialogs; false when it shows none.
bool dialog_mouse_press(App& app, render::OsWindow& os, uint64_t os_window);

}  // namespace korvid::ui::app
