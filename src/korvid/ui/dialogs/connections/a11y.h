// The connections window in the window's accessibility tree: its list rows, the controls of
// its kind picker, form and delete question, and each shown row's buttons.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/dialogs/connections/room.h"

namespace korvid::ui::dialogs::connections {

// The list rows of the connections window, one per configured connection.
std::string connection_row_name(size_t index, const settings::ConnectionSettings& c);
std::vector<a11y::DialogButton> connections_list_controls(const a11y::LRect& d,
                                                          const std::vector<settings::ConnectionSettings>& items);

// The open window's controls where its drawing shows them and its hit test takes them; none
// when it is not shown.
std::optional<dialogs::common::DialogControls> connections_dialog_controls(
    UiContext& ui, const ConnectionsRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::connections
