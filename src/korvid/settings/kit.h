// The settings record kit: each record describes its fields once, and reading, writing and the
// log text form derive from that description. Defaults are the member initializers of the
// record (the header is where a reader finds them); a key that reads differently when absent
// says so with .absent(). Copies are the records' own copy constructors (plain values).
//
// How a record is described (in its .cpp; the header declares record_desc):
//
//   // toolbar.h
//   struct ToolbarSettings {
//     float height = 32.0f;           // px
//     float button_height = 22.0f;    // px
//     friend bool operator==(const ToolbarSettings&, const ToolbarSettings&) = default;
//   };
//   const RecordDesc<ToolbarSettings>& record_desc(const ToolbarSettings*);
//
//   // toolbar.cpp
//   const RecordDesc<ToolbarSettings>& record_desc(const ToolbarSettings*) {
//     static const RecordDesc<ToolbarSettings> d("ToolbarSettings", {
//         field("height", &ToolbarSettings::height).required(),
//         field("button_height", &ToolbarSettings::button_height).required(),
//     });
//     return d;
//   }
//
// Field options: .required() (missing -> "missing field `k`"), .alias("old") (read only; a
// repeat through the alias is "duplicate field `k`"), .absent(v) (value for a missing key),
// .write_if(pred) (leave the key out unless pred(value)), .secret() (text form masked and the
// key always written with an empty value, so no file ever receives it), .read_with(fn) (a
// reader of its own for one key). RecordDesc::shown_as() changes the name the text form prints.
// A type that is no plain record (a tagged union, a map with its own keys) specializes
// Codec<T> with read/write/text instead, as dock_tree.h does.
// Member types with a codec: bool, std::string, float, double, the integer types, Rgba, every
// enumeration with an enum_desc(), std::vector<T>, std::map<std::string, T>, std::optional<T>
// (absent when missing, not written when empty) and every described record (a nested table).
// A record also reads from an array of its values in field order unless .no_positional().
//
// Then: read_as<ToolbarSettings>(value), write_as(record) (a TomlValue table),
// debug_text(record) ("ToolbarSettings { height: 32.0, button_height: 22.0 }").
//
// Sections: colour; key paths and read errors; text forms; codecs; field and record
// descriptions; record algorithms; entry points.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvid/settings/enum_desc.h"
#include "korvid/settings/toml_value.h"
#include "korvid/util/result.h"

namespace korvid::settings {

// ---- Colour ----

// A colour as the settings store it: [red, green, blue, alpha], 255 opaque.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  // The packed form of the render model: red in bits 0-7 ... alpha in 24-31.
  constexpr uint32_t packed() const {
    return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return Rgba{r, g, b, a}; }

// ---- Key paths and read errors ----

// The keys down to the value being read or written; errors name it ("theme.border: ...").
class KeyPath {
 public:
  void push(std::string_view key) { parts_.emplace_back(std::string(key), false); }
  void push_index(size_t i) { parts_.emplace_back("[" + std::to_string(i) + "]", true); }
  void pop() { parts_.pop_back(); }
  std::string text() const;
  Error fail(std::string message) const;

 private:
  std::vector<std::pair<std::string, bool>> parts_;  // text, is an array index
};

class PathScope {
 public:
  PathScope(KeyPath& p, std::string_view key) : p_(p) { p_.push(key); }
  PathScope(KeyPath& p, size_t index) : p_(p) { p_.push_index(index); }
  ~PathScope() { p_.pop(); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  KeyPath& p_;
};

// What a value is, in read errors: "string \"abc\"", "integer `5`", "sequence", "map".
std::string found_text(const TomlValue& v);
Error invalid_type(const KeyPath& p, const TomlValue& found, std::string_view expected);
Error invalid_value(const KeyPath& p, int64_t found, std::string_view expected);
Error invalid_length(const KeyPath& p, size_t found, std::string_view expected);
Error missing_field(const KeyPath& p, std::string_view key);
Error duplicate_field(const KeyPath& p, std::string_view key);
// "struct X with 1 element" / "struct X with 13 elements".
std::string struct_with_elements(std::string_view name, size_t count);

// ---- Text forms (log lines) ----

// Quoted with escapes: "a\"b".
void text_quoted(std::string& out, std::string_view s);
// Shortest decimal that reads back; whole numbers keep ".0"; NaN, inf, -inf.
std::string text_float(double v, bool single);

// Stands in for the value of a secret field in every text form.
inline constexpr std::string_view SECRET_MASK = "\"***\"";

// ---- Codecs ----

template <class T, class = void>
struct Codec;  // read(value, out, path) -> Status; write(value, path) -> Result<TomlValue>; text(value, out)

template <class R>
struct RecordDesc;

template <class R>
concept DescribedRecord = requires(const R* p) {
  { record_desc(p) } -> std::same_as<const RecordDesc<R>&>;
};

template <>
struct Codec<bool> {
  static Status read(const TomlValue& v, bool& out, KeyPath& p) {
    if (const bool* b = v.as_bool()) {
      out = *b;
      return {};
    }
    return invalid_type(p, v, "a boolean");
  }
  static Result<TomlValue> write(const bool& v, KeyPath&) { return TomlValue(v); }
  static void text(const bool& v, std::string& out) { out += v ? "true" : "false"; }
};

template <>
struct Codec<std::string> {
  static Status read(const TomlValue& v, std::string& out, KeyPath& p) {
    if (const std::string* s = v.as_string()) {
      out = *s;
      return {};
    }
    return invalid_type(p, v, "a string");
  }
  static Result<TomlValue> write(const std::string& v, KeyPath&) { return TomlValue(v); }
  static void text(const std::string& v, std::string& out) { text_quoted(out, v); }
};

template <std::floating_point F>
struct Codec<F> {
  static constexpr bool single = sizeof(F) == 4;
  static Status read(const TomlValue& v, F& out, KeyPath& p) {
    double d;
    if (const TomlFloat* f = v.as_float()) d = f->value;
    else if (const int64_t* i = v.as_int()) d = static_cast<double>(*i);
    else return invalid_type(p, v, single ? "f32" : "f64");
    if constexpr (single) {
      // Narrowing beyond the f32 range is undefined behaviour; such a value is infinite in f32.
      if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        out = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      else
        out = static_cast<float>(d);
    } else {
      out = d;
    }
    return {};
  }
  static Result<TomlValue> write(const F& v, KeyPath&) {
    return single ? TomlValue::f32(static_cast<float>(v)) : TomlValue::f64(static_cast<double>(v));
  }
  static void text(const F& v, std::string& out) { out += text_float(static_cast<double>(v), single); }
};

template <class I>
constexpr std::string_view int_type_name() {
  if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, int32_t>) return "i32";
  else return "i64";
}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static Status read(const TomlValue& v, I& out, KeyPath& p) {
    const int64_t* i = v.as_int();
    if (!i) return invalid_type(p, v, int_type_name<I>());
    if constexpr (std::is_unsigned_v<I>) {
      if (*i < 0 || static_cast<uint64_t>(*i) > std::numeric_limits<I>::max())
        return invalid_value(p, *i, int_type_name<I>());
    } else {
      if (*i < std::numeric_limits<I>::min() || *i > std::numeric_limits<I>::max())
        return invalid_value(p, *i, int_type_name<I>());
    }
    out = static_cast<I>(*i);
    return {};
  }
  static Result<TomlValue> write(const I& v, KeyPath& p) {
    if constexpr (std::is_same_v<I, uint64_t>) {
      // TOML integers are signed 64-bit; wrapping would store another number.
      if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return p.fail("value " + std::to_string(v) + " does not fit a TOML integer");
    }
    return TomlValue(static_cast<int64_t>(v));
  }
  static void text(const I& v, std::string& out) { out += std::to_string(v); }
};

template <>
struct Codec<Rgba> {
  static Status read(const TomlValue& v, Rgba& out, KeyPath& p);
  static Result<TomlValue> write(const Rgba& v, KeyPath&);
  static void text(const Rgba& v, std::string& out);
};

// A string of one of the accepted texts, or a table of one such key over an empty table.
Result<uint8_t> read_enum_text(const EnumDesc& d, const TomlValue& v, KeyPath& p);

template <SettingsEnum E>
struct Codec<E> {
  static Status read(const TomlValue& v, E& out, KeyPath& p) {
    Result<uint8_t> r = read_enum_text(enum_desc(E{}), v, p);
    if (!r.ok()) return r.error();
    out = static_cast<E>(*r);
    return {};
  }
  static Result<TomlValue> write(const E& v, KeyPath&) { return TomlValue(std::string(enum_text(v))); }
  static void text(const E& v, std::string& out) { out += enum_name(v); }
};

template <class T>
struct Codec<std::vector<T>> {
  static Status read(const TomlValue& v, std::vector<T>& out, KeyPath& p) {
    const TomlArray* a = v.as_array();
    if (!a) return invalid_type(p, v, "a sequence");
    std::vector<T> r;
    r.reserve(a->size());
    for (size_t i = 0; i < a->size(); ++i) {
      PathScope s(p, i);
      T item{};
      if (Status st = Codec<T>::read((*a)[i], item, p); !st.ok()) return st;
      r.push_back(std::move(item));
    }
    out = std::move(r);
    return {};
  }
  static Result<TomlValue> write(const std::vector<T>& v, KeyPath& p) {
    TomlArray a;
    a.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      PathScope s(p, i);
      Result<TomlValue> e = Codec<T>::write(v[i], p);
      if (!e.ok()) return e.error();
      a.push_back(std::move(*e));
    }
    return TomlValue(std::move(a));
  }
  static void text(const std::vector<T>& v, std::string& out) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      Codec<T>::text(v[i], out);
    }
    out += ']';
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static Status read(const TomlValue& v, std::map<std::string, T>& out, KeyPath& p) {
    const TomlTable* t = v.as_table();
    if (!t) return invalid_type(p, v, "a map");
    std::map<std::string, T> r;
    for (const TomlEntry& e : t->entries) {
      PathScope s(p, e.key);
      T item{};
      if (Status st = Codec<T>::read(e.value, item, p); !st.ok()) return st;
      r.insert_or_assign(e.key, std::move(item));
    }
    out = std::move(r);
    return {};
  }
  static Result<TomlValue> write(const std::map<std::string, T>& v, KeyPath& p) {
    TomlTable t;
    for (const auto& [k, item] : v) {
      PathScope s(p, k);
      Result<TomlValue> e = Codec<T>::write(item, p);
      if (!e.ok()) return e.error();
      t.add(k, std::move(*e));
    }
    return TomlValue(std::move(t));
  }
  static void text(const std::map<std::string, T>& v, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [k, item] : v) {
      if (!first) out += ", ";
      first = false;
      text_quoted(out, k);
      out += ": ";
      Codec<T>::text(item, out);
    }
    out += '}';
  }
};

// An optional inside a list or map element; as a record field it is absent instead.
template <class T>
struct Codec<std::optional<T>> {
  static Status read(const TomlValue& v, std::optional<T>& out, KeyPath& p) {
    T item{};
    if (Status st = Codec<T>::read(v, item, p); !st.ok()) return st;
    out = std::move(item);
    return {};
  }
  static Result<TomlValue> write(const std::optional<T>& v, KeyPath& p) {
    if (!v) return p.fail("an absent value cannot be written here");
    return Codec<T>::write(*v, p);
  }
  static void text(const std::optional<T>& v, std::string& out) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    Codec<T>::text(*v, out);
    out += ')';
  }
};

// ---- Field and record descriptions ----

template <class R>
struct FieldDesc {
  std::string_view key;
  std::vector<std::string_view> aliases;
  bool required = false;
  std::function<Status(const TomlValue&, R&, KeyPath&)> read;
  std::function<void(R&)> absent;                         // empty: keep the record's default
  std::function<Status(const R&, TomlTable&, KeyPath&)> write;  // adds the key, or leaves it out
  std::function<void(const R&, std::string&)> text;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R, class M>
class Field {
 public:
  Field(std::string_view key, M R::*member) : m_(member) { d_.key = key; }

  Field& required() {
    d_.required = true;
    return *this;
  }
  Field& alias(std::string_view a) {
    d_.aliases.push_back(a);
    return *this;
  }
  Field& absent(M value) {
    absent_ = std::move(value);
    return *this;
  }
  Field& write_if(std::function<bool(const M&)> pred) {
    write_if_ = std::move(pred);
    return *this;
  }
  Field& secret() {
    secret_ = true;
    return *this;
  }
  // A reader of its own for this key (another expectation text, a special form).
  Field& read_with(std::function<Status(const TomlValue&, M&, KeyPath&)> fn) {
    read_with_ = std::move(fn);
    return *this;
  }

  operator FieldDesc<R>() const {  // NOLINT: lets a description list its fields plainly
    FieldDesc<R> d = d_;
    M R::*m = m_;
    std::string_view key = d_.key;
    auto custom = read_with_;
    d.read = [m, custom](const TomlValue& v, R& r, KeyPath& p) -> Status {
      if (custom) return custom(v, r.*m, p);
      if constexpr (is_optional<M>::value) {
        typename M::value_type item{};
        if (Status st = Codec<typename M::value_type>::read(v, item, p); !st.ok()) return st;
        r.*m = std::move(item);
        return {};
      } else {
        return Codec<M>::read(v, r.*m, p);
      }
    };
    if (absent_) {
      M value = *absent_;
      d.absent = [m, value](R& r) { r.*m = value; };
    }
    auto pred = write_if_;
    bool secret = secret_;
    d.write = [m, key, pred, secret](const R& r, TomlTable& t, KeyPath& p) -> Status {
      static const M empty{};
      const M& value = secret ? empty : r.*m;
      if (pred && !pred(value)) return {};
      PathScope s(p, key);
      Result<TomlValue> out;
      if constexpr (is_optional<M>::value) {
        if (!value) return {};
        out = Codec<typename M::value_type>::write(*value, p);
      } else {
        out = Codec<M>::write(value, p);
      }
      if (!out.ok()) return out.error();
      t.add(std::string(key), std::move(*out));
      return {};
    };
    d.text = [m, secret](const R& r, std::string& out) {
      if (secret) out += SECRET_MASK;
      else Codec<M>::text(r.*m, out);
    };
    return d;
  }

 private:
  FieldDesc<R> d_;
  M R::*m_;
  std::optional<M> absent_;
  std::function<bool(const M&)> write_if_;
  std::function<Status(const TomlValue&, M&, KeyPath&)> read_with_;
  bool secret_ = false;
};

template <class R, class M>
Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>(key, member);
}

template <class R>
struct RecordDesc {
  RecordDesc(std::string_view record_name, std::initializer_list<FieldDesc<R>> list)
      : name(record_name), fields(list) {}
  RecordDesc& no_positional() {
    positional = false;
    return *this;
  }
  // The name the text form prints when it differs from the one errors use.
  RecordDesc& shown_as(std::string_view n) {
    display = n;
    return *this;
  }

  std::string_view name;
  std::string_view display;
  std::vector<FieldDesc<R>> fields;
  bool positional = true;
};

// ---- Record algorithms ----

template <class R>
Status read_record(const RecordDesc<R>& d, const TomlValue& v, R& out, KeyPath& p) {
  R r{};
  const size_t n = d.fields.size();
  std::vector<bool> seen(n, false);
  if (const TomlTable* t = v.as_table()) {
    for (const TomlEntry& e : t->entries) {
      size_t idx = n;
      for (size_t i = 0; i < n && idx == n; ++i) {
        if (d.fields[i].key == e.key) idx = i;
        for (std::string_view a : d.fields[i].aliases)
          if (a == e.key) idx = i;
      }
      if (idx == n) continue;  // unknown keys are skipped with their values
      if (seen[idx]) return duplicate_field(p, d.fields[idx].key);
      seen[idx] = true;
      PathScope s(p, e.key);
      if (Status st = d.fields[idx].read(e.value, r, p); !st.ok()) return st;
    }
    for (size_t i = 0; i < n; ++i) {
      if (seen[i]) continue;
      if (d.fields[i].required) return missing_field(p, d.fields[i].key);
      if (d.fields[i].absent) d.fields[i].absent(r);
    }
  } else if (const TomlArray* a = v.as_array(); a && d.positional) {
    for (size_t i = 0; i < n; ++i) {
      if (i < a->size()) {
        PathScope s(p, d.fields[i].key);
        if (Status st = d.fields[i].read((*a)[i], r, p); !st.ok()) return st;
      } else if (d.fields[i].required) {
        return invalid_length(p, a->size(), struct_with_elements(d.name, n));
      } else if (d.fields[i].absent) {
        d.fields[i].absent(r);
      }
    }
  } else {
    return invalid_type(p, v, "struct " + std::string(d.name));
  }
  out = std::move(r);
  return {};
}

template <class R>
Result<TomlTable> write_record(const RecordDesc<R>& d, const R& r, KeyPath& p) {
  TomlTable t;
  for (const FieldDesc<R>& f : d.fields)
    if (Status st = f.write(r, t, p); !st.ok()) return st.error();
  return t;
}

template <class R>
void record_text(const RecordDesc<R>& d, const R& r, std::string& out) {
  out += d.display.empty() ? d.name : d.display;
  if (d.fields.empty()) return;
  out += " { ";
  bool first = true;
  for (const FieldDesc<R>& f : d.fields) {
    if (!first) out += ", ";
    first = false;
    out += f.key;
    out += ": ";
    f.text(r, out);
  }
  out += " }";
}

template <DescribedRecord R>
struct Codec<R> {
  static Status read(const TomlValue& v, R& out, KeyPath& p) {
    return read_record(record_desc(static_cast<const R*>(nullptr)), v, out, p);
  }
  static Result<TomlValue> write(const R& r, KeyPath& p) {
    Result<TomlTable> t = write_record(record_desc(static_cast<const R*>(nullptr)), r, p);
    if (!t.ok()) return t.error();
    return TomlValue(std::move(*t));
  }
  static void text(const R& r, std::string& out) {
    record_text(record_desc(static_cast<const R*>(nullptr)), r, out);
  }
};

// ---- Entry points ----

// Reads a value of any codec type; `where` names the key path the value sits at, for errors.
template <class T>
Result<T> read_as(const TomlValue& v, std::string_view where = {}) {
  KeyPath p;
  if (!where.empty()) p.push(where);
  T out{};
  if (Status st = Codec<T>::read(v, out, p); !st.ok()) return st.error();
  return out;
}

template <class T>
Result<TomlValue> write_as(const T& value, std::string_view where = {}) {
  KeyPath p;
  if (!where.empty()) p.push(where);
  return Codec<T>::write(value, p);
}

// The one text form of a record or value for log lines; secrets print masked.
template <class T>
std::string debug_text(const T& value) {
  std::string out;
  Codec<T>::text(value, out);
  return out;
}

}  // namespace korvid::settings
