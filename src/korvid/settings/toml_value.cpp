/*
 * Turns TOML text into the program's own ordered tree of values and writes such a tree back as
 * text. Parsing lets toml++ build its table, then copies it recursively, restoring file order and
 * reporting failures as an Error instead of an exception. Writing is done by hand: a table's plain
 * values come first, then its sub-tables under headers, with shared helpers for keys, strings and
 * floats. Comments and layout of the source text are not kept.
 */
#include "korvid/settings/toml_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace korvid::settings {

// Linear search in entry order, returning null when the key is absent. The pointer leads into
// entries, so a later add to the same table may leave it dangling.
const TomlValue* TomlTable::find(std::string_view key) const {
  for (const auto& e : entries)
    if (e.key == key) return &e.value;
  return nullptr;
}

TomlValue* TomlTable::find(std::string_view key) {
  for (auto& e : entries)
    if (e.key == key) return &e.value;
  return nullptr;
}

// Appends without looking for the key. Callers must keep keys unique: find would see only the
// first of two equal keys, yet both would be rendered, and TOML forbids a repeated key.
void TomlTable::add(std::string key, TomlValue value) {
  entries.push_back(TomlEntry{std::move(key), std::move(value)});
}

// Order counts: two tables with the same keys and values in a different order are unequal.
bool operator==(const TomlTable& a, const TomlTable& b) { return a.entries == b.entries; }

// ---- Parsing (the only place that sees toml++) ----

namespace {

struct Pos {
  uint32_t line = 0, column = 0;
  // Line first, then column, so 3:9 sorts before 4:1, and keys sharing a line, as in an inline
  // table, sort from left to right.
  bool operator<(const Pos& o) const { return line != o.line ? line < o.line : column < o.column; }
};

TomlValue convert(const toml::node& n);

TomlTable convert_table(const toml::table& t) {
  // toml++ keeps keys sorted; the readers want file order, which the key positions give.
  std::vector<std::pair<Pos, const toml::key*>> keys;
  std::vector<const toml::node*> nodes;
  keys.reserve(t.size());
  for (auto it = t.begin(); it != t.end(); ++it) {
    const auto& src = it->first.source().begin;
    keys.emplace_back(Pos{src.line, src.column}, &it->first);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TomlTable out;
  out.entries.reserve(keys.size());
  for (const auto& [pos, key] : keys) {
    // Only keys were sorted, so the value is fetched by name from the toml++ table.
    const toml::node* n = t.get(key->str());
    if (n) out.add(std::string(key->str()), convert(*n));
  }
  return out;
}

TomlValue convert(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table: return convert_table(*n.as_table());
    case toml::node_type::array: {
      TomlArray a;
      const toml::array& arr = *n.as_array();
      a.reserve(arr.size());
      for (const toml::node& e : arr) a.push_back(convert(e));
      return a;
    }
    case toml::node_type::string: return std::string(n.as_string()->get());
    case toml::node_type::integer: return n.as_integer()->get();
    case toml::node_type::floating_point: return TomlValue::f64(n.as_floating_point()->get());
    case toml::node_type::boolean: return n.as_boolean()->get();
    default: {
      // What remains are dates, times and date-times. They are kept as the text toml++ prints,
      // which inline_into later writes without quotes so that they do not turn into strings.
      std::ostringstream os;
      n.visit([&](const auto& v) { os << v; });
      return TomlDateTime{os.str()};
    }
  }
}

}  // namespace

Result<TomlTable> toml_parse(std::string_view text, std::string_view source_name) {
  try {
    toml::table t = toml::parse(text, source_name);
    // Converted inside the try, so an exception thrown while copying also becomes an Error. The
    // parse_error handler has to precede the general one, which would otherwise catch it and lose
    // the line and column.
    return convert_table(t);
  } catch (const toml::parse_error& e) {
    const auto& b = e.source().begin;
    return Error(ErrorKind::Invalid,
                 fmt::format("TOML parse error at line {}, column {}: {}", b.line, b.column, e.description()));
  } catch (const std::exception& e) {
    return Error(ErrorKind::Invalid, fmt::format("TOML parse error: {}", e.what()));
  }
}

// ---- Writing ----

std::string toml_float_text(double v, bool single) {
  // Handled before to_chars because TOML accepts only the spellings inf and nan, with an optional
  // sign.
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // to_chars gives the shortest text that reads back to the same value in the given type. The cast
  // matters for single values: 0.1f prints as 0.1, but widened to double it would print as
  // 0.10000000149011612.
  std::to_chars_result r =
      single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)) : std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Adds a fraction where there is none, so that a whole number stays a float when read again: 300
  // becomes 300.0. With an exponent the fraction has to go before the e: 1e+20 becomes 1.0e+20.
  size_t e = s.find('e');
  if (e != std::string::npos) {
    if (s.find('.') == std::string::npos) s.insert(e, ".0");
  } else if (s.find('.') == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string toml_quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", c);
        else out += ch;
    }
  }
  out += '"';
  return out;
}

namespace {

std::string key_text(std::string_view k) {
  // An empty key, or one with a dot, space or non-ASCII letter, must be quoted. Unquoted, a.b
  // would mean key b inside table a.
  bool bare = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(k) : toml_quote(k);
}

bool is_table_array(const TomlValue& v) {
  const TomlArray* a = v.as_array();
  // An empty array is not a table array: render_table would write no header for it and the key
  // would vanish, so it goes out inline as []. An array mixing tables with other values is written
  // inline too.
  if (!a || a->empty()) return false;
  return std::all_of(a->begin(), a->end(), [](const TomlValue& e) { return e.is_table(); });
}

// Writes any value on a single line, for example { a = 1, b = [2, 3] }. The switch on kind is what
// makes each as_ pointer safe to dereference.
void inline_into(std::string& out, const TomlValue& v) {
  switch (v.kind()) {
    case TomlValue::Kind::Bool: out += *v.as_bool() ? "true" : "false"; break;
    case TomlValue::Kind::Int: out += std::to_string(*v.as_int()); break;
    case TomlValue::Kind::Float: out += toml_float_text(v.as_float()->value, v.as_float()->single); break;
    case TomlValue::Kind::String: out += toml_quote(*v.as_string()); break;
    case TomlValue::Kind::DateTime: out += v.as_datetime()->text; break;
    case TomlValue::Kind::Array: {
      out += '[';
      bool first = true;
      for (const TomlValue& e : *v.as_array()) {
        if (!first) out += ", ";
        first = false;
        inline_into(out, e);
      }
      out += ']';
      break;
    }
    case TomlValue::Kind::Table: {
      const TomlTable& t = *v.as_table();
      if (t.empty()) {
        out += "{}";
        break;
      }
      out += "{ ";
      bool first = true;
      for (const TomlEntry& e : t.entries) {
        if (!first) out += ", ";
        first = false;
        out += key_text(e.key);
        out += " = ";
        inline_into(out, e.value);
      }
      out += " }";
      break;
    }
  }
}

void render_table(std::string& out, const std::string& path, const TomlTable& t) {
  // Plain values must all be written before the first header, because a key below [b] belongs to
  // b. The entries a = 1, b = { c = 2 }, d = 3 come out as a, d, then [b] with c, so reading the
  // text back gives the order a, d, b.
  for (const TomlEntry& e : t.entries) {
    if (e.value.is_table() || is_table_array(e.value)) continue;
    out += key_text(e.key);
    out += " = ";
    inline_into(out, e.value);
    out += '\n';
  }
  for (const TomlEntry& e : t.entries) {
    // Headers carry the full path from the root, each part quoted on its own where needed, since
    // TOML headers are not relative to the one above.
    std::string sub = path.empty() ? key_text(e.key) : path + "." + key_text(e.key);
    if (const TomlTable* st = e.value.as_table()) {
      if (!out.empty()) out += '\n';
      // Written even for an empty table, which would otherwise be lost.
      out += "[" + sub + "]\n";
      render_table(out, sub, *st);
    } else if (is_table_array(e.value)) {
      // Each element gets its own [[...]] header, and its sub-tables follow at once: TOML attaches
      // [x.y] to the latest [[x]], so they cannot be gathered at the end.
      for (const TomlValue& el : *e.value.as_array()) {
        if (!out.empty()) out += '\n';
        out += "[[" + sub + "]]\n";
        render_table(out, sub, *el.as_table());
      }
    }
  }
}

}  // namespace

std::string toml_render(const TomlTable& root) {
  std::string out;
  render_table(out, "", root);
  return out;
}

}  // namespace korvid::settings
