/*
 * Describes the open global settings dialog to accessibility clients, using the layout, row,
 * dropdown and footer helpers that the drawing uses, so that what is announced lies where it is
 * drawn. It works on a copy of the settings together with the room's dialog state, gathers rows,
 * options, footer and question, and hands them to the tree builder.
 */
#include "korvid/ui/dialogs/global_settings/a11y.h"

#include <string>
#include <utility>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::dialogs::global_settings {

std::optional<a11y::TreeUpdate> global_settings_a11y_tree(UiContext& ui, const GlobalSettingsRoom& room,
                                                          const a11y::TreeGeometry& geo, uint64_t panel_id,
                                                          const a11y::LRect& d) {
  if (!room.global_settings || room.global_settings->panel != panel_id) return std::nullopt;
  const GlobalSettingsState& st = *room.global_settings;
  // The lock is held just for this copy and released at the end of the block, so the layout and
  // text work below runs without it.
  std::optional<settings::Settings> s;
  {
    auto shared = ui.shared_handles().settings->read();
    if (shared.poisoned()) return std::nullopt;
    s = *shared;
  }
  const render::Rect panel{d.x, d.y, d.w, d.h};
  const GlobalSettingsLayout l = global_settings_layout(panel);
  std::vector<a11y::GlobalSettingsA11yRow> rows;
  const HotkeyGroupsHeld held(st);
  for (const GlobalRowRect& r : global_settings_row_layout(st, l.viewport)) {
    if (!r.usable) continue;
    a11y::GlobalSettingsA11yRow row;
    row.label = row_label(r.what, st);
    const auto k = r.what.kind;
    // This leans on the order of RowKind: a kind inserted before ArchiveMode becomes clickable
    // here without further notice.
    row.clickable = k <= RowKind::ArchiveMode || k == RowKind::ColorRow || k == RowKind::Hotkey;
    // A clickable row reports its control as its place; a row that is only read reports its full
    // width.
    const render::Rect& shown = row.clickable ? r.control : r.row;
    row.row = {shown.x, shown.y, shown.w, shown.h};
    row.control = {r.control.x, r.control.y, r.control.w, r.control.h};
    if (auto v = global_row_access_value(st, *s, r.what)) {
      row.value = v->value;
      row.dropdown = v->popup;
      row.expanded = v->expanded;
      row.toggle = v->toggle;
    }
    rows.push_back(std::move(row));
  }
  std::vector<a11y::ClickItem> options;
  // `first` is the scroll position of the list. Each option carries its index among all choices,
  // not its visible place: with `first` at 3 the top line is choice 3.
  if (auto p = global_settings_dropdown_rect(st, l)) {
    const auto texts = dropdown_choices(*st.open_dropdown);
    for (size_t i = 0; i < p->shown && p->first + i < texts.size(); ++i)
      options.push_back({texts[p->first + i], {p->list.x, p->list.y + 22 * static_cast<float>(i), p->list.w, 22}, p->first + i});
  }
  // The footer as drawn: while the question stands its own buttons, and the question itself.
  auto lr = [](const render::Rect& r) { return a11y::LRect{r.x, r.y, r.w, r.h}; };
  const auto data = data_buttons(st, l);
  // The numbers 0, 1 and 2 tell the footer buttons apart; the labels of the first two come from
  // data_buttons and can change with the state.
  const std::vector<a11y::ClickItem> footer = {{std::string(data[0].label), lr(data[0].rect), 0},
                                               {std::string(data[1].label), lr(data[1].rect), 1},
                                               {"Закрыть", lr(l.close), 2}};
  std::optional<a11y::LabelItem> question;
  if (st.clear_confirm) question = a11y::LabelItem{clear_data_question(st), lr(clear_question_rect(l))};
  // Its tabs are thirds of the dialog, as global_settings_tab_rects draws and hits them.
  return a11y::a11y_global_settings_tree(geo, d, rows, options, footer, question);
}

}  // namespace korvid::ui::dialogs::global_settings
