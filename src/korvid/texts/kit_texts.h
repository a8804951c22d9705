// Small texts and text edits the panels and dialogs share: cell texts of the picker and the
// screener, text-field and number-field typing, the stepper value text, currency symbols,
// labels of theme colours and connection modes, the bubble DOM's
// ruler and notification texts, and the log names of the program's enumerations.
// No UI dependency: core, adapters and panels use the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/settings/timer.h"

namespace korvid::texts {

// ---- Amounts and typed text ----

// format_signed_amount without its leading "+"; a negative amount keeps its "-".
std::string format_amount_unsigned_plus(double amount);
// Drops U+0000..U+001F and U+007F..U+009F; none when nothing is left.
std::optional<std::string> filter_printable_text(std::string_view text);
// True for the characters no text field takes (C0 controls, DEL, C1 controls).
bool is_unprintable_char(char32_t c);

// "ДЕМО" when demo, else "LIVE" when live, else "OFFLINE".
std::string_view connection_mode_label(bool live, bool demo);

// ---- Text fields and number inputs ----

// The one typed field every single-line editor of the program goes through. A field has no
// caret inside its text: typing appends, unless the whole text is selected, when the next typed
// or pasted text replaces it.
struct TextField {
  std::string text;
  uint64_t char_limit = 0;  // 0: no limit
  bool focused = false;
  bool masked = false;    // drawn as mask characters; its text is never shown, logged or dumped
  bool selected = false;  // the whole text is selected (Ctrl+A, a double or triple click, focus)
};
// Why a field did not take a key or a paste; None: taken.
enum class FieldRefusal : uint8_t { None, Unprintable, Full, NotNumber, Sign, SecondPoint, Empty };
// The short notice a field shows for a refusal ("" for None).
std::string_view field_refusal_text(FieldRefusal r);
// The text cut to the first char_limit characters; the selection is dropped.
void text_field_set_text(TextField& field, std::string_view text);
// One typed character: control characters (below 32, 127..159) and characters beyond the
// limit are refused; a selection is replaced by a taken key and ended by a refused one.
FieldRefusal text_field_push_char(TextField& field, char32_t c);
// Removes the last character, or the selected text. False: nothing to remove.
bool text_field_backspace(TextField& field);
void text_field_select_all(TextField& field);
// Pasted text, whole or not at all: white space around it and control characters inside it
// are dropped; more characters than the limit leaves room for refuse all of it.
FieldRefusal text_field_paste(TextField& field, std::string_view text);

// Number fields: digits; one decimal point, typed as "," "." or the Russian layout's б Б ю Ю;
// with `signed_ok` a "-" as the first character only. Anything else is refused, never dropped.
FieldRefusal number_field_push_char(TextField& field, char32_t c, bool signed_ok);
// Pasted number, whole or not at all (white space is ignored; any other character refuses it).
FieldRefusal number_field_paste(TextField& field, std::string_view text, bool signed_ok);

// What a typed number may be: lo..hi (or exactly `off`, a value that switches the setting off),
// with at most `decimals` digits after the point.
struct NumberRange {
  double lo = 0, hi = 0;
  uint8_t decimals = 0;
  std::optional<double> off;
};
// Why a typed number is refused whole ("допустимо от 2 до 400", "только целое число"); none when
// it is kept as typed. A number is never rounded or held to the range instead.
std::optional<std::string> number_range_refusal(double v, const NumberRange& range);

struct NumberInput {
  std::string suffix;
  int64_t value = 0;
  int64_t min = 0;
  int64_t max = INT64_MAX;
  int64_t scale = 1;  // shown as value / scale
  float box_width = 60.0f;
};
std::string number_input_text(const NumberInput& input);
// A number counted in 1/scale units, as the settings window shows a stored value: its digits
// without trailing zeros ("0.15", "0.5", "12").
std::string scaled_number_text(int64_t value, int64_t scale);
// A stored value with the `decimals` digits its setting keeps, trailing zeros dropped.
std::string kept_digits_text(double value, uint8_t decimals);

// ',' '.' and the Russian layout's б Б ю Ю.
bool is_decimal_point_key(char32_t c);

// ---- Cell texts ----

// 2 decimals from 1000 up, 3 from 1, else 5, trailing zeros trimmed; "—" when absent.
std::string format_list_price(std::optional<double> price);
// "+1.25%"; "—" when absent.
std::string format_change_pct(std::optional<double> pct);

struct InstrumentPickerRow {
  std::string symbol;
  std::optional<std::string> name;
  std::optional<double> price;
  std::optional<double> change_pct;
  std::optional<double> volume;
  std::optional<double> volatility;
  std::optional<int64_t> expiry;  // unix seconds
  std::string market_class;
};
inline constexpr std::string_view INSTRUMENT_PICKER_HEADERS[8] = {
    "Тикер", "Имя", "Цена", "% изм.", "Объём", "Волатильность", "Экспирация", "Класс"};
// Columns 0 to 6; the class column (7) reads `instrument_kind_label` of the panel kit.
std::string instrument_picker_cell_text(uint8_t column, const InstrumentPickerRow& row);

// The screener row as its cells read it (the screener builds the full one).
struct ScreenerRow {
  std::string symbol;
  std::optional<double> price;
  std::optional<double> change_pct;
  std::optional<double> volume;
  uint8_t market = 0;  // 0 MOEX, 1 futures, 2 spot
};
std::string screener_cell_text(uint8_t column, const ScreenerRow& row);

// "RUB"/"RUR"/"SUR" ₽, "USD" $, "EUR" €, "CNY" ¥; any other text unchanged.
std::string currency_symbol(std::string_view code);

// ---- Labels ----

// Russian label of theme colour slot 0..15; empty outside.
std::string_view theme_color_label(uint8_t slot);
// The hotkey action ids of the global settings' two groups, ascending.
std::vector<uint8_t> hotkey_group_actions(bool group);
// Moves candle_sec one step along 60 .. 86400 (after snapping to the nearest, ties shorter).
bool timer_candle_step(settings::TimerSettings& timer, int step);


// ---- Bubble DOM texts ----

// mode 1: "1.25 % · 3.0 п.", mode 2: "3.0 п. · 1.25 %", else empty.
std::string ruler_label(double ticks, double pct, uint8_t mode);
struct RibbonNotification {
  double price = 0;
  uint64_t qty = 0;
  int64_t time = 0;   // unix seconds
  uint8_t kind = 255;  // 0 big 1, 1 big 2, 2 iceberg, 3 signal, 4 big tick, 255 none
};
std::string notification_text(const RibbonNotification& n, uint8_t price_digits);
// Entries younger than 21 s with a kind, newest first, at most four.
std::vector<RibbonNotification> recent_notifications(const std::vector<RibbonNotification>& entries, int64_t now);

// ---- Log names of enumerations ----

enum class ScreenerSection : uint8_t { Futures, Spot, Moex, Favorites };
enum class ScreenerColumn : uint8_t { Ticker, Price, ChangePct, Volume, Venue };
std::string_view debug_text(ScreenerSection s);
std::string_view debug_text(ScreenerColumn c);
struct ScreenerHit {
  enum class Kind : uint8_t { ToggleMenu, Section, Search, ClearSearch, Sort, Resize, Star, Row, None };
  Kind kind = Kind::None;
  ScreenerSection section = ScreenerSection::Futures;  // Section
  ScreenerColumn column = ScreenerColumn::Ticker;      // Sort, Resize
  uint64_t row = 0;                                    // Star, Row
};
std::string debug_text(const ScreenerHit& h);
enum class ArchiveMode : uint8_t { Cache, Fetch, Unknown };
enum class GlobalCheck : uint8_t { DimInactive, Tooltips };
std::string_view debug_text(ArchiveMode m);
std::string_view debug_text(GlobalCheck c);

}  // namespace korvid::texts
