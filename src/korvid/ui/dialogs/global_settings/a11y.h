// The global settings dialog's accessibility tree: its rows, the open list's options and the
// tabs, each where the dialog draws and hit-tests it.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/global_settings/room.h"

namespace korvid::ui::dialogs::global_settings {

// None when the room's open dialog is not panel `panel_id` or the settings lock is poisoned.
std::optional<a11y::TreeUpdate> global_settings_a11y_tree(UiContext& ui, const GlobalSettingsRoom& room,
                                                          const a11y::TreeGeometry& geo, uint64_t panel_id,
                                                          const a11y::LRect& dialog);

}  // namespace korvid::ui::dialogs::global_settings
