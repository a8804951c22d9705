// A small ordered TOML document: what the settings readers walk and what the writers build.
// toml++ parses the text (inside toml_value.cpp only) and the result is copied into this tree
// with every table's keys in file order; the emitter writes tables back in the order their
// keys were added, because toml++ would sort them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::settings {

class TomlValue;
struct TomlEntry;

using TomlArray = std::vector<TomlValue>;

// Keys in insertion (file) order. Lookups are linear: settings tables are small.
struct TomlTable {
  std::vector<TomlEntry> entries;

  const TomlValue* find(std::string_view key) const;
  TomlValue* find(std::string_view key);
  // Appends; the caller keeps keys unique.
  void add(std::string key, TomlValue value);
  // Defined below TomlEntry: clang needs the element type complete for these.
  bool empty() const;
  size_t size() const;

  friend bool operator==(const TomlTable&, const TomlTable&);
};

// A float remembers whether it came from a 32-bit member, so it is written with the shortest
// digits of that width (0.15f as "0.15", not "0.15000000596046448").
struct TomlFloat {
  double value = 0.0;
  bool single = false;
  friend bool operator==(const TomlFloat&, const TomlFloat&) = default;
};

// Dates and times are kept as their TOML text; no settings record holds one.
struct TomlDateTime {
  std::string text;
  friend bool operator==(const TomlDateTime&, const TomlDateTime&) = default;
};

class TomlValue {
 public:
  enum class Kind : uint8_t { Bool, Int, Float, String, DateTime, Array, Table };

  // These are defined below TomlEntry: clang needs the element type of a table complete.
  TomlValue();  // an empty table
  ~TomlValue();
  TomlValue(const TomlValue&);
  TomlValue(TomlValue&&) noexcept;
  TomlValue& operator=(const TomlValue&);
  TomlValue& operator=(TomlValue&&) noexcept;
  TomlValue(bool b);          // NOLINT
  TomlValue(int64_t i);       // NOLINT
  TomlValue(TomlFloat f);     // NOLINT
  TomlValue(std::string s);   // NOLINT
  TomlValue(const char* s);   // NOLINT
  TomlValue(TomlDateTime d);  // NOLINT
  TomlValue(TomlArray a);     // NOLINT
  TomlValue(TomlTable t);     // NOLINT

  static TomlValue f64(double d);
  static TomlValue f32(float f);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_table() const { return kind() == Kind::Table; }
  bool is_array() const { return kind() == Kind::Array; }

  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const int64_t* as_int() const { return std::get_if<int64_t>(&v_); }
  const TomlFloat* as_float() const { return std::get_if<TomlFloat>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const TomlDateTime* as_datetime() const { return std::get_if<TomlDateTime>(&v_); }
  const TomlArray* as_array() const { return std::get_if<TomlArray>(&v_); }
  const TomlTable* as_table() const { return std::get_if<TomlTable>(&v_); }
  TomlArray* as_array() { return std::get_if<TomlArray>(&v_); }
  TomlTable* as_table() { return std::get_if<TomlTable>(&v_); }

  friend bool operator==(const TomlValue&, const TomlValue&) = default;

 private:
  std::variant<bool, int64_t, TomlFloat, std::string, TomlDateTime, TomlArray, TomlTable> v_;
};

struct TomlEntry {
  std::string key;
  TomlValue value;
  friend bool operator==(const TomlEntry&, const TomlEntry&) = default;
};

inline TomlValue::TomlValue() : v_(TomlTable{}) {}
inline TomlValue::~TomlValue() = default;
inline TomlValue::TomlValue(const TomlValue&) = default;
inline TomlValue::TomlValue(TomlValue&&) noexcept = default;
inline TomlValue& TomlValue::operator=(const TomlValue&) = default;
inline TomlValue& TomlValue::operator=(TomlValue&&) noexcept = default;
inline TomlValue::TomlValue(TomlTable t) : v_(std::move(t)) {}
inline TomlValue::TomlValue(bool b) : v_(b) {}
inline TomlValue::TomlValue(int64_t i) : v_(i) {}
inline TomlValue::TomlValue(TomlFloat f) : v_(f) {}
inline TomlValue::TomlValue(std::string s) : v_(std::move(s)) {}
inline TomlValue::TomlValue(const char* s) : v_(std::string(s)) {}
inline TomlValue::TomlValue(TomlDateTime d) : v_(std::move(d)) {}
inline TomlValue::TomlValue(TomlArray a) : v_(std::move(a)) {}
inline TomlValue TomlValue::f64(double d) { return TomlFloat{d, false}; }
inline TomlValue TomlValue::f32(float f) { return TomlFloat{static_cast<double>(f), true}; }
inline bool TomlTable::empty() const { return entries.empty(); }
inline size_t TomlTable::size() const { return entries.size(); }

// Parses a TOML document. Syntax errors (and keys repeated in one table, which the parser
// refuses) come back as ErrorKind::Invalid with line and column.
Result<TomlTable> toml_parse(std::string_view text, std::string_view source_name = {});

// Writes a document: in every table the plain keys first in their order, then its sub-tables
// and arrays of tables in their order, each under its own header. Arrays whose elements are
// all tables become arrays of tables; an empty array is written inline as [].
std::string toml_render(const TomlTable& root);

// A TOML basic string with escapes: "a \"b\"".
std::string toml_quote(std::string_view s);

// The shortest decimal text that reads back to the same value, always with a fraction or an
// exponent ("32.0", "0.15", "1.0e+20"); inf and nan in TOML's spelling.
std::string toml_float_text(double v, bool single);

}  // namespace korvid::settings
