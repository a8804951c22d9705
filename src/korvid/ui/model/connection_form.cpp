/*
 * Edits a connection's settings as text fields and turns them back into a checked entry. A form
 * starts from the defaults or a stored entry, typing and pasting change the focused field, and
 * connection_form_build_entry parses the text and validates the result. Parsers return either the
 * value or a one-byte error code, and building stops at the first code. A refused character
 * instead leaves a message in the form's status. The stored entry kept in the form supplies what
 * has no input and restores numbers that were shortened for display.
 */
#include "korvid/ui/model/connection_form.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/commands.h"
#include "korvid/adapters/control.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::model {
namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;

// Character limits indexed by FormField, so their order must follow that enum. The build step
// reads the dust and balance limits again to repeat the cut made on display.
constexpr uint64_t kLimits[kFormFieldCount] = {24, 64, 128, 128, 10, 5, 16};
constexpr double kMaxBalance = 1e12;

ConnectionForm blank_form(ConnectionKind kind, ConnectionMarket market) {
  ConnectionForm f;
  for (size_t i = 0; i < kFormFieldCount; ++i) {
    f.fields[i].char_limit = kLimits[i];
    f.fields[i].focused = true;  // typing goes by the form's focused index, not these flags
  }
  f.fields[kFieldSecret].masked = true;
  f.kind = kind;
  f.market = market;
  return f;
}

void set(ConnectionForm& f, FormField field, std::string_view text) { texts::text_field_set_text(f.fields[field], text); }

std::string trimmed(const texts::TextField& field) { return std::string(utf8::trim(field.text)); }

// One test serves typed and stored balances: zero, negative, non-finite and anything above the
// maximum all fail.
bool sound_balance(double b) { return std::isfinite(b) && b > 0 && b <= kMaxBalance; }

// A stored balance the form would refuse shows as the default one.
std::string balance_text(double b) { return texts::demo_balance_text(sound_balance(b) ? b : 0); }

// The text the form shows for a stored number, cut as the field cuts it.
std::string cut(std::string text, uint64_t limit) {
  // A throwaway field applies the same cut as `set`, so the build step can compare this result
  // with the form's text character by character.
  texts::TextField probe{.text = {}, .char_limit = limit};
  texts::text_field_set_text(probe, text);
  return probe.text;
}

// Printable ASCII without the space, '!' to '~'.
bool key_char(char32_t c) { return c >= 33 && c <= 126; }

}  // namespace

uint32_t snap_book_depth(uint32_t depth, ConnectionMarket market) {
  return adapters::binance_depth_snap(
      market == ConnectionMarket::Futures ? adapters::BinanceMarket::Futures : adapters::BinanceMarket::Spot, depth);
}

std::string shortest_decimal_text(double v) {
  char buf[400];
  // Fixed notation keeps exponents out of the field: 1e-7 becomes "0.0000001". The buffer has room
  // for any finite double, as the largest has 309 digits before the point and the smallest need
  // fewer than 330 characters in all.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// No stored entry is attached, so building this form uses default values for whatever it has no
// input for. Key and secret start empty.
ConnectionForm connection_form_new(ConnectionKind kind, ConnectionMarket market) {
  const settings::ConnectionSettings e = settings::default_connection_entry(kind, market);
  ConnectionForm f = blank_form(kind, market);
  set(f, kFieldName, e.name);
  set(f, kFieldAddress, kind == ConnectionKind::Quik ? std::string_view(e.addr) : std::string_view{});
  set(f, kFieldDust, "1");
  set(f, kFieldDepth, std::to_string(snap_book_depth(e.binance_depth, market)));
  set(f, kFieldBalance, kind == ConnectionKind::Demo ? "100000" : "");
  f.autoconnect = true;
  return f;
}

ConnectionForm connection_form_from_entry(const settings::ConnectionSettings& e, uint64_t row) {
  ConnectionForm f = blank_form(e.kind, e.market);
  set(f, kFieldName, e.name);
  set(f, kFieldAddress, e.addr);
  set(f, kFieldKey, e.api_key);
  set(f, kFieldSecret, e.api_secret);
  set(f, kFieldDust, shortest_decimal_text(e.dust_usd));
  set(f, kFieldDepth, std::to_string(snap_book_depth(e.binance_depth, e.market)));
  set(f, kFieldBalance, e.kind == ConnectionKind::Demo ? balance_text(e.demo_balance) : std::string());
  f.row = row;
  // The whole entry is copied, since building needs its hidden fields and its uncut dust and
  // balance.
  f.saved = e;
  f.autoconnect = e.autoconnect;
  return f;
}

// Blank text means 1.0, and a decimal comma is read as a point, so "0,5" gives 0.5. Zero is
// accepted; negative and non-finite values are not.
std::variant<double, uint8_t> connection_form_parse_dust(const ConnectionForm& form) {
  std::string t = trimmed(form.field(kFieldDust));
  if (t.empty()) return 1.0;
  for (char& c : t)
    if (c == ',') c = '.';
  std::string_view s = t;
  // std::from_chars does not take a leading plus, so one is dropped first; a second one is an
  // error.
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return uint8_t{kErrDust};
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "1.2.3" parses as 1.2 with ".3" left over and is refused.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < 0) return uint8_t{kErrDust};
  return v;
}

std::variant<uint32_t, uint8_t> connection_form_parse_depth(const ConnectionForm& form) {
  const std::string t = trimmed(form.field(kFieldDepth));
  if (t.empty()) return uint32_t{500};
  std::string_view s = t;
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return uint8_t{kErrDepth};
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return uint8_t{kErrDepth};
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so v never grows past what 64 bits hold, however long the text is.
    if (v > UINT32_MAX) return uint8_t{kErrDepth};
  }
  // The upper bound depends on the market: 2000 is accepted for spot and refused for futures. The
  // number is returned as typed, without snapping.
  const uint64_t hi = form.market == ConnectionMarket::Futures ? 1000 : 5000;
  if (v < 5 || v > hi) return uint8_t{kErrDepth};
  return static_cast<uint32_t>(v);
}

std::variant<double, uint8_t> connection_form_parse_balance(const ConnectionForm& form) {
  // There is no default for blank text here, unlike dust and depth; what the parser cannot read is
  // a balance error.
  const auto v = texts::parse_money_input(form.field(kFieldBalance).text);
  if (!v || !sound_balance(*v)) return uint8_t{kErrBalance};
  return *v;
}

// Returns a complete entry or the first error code, in the order dust, depth, balance, whole-entry
// validation. The id is 0 and the account list empty even when the form came from a stored entry.
std::variant<settings::ConnectionSettings, uint8_t> connection_form_build_entry(const ConnectionForm& form) {
  settings::ConnectionSettings e;
  e.id = 0;
  e.kind = form.kind;
  e.name = trimmed(form.field(kFieldName));
  e.addr = trimmed(form.field(kFieldAddress));
  e.api_key = trimmed(form.field(kFieldKey));
  e.api_secret = trimmed(form.field(kFieldSecret));
  e.accounts.clear();
  e.market = form.market;
  e.autoconnect = form.autoconnect;
  e.demo_on = form.kind == ConnectionKind::Demo;
  const settings::ConnectionSettings* saved = form.saved ? &*form.saved : nullptr;
  // Fields the form has no input for stay as stored.
  if (saved) e.allowed_peers = saved->allowed_peers;

  // Dust and depth have inputs only in a Binance form; other kinds keep what they had.
  if (form.kind == ConnectionKind::Binance) {
    const auto dust = connection_form_parse_dust(form);
    if (const uint8_t* err = std::get_if<uint8_t>(&dust)) return *err;
    // An untouched field keeps full precision. If the field holds ten characters, a stored
    // 0.123456789012 shows as 0.12345678; unchanged, that text gives back the stored number, while
    // an edited one gives the parsed value.
    e.dust_usd = std::get<double>(dust);
    // A stored number shown cut to the field's width reads back as itself, not as the cut text.
    if (saved && form.field(kFieldDust).text == cut(shortest_decimal_text(saved->dust_usd), kLimits[kFieldDust]))
      e.dust_usd = saved->dust_usd;
    const auto depth = connection_form_parse_depth(form);
    if (const uint8_t* err = std::get_if<uint8_t>(&depth)) return *err;
    e.binance_depth = std::get<uint32_t>(depth);
  } else {
    // Without a stored entry these are the same 1.0 and 500 that the parsers give for blank text.
    e.dust_usd = saved ? saved->dust_usd : 1.0;
    e.binance_depth = saved ? saved->binance_depth : 500;
  }

  if (form.kind == ConnectionKind::Demo) {
    const auto b = connection_form_parse_balance(form);
    if (const uint8_t* err = std::get_if<uint8_t>(&b)) return *err;
    e.demo_balance = std::get<double>(b);
    // The stored balance must itself be acceptable: an unacceptable one is shown as the default
    // text, and matching that text would otherwise bring the bad number back.
    if (saved && sound_balance(saved->demo_balance) &&
        form.field(kFieldBalance).text == cut(balance_text(saved->demo_balance), kLimits[kFieldBalance]))
      e.demo_balance = saved->demo_balance;
  } else {
    e.demo_balance = 0;
  }

  // Validation runs last because it looks at the assembled entry; its code goes out through the
  // same byte as the parsers' codes.
  const uint8_t code = adapters::connection_settings_validate(e);
  if (code != adapters::kConnectionValid) return code;
  return e;
}

namespace {

// The field's own character rule on top of the kit's printable one; the refusal text when not.
std::optional<std::string> field_refuses(uint8_t f, char32_t c) {
  // Keys are checked first and have their own message. Name and address have no rule here and
  // reach the default case, which accepts everything.
  if ((f == kFieldKey || f == kFieldSecret) && !key_char(c)) return adapters::connection_error_text(kErrKeyChars);
  const bool digit = c >= U'0' && c <= U'9';
  bool accepted = true;
  switch (f) {
    case kFieldDust: accepted = digit || c == U',' || c == U'.'; break;
    case kFieldDepth: accepted = digit; break;
    case kFieldBalance: accepted = digit || c == U' ' || c == U',' || c == U'.'; break;
    default: break;
  }
  if (!accepted) return std::string(texts::field_refusal_text(texts::FieldRefusal::NotNumber));
  return std::nullopt;
}

void refused(ConnectionForm& form, texts::FieldRefusal r) {
  // A successful edit clears the message left by an earlier refusal.
  if (r == texts::FieldRefusal::None) form.status.reset();
  else form.status = std::string(texts::field_refusal_text(r));
}

}  // namespace

void connection_form_type_char(ConnectionForm& form, char32_t c) {
  const uint8_t f = form.focused;
  if (f >= kFormFieldCount) return;
  // The field's rule runs before the push, so a refused character leaves the text as it was.
  if (auto why = field_refuses(f, c)) {
    form.status = std::move(*why);
    return;
  }
  refused(form, texts::text_field_push_char(form.fields[f], c));
}

// All or nothing: every character is checked before the text goes in, so "12a" pasted into the
// depth field changes nothing. The result is false only when no field has the focus; a refused
// paste still returns true, with the reason in the status.
bool connection_form_paste(ConnectionForm& form, std::string_view text) {
  const uint8_t f = form.focused;
  if (f >= kFormFieldCount) return false;
  // Trimming first lets a key copied with a trailing line break through.
  const std::string_view t = utf8::trim(text);
  for (size_t pos = 0; pos < t.size();) {
    // decode moves pos forward, which is why the loop has no step of its own.
    const auto c = utf8::decode(t, pos);
    if (!c) break;  // the kit's paste refuses a broken text
    if (texts::is_unprintable_char(*c)) continue;  // and a control character, below
    if (auto why = field_refuses(f, *c)) {
      form.status = std::move(*why);
      return true;
    }
  }
  refused(form, texts::text_field_paste(form.fields[f], t));
  return true;
}

void connection_form_focus(ConnectionForm& form, uint8_t field, bool double_click) {
  if (field >= kFormFieldCount) return;
  // Must be read before the focus index is overwritten below, or no field would ever count as
  // newly focused.
  const bool gained = form.focused != field;
  // Clearing every field first leaves at most one selected.
  for (texts::TextField& x : form.fields) x.selected = false;
  form.focused = field;
  // A number field given the keyboard selects its text; a double click selects any field's
  // (its one word: the fields take no caret inside their text).
  const bool number = field == kFieldDust || field == kFieldDepth || field == kFieldBalance;
  if ((gained && number) || double_click) texts::text_field_select_all(form.fields[field]);
}

void connection_form_select_all(ConnectionForm& form) {
  if (form.focused < kFormFieldCount) texts::text_field_select_all(form.fields[form.focused]);
}

void connection_form_backspace(ConnectionForm& form) {
  if (form.focused < kFormFieldCount) (void)texts::text_field_backspace(form.fields[form.focused]);
  form.status.reset();
}

// The number is not checked here; like typed text, it is parsed when the entry is built.
void connection_form_set_depth(ConnectionForm& form, uint32_t depth) {
  set(form, kFieldDepth, std::to_string(depth));
  form.focused = kFieldDepth;
  form.status.reset();
}

std::string connection_form_heading(const ConnectionForm& form) {
  switch (form.kind) {
    case ConnectionKind::Quik: return "Мост QUIK";
    case ConnectionKind::Binance:
      return form.market == ConnectionMarket::Futures ? "Binance — Фьючерсы USDT-M" : "Binance — Спот";
    case ConnectionKind::Demo: return "Демо (Sim)";
  }
  // A kind without a case above gets an empty heading.
  return {};
}

// Only Binance futures with both key and secret filled qualifies. Blanks are trimmed as in the
// build step, so a secret of spaces counts as empty.
bool connection_form_can_check_keys(const ConnectionForm& form) {
  return form.kind == ConnectionKind::Binance && form.market == ConnectionMarket::Futures &&
         !utf8::trim(form.field(kFieldKey).text).empty() && !utf8::trim(form.field(kFieldSecret).text).empty();
}

}  // namespace korvid::ui::model
