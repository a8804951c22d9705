#include "korvid/ui/dialogs/color_picker/a11y.h"

namespace korvid::ui::dialogs::color_picker {

std::vector<a11y::DialogButton> color_picker_a11y_controls(const ColorPickerState& s, const a11y::LRect& d) {
  std::vector<a11y::DialogButton> out;
  uint32_t code = 2;
  for (const auto& n : color_picker_nodes(s, {d.x, d.y, d.w, d.h}))
    out.push_back({n.name, {n.rect.x, n.rect.y, n.rect.w, n.rect.h}, code++});
  return out;
}

}  // namespace korvid::ui::dialogs::color_picker
