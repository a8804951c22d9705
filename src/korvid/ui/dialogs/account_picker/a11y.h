// The account picker's dialog in the window's accessibility tree.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/dialogs/account_picker/room.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"

namespace korvid::ui::dialogs::account_picker {

// OK and Cancel, then the rows the picker shows where its hit test finds them; none when its
// panel is not shown.
std::optional<dialogs::common::DialogControls> account_picker_dialog_controls(
    const AccountPickerRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::account_picker
