// Accessibility nodes as the per-window bridge receives them, their stable ids, the action
// record of every pressable node, and the process-wide stores: the action registry, the queue
// of requested actions and the snapshots of the last published trees. GL-free; the stores are
// safe to use from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvid::ui::a11y {

using NodeId = uint64_t;

enum class Role : uint8_t { Window, Pane, Button, Label, CheckBox, ComboBox, ListBoxOption };
// The role's name in lower case as one word: "window", "pane", "button", "checkbox", ...
std::string_view role_name(Role r);

// x0, y0, x1, y1 in physical pixels of the window's client area.
struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A control's rectangle in logical pixels.
struct LRect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const LRect&, const LRect&) = default;
};

// (x·s, y·s, (x+w)·s, (y+h)·s): the sums in f32, the products in f64.
Bounds scaled_bounds(const LRect& r, double scale);

struct Node {
  Role role = Role::Button;
  std::string label;
  std::optional<Bounds> bounds;
  std::vector<NodeId> children;
  bool click = false;
  std::optional<std::string> value;
  std::optional<bool> toggled;
  std::optional<bool> expanded;
  std::optional<uint32_t> position_in_set, size_of_set;
  friend bool operator==(const Node&, const Node&) = default;
};

// Identifies the window a tree belongs to: tag 1 with the OS window id as index for every
// window's tree; tag 0 (index ignored) only for the status bar's window bits.
struct WindowKey {
  uint64_t tag = 1;
  uint64_t index = 0;
  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};

// What a pressable node stands for; replayed on the UI thread as the matching click. The
// payload fields a tag does not use stay zero.
enum class ActionTag : uint8_t {
  GlobalSettingsButton = 0,  // value: code 0..2 (also the dialog buttons of labels)
  GlobalSettingsTab = 1,     // value: tab index
  GlobalSettingsScroll = 2,  // delta
  GlobalSettingsOption = 3,  // dialog, value: data word
  PanelSettingsClose = 4,
  PanelSettingsTab = 5,     // code: tab id
  GlobalSettingsRow = 6,    // rect: control, dialog
  PanelHeaderButton = 7,    // code, value: panel id, rect: button
  MainHeaderButton = 8,     // value: header button kind
  StatusChip = 9,           // value: chip index
  PanelSettingsScroll = 10, // delta
  PanelSettingsClick = 11,  // dialog, value: data word
  WindowChrome = 12,        // value: 0 minimise, 1 maximise, 2 close
  PanelListRow = 13,        // value: panel id
  PanelListClose = 14,      // value: panel id
  DialogButton0 = 15,       // 15..21: dialog kinds 0..6; rect: control, dialog, value: button code
  WindowMenuItem = 22,      // point
  ContextMenuItem = 23,     // value: item index
  PanelMenuItem = 24,       // point
  DialogButton7 = 25,
  ChartControl = 26,        // descriptor, value: data word
};

struct A11yAction {
  ActionTag tag = ActionTag::GlobalSettingsButton;
  WindowKey key;
  uint64_t value = 0;
  uint8_t code = 0;
  LRect rect;
  LRect dialog;
  float delta = 0;
  std::array<float, 2> point{};
  std::array<uint8_t, 16> descriptor{};
  friend bool operator==(const A11yAction&, const A11yAction&) = default;
};

// The node-target name of the same record: one registry serves both.
using A11yNodeTarget = A11yAction;

// The action tag of a dialog kind's buttons: 15..21 for kinds 0..6, 25 for kind 7.
ActionTag dialog_button_tag(uint8_t dialog_kind);

// One build's result: ordered (id, node) pairs, root first; root and focus are always 1. The
// actions of this tree's pressable nodes travel with it, so a bridge can tell the ids its
// window shows from ids another window (or an older frame) registered.
struct TreeUpdate {
  std::vector<std::pair<NodeId, Node>> nodes;
  std::vector<std::pair<NodeId, A11yAction>> actions;
  NodeId root = 1;
  NodeId focus = 1;

  const Node* find(NodeId id) const;
  Node* find(NodeId id);
  friend bool operator==(const TreeUpdate&, const TreeUpdate&) = default;
};

// SipHash-1-3, both keys zero, over the tag as 8 little-endian bytes and, for tag 1 only,
// the index as 8 little-endian bytes.
uint64_t a11y_node_id(uint64_t tag, uint64_t index);
// H·2^30: the low ten bits of the key's hash at bits 30 to 39.
uint64_t window_bits(const WindowKey& key);

// ---- process-wide stores ----

// Whether anything reads the trees now; a frame need not build one otherwise. The AT-SPI
// bridge is a reader while it is connected to an accessibility bus; the dump is one while
// KORVID_A11Y_DUMP names a file.
bool a11y_trees_wanted();
enum class A11yReader : uint8_t { Bus = 1 };
void a11y_set_reader(A11yReader reader, bool reading);

void a11y_queue_action(const A11yAction& action);
std::vector<A11yAction> a11y_take_actions();

struct A11yNodeSummary {
  std::string role;
  std::string label;
  std::optional<std::string> value;
  Bounds bounds;
  bool clickable = false;
};

struct A11yWindowSnapshot {
  std::string title;
  std::vector<A11yNodeSummary> nodes;
  uint64_t key_hash = 0;
  uint64_t key_index = 0;  // the OS window id of a tag-1 key
  uint64_t seq = 0;
};

// Summarises the update under (key hash, title), replacing an entry of the same pair or
// appending one; returns the sequence number the build got (1 for the first).
uint64_t a11y_record_snapshot(const TreeUpdate& update, std::string_view title, WindowKey key);
// Drops every entry of the window's key (a closed window); true when there was one.
bool a11y_forget_snapshot(WindowKey key);
std::vector<A11yWindowSnapshot> a11y_tree_snapshot();
// The store's summaries equal, seq aside.
bool a11y_same_content(const A11yWindowSnapshot& a, const A11yWindowSnapshot& b);

// ---- node builders ----

// Root (id 1, window "KORVID", 0, 0, width, height) and, with the status bar, the pane
// "Status bar" as its only child. Width and height are physical pixels.
TreeUpdate a11y_window_root_node(double width, double height, bool with_status_bar);

// Registers `action` under `id` (the store and the update) and appends a clickable button.
void a11y_push_node(TreeUpdate& update, NodeId id, std::string label, Bounds bounds, const A11yAction& action);

// A dialog button: id (H << 30) + 2,000,001 + index, always clickable, target tag 0.
NodeId a11y_push_label_node(TreeUpdate& update, std::vector<NodeId>& parent_children, WindowKey key, double scale,
                            std::string label, LRect rect, uint8_t index);

struct PanelButtonContext {
  WindowKey key;
  uint64_t panel_id = 0;
  double scale = 1.0;
  // The panel's slot (0..63) in its window's tree; normally panel id mod 64.
  uint64_t slot = 0;
};
inline constexpr uint8_t kNoAction = 255;

// ((H << 30) + 1,000,000 + slot × 32) | number; clickable and registered (tag 7) unless the
// code is 255.
NodeId a11y_push_button_node(TreeUpdate& update, std::vector<NodeId>& parent_children, const PanelButtonContext& ctx,
                             std::string label, LRect rect, uint8_t code, uint64_t number);

// The controls of a panel header, in tree order: label, action code, button number.
struct HeaderControl {
  const char* label;
  uint8_t code;
  uint8_t number;
};
// The header's more button: no header action of its own, its replay presses the button.
inline constexpr uint8_t kHeaderMoreCode = 13;
inline constexpr std::array<HeaderControl, 10> kPanelHeaderControls = {{
    {"Panel title", kNoAction, 1},
    {"Panel menu", 11, 2},
    {"Close panel", 12, 3},
    {"Zoom out", 3, 4},
    {"Zoom in", 4, 5},
    {"Tick step down", 1, 6},
    {"Tick step up", 2, 7},
    {"Account", 0, 8},
    {"Panel list", 10, 9},
    {"More buttons", kHeaderMoreCode, 10},
}};

}  // namespace korvid::ui::a11y
