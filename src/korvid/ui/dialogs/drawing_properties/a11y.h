// The drawing properties window in the window's accessibility tree.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"

namespace korvid::ui::dialogs::drawing_properties {

// Its footer, then the rows of the copy it edits from the window's own layout: values as
// labels, click zones as buttons. None when it is not shown or too small for its rows.
std::optional<dialogs::common::DialogControls> drawing_properties_dialog_controls(
    const DrawingPropertiesRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::drawing_properties
