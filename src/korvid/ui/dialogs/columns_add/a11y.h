// The columns-add dialog in the window's accessibility tree.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"

namespace korvid::ui::dialogs::columns_add {

// Its two buttons and the rows its list shows, each pressable; none when it is closed, its
// panel is not shown or the settings lock is poisoned.
std::optional<dialogs::common::DialogControls> columns_add_dialog_controls(
    UiContext& ui, const ColumnsAddRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::columns_add
