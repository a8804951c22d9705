// The connection-settings window's state: the connection form of the edited row, a working
// copy of its broker accounts with three edit fields, and the trade accounts the QUIK bridge
// reported. Account editing and the routing of typed text between the account fields and the
// form. Nothing here touches the stored settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/model/connection_form.h"

namespace korvid::ui::dialogs::connection_settings {

// One trade account of a QUIK connection as the bridge reports it.
struct QuikTradeAccount {
  std::string firm;
  std::string code;  // trdaccid
  std::string description;
  std::vector<std::string> class_codes;
  int64_t marker = 0;
  friend bool operator==(const QuikTradeAccount&, const QuikTradeAccount&) = default;
};

inline constexpr uint8_t kNoAccountField = 255;

struct ConnectionSettingsWindowState {
  model::ConnectionForm form;
  std::vector<settings::Account> accounts;
  texts::TextField account_name{.text = {}, .char_limit = 16};
  texts::TextField account_code{.text = {}, .char_limit = 20};
  texts::TextField account_currency{.text = {}, .char_limit = 6};
  std::vector<QuikTradeAccount> quik_accounts;
  uint64_t quik_accounts_counter = 0;
  std::optional<std::string> account_error;
  uint64_t selected_account = 0;
  uint64_t connection_id = 0;
  double stored_demo_balance = 0;
  bool delete_armed = false;
  dialogs::common::DestructiveAsk delete_asked;  // when the delete question came
  bool accounts_editable = false;
  uint8_t focused_account_field = kNoAccountField;  // 0 name, 1 code, 2 currency
  uint64_t first_quik_row = 0;                      // the QUIK list's first visible row (wheel)
};

// Account codes and firms go into bridge lines: "|" and control characters are refused.
bool account_code_char_ok(char32_t c);
bool account_code_text_ok(std::string_view text);
inline constexpr std::string_view kAccountCodeCharError = "код счёта содержит недопустимый символ";

ConnectionSettingsWindowState connection_settings_state_new(uint64_t row, const settings::ConnectionSettings& entry);
void account_fields_load(ConnectionSettingsWindowState& s);
void account_fields_commit(ConnectionSettingsWindowState& s);
void account_add(ConnectionSettingsWindowState& s);
void account_select(ConnectionSettingsWindowState& s, uint64_t index);
void account_delete_selected(ConnectionSettingsWindowState& s);
void account_bind_quik_row(ConnectionSettingsWindowState& s, const QuikTradeAccount& row);
void connection_settings_char_input(ConnectionSettingsWindowState& s, char32_t c);
void connection_settings_paste(ConnectionSettingsWindowState& s, std::string_view text);
// Ctrl+A: the focused field's text is selected.
void connection_settings_select_all(ConnectionSettingsWindowState& s);
void connection_settings_backspace(ConnectionSettingsWindowState& s);

}  // namespace korvid::ui::dialogs::connection_settings
