// Index: what a changed tree tells the bus; the state the UI thread hands over; the bus as the bridge's
// thread sees it; writing messages; answering; telling the bus; the connection.
#include "korvid/ui/a11y/atspi.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "korvid/ui/a11y/bridge.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

// Last: Xlib's macros (None, Bool, Status) stay out of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace korvid::ui::a11y {

// ---- what a changed tree tells the bus ----

namespace {

void child_changes(NodeId parent, const std::vector<NodeId>& was, const std::vector<NodeId>& now,
                   std::vector<AtspiEvent>& out) {
  const std::unordered_set<NodeId> in_was(was.begin(), was.end()), in_now(now.begin(), now.end());
  std::vector<NodeId> kept_was, kept_now;
  for (NodeId c : was)
    if (in_now.count(c)) kept_was.push_back(c);
  for (NodeId c : now)
    if (in_was.count(c)) kept_now.push_back(c);
  // Children that stayed but changed their order are told as removed and added again.
  const bool reordered = kept_was != kept_now;
  for (size_t i = was.size(); i-- > 0;)
    if (reordered || !in_now.count(was[i]))
      out.push_back({AtspiChange::ChildRemoved, parent, was[i], static_cast<int32_t>(i)});
  for (size_t i = 0; i < now.size(); ++i)
    if (reordered || !in_was.count(now[i]))
      out.push_back({AtspiChange::ChildAdded, parent, now[i], static_cast<int32_t>(i)});
}

}  // namespace

std::vector<AtspiEvent> atspi_tree_changes(const TreeUpdate& before, const TreeUpdate& after) {
  std::vector<AtspiEvent> out;
  std::unordered_map<NodeId, const Node*> old;
  old.reserve(before.nodes.size());
  for (const auto& [id, n] : before.nodes) old.emplace(id, &n);
  for (const auto& [id, n] : after.nodes) {
    auto it = old.find(id);
    if (it == old.end()) continue;  // a new node: its parent's addition tells it
    const Node& o = *it->second;
    if (o.children != n.children) child_changes(id, o.children, n.children, out);
    if (o.label != n.label) out.push_back({AtspiChange::Name, id});
    if (o.bounds != n.bounds) out.push_back({AtspiChange::Bounds, id});
    if (o.toggled.value_or(false) != n.toggled.value_or(false))
      out.push_back({AtspiChange::Checked, id, 0, 0, n.toggled.value_or(false)});
    if (o.expanded.value_or(false) != n.expanded.value_or(false))
      out.push_back({AtspiChange::Expanded, id, 0, 0, n.expanded.value_or(false)});
  }
  return out;
}

namespace {

spdlog::logger& logger() { return log::get("korvid::ui::a11y"); }

// A bus, a bus launcher or a registry that has not answered within this is taken as absent.
constexpr auto kCallWait = std::chrono::milliseconds(3000);
constexpr int kPollMs = 50;

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kObjectsPath = "/org/a11y/atspi/accessible";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";

// The AT-SPI role numbers and names the trees' roles map to.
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
const char* role_text(uint32_t role) {
  switch (role) {
    case kRoleCheckBox: return "check box";
    case kRoleComboBox: return "combo box";
    case kRoleFrame: return "frame";
    case kRoleLabel: return "label";
    case kRoleListItem: return "list item";
    case kRoleMenu: return "menu";
    case kRoleMenuItem: return "menu item";
    case kRolePanel: return "panel";
    case kRolePushButton: return "push button";
    case kRoleStatusBar: return "status bar";
    case kRoleApplication: return "application";
  }
  return "unknown";
}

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

// ---- the state the UI thread hands over ----

struct Handed {
  AtspiFrame frame;
  std::shared_ptr<const TreeUpdate> tree;
  std::weak_ptr<A11yBridge> presses;
};

struct Shared {
  std::mutex mutex;                   // guards latest, dirty, closed
  std::map<uint64_t, Handed> latest;  // what each window handed last
  std::vector<uint64_t> dirty;        // handed since the thread last looked, in that order
  std::vector<uint64_t> closed;
  std::atomic<bool> accepting{false};  // the thread runs and has not given up on the bus
  std::atomic<bool> stop{false};
  int wake_fd = -1;
  std::thread thread;
  std::function<void()> wake_ui;
};
// Never freed: a frame published while the program ends still finds it.
Shared& shared() {
  static auto* s = new Shared;
  return *s;
}

void poke(Shared& s) {
  const uint64_t one = 1;
  if (s.wake_fd >= 0 && write(s.wake_fd, &one, sizeof one) < 0) {
    // Full or closed: the thread looks at the hand-off on its next turn anyway.
  }
}

// ---- the bus as the bridge's thread sees it ----

struct Box {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct Window {
  uint64_t os = 0;
  AtspiFrame frame;
  std::shared_ptr<const TreeUpdate> tree;
  std::weak_ptr<A11yBridge> presses;
  std::unordered_map<NodeId, size_t> at;  // node → its place in tree->nodes
  std::unordered_map<NodeId, NodeId> parent;
  std::unordered_map<NodeId, ActionTag> tags;
};

struct Bus {
  Shared* shared = nullptr;
  DBusConnection* conn = nullptr;
  std::string name;  // the connection's unique name
  std::string desktop_name = "org.a11y.atspi.Registry", desktop_path = kRootPath;
  int32_t app_id = 0;
  std::vector<Window> windows;  // in the order they came
};

void index_window(Window& w) {
  w.at.clear();
  w.parent.clear();
  w.tags.clear();
  for (size_t i = 0; i < w.tree->nodes.size(); ++i) {
    const auto& [id, n] = w.tree->nodes[i];
    w.at.emplace(id, i);
    for (NodeId c : n.children) w.parent.emplace(c, id);
  }
  for (const auto& [id, a] : w.tree->actions) w.tags.emplace(id, a.tag);
}

Window* window_of(Bus& b, uint64_t os) {
  for (auto& w : b.windows)
    if (w.os == os) return &w;
  return nullptr;
}

// What an object path names: the application (no window), or a node of a window's tree.
struct Obj {
  Window* w = nullptr;
  NodeId id = 0;
  const Node* n = nullptr;
  bool frame() const { return w != nullptr && id == w->tree->root; }
};

Obj node_obj(Window& w, NodeId id) {
  auto it = w.at.find(id);
  if (it == w.at.end()) return {};
  return {&w, id, &w.tree->nodes[it->second].second};
}

std::string node_path(uint64_t os, NodeId id) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, os);
  *r.ptr++ = '_';
  r = std::to_chars(r.ptr, buf + sizeof buf, id, 16);
  return std::string(kObjectsPath) + "/" + std::string(buf, r.ptr);
}

std::string path_of(const Obj& o) { return o.w ? node_path(o.w->os, o.id) : std::string(kRootPath); }

// nullopt: the path names nothing (a node or window that is gone).
std::optional<Obj> resolve(Bus& b, std::string_view path) {
  if (path == kRootPath) return Obj{};
  const std::string_view prefix = kObjectsPath;
  if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
    return std::nullopt;
  std::string_view rest = path.substr(prefix.size() + 1);
  const size_t cut = rest.find('_');
  if (cut == std::string_view::npos) return std::nullopt;
  uint64_t os = 0, id = 0;
  if (std::from_chars(rest.data(), rest.data() + cut, os).ec != std::errc{} ||
      std::from_chars(rest.data() + cut + 1, rest.data() + rest.size(), id, 16).ec != std::errc{})
    return std::nullopt;
  Window* w = window_of(b, os);
  if (!w) return std::nullopt;
  Obj o = node_obj(*w, id);
  if (!o.w) return std::nullopt;
  return o;
}

bool menu_item(const Window& w, NodeId id) {
  auto t = w.tags.find(id);
  return t != w.tags.end() && (t->second == ActionTag::WindowMenuItem || t->second == ActionTag::ContextMenuItem ||
                               t->second == ActionTag::PanelMenuItem);
}

uint32_t role_of(const Obj& o) {
  if (!o.w) return kRoleApplication;
  if (o.frame()) return kRoleFrame;
  switch (o.n->role) {
    case Role::Window: return kRoleFrame;
    case Role::Pane:
      if (!o.n->children.empty() && menu_item(*o.w, o.n->children.front())) return kRoleMenu;
      return o.id == window_bits(WindowKey{0, 0}) + 30 ? kRoleStatusBar : kRolePanel;
    case Role::Button: return menu_item(*o.w, o.id) ? kRoleMenuItem : kRolePushButton;
    case Role::Label: return kRoleLabel;
    case Role::CheckBox: return kRoleCheckBox;
    case Role::ComboBox: return kRoleComboBox;
    case Role::ListBoxOption: return kRoleListItem;
  }
  return kRolePanel;
}

std::string name_of(const Obj& o) {
  if (!o.w) return "Korvid";
  if (o.frame()) return o.w->frame.title;
  return o.n->label;
}

std::vector<Obj> children_of(Bus& b, const Obj& o) {
  std::vector<Obj> out;
  if (!o.w) {
    for (auto& w : b.windows) out.push_back(node_obj(w, w.tree->root));
    return out;
  }
  for (NodeId c : o.n->children) {
    Obj k = node_obj(*o.w, c);
    if (k.w) out.push_back(k);
  }
  return out;
}

// None for the application, whose parent is the registry's desktop.
std::optional<Obj> parent_of(const Obj& o) {
  if (!o.w) return std::nullopt;
  if (o.frame()) return Obj{};
  auto p = o.w->parent.find(o.id);
  Obj up = p == o.w->parent.end() ? Obj{} : node_obj(*o.w, p->second);
  return up.w ? up : node_obj(*o.w, o.w->tree->root);
}

int32_t index_in_parent(Bus& b, const Obj& o) {
  auto p = parent_of(o);
  if (!p) return -1;
  const auto kids = children_of(b, *p);
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].w == o.w && kids[i].id == o.id) return static_cast<int32_t>(i);
  return -1;
}

std::array<uint32_t, 2> states_of(const Obj& o) {
  std::array<uint32_t, 2> s{};
  auto set = [&s](uint32_t bit) { s[bit / 32] |= 1u << (bit % 32); };
  for (uint32_t bit : {kStateEnabled, kStateSensitive, kStateVisible, kStateShowing}) set(bit);
  if (!o.w) return s;
  if (o.frame()) {
    set(kStateFocusable);
    set(kStateResizable);
    if (o.w->frame.active) {
      set(kStateActive);
      set(kStateFocused);
    }
    return s;
  }
  if (o.n->role == Role::CheckBox) {
    set(kStateCheckable);
    if (o.n->toggled.value_or(false)) set(kStateChecked);
  }
  if (o.n->role == Role::ComboBox) {
    set(kStateExpandable);
    if (o.n->expanded.value_or(false)) set(kStateExpanded);
  }
  if (o.n->role == Role::ListBoxOption) set(kStateSelectable);
  return s;
}

// The node's rectangle in the client area (the frame's spans the window).
Box client_box(const Obj& o) {
  if (!o.n || !o.n->bounds) return {};
  const Bounds& b = *o.n->bounds;
  const auto x0 = static_cast<int32_t>(std::lround(b.x0)), y0 = static_cast<int32_t>(std::lround(b.y0));
  return {x0, y0, static_cast<int32_t>(std::lround(b.x1)) - x0, static_cast<int32_t>(std::lround(b.y1)) - y0};
}

// coord: 0 the screen, 1 the window, 2 the parent.
Box box_in(const Obj& o, uint32_t coord) {
  Box c = client_box(o);
  if (!o.w) return c;
  auto p = parent_of(o);
  if (coord == 0 || (coord == 2 && (!p || !p->w))) {
    c.x += o.w->frame.x;
    c.y += o.w->frame.y;
  } else if (coord == 2) {
    const Box pb = client_box(*p);
    c.x -= pb.x;
    c.y -= pb.y;
  }
  return c;
}

bool inside(const Box& b, double x, double y) { return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h; }

// The deepest node under a client point, the last drawn child first.
std::optional<NodeId> at_point(Window& w, NodeId id, double x, double y, int depth = 0) {
  Obj o = node_obj(w, id);
  if (!o.w || depth > 64) return std::nullopt;
  for (auto c = o.n->children.rbegin(); c != o.n->children.rend(); ++c) {
    Obj k = node_obj(w, *c);
    if (!k.w || (k.n->bounds && !inside(client_box(k), x, y))) continue;
    if (auto hit = at_point(w, *c, x, y, depth + 1)) return hit;
  }
  if (o.n->bounds && inside(client_box(o), x, y)) return id;
  return std::nullopt;
}

std::vector<const char*> actions_of(const Obj& o) {
  if (!o.w || !o.n->click) return {};
  if (o.n->role == Role::CheckBox) return {"click", "toggle"};
  if (o.n->role == Role::ComboBox) return {"click", o.n->expanded.value_or(false) ? "collapse" : "expand"};
  return {"click"};
}

std::optional<std::string> text_of(const Obj& o) {
  if (!o.w || o.frame()) return std::nullopt;
  if (o.n->value) return *o.n->value;
  if (o.n->role == Role::Label) return o.n->label;
  return std::nullopt;
}

std::vector<const char*> interfaces_of(const Obj& o) {
  if (!o.w) return {kAccessible, kApplication};
  std::vector<const char*> out{kAccessible, kComponent};
  if (!actions_of(o).empty()) out.push_back(kAction);
  if (text_of(o)) out.push_back(kText);
  return out;
}

bool implements(const Obj& o, std::string_view iface) {
  for (const char* i : interfaces_of(o))
    if (iface == i) return true;
  return false;
}

// A press from a reader goes where the dump's tree press goes: the window's adapter queues the
// node's action for the replay on the UI thread, and the loop is woken for it.
bool press(Bus& b, const Obj& o) {
  auto adapter = o.w->presses.lock();
  if (!adapter || !adapter->request(RequestKind::Click, o.id)) {
    logger().info("accessibility: a press through AT-SPI on «{}» found no such control in «{}» any more", o.n->label,
                  o.w->frame.title);
    return false;
  }
  logger().debug("accessibility: «{}» pressed through AT-SPI in «{}»", o.n->label, o.w->frame.title);
  if (b.shared->wake_ui) b.shared->wake_ui();
  return true;
}

// ---- writing messages ----

// libdbus refuses (and aborts on) text that is not UTF-8.
void add_string(DBusMessageIter* it, std::string_view s) {
  const std::string text = utf8::repaired(s);
  const char* p = text.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}
void add_i32(DBusMessageIter* it, int32_t v) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v); }
void add_u32(DBusMessageIter* it, uint32_t v) { dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v); }
void add_bool(DBusMessageIter* it, bool v) {
  dbus_bool_t b = v ? TRUE : FALSE;
  dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
}
void add_ref(DBusMessageIter* it, const std::string& name, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  const char* n = name.c_str();
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &n);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}
void add_obj(Bus& b, DBusMessageIter* it, const std::optional<Obj>& o) {
  if (!o) {
    add_ref(it, b.desktop_name, b.desktop_path);
  } else {
    add_ref(it, b.name, path_of(*o));
  }
}
void add_null(Bus& b, DBusMessageIter* it) { add_ref(it, b.name, kNullPath); }
void add_box(DBusMessageIter* it, const Box& box) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  for (int32_t v : {box.x, box.y, box.w, box.h}) add_i32(&s, v);
  dbus_message_iter_close_container(it, &s);
}

// The properties the objects carry, by interface.
using PropWriter = void (*)(Bus&, const Obj&, DBusMessageIter*);
struct Prop {
  const char* iface;
  const char* name;
  const char* sig;
  PropWriter write;
};
const std::array<Prop, 13> kProps = {{
    {kAccessible, "Name", "s", [](Bus&, const Obj& o, DBusMessageIter* it) { add_string(it, name_of(o)); }},
    {kAccessible, "Description", "s", [](Bus&, const Obj&, DBusMessageIter* it) { add_string(it, ""); }},
    {kAccessible, "Parent", "(so)", [](Bus& b, const Obj& o, DBusMessageIter* it) { add_obj(b, it, parent_of(o)); }},
    {kAccessible, "ChildCount", "i",
     [](Bus& b, const Obj& o, DBusMessageIter* it) { add_i32(it, static_cast<int32_t>(children_of(b, o).size())); }},
    {kAccessible, "Locale", "s", [](Bus&, const Obj&, DBusMessageIter* it) { add_string(it, ""); }},
    {kAccessible, "AccessibleId", "s",
     [](Bus&, const Obj& o, DBusMessageIter* it) { add_string(it, o.w ? std::to_string(o.id) : std::string()); }},
    {kApplication, "ToolkitName", "s", [](Bus&, const Obj&, DBusMessageIter* it) { add_string(it, "Korvid"); }},
    {kApplication, "Version", "s", [](Bus&, const Obj&, DBusMessageIter* it) { add_string(it, "1"); }},
    {kApplication, "AtspiVersion", "s", [](Bus&, const Obj&, DBusMessageIter* it) { add_string(it, "2.1"); }},
    {kApplication, "Id", "i", [](Bus& b, const Obj&, DBusMessageIter* it) { add_i32(it, b.app_id); }},
    {kAction, "NActions", "i",
     [](Bus&, const Obj& o, DBusMessageIter* it) { add_i32(it, static_cast<int32_t>(actions_of(o).size())); }},
    {kText, "CharacterCount", "i",
     [](Bus&, const Obj& o, DBusMessageIter* it) {
       add_i32(it, static_cast<int32_t>(utf8::char_count(text_of(o).value_or(""))));
     }},
    {kText, "CaretOffset", "i", [](Bus&, const Obj&, DBusMessageIter* it) { add_i32(it, 0); }},
}};

void add_variant(Bus& b, const Obj& o, const Prop& p, DBusMessageIter* it) {
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, p.sig, &v);
  p.write(b, o, &v);
  dbus_message_iter_close_container(it, &v);
}

// Characters [start, end) of a text; end -1 is its end.
std::string text_slice(const std::string& text, int32_t start, int32_t end) {
  std::string out;
  size_t pos = 0;
  for (int32_t i = 0; pos < text.size() && (end < 0 || i < end); ++i) {
    const size_t from = pos;
    if (!utf8::decode(text, pos)) pos = from + 1;
    if (i >= start) out.append(text, from, pos - from);
  }
  return out;
}

// ---- answering ----

DBusMessage* answer_properties(Bus& b, const Obj& o, std::string_view member, DBusMessage* m) {
  const char* iface = nullptr;
  const char* name = nullptr;
  if (member == "Get" &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    for (const Prop& p : kProps) {
      if (iface != std::string_view(p.iface) || name != std::string_view(p.name) || !implements(o, p.iface)) continue;
      DBusMessage* r = dbus_message_new_method_return(m);
      DBusMessageIter it;
      dbus_message_iter_init_append(r, &it);
      add_variant(b, o, p, &it);
      return r;
    }
    return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  }
  if (member == "GetAll" && dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID)) {
    DBusMessage* r = dbus_message_new_method_return(m);
    DBusMessageIter it, dict;
    dbus_message_iter_init_append(r, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const Prop& p : kProps) {
      if (iface != std::string_view(p.iface) || !implements(o, p.iface)) continue;
      DBusMessageIter e;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
      add_string(&e, p.name);
      add_variant(b, o, p, &e);
      dbus_message_iter_close_container(&dict, &e);
    }
    dbus_message_iter_close_container(&it, &dict);
    return r;
  }
  if (member == "Set") {
    // The registry numbers the applications it embeds.
    DBusMessageIter it, v;
    if (!o.w && dbus_message_iter_init(m, &it) && dbus_message_iter_next(&it) && dbus_message_iter_next(&it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &v);
      if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&v, &b.app_id);
    }
    return dbus_message_new_method_return(m);
  }
  return nullptr;
}

DBusMessage* answer_accessible(Bus& b, const Obj& o, std::string_view member, DBusMessage* m) {
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it, arr;
  dbus_message_iter_init_append(r, &it);
  if (member == "GetChildAtIndex") {
    int32_t i = -1;
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
    const auto kids = children_of(b, o);
    if (i >= 0 && static_cast<size_t>(i) < kids.size()) {
      add_obj(b, &it, kids[static_cast<size_t>(i)]);
    } else {
      add_null(b, &it);
    }
  } else if (member == "GetChildren") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &arr);
    for (const Obj& k : children_of(b, o)) add_obj(b, &arr, k);
    dbus_message_iter_close_container(&it, &arr);
  } else if (member == "GetIndexInParent") {
    add_i32(&it, index_in_parent(b, o));
  } else if (member == "GetRelationSet") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ua(so))", &arr);
    dbus_message_iter_close_container(&it, &arr);
  } else if (member == "GetRole") {
    add_u32(&it, role_of(o));
  } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
    add_string(&it, role_text(role_of(o)));
  } else if (member == "GetState") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "u", &arr);
    for (uint32_t w : states_of(o)) add_u32(&arr, w);
    dbus_message_iter_close_container(&it, &arr);
  } else if (member == "GetAttributes") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{ss}", &arr);
    dbus_message_iter_close_container(&it, &arr);
  } else if (member == "GetApplication") {
    add_obj(b, &it, Obj{});
  } else if (member == "GetInterfaces") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
    for (const char* i : interfaces_of(o)) add_string(&arr, i);
    dbus_message_iter_close_container(&it, &arr);
  } else {
    dbus_message_unref(r);
    return nullptr;
  }
  return r;
}

DBusMessage* answer_component(Bus& b, const Obj& o, std::string_view member, DBusMessage* m) {
  int32_t x = 0, y = 0;
  uint32_t coord = 0;
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it;
  dbus_message_iter_init_append(r, &it);
  if (member == "GetExtents") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &coord, DBUS_TYPE_INVALID);
    add_box(&it, box_in(o, coord));
  } else if (member == "GetPosition") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &coord, DBUS_TYPE_INVALID);
    const Box box = box_in(o, coord);
    add_i32(&it, box.x);
    add_i32(&it, box.y);
  } else if (member == "GetSize") {
    const Box box = client_box(o);
    add_i32(&it, box.w);
    add_i32(&it, box.h);
  } else if (member == "Contains" || member == "GetAccessibleAtPoint") {
    dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coord,
                          DBUS_TYPE_INVALID);
    // The point in the client area, as the trees' bounds are.
    const Box self = box_in(o, coord), client = client_box(o);
    const double cx = x - self.x + client.x, cy = y - self.y + client.y;
    if (member == "Contains") {
      add_bool(&it, inside(client, cx, cy));
    } else if (auto hit = at_point(*o.w, o.id, cx, cy)) {
      add_obj(b, &it, node_obj(*o.w, *hit));
    } else {
      add_null(b, &it);
    }
  } else if (member == "GetLayer") {
    add_u32(&it, o.frame() ? 7 : 3);  // window, widget
  } else if (member == "GetMDIZOrder") {
    dbus_int16_t z = 0;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_INT16, &z);
  } else if (member == "GrabFocus") {
    add_bool(&it, false);
  } else if (member == "GetAlpha") {
    double alpha = 1.0;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_DOUBLE, &alpha);
  } else {
    dbus_message_unref(r);
    return nullptr;
  }
  return r;
}

DBusMessage* answer_action(Bus& b, const Obj& o, std::string_view member, DBusMessage* m) {
  const auto names = actions_of(o);
  int32_t i = -1;
  if (member != "GetActions") dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
  const bool valid = i >= 0 && static_cast<size_t>(i) < names.size();
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it, arr;
  dbus_message_iter_init_append(r, &it);
  if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription") {
    add_string(&it, valid ? names[static_cast<size_t>(i)] : "");
  } else if (member == "GetKeyBinding") {
    add_string(&it, "");
  } else if (member == "GetActions") {
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(sss)", &arr);
    for (const char* n : names) {
      DBusMessageIter s;
      dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &s);
      add_string(&s, n);
      add_string(&s, n);
      add_string(&s, "");
      dbus_message_iter_close_container(&arr, &s);
    }
    dbus_message_iter_close_container(&it, &arr);
  } else if (member == "DoAction") {
    // Every action of a node is its click: the replay runs what the click runs.
    add_bool(&it, valid && press(b, o));
  } else {
    dbus_message_unref(r);
    return nullptr;
  }
  return r;
}

DBusMessage* answer_text(const Obj& o, std::string_view member, DBusMessage* m) {
  if (member != "GetText") return nullptr;
  int32_t start = 0, end = -1;
  dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it;
  dbus_message_iter_init_append(r, &it);
  add_string(&it, text_slice(text_of(o).value_or(""), start, end));
  return r;
}

DBusMessage* answer(Bus& b, const Obj& o, std::string_view iface, std::string_view member, DBusMessage* m) {
  if (iface == kProperties) return answer_properties(b, o, member, m);
  if (iface == kAccessible) return answer_accessible(b, o, member, m);
  if (iface == kApplication && !o.w && member == "GetLocale") {
    DBusMessage* r = dbus_message_new_method_return(m);
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    add_string(&it, "");
    return r;
  }
  if (!implements(o, iface)) return nullptr;
  if (iface == kComponent) return answer_component(b, o, member, m);
  if (iface == kAction) return answer_action(b, o, member, m);
  if (iface == kText) return answer_text(o, member, m);
  return nullptr;
}

DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
  Bus& b = *static_cast<Bus*>(data);
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* path = dbus_message_get_path(m);
  const char* iface = dbus_message_get_interface(m);
  const char* member = dbus_message_get_member(m);
  if (!path || !member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessage* r = nullptr;
  if (auto o = resolve(b, path)) {
    r = answer(b, *o, iface ? iface : "", member, m);
    if (!r) r = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not served");
  } else {
    if (std::string_view(member) == "DoAction")
      logger().info("accessibility: a press through AT-SPI on {} found no such control any more", path);
    r = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_OBJECT, "gone");
  }
  if (r) {
    dbus_connection_send(c, r, nullptr);
    dbus_message_unref(r);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// ---- telling the bus ----

struct AnyData {
  enum Kind : uint8_t { Zero, Text, Ref, Rect } kind = Zero;
  std::string text;  // the text, or a reference's path
  Box box;
};

void emit(Bus& b, const std::string& path, const char* iface, const char* member, std::string_view kind, int32_t d1,
          const AnyData& any = {}) {
  DBusMessage* m = dbus_message_new_signal(path.c_str(), iface, member);
  if (!m) return;
  DBusMessageIter it, v, dict;
  dbus_message_iter_init_append(m, &it);
  add_string(&it, kind);
  add_i32(&it, d1);
  add_i32(&it, 0);
  static constexpr std::array<const char*, 4> kSig = {"i", "s", "(so)", "(iiii)"};
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, kSig[any.kind], &v);
  switch (any.kind) {
    case AnyData::Zero: add_i32(&v, 0); break;
    case AnyData::Text: add_string(&v, any.text); break;
    case AnyData::Ref: add_ref(&v, b.name, any.text); break;
    case AnyData::Rect: add_box(&v, any.box); break;
  }
  dbus_message_iter_close_container(&it, &v);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  dbus_message_iter_close_container(&it, &dict);
  dbus_connection_send(b.conn, m, nullptr);
  dbus_message_unref(m);
}

void emit_active(Bus& b, const Window& w) {
  const std::string path = node_path(w.os, w.tree->root);
  const int32_t on = w.frame.active ? 1 : 0;
  emit(b, path, kEventObject, "StateChanged", "active", on);
  emit(b, path, kEventObject, "StateChanged", "focused", on);
  emit(b, path, kEventWindow, w.frame.active ? "Activate" : "Deactivate", "", 0, {AnyData::Text, "", {}});
}

void emit_node_change(Bus& b, Window& w, const AtspiEvent& e) {
  const std::string path = node_path(w.os, e.node);
  switch (e.change) {
    case AtspiChange::ChildRemoved:
    case AtspiChange::ChildAdded:
      emit(b, path, kEventObject, "ChildrenChanged", e.change == AtspiChange::ChildAdded ? "add" : "remove", e.index,
           {AnyData::Ref, node_path(w.os, e.child), {}});
      break;
    case AtspiChange::Name:
      if (e.node == w.tree->root) break;  // the frame is named by the window's title
      if (Obj o = node_obj(w, e.node); o.w)
        emit(b, path, kEventObject, "PropertyChange", "accessible-name", 0, {AnyData::Text, name_of(o), {}});
      break;
    case AtspiChange::Bounds:
      if (Obj o = node_obj(w, e.node); o.w)
        emit(b, path, kEventObject, "BoundsChanged", "", 0, {AnyData::Rect, "", box_in(o, 0)});
      break;
    case AtspiChange::Checked: emit(b, path, kEventObject, "StateChanged", "checked", e.on ? 1 : 0); break;
    case AtspiChange::Expanded: emit(b, path, kEventObject, "StateChanged", "expanded", e.on ? 1 : 0); break;
  }
}

void window_came(Bus& b, uint64_t os, Handed&& h) {
  Window w;
  w.os = os;
  w.frame = std::move(h.frame);
  w.tree = std::move(h.tree);
  w.presses = std::move(h.presses);
  index_window(w);
  b.windows.push_back(std::move(w));
  const Window& nw = b.windows.back();
  const std::string frame = node_path(os, nw.tree->root);
  emit(b, kRootPath, kEventObject, "ChildrenChanged", "add", static_cast<int32_t>(b.windows.size() - 1),
       {AnyData::Ref, frame, {}});
  emit(b, frame, kEventWindow, "Create", "", 0, {AnyData::Text, "", {}});
  if (nw.frame.active) emit_active(b, nw);
}

void window_changed(Bus& b, Window& w, Handed&& h) {
  const std::vector<AtspiEvent> changes = atspi_tree_changes(*w.tree, *h.tree);
  const AtspiFrame was = std::move(w.frame);
  w.frame = std::move(h.frame);
  w.tree = std::move(h.tree);
  w.presses = std::move(h.presses);
  index_window(w);
  // Told after the swap: a reader that asks back on an event finds the new tree.
  for (const AtspiEvent& e : changes) emit_node_change(b, w, e);
  const std::string frame = node_path(w.os, w.tree->root);
  if (was.title != w.frame.title)
    emit(b, frame, kEventObject, "PropertyChange", "accessible-name", 0, {AnyData::Text, w.frame.title, {}});
  if (was.x != w.frame.x || was.y != w.frame.y) {
    emit(b, frame, kEventObject, "BoundsChanged", "", 0, {AnyData::Rect, "", box_in(node_obj(w, w.tree->root), 0)});
  }
  if (was.active != w.frame.active) emit_active(b, w);
}

void window_went(Bus& b, uint64_t os) {
  auto it = std::find_if(b.windows.begin(), b.windows.end(), [os](const Window& w) { return w.os == os; });
  if (it == b.windows.end()) return;
  const std::string frame = node_path(os, it->tree->root);
  const auto index = static_cast<int32_t>(it - b.windows.begin());
  b.windows.erase(it);
  emit(b, frame, kEventWindow, "Destroy", "", 0, {AnyData::Text, "", {}});
  emit(b, kRootPath, kEventObject, "ChildrenChanged", "remove", index, {AnyData::Ref, frame, {}});
}

void take_handed(Bus& b) {
  Shared& s = *b.shared;
  std::vector<std::pair<uint64_t, Handed>> got;
  std::vector<uint64_t> closed;
  {
    std::lock_guard lock(s.mutex);
    for (uint64_t id : s.dirty)
      if (auto it = s.latest.find(id); it != s.latest.end()) got.emplace_back(id, it->second);
    s.dirty.clear();
    closed.swap(s.closed);
  }
  for (uint64_t id : closed) window_went(b, id);
  for (auto& [id, h] : got) {
    if (Window* w = window_of(b, id)) {
      window_changed(b, *w, std::move(h));
    } else {
      window_came(b, id, std::move(h));
    }
  }
  if (!got.empty() || !closed.empty()) dbus_connection_flush(b.conn);
}

// ---- the connection ----

void wait_readable(Shared& s, DBusConnection* c, int ms) {
  int fd = -1;
  dbus_connection_get_unix_fd(c, &fd);
  pollfd fds[2] = {{fd, POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
  if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) {
    uint64_t n = 0;
    if (read(s.wake_fd, &n, sizeof n) < 0) {
      // Nothing to take: another turn read it.
    }
  }
}

void pump(DBusConnection* c) {
  while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
  }
}

// A call whose answer is waited for within kCallWait and while the bridge is not stopping;
// the connection's other messages are served meanwhile. Takes `m`; none with `why` set.
DBusMessage* call(Shared& s, DBusConnection* c, DBusMessage* m, std::string& why) {
  DBusPendingCall* pending = nullptr;
  const bool sent = m && dbus_connection_send_with_reply(c, m, &pending, static_cast<int>(kCallWait.count()));
  if (m) dbus_message_unref(m);
  if (!sent || !pending) {
    why = "the bus took no call";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + kCallWait;
  while (!dbus_pending_call_get_completed(pending)) {
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (s.stop || late || !dbus_connection_read_write(c, 0)) {
      why = s.stop ? "stopped"
            : late ? "no answer within " + std::to_string(kCallWait.count()) + " ms"
                   : "the bus closed";
      dbus_pending_call_cancel(pending);
      dbus_pending_call_unref(pending);
      return nullptr;
    }
    pump(c);
    if (!dbus_pending_call_get_completed(pending)) wait_readable(s, c, kPollMs);
  }
  DBusMessage* r = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  if (r && dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_ERROR) {
    why = dbus_message_get_error_name(r);
    dbus_message_unref(r);
    return nullptr;
  }
  if (!r) why = "no answer";
  return r;
}

// A private connection with its Hello said (a bounded wait, unlike dbus_bus_register's).
DBusConnection* open_bus(Shared& s, const std::string& address, std::string& why) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
  if (!c) {
    why = err.message ? err.message : "cannot connect";
    dbus_error_free(&err);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  DBusMessage* r = call(
      s, c,
      dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"),
      why);
  const char* name = nullptr;
  if (r && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    dbus_bus_set_unique_name(c, name);
    dbus_message_unref(r);
    return c;
  }
  if (r) {
    why = "a Hello without a name";
    dbus_message_unref(r);
  }
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return nullptr;
}

void close_bus(DBusConnection* c) {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

std::string x_root_address() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  std::string out;
  const Atom atom = XInternAtom(dpy, "AT_SPI_BUS", True);
  if (atom != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1024, False, XA_STRING, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      if (type == XA_STRING && format == 8) out.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
  }
  XCloseDisplay(dpy);
  return out;
}

// The session bus only where one is named or at its usual place: never one started for us.
std::string session_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::path(dir) / "bus";
    if (std::filesystem::is_socket(p, ec)) return "unix:path=" + p.string();
  }
  return {};
}

// The accessibility bus's address and where it was found; empty with `why` when none is.
std::string find_address(Shared& s, std::string& where, std::string& why) {
  // The AT-SPI libraries' variable first, then the root window property's name as a variable.
  for (const char* var : {"AT_SPI_BUS_ADDRESS", "AT_SPI_BUS"}) {
    if (const char* a = std::getenv(var); a && *a) {
      where = var;
      return a;
    }
  }
  if (std::string a = x_root_address(); !a.empty()) {
    where = "the X root window's AT_SPI_BUS";
    return a;
  }
  const std::string session = session_address();
  if (session.empty()) {
    why =
        "no accessibility bus (no AT_SPI_BUS_ADDRESS or AT_SPI_BUS variable, no AT_SPI_BUS on the X root window, "
        "no session bus)";
    return {};
  }
  DBusConnection* c = open_bus(s, session, why);
  if (!c) {
    why = "the session bus: " + why;
    return {};
  }
  std::string out;
  DBusMessage* r =
      call(s, c, dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), why);
  const char* a = nullptr;
  if (r && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID) && a) out = a;
  if (r) dbus_message_unref(r);
  close_bus(c);
  if (out.empty())
    why = "no accessibility bus on the session bus (org.a11y.Bus: " + (why.empty() ? "no address" : why) + ")";
  where = "the session bus";
  return out;
}

const DBusObjectPathVTable kObjects = {nullptr, on_message, nullptr, nullptr, nullptr, nullptr};

// The readers' cache asks for every object at once; they are asked for one by one instead.
DBusHandlerResult on_cache(DBusConnection* c, DBusMessage* m, void*) {
  if (!dbus_message_is_method_call(m, "org.a11y.atspi.Cache", "GetItems")) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it, arr;
  dbus_message_iter_init_append(r, &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &arr);
  dbus_message_iter_close_container(&it, &arr);
  dbus_connection_send(c, r, nullptr);
  dbus_message_unref(r);
  return DBUS_HANDLER_RESULT_HANDLED;
}
const DBusObjectPathVTable kCache = {nullptr, on_cache, nullptr, nullptr, nullptr, nullptr};

// Connects and embeds the application in the registry's desktop; false with `why` set.
bool connect_bus(Shared& s, Bus& b, const std::string& address, std::string& why) {
  b.conn = open_bus(s, address, why);
  if (!b.conn) return false;
  b.name = dbus_bus_get_unique_name(b.conn);
  // Served before the Embed: the registry asks back while it embeds.
  if (!dbus_connection_register_fallback(b.conn, kObjectsPath, &kObjects, &b) ||
      !dbus_connection_register_object_path(b.conn, "/org/a11y/atspi/cache", &kCache, nullptr)) {
    why = "cannot serve the objects";
    return false;
  }
  DBusMessage* m = dbus_message_new_method_call("org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket", "Embed");
  if (m) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    add_ref(&it, b.name, kRootPath);
  }
  DBusMessage* r = call(s, b.conn, m, why);
  if (!r) {
    why = "the registry did not embed the application: " + why;
    return false;
  }
  DBusMessageIter it, ref;
  if (dbus_message_iter_init(r, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
    dbus_message_iter_recurse(&it, &ref);
    const char* name = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&ref) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&ref, &name);
    if (dbus_message_iter_next(&ref) && dbus_message_iter_get_arg_type(&ref) == DBUS_TYPE_OBJECT_PATH)
      dbus_message_iter_get_basic(&ref, &path);
    if (name && path) {
      b.desktop_name = name;
      b.desktop_path = path;
    }
  }
  dbus_message_unref(r);
  return true;
}

void serve(Bus& b) {
  Shared& s = *b.shared;
  while (!s.stop) {
    take_handed(b);
    wait_readable(s, b.conn, 500);
    if (!dbus_connection_read_write(b.conn, 0)) {
      logger().info("accessibility: the accessibility bus closed; screen readers no longer see the windows");
      return;
    }
    pump(b.conn);
  }
}

void run(Shared& s) {
  pthread_setname_np(pthread_self(), "atspi");  // its CPU share told apart from the UI thread's
  Bus b;
  b.shared = &s;
  std::string where, why;
  const std::string address = find_address(s, where, why);
  if (!address.empty() && connect_bus(s, b, address, why)) {
    a11y_set_reader(A11yReader::Bus, true);
    // Frames build trees only while someone reads them: an idle screen gets its trees now.
    if (s.wake_ui) s.wake_ui();
    logger().info("accessibility: on the accessibility bus (from {}) as «Korvid»", where);
    serve(b);
    a11y_set_reader(A11yReader::Bus, false);
  } else if (!s.stop) {
    if (!address.empty()) why = "the accessibility bus (from " + where + "): " + why;
    logger().info("accessibility: {}; screen readers do not see the windows", why);
  }
  s.accepting = false;
  if (b.conn) close_bus(b.conn);
  std::lock_guard lock(s.mutex);
  s.latest.clear();
  s.dirty.clear();
  s.closed.clear();
}

}  // namespace

void atspi_start(std::function<void()> wake) {
  Shared& s = shared();
  if (s.thread.joinable()) return;
  s.stop = false;
  s.wake_ui = std::move(wake);
  s.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wake_fd < 0) {
    logger().info("accessibility: no event descriptor; screen readers do not see the windows");
    return;
  }
  dbus_threads_init_default();
  s.accepting = true;
  try {
    s.thread = std::thread([&s] { run(s); });
  } catch (const std::system_error& e) {
    s.accepting = false;
    close(s.wake_fd);
    s.wake_fd = -1;
    logger().info("accessibility: no thread for the bus ({}); screen readers do not see the windows", e.what());
  }
}

void atspi_stop() {
  Shared& s = shared();
  if (!s.thread.joinable()) return;
  s.stop = true;
  poke(s);
  s.thread.join();
  close(s.wake_fd);
  s.wake_fd = -1;
}

void atspi_publish(uint64_t os_id, const AtspiFrame& frame, const TreeUpdate& tree, std::weak_ptr<A11yBridge> presses) {
  Shared& s = shared();
  if (!s.accepting.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(s.mutex);
    Handed& h = s.latest[os_id];
    if (h.tree && h.frame == frame && *h.tree == tree) return;
    h.frame = frame;
    h.tree = std::make_shared<const TreeUpdate>(tree);
    h.presses = std::move(presses);
    if (std::find(s.dirty.begin(), s.dirty.end(), os_id) == s.dirty.end()) s.dirty.push_back(os_id);
  }
  poke(s);
}

void atspi_window_closed(uint64_t os_id) {
  Shared& s = shared();
  if (!s.accepting.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard lock(s.mutex);
    s.latest.erase(os_id);
    std::erase(s.dirty, os_id);
    s.closed.push_back(os_id);
  }
  poke(s);
}

}  // namespace korvid::ui::a11y
