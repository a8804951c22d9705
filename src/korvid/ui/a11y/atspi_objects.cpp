#include "korvid/ui/a11y/atspi_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "korvid/util/utf8.h"

namespace korvid::ui::a11y {

void atspi_index_window(AtspiWindow& w) {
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

AtspiObj atspi_node_obj(AtspiWindow& w, NodeId id) {
  auto it = w.at.find(id);
  if (it == w.at.end()) return {};
  return {&w, id, &w.tree->nodes[it->second].second};
}

std::string atspi_node_path(uint64_t os, NodeId id) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, os);
  *r.ptr++ = '_';
  r = std::to_chars(r.ptr, buf + sizeof buf, id, 16);
  return std::string(kAtspiObjectsPath) + "/" + std::string(buf, r.ptr);
}

std::string atspi_path_of(const AtspiObj& o) {
  return o.w ? atspi_node_path(o.w->os, o.id) : std::string(kAtspiRootPath);
}

std::optional<AtspiObj> atspi_resolve(std::vector<AtspiWindow>& windows, std::string_view path) {
  if (path == kAtspiRootPath) return AtspiObj{};
  const std::string_view prefix = kAtspiObjectsPath;
  if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
    return std::nullopt;
  std::string_view rest = path.substr(prefix.size() + 1);
  const size_t cut = rest.find('_');
  if (cut == std::string_view::npos) return std::nullopt;
  uint64_t os = 0, id = 0;
  if (std::from_chars(rest.data(), rest.data() + cut, os).ec != std::errc{} ||
      std::from_chars(rest.data() + cut + 1, rest.data() + rest.size(), id, 16).ec != std::errc{})
    return std::nullopt;
  for (auto& w : windows) {
    if (w.os != os) continue;
    AtspiObj o = atspi_node_obj(w, id);
    if (!o.w) return std::nullopt;
    return o;
  }
  return std::nullopt;
}

const char* atspi_role_text(uint32_t role) {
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

namespace {

bool menu_item(const AtspiWindow& w, NodeId id) {
  auto t = w.tags.find(id);
  return t != w.tags.end() && (t->second == ActionTag::WindowMenuItem || t->second == ActionTag::ContextMenuItem ||
                               t->second == ActionTag::PanelMenuItem);
}

}  // namespace

uint32_t atspi_role_of(const AtspiObj& o) {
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

std::string atspi_name_of(const AtspiObj& o) {
  if (!o.w) return "Korvid";
  if (o.frame()) return o.w->frame.title;
  return o.n->label;
}

std::vector<AtspiObj> atspi_children_of(std::vector<AtspiWindow>& windows, const AtspiObj& o) {
  std::vector<AtspiObj> out;
  if (!o.w) {
    for (auto& w : windows) out.push_back(atspi_node_obj(w, w.tree->root));
    return out;
  }
  for (NodeId c : o.n->children) {
    AtspiObj k = atspi_node_obj(*o.w, c);
    if (k.w) out.push_back(k);
  }
  return out;
}

std::optional<AtspiObj> atspi_parent_of(const AtspiObj& o) {
  if (!o.w) return std::nullopt;
  if (o.frame()) return AtspiObj{};
  auto p = o.w->parent.find(o.id);
  AtspiObj up = p == o.w->parent.end() ? AtspiObj{} : atspi_node_obj(*o.w, p->second);
  return up.w ? up : atspi_node_obj(*o.w, o.w->tree->root);
}

int32_t atspi_index_in_parent(std::vector<AtspiWindow>& windows, const AtspiObj& o) {
  auto p = atspi_parent_of(o);
  if (!p) return -1;
  const auto kids = atspi_children_of(windows, *p);
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].w == o.w && kids[i].id == o.id) return static_cast<int32_t>(i);
  return -1;
}

std::array<uint32_t, 2> atspi_states_of(const AtspiObj& o) {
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

AtspiBox atspi_client_box(const AtspiObj& o) {
  if (!o.n || !o.n->bounds) return {};
  const Bounds& b = *o.n->bounds;
  const auto x0 = static_cast<int32_t>(std::lround(b.x0)), y0 = static_cast<int32_t>(std::lround(b.y0));
  return {x0, y0, static_cast<int32_t>(std::lround(b.x1)) - x0, static_cast<int32_t>(std::lround(b.y1)) - y0};
}

AtspiBox atspi_box_in(const AtspiObj& o, uint32_t coord) {
  AtspiBox c = atspi_client_box(o);
  if (!o.w) return c;
  auto p = atspi_parent_of(o);
  if (coord == 0 || (coord == 2 && (!p || !p->w))) {
    c.x += o.w->frame.x;
    c.y += o.w->frame.y;
  } else if (coord == 2) {
    const AtspiBox pb = atspi_client_box(*p);
    c.x -= pb.x;
    c.y -= pb.y;
  }
  return c;
}

bool atspi_inside(const AtspiBox& b, double x, double y) {
  return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

std::array<double, 2> atspi_client_point(const AtspiObj& o, int32_t x, int32_t y, uint32_t coord) {
  const AtspiBox self = atspi_box_in(o, coord), client = atspi_client_box(o);
  return {double(x) - self.x + client.x, double(y) - self.y + client.y};
}

namespace {

std::optional<NodeId> at_point_within(AtspiWindow& w, NodeId id, double x, double y, int depth) {
  AtspiObj o = atspi_node_obj(w, id);
  if (!o.w || depth > 64) return std::nullopt;
  for (auto c = o.n->children.rbegin(); c != o.n->children.rend(); ++c) {
    AtspiObj k = atspi_node_obj(w, *c);
    if (!k.w || (k.n->bounds && !atspi_inside(atspi_client_box(k), x, y))) continue;
    if (auto hit = at_point_within(w, *c, x, y, depth + 1)) return hit;
  }
  if (o.n->bounds && atspi_inside(atspi_client_box(o), x, y)) return id;
  return std::nullopt;
}

}  // namespace

std::optional<NodeId> atspi_at_point(AtspiWindow& w, NodeId id, double x, double y) {
  return at_point_within(w, id, x, y, 0);
}

std::vector<const char*> atspi_actions_of(const AtspiObj& o) {
  if (!o.w || !o.n->click) return {};
  if (o.n->role == Role::CheckBox) return {"click", "toggle"};
  if (o.n->role == Role::ComboBox) return {"click", o.n->expanded.value_or(false) ? "collapse" : "expand"};
  return {"click"};
}

std::optional<std::string> atspi_text_of(const AtspiObj& o) {
  if (!o.w || o.frame()) return std::nullopt;
  if (o.n->value) return *o.n->value;
  if (o.n->role == Role::Label) return o.n->label;
  return std::nullopt;
}

namespace {
constexpr AtspiInterface kInterfaceRows[] = {
    {AtspiIface::Accessible, "org.a11y.atspi.Accessible", [](const AtspiObj&) { return true; }},
    {AtspiIface::Application, "org.a11y.atspi.Application", [](const AtspiObj& o) { return o.w == nullptr; }},
    {AtspiIface::Component, "org.a11y.atspi.Component", [](const AtspiObj& o) { return o.w != nullptr; }},
    {AtspiIface::Action, "org.a11y.atspi.Action", [](const AtspiObj& o) { return !atspi_actions_of(o).empty(); }},
    {AtspiIface::Text, "org.a11y.atspi.Text", [](const AtspiObj& o) { return atspi_text_of(o).has_value(); }},
};
// One row for each interface, in the enumeration's order: answer_of and the rows stay in step.
constexpr bool rows_in_order() {
  for (size_t i = 0; i < std::size(kInterfaceRows); ++i)
    if (static_cast<size_t>(kInterfaceRows[i].id) != i) return false;
  return std::size(kInterfaceRows) == static_cast<size_t>(AtspiIface::Text) + 1;
}
static_assert(rows_in_order(), "kInterfaceRows: one row for each AtspiIface, in order");
}  // namespace

const std::span<const AtspiInterface> kAtspiInterfaces{kInterfaceRows};

std::vector<const char*> atspi_interfaces_of(const AtspiObj& o) {
  std::vector<const char*> out;
  for (const AtspiInterface& i : kAtspiInterfaces)
    if (i.offers(o)) out.push_back(i.name);
  return out;
}

std::optional<AtspiIface> atspi_offered(const AtspiObj& o, std::string_view name) {
  for (const AtspiInterface& i : kAtspiInterfaces)
    if (name == i.name) return i.offers(o) ? std::optional(i.id) : std::nullopt;
  return std::nullopt;
}

// ---- Text ----

namespace {

// The text's characters as code points (a stray byte is one character of its own).
std::vector<char32_t> chars_of(const std::string& text) {
  std::vector<char32_t> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t from = pos;
    auto c = utf8::decode(text, pos);
    if (!c) pos = from + 1;
    out.push_back(c.value_or(U'\uFFFD'));
  }
  return out;
}

bool word_char(char32_t c) { return !utf8::is_space(c); }

// The unit's [start, end) around character `at` of a text of `n > 0` characters.
std::pair<int32_t, int32_t> unit_around(const std::vector<char32_t>& cs, int32_t at, AtspiUnit unit) {
  const auto n = static_cast<int32_t>(cs.size());
  int32_t s = at, e = at + 1;
  switch (unit) {
    case AtspiUnit::Char: break;
    case AtspiUnit::Word: {
      // From a word's first character to the next word's: the spaces after it go with it.
      auto starts_word = [&](int32_t i) { return word_char(cs[size_t(i)]) && (i == 0 || !word_char(cs[size_t(i) - 1])); };
      while (s > 0 && !starts_word(s)) --s;
      while (e < n && !starts_word(e)) ++e;
      break;
    }
    case AtspiUnit::Sentence:
    case AtspiUnit::Line:
      // A line ends after its newline; sentences are not told apart from the line they are in.
      while (s > 0 && cs[size_t(s) - 1] != U'\n') --s;
      while (e < n && cs[size_t(e) - 1] != U'\n') ++e;
      break;
  }
  return {s, e};
}

}  // namespace

std::string atspi_text_slice(const std::string& text, int32_t start, int32_t end) {
  std::string out;
  size_t pos = 0;
  for (int32_t i = 0; pos < text.size() && (end < 0 || i < end); ++i) {
    const size_t from = pos;
    if (!utf8::decode(text, pos)) pos = from + 1;
    if (i >= start) out.append(text, from, pos - from);
  }
  return out;
}

std::optional<AtspiUnit> atspi_unit_of_boundary(uint32_t boundary) {
  static constexpr AtspiUnit kUnits[] = {AtspiUnit::Char,     AtspiUnit::Word, AtspiUnit::Word,
                                         AtspiUnit::Sentence, AtspiUnit::Sentence, AtspiUnit::Line,
                                         AtspiUnit::Line};
  if (boundary >= std::size(kUnits)) return std::nullopt;
  return kUnits[boundary];
}

std::optional<AtspiUnit> atspi_unit_of_granularity(uint32_t granularity) {
  // Char, word, sentence, line, paragraph: a paragraph is a line here.
  static constexpr AtspiUnit kUnits[] = {AtspiUnit::Char, AtspiUnit::Word, AtspiUnit::Sentence, AtspiUnit::Line,
                                         AtspiUnit::Line};
  if (granularity >= std::size(kUnits)) return std::nullopt;
  return kUnits[granularity];
}

AtspiTextRange atspi_text_at(const std::string& text, int32_t offset, AtspiUnit unit, int shift) {
  const std::vector<char32_t> cs = chars_of(text);
  const auto n = static_cast<int32_t>(cs.size());
  if (n == 0) return {};
  int32_t at = std::clamp(offset, 0, n - 1);
  auto [s, e] = unit_around(cs, at, unit);
  if (shift < 0) {
    if (s == 0) return {};
    std::tie(s, e) = unit_around(cs, s - 1, unit);
  } else if (shift > 0) {
    if (e >= n) return {"", n, n};
    std::tie(s, e) = unit_around(cs, e, unit);
  }
  return {atspi_text_slice(text, s, e), s, e};
}

namespace {

// The line and column of character `offset`, and the line's length without its newline.
struct Place {
  int32_t line = 0, lines = 1, column = 0, length = 0;
};
Place place_of(const std::vector<char32_t>& cs, int32_t offset) {
  Place p;
  int32_t start = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(cs.size()); ++i) {
    if (cs[size_t(i)] != U'\n') continue;
    if (i < offset) {
      ++p.line;
      start = i + 1;
    }
    ++p.lines;
  }
  if (!cs.empty() && cs.back() == U'\n') --p.lines;
  p.column = offset - start;
  int32_t end = start;
  while (end < static_cast<int32_t>(cs.size()) && cs[size_t(end)] != U'\n') ++end;
  p.length = end - start;
  return p;
}

}  // namespace

AtspiBox atspi_character_box(const AtspiObj& o, const std::string& text, int32_t offset, uint32_t coord) {
  const std::vector<char32_t> cs = chars_of(text);
  if (offset < 0 || offset >= static_cast<int32_t>(cs.size())) return {};
  const AtspiBox box = atspi_box_in(o, coord);
  const Place p = place_of(cs, offset);
  const double row = double(box.h) / std::max(p.lines, 1);
  const double cell = double(box.w) / std::max(p.length, 1);
  const auto y0 = static_cast<int32_t>(std::lround(box.y + row * p.line));
  const auto y1 = static_cast<int32_t>(std::lround(box.y + row * (p.line + 1)));
  // A newline is an empty box where its line ends.
  const int32_t col = std::min(p.column, p.length);
  const auto x0 = static_cast<int32_t>(std::lround(box.x + cell * col));
  const auto x1 = p.column >= p.length ? x0 : static_cast<int32_t>(std::lround(box.x + cell * (col + 1)));
  return {x0, y0, x1 - x0, y1 - y0};
}

AtspiBox atspi_range_box(const AtspiObj& o, const std::string& text, int32_t start, int32_t end, uint32_t coord) {
  const auto n = static_cast<int32_t>(chars_of(text).size());
  start = std::max(start, 0);
  end = end < 0 ? n : std::min(end, n);
  bool any = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int32_t i = start; i < end; ++i) {
    const AtspiBox b = atspi_character_box(o, text, i, coord);
    if (b.w == 0) continue;
    x0 = any ? std::min(x0, b.x) : b.x;
    y0 = any ? std::min(y0, b.y) : b.y;
    x1 = any ? std::max(x1, b.x + b.w) : b.x + b.w;
    y1 = any ? std::max(y1, b.y + b.h) : b.y + b.h;
    any = true;
  }
  return any ? AtspiBox{x0, y0, x1 - x0, y1 - y0} : AtspiBox{};
}

int32_t atspi_offset_at_point(const AtspiObj& o, const std::string& text, int32_t x, int32_t y, uint32_t coord) {
  const auto n = static_cast<int32_t>(chars_of(text).size());
  for (int32_t i = 0; i < n; ++i)
    if (atspi_inside(atspi_character_box(o, text, i, coord), x, y)) return i;
  return -1;
}

}  // namespace korvid::ui::a11y
