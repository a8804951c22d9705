// The accessible controls of one dialog for the dialog window's tree, placed where the dialog
// draws them (the footer from the shared dialog layout).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::common {

// One dialog's controls for the shared dialog builder; empty buttons: it contributes nothing.
struct DialogControls {
  uint8_t kind = 0;  // 0 connections .. 7 columns-add
  std::string title, caption;
  a11y::LRect rect;
  std::vector<a11y::DialogButton> buttons;
  std::vector<a11y::LabelItem> labels;
};

// The footer buttons of a dialog at (x, y, w, h): the primary 90 x 24 at (x + w − 100,
// y + h − 30), the secondary 98 px to its left.
a11y::LRect dialog_primary_button(const a11y::LRect& d);
a11y::LRect dialog_secondary_button(const a11y::LRect& d);

// Where the window's dock shows each dialog panel, with its kind and target.
struct ShownDialog {
  uint64_t panel_id = 0;
  model::PanelKind kind = model::PanelKind::Dom;
  model::PanelKind target = model::PanelKind::Dom;
  a11y::LRect rect;
};
// The shown dialog of that kind and panel; null without a panel or when it is not shown.
const ShownDialog* find_shown(const std::vector<ShownDialog>& shown, const std::optional<uint64_t>& panel,
                              model::PanelKind kind);

// A dialog with its footer: the primary button, and the secondary one when given.
DialogControls dialog_footer_controls(uint8_t kind, std::string title, std::string caption, const a11y::LRect& d,
                                      std::string primary, std::optional<std::string> secondary);

}  // namespace korvid::ui::dialogs::common
