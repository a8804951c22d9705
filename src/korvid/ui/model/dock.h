// The dock tree of a workspace window: leaves (one panel), tab sets (several panels in one
// rectangle, one shown) and splits (children side by side or stacked, each with a share of
// the extent). Pure data; no locks. The trees live in the Workspace, whose lock the callers
// hold: write for the editing operations, at least read for the walk and the searches.
//
// Sections: node types; snapshot form; layout walk and searches; editing; loading and
// snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace korvid::settings {
struct DockNodeSettings;
}

namespace korvid::ui::model {

// ---- Node types ----

enum class SplitAxis : uint8_t {
  Horizontal = 0,  // side by side, first child at the left
  Vertical = 1,    // stacked, first child at the top
};

enum class DockSide : uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3, Center = 4 };

// Neighbouring children of a split stand this far apart (logical px); the frame and the
// divider hit test use the same gap.
inline constexpr float DOCK_SPLIT_GAP = 4.0f;

struct DockNode;

struct DockLeaf {
  uint64_t panel_id = 0;
};

struct DockSplit {
  SplitAxis axis = SplitAxis::Horizontal;
  std::vector<float> ratios;  // ratio i is the share of child i
  std::vector<DockNode> children;
};

// An empty tab set stands for "no panel": a tree whose last panel went, or a removed leaf
// before normalisation drops it.
struct DockTabs {
  std::vector<uint64_t> tabs;  // panel ids in tab order
  uint64_t active = 0;         // index of the shown tab
};

struct DockNode {
  std::variant<DockLeaf, DockSplit, DockTabs> node;

  static DockNode leaf(uint64_t panel_id) { return DockNode{DockLeaf{panel_id}}; }
  static DockNode tabs(std::vector<uint64_t> ids, uint64_t active = 0) {
    return DockNode{DockTabs{std::move(ids), active}};
  }
  static DockNode empty() { return DockNode{DockTabs{}}; }
  static DockNode split(SplitAxis axis, std::vector<float> ratios, std::vector<DockNode> children);

  const DockLeaf* as_leaf() const { return std::get_if<DockLeaf>(&node); }
  const DockSplit* as_split() const { return std::get_if<DockSplit>(&node); }
  const DockTabs* as_tabs() const { return std::get_if<DockTabs>(&node); }
  DockLeaf* as_leaf() { return std::get_if<DockLeaf>(&node); }
  DockSplit* as_split() { return std::get_if<DockSplit>(&node); }
  DockTabs* as_tabs() { return std::get_if<DockTabs>(&node); }
  bool is_empty_tabs() const {
    const DockTabs* t = as_tabs();
    return t != nullptr && t->tabs.empty();
  }
};

bool operator==(const DockLeaf& a, const DockLeaf& b);
bool operator==(const DockSplit& a, const DockSplit& b);
bool operator==(const DockTabs& a, const DockTabs& b);
bool operator==(const DockNode& a, const DockNode& b);


// ---- Snapshot form ----
// The saved layout each WindowState keeps: no leaf variant, a single panel is a one-tab set.
// Owns its lists; shares nothing with the live tree.

struct DockSnapshotNode;

struct DockSnapshotSplit {
  SplitAxis axis = SplitAxis::Horizontal;
  std::vector<float> ratios;
  std::vector<DockSnapshotNode> children;
};

struct DockSnapshotTabs {
  std::vector<uint64_t> tabs;
  uint64_t active = 0;
};

struct DockSnapshotNode {
  std::variant<DockSnapshotSplit, DockSnapshotTabs> node;

  const DockSnapshotSplit* as_split() const { return std::get_if<DockSnapshotSplit>(&node); }
  const DockSnapshotTabs* as_tabs() const { return std::get_if<DockSnapshotTabs>(&node); }
};

bool operator==(const DockSnapshotSplit& a, const DockSnapshotSplit& b);
bool operator==(const DockSnapshotTabs& a, const DockSnapshotTabs& b);
bool operator==(const DockSnapshotNode& a, const DockSnapshotNode& b);

// ---- Layout walk and searches ----

struct DockRect {
  float x = 0, y = 0, width = 0, height = 0;  // logical px
  friend bool operator==(const DockRect&, const DockRect&) = default;
};

struct DockLeafRect {
  uint64_t panel_id = 0;
  DockRect rect;
  bool visible = true;  // false for the tabs of a set that are not shown
};

// Appends one entry per panel, depth first. Children without a ratio get no entry; nothing is
// snapped to whole pixels.
void dock_leaf_walk(const DockNode& tree, DockRect rect, std::vector<DockLeafRect>& out);

struct DockLocation {
  enum class Kind : uint8_t { Leaf, Tab };
  Kind kind = Kind::Leaf;
  std::vector<size_t> path;  // child indices from the root through splits
  size_t index = 0;          // position in the tab set (Tab only)
};

// First occurrence, depth first in child order.
std::optional<DockLocation> dock_find_path(const DockNode& tree, uint64_t panel_id);
bool dock_contains_panel(const DockNode& tree, uint64_t panel_id);
// Every id in tree order; duplicates stay.
void dock_node_collect_panel_ids(const DockNode& tree, std::vector<uint64_t>& out);
std::vector<uint64_t> dock_node_panel_ids(const DockNode& tree);

// ---- Editing ----

struct DockError {
  enum class Kind : uint8_t { PanelNotFound, PanelAlreadyPresent, InvalidRatio };
  Kind kind = Kind::PanelNotFound;
  uint64_t panel_id = 0;  // meaningless for InvalidRatio
  friend bool operator==(const DockError&, const DockError&) = default;
};

// Ok, or the DockError of a refused edit; a refused edit leaves the tree as it was.
class [[nodiscard]] DockResult {
 public:
  DockResult() = default;
  DockResult(DockError e) : error_(e) {}  // NOLINT: implicit by design
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const DockError& error() const { return *error_; }

 private:
  std::optional<DockError> error_;
};

// The first tab set holding the id shows it; false (and no change) for a plain leaf or an
// absent id.
bool dock_activate_panel(DockNode& tree, uint64_t panel_id);
// Every leaf and tab equal to old_id takes new_id; structure, ratios and active stay.
void dock_replace_panel_id(DockNode& tree, uint64_t old_id, uint64_t new_id);
// Appends new_id to the target's tab set (or turns the target's leaf into [target, new]) and
// shows it.
DockResult dock_add_tab(DockNode& tree, uint64_t target_id, uint64_t new_id);
// Splits the target's node (its leaf or its whole tab set) and gives the new panel the share
// `fraction`, strictly between 0 and 1; Center adds it as a tab. Nothing is merged.
DockResult dock_insert_panel(DockNode& tree, uint64_t target_id, uint64_t new_id, DockSide side, float fraction);
// Removes one occurrence and normalises the whole tree, so no empty set is left inside a
// split and no one-tab set remains. Callers that must drop every occurrence repeat until
// PanelNotFound.
DockResult dock_remove_panel(DockNode& tree, uint64_t panel_id);
DockNode dock_normalize(DockNode tree);
// Divider k lies between children k and k + 1 of the split at `path`; fraction is the new
// share of child k of the whole split.
DockResult dock_move_divider(DockNode& tree, std::span<const size_t> path, size_t k, float fraction);

// ---- Loading and snapshots ----

// Copies the stored form as it is; dock_sanitize follows.
DockNode dock_from_settings(const settings::DockNodeSettings& stored);
// Repairs a loaded tree: active indices clamped, empty sets dropped from splits, ratios
// rebuilt one per child and summing to 1. Keeps one-tab sets.
DockNode dock_sanitize(DockNode tree);
DockSnapshotNode dock_snapshot_node(const DockNode& tree);
// A one-tab set is stored as a leaf, so a leaf survives a save and a load as a leaf.
settings::DockNodeSettings dock_snapshot_to_settings(const DockSnapshotNode& snapshot);
// The same conversion under the name the window code uses.
settings::DockNodeSettings dock_settings_from_snapshot(const DockSnapshotNode& snapshot);
// The shown panel of a saved layout, depth first: a tab set's active tab (its first when the
// index is past the end), the first child of a split that yields one.
std::optional<uint64_t> snapshot_active_panel(const DockSnapshotNode& snapshot);

}  // namespace korvid::ui::model
