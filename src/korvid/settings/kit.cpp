/*
 * Moves settings records between TOML values and C++ structs by walking a RecordShape instead of
 * using code written per struct. For each field, read_fields, write_fields and record_text call
 * the functions in its FieldOps with the member's address. A KeyPath goes along and PathScope
 * extends it, so an error names the key where it arose. An UnwrittenKeyWatch alive on the same
 * thread collects the missing and unknown keys that a read tolerates.
 */
#include "korvid/settings/kit.h"

#include <fmt/format.h>

#include "korvid/util/log.h"
#include "korvid/util/quote.h"

namespace korvid::settings {

// ---- Key paths and read errors ----

std::string KeyPath::text() const {
  std::string out;
  for (const auto& [s, index] : parts_) {
    // Keys are joined by dots, so "a" and "b" give "a.b"; an index part follows its parent
    // directly.
    if (!out.empty() && !index) out += '.';
    out += s;
  }
  return out;
}

Error KeyPath::fail(std::string message) const {
  // At the root there is no path, and a prefix would leave a bare ": " before the message.
  if (parts_.empty()) return Error(ErrorKind::Invalid, std::move(message));
  return Error(ErrorKind::Invalid, text() + ": " + message);
}

std::string found_text(const TomlValue& v) {
  // Each accessor is dereferenced unchecked, which holds because kind() has just named the type
  // the value carries.
  switch (v.kind()) {
    case TomlValue::Kind::Bool: return fmt::format("boolean `{}`", *v.as_bool() ? "true" : "false");
    case TomlValue::Kind::Int: return fmt::format("integer `{}`", *v.as_int());
    case TomlValue::Kind::Float: return fmt::format("floating point `{}`", text_float(v.as_float()->value, false));
    case TomlValue::Kind::String: {
      std::string s = "string ";
      text_quoted(s, *v.as_string());
      return s;
    }
    case TomlValue::Kind::DateTime: return fmt::format("date-time `{}`", v.as_datetime()->text);
    case TomlValue::Kind::Array: return "sequence";
    case TomlValue::Kind::Table: return "map";
  }
  return "value";
}

Error invalid_type(const KeyPath& p, const TomlValue& found, std::string_view expected) {
  return p.fail(fmt::format("invalid type: {}, expected {}", found_text(found), expected));
}

Error invalid_value(const KeyPath& p, int64_t found, std::string_view expected) {
  return p.fail(fmt::format("invalid value: integer `{}`, expected {}", found, expected));
}

Error invalid_length(const KeyPath& p, size_t found, std::string_view expected) {
  return p.fail(fmt::format("invalid length {}, expected {}", found, expected));
}

Error missing_field(const KeyPath& p, std::string_view key) { return p.fail(fmt::format("missing field `{}`", key)); }

Error duplicate_field(const KeyPath& p, std::string_view key) {
  return p.fail(fmt::format("duplicate field `{}`", key));
}

std::string struct_with_elements(std::string_view name, size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

// ---- Text forms ----

void text_quoted(std::string& out, std::string_view s) { out += debug_quote(s); }

std::string text_float(double v, bool single) {
  // TOML spells this value "nan", so it is caught before the TOML formatter to get the form used
  // in texts.
  if (std::isnan(v)) return "NaN";
  return toml_float_text(v, single);
}

// ---- Colour ----

Status Codec<Rgba>::read(const TomlValue& v, Rgba& out, KeyPath& p) {
  const TomlArray* a = v.as_array();
  if (!a) return invalid_type(p, v, "an array of 4 integers");
  if (a->size() < 4) return invalid_length(p, a->size(), "an array of 4 integers");
  // The components go into a local array first, so a bad one leaves `out` as it was.
  uint8_t c[4];
  for (size_t i = 0; i < 4; ++i) {
    // Puts the index on the path, so the error points at the component and not just at the colour.
    PathScope s(p, i);
    if (Status st = Codec<uint8_t>::read((*a)[i], c[i], p); !st.ok()) return st;
  }
  // Elements after the fourth are ignored.
  out = Rgba{c[0], c[1], c[2], c[3]};
  return {};
}

Result<TomlValue> Codec<Rgba>::write(const Rgba& v, KeyPath&) {
  return TomlValue(TomlArray{int64_t{v.r}, int64_t{v.g}, int64_t{v.b}, int64_t{v.a}});
}

void Codec<Rgba>::text(const Rgba& v, std::string& out) { out += fmt::format("[{}, {}, {}, {}]", v.r, v.g, v.b, v.a); }

// ---- Field functions ----

Status add_written(const FieldEntry& f, Result<TomlValue> value, TomlTable& t) {
  // On an error nothing is added: the key is absent from `t` and the caller gets the error.
  if (!value.ok()) return value.error();
  t.add(std::string(f.key), std::move(*value));
  return {};
}

// Explicit instantiation generates the members of MemberOps for these types here, so their
// definitions must be visible at this point.
template struct MemberOps<bool>;
template struct MemberOps<std::string>;
template struct MemberOps<float>;
template struct MemberOps<double>;
template struct MemberOps<uint8_t>;
template struct MemberOps<uint16_t>;
template struct MemberOps<uint32_t>;
template struct MemberOps<uint64_t>;
template struct MemberOps<int32_t>;
template struct MemberOps<int64_t>;
template struct MemberOps<Rgba>;
template struct MemberOps<std::optional<Rgba>>;
template struct MemberOps<std::optional<uint32_t>>;
template struct MemberOps<std::optional<uint64_t>>;
template struct MemberOps<std::vector<std::string>>;
template struct MemberOps<std::vector<uint64_t>>;

namespace {

// An enumeration member is one byte, which unsigned char access may read and write.
Status enum_member_read(const FieldEntry& f, const TomlValue& v, void* member, KeyPath& p) {
  Result<uint8_t> r = read_enum_text(*f.enum_type, v, p);
  // The member is written only after the text was recognised; a bad value leaves it unchanged.
  if (!r.ok()) return r.error();
  *static_cast<unsigned char*>(member) = *r;
  return {};
}

// Copies the one stored byte and needs `absent_value` to be set, which set_absent checks before
// the call.
void enum_member_absent(const FieldEntry& f, void* member) {
  *static_cast<unsigned char*>(member) = *static_cast<const unsigned char*>(f.absent_value.get());
}

Status enum_member_write(const FieldEntry& f, const void* member, TomlTable& t, KeyPath&) {
  const uint8_t v = *static_cast<const unsigned char*>(member);
  // The file receives the `written` spelling, while enum_member_text uses `name`; the two come
  // from separate lookups and need not agree.
  t.add(std::string(f.key), TomlValue(std::string(f.enum_type->written(v))));
  return {};
}

void enum_member_text(const FieldEntry& f, const void* member, std::string& out) {
  out += f.enum_type->name(*static_cast<const unsigned char*>(member));
}

}  // namespace

// The initialisers go by position and must follow the member order of FieldOps.
const FieldOps ENUM_MEMBER_OPS = {&enum_member_read, &enum_member_absent, &enum_member_write, &enum_member_text};

// ---- Record algorithms ----

namespace {

// One pointer per thread, so a watch hears only of reads made on the thread that created it.
thread_local UnwrittenKeyWatch* active_watch = nullptr;

bool names_field(const FieldEntry& f, std::string_view key) {
  if (f.key == key) return true;
  // Empty alias slots are passed over, or an empty key in a file would match them.
  for (std::string_view a : f.aliases)
    if (!a.empty() && a == key) return true;
  return false;
}

void set_absent(const FieldEntry& f, void* record) {
  // Without an absent value the member keeps whatever the record held before the read.
  if (f.absent_value) f.ops->absent(f, f.at(record));
}

}  // namespace

// Watches form a stack through `outer_`: while an inner one lives, it alone receives the notes.
// They must therefore end in reverse order of creation and on their own thread, as scoped locals
// do.
UnwrittenKeyWatch::UnwrittenKeyWatch() : outer_(active_watch) { active_watch = this; }
UnwrittenKeyWatch::~UnwrittenKeyWatch() { active_watch = outer_; }
std::optional<std::string> UnwrittenKeyWatch::first() const { return first_; }
std::optional<std::string> UnwrittenKeyWatch::only_unknown_key() const {
  // One missing key withdraws the answer, even when an unknown key was noted as well.
  return missing_ ? std::nullopt : first_unknown_;
}
void UnwrittenKeyWatch::note_missing(const KeyPath& p) {
  missing_ = true;
  if (!first_) first_ = "no `" + p.text() + "`";
}
void UnwrittenKeyWatch::note_unknown(const KeyPath& p) {
  // Kept apart from `first_`, which may already hold the note of a missing key.
  if (!first_unknown_) first_unknown_ = p.text();
  if (!first_) first_ = "unknown key `" + p.text() + "`";
}

// Fields are written into `record` as they are read, so after an error it is partly filled and
// should not be used as a result.
Status read_fields(const RecordShape& d, const TomlValue& v, void* record, KeyPath& p) {
  const size_t n = d.fields.size();
  if (const TomlTable* t = v.as_table()) {
    std::vector<bool> seen(n, false);
    for (const TomlEntry& e : t->entries) {
      // `n` stands for "no field yet"; the search ends at the first field whose key or alias
      // matches.
      size_t idx = n;
      for (size_t i = 0; i < n && idx == n; ++i)
        if (names_field(d.fields[i], e.key)) idx = i;
      if (idx == n) {
        // Unknown keys are skipped with their values; the log names each, so that a key a
        // damaged byte changed does not lose its setting unseen.
        PathScope s(p, e.key);
        log::get("korvid::ui::settings_files").warn("settings: unknown key {} in {} dropped", p.text(), d.name);
        if (active_watch) active_watch->note_unknown(p);
        continue;
      }
      const FieldEntry& f = d.fields[idx];
      // `seen` goes by field and not by spelling, so a table that holds both a key and one of its
      // aliases is refused too.
      if (seen[idx]) return duplicate_field(p, f.key);
      seen[idx] = true;
      PathScope s(p, e.key);
      if (Status st = f.ops->read(f, e.value, f.at(record), p); !st.ok()) return st;
    }
    // Fields the table left out: a required one is an error, one that is always written is
    // reported to the watch, and both that one and the rest fall back to their absent value.
    for (size_t i = 0; i < n; ++i) {
      if (seen[i]) continue;
      if (d.fields[i].required) return missing_field(p, d.fields[i].key);
      if (active_watch && d.fields[i].always_written) {
        PathScope s(p, d.fields[i].key);
        active_watch->note_missing(p);
      }
      set_absent(d.fields[i], record);
    }
  } else if (const TomlArray* a = v.as_array(); a && d.positional) {
    // Values are matched by position, so reordering the fields of a positional record changes what
    // existing arrays mean. With three fields and two elements the third field is treated as
    // absent, or is an error if required; surplus elements are ignored.
    for (size_t i = 0; i < n; ++i) {
      const FieldEntry& f = d.fields[i];
      if (i < a->size()) {
        PathScope s(p, f.key);
        if (Status st = f.ops->read(f, (*a)[i], f.at(record), p); !st.ok()) return st;
      } else if (f.required) {
        return invalid_length(p, a->size(), struct_with_elements(d.name, n));
      } else {
        set_absent(f, record);
      }
    }
  } else {
    return invalid_type(p, v, "struct " + std::string(d.name));
  }
  return {};
}

Status write_fields(const RecordShape& d, const void* record, TomlTable& t, KeyPath& p) {
  for (const FieldEntry& f : d.fields) {
    // A secret is always written, and always empty, so no file ever receives it.
    if (f.secret) {
      t.add(std::string(f.key), TomlValue(std::string()));
      continue;
    }
    PathScope s(p, f.key);
    // The field's function adds the entry itself, so after a failure `t` still holds the fields
    // written before it.
    if (Status st = f.ops->write(f, f.at(record), t, p); !st.ok()) return st;
  }
  return {};
}

void record_text(const RecordShape& d, const void* record, std::string& out) {
  out += d.display.empty() ? d.name : d.display;
  // A record without fields is just its name; otherwise the form is `Name { a: 1, b: 2 }`.
  if (d.fields.empty()) return;
  out += " { ";
  bool first = true;
  for (const FieldEntry& f : d.fields) {
    if (!first) out += ", ";
    first = false;
    out += f.key;
    out += ": ";
    // The member's text function is not called for a secret, so its value does not enter `out`.
    if (f.secret) out += SECRET_MASK;
    else f.ops->text(f, f.at(record), out);
  }
  out += " }";
}

// ---- Enumerations ----

Result<uint8_t> read_enum_text(const EnumDesc& d, const TomlValue& v, KeyPath& p) {
  // Borrows from `v` in both forms, which is enough because it is used only until the parse below.
  std::string_view text;
  if (const std::string* s = v.as_string()) {
    text = *s;
  } else if (const TomlTable* t = v.as_table()) {
    // The table form names the value as its one key over an empty table.
    if (t->size() != 1) return invalid_length(p, t->size(), "a table of exactly one variant");
    const TomlTable* inner = t->entries[0].value.as_table();
    if (!inner || !inner->empty()) return invalid_type(p, t->entries[0].value, "unit variant");
    text = t->entries[0].key;
  } else {
    return invalid_type(p, v, "string or map");
  }
  Result<uint8_t> r = d.parse(text);
  // The parser knows nothing of the position in the file, so its message is wrapped again with the
  // path.
  if (!r.ok()) return p.fail(r.error().message);
  return r;
}

}  // namespace korvid::settings
