// The colour picker's accessibility nodes: each control where the picker draws and hit-tests it.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"

namespace korvid::ui::dialogs::color_picker {

// The controls of the open picker shown at `dialog`, as pressable buttons coded from 2 (0 and
// 1 are the dialog's OK and Cancel).
std::vector<a11y::DialogButton> color_picker_a11y_controls(const ColorPickerState& s, const a11y::LRect& dialog);
// The picker's dialog in the window's tree: OK and Cancel, then its controls while it is open;
// none when its panel is not shown.
std::optional<dialogs::common::DialogControls> color_picker_dialog_controls(
    const ColorPickerRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::color_picker
