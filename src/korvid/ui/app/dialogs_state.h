// The dialog rooms the App holds and its marks of the open settings windows: what the dialogs'
// accessibility trees and the replay of their presses read. App inherits it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "korvid/ui/dialogs/account_picker/room.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/dialogs/connection_settings/room.h"
#include "korvid/ui/dialogs/connections/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/dialogs/first_run/room.h"
#include "korvid/ui/dialogs/instrument_picker/room.h"
#include "korvid/ui/dialogs/panel_settings/window.h"

namespace korvid::ui::dialogs::columns_add {
struct ColumnsAddRoom;
class AddCatalog;
}

namespace korvid::ui::app {

struct DialogState {
  uint64_t panel_id = 0;                     // connection settings: the index of the connection it edits
  std::optional<uint32_t> capturing_action;  // global settings: the hotkey action being bound
  // Panel settings window: its scroll, eased by the dock frame from current to target (px).
  float scroll_current = 0, scroll_target = 0;
};

struct DialogRooms;  // dialog_rooms.h

// The connection dialogs' and pickers' rooms, and the Escape guard and last click every
// dialog shares: what the dialog windows' glue (windows/dialog_windows.h) takes.
struct DialogWindowsState {
  dialogs::connections::ConnectionsRoom connections_room;
  dialogs::connection_settings::ConnectionSettingsRoom connection_settings_room;
  dialogs::instrument_picker::InstrumentPickerRoom instrument_picker_room;
  dialogs::account_picker::AccountPickerRoom account_picker_room;
  dialogs::common::DialogsCommon dialogs_common;
};

struct DialogsState : DialogWindowsState {
  std::map<uint64_t, DialogState> settings_windows;
  dialogs::panel_settings::Room panel_settings_room;  // by settings panel id
  std::optional<DialogState> global_settings_dialog;
  dialogs::drawing_properties::DrawingPropertiesRoom drawing_properties_room;
  dialogs::color_picker::ColorPickerRoom color_picker_room;
  dialogs::first_run::FirstRunRoom first_run_room;
  // The colour picker's, global settings' and first-run wizard's states, and the
  // columns-add dialog's: their headers stay out of this one (made on first use).
  mutable std::shared_ptr<DialogRooms> dialog_rooms_state;
  mutable std::shared_ptr<dialogs::columns_add::ColumnsAddRoom> columns_add_state;
};

// The columns-add dialog's room (made on first use).
dialogs::columns_add::ColumnsAddRoom& columns_add_room(const DialogsState& dialogs_state);

}  // namespace korvid::ui::app
