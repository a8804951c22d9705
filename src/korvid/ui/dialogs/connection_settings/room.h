// The connection-settings window: one stored connection with its broker accounts, edited in a
// draft that reaches the settings only on OK. Opening, closing, keys, clicks, paste and wheel,
// the roll's copy of the QUIK trade accounts and the key check's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/ui/dialogs/connection_settings/state.h"
#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::connection_settings {

using kit::KeyContext;
using kit::UiContext;

struct ConnectionSettingsRoom {
  std::optional<dialogs::connection_settings::ConnectionSettingsWindowState> state;  // while the window is open
  uint64_t panel = 0;                                          // its panel
  std::optional<uint64_t> open_panel;  // the App's open mark (panel close drops it)
  // The window's word to the connections window: its status line, the row it deleted; the App
  // fills it (app.cpp).
  std::function<void(std::optional<std::string> status, std::optional<uint64_t> removed_row)> note_connections;
};

void connection_settings_open(UiContext& ui, ConnectionSettingsRoom& room, uint64_t row);
void connection_settings_refresh_accounts(UiContext& ui, ConnectionSettingsRoom& room, uint64_t connection_id);
void connection_settings_save(UiContext& ui, ConnectionSettingsRoom& room);
void connection_settings_delete_confirmed(UiContext& ui, ConnectionSettingsRoom& room);
void connection_settings_close(UiContext& ui, ConnectionSettingsRoom& room, uint64_t panel_id, uint64_t os_window,
                               std::optional<std::string> status);
std::optional<uint64_t> connection_settings_panel_in_window(UiContext& ui, uint64_t os_window);
bool connection_settings_key_input(UiContext& ui, ConnectionSettingsRoom& room, uint32_t character, bool backspace,
                                   bool escape, bool enter, uint64_t os_window);
bool connection_settings_click(UiContext& ui, ConnectionSettingsRoom& room, uint64_t os_window,
                               const render::Rect& panel, float px, float py);
bool connection_settings_paste(UiContext& ui, ConnectionSettingsRoom& room, uint64_t os_window, std::string_view text);
bool connection_settings_scroll(UiContext& ui, ConnectionSettingsRoom& room, float steps, const render::OsWindow& os,
                                uint64_t os_window);
// The roll's copy of the QUIK trade accounts of the open window's connection.
bool connection_settings_tick(UiContext& ui, ConnectionSettingsRoom& room);
// A finished key check of that connection, when the window edits it.
void connection_settings_key_check_result(ConnectionSettingsRoom& room, uint64_t connection_id, std::string text);
// Drops the state when its panel has left the workspace.
void connection_settings_prune(UiContext& ui, ConnectionSettingsRoom& room);

// The key chain's link.
bool connection_settings_key_link(UiContext& ui, ConnectionSettingsRoom& room, const KeyContext& k);

// The window's body: the form, the accounts section and the footer.
// The window from its draft into the target.
void connection_settings_render(const render::Rect& panel,
                                const dialogs::connection_settings::ConnectionSettingsWindowState& s,
                                const common::DrawTarget& t);
// False: not this room\'s open window, or no theme (the caller draws the placeholder).
bool connection_settings_body(const kit::PanelBody& body, const ConnectionSettingsRoom& room);

}  // namespace korvid::ui::dialogs::connection_settings
