// The one enumeration facility of the settings records. Every value enumeration is one byte,
// numbered by position, and stored as a text. An EnumDesc lists, per value, the text written,
// the texts accepted when reading (in the order the unknown-variant error lists them) and the
// name its log text form prints. An open enumeration reads every other text as its "unknown"
// value instead of failing.
//
//   enum class Language : uint8_t { Ru, En, Zh, Hi };
//   const EnumDesc& enum_desc(Language);   // found by argument-dependent lookup
//   ... in the .cpp:
//   const EnumDesc& enum_desc(Language) {
//     static const EnumDesc d("Language", {{"ru"}, {"en"}, {"zh"}, {"hi"}});
//     return d;
//   }
//
// Records then read and write the member with no further code; enum_text(), enum_from_text()
// and enum_name() serve everyone else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::settings {

struct EnumValueSpec {
  std::string_view written;
  // Accepted texts of this value in their listing order; empty means just `written`.
  std::vector<std::string_view> accepted = {};
  // The log text form; empty derives it from `written` ("one_click" -> "OneClick").
  std::string_view name = {};
};

class EnumDesc {
 public:
  // `open_value`: the value every unmatched text reads as (ColorScheme, ArchiveMode).
  EnumDesc(std::string_view type_name, std::initializer_list<EnumValueSpec> values,
           std::optional<uint8_t> open_value = std::nullopt)
      : EnumDesc(type_name, std::span<const EnumValueSpec>(values.begin(), values.size()), open_value) {}
  // The values made from a table (the stored panel kinds).
  EnumDesc(std::string_view type_name, std::span<const EnumValueSpec> values,
           std::optional<uint8_t> open_value = std::nullopt);

  std::string_view type_name() const { return type_name_; }
  size_t size() const { return written_.size(); }
  // Out-of-range values (a corrupted byte) print as "?".
  std::string_view written(uint8_t v) const;
  std::string_view name(uint8_t v) const;
  const std::vector<std::pair<std::string_view, uint8_t>>& accepted() const { return accepted_; }
  std::optional<uint8_t> open_value() const { return open_value_; }

  // Exact, case-sensitive match against the accepted texts; an open enumeration never fails.
  Result<uint8_t> parse(std::string_view text) const;
  // "unknown variant `x`, expected `a` or `b`" / "..., expected one of `a`, `b`, `c`".
  std::string unknown_variant(std::string_view text) const;

 private:
  std::string_view type_name_;
  std::vector<std::string_view> written_;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string_view, uint8_t>> accepted_;
  std::optional<uint8_t> open_value_;
};

// The unknown-variant text for any list of accepted texts.
std::string unknown_variant_text(std::string_view text, const std::vector<std::string_view>& accepted);

template <class E>
concept SettingsEnum = std::is_enum_v<E> && requires(E e) {
  { enum_desc(e) } -> std::same_as<const EnumDesc&>;
};

template <SettingsEnum E>
std::string_view enum_text(E v) {
  return enum_desc(E{}).written(static_cast<uint8_t>(v));
}

template <SettingsEnum E>
std::string_view enum_name(E v) {
  return enum_desc(E{}).name(static_cast<uint8_t>(v));
}

template <SettingsEnum E>
Result<E> enum_from_text(std::string_view text) {
  Result<uint8_t> r = enum_desc(E{}).parse(text);
  if (!r.ok()) return r.error();
  return static_cast<E>(*r);
}

}  // namespace korvid::settings
