/*
 * Describes the open columns-add dialog to the accessibility tree by pairing its labels with
 * rectangles from the same layout that drawing uses.
 */
#include "korvid/ui/dialogs/columns_add/a11y.h"

#include <string>

#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/columns_add/draw.h"
#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::dialogs::columns_add {

std::optional<dialogs::common::DialogControls> columns_add_dialog_controls(
    UiContext& ui, const ColumnsAddRoom& room, const std::vector<dialogs::common::ShownDialog>& shown) {
  if (!room.columns_add) return std::nullopt;
  const dialogs::common::ShownDialog* s = find_shown(shown, room.columns_add->panel, model::PanelKind::Columns);
  if (!s) return std::nullopt;
  settings::ClockSettings clock;
  {
    // The clock settings are copied inside this block so that the read guard is released before
    // the rows and labels are built.
    auto st = ui.shared_handles().settings->read();
    if (st.poisoned()) return std::nullopt;
    clock = st->clock;
  }
  const ColumnsAddState& state = *room.columns_add;
  const render::Rect r{s->rect.x, s->rect.y, s->rect.w, s->rect.h};
  const ColumnsAddLayout l = columns_add_layout(r);
  dialogs::common::DialogControls c{7, "KORVID — Выбор", "добавить", s->rect, {}, {}};
  const auto lr = [](const render::Rect& x) { return a11y::LRect{x.x, x.y, x.w, x.h}; };
  c.buttons.push_back({std::string(columns_add_primary_label(state, columns_add_rows(state), clock)), lr(l.add), 0});
  c.buttons.push_back({"Отмена", lr(l.cancel), 1});
  // Codes 0 and 1 are the buttons, so rows count from 2 by their place on screen: with rows 5, 6
  // and 7 in view, row 5 gets code 2.
  uint32_t code = 2;
  for (auto& [label, rect] : columns_add_row_nodes(state, r)) c.buttons.push_back({std::move(label), lr(rect), code++});
  return c;
}

}  // namespace korvid::ui::dialogs::columns_add
