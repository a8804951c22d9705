/*
 * Describes the picker to the accessibility tree from the same layout the window is drawn with, so
 * a control's rectangle is where its picture is. The footer pair comes first, and the search
 * label, filter tabs, table rows and open source list are added to it. One running code numbers
 * the added buttons, so their order here fixes the codes.
 */
#include "korvid/ui/dialogs/instrument_picker/a11y.h"

#include <string>

#include <fmt/format.h>

#include "korvid/ui/dialogs/common/dialog_layout.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"

namespace korvid::ui::dialogs::instrument_picker {

namespace {
a11y::LRect lrect(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }
}  // namespace

std::optional<DialogControls> instrument_picker_dialog_controls(const InstrumentPickerRoom& room,
                                                                const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = find_shown(shown, room.open_panel, model::PanelKind::InstrumentPicker);
  if (!s) return std::nullopt;
  const model::InstrumentPickerState* st = room.state ? &*room.state : nullptr;
  DialogControls c = dialog_footer_controls(1, "KORVID — Выбор инструмента",
                                            st && st->source_list_open ? "выбор источника" : "список", s->rect,
                                            st ? std::string(instrument_picker_confirm_label(*st)) : "Выбрать", "Отмена");
  // A shown panel without state offers just the footer; everything below reads `st`.
  if (!st) return c;
  // The same layout the picker draws and hit-tests with.
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout({s->rect.x, s->rect.y, s->rect.w, s->rect.h});
  const auto& tabs = model::instrument_picker_tabs(*st);
  const InstrumentPickerLayout l = dialogs::instrument_picker::instrument_picker_layout_of(dl, *st);
  // The search field as the Трейдер names its fields, carrying what is typed in it.
  c.labels.push_back({"Поле «Поиск»", lrect(l.search), st->search.text});
  // A button's code depends on how many came before it: with 4 tabs they take 2 to 5 and the first
  // row gets 6.
  uint32_t code = 2;
  for (size_t j = 0; j < l.buttons.size() && j < tabs.size(); ++j)
    c.buttons.push_back(
        {"Фильтр: " + dialogs::instrument_picker::instrument_filter_label(tabs[j]), lrect(l.buttons[j]), code++});
  const auto& visible = model::instrument_picker_refilter(*st);
  const uint64_t rows = dialogs::instrument_picker::instrument_picker_room(l);
  // `visible` holds indexes into `rows.rows`. With 30 matches, first_row 25 and room for 10, the
  // second test stops after 5 buttons.
  for (uint64_t k = 0; k < rows && st->first_row + k < visible.size(); ++k) {
    const model::InstrumentRow& row = st->rows.rows[visible[st->first_row + k]];
    c.buttons.push_back({fmt::format("{} · {}", row.symbol, row.name.value_or("")),
                         {l.list.x, l.list.y + 22 * static_cast<float>(k), l.list.w, 22}, code++});
  }
  if (st->source_list_open) {
    // The rows behind the open list keep their buttons; these are added after them.
    const auto list = dialogs::instrument_picker::instrument_picker_source_list_rows(l, st->sources.size());
    for (size_t k = 0; k < list.size() && k < st->sources.size(); ++k)
      c.buttons.push_back({fmt::format("{} → {}", st->sources[k].connection_name, st->sources[k].account_name),
                           lrect(list[k]), code++});
  }
  return c;
}

}  // namespace korvid::ui::dialogs::instrument_picker
