/*
 * Builds the accessible description of a dialog's footer from the same layout functions that place
 * the drawn buttons, so the two keep the same position.
 */
#include "korvid/ui/dialogs/common/a11y_controls.h"

#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::common {

namespace {
a11y::LRect lrect(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }
}  // namespace

// The whole dialog rectangle goes in: one of 400 x 300 at the origin gives a button at (300, 270).
a11y::LRect dialog_primary_button(const a11y::LRect& d) {
  return lrect(dialogs::common::dialog_footer_button({d.x, d.y, d.w, d.h}, dialogs::common::kFooterConfirm));
}
a11y::LRect dialog_secondary_button(const a11y::LRect& d) {
  return lrect(dialogs::common::dialog_footer_button({d.x, d.y, d.w, d.h}, dialogs::common::kFooterSecondary));
}

// Both kind and id must match, and the first match wins. The pointer refers into `shown`, so it is
// valid only while that vector lives unchanged.
const ShownDialog* find_shown(const std::vector<ShownDialog>& shown, const std::optional<uint64_t>& panel,
                              model::PanelKind kind) {
  if (!panel) return nullptr;
  for (const auto& d : shown)
    if (d.kind == kind && d.panel_id == *panel) return &d;
  return nullptr;
}

DialogControls dialog_footer_controls(uint8_t kind, std::string title, std::string caption, const a11y::LRect& d,
                                      std::string primary, std::optional<std::string> secondary) {
  DialogControls c{kind, std::move(title), std::move(caption), d, {}, {}};
  // The primary button comes first with number 0; the secondary, if given, follows with 1.
  c.buttons.push_back({std::move(primary), dialog_primary_button(d), 0});
  if (secondary) c.buttons.push_back({std::move(*secondary), dialog_secondary_button(d), 1});
  return c;
}

}  // namespace korvid::ui::dialogs::common
