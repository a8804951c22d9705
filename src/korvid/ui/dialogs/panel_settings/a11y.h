// The panel settings window in the window's accessibility tree: its tabs, scroll buttons,
// controls and texts, and the clock or timer settings page's controls.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::panel_settings {

// The tab labels of a panel settings window by its target's kind.
std::vector<std::string> panel_settings_tab_labels(model::PanelKind target);

// The tree of the settings window `s` (a settings panel whose window is open); none for a
// clock or timer target, whose page has a tree of its own.
std::optional<a11y::TreeUpdate> panel_settings_a11y_tree(UiContext& ui, const Room& room,
                                                         const dialogs::common::ShownDialog& s,
                                                         const a11y::TreeGeometry& geo);

// The last shown settings panel of a clock or timer; null when none is shown.
const dialogs::common::ShownDialog* clock_page_shown(const std::vector<dialogs::common::ShownDialog>& shown);
// That page with the named items it draws (the clock room's): every control, "Закрыть" first.
dialogs::common::DialogControls clock_page_dialog_controls(const dialogs::common::ShownDialog& s,
                                                           std::vector<std::pair<std::string, render::Rect>> items);

}  // namespace korvid::ui::dialogs::panel_settings
