// The settings record kit: each record describes its fields once, and reading, writing and the
// log text form derive from that description. Defaults are the member initializers of the
// record (the header is where a reader finds them); a key that reads differently when absent
// says so with .absent(). Copies are the records' own copy constructors (plain values).
// Index: Key paths and read errors; Text forms (log lines); Codecs; Field and record descriptions; Record
// algorithms; Entry points.
//
// How a record is described (in its .cpp; the header, which includes record.h and not this
// file, declares record_desc):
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
// Field options: .required() (missing -> "missing field `k`"), .alias("old") (read only, up to
// two; a repeat through the alias is "duplicate field `k`"), .absent(v) (value for a missing
// key), .write_if(pred) (leave the key out unless pred(value); pred a plain function or a
// lambda without captures), .secret() (a text member: masked in the text form and always
// written empty, so no file ever receives it), .read_with(fn) (a reader of its own for one
// key, a plain function). RecordDesc::shown_as() changes the name the text form prints.
// A type that is no plain record (a tagged union, a map with its own keys) specializes
// Codec<T> with read/write/text instead, as dock_tree.h does.
// Member types with a codec: bool, std::string, float, double, the integer types, Rgba, every
// enumeration with an enum_desc(), std::vector<T>, std::array<T, N> (at least N elements read,
// N written), std::map<std::string, T>, std::optional<T>
// (absent when missing, not written when empty) and every described record (a nested table).
// A record also reads from an array of its values in field order unless .no_positional().
//
// Then: read_as<ToolbarSettings>(value), write_as(record) (a TomlValue table),
// debug_text(record) ("ToolbarSettings { height: 32.0, button_height: 22.0 }").
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvid/settings/enum_desc.h"
#include "korvid/settings/record.h"
#include "korvid/settings/toml_value.h"
#include "korvid/util/result.h"

namespace korvid::settings {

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

// Codec<T> (declared in record.h): read(value, out, path) -> Status;
// write(value, path) -> Result<TomlValue>; text(value, out).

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
      else out = static_cast<float>(d);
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
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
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

// A fixed-length list: at least N elements are read (extras dropped), exactly N written.
template <class T, size_t N>
struct Codec<std::array<T, N>> {
  static std::string expected() { return "an array of length " + std::to_string(N); }
  static Status read(const TomlValue& v, std::array<T, N>& out, KeyPath& p) {
    const TomlArray* a = v.as_array();
    if (!a) return invalid_type(p, v, expected());
    if (a->size() < N) return invalid_length(p, a->size(), expected());
    std::array<T, N> r{};
    for (size_t i = 0; i < N; ++i) {
      PathScope s(p, i);
      if (Status st = Codec<T>::read((*a)[i], r[i], p); !st.ok()) return st;
    }
    out = r;
    return {};
  }
  static Result<TomlValue> write(const std::array<T, N>& v, KeyPath& p) {
    TomlArray a;
    for (size_t i = 0; i < N; ++i) {
      PathScope s(p, i);
      Result<TomlValue> e = Codec<T>::write(v[i], p);
      if (!e.ok()) return e.error();
      a.push_back(std::move(*e));
    }
    return TomlValue(std::move(a));
  }
  static void text(const std::array<T, N>& v, std::string& out) {
    out += '[';
    for (size_t i = 0; i < N; ++i) {
      if (i) out += ", ";
      Codec<T>::text(v[i], out);
    }
    out += ']';
  }
};

// ---- Field and record descriptions ----
//
// A description is data, not code: every field holds its key, its options and the address of
// one small set of functions for its member type. A record file therefore compiles one set of
// functions per member type it uses, not a closure per field; enumerations share one set, the
// common scalar types come compiled from kit.cpp, and the walking of keys, positions, secrets
// and texts is compiled once, in kit.cpp.

struct FieldEntry;

// The functions of one member type. `member` is the address of the member in the record.
struct FieldOps {
  Status (*read)(const FieldEntry& f, const TomlValue& v, void* member, KeyPath& p);
  void (*absent)(const FieldEntry& f, void* member);  // sets the absent value
  // Adds the key to the table, or leaves it out (write_if, an empty optional).
  Status (*write)(const FieldEntry& f, const void* member, TomlTable& t, KeyPath& p);
  void (*text)(const FieldEntry& f, const void* member, std::string& out);
};

// One field of a description, whatever the record and member type.
struct FieldEntry {
  std::string_view key;
  std::array<std::string_view, 2> aliases{};  // read-only second names; empty ones unused
  bool required = false;
  bool secret = false;  // a text member: written empty, masked in text forms
  // The writer puts the key into every table of the record (no optional, no write_if, no
  // absent value of older files): a table read without it was cut or changed.
  bool always_written = true;
  const FieldOps* ops = nullptr;
  const EnumDesc* enum_type = nullptr;  // an enumeration member's texts
  // The member's address in a record: the record's own accessor over the member pointer.
  void* (*member_of)(const FieldEntry& f, const void* record) = nullptr;
  // The member pointer as bytes; only member_of, which knows its type, reads it back.
  alignas(std::max_align_t) unsigned char member[2 * sizeof(void*)] = {};
  std::shared_ptr<const void> absent_value;  // the member type's value; empty: keep the default
  void (*write_if)() = nullptr;              // bool (*)(const M&)
  void (*read_with)() = nullptr;             // Status (*)(const TomlValue&, M&, KeyPath&)

  void* at(void* record) const { return member_of(*this, record); }
  const void* at(const void* record) const { return member_of(*this, record); }
};

// A field of the record R (keeps a field of another record out of R's description).
template <class R>
struct FieldDesc : FieldEntry {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Adds a written value under the field's key, or passes the error on.
Status add_written(const FieldEntry& f, Result<TomlValue> value, TomlTable& t);

template <class M>
struct MemberOps {
  using WriteIf = bool (*)(const M&);
  using ReadWith = Status (*)(const TomlValue&, M&, KeyPath&);
  static Status read(const FieldEntry& f, const TomlValue& v, void* member, KeyPath& p);
  static void absent(const FieldEntry& f, void* member);
  static Status write(const FieldEntry& f, const void* member, TomlTable& t, KeyPath& p);
  static void text(const FieldEntry& f, const void* member, std::string& out);
  static constexpr FieldOps ops = {&read, &absent, &write, &text};
};

template <class M>
Status MemberOps<M>::read(const FieldEntry& f, const TomlValue& v, void* member, KeyPath& p) {
  M& m = *static_cast<M*>(member);
  if (f.read_with) return reinterpret_cast<ReadWith>(f.read_with)(v, m, p);
  if constexpr (is_optional<M>::value) {
    // As a field an optional is absent when missing, so a present key holds the value.
    typename M::value_type item{};
    if (Status st = Codec<typename M::value_type>::read(v, item, p); !st.ok()) return st;
    m = std::move(item);
    return {};
  } else {
    return Codec<M>::read(v, m, p);
  }
}

template <class M>
void MemberOps<M>::absent(const FieldEntry& f, void* member) {
  *static_cast<M*>(member) = *static_cast<const M*>(f.absent_value.get());
}

template <class M>
Status MemberOps<M>::write(const FieldEntry& f, const void* member, TomlTable& t, KeyPath& p) {
  const M& value = *static_cast<const M*>(member);
  if (f.write_if && !reinterpret_cast<WriteIf>(f.write_if)(value)) return {};
  if constexpr (is_optional<M>::value) {
    if (!value) return {};
    return add_written(f, Codec<typename M::value_type>::write(*value, p), t);
  } else {
    return add_written(f, Codec<M>::write(value, p), t);
  }
}

template <class M>
void MemberOps<M>::text(const FieldEntry&, const void* member, std::string& out) {
  Codec<M>::text(*static_cast<const M*>(member), out);
}

// Compiled once in kit.cpp.
extern template struct MemberOps<bool>;
extern template struct MemberOps<std::string>;
extern template struct MemberOps<float>;
extern template struct MemberOps<double>;
extern template struct MemberOps<uint8_t>;
extern template struct MemberOps<uint16_t>;
extern template struct MemberOps<uint32_t>;
extern template struct MemberOps<uint64_t>;
extern template struct MemberOps<int32_t>;
extern template struct MemberOps<int64_t>;
extern template struct MemberOps<Rgba>;
extern template struct MemberOps<std::optional<Rgba>>;
extern template struct MemberOps<std::optional<uint32_t>>;
extern template struct MemberOps<std::optional<uint64_t>>;
extern template struct MemberOps<std::vector<std::string>>;
extern template struct MemberOps<std::vector<uint64_t>>;

// The one set for every enumeration: the member is its byte, the texts come from enum_type.
extern const FieldOps ENUM_MEMBER_OPS;

template <class R, class M>
void* member_address(const FieldEntry& f, const void* record) {
  M R::*m;
  std::memcpy(&m, f.member, sizeof m);
  // The entry points hand in a const record only to the write and text functions.
  return &(const_cast<R*>(static_cast<const R*>(record))->*m);
}

template <class R, class M>
class Field {
 public:
  Field(std::string_view key, M R::*member) {
    static_assert(sizeof member <= sizeof d_.member);
    d_.key = key;
    if constexpr (SettingsEnum<M>) {
      static_assert(sizeof(M) == 1 && std::is_same_v<std::underlying_type_t<M>, uint8_t>);
      d_.ops = &ENUM_MEMBER_OPS;
      d_.enum_type = &enum_desc(M{});
    } else {
      d_.ops = &MemberOps<M>::ops;
    }
    d_.member_of = &member_address<R, M>;
    std::memcpy(d_.member, &member, sizeof member);
    d_.always_written = !is_optional<M>::value;
  }

  Field& required() {
    d_.required = true;
    return *this;
  }
  // Up to two second names, read only.
  Field& alias(std::string_view a) {
    (d_.aliases[0].empty() ? d_.aliases[0] : d_.aliases[1]) = a;
    return *this;
  }
  Field& absent(M value) {
    d_.absent_value = std::make_shared<const M>(std::move(value));
    d_.always_written = false;  // older files lack it
    return *this;
  }
  Field& write_if(bool (*pred)(const M&)) {
    d_.ops = &MemberOps<M>::ops;  // the typed functions call pred
    d_.write_if = reinterpret_cast<void (*)()>(pred);
    d_.always_written = false;
    return *this;
  }
  Field& secret() {
    static_assert(std::is_same_v<M, std::string>, "only a text can be secret");
    d_.secret = true;
    return *this;
  }
  // A reader of its own for this key (another expectation text, a special form).
  Field& read_with(Status (*fn)(const TomlValue&, M&, KeyPath&)) {
    d_.ops = &MemberOps<M>::ops;  // the typed functions call fn
    d_.read_with = reinterpret_cast<void (*)()>(fn);
    return *this;
  }

  operator FieldDesc<R>() const { return d_; }  // NOLINT: lets a description list its fields plainly

 private:
  FieldDesc<R> d_;
};

template <class R, class M>
Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>(key, member);
}

// What the record algorithms read of a description, whatever the record.
struct RecordShape {
  std::string_view name;
  std::string_view display;
  std::vector<FieldEntry> fields;
  bool positional = true;
};

template <class R>
struct RecordDesc : RecordShape {
  RecordDesc(std::string_view record_name, std::initializer_list<FieldDesc<R>> list) {
    name = record_name;
    fields.assign(list.begin(), list.end());
  }
  // More fields after those listed: a long record lists them in named groups.
  RecordDesc& add(std::initializer_list<FieldDesc<R>> list) {
    fields.insert(fields.end(), list.begin(), list.end());
    return *this;
  }
  RecordDesc& no_positional() {
    positional = false;
    return *this;
  }
  // The name the text form prints when it differs from the one errors use.
  RecordDesc& shown_as(std::string_view n) {
    display = n;
    return *this;
  }
};

// ---- Record algorithms ----

// While one is alive on its thread, the reads note the first key a table lacks of those its
// record always writes (FieldEntry::always_written) and the first key no record knows, as
// "dom_settings.style.row_height": a file the program wrote has neither, a file cut short or
// with a changed key has one. Reading is unchanged: a missing key still takes its default,
// an unknown one is still dropped.
class UnwrittenKeyWatch {
 public:
  UnwrittenKeyWatch();
  ~UnwrittenKeyWatch();
  UnwrittenKeyWatch(const UnwrittenKeyWatch&) = delete;
  UnwrittenKeyWatch& operator=(const UnwrittenKeyWatch&) = delete;
  // The first mark as a text for the log: "no `a.b`" or "unknown key `a.c`".
  std::optional<std::string> first() const;
  // The first unknown key ("a.c") when no key is missing: the file holds more than the program
  // writes, and lacks nothing.
  std::optional<std::string> only_unknown_key() const;
  void note_missing(const KeyPath& p);
  void note_unknown(const KeyPath& p);

 private:
  std::optional<std::string> first_;
  std::optional<std::string> first_unknown_;
  bool missing_ = false;
  UnwrittenKeyWatch* outer_ = nullptr;
};

// Reads the fields into `record`, a default record; on failure it is left part-read.
Status read_fields(const RecordShape& d, const TomlValue& v, void* record, KeyPath& p);
Status write_fields(const RecordShape& d, const void* record, TomlTable& t, KeyPath& p);
void record_text(const RecordShape& d, const void* record, std::string& out);

template <class R>
Status read_record(const RecordDesc<R>& d, const TomlValue& v, R& out, KeyPath& p) {
  R r{};
  if (Status st = read_fields(d, v, &r, p); !st.ok()) return st;
  out = std::move(r);
  return {};
}

template <class R>
Result<TomlTable> write_record(const RecordDesc<R>& d, const R& r, KeyPath& p) {
  TomlTable t;
  if (Status st = write_fields(d, &r, t, p); !st.ok()) return st.error();
  return t;
}

template <class R>
void record_text(const RecordDesc<R>& d, const R& r, std::string& out) {
  record_text(static_cast<const RecordShape&>(d), static_cast<const void*>(&r), out);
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
  static void text(const R& r, std::string& out) { record_text(record_desc(static_cast<const R*>(nullptr)), r, out); }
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
