#include "korvid/ui/model/dock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvid/settings/dock_tree.h"

namespace korvid::ui::model {

DockNode DockNode::split(SplitAxis axis, std::vector<float> ratios, std::vector<DockNode> children) {
  return DockNode{DockSplit{axis, std::move(ratios), std::move(children)}};
}

bool operator==(const DockLeaf& a, const DockLeaf& b) { return a.panel_id == b.panel_id; }
bool operator==(const DockSplit& a, const DockSplit& b) {
  return a.axis == b.axis && a.ratios == b.ratios && a.children == b.children;
}
bool operator==(const DockTabs& a, const DockTabs& b) { return a.tabs == b.tabs && a.active == b.active; }
bool operator==(const DockNode& a, const DockNode& b) { return a.node == b.node; }

bool operator==(const DockSnapshotSplit& a, const DockSnapshotSplit& b) {
  return a.axis == b.axis && a.ratios == b.ratios && a.children == b.children;
}
bool operator==(const DockSnapshotTabs& a, const DockSnapshotTabs& b) {
  return a.tabs == b.tabs && a.active == b.active;
}
bool operator==(const DockSnapshotNode& a, const DockSnapshotNode& b) { return a.node == b.node; }

namespace {

bool find_into(const DockNode& n, uint64_t id, std::vector<size_t>& path, DockLocation& out) {
  if (const DockLeaf* l = n.as_leaf()) {
    if (l->panel_id != id) return false;
    out = DockLocation{DockLocation::Kind::Leaf, path, 0};
    return true;
  }
  if (const DockTabs* t = n.as_tabs()) {
    auto it = std::find(t->tabs.begin(), t->tabs.end(), id);
    if (it == t->tabs.end()) return false;
    out = DockLocation{DockLocation::Kind::Tab, path, static_cast<size_t>(it - t->tabs.begin())};
    return true;
  }
  const DockSplit& s = std::get<DockSplit>(n.node);
  for (size_t i = 0; i < s.children.size(); ++i) {
    path.push_back(i);
    if (find_into(s.children[i], id, path, out)) return true;
    path.pop_back();
  }
  return false;
}

// The node a path from dock_find_path leads to; the path is known to be valid.
DockNode& node_at(DockNode& tree, const std::vector<size_t>& path) {
  DockNode* n = &tree;
  for (size_t i : path) n = &std::get<DockSplit>(n->node).children[i];
  return *n;
}

// A ratio strictly inside (0, 1); NaN fails both comparisons.
bool fraction_ok(float f) { return f > 0.0f && f < 1.0f; }

}  // namespace

// ---- Layout walk and searches ----

void dock_leaf_walk(const DockNode& tree, DockRect rect, std::vector<DockLeafRect>& out) {
  if (const DockLeaf* l = tree.as_leaf()) {
    out.push_back({l->panel_id, rect, true});
    return;
  }
  if (const DockTabs* t = tree.as_tabs()) {
    for (size_t i = 0; i < t->tabs.size(); ++i) out.push_back({t->tabs[i], rect, i == t->active});
    return;
  }
  const DockSplit& s = std::get<DockSplit>(tree.node);
  const size_t c = s.children.size();
  if (c == 0 || s.ratios.empty()) return;
  const bool horizontal = s.axis == SplitAxis::Horizontal;
  const float extent = horizontal ? rect.width : rect.height;
  const float available = std::max(extent - DOCK_SPLIT_GAP * static_cast<float>(c - 1), 0.0f);
  const size_t n = std::min(c, s.ratios.size());
  float cursor = horizontal ? rect.x : rect.y;
  for (size_t i = 0; i < n; ++i) {
    float size = s.ratios[i] * available;
    if (std::isnan(size) || size < 0.0f) size = 0.0f;
    DockRect child =
        horizontal ? DockRect{cursor, rect.y, size, rect.height} : DockRect{rect.x, cursor, rect.width, size};
    dock_leaf_walk(s.children[i], child, out);
    cursor += size;
    if (i + 1 < c) cursor += DOCK_SPLIT_GAP;
  }
}

std::optional<DockLocation> dock_find_path(const DockNode& tree, uint64_t panel_id) {
  std::vector<size_t> path;
  DockLocation loc;
  if (!find_into(tree, panel_id, path, loc)) return std::nullopt;
  return loc;
}

bool dock_contains_panel(const DockNode& tree, uint64_t panel_id) { return dock_find_path(tree, panel_id).has_value(); }

void dock_node_collect_panel_ids(const DockNode& tree, std::vector<uint64_t>& out) {
  if (const DockLeaf* l = tree.as_leaf()) {
    out.push_back(l->panel_id);
  } else if (const DockTabs* t = tree.as_tabs()) {
    out.insert(out.end(), t->tabs.begin(), t->tabs.end());
  } else {
    for (const DockNode& c : std::get<DockSplit>(tree.node).children) {
      dock_node_collect_panel_ids(c, out);
    }
  }
}

std::vector<uint64_t> dock_node_panel_ids(const DockNode& tree) {
  std::vector<uint64_t> out;
  dock_node_collect_panel_ids(tree, out);
  return out;
}

// ---- Editing ----

bool dock_activate_panel(DockNode& tree, uint64_t panel_id) {
  if (DockTabs* t = tree.as_tabs()) {
    auto it = std::find(t->tabs.begin(), t->tabs.end(), panel_id);
    if (it == t->tabs.end()) return false;
    t->active = static_cast<uint64_t>(it - t->tabs.begin());
    return true;
  }
  if (DockSplit* s = tree.as_split()) {
    for (DockNode& c : s->children) {
      if (dock_activate_panel(c, panel_id)) return true;
    }
  }
  return false;
}

void dock_replace_panel_id(DockNode& tree, uint64_t old_id, uint64_t new_id) {
  if (DockLeaf* l = tree.as_leaf()) {
    if (l->panel_id == old_id) l->panel_id = new_id;
  } else if (DockTabs* t = tree.as_tabs()) {
    std::replace(t->tabs.begin(), t->tabs.end(), old_id, new_id);
  } else {
    for (DockNode& c : std::get<DockSplit>(tree.node).children) {
      dock_replace_panel_id(c, old_id, new_id);
    }
  }
}

DockResult dock_add_tab(DockNode& tree, uint64_t target_id, uint64_t new_id) {
  if (dock_contains_panel(tree, new_id)) {
    return DockError{DockError::Kind::PanelAlreadyPresent, new_id};
  }
  auto loc = dock_find_path(tree, target_id);
  if (!loc) return DockError{DockError::Kind::PanelNotFound, target_id};
  DockNode& node = node_at(tree, loc->path);
  if (DockTabs* t = node.as_tabs()) {
    // Appended at the end of the set, not next to the target.
    t->active = t->tabs.size();
    t->tabs.push_back(new_id);
  } else {
    node = DockNode::tabs({target_id, new_id}, 1);
  }
  return {};
}

DockResult dock_insert_panel(DockNode& tree, uint64_t target_id, uint64_t new_id, DockSide side, float fraction) {
  if (!fraction_ok(fraction)) return DockError{DockError::Kind::InvalidRatio, 0};
  if (side == DockSide::Center) return dock_add_tab(tree, target_id, new_id);
  if (dock_contains_panel(tree, new_id)) {
    return DockError{DockError::Kind::PanelAlreadyPresent, new_id};
  }
  auto loc = dock_find_path(tree, target_id);
  if (!loc) return DockError{DockError::Kind::PanelNotFound, target_id};
  DockNode& node = node_at(tree, loc->path);
  const SplitAxis axis =
      (side == DockSide::Left || side == DockSide::Right) ? SplitAxis::Horizontal : SplitAxis::Vertical;
  DockNode old = std::move(node);
  std::vector<DockNode> children;
  std::vector<float> ratios;
  if (side == DockSide::Left || side == DockSide::Top) {
    children.push_back(DockNode::leaf(new_id));
    children.push_back(std::move(old));
    ratios = {fraction, 1.0f - fraction};
  } else {
    children.push_back(std::move(old));
    children.push_back(DockNode::leaf(new_id));
    ratios = {1.0f - fraction, fraction};
  }
  node = DockNode::split(axis, std::move(ratios), std::move(children));
  return {};
}

DockResult dock_remove_panel(DockNode& tree, uint64_t panel_id) {
  auto loc = dock_find_path(tree, panel_id);
  if (!loc) return DockError{DockError::Kind::PanelNotFound, panel_id};
  DockNode& node = node_at(tree, loc->path);
  if (loc->kind == DockLocation::Kind::Tab) {
    DockTabs& t = std::get<DockTabs>(node.node);
    t.tabs.erase(t.tabs.begin() + static_cast<std::ptrdiff_t>(loc->index));
    // The index is not shifted, so the tab after the shown one takes its place. A set that
    // came in with its index already past the end must not wrap when it empties.
    const uint64_t n = t.tabs.size();
    if (t.active >= n && t.active != 0) t.active = n == 0 ? 0 : n - 1;
  } else {
    node = DockNode::empty();
  }
  tree = dock_normalize(std::move(tree));
  return {};
}

DockNode dock_normalize(DockNode tree) {
  if (tree.as_leaf()) return tree;
  if (DockTabs* t = tree.as_tabs()) {
    if (t->tabs.empty()) return tree;
    if (t->tabs.size() == 1) return DockNode::leaf(t->tabs[0]);
    t->active = std::min<uint64_t>(t->active, t->tabs.size() - 1);
    return tree;
  }
  DockSplit& s = std::get<DockSplit>(tree.node);
  const size_t pairs = std::min(s.children.size(), s.ratios.size());
  std::vector<DockNode> kept;
  std::vector<float> ratios;
  for (size_t i = 0; i < pairs; ++i) {
    DockNode c = dock_normalize(std::move(s.children[i]));
    if (c.is_empty_tabs()) continue;
    kept.push_back(std::move(c));
    ratios.push_back(s.ratios[i]);
  }
  if (kept.empty()) return DockNode::empty();
  if (kept.size() == 1) return std::move(kept[0]);
  float sum = 0.0f;
  for (float r : ratios) sum += r;
  if (sum > 0.0f) {
    for (float& r : ratios) r /= sum;
  }
  return DockNode::split(s.axis, std::move(ratios), std::move(kept));
}

DockResult dock_move_divider(DockNode& tree, std::span<const size_t> path, size_t k, float fraction) {
  if (!fraction_ok(fraction)) return DockError{DockError::Kind::InvalidRatio, 0};
  DockNode* n = &tree;
  for (size_t step : path) {
    DockSplit* s = n->as_split();
    if (s == nullptr || step >= s->children.size()) {
      return DockError{DockError::Kind::PanelNotFound, 0};
    }
    n = &s->children[step];
  }
  DockSplit* s = n->as_split();
  if (s == nullptr) return DockError{DockError::Kind::PanelNotFound, 0};
  if (s->ratios.size() < 2 || k > s->ratios.size() - 2) {
    return DockError{DockError::Kind::InvalidRatio, 0};
  }
  const float pair = s->ratios[k] + s->ratios[k + 1];
  if (!(pair >= 0.02f)) return DockError{DockError::Kind::InvalidRatio, 0};
  const float first = std::min(std::max(fraction, 0.01f), pair - 0.01f);
  s->ratios[k] = first;
  s->ratios[k + 1] = pair - first;
  return {};
}

// ---- Loading and snapshots ----

namespace {

bool ratio_valid(float r) { return std::isfinite(r) && r > 0.0f; }

// One ratio per kept child, summing to 1. Candidates are the stored ratios at the kept
// children's own positions; a missing one is nullopt.
std::vector<float> rebuild_ratios(const std::vector<std::optional<float>>& candidates) {
  const size_t n = candidates.size();
  const float equal = 1.0f / static_cast<float>(n);
  const bool all_valid =
      std::all_of(candidates.begin(), candidates.end(), [](const auto& c) { return c && ratio_valid(*c); });
  std::vector<float> out;
  out.reserve(n);
  if (all_valid) {
    float sum = 0.0f;
    for (const auto& c : candidates) sum += *c;
    if (!std::isfinite(sum)) return std::vector<float>(n, equal);
    const bool rescale = std::fabs(sum - 1.0f) > 0.000001f;
    for (const auto& c : candidates) out.push_back(rescale ? *c / sum : *c);
    return out;
  }
  std::vector<float> counted;
  counted.reserve(n);
  float sum = 0.0f;
  for (const auto& c : candidates) {
    counted.push_back(c && ratio_valid(*c) ? *c : 0.0f);
    sum += counted.back();
  }
  if (!std::isfinite(sum) || !(sum > 0.0f)) return std::vector<float>(n, equal);
  // Every repaired child keeps a small share; the valid ones split the rest in proportion.
  const float floor_share = std::min(equal, 0.01f);
  const float rest = std::max(1.0f - static_cast<float>(n) * floor_share, 0.0f);
  for (float c : counted) out.push_back((c / sum) * rest + floor_share);
  return out;
}

}  // namespace

DockNode dock_sanitize(DockNode tree) {
  if (tree.as_leaf()) return tree;
  if (DockTabs* t = tree.as_tabs()) {
    t->active = t->tabs.empty() ? 0 : std::min<uint64_t>(t->active, t->tabs.size() - 1);
    return tree;
  }
  DockSplit& s = std::get<DockSplit>(tree.node);
  std::vector<DockNode> kept;
  std::vector<std::optional<float>> candidates;
  for (size_t i = 0; i < s.children.size(); ++i) {
    DockNode c = dock_sanitize(std::move(s.children[i]));
    if (c.is_empty_tabs()) continue;
    kept.push_back(std::move(c));
    candidates.push_back(i < s.ratios.size() ? std::optional<float>(s.ratios[i]) : std::nullopt);
  }
  if (kept.empty()) return DockNode::empty();
  if (kept.size() == 1) return std::move(kept[0]);
  return DockNode::split(s.axis, rebuild_ratios(candidates), std::move(kept));
}

DockSnapshotNode dock_snapshot_node(const DockNode& tree) {
  if (const DockLeaf* l = tree.as_leaf()) {
    return DockSnapshotNode{DockSnapshotTabs{{l->panel_id}, 0}};
  }
  if (const DockTabs* t = tree.as_tabs()) return DockSnapshotNode{DockSnapshotTabs{t->tabs, t->active}};
  const DockSplit& s = std::get<DockSplit>(tree.node);
  DockSnapshotSplit out{s.axis, s.ratios, {}};
  out.children.reserve(s.children.size());
  for (const DockNode& c : s.children) out.children.push_back(dock_snapshot_node(c));
  return DockSnapshotNode{std::move(out)};
}

namespace {

SplitAxis axis_from_stored(settings::SplitAxis a) {
  return a == settings::SplitAxis::Vertical ? SplitAxis::Vertical : SplitAxis::Horizontal;
}

settings::SplitAxis axis_to_stored(SplitAxis a) {
  return a == SplitAxis::Vertical ? settings::SplitAxis::Vertical : settings::SplitAxis::Horizontal;
}

}  // namespace

DockNode dock_from_settings(const settings::DockNodeSettings& stored) {
  if (const auto* l = std::get_if<settings::DockLeaf>(&stored.node)) return DockNode::leaf(l->panel_id);
  if (const auto* t = std::get_if<settings::DockTabs>(&stored.node)) return DockNode::tabs(t->tabs, t->active);
  const auto& s = std::get<settings::DockSplit>(stored.node);
  std::vector<DockNode> children;
  children.reserve(s.children.size());
  for (const auto& c : s.children) children.push_back(dock_from_settings(c));
  return DockNode::split(axis_from_stored(s.axis), s.ratios, std::move(children));
}

settings::DockNodeSettings dock_snapshot_to_settings(const DockSnapshotNode& snapshot) {
  if (const DockSnapshotTabs* t = snapshot.as_tabs()) {
    if (t->tabs.size() == 1) return settings::DockNodeSettings{settings::DockLeaf{t->tabs[0]}};
    return settings::DockNodeSettings{settings::DockTabs{t->tabs, t->active}};
  }
  const DockSnapshotSplit& s = std::get<DockSnapshotSplit>(snapshot.node);
  settings::DockSplit out;
  out.axis = axis_to_stored(s.axis);
  out.ratios = s.ratios;
  out.children.reserve(s.children.size());
  for (const DockSnapshotNode& c : s.children) out.children.push_back(dock_snapshot_to_settings(c));
  return settings::DockNodeSettings{std::move(out)};
}

settings::DockNodeSettings dock_settings_from_snapshot(const DockSnapshotNode& snapshot) {
  return dock_snapshot_to_settings(snapshot);
}

std::optional<uint64_t> snapshot_active_panel(const DockSnapshotNode& snapshot) {
  if (const DockSnapshotTabs* t = snapshot.as_tabs()) {
    if (t->tabs.empty()) return std::nullopt;
    return t->active < t->tabs.size() ? t->tabs[t->active] : t->tabs[0];
  }
  for (const DockSnapshotNode& c : std::get<DockSnapshotSplit>(snapshot.node).children) {
    if (auto id = snapshot_active_panel(c)) return id;
  }
  return std::nullopt;
}

}  // namespace korvid::ui::model
