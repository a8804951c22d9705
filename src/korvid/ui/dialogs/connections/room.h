// The connections window: its state, opening and closing, keys, clicks, paste and wheel,
// saving new connections (settings lock, then the settings files through the App's writer,
// which alone holds the keys), deleting, and starting and stopping adapters through the
// control channel. API keys never reach a log line or a status text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::connections {

using kit::KeyContext;
using kit::UiContext;

struct ConnectionsRoom {
  std::optional<dialogs::connections::ConnectionsWindowState> state;  // while the window is open
  std::optional<uint64_t> open_panel;                    // the App's open mark (panel close drops it)
  common::DestructiveAsk delete_asked;                   // when the delete question came
};

void connections_window_open(UiContext& ui, ConnectionsRoom& room);
void connections_window_close(UiContext& ui, ConnectionsRoom& room, uint64_t panel_id, uint64_t os_window);
std::optional<uint64_t> connections_panel_in_window(UiContext& ui, uint64_t os_window);
// A key of that OS window: a character (0 for none) or one of the three named keys.
bool connections_key_input(UiContext& ui, ConnectionsRoom& room, uint32_t character, bool backspace, bool escape,
                           bool enter, uint64_t os_window);
bool connections_click(UiContext& ui, ConnectionsRoom& room, uint64_t os_window, const render::Rect& panel, float px,
                       float py);
void connections_open_kind_picker(ConnectionsRoom& room);
void connections_form_pick_kind(ConnectionsRoom& room, uint64_t choice);
void connections_request_delete(UiContext& ui, ConnectionsRoom& room, uint64_t row);
void connections_form_cancel(ConnectionsRoom& room);
void connections_form_save(UiContext& ui, ConnectionsRoom& room);
void connections_delete_confirmed(UiContext& ui, ConnectionsRoom& room);
void connections_toggle_row(UiContext& ui, ConnectionsRoom& room, uint64_t row);
void connections_toggle_autoconnect(UiContext& ui, uint64_t row);
void connections_form_check_keys(UiContext& ui, ConnectionsRoom& room);
void connections_select_row(ConnectionsRoom& room, uint64_t row);
// Pasted text typed into a new connection's form (control characters dropped).
bool connections_paste(UiContext& ui, ConnectionsRoom& room, uint64_t os_window, std::string_view text);
// The first visible row of the list, moved by wheel steps (positive towards the top).
bool connections_scroll(UiContext& ui, ConnectionsRoom& room, float steps, const render::OsWindow& os,
                        uint64_t os_window);
// A finished key check of the new connection's form.
void connections_key_check_result(ConnectionsRoom& room, std::string text);
// The connection-settings window's word: a status line, a row it deleted (the selection follows).
void connections_note(ConnectionsRoom& room, std::optional<std::string> status, std::optional<uint64_t> removed_row);
// Drops the state when its panel has left the workspace.
void connections_prune(UiContext& ui, ConnectionsRoom& room);

// The key chain's link.
bool connections_key_link(UiContext& ui, ConnectionsRoom& room, const KeyContext& k);

// The window's body: the list, the kind picker, the form or the delete question.
// The window from its state into the target: the list (with each row's live status), the kind
// picker, the form or the delete question.
void connections_window_render(const dialogs::connections::ConnectionsWindowState& s,
                               const settings::ConnectionsSettings& c,
                               const std::map<uint64_t, adapters::ConnectionStatus>& status,
                               const std::vector<uint8_t>& live_sources, const render::Rect& panel,
                               const common::DrawTarget& t);
// False: not this room\'s open window, or no theme (the caller draws the placeholder).
bool connections_body(const kit::PanelBody& body, const ConnectionsRoom& room,
                      const std::map<uint64_t, adapters::ConnectionStatus>& status,
                      const std::vector<uint8_t>& live_sources);
// The text of a connections list row's last column: what a press there does.
const char* connections_toggle_label(settings::ConnectionKind kind, bool demo_on, bool listening);

}  // namespace korvid::ui::dialogs::connections
