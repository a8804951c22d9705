// The account picker's data: the rows it offers (every account of every stored connection),
// the state the App holds while it is open, its list geometry and hit test, and the key,
// wheel and click moves of its selection and first visible row. Pure; no window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/settings/workspace.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::account_picker {

struct AccountPickerRow {
  std::string connection_name;
  std::string account_name;
  std::string detail;
  uint64_t connection_id = 0;
  uint64_t account_id = 0;
};

struct AccountPickerState {
  uint64_t picker_panel = 0;
  std::optional<uint64_t> selection;
  std::vector<AccountPickerRow> rows;
  uint64_t target_panel = 0;
  uint64_t first_visible = 0;
};

// One row per account of every connection, both in stored order. `binance_balance` gives the
// App's balance of a Binance connection when it holds one.
std::vector<AccountPickerRow> account_picker_rows(const settings::ConnectionsSettings& c,
                                                  std::optional<double> (*binance_balance)(uint64_t) = nullptr);
// The panel's own account when still listed, else the active connection's first account.
std::optional<settings::AccountRef> account_picker_current(const settings::ConnectionsSettings& c,
                                                          const std::optional<settings::AccountRef>& panel_account);
std::optional<uint64_t> account_picker_row_of(const std::vector<AccountPickerRow>& rows,
                                              const std::optional<settings::AccountRef>& ref);
// "#{}:{}" or "—".
std::string account_picker_selection_text(const std::optional<settings::AccountRef>& ref);

// Whole 24-px rows below the title band of a content rectangle `h` high.
uint64_t account_picker_visible_rows(float h);

enum class AccountPickerHitCode : uint8_t { ListRow = 0, ConfirmButton = 1, CancelButton = 2, Nothing = 3, Outside = 4 };
struct AccountPickerHit {
  AccountPickerHitCode code = AccountPickerHitCode::Nothing;
  uint64_t row = 0;
  friend bool operator==(const AccountPickerHit&, const AccountPickerHit&) = default;
};
AccountPickerHit account_picker_hit(const dialogs::common::DialogLayout& d, float px, float py,
                                    const AccountPickerState& s);

enum class AccountPickerKey : uint8_t { Down, Up, End, Home };
// Moves the selection and keeps it in view with `visible` rows.
void account_picker_key_move(AccountPickerState& s, AccountPickerKey key, uint64_t visible);
// A click selected row `row`: it stays in view.
void account_picker_click_select(AccountPickerState& s, uint64_t row, uint64_t visible);
// Wheel steps (positive away from the user) move the first visible row.
void account_picker_wheel(AccountPickerState& s, float steps, uint64_t visible);
// After a retarget: the first row limited, then moved to keep the selection in view.
void account_picker_reveal(AccountPickerState& s, uint64_t visible);

}  // namespace korvid::ui::dialogs::account_picker
