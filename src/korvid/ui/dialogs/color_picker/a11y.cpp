/*
 * Exposes the colour picker to accessibility by turning its layout nodes into coded buttons and
 * appending them to the footer's OK and Cancel.
 */
#include "korvid/ui/dialogs/color_picker/a11y.h"

namespace korvid::ui::dialogs::color_picker {

std::vector<a11y::DialogButton> color_picker_a11y_controls(const ColorPickerState& s, const a11y::LRect& d) {
  std::vector<a11y::DialogButton> out;
  // Codes follow the order of color_picker_nodes. Its eight fixed nodes take 2 to 9 and recent
  // colours start at 10, so with three of them the presets start at 13.
  uint32_t code = 2;
  for (const auto& n : color_picker_nodes(s, {d.x, d.y, d.w, d.h}))
    out.push_back({n.name, {n.rect.x, n.rect.y, n.rect.w, n.rect.h}, code++});
  return out;
}

std::optional<dialogs::common::DialogControls> color_picker_dialog_controls(
    const ColorPickerRoom& room, const std::vector<dialogs::common::ShownDialog>& shown) {
  const dialogs::common::ShownDialog* s = find_shown(shown, room.open_panel, model::PanelKind::ColorPicker);
  if (!s) return std::nullopt;
  dialogs::common::DialogControls c =
      dialogs::common::dialog_footer_controls(3, "KORVID — Выбор цвета", "цвет", s->rect, "ОК", "Отмена");
  if (!room.state.open()) return c;
  for (auto& b : color_picker_a11y_controls(room.state, s->rect)) c.buttons.push_back(std::move(b));
  return c;
}

}  // namespace korvid::ui::dialogs::color_picker
