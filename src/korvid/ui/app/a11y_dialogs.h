// The accessibility trees of dialog windows: which open dialog a window shows (the first in a
// fixed order that has controls), and its buttons, rows and tabs where the dialog draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/connections.h"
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

using dialogs::DialogControls;
using dialogs::dialog_primary_button;
using dialogs::dialog_secondary_button;

// The list rows of the connections window, one per configured connection.
std::string connection_row_name(size_t index, const settings::ConnectionSettings& c);
std::vector<a11y::DialogButton> connections_list_controls(const a11y::LRect& d,
                                                          const std::vector<settings::ConnectionSettings>& items);

// The tab labels of a panel settings window by its target's kind.
std::vector<std::string> panel_settings_tab_labels(model::PanelKind target);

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
