// Internal to the settings window's model: a stored field of a draft (its type and where it
// lives), the step rule of a stepper, and the bubble DOM's rows kept apart from the other kinds'.
// Only this room's model sources include it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvid/settings/bubble_dom.h"
#include "korvid/ui/dialogs/panel_settings/model.h"

namespace korvid::ui::dialogs::panel_settings::detail {

// Enumerations are one byte.
struct Field {
  // OptByte: an optional one-byte enumeration, read as -1 while absent.
  enum class Type : uint8_t { None, Flag, Byte, U32, U64, F32, F64, Period, Color, OptByte } type = Type::None;
  void* p = nullptr;
};
template <class E>
Field byte_of(E& e) {
  static_assert(sizeof(E) == 1);
  return {Field::Type::Byte, &e};
}
template <class E>
Field opt_byte_of(std::optional<E>& e) {
  static_assert(sizeof(E) == 1);
  return {Field::Type::OptByte, &e};
}
inline Field of(bool& v) { return {Field::Type::Flag, &v}; }
inline Field of(uint8_t& v) { return {Field::Type::Byte, &v}; }
inline Field of(uint32_t& v) { return {Field::Type::U32, &v}; }
inline Field of(uint64_t& v) { return {Field::Type::U64, &v}; }
inline Field of(float& v) { return {Field::Type::F32, &v}; }
inline Field of(double& v) { return {Field::Type::F64, &v}; }
inline Field of(std::optional<uint64_t>& v) { return {Field::Type::Period, &v}; }
inline Field of(std::optional<settings::Rgba>& v) { return {Field::Type::Color, &v}; }

// Row constructors of the tables.
constexpr SettingRow st(SettingId id) { return {Control::Stepper, static_cast<uint8_t>(id), {}}; }
constexpr SettingRow tg(SettingId id) { return {Control::Toggle, static_cast<uint8_t>(id), {}}; }
constexpr SettingRow dd(SettingId id) { return {Control::Dropdown, static_cast<uint8_t>(id), {}}; }
constexpr SettingRow sw(ColorSettingId id, std::string_view label) {
  return {Control::Swatch, static_cast<uint8_t>(id), label};
}
constexpr SettingRow cap(std::string_view label) { return {Control::Caption, 0, label}; }

// ---- the stored fields of a draft (draft_fields.cpp) ----

// The trading panel's protection percentages (`TradingSlPct`..`TradingTrailingPct`).
bool trading_pct(SettingId id);
// The field of a setting in a draft; type None when the draft's kind has no such setting.
Field field_of(SettingsDraft& d, SettingId id);
Field field_of(const SettingsDraft& d, SettingId id);
// The reference's side: a protection percentage from the reference's template at the draft's index.
Field reference_field_of(const SettingsDraft& d, const SettingsDraft& reference, SettingId id);
bool draft_in_steps(const SettingsDraft& d);
// A stepper's upper bound: a protection percentage's follows its template's unit.
double step_high(const SettingsDraft& d, SettingId id, double hi);
double field_number(const Field& f);
void field_set_number(const Field& f, double v);

struct StepRule {
  SettingId id;
  double step, lo, hi;
  uint8_t decimals = 0;      // digits after the point a value keeps: 1 a 0.1 grid, 2 a 0.01 grid
  bool clamp_start = false;  // the stored value is held to the range before the step
};

// ---- the bubble DOM's clusters, typography, panel colours and trading rows ----

struct BubbleSection {
  std::string_view title;
  std::span<const SettingRow> rows;
};
// Sections 0, 3, 4 and 16; empty for any other.
BubbleSection bubble_section(uint8_t section);
// The field of a setting of those rows; type None for any other.
Field bubble_row_field(settings::BubbleDomSettings& b, SettingId id);
const StepRule* bubble_step_rule(SettingId id);
// Writes a numeric edit of those rows with its normalising and couplings; false for any other.
bool bubble_apply_number(settings::BubbleDomSettings& b, SettingId id, double v);
std::optional<DropdownChoices> bubble_row_choices(const settings::BubbleDomSettings& b, SettingId id);
// nullopt: not a setting of those rows; an edit otherwise (none past the list).
std::optional<std::optional<SettingEdit>> bubble_edit_from_choice(SettingId id, size_t position);
// The footprint length steps through its list of three lengths.
std::optional<SettingEdit> bubble_footprint_step(const settings::BubbleDomSettings& b, double steps);
// The bubble DOM's lots (`BubbleWorkLot0`..4) step on their instrument's quantity grid,
// 10^-decimals (decimals capped at 8; 0 for QUIK's whole lots), one step being the least lot.
bool bubble_is_lot(SettingId id);
// The grid's decimals: the instrument's when known, else as many as the stored lot needs.
uint8_t bubble_lot_decimals(std::optional<uint8_t> instrument, double current);
// The lot after `steps` presses (+ up, − down): one grid step each, never below one step, and
// "−" never raises a value (a lot at or under one step stays as it is).
double bubble_lot_stepped(double current, double steps, uint8_t decimals);
// A typed lot on the grid: at least one step, at most 1,000,000.
double bubble_lot_typed(double typed, uint8_t decimals);
// A lot's edit: `steps` presses, else the typed value, on the grid of `instrument` decimals
// (none: the stored lot's own); none when the draft holds no such lot.
std::optional<SettingEdit> bubble_lot_edit(const SettingsDraft& d, SettingId id, std::optional<double> steps,
                                           double typed, std::optional<uint8_t> instrument);
// A lot's stepper shows it exactly as stored.
StepperValue bubble_lot_stepper(const SettingsDraft& d, SettingId id);

// The bubble colour slot's field (20..39); null for any other.
std::optional<settings::Rgba>* bubble_color_field(settings::BubbleDomSettings& b, ColorSettingId slot);
// The one setter of a bubble colour slot: a present row-background colour turns the row
// background on.
void bubble_color_slot_set(settings::BubbleDomSettings& b, ColorSettingId slot,
                           const std::optional<settings::Rgba>& color);

}  // namespace korvid::ui::dialogs::panel_settings::detail
