// The order-confirm dialog in the window's accessibility tree.
#pragma once

#include <optional>
#include <vector>

#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::dialogs::order_confirm {

// Confirm, Cancel and the one-click switch, with the form's lines and the account notice as
// labels; none without a pending order, when its panel is not shown or is too small to draw.
std::optional<dialogs::common::DialogControls> trade_confirm_dialog_controls(
    const trade_entry::TradingUi& t, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::order_confirm
