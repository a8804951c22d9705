// The first-run wizard's accessibility nodes: its buttons and cards where the wizard draws and
// hit-tests them, and its page title.
#pragma once

#include <string_view>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/common/a11y_controls.h"
#include "korvid/ui/dialogs/first_run/room.h"
#include "korvid/ui/dialogs/first_run/wizard.h"

namespace korvid::ui::dialogs::first_run {

struct WizardA11y {
  std::vector<a11y::DialogButton> buttons;
  std::vector<a11y::LabelItem> labels;
};
// The open wizard shown at `dialog` with the configured connections; empty when its page does
// not fit.
WizardA11y first_run_a11y_nodes(const WizardState& w, const a11y::LRect& dialog,
                                const std::vector<settings::ConnectionSettings>& items,
                                std::string_view bridge_failure = {});
// The tour's card as drawn: its title, its counter, its two lines and its two buttons.
std::vector<a11y::LabelItem> first_run_tour_a11y_texts(const TourShown& t);
// The open wizard's dialog in the window's tree, with the stored connections; none when it is
// closed or its panel is not shown.
std::optional<dialogs::common::DialogControls> first_run_dialog_controls(
    UiContext& ui, const FirstRunRoom& room, const std::vector<dialogs::common::ShownDialog>& shown);

}  // namespace korvid::ui::dialogs::first_run
