// The windows' trees as AT-SPI objects, without the bus: which node an object path names, the
// role, states, extents and children a reader is told, the interfaces each node offers, and what
// its Text answers. The bus side (atspi.cpp) only writes these answers into messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvid/ui/a11y/atspi.h"

namespace korvid::ui::a11y {

class A11yBridge;

inline constexpr const char* kAtspiRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kAtspiObjectsPath = "/org/a11y/atspi/accessible";

struct AtspiBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const AtspiBox&, const AtspiBox&) = default;
};

// A window as the bridge's thread holds it: the last tree handed over, indexed.
struct AtspiWindow {
  uint64_t os = 0;
  AtspiFrame frame;
  std::shared_ptr<const TreeUpdate> tree;
  std::weak_ptr<A11yBridge> presses;
  std::unordered_map<NodeId, size_t> at;  // node → its place in tree->nodes
  std::unordered_map<NodeId, NodeId> parent;
  std::unordered_map<NodeId, ActionTag> tags;
};
void atspi_index_window(AtspiWindow& w);

// What an object path names: the application (no window), or a node of a window's tree.
struct AtspiObj {
  AtspiWindow* w = nullptr;
  NodeId id = 0;
  const Node* n = nullptr;
  bool frame() const { return w != nullptr && id == w->tree->root; }
};

AtspiObj atspi_node_obj(AtspiWindow& w, NodeId id);
std::string atspi_node_path(uint64_t os, NodeId id);
std::string atspi_path_of(const AtspiObj& o);
// nullopt: the path names nothing (a node or window that is gone).
std::optional<AtspiObj> atspi_resolve(std::vector<AtspiWindow>& windows, std::string_view path);

// The AT-SPI role numbers the trees' roles map to, and their names.
enum AtspiRole : uint32_t {
  kRoleCheckBox = 7,
  kRoleComboBox = 11,
  kRoleFrame = 23,
  kRoleLabel = 29,
  kRoleListItem = 32,
  kRoleMenu = 33,
  kRoleMenuItem = 35,
  kRolePanel = 39,
  kRolePushButton = 43,
  kRoleStatusBar = 54,
  kRoleApplication = 75,
};
const char* atspi_role_text(uint32_t role);
uint32_t atspi_role_of(const AtspiObj& o);
std::string atspi_name_of(const AtspiObj& o);
std::vector<AtspiObj> atspi_children_of(std::vector<AtspiWindow>& windows, const AtspiObj& o);
// None for the application, whose parent is the registry's desktop.
std::optional<AtspiObj> atspi_parent_of(const AtspiObj& o);
int32_t atspi_index_in_parent(std::vector<AtspiWindow>& windows, const AtspiObj& o);
std::array<uint32_t, 2> atspi_states_of(const AtspiObj& o);
enum AtspiState : uint32_t {
  kStateActive = 1,
  kStateChecked = 4,
  kStateEnabled = 8,
  kStateExpandable = 9,
  kStateExpanded = 10,
  kStateFocusable = 11,
  kStateFocused = 12,
  kStateResizable = 21,
  kStateSelectable = 22,
  kStateSensitive = 24,
  kStateShowing = 25,
  kStateVisible = 30,
  kStateCheckable = 41,
};

// The node's rectangle in the client area; in `coord` 0 the screen, 1 the window, 2 the parent.
AtspiBox atspi_client_box(const AtspiObj& o);
AtspiBox atspi_box_in(const AtspiObj& o, uint32_t coord);
bool atspi_inside(const AtspiBox& b, double x, double y);
// A point given in `coord` as the client area's point, the trees' own.
std::array<double, 2> atspi_client_point(const AtspiObj& o, int32_t x, int32_t y, uint32_t coord);
// The deepest node under a client point, the last drawn child first.
std::optional<NodeId> atspi_at_point(AtspiWindow& w, NodeId id, double x, double y);

std::vector<const char*> atspi_actions_of(const AtspiObj& o);
std::optional<std::string> atspi_text_of(const AtspiObj& o);

// The interfaces a node may offer: a new one is a row here, an enumerator and its answers.
enum class AtspiIface : uint8_t { Accessible, Application, Component, Action, Text };
struct AtspiInterface {
  AtspiIface id;
  const char* name;
  bool (*offers)(const AtspiObj&);
};
// Sized by its rows: a row removed leaves no empty row behind.
extern const std::span<const AtspiInterface> kAtspiInterfaces;
std::vector<const char*> atspi_interfaces_of(const AtspiObj& o);
// The interface by its bus name, if the object offers it.
std::optional<AtspiIface> atspi_offered(const AtspiObj& o, std::string_view name);

// ---- Text, over the node's text laid out evenly in its extents, one row a line ----

// The characters [start, end) of a text (end -1: its end), as UTF-8.
std::string atspi_text_slice(const std::string& text, int32_t start, int32_t end);
struct AtspiTextRange {
  std::string text;
  int32_t start = 0, end = 0;
  friend bool operator==(const AtspiTextRange&, const AtspiTextRange&) = default;
};
// The boundary kinds of GetTextAtOffset / Before / After (char, word start and end, sentence
// start and end, line start and end) and the granularities of GetStringAtOffset.
enum class AtspiUnit : uint8_t { Char, Word, Sentence, Line };
std::optional<AtspiUnit> atspi_unit_of_boundary(uint32_t boundary);
std::optional<AtspiUnit> atspi_unit_of_granularity(uint32_t granularity);
// The unit holding `offset`; `shift` -1 the one before it, +1 the one after it. Offsets past the
// text's ends are clamped to them; an empty range when there is none.
AtspiTextRange atspi_text_at(const std::string& text, int32_t offset, AtspiUnit unit, int shift = 0);
// Character `offset`'s box in `coord` (an empty box off the text), and the range's union.
AtspiBox atspi_character_box(const AtspiObj& o, const std::string& text, int32_t offset, uint32_t coord);
AtspiBox atspi_range_box(const AtspiObj& o, const std::string& text, int32_t start, int32_t end, uint32_t coord);
// The character under a point in `coord`; -1 off the text.
int32_t atspi_offset_at_point(const AtspiObj& o, const std::string& text, int32_t x, int32_t y, uint32_t coord);

}  // namespace korvid::ui::a11y
