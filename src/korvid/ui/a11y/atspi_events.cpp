// What a changed tree tells the bus: which nodes changed between two trees, and the signals sent
// for a window that came, changed or went.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "korvid/ui/a11y/atspi_wire.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::a11y {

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

std::vector<std::string> chars_of(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t from = pos;
    if (!utf8::decode(s, pos)) pos = from + 1;
    out.push_back(s.substr(from, pos - from));
  }
  return out;
}

void text_changes(NodeId id, const std::string& was, const std::string& now, std::vector<AtspiEvent>& out) {
  const auto a = chars_of(was), b = chars_of(now);
  size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  auto joined = [](const std::vector<std::string>& cs, size_t from, size_t to) {
    std::string t;
    for (size_t i = from; i < to; ++i) t += cs[i];
    return t;
  };
  const auto at = static_cast<int32_t>(head);
  if (a.size() - tail > head) out.push_back({AtspiChange::TextDeleted, id, 0, at, false, joined(a, head, a.size() - tail)});
  if (b.size() - tail > head) out.push_back({AtspiChange::TextInserted, id, 0, at, false, joined(b, head, b.size() - tail)});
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
    if (o.value && n.value && *o.value != *n.value) text_changes(id, *o.value, *n.value, out);
  }
  return out;
}

namespace {

constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";

struct AnyData {
  enum Kind : uint8_t { Zero, Text, Ref, Rect } kind = Zero;
  std::string text;  // the text, or a reference's path
  AtspiBox box;
};

void emit(AtspiBus& b, const std::string& path, const char* iface, const char* member, std::string_view kind,
          int32_t d1, const AnyData& any = {}, int32_t d2 = 0) {
  DBusMessage* m = dbus_message_new_signal(path.c_str(), iface, member);
  if (!m) return;
  DBusMessageIter it, v, dict;
  dbus_message_iter_init_append(m, &it);
  atspi_add_string(&it, kind);
  atspi_add_i32(&it, d1);
  atspi_add_i32(&it, d2);
  static constexpr std::array<const char*, 4> kSig = {"i", "s", "(so)", "(iiii)"};
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, kSig[any.kind], &v);
  switch (any.kind) {
    case AnyData::Zero: atspi_add_i32(&v, 0); break;
    case AnyData::Text: atspi_add_string(&v, any.text); break;
    case AnyData::Ref: atspi_add_ref(&v, b.name, any.text); break;
    case AnyData::Rect: atspi_add_box(&v, any.box); break;
  }
  dbus_message_iter_close_container(&it, &v);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  dbus_message_iter_close_container(&it, &dict);
  dbus_connection_send(b.conn, m, nullptr);
  dbus_message_unref(m);
}

void emit_active(AtspiBus& b, const AtspiWindow& w) {
  const std::string path = atspi_node_path(w.os, w.tree->root);
  const int32_t on = w.frame.active ? 1 : 0;
  emit(b, path, kEventObject, "StateChanged", "active", on);
  emit(b, path, kEventObject, "StateChanged", "focused", on);
  emit(b, path, kEventWindow, w.frame.active ? "Activate" : "Deactivate", "", 0, {AnyData::Text, "", {}});
}

void emit_node_change(AtspiBus& b, AtspiWindow& w, const AtspiEvent& e) {
  const std::string path = atspi_node_path(w.os, e.node);
  switch (e.change) {
    case AtspiChange::ChildRemoved:
    case AtspiChange::ChildAdded:
      emit(b, path, kEventObject, "ChildrenChanged", e.change == AtspiChange::ChildAdded ? "add" : "remove", e.index,
           {AnyData::Ref, atspi_node_path(w.os, e.child), {}});
      break;
    case AtspiChange::Name:
      if (e.node == w.tree->root) break;  // the frame is named by the window's title
      if (AtspiObj o = atspi_node_obj(w, e.node); o.w)
        emit(b, path, kEventObject, "PropertyChange", "accessible-name", 0, {AnyData::Text, atspi_name_of(o), {}});
      break;
    case AtspiChange::Bounds:
      if (AtspiObj o = atspi_node_obj(w, e.node); o.w)
        emit(b, path, kEventObject, "BoundsChanged", "", 0, {AnyData::Rect, "", atspi_box_in(o, 0)});
      break;
    case AtspiChange::Checked: emit(b, path, kEventObject, "StateChanged", "checked", e.on ? 1 : 0); break;
    case AtspiChange::Expanded: emit(b, path, kEventObject, "StateChanged", "expanded", e.on ? 1 : 0); break;
    case AtspiChange::TextDeleted:
    case AtspiChange::TextInserted:
      emit(b, path, kEventObject, "TextChanged", e.change == AtspiChange::TextInserted ? "insert" : "delete", e.index,
           {AnyData::Text, e.text, {}}, static_cast<int32_t>(utf8::char_count(e.text)));
      break;
  }
}

}  // namespace

void atspi_window_came(AtspiBus& b, AtspiWindow&& w) {
  atspi_index_window(w);
  b.windows.push_back(std::move(w));
  const AtspiWindow& nw = b.windows.back();
  const std::string frame = atspi_node_path(nw.os, nw.tree->root);
  emit(b, kAtspiRootPath, kEventObject, "ChildrenChanged", "add", static_cast<int32_t>(b.windows.size() - 1),
       {AnyData::Ref, frame, {}});
  emit(b, frame, kEventWindow, "Create", "", 0, {AnyData::Text, "", {}});
  if (nw.frame.active) emit_active(b, nw);
}

void atspi_window_changed(AtspiBus& b, AtspiWindow& w, AtspiWindow&& now) {
  const std::vector<AtspiEvent> changes = atspi_tree_changes(*w.tree, *now.tree);
  const AtspiFrame was = std::move(w.frame);
  w.frame = std::move(now.frame);
  w.tree = std::move(now.tree);
  w.presses = std::move(now.presses);
  atspi_index_window(w);
  // Told after the swap: a reader that asks back on an event finds the new tree.
  for (const AtspiEvent& e : changes) emit_node_change(b, w, e);
  const std::string frame = atspi_node_path(w.os, w.tree->root);
  if (was.title != w.frame.title)
    emit(b, frame, kEventObject, "PropertyChange", "accessible-name", 0, {AnyData::Text, w.frame.title, {}});
  if (was.x != w.frame.x || was.y != w.frame.y) {
    emit(b, frame, kEventObject, "BoundsChanged", "", 0,
         {AnyData::Rect, "", atspi_box_in(atspi_node_obj(w, w.tree->root), 0)});
  }
  if (was.active != w.frame.active) emit_active(b, w);
}

void atspi_window_went(AtspiBus& b, uint64_t os) {
  auto it = std::find_if(b.windows.begin(), b.windows.end(), [os](const AtspiWindow& w) { return w.os == os; });
  if (it == b.windows.end()) return;
  const std::string frame = atspi_node_path(os, it->tree->root);
  const auto index = static_cast<int32_t>(it - b.windows.begin());
  b.windows.erase(it);
  emit(b, frame, kEventWindow, "Destroy", "", 0, {AnyData::Text, "", {}});
  emit(b, kAtspiRootPath, kEventObject, "ChildrenChanged", "remove", index, {AnyData::Ref, frame, {}});
}

}  // namespace korvid::ui::a11y
