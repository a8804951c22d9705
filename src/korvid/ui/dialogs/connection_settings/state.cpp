/*
 * Keeps the draft of one connection and its broker accounts, purely in memory: nothing here
 * reaches the stored settings. The account list is the draft itself, while three text fields
 * mirror the selected account. Typing, pasting and erasing change a field first, then
 * account_fields_commit checks all three and copies them into the list; selecting, adding,
 * deleting or binding goes the other way and reloads the fields from the list. Input goes to an
 * account field if one has the focus and accounts are editable, otherwise to the connection form.
 */
#include "korvid/ui/dialogs/connection_settings/state.h"

#include <algorithm>

#include <fmt/format.h>

#include "korvid/core/sections.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dialogs::connection_settings {
namespace {

// The numbers are those of focused_account_field. Null, as for kNoAccountField, sends the input to
// the connection form.
texts::TextField* focused_field(ConnectionSettingsWindowState& s) {
  switch (s.focused_account_field) {
    case 0: return &s.account_name;
    case 1: return &s.account_code;
    case 2: return &s.account_currency;
    default: return nullptr;
  }
}

bool valid_selection(const ConnectionSettingsWindowState& s) { return s.selected_account < s.accounts.size(); }

// Goes through a temporary TextField so that the cut follows the same char_limit rule as typed
// text.
std::string cut_chars(std::string_view text, uint64_t limit) {
  texts::TextField f{.text = {}, .char_limit = limit};
  texts::text_field_set_text(f, text);
  return f.text;
}

// For use after the selection or the selected account has changed: without the reload the fields
// would still show the previous account, and the next commit would write its values into the new
// one.
void settle(ConnectionSettingsWindowState& s) {
  s.focused_account_field = kNoAccountField;
  s.account_error.reset();
  account_fields_load(s);
}

}  // namespace

bool account_code_char_ok(char32_t c) { return c != U'|' && !texts::is_unprintable_char(c); }

// Text that does not decode is refused like a forbidden character. Empty text passes, so an
// account may have no code.
bool account_code_text_ok(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const auto c = utf8::decode(text, pos);
    if (!c || !account_code_char_ok(*c)) return false;
  }
  return true;
}

ConnectionSettingsWindowState connection_settings_state_new(uint64_t row, const settings::ConnectionSettings& e) {
  ConnectionSettingsWindowState s;
  s.accounts = e.accounts;
  // The list starts with at least one account, and account_delete_selected never removes the last,
  // so there is always one to show.
  if (s.accounts.empty()) s.accounts.push_back(settings::default_account_for(e.kind, e.market));
  s.form = model::connection_form_from_entry(e, row);
  s.connection_id = e.id;
  s.stored_demo_balance = e.demo_balance;
  s.accounts_editable = e.kind == settings::ConnectionKind::Quik;
  account_fields_load(s);
  return s;
}

void account_fields_load(ConnectionSettingsWindowState& s) {
  if (!valid_selection(s)) return;
  const settings::Account& a = s.accounts[s.selected_account];
  texts::text_field_set_text(s.account_name, a.name);
  texts::text_field_set_text(s.account_code, a.code);
  texts::text_field_set_text(s.account_currency, a.currency);
}

// Runs after every edit. All checks come before the first write, so a refused edit leaves the
// whole account as it was: while the name is blank, a changed code does not reach the list either.
void account_fields_commit(ConnectionSettingsWindowState& s) {
  const std::string name(utf8::trim(s.account_name.text));
  const std::string code(utf8::trim(s.account_code.text));
  const std::string currency(utf8::trim(s.account_currency.text));
  if (name.empty()) {
    s.account_error = "Имя счёта не может быть пустым";
    return;
  }
  if (!account_code_text_ok(code)) {
    s.account_error = std::string(kAccountCodeCharError);
    return;
  }
  if (valid_selection(s)) {
    settings::Account& a = s.accounts[s.selected_account];
    a.name = name;
    a.code = code;
    a.currency = currency;
  }
  s.account_error.reset();
}

void account_add(ConnectionSettingsWindowState& s) {
  if (!s.accounts_editable) return;
  uint64_t max_id = 0;
  // The id follows the highest in use, the name follows the count. With ids 1 and 3 left after a
  // deletion, the new account gets id 4 and the name "Счёт 3", so names can repeat where ids do
  // not.
  for (const settings::Account& a : s.accounts) max_id = std::max(max_id, a.id);
  settings::Account a;
  a.id = max_id + 1;
  a.name = fmt::format("Счёт {}", s.accounts.size() + 1);
  a.code.clear();
  a.currency = "RUB";
  a.firm.clear();
  a.venues.clear();
  s.accounts.push_back(std::move(a));
  s.selected_account = s.accounts.size() - 1;
  s.focused_account_field = 0;
  s.account_error.reset();
  account_fields_load(s);
}

void account_select(ConnectionSettingsWindowState& s, uint64_t index) {
  if (!s.accounts_editable || index >= s.accounts.size()) return;
  s.selected_account = index;
  settle(s);
}

void account_delete_selected(ConnectionSettingsWindowState& s) {
  if (!s.accounts_editable) return;
  if (s.accounts.size() <= 1) {
    s.account_error = "Последний счёт удалить нельзя";
    return;
  }
  if (valid_selection(s)) s.accounts.erase(s.accounts.begin() + static_cast<std::ptrdiff_t>(s.selected_account));
  // The index now points at the following account; only at the end does it step back. Of three
  // accounts, deleting index 2 selects 1, while deleting index 0 keeps 0.
  if (s.selected_account >= s.accounts.size()) s.selected_account = s.accounts.size() - 1;
  settle(s);
}

void account_bind_quik_row(ConnectionSettingsWindowState& s, const QuikTradeAccount& row) {
  if (!s.accounts_editable) return;
  // The bridge's own texts go back into bridge lines: a code or firm it could not take is refused.
  if (!account_code_text_ok(row.code) || !account_code_text_ok(row.firm)) {
    s.focused_account_field = kNoAccountField;
    s.account_error = std::string(kAccountCodeCharError);
    return;
  }
  std::string_view desc = utf8::trim(row.description);
  // The name comes from the description, or from the code if that is blank, cut to 16 characters.
  // If both are blank, the account keeps its old name.
  const std::string name = cut_chars(desc.empty() ? utf8::trim(row.code) : desc, 16);
  if (valid_selection(s)) {
    settings::Account& a = s.accounts[s.selected_account];
    if (!name.empty()) a.name = name;
    a.code = cut_chars(row.code, 20);
    a.firm = row.firm;
    a.venues = core::market_sections_label(row.class_codes);
  }
  settle(s);
}

void connection_settings_char_input(ConnectionSettingsWindowState& s, char32_t c) {
  if (texts::TextField* f = focused_field(s)) {
    if (s.accounts_editable) {
      // Tested before the push, so a refused character never enters the field and the code typed
      // so far stays.
      if (s.focused_account_field == 1 && !account_code_char_ok(c)) {
        s.account_error = std::string(kAccountCodeCharError);
        return;
      }
      texts::text_field_push_char(*f, c);
      account_fields_commit(s);
      return;
    }
    // A focus left on an account field that cannot be edited is dropped, and the character goes on
    // to the form instead of being lost.
    s.focused_account_field = kNoAccountField;
  }
  model::connection_form_type_char(s.form, c);
}

void connection_settings_paste(ConnectionSettingsWindowState& s, std::string_view text) {
  if (texts::TextField* f = focused_field(s)) {
    if (s.accounts_editable) {
      const std::string_view t = utf8::trim(text);
      if (s.focused_account_field == 1) {
        // One forbidden character refuses the whole paste: "AB|12" changes nothing, rather than
        // leaving "AB12".
        for (size_t pos = 0; pos < t.size();) {
          const auto c = utf8::decode(t, pos);
          if (c && !account_code_char_ok(*c)) {
            s.account_error = std::string(kAccountCodeCharError);
            return;
          }
        }
      }
      if (texts::FieldRefusal r = texts::text_field_paste(*f, t); r != texts::FieldRefusal::None) {
        s.account_error = std::string(texts::field_refusal_text(r));
        return;
      }
      account_fields_commit(s);
      return;
    }
    s.focused_account_field = kNoAccountField;
  }
  (void)model::connection_form_paste(s.form, text);
}

void connection_settings_select_all(ConnectionSettingsWindowState& s) {
  if (texts::TextField* f = focused_field(s); f && s.accounts_editable) texts::text_field_select_all(*f);
  else model::connection_form_select_all(s.form);
}

void connection_settings_backspace(ConnectionSettingsWindowState& s) {
  if (texts::TextField* f = focused_field(s)) {
    if (s.accounts_editable) {
      (void)texts::text_field_backspace(*f);
      // Erasing the last character of the name raises the error, and the list keeps the last name
      // that was not blank.
      account_fields_commit(s);
      return;
    }
    s.focused_account_field = kNoAccountField;
  }
  model::connection_form_backspace(s.form);
}

}  // namespace korvid::ui::dialogs::connection_settings
