#include "korvid/ui/dialogs/drawing_properties/a11y.h"

#include <utility>

#include "korvid/ui/dialogs/drawing_properties/properties.h"

namespace korvid::ui::dialogs::drawing_properties {

std::optional<dialogs::common::DialogControls> drawing_properties_dialog_controls(
    const DrawingPropertiesRoom& room, const std::vector<dialogs::common::ShownDialog>& shown) {
  const dialogs::common::ShownDialog* s = find_shown(shown, room.open_panel, model::PanelKind::DrawingProperties);
  if (!s || s->rect.w < 320 || s->rect.h < 332) return std::nullopt;
  dialogs::common::DialogControls c = dialogs::common::dialog_footer_controls(
      5, "KORVID — Свойства рисунка", "свойства рисунка", s->rect, "ОК", "Отмена");
  // The chart's copy through the room's own edit hook: the copy its body draws.
  const std::optional<DrawingEditRef> e = room.edit.of ? room.edit.of(s->panel_id) : std::nullopt;
  if (!e) return c;
  const render::Rect content{s->rect.x, s->rect.y, s->rect.w, s->rect.h};
  for (auto& n : drawing_properties_nodes(content, *e->copy)) {
    const a11y::LRect r{n.rect.x, n.rect.y, n.rect.w, n.rect.h};
    if (n.zone == kZoneNone && !n.row)
      c.labels.push_back({std::move(n.name), r});
    else
      c.buttons.push_back({std::move(n.name), r, 100u + n.zone});
  }
  return c;
}

}  // namespace korvid::ui::dialogs::drawing_properties
