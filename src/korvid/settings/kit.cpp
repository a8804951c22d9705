#include "korvid/settings/kit.h"

#include <fmt/format.h>

#include "korvid/util/quote.h"

namespace korvid::settings {

// ---- Key paths and read errors ----

std::string KeyPath::text() const {
  std::string out;
  for (const auto& [s, index] : parts_) {
    if (!out.empty() && !index) out += '.';
    out += s;
  }
  return out;
}

Error KeyPath::fail(std::string message) const {
  if (parts_.empty()) return Error(ErrorKind::Invalid, std::move(message));
  return Error(ErrorKind::Invalid, text() + ": " + message);
}

std::string found_text(const TomlValue& v) {
  switch (v.kind()) {
    case TomlValue::Kind::Bool: return fmt::format("boolean `{}`", *v.as_bool() ? "true" : "false");
    case TomlValue::Kind::Int: return fmt::format("integer `{}`", *v.as_int());
    case TomlValue::Kind::Float:
      return fmt::format("floating point `{}`", text_float(v.as_float()->value, false));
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

Error missing_field(const KeyPath& p, std::string_view key) {
  return p.fail(fmt::format("missing field `{}`", key));
}

Error duplicate_field(const KeyPath& p, std::string_view key) {
  return p.fail(fmt::format("duplicate field `{}`", key));
}

std::string struct_with_elements(std::string_view name, size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

// ---- Text forms ----

void text_quoted(std::string& out, std::string_view s) { out += debug_quote(s); }

std::string text_float(double v, bool single) {
  if (std::isnan(v)) return "NaN";
  return toml_float_text(v, single);
}

// ---- Colour ----

Status Codec<Rgba>::read(const TomlValue& v, Rgba& out, KeyPath& p) {
  const TomlArray* a = v.as_array();
  if (!a) return invalid_type(p, v, "an array of 4 integers");
  if (a->size() < 4) return invalid_length(p, a->size(), "an array of 4 integers");
  uint8_t c[4];
  for (size_t i = 0; i < 4; ++i) {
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

void Codec<Rgba>::text(const Rgba& v, std::string& out) {
  out += fmt::format("[{}, {}, {}, {}]", v.r, v.g, v.b, v.a);
}

// ---- Enumerations ----

Result<uint8_t> read_enum_text(const EnumDesc& d, const TomlValue& v, KeyPath& p) {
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
  if (!r.ok()) return p.fail(r.error().message);
  return r;
}

}  // namespace korvid::settings
