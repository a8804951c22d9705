/*
 * Reads, writes and prints one node of a dock tree, choosing the field table by the node's
 * variant. Reading first separates the tag from the remaining values, then hands those to the
 * table of the variant it names; writing goes the other way and puts the tag in front. A split
 * holds child nodes of the same type, so whole trees are handled by recursion through this codec.
 * Errors carry the key path that the callers build up on the way down.
 */
#include "korvid/settings/dock_tree.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

namespace {

// TOML integers are signed 64-bit, so a negative one has to be refused before the cast; otherwise
// -1 would turn into a huge index.
Status read_usize(const TomlValue& v, uint64_t& out, KeyPath& p) {
  const int64_t* i = v.as_int();
  if (!i) return invalid_type(p, v, "usize");
  if (*i < 0) return invalid_value(p, *i, "usize");
  out = static_cast<uint64_t>(*i);
  return {};
}

const RecordDesc<DockLeaf>& leaf_desc() {
  static const RecordDesc<DockLeaf> d =
      RecordDesc<DockLeaf>("variant DockNodeSettings::Leaf", {field("panel_id", &DockLeaf::panel_id).required()})
          .shown_as("Leaf");
  return d;
}

// Only active may be missing, which leaves it at 0, the first tab.
const RecordDesc<DockTabs>& tabs_desc() {
  static const RecordDesc<DockTabs> d =
      RecordDesc<DockTabs>("variant DockNodeSettings::Tabs",
                           {
                               field("tabs", &DockTabs::tabs).required(),
                               field("active", &DockTabs::active).read_with(read_usize),
                           })
          .shown_as("Tabs");
  return d;
}

// The field order is also the order of the positional form: after the tag come axis, ratios and
// children.
const RecordDesc<DockSplit>& split_desc() {
  static const RecordDesc<DockSplit> d = RecordDesc<DockSplit>("variant DockNodeSettings::Split",
                                                               {
                                                                   field("axis", &DockSplit::axis).required(),
                                                                   field("ratios", &DockSplit::ratios).required(),
                                                                   field("children", &DockSplit::children).required(),
                                                               })
                                             .shown_as("Split");
  return d;
}

Status read_tag(const TomlValue& v, DockNodeType& out, KeyPath& p) {
  const std::string* s = v.as_string();
  if (!s) return invalid_type(p, v, "variant identifier");
  Result<DockNodeType> t = enum_from_text<DockNodeType>(*s);
  if (!t.ok()) return p.fail(t.error().message);
  out = *t;
  return {};
}

// Fills a local value first, so the caller's node is replaced only when the whole record has been
// read; on an error it keeps what it had.
template <class V>
Status read_variant(const RecordDesc<V>& d, const TomlValue& fields, DockNodeSettings& out, KeyPath& p) {
  V v{};
  if (Status st = read_record(d, fields, v, p); !st.ok()) return st;
  out.node = std::move(v);
  return {};
}

}  // namespace

Status Codec<DockNodeSettings>::read(const TomlValue& v, DockNodeSettings& out, KeyPath& p) {
  std::optional<DockNodeType> type;
  TomlValue fields;
  if (const TomlTable* t = v.as_table()) {
    TomlTable rest;
    for (const TomlEntry& e : t->entries) {
      if (e.key == "type") {
        // Puts the key on the path only while the tag is read, so a bad tag is reported at type
        // and later errors are not.
        PathScope s(p, "type");
        DockNodeType ty;
        if (Status st = read_tag(e.value, ty, p); !st.ok()) return st;
        type = ty;
      } else {
        // The other entries are collected without the tag, so the variant's table sees only its
        // own keys. The tag may come last, which is why no field is read before the loop ends.
        rest.entries.push_back(e);
      }
    }
    if (!type) return missing_field(p, "type");
    fields = TomlValue(std::move(rest));
  } else if (const TomlArray* a = v.as_array()) {
    // Positional form: the tag, then the variant's fields in order.
    if (a->empty()) return missing_field(p, "type");
    {
      PathScope s(p, size_t{0});
      DockNodeType ty;
      if (Status st = read_tag((*a)[0], ty, p); !st.ok()) return st;
      type = ty;
    }
    // Dropping the tag moves each value down by one, so the panel id of a leaf, at index 1 in the
    // array, becomes field 0 of its record.
    fields = TomlValue(TomlArray(a->begin() + 1, a->end()));
  } else {
    return invalid_type(p, v, "internally tagged enum DockNodeSettings");
  }
  switch (*type) {
    case DockNodeType::Leaf: return read_variant(leaf_desc(), fields, out, p);
    case DockNodeType::Tabs: return read_variant(tabs_desc(), fields, out, p);
    case DockNodeType::Split: return read_variant(split_desc(), fields, out, p);
  }
  // Reached only if the tag holds a value outside the three cases; the function still has to
  // return a status.
  return p.fail("unreachable dock node type");
}

Result<TomlValue> Codec<DockNodeSettings>::write(const DockNodeSettings& n, KeyPath& p) {
  Result<TomlTable> body = std::visit(
      [&](const auto& v) -> Result<TomlTable> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, DockLeaf>) return write_record(leaf_desc(), v, p);
        else if constexpr (std::is_same_v<V, DockTabs>) return write_record(tabs_desc(), v, p);
        else return write_record(split_desc(), v, p);
      },
      n.node);
  if (!body.ok()) return body.error();
  TomlTable t;
  // type() casts the variant's index, so the order of DockNodeType must match Leaf, Tabs, Split in
  // the variant, or a node would be written under the wrong tag.
  t.add("type", std::string(enum_text(n.type())));
  for (TomlEntry& e : body->entries) t.entries.push_back(std::move(e));
  return TomlValue(std::move(t));
}

void Codec<DockNodeSettings>::text(const DockNodeSettings& n, std::string& out) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // The same tables serve text and storage, so a field added to one of them shows up in
        // both.
        if constexpr (std::is_same_v<V, DockLeaf>) record_text(leaf_desc(), v, out);
        else if constexpr (std::is_same_v<V, DockTabs>) record_text(tabs_desc(), v, out);
        else record_text(split_desc(), v, out);
      },
      n.node);
}

}  // namespace korvid::settings
