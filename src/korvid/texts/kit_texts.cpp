/*
 * Holds the typing rules of single-line fields and turns prices, settings, notifications and
 * enumerations into short display or log texts. A typed or pasted character is checked first, then
 * fitted against the field's limit, and only then written through one helper that also ends the
 * selection, so a refused edit leaves the text as it was. Typing and pasting share one rule for
 * which characters a number may hold. The range check on a finished number is separate: it takes a
 * double and never touches a field. The only state is in the fields and the timer settings that
 * callers pass in; everything else is computed from the arguments.
 */
#include "korvid/texts/kit_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "korvid/texts/date_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::texts {
namespace {

// Calls f for every scalar value; a broken byte is no character and is skipped.
template <class F>
void for_each_scalar(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    // On success decode has to move pos past the character itself, because this loop advances it
    // only for a broken byte. One bad byte therefore costs one position and reading resumes at the
    // next.
    if (auto c = utf8::decode(text, pos)) f(*c);
    else ++pos;
  }
}

}  // namespace

// ---- Amounts and typed text ----

std::string format_amount_unsigned_plus(double amount) {
  std::string s = format_signed_amount(amount);
  size_t n = 0;
  while (n < s.size() && s[n] == '+') ++n;
  return s.substr(n);
}

bool is_unprintable_char(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Broken bytes vanish along with the control characters, so "a", tab, "b" becomes "ab", and a text
// of nothing but tabs gives none, just as an empty one does.
std::optional<std::string> filter_printable_text(std::string_view text) {
  std::string out;
  for_each_scalar(text, [&](char32_t c) {
    if (!is_unprintable_char(c)) utf8::append(out, c);
  });
  if (out.empty()) return std::nullopt;
  return out;
}

std::string_view connection_mode_label(bool live, bool demo) {
  // Demo is tested first, so a connection that is both live and demo is labelled as demo.
  if (demo) return "ДЕМО";
  return live ? "LIVE" : "OFFLINE";
}

// ---- Text fields and number inputs ----

std::string_view field_refusal_text(FieldRefusal r) {
  // There is no default case, so a compiler can warn when a new refusal has no text; the return
  // after the switch covers values outside the enumeration.
  switch (r) {
    case FieldRefusal::None: return "";
    case FieldRefusal::Unprintable: return "Управляющий символ не вводится";
    case FieldRefusal::Full: return "Поле заполнено";
    case FieldRefusal::NotNumber: return "Только цифры и одна точка";
    case FieldRefusal::Sign: return "Минус только первым символом";
    case FieldRefusal::SecondPoint: return "Точка уже есть";
    case FieldRefusal::Empty: return "Нечего вставить";
  }
  return "";
}

namespace {

// Surrogates and values above U+10FFFF have no valid UTF-8 form, so they must be turned away
// before they are appended to a field.
bool not_a_scalar(char32_t c) { return c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff); }

// The text a typed character lands in: the selection goes first.
const std::string& typing_base(const TextField& f) {
  // Static because a reference to it is returned. The other branch refers to the field's own text,
  // so callers build the new string completely before they overwrite the field.
  static const std::string empty;
  return f.selected ? empty : f.text;
}

bool room_for(const TextField& f, const std::string& base, size_t n) {
  // The limit counts characters, not bytes: a Cyrillic letter takes two bytes but uses one place.
  // With a selection the base is empty, so a full field still accepts a replacement.
  return f.char_limit == 0 || utf8::char_count(base) + n <= f.char_limit;
}

// A refused key ends the selection: what is typed next goes after the text, which stays as
// the user saw it when the key was refused.
FieldRefusal refuse_key(TextField& f, FieldRefusal r) {
  f.selected = false;
  return r;
}

void take(TextField& f, std::string text) {
  f.text = std::move(text);
  f.selected = false;
}

// What a number field appends for `c`, given the text it lands in; None with `out` set: taken.
FieldRefusal number_char(const std::string& base, char32_t c, bool signed_ok, char& out) {
  if (c >= U'0' && c <= U'9') {
    out = static_cast<char>(c);
    return FieldRefusal::None;
  }
  if (is_decimal_point_key(c)) {
    // The comma and the four Russian letters are all stored as ".", so looking for "." alone finds
    // an earlier point however it was typed.
    if (base.find('.') != std::string::npos) return FieldRefusal::SecondPoint;
    out = '.';
    return FieldRefusal::None;
  }
  if (c == U'-') {
    // An empty base means first position, which includes typing over a selection. An unsigned
    // field refuses the minus with the same reason.
    if (!signed_ok || !base.empty()) return FieldRefusal::Sign;
    out = '-';
    return FieldRefusal::None;
  }
  return is_unprintable_char(c) ? FieldRefusal::Unprintable : FieldRefusal::NotNumber;
}

}  // namespace

FieldRefusal text_field_push_char(TextField& field, char32_t c) {
  // Checked before the limit, so a control character in a full field is reported as unprintable
  // rather than as a full field.
  if (is_unprintable_char(c) || not_a_scalar(c)) return refuse_key(field, FieldRefusal::Unprintable);
  const std::string& base = typing_base(field);
  if (!room_for(field, base, 1)) return refuse_key(field, FieldRefusal::Full);
  std::string next = base;
  utf8::append(next, c);
  take(field, std::move(next));
  return FieldRefusal::None;
}

bool text_field_backspace(TextField& field) {
  // A selection is removed whole. The flag can be set by a caller while the text is empty, so the
  // result depends on whether there was text, not on the flag.
  if (field.selected) {
    const bool had = !field.text.empty();
    take(field, {});
    return had;
  }
  return utf8::pop_back(field.text);
}

// An empty text is never marked as selected; calling this on an empty field clears a flag left
// set.
void text_field_select_all(TextField& field) { field.selected = !field.text.empty(); }

void text_field_set_text(TextField& field, std::string_view text) {
  // The field is emptied before the new text is read, so the argument must not be a view into this
  // same field's text.
  field.text.clear();
  field.selected = false;
  for_each_scalar(text, [&](char32_t c) {
    if (field.char_limit == 0 || utf8::char_count(field.text) < field.char_limit) utf8::append(field.text, c);
  });
}

FieldRefusal text_field_paste(TextField& field, std::string_view text) {
  // The refusals in this function return directly instead of going through refuse_key, so a
  // refused paste keeps the selection, while a refused key ends it.
  if (!utf8::is_valid(text)) return FieldRefusal::Unprintable;
  // A line break or tab inside a pasted key or name goes, as every paste's control characters do.
  const std::optional<std::string> t = filter_printable_text(utf8::trim(text));
  // Trimmed a second time because dropping a control character can expose white space behind it:
  // U+0001 followed by " abc" becomes " abc" only after the filter.
  if (!t || utf8::trim(*t).empty()) return FieldRefusal::Empty;
  const std::string_view kept = utf8::trim(*t);
  const std::string& base = typing_base(field);
  if (!room_for(field, base, utf8::char_count(kept))) return FieldRefusal::Full;
  take(field, base + std::string(kept));
  return FieldRefusal::None;
}

FieldRefusal number_field_push_char(TextField& field, char32_t c, bool signed_ok) {
  const std::string& base = typing_base(field);
  char ch = 0;
  // The character is judged before the room, so a letter typed into a full field is reported as
  // not a number.
  if (FieldRefusal r = number_char(base, c, signed_ok, ch); r != FieldRefusal::None) return refuse_key(field, r);
  if (!room_for(field, base, 1)) return refuse_key(field, FieldRefusal::Full);
  take(field, base + ch);
  return FieldRefusal::None;
}

FieldRefusal number_field_paste(TextField& field, std::string_view text, bool signed_ok) {
  if (!utf8::is_valid(text)) return FieldRefusal::NotNumber;
  // Characters are collected in a copy that starts from the text being extended, so sign and point
  // are checked against what is already there: pasting "2.5" after "1." is refused for its second
  // point.
  std::string next = typing_base(field);
  size_t added = 0;
  FieldRefusal refused = FieldRefusal::None;
  for_each_scalar(text, [&](char32_t c) {
    // The walk cannot be stopped from inside the callback, so after the first refusal the
    // remaining characters are passed over and the first reason is kept. White space is skipped
    // inside the number too: "1 234,5" becomes "1234.5".
    if (refused != FieldRefusal::None || utf8::is_space(c)) return;
    char ch = 0;
    refused = number_char(next, c, signed_ok, ch);
    if (refused == FieldRefusal::None) {
      next += ch;
      ++added;
    }
  });
  if (refused != FieldRefusal::None) return refused;
  if (added == 0) return FieldRefusal::Empty;
  if (field.char_limit != 0 && utf8::char_count(next) > field.char_limit) return FieldRefusal::Full;
  take(field, std::move(next));
  return FieldRefusal::None;
}

namespace {

std::string range_number(double v, uint8_t decimals) { return trim_decimal_zeros(fixed_decimals(v, decimals)); }

}  // namespace

std::optional<std::string> number_range_refusal(double v, const NumberRange& r) {
  // Must come first: comparisons with NaN are false, so NaN would pass both the range test and the
  // digits test below.
  if (!std::isfinite(v)) return std::string("не число");
  // The switch-off value needs an exact match and is accepted before the other tests, so it may
  // lie outside lo..hi.
  if (r.off && v == *r.off) return std::nullopt;
  if (v < r.lo || v > r.hi) {
    std::string s = fmt::format("допустимо от {} до {}", range_number(r.lo, r.decimals), range_number(r.hi, r.decimals));
    if (r.off) s += fmt::format(" или {}", range_number(*r.off, r.decimals));
    return s;
  }
  const double k = std::pow(10.0, std::min<uint8_t>(r.decimals, 12));
  const double scaled = v * k;
  // A decimal fraction is rarely exact in binary, so a small tolerance is allowed. With two
  // decimals 0.15 scales to about 15 and passes, while 0.155 scales to about 15.5 and is refused.
  if (std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled))) {
    if (r.decimals == 0) return std::string("только целое число");
    return fmt::format("не больше {} {} после точки", r.decimals, r.decimals == 1 ? "знака" : "знаков");
  }
  return std::nullopt;
}

std::string number_input_text(const NumberInput& in) {
  std::string s;
  if (in.scale > 1) {
    const int64_t q = in.value / in.scale;
    const int64_t rem = in.value % in.scale;
    // The remainder has the sign of the value. Adding one before negating and one after gives its
    // magnitude without overflow, even for the most negative remainder.
    const uint64_t r = rem < 0 ? static_cast<uint64_t>(-(rem + 1)) + 1 : static_cast<uint64_t>(rem);
    if (r == 0) {
      s = std::to_string(q);
    } else {
      // The width is that of the largest remainder, so leading zeros survive: value 5 at scale 100
      // has width 2 and reads "0.05". This reads as a decimal only when scale is a power of ten.
      const size_t digits = std::to_string(in.scale - 1).size();
      std::string frac = std::to_string(r);
      if (frac.size() < digits) frac.insert(0, digits - frac.size(), '0');
      // Division truncates toward zero, so -5 at scale 100 gives a quotient of 0 and the minus is
      // added by hand: "-0.05". For -150 the quotient -1 already carries it: "-1.50".
      s = (in.value < 0 && q == 0 ? "-" : "") + std::to_string(q) + "." + frac;
    }
  } else {
    s = std::to_string(in.value);
  }
  return s + in.suffix;
}

std::string scaled_number_text(int64_t value, int64_t scale) {
  // With value 150 and scale 1000 the full text is "0.150", shown as "0.15".
  return trim_decimal_zeros(number_input_text(NumberInput{{}, value, 0, INT64_MAX, scale}));
}

std::string kept_digits_text(double value, uint8_t decimals) {
  int64_t scale = 1;
  // At most eight digits are kept, which limits scale to 100000000.
  for (uint8_t i = 0; i < std::min<uint8_t>(decimals, 8); ++i) scale *= 10;
  return scaled_number_text(saturating_round<int64_t>(value * static_cast<double>(scale)), scale);
}

bool is_decimal_point_key(char32_t c) {
  return c == U',' || c == U'.' || c == U'б' || c == U'Б' || c == U'ю' || c == U'Ю';
}

// ---- Cell texts ----

std::string format_list_price(std::optional<double> price) {
  if (!price) return std::string(DASH);
  const double a = std::fabs(*price);
  // The size is judged without the sign, so a negative price gets as many decimals as its positive
  // counterpart.
  const unsigned d = a >= 1000 ? 2 : a >= 1 ? 3 : 5;
  return trim_decimal_zeros(fixed_decimals(*price, d));
}

std::string format_change_pct(std::optional<double> pct) {
  if (!pct) return std::string(DASH);
  std::string s = fixed_decimals(*pct, 2);
  // Zero gets a plus as well; a value that is not finite gets none.
  if (!s.empty() && s[0] != '-' && std::isfinite(*pct)) s.insert(0, "+");
  return s + "%";
}

std::string instrument_picker_cell_text(uint8_t column, const InstrumentPickerRow& row) {
  switch (column) {
    case 0:
      return row.symbol;
    case 1:
      return text_or_dash(row.name);
    case 2:
      return format_list_price(row.price);
    case 3:
      return format_change_pct(row.change_pct);
    case 4:
      if (!row.volume || !std::isfinite(*row.volume)) return std::string(DASH);
      return format_grouped_number(row.volume);
    case 5:
      if (!row.volatility) return std::string(DASH);
      return trim_decimal_zeros(fixed_decimals(*row.volatility, 2));
    case 6:
      return format_date_dmy_short(row.expiry);
    default:
      return {};
  }
}

std::string screener_cell_text(uint8_t column, const ScreenerRow& row) {
  switch (column) {
    case 0:
      return row.symbol;
    case 1:
      return format_list_price(row.price);
    case 2:
      return format_change_pct(row.change_pct);
    case 3:
      return row.volume ? format_grouped_number(row.volume) : std::string(DASH);
    case 4:
      return row.market == 0 ? "MOEX" : row.market == 1 ? "Фьючерсы" : "Спот";
    default:
      return {};
  }
}

std::string currency_symbol(std::string_view code) {
  if (code == "RUB" || code == "RUR" || code == "SUR") return "₽";
  if (code == "USD") return "$";
  if (code == "EUR") return "€";
  if (code == "CNY") return "¥";
  return std::string(code);
}

// ---- Labels ----

std::string_view theme_color_label(uint8_t slot) {
  static constexpr std::array<std::string_view, 16> kLabels = {
      "Фон окна",   "Фон панели", "Рамки",        "Текст основной", "Текст вторичный", "Текст приглушённый",
      "Бид: текст", "Бид: бар",   "Аск: текст",   "Аск: бар",       "Средняя цена",    "Покупки",
      "Продажи",    "Подключено", "Нет связи",    "Предупреждение"};
  return slot < kLabels.size() ? kLabels[slot] : std::string_view{};
}

std::vector<uint8_t> hotkey_group_actions(bool group) {
  static constexpr std::array<uint8_t, 7> kFirst = {0, 1, 2, 7, 9, 10, 11};
  std::vector<uint8_t> out;
  for (uint8_t id = 0; id <= 42; ++id) {
    const bool in_first = std::find(kFirst.begin(), kFirst.end(), id) != kFirst.end();
    // The false group is the listed ids and the true group is the rest of 0..42, so each id falls
    // in exactly one group and a new id joins the second unless listed.
    if (in_first != group) out.push_back(id);
  }
  return out;
}

bool timer_candle_step(settings::TimerSettings& timer, int step) {
  static constexpr std::array<uint32_t, 8> kSteps = {60, 180, 300, 900, 1800, 3600, 14400, 86400};
  const uint32_t before = timer.candle_sec;
  size_t best = 0;
  for (size_t i = 1; i < kSteps.size(); ++i) {
    // The smaller is subtracted from the larger because the periods are unsigned and a negative
    // difference would wrap.
    const auto d = [&](size_t k) { return kSteps[k] > before ? kSteps[k] - before : before - kSteps[k]; };
    if (d(i) < d(best)) best = i;  // strict: a tie keeps the shorter period
  }
  // The step counts from the snapped period and stops at the ends of the list. From 240, tied
  // between 180 and 300, the start is 180, so one step up gives 300.
  const int64_t idx = std::clamp<int64_t>(static_cast<int64_t>(best) + step, 0, kSteps.size() - 1);
  timer.candle_sec = kSteps[static_cast<size_t>(idx)];
  return timer.candle_sec != before;
}

// ---- Bubble DOM texts ----

std::string ruler_label(double ticks, double pct, uint8_t mode) {
  const std::string t = fmt::format("{:.1f} п.", ticks);
  const std::string p = fmt::format("{:.2f} %", pct);
  if (mode == 1) return p + " · " + t;
  if (mode == 2) return t + " · " + p;
  return {};
}

std::string notification_text(const RibbonNotification& n, uint8_t price_digits) {
  // Prices show at least two decimals, even when price_digits is 0 or 1.
  const std::string price = fixed_decimals(n.price, std::max<unsigned>(price_digits, 2));
  const std::string qty = std::to_string(n.qty);
  switch (n.kind) {
    case 0:
      return "Крупный объём 1 · " + price + " · " + qty;
    case 1:
      return "Крупный объём 2 · " + price + " · " + qty;
    case 2:
      return "Айсберг · " + price + " · " + qty;
    case 3:
      return "Сигнал · " + price;
    case 4:
      return "Крупный тик · " + price + " · " + qty;
    default:
      return {};
  }
}

std::vector<RibbonNotification> recent_notifications(const std::vector<RibbonNotification>& entries, int64_t now) {
  std::vector<RibbonNotification> out;
  // Walks from the back, so newest first holds only if entries are stored oldest first. Expired
  // entries are skipped rather than ending the walk.
  for (auto it = entries.rbegin(); it != entries.rend() && out.size() < 4; ++it) {
    // A time ahead of now counts as age 0. With now at 100, an entry from 80 is kept and one from
    // 79 is dropped.
    const int64_t age = std::max<int64_t>(now - it->time, 0);
    if (it->kind != 255 && age < 21) out.push_back(*it);
  }
  return out;
}

// ---- Log names of enumerations ----

std::string_view debug_text(ScreenerSection s) {
  static constexpr std::array<std::string_view, 4> kNames = {"Futures", "Spot", "Moex", "Favorites"};
  // Names follow the order of the enumerators, so both must change together. The remainder keeps
  // the index inside the table for any stored value.
  return kNames[static_cast<uint8_t>(s) % kNames.size()];
}

std::string_view debug_text(ScreenerColumn c) {
  static constexpr std::array<std::string_view, 5> kNames = {"Ticker", "Price", "ChangePct", "Volume", "Venue"};
  return kNames[static_cast<uint8_t>(c) % kNames.size()];
}

std::string debug_text(const ScreenerHit& h) {
  using K = ScreenerHit::Kind;
  switch (h.kind) {
    case K::ToggleMenu:
      return "ToggleMenu";
    case K::Section:
      return fmt::format("Section({})", debug_text(h.section));
    case K::Search:
      return "Search";
    case K::ClearSearch:
      return "ClearSearch";
    case K::Sort:
      return fmt::format("Sort({})", debug_text(h.column));
    case K::Resize:
      return fmt::format("Resize({})", debug_text(h.column));
    case K::Star:
      return fmt::format("Star({})", h.row);
    case K::Row:
      return fmt::format("Row({})", h.row);
    case K::None:
      break;
  }
  return "None";
}

std::string_view debug_text(ArchiveMode m) {
  static constexpr std::array<std::string_view, 3> kNames = {"Cache", "Fetch", "Unknown"};
  // Values beyond the last enumerator read as "Unknown" instead of wrapping round to another name.
  return kNames[std::min<uint8_t>(static_cast<uint8_t>(m), 2)];
}

std::string_view debug_text(GlobalCheck c) { return c == GlobalCheck::DimInactive ? "DimInactive" : "Tooltips"; }

}  // namespace korvid::texts
