/*
 * Turns keys, controls and actions into accessibility nodes with stable ids, and holds the state
 * that trees and their readers share across the process. The builders append to a caller's
 * TreeUpdate and store the action of a pressable node under the node's own id, which is how a
 * later request finds it. Requested actions wait in a locked queue until they are taken, and a
 * recorded tree is flattened into a snapshot kept per window hash and title. The reader bits and
 * the sequence counter are atomics outside both locks.
 */
#include "korvid/ui/a11y/node.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "korvid/util/siphash.h"

namespace korvid::ui::a11y {

namespace {

// Each store behind its own mutex; never freed, so a bridge thread that outlives the UI loop
// still finds them.
struct Queue {
  std::mutex mutex;
  std::vector<A11yAction> pending;
};
// The language initialises the local static exactly once, even when several threads make the first
// call together.
Queue& queue() {
  static auto* q = new Queue;
  return *q;
}

struct Snapshots {
  std::mutex mutex;
  std::vector<A11yWindowSnapshot> list;
};
Snapshots& snapshots() {
  static auto* s = new Snapshots;
  return *s;
}
std::atomic<uint64_t> g_sequence{0};
// One bit per A11yReader value, so the values of that enum must be distinct powers of two.
std::atomic<uint8_t> g_readers{0};

}  // namespace

std::string_view role_name(Role r) {
  switch (r) {
    case Role::Window: return "window";
    case Role::Pane: return "pane";
    case Role::Button: return "button";
    case Role::Label: return "label";
    case Role::CheckBox: return "checkbox";
    case Role::ComboBox: return "combobox";
    case Role::ListBoxOption: return "listboxoption";
  }
  return "unknown";
}

// The result holds two corners, not a width and height: x 10, y 20, w 100, h 30 at scale 1.5 gives
// 15, 30, 165, 75.
Bounds scaled_bounds(const LRect& r, double s) {
  float right = r.x + r.w, bottom = r.y + r.h;
  return {static_cast<double>(r.x) * s, static_cast<double>(r.y) * s, static_cast<double>(right) * s,
          static_cast<double>(bottom) * s};
}

// Tag 22 belongs to WindowMenuItem, so the run of 15 + kind ends at kind 6 (kind 3 gives 18).
// Kinds above 7 get the tag of kind 7.
ActionTag dialog_button_tag(uint8_t dialog_kind) {
  if (dialog_kind >= 7) return ActionTag::DialogButton7;
  return static_cast<ActionTag>(static_cast<uint8_t>(ActionTag::DialogButton0) + dialog_kind);
}

// The first of two equal ids wins. The pointer leads into the vector's storage, so appending to
// nodes can invalidate it.
const Node* TreeUpdate::find(NodeId id) const {
  for (const auto& [nid, n] : nodes) {
    if (nid == id) return &n;
  }
  return nullptr;
}
Node* TreeUpdate::find(NodeId id) {
  return const_cast<Node*>(static_cast<const TreeUpdate*>(this)->find(id));
}

uint64_t a11y_node_id(uint64_t tag, uint64_t index) {
  SipHasher13 h;
  h.write_u64_le(tag);
  if (tag == 1) h.write_u64_le(index);
  return h.finish();
}

// Offsets added to the result must stay below 2^30, or they would carry into the window's bits.
uint64_t window_bits(const WindowKey& key) { return (a11y_node_id(key.tag, key.index) & 0x3FF) << 30; }

bool a11y_trees_wanted() {
  if (g_readers.load(std::memory_order_relaxed) != 0) return true;
  const char* dump = std::getenv("KORVID_A11Y_DUMP");  // read as the dump's writer reads it
  return dump != nullptr && *dump != '\0';
}

void a11y_set_reader(A11yReader reader, bool reading) {
  const auto bit = static_cast<uint8_t>(reader);
  // The atomic or and and change one reader's bit without losing a concurrent change to another's.
  if (reading) {
    g_readers.fetch_or(bit);
  } else {
    g_readers.fetch_and(static_cast<uint8_t>(~bit));
  }
}

void a11y_queue_action(const A11yAction& action) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(action);
}

std::vector<A11yAction> a11y_take_actions() {
  auto& q = queue();
  std::vector<A11yAction> out;
  std::lock_guard lock(q.mutex);
  // Swapping with an empty vector clears the queue, so each action is handed out once, in the
  // order it was queued.
  out.swap(q.pending);
  return out;
}

uint64_t a11y_record_snapshot(const TreeUpdate& update, std::string_view title, WindowKey key) {
  uint64_t seq = g_sequence.fetch_add(1) + 1;
  A11yWindowSnapshot snap;
  snap.title = std::string(title);
  snap.key_hash = a11y_node_id(key.tag, key.index);
  snap.key_index = key.index;
  snap.seq = seq;
  // The copies are made before the lock is taken, so other threads wait only for the search and
  // the move. A node without bounds is recorded with a zero rectangle.
  snap.nodes.reserve(update.nodes.size());
  for (const auto& [id, n] : update.nodes)
    snap.nodes.push_back({std::string(role_name(n.role)), n.label, n.value, n.bounds.value_or(Bounds{}), n.click});
  auto& s = snapshots();
  std::lock_guard lock(s.mutex);
  // A window whose title changed finds no match and gains a second entry; a11y_forget_snapshot
  // removes both, since it compares the hash alone.
  for (auto& e : s.list) {
    if (e.key_hash == snap.key_hash && e.title == snap.title) {
      e = std::move(snap);
      return seq;
    }
  }
  s.list.push_back(std::move(snap));
  return seq;
}

bool a11y_forget_snapshot(WindowKey key) {
  const uint64_t hash = a11y_node_id(key.tag, key.index);
  auto& s = snapshots();
  std::lock_guard lock(s.mutex);
  const auto n = std::erase_if(s.list, [hash](const A11yWindowSnapshot& e) { return e.key_hash == hash; });
  return n > 0;
}

std::vector<A11yWindowSnapshot> a11y_tree_snapshot() {
  auto& s = snapshots();
  std::lock_guard lock(s.mutex);
  return s.list;
}

// Nodes are compared by position, so a changed order counts as a difference, as does a missing
// value against an empty one.
bool a11y_same_content(const A11yWindowSnapshot& a, const A11yWindowSnapshot& b) {
  if (a.title != b.title || a.key_hash != b.key_hash || a.key_index != b.key_index || a.nodes.size() != b.nodes.size())
    return false;
  for (size_t i = 0; i < a.nodes.size(); ++i) {
    const auto &x = a.nodes[i], &y = b.nodes[i];
    if (x.role != y.role || x.label != y.label || x.value != y.value || !(x.bounds == y.bounds) ||
        x.clickable != y.clickable)
      return false;
  }
  return true;
}

TreeUpdate a11y_window_root_node(double width, double height, bool with_status_bar) {
  TreeUpdate u;
  Node root;
  root.role = Role::Window;
  root.label = "KORVID";
  root.bounds = Bounds{0, 0, width, height};
  if (!with_status_bar) {
    u.nodes.emplace_back(1, std::move(root));
    return u;
  }
  NodeId bar_id = window_bits(WindowKey{0, 0}) + 30;
  root.children.push_back(bar_id);
  float h = static_cast<float>(height);
  // The bar is the bottom 24 pixels, but starts no higher than 28 and is at least 1 tall: height
  // 600 gives 576 to 600, height 40 gives 28 to 40, height 20 gives 28 to 29.
  float y0 = std::max(h - 24.0f, 28.0f);
  float y1 = y0 + std::max(h - y0, 1.0f);
  Node bar;
  bar.role = Role::Pane;
  bar.label = "Status bar";
  bar.bounds = Bounds{0, static_cast<double>(y0), width, static_cast<double>(y1)};
  u.nodes.emplace_back(1, std::move(root));
  u.nodes.emplace_back(bar_id, std::move(bar));
  return u;
}

void a11y_push_node(TreeUpdate& update, NodeId id, std::string label, Bounds bounds, const A11yAction& action) {
  update.actions.emplace_back(id, action);
  Node n;
  n.role = Role::Button;
  n.label = std::move(label);
  n.bounds = bounds;
  n.click = true;
  update.nodes.emplace_back(id, std::move(n));
}

NodeId a11y_push_label_node(TreeUpdate& update, std::vector<NodeId>& parent_children, WindowKey key, double scale,
                            std::string label, LRect rect, uint8_t index) {
  NodeId id = window_bits(key) + 2000001 + index;
  A11yAction a;
  a.tag = ActionTag::GlobalSettingsButton;
  a.key = key;
  a.value = index;
  parent_children.push_back(id);
  a11y_push_node(update, id, std::move(label), scaled_bounds(rect, scale), a);
  return id;
}

NodeId a11y_push_button_node(TreeUpdate& update, std::vector<NodeId>& parent_children, const PanelButtonContext& ctx,
                             std::string label, LRect rect, uint8_t code, uint64_t number) {
  // The sum leaves the low five bits clear, so the or acts as an addition for numbers below 32:
  // slot 3 with number 2 gives offset 1,000,098.
  NodeId id = (window_bits(ctx.key) + 1000000 + (ctx.slot & 63) * 32) | number;
  parent_children.push_back(id);
  if (code != kNoAction) {
    A11yAction a;
    a.tag = ActionTag::PanelHeaderButton;
    a.key = ctx.key;
    a.value = ctx.panel_id;
    a.code = code;
    a.rect = rect;
    a11y_push_node(update, id, std::move(label), scaled_bounds(rect, ctx.scale), a);
    return id;
  }
  // Without an action, click stays false and the update gets no action entry for this id.
  Node n;
  n.role = Role::Button;
  n.label = std::move(label);
  n.bounds = scaled_bounds(rect, ctx.scale);
  update.nodes.emplace_back(id, std::move(n));
  return id;
}

}  // namespace korvid::ui::a11y
