// A window's dock tree as stored: leaves (one panel), tab sets and splits. The `type` key tags
// the variant and may stand anywhere in the table. Nothing is repaired on reading: unequal
// ratio and child counts, an active tab outside the set, odd ratios and repeated ids pass and
// are dealt with when the workspace is built.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/util/result.h"

namespace korvid::settings {

struct DockNodeSettings;

struct DockLeaf {
  uint64_t panel_id = 0;
  friend bool operator==(const DockLeaf&, const DockLeaf&) = default;
};

struct DockTabs {
  std::vector<uint64_t> tabs;  // panel ids in tab order
  uint64_t active = 0;         // index of the shown tab
  friend bool operator==(const DockTabs&, const DockTabs&) = default;
};

struct DockSplit {
  SplitAxis axis = SplitAxis::Horizontal;
  std::vector<float> ratios;  // one share per child
  std::vector<DockNodeSettings> children;
  friend bool operator==(const DockSplit&, const DockSplit&);
};

struct DockNodeSettings {
  std::variant<DockLeaf, DockTabs, DockSplit> node;

  DockNodeType type() const { return static_cast<DockNodeType>(node.index()); }
  friend bool operator==(const DockNodeSettings&, const DockNodeSettings&) = default;
};

inline bool operator==(const DockSplit& a, const DockSplit& b) {
  return a.axis == b.axis && a.ratios == b.ratios && a.children == b.children;
}

template <>
struct Codec<DockNodeSettings> {
  static Status read(const TomlValue& v, DockNodeSettings& out, KeyPath& p);
  static Result<TomlValue> write(const DockNodeSettings& n, KeyPath& p);
  static void text(const DockNodeSettings& n, std::string& out);
};

}  // namespace korvid::settings
