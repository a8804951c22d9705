/*
 * Builds the whole node tree for a workspace window, a popup or header menu, a dialog or one of
 * the two settings windows. Each tree builder takes the window's hashed bits as its id base and
 * adds a fixed offset per control group plus an index. Nodes go into one flat list, while the
 * child lists carry the hierarchy. Rectangles arrive in logical pixels and node bounds leave in
 * physical ones, but rectangles and points inside actions stay logical. A parent's child ids are
 * collected in a local and stored once complete, so no reference into the growing node vector is
 * held meanwhile.
 */
#include "korvid/ui/a11y/trees.h"

#include <algorithm>

namespace korvid::ui::a11y {

namespace {

// The node starts out not clickable; making it pressable takes both the click flag and an action
// under its id.
Node make_node(Role role, std::string label, std::optional<Bounds> bounds) {
  Node n;
  n.role = role;
  n.label = std::move(label);
  n.bounds = bounds;
  return n;
}

A11yAction action_of(ActionTag tag, WindowKey key) {
  A11yAction a;
  a.tag = tag;
  a.key = key;
  return a;
}

// Root (id 1, window) whose only child is the pane that closes the list.
TreeUpdate root_with_pane(const TreeGeometry& geo, std::string label, NodeId pane) {
  // The root names the pane's id before that pane exists. Each caller must append a node with this
  // id, and does so last, when the pane's children are known.
  TreeUpdate u;
  Node root = make_node(Role::Window, std::move(label), Bounds{0, 0, geo.width, geo.height});
  root.children.push_back(pane);
  u.nodes.emplace_back(1, std::move(root));
  return u;
}

void append(TreeUpdate& into, TreeUpdate&& from) {
  for (auto& n : from.nodes) into.nodes.push_back(std::move(n));
  for (auto& a : from.actions) into.actions.push_back(std::move(a));
}

// Stays in logical pixels: a rectangle at 10, 20 of size 100 by 30 gives 60, 35.
std::array<float, 2> centre(const LRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A popup's pane spans its rows, so a reader of the tree knows where the popup covers the window.
std::optional<Bounds> rows_bounds(const std::vector<LabelItem>& items, double scale) {
  std::optional<Bounds> out;
  for (const auto& it : items) {
    Bounds b = scaled_bounds(it.rect, scale);
    // A row without area would stretch the union towards a place where nothing is shown. If no row
    // has an area, the pane gets no bounds at all.
    if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
    if (!out) {
      out = b;
      continue;
    }
    out->x0 = std::min(out->x0, b.x0);
    out->y0 = std::min(out->y0, b.y0);
    out->x1 = std::max(out->x1, b.x1);
    out->y1 = std::max(out->y1, b.y1);
  }
  return out;
}

}  // namespace

// Each panel tries its id mod 64 first, then the following slots, wrapping after 63. Panels 5 and
// 69 both start at slot 5, so the second gets 6, and a panel 6 after them gets 7. The order of the
// panels therefore matters. The result has one entry per panel, in input order, and the entry is
// empty once all 64 slots are taken.
std::vector<std::optional<uint64_t>> a11y_panel_slots(const std::vector<PanelLeaf>& panels) {
  std::array<bool, 64> used{};
  std::vector<std::optional<uint64_t>> out;
  out.reserve(panels.size());
  for (const auto& p : panels) {
    std::optional<uint64_t> slot;
    for (uint64_t k = 0; k < 64 && !slot; ++k) {
      uint64_t s = (p.panel_id + k) & 63;
      if (!used[s]) slot = s;
    }
    if (slot) used[*slot] = true;
    out.push_back(slot);
  }
  return out;
}

TreeUpdate a11y_build_tree(const WorkspaceTreeInput& in) {
  const TreeGeometry& g = in.geo;
  const double s = g.scale;
  const uint64_t H = window_bits(g.key);
  TreeUpdate u = a11y_window_root_node(g.width, g.height, in.is_main);
  // Starts with the status bar's id in the main window and empty elsewhere; the finished list
  // replaces the root's own at the end.
  std::vector<NodeId> top = u.nodes[0].second.children;

  if (in.is_main) {
    for (size_t j = 0; j < in.header_buttons.size(); ++j) {
      uint32_t kind = in.header_buttons[j].kind;
      // Kinds 0, 1 and 2 map to 10, 12 and 11, and the others count from 100, so kind 3 gets 103.
      // As the id follows the kind and not the position, it survives a reordering of the buttons.
      uint64_t local = kind == 0 ? 10 : kind == 1 ? 12 : kind == 2 ? 11 : 100 + static_cast<uint64_t>(kind);
      std::string label;
      // Takes the label of the first entry with this kind; the search ends at this button itself
      // at the latest.
      for (const auto& b : in.header_buttons) {
        if (b.kind == kind) {
          label = b.label;
          break;
        }
      }
      const LRect r = in.header_buttons[j].rect;
      A11yAction a = action_of(ActionTag::MainHeaderButton, g.key);
      a.value = kind;
      a11y_push_node(u, H + local, std::move(label), scaled_bounds(r, s), a);
      top.push_back(H + local);
    }
  }
  if (in.has_title_bar) {
    const float X = static_cast<float>(g.width / s) - 44.0f;
    const char* names[3] = {"Свернуть окно", "Развернуть окно", "Закрыть окно"};
    for (uint64_t b = 0; b < 3; ++b) {
      // The three buttons are 44 wide and end at the right edge: at a logical width of 1000, X is
      // 956 and they start at 868, 912 and 956.
      LRect r{X - 44.0f * static_cast<float>(2 - b), 0, 44, 28};
      A11yAction a = action_of(ActionTag::WindowChrome, g.key);
      a.value = b;
      a11y_push_node(u, H + 20 + b, names[b], scaled_bounds(r, s), a);
      top.push_back(H + 20 + b);
    }
  }
  for (size_t i = 0; i < in.status_chips.size(); ++i) {
    A11yAction a = action_of(ActionTag::StatusChip, g.key);
    a.value = i;
    a11y_push_node(u, H + 5100000 + i, in.status_chips[i].label, scaled_bounds(in.status_chips[i].rect, s), a);
    top.push_back(H + 5100000 + i);
  }
  for (size_t i = 0; i < in.chart_controls.size(); ++i) {
    const auto& c = in.chart_controls[i];
    A11yAction a = action_of(ActionTag::ChartControl, g.key);
    a.descriptor = c.descriptor;
    a.value = c.data;
    a.point = centre(c.rect);
    a11y_push_node(u, H + 6000000 + i, c.label, scaled_bounds(c.rect, s), a);
    top.push_back(H + 6000000 + i);
  }
  if (in.chart_model) {
    Node group = make_node(Role::Pane, "Модель графика", scaled_bounds(in.chart_model->rect, s));
    for (size_t i = 0; i < in.chart_model->lines.size(); ++i) {
      const auto& l = in.chart_model->lines[i];
      // The lines have the button role but no action, so they can be read and not pressed.
      u.nodes.emplace_back(H + 7000001 + i, make_node(Role::Button, l.label, scaled_bounds(l.rect, s)));
      group.children.push_back(H + 7000001 + i);
    }
    u.nodes.emplace_back(H + 7000000, std::move(group));
    top.push_back(H + 7000000);
  }

  auto slots = a11y_panel_slots(in.panels);
  for (size_t k = 0; k < in.panels.size(); ++k) {
    const PanelLeaf& leaf = in.panels[k];
    if (!slots[k]) continue;  // more than 64 panels in one window: the rest stay out
    PanelButtonContext ctx{g.key, leaf.panel_id, s, *slots[k]};
    // The pane takes the first id of its slot's block of 32, and the header controls take the next
    // ones by number: in slot 3 the pane has offset 1,000,096 and "Close panel" 1,000,099.
    const NodeId pid = H + 1000000 + *slots[k] * 32;
    std::string title = leaf.title ? *leaf.title : "Panel " + std::to_string(leaf.panel_id);
    Node pane = make_node(Role::Pane, "Panel " + title, scaled_bounds(leaf.rect, s));
    // The children are built apart because the pane needs their ids before it is moved into the
    // tree. Appending them afterwards puts the pane ahead of its children in the list.
    TreeUpdate kids;
    // The table sets the order of the controls, whatever order the leaf lists them in; a control
    // the leaf lacks is skipped.
    for (const auto& hc : kPanelHeaderControls) {
      for (const auto& c : leaf.controls) {
        if (c.number == hc.number) {
          a11y_push_button_node(kids, pane.children, ctx, hc.label, c.rect, hc.code, hc.number);
          break;
        }
      }
    }
    if (in.panel_list_open == leaf.panel_id && leaf.tabs.size() > 1) {
      // The list is 200 wide and right-aligned, but held at the left edge of a narrower panel: x
      // 10 and w 150 give 10 instead of -40.
      const float L = std::max(leaf.rect.x + leaf.rect.w - 200.0f, leaf.rect.x);
      for (size_t r = 0; r < leaf.tabs.size(); ++r) {
        const auto& [listed, t] = leaf.tabs[r];
        // Row 0 starts 22 below the panel's top, row 1 starts 44 below.
        float top_y = leaf.rect.y + 22 + 22 * static_cast<float>(r);
        A11yAction row = action_of(ActionTag::PanelListRow, g.key);
        row.value = listed;
        // A row uses two ids, the even one for itself and the next for its close button: row 3 has
        // offsets 5,200,006 and 5,200,007. They depend on the row alone, so they rely on one panel
        // at a time having its list open.
        NodeId rid = H + 5200000 + 2 * r;
        a11y_push_node(kids, rid, listed == leaf.panel_id ? "● " + t : t, scaled_bounds({L, top_y, 200, 22}, s), row);
        pane.children.push_back(rid);
        A11yAction close = action_of(ActionTag::PanelListClose, g.key);
        close.value = listed;
        // The close button covers the last 32 pixels of the 200-wide row, so the two nodes overlap
        // there.
        a11y_push_node(kids, rid + 1, "Закрыть «" + t + "»", scaled_bounds({L + 168, top_y, 32, 22}, s), close);
        pane.children.push_back(rid + 1);
      }
    }
    u.nodes.emplace_back(pid, std::move(pane));
    append(u, std::move(kids));
    top.push_back(pid);
  }

  for (size_t i = 0; i < in.loose_texts.size(); ++i) {
    const auto& t = in.loose_texts[i];
    Node n = make_node(Role::Label, t.label, scaled_bounds(t.rect, s));
    n.value = t.value;
    u.nodes.emplace_back(H + 5000000 + i, std::move(n));
    top.push_back(H + 5000000 + i);
  }
  // The root is reached by index again because the appends above may have moved the vector's
  // storage.
  u.nodes[0].second.children = std::move(top);
  return u;
}

TreeUpdate a11y_popup_menu_tree(const TreeGeometry& geo, const std::string& pane_label,
                                const std::vector<LabelItem>& items, bool is_window_menu) {
  const uint64_t H = window_bits(geo.key);
  TreeUpdate u = root_with_pane(geo, "KORVID", H + 6100100);
  Node pane = make_node(Role::Pane, pane_label, rows_bounds(items, geo.scale));
  for (size_t i = 0; i < items.size(); ++i) {
    A11yAction a = action_of(is_window_menu ? ActionTag::WindowMenuItem : ActionTag::PanelMenuItem, geo.key);
    // The action carries the row's centre and no item index, so the replay depends on the
    // rectangles matching the menu on screen.
    a.point = centre(items[i].rect);
    a11y_push_node(u, H + 6100000 + i, items[i].label, scaled_bounds(items[i].rect, geo.scale), a);
    pane.children.push_back(H + 6100000 + i);
  }
  u.nodes.emplace_back(H + 6100100, std::move(pane));
  return u;
}

TreeUpdate a11y_header_menu_tree(const TreeGeometry& geo, const std::vector<LabelItem>& items,
                                 const std::vector<size_t>& titles) {
  const uint64_t H = window_bits(geo.key);
  TreeUpdate u = root_with_pane(geo, "KORVID", H + 6000100);
  Node pane = make_node(Role::Pane, "Меню панели", rows_bounds(items, geo.scale));
  for (size_t i = 0; i < items.size(); ++i) {
    // The titles are indexes into items. They use up an index like any row: with a title at 0, the
    // first pressable row has value 1 and offset 6,000,001.
    if (std::find(titles.begin(), titles.end(), i) != titles.end()) {
      u.nodes.emplace_back(H + 6000000 + i, make_node(Role::Label, items[i].label, scaled_bounds(items[i].rect, geo.scale)));
      pane.children.push_back(H + 6000000 + i);
      continue;
    }
    A11yAction a = action_of(ActionTag::ContextMenuItem, geo.key);
    a.value = i;
    a11y_push_node(u, H + 6000000 + i, items[i].label, scaled_bounds(items[i].rect, geo.scale), a);
    pane.children.push_back(H + 6000000 + i);
  }
  u.nodes.emplace_back(H + 6000100, std::move(pane));
  return u;
}

TreeUpdate a11y_dialog_tree(const TreeGeometry& geo, LRect dialog, const std::string& title,
                            const std::string& caption, uint8_t kind, const std::vector<DialogButton>& buttons,
                            const std::vector<LabelItem>& labels) {
  const uint64_t H = window_bits(geo.key);
  TreeUpdate u = root_with_pane(geo, title, H + 2100100);
  Node pane = make_node(Role::Pane, title + " — " + caption, scaled_bounds(dialog, geo.scale));
  for (size_t k = 0; k < buttons.size(); ++k) {
    A11yAction a = action_of(dialog_button_tag(kind), geo.key);
    a.dialog = dialog;
    a.rect = buttons[k].rect;  // where a replayed press lands
    a.value = buttons[k].code;
    // Each dialog kind has its own block of 10,000 offsets: kind 2, button 1 gives 2,120,001. The
    // id holds the button's position, while the action's value holds its code.
    NodeId id = H + 2100000 + 10000 * static_cast<uint64_t>(kind) + k;
    a11y_push_node(u, id, buttons[k].label, scaled_bounds(buttons[k].rect, geo.scale), a);
    pane.children.push_back(id);
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    Node n = make_node(Role::Label, labels[i].label, scaled_bounds(labels[i].rect, geo.scale));
    n.value = labels[i].value;
    u.nodes.emplace_back(H + 2190000 + i, std::move(n));
    pane.children.push_back(H + 2190000 + i);
  }
  u.nodes.emplace_back(H + 2100100, std::move(pane));
  return u;
}

TreeUpdate a11y_panel_settings_tree(const TreeGeometry& geo, LRect d, LRect close,
                                    const std::vector<SettingsTab>& tabs, const std::vector<LabelItem>& texts,
                                    const std::vector<ScrollItem>& scrolls, const std::vector<ClickItem>& clicks) {
  const uint64_t H = window_bits(geo.key);
  const double s = geo.scale;
  TreeUpdate u = root_with_pane(geo, "KORVID — Настройки панели", H + 4000100);
  Node pane = make_node(Role::Pane, "Panel settings dialog", scaled_bounds(d, s));
  a11y_push_node(u, H + 4000000, "Закрыть", scaled_bounds(close, s),
                 action_of(ActionTag::PanelSettingsClose, geo.key));
  pane.children.push_back(H + 4000000);
  for (size_t j = 0; j < tabs.size(); ++j) {
    A11yAction a = action_of(ActionTag::PanelSettingsTab, geo.key);
    // The action carries the tab's own id, while the node id uses its position, so the two may
    // differ.
    a.code = tabs[j].tab_id;
    a11y_push_node(u, H + 4000200 + j, tabs[j].label, scaled_bounds(tabs[j].rect, s), a);
    pane.children.push_back(H + 4000200 + j);
  }
  for (size_t i = 0; i < scrolls.size(); ++i) {
    A11yAction a = action_of(ActionTag::PanelSettingsScroll, geo.key);
    a.delta = scrolls[i].delta;
    a11y_push_node(u, H + 4000400 + i, scrolls[i].label, scaled_bounds(scrolls[i].rect, s), a);
    pane.children.push_back(H + 4000400 + i);
  }
  for (size_t i = 0; i < clicks.size(); ++i) {
    A11yAction a = action_of(ActionTag::PanelSettingsClick, geo.key);
    a.dialog = d;
    a.value = clicks[i].data;
    a11y_push_node(u, H + 4000500 + i, clicks[i].label, scaled_bounds(clicks[i].rect, s), a);
    // a11y_push_node takes no value, so it is set on the node just appended; no other node may be
    // appended in between.
    u.nodes.back().second.value = clicks[i].value;
    pane.children.push_back(H + 4000500 + i);
  }
  // The texts come last among the pane's children although their offsets lie below those of the
  // scrolls and clicks. They have no action and stay unclickable.
  for (size_t i = 0; i < texts.size(); ++i) {
    u.nodes.emplace_back(H + 4000300 + i, make_node(Role::Button, texts[i].label, scaled_bounds(texts[i].rect, s)));
    pane.children.push_back(H + 4000300 + i);
  }
  u.nodes.emplace_back(H + 4000100, std::move(pane));
  return u;
}

TreeUpdate a11y_global_settings_tree(const TreeGeometry& geo, LRect d, const std::vector<GlobalSettingsA11yRow>& rows,
                                     const std::vector<ClickItem>& options, const std::vector<ClickItem>& footer,
                                     const std::optional<LabelItem>& question) {
  const uint64_t H = window_bits(geo.key);
  const double s = geo.scale;
  TreeUpdate u = root_with_pane(geo, "KORVID — Настройки программы", H + 2000100);
  Node pane = make_node(Role::Pane, "Settings dialog", scaled_bounds(d, s));
  const char* tabs[3] = {"Интерфейс", "Система", "Горячие клавиши"};
  for (uint64_t i = 0; i < 3; ++i) {
    // Both edges are computed from the dialog's left side, so one tab's right edge is the next
    // one's left: x 50 and w 300 give edges 50, 150, 250 and 350.
    float x0 = d.x + static_cast<float>(i) * d.w / 3, x1 = d.x + static_cast<float>(i + 1) * d.w / 3;
    A11yAction a = action_of(ActionTag::GlobalSettingsTab, geo.key);
    a.value = i;
    a11y_push_node(u, H + 2000200 + i, tabs[i], scaled_bounds({x0, d.y, x1 - x0, 28}, s), a);
    pane.children.push_back(H + 2000200 + i);
  }
  // Only the low byte of the data word is kept. It becomes both the id's index and the action's
  // value: data 2 gives offset 2,000,003 and value 2.
  for (const ClickItem& b : footer)
    a11y_push_label_node(u, pane.children, geo.key, s, b.label, b.rect, static_cast<uint8_t>(b.data));
  if (question) {
    u.nodes.emplace_back(H + 2000090, make_node(Role::Label, question->label, scaled_bounds(question->rect, s)));
    pane.children.push_back(H + 2000090);
  }
  // For x 100 and w 600 this gives 100 + 593 - 40 = 653, so the 36-wide scroll buttons end at 689,
  // inside the right edge at 700. The inner limits keep the width term at 1 or more in a very
  // narrow dialog.
  const float R = d.x + std::max(std::max(d.w, 1.0f) - 7.0f, 1.0f) - 40.0f;
  const char* scroll_names[2] = {"Scroll up", "Scroll down"};
  for (uint64_t i = 0; i < 2; ++i) {
    A11yAction a = action_of(ActionTag::GlobalSettingsScroll, geo.key);
    a.delta = i == 0 ? -120.0f : 120.0f;
    a11y_push_node(u, H + 2000400 + i, scroll_names[i],
                   scaled_bounds({R, d.y + 36 + 26 * static_cast<float>(i), 36, 22}, s), a);
    pane.children.push_back(H + 2000400 + i);
  }
  for (size_t i = 0; i < options.size(); ++i) {
    A11yAction a = action_of(ActionTag::GlobalSettingsOption, geo.key);
    a.dialog = d;
    a.value = options[i].data;
    NodeId id = H + 2000500 + i;
    a11y_push_node(u, id, options[i].label, scaled_bounds(options[i].rect, s), a);
    // a11y_push_node makes a plain button, so the role and set position are filled in afterwards.
    // Positions count from 1. The reference is valid only until the next node is appended.
    Node& n = u.nodes.back().second;
    n.role = Role::ListBoxOption;
    n.position_in_set = static_cast<uint32_t>(i + 1);
    n.size_of_set = static_cast<uint32_t>(options.size());
    pane.children.push_back(id);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    NodeId id = H + 2000300 + i;
    // A dropdown takes precedence over the toggle. Otherwise toggle 0 or 1 makes a checkbox,
    // unchecked or checked, and a larger value means the row has no toggle and becomes a button.
    Node n = make_node(r.dropdown ? Role::ComboBox : (r.toggle <= 1 ? Role::CheckBox : Role::Button), r.label,
                       scaled_bounds(r.row, s));
    n.value = r.value;
    if (r.dropdown) n.expanded = r.expanded;
    if (!r.dropdown && r.toggle <= 1) n.toggled = r.toggle == 1;
    // The action is added directly because a11y_push_node would append a button node of its own.
    // The node's bounds cover the whole row, while the action's rectangle is the control within
    // it. The flag and the action are set together, so a row marked clickable has an action to
    // hand on.
    if (r.clickable) {
      A11yAction a = action_of(ActionTag::GlobalSettingsRow, geo.key);
      a.rect = r.control;
      a.dialog = d;
      u.actions.emplace_back(id, a);
      n.click = true;
    }
    u.nodes.emplace_back(id, std::move(n));
    pane.children.push_back(id);
  }
  // Appended only now, because moving the pane takes its child list with it and later additions
  // would be lost.
  u.nodes.emplace_back(H + 2000100, std::move(pane));
  return u;
}

}  // namespace korvid::ui::a11y
