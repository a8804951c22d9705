/*
 * Describes the open account picker to the accessibility tree: the footer buttons first, then one
 * button per visible row, named by its texts and placed by the same offsets as the list's hit
 * test.
 */
#include "korvid/ui/dialogs/account_picker/a11y.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "korvid/ui/dialogs/account_picker/picker.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::account_picker {

std::optional<DialogControls> account_picker_dialog_controls(const AccountPickerRoom& room,
                                                             const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = find_shown(shown, room.open_panel, model::PanelKind::AccountPicker);
  if (!s) return std::nullopt;
  DialogControls c = dialog_footer_controls(2, "KORVID — Выбор счёта", "счета", s->rect, "ОК", "Отмена");
  // Shown but without state, the dialog still offers its footer buttons.
  if (!room.state) return c;
  const dialogs::account_picker::AccountPickerState& st = *room.state;
  // The rows where the picker's hit test finds them.
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout({s->rect.x, s->rect.y, s->rect.w, s->rect.h});
  const float width = std::max(dl.body.w - 16, 1.0f);
  const uint64_t rows = dialogs::account_picker::account_picker_visible_rows(s->rect.h);
  // Stops at the room in the panel or at the end of the list, whichever comes first.
  for (uint64_t k = 0; k < rows && st.first_visible + k < st.rows.size(); ++k) {
    const dialogs::account_picker::AccountPickerRow& r = st.rows[st.first_visible + k];
    std::string name = r.detail.empty() ? fmt::format("{} → {}", r.connection_name, r.account_name)
                                        : fmt::format("{} → {} · {}", r.connection_name, r.account_name, r.detail);
    // The 34 and 24 must match account_picker_hit. The id comes from the index in the whole list,
    // so scrolling doesn't change it: first_visible 5 and k 1 give 8.
    c.buttons.push_back({std::move(name), {dl.body.x + 8, dl.body.y + 34 + 24 * static_cast<float>(k), width, 24},
                         static_cast<uint32_t>(2 + st.first_visible + k)});
  }
  return c;
}

}  // namespace korvid::ui::dialogs::account_picker
