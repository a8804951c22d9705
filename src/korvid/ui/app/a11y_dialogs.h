// The accessibility trees of dialog windows: which open dialog a window shows (the first in a
// fixed order that has controls), and its buttons, rows and tabs where the dialog draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::kit {
class UiContext;
}
namespace korvid::ui::trade_entry {
struct TradingUi;
}

namespace korvid::ui::app {

struct DialogsState;
struct FrameInput;

using dialogs::common::dialog_primary_button;
using dialogs::common::dialog_secondary_button;
using dialogs::common::DialogControls;

// The dialog controls open in window `window_id`, in the order the window's tree chooses them;
// `trading` holds the order confirmation.
std::vector<DialogControls> a11y_dialog_nodes(kit::UiContext& ui, DialogsState& dialogs_state,
                                              const trade_entry::TradingUi& trading, uint64_t window_id,
                                              const FrameInput& in);

// The tree of the dialog this window shows; none when it shows none with controls (or it is
// the main window).
std::optional<a11y::TreeUpdate> a11y_dialog_window_tree(kit::UiContext& ui, DialogsState& dialogs_state,
                                                        const trade_entry::TradingUi& trading, uint64_t window_id,
                                                        const FrameInput& in);

}  // namespace korvid::ui::app
