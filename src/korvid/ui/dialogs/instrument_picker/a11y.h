// The instrument picker's dialog in the window's accessibility tree.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/dialogs/instrument_picker/room.h"

namespace korvid::ui::dialogs::instrument_picker {

// Choose and Cancel, then the filter tabs, the shown rows and the open source list, coded in
// that order from 2; none when its panel is not shown.
std::optional<dialogs::common::DialogControls> instrument_picker_dialog_controls(
    const InstrumentPickerRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::instrument_picker
