// The editable copy of one connection entry that both connection windows hold: seven text
// fields and a few flags, the typing rules of each field, and the turning of a form back into
// an entry with the first error found. Plain data on the UI thread.
//
// The API key and secret are money: the secret field is masked, and nothing here logs or
// formats either of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "korvid/settings/connections.h"
#include "korvid/texts/kit_texts.h"

namespace korvid::ui::model {

// Error numbers of an entry (the address kinds 0..8 first; 10 names nothing).
enum ConnectionErrorCode : uint8_t {
  kErrName = 9,
  kErrMissingKey = 11,
  kErrMissingSecret = 12,
  kErrKeyChars = 13,
  kErrDust = 14,
  kErrDepth = 15,
  kErrBalance = 16,
  kErrDemo = 17,
};
inline bool is_address_error(uint8_t code) { return code <= 8; }

enum FormField : uint8_t {
  kFieldName = 0,
  kFieldAddress = 1,
  kFieldKey = 2,
  kFieldSecret = 3,
  kFieldDust = 4,
  kFieldDepth = 5,
  kFieldBalance = 6,
};
inline constexpr size_t kFormFieldCount = 7;
// The form's row labels by field, as the form draws them.
inline constexpr std::array<const char*, kFormFieldCount> kFormFieldLabels = {
    "Название", "Адрес", "API-ключ", "Секрет API", "Порог пыли, $", "Глубина книги", "Баланс"};

struct ConnectionForm {
  std::optional<uint64_t> row;  // the stored row edited; none for a new connection
  std::array<texts::TextField, kFormFieldCount> fields;
  std::optional<settings::ConnectionSettings> saved;  // the stored entry as the form was built from it
  std::optional<std::string> key_check_status;
  std::optional<std::string> status;
  settings::ConnectionMarket market = settings::ConnectionMarket::Futures;
  bool autoconnect = true;
  settings::ConnectionKind kind = settings::ConnectionKind::Quik;
  uint8_t focused = 0;
  // The stored pair is gone (a damaged key file, sealed for another user): asked for again.
  bool keys_lost = false;

  const texts::TextField& field(FormField f) const { return fields[f]; }
  texts::TextField& field(FormField f) { return fields[f]; }
};

ConnectionForm connection_form_new(settings::ConnectionKind kind, settings::ConnectionMarket market);
ConnectionForm connection_form_from_entry(const settings::ConnectionSettings& entry, uint64_t row);

// The entry (id 0, no accounts) or the first error number.
std::variant<settings::ConnectionSettings, uint8_t> connection_form_build_entry(const ConnectionForm& form);
inline bool connection_form_valid(const ConnectionForm& form) {
  return std::holds_alternative<settings::ConnectionSettings>(connection_form_build_entry(form));
}

// Typing into the focused field through the kit's text field, with each field's own character
// rule; a refused key says why in `status`.
void connection_form_type_char(ConnectionForm& form, char32_t c);
// A paste into the focused field, whole or not at all (white space around it dropped); a
// refusal says why in `status`. False: no field is focused.
bool connection_form_paste(ConnectionForm& form, std::string_view text);
// A press on a field: it takes the focus; a number field that gains it, or any field on a
// double click, has its text selected.
void connection_form_focus(ConnectionForm& form, uint8_t field, bool double_click);
void connection_form_select_all(ConnectionForm& form);
// Removes the selected text, else the last character.
void connection_form_backspace(ConnectionForm& form);
void connection_form_set_depth(ConnectionForm& form, uint32_t depth);

std::string connection_form_heading(const ConnectionForm& form);
bool connection_form_can_check_keys(const ConnectionForm& form);

std::variant<double, uint8_t> connection_form_parse_dust(const ConnectionForm& form);
std::variant<uint32_t, uint8_t> connection_form_parse_depth(const ConnectionForm& form);
std::variant<double, uint8_t> connection_form_parse_balance(const ConnectionForm& form);

uint32_t snap_book_depth(uint32_t depth, settings::ConnectionMarket market);

// The shortest decimal text that reads back as the same number, never in exponent form.
std::string shortest_decimal_text(double v);

}  // namespace korvid::ui::model
