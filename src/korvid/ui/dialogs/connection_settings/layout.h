// Geometry and hit test of the connection-settings window: the form above (the connection
// form's own layout in a shortened body), the accounts section below it, the footer buttons
// and the delete confirmation. Drawing and clicks use the same layout.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/dialogs/connection_settings/state.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::connection_settings {

struct IndexedRect {
  render::Rect rect;
  uint64_t index = 0;
};

struct AccountsSectionLayout {
  bool empty = true;  // no room below the form
  dialogs::common::DialogLayout form_area;
  render::Rect heading, caption, add_button, delete_button, hint;
  render::Rect name_row, name_label, name_input, code_row, code_label, code_input, currency_row, currency_label,
      currency_input;
  std::vector<IndexedRect> account_rows;  // with the account each shows
  std::vector<IndexedRect> quik_rows;     // with the QUIK account each shows
  uint64_t first_account = 0;
};

// The form's own height for its kind: its second status line's bottom plus 8 px.
float connection_form_height(settings::ConnectionKind kind);
// The secondary and the left footer buttons.
render::Rect settings_secondary_button(const dialogs::common::DialogLayout& d);
render::Rect settings_left_button(const dialogs::common::DialogLayout& d);

AccountsSectionLayout accounts_section_layout(const dialogs::common::DialogLayout& d,
                                              const ConnectionSettingsWindowState& s);

// 0 form field, 1 depth preset, 2 autoconnect, 3 key check, 4 balance reset, 5 account row,
// 6 QUIK row, 7 account field, 8 add, 9 delete account, 10 OK, 11 cancel, 12 delete
// connection, 13 confirm delete, 14 cancel delete, 15 nothing, 16 outside.
struct ConnectionDialogHit {
  uint8_t kind = 15;
  uint8_t field = 0;
  uint32_t option = 0;
  uint64_t row = 0;
  friend bool operator==(const ConnectionDialogHit&, const ConnectionDialogHit&) = default;
};
ConnectionDialogHit connection_dialog_hit_test(const dialogs::common::DialogLayout& d, float px, float py,
                                               const ConnectionSettingsWindowState& s);

}  // namespace korvid::ui::dialogs::connection_settings
