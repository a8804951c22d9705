/*
 * Pins the trees that the builders make for assistive tools: node ids, order, labels, roles,
 * scaled bounds and the action that a press on a node queues. The builder tests fill an input by
 * hand, build a TreeUpdate and look nodes up by id, written as a window's bits plus an offset for
 * the kind of node. The expected ids are literal numbers, so a change of the id scheme shows up
 * here at once. The bridge and snapshot tests work on state shared by the whole process, an action
 * queue and a snapshot list, so they first drain the queue or use a key of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/a11y/trees.h"

namespace korvid::ui::a11y {
namespace {

// The hash of key (1, 5) ends in 0xfbff, whose low ten bits are 1023; they sit from bit 30 up. The
// offsets added to them in these tests stay far below 2^30 (the largest is 6100100), so an offset
// cannot spill into the window's part of an id.
constexpr uint64_t kBits15 = 1023ull << 30;  // window bits of the key (1, 5)

// Follows the order in which the nodes stand in the update, not the parents' child lists, so
// comparing the result pins the order in which the builder pushed them.
std::vector<std::string> labels(const TreeUpdate& u) {
  std::vector<std::string> out;
  for (const auto& [id, n] : u.nodes) out.push_back(n.label);
  return out;
}

TEST(A11yIds, HashAndBuilderIds) {
  EXPECT_EQ(a11y_node_id(1, 5), 0x8243285b50e8fbffull);
  EXPECT_EQ(window_bits({1, 5}), kBits15);
  // Tag 0 ignores the index.
  EXPECT_EQ(a11y_node_id(0, 1), a11y_node_id(0, 99));

  TreeUpdate u;
  std::vector<NodeId> kids;
  PanelButtonContext ctx{{1, 5}, 2, 1.0, 2};
  // Braced initialisers run left to right, so the button is pushed before the label, and the check
  // of kids below counts on that. The button's id is the window bits 1098437885952 + 1000000 + 32
  // * 2 + 3 = 1098438886019, each panel slot having 32 ids. The label's is the same bits + 2000002
  // for index 1.
  struct Case {
    NodeId got, want;
  } cases[] = {
      {a11y_push_button_node(u, kids, ctx, "Close panel", {0, 0, 10, 10}, 12, 3), 1098438886019ull},
      {a11y_push_label_node(u, kids, {1, 5}, 1.0, "OK", {0, 0, 10, 10}, 1), 1098439885954ull},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(kids, (std::vector<NodeId>{1098438886019ull, 1098439885954ull}));
  // The tree carries each node's action: the label's is kind 0 with its index, the button's
  // kind 7 with code and panel.
  auto action = [&](NodeId id) -> std::optional<A11yAction> {
    // Nodes and actions are separate lists joined by id. A node without an action gives nullopt,
    // which the ASSERTs below catch before a value is read.
    for (const auto& [nid, a] : u.actions)
      if (nid == id) return a;
    return std::nullopt;
  };
  auto t0 = action(1098439885954ull);
  ASSERT_TRUE(t0);
  EXPECT_EQ(t0->tag, ActionTag::GlobalSettingsButton);
  EXPECT_EQ(t0->value, 1u);
  auto t7 = action(1098438886019ull);
  ASSERT_TRUE(t7);
  EXPECT_EQ(t7->tag, ActionTag::PanelHeaderButton);
  // The code 12 travels in the action, while the 3 passed after it went into the id; the two
  // numbers are independent.
  EXPECT_EQ(t7->code, 12);
  EXPECT_EQ(t7->value, 2u);
}

// With kNoAction in place of a code the node still gets an id and bounds, but click stays unset
// and no action is added, so there is nothing for a press to queue.
TEST(A11yIds, TitleHasNoActionAndBoundsScale) {
  TreeUpdate u;
  std::vector<NodeId> kids;
  PanelButtonContext ctx{{1, 77}, 9, 1.5, 9};
  NodeId id = a11y_push_button_node(u, kids, ctx, "Panel title", {10, 20, 30, 12}, kNoAction, 1);
  ASSERT_EQ(u.nodes.size(), 1u);
  EXPECT_EQ(u.nodes[0].first, id);
  EXPECT_FALSE(u.nodes[0].second.click);
  EXPECT_TRUE(u.actions.empty());
  // Bounds holds two corners, not a size: 10 * 1.5 = 15 and 20 * 1.5 = 30, then (10 + 30) * 1.5 =
  // 60 and (20 + 12) * 1.5 = 48.
  EXPECT_EQ(*u.nodes[0].second.bounds, (Bounds{15, 30, 60, 48}));
}

// The bar is the bottom 24 units: a height of 600 puts its top at 576. A height of 20 would put
// the top at -4, so it is held at 28, and the bottom moves from 20 to 29 to keep the box from
// turning inside out.
TEST(A11yTree, RootNodes) {
  struct Case {
    double h;
    bool bar;
    size_t nodes;
    Bounds bar_bounds;
  } cases[] = {
      {600, false, 1, {}},
      {600, true, 2, {0, 576, 300, 600}},
      {20, true, 2, {0, 28, 300, 29}},  // y0 never above 28, at least 1 px high
  };
  for (const auto& c : cases) {
    TreeUpdate u = a11y_window_root_node(300, c.h, c.bar);
    ASSERT_EQ(u.nodes.size(), c.nodes);
    EXPECT_EQ(u.nodes[0].first, 1u);
    EXPECT_EQ(u.nodes[0].second.label, "KORVID");
    if (c.bar) {
      EXPECT_EQ(u.nodes[1].second.label, "Status bar");
      EXPECT_EQ(u.nodes[0].second.children, std::vector<NodeId>{u.nodes[1].first});
      // The status bar's id rests on the bits of key (0, 0), not on those of the window it stands
      // in; the test below finds it under the same id in window (1, 5).
      EXPECT_EQ(u.nodes[1].first, window_bits({0, 0}) + 30);
      EXPECT_EQ(*u.nodes[1].second.bounds, c.bar_bounds);
    }
  }
}

TEST(A11yTree, WorkspaceWindowOrderAndChrome) {
  WorkspaceTreeInput in;
  // The width of 300 is physical: at scale 1.5 it is 200 logical units, so a close button from 156
  // to 200 and 28 high comes out as 234 to 300 and 42.
  in.geo = {300, 200, 1.5, {1, 5}};
  in.is_main = true;
  in.has_title_bar = true;
  // Ids do not follow the codes one for one: codes 0, 1 and 2 get the offsets 10, 12 and 11, and
  // code 7 gets 107.
  in.header_buttons = {{"Connect", 0, {92, 3, 68, 22}}, {"Window", 1, {164, 3, 68, 22}},
                       {"Settings", 2, {236, 3, 68, 22}}, {"Extra", 7, {308, 3, 68, 22}}};
  in.status_chips = {{"Демо — демо", {10, 180, 80, 20}}};
  in.panels = {{70, {0, 28, 100, 100}, "DOM BTCUSDT", {{3, {80, 28, 20, 22}}, {1, {0, 28, 60, 22}}}, {}}};
  in.loose_texts = {{"BTCUSDT asks: 1.00×2", {6, 52, 88, 16}}};
  TreeUpdate u = a11y_build_tree(in);
  EXPECT_EQ(labels(u), (std::vector<std::string>{"KORVID", "Status bar", "Connect", "Window", "Settings", "Extra",
                                                 "Свернуть окно", "Развернуть окно", "Закрыть окно", "Демо — демо",
                                                 "Panel DOM BTCUSDT", "Panel title", "Close panel",
                                                 "BTCUSDT asks: 1.00×2"}));
  // The panel's title and close button are missing here because they hang under the panel's
  // container, at 1000000 + 32 * 6 for panel 70 (70 mod 64 = 6).
  std::vector<NodeId> want_top = {window_bits({0, 0}) + 30, kBits15 + 10, kBits15 + 12, kBits15 + 11,
                                  kBits15 + 107,            kBits15 + 20, kBits15 + 21, kBits15 + 22,
                                  kBits15 + 5100000,        kBits15 + 1000000 + 32 * 6, kBits15 + 5000000};
  EXPECT_EQ(u.nodes[0].second.children, want_top);
  // Close button of a 300-px window at scale 1.5: logical x 156.
  EXPECT_EQ(*u.find(kBits15 + 22)->bounds, (Bounds{234, 0, 300, 42}));
  EXPECT_EQ(u.find(kBits15 + 5000000)->role, Role::Label);
  // Panel children in table order whatever order the header gave them.
  EXPECT_EQ(u.find(kBits15 + 1000000 + 192)->children,
            (std::vector<NodeId>{kBits15 + 1000000 + 192 + 1, kBits15 + 1000000 + 192 + 3}));
}

TEST(A11yTree, PanelSlotsNeverCollide) {
  // Ids 6 and 70 agree mod 64; the second takes the next free slot, and so on.
  std::vector<PanelLeaf> leaves = {{6, {}, "a", {}, {}}, {70, {}, "b", {}, {}}, {7, {}, "c", {}, {}}};
  // Slots are handed out in list order: 6 takes slot 6, 70 wants 6 and moves to 7, and then panel
  // 7 finds its own slot gone and moves to 8. A panel's slot, and with it its node ids, thus
  // depends on the panels listed before it.
  auto slots = a11y_panel_slots(leaves);
  EXPECT_EQ(slots, (std::vector<std::optional<uint64_t>>{6, 7, 8}));
  std::vector<PanelLeaf> full;
  // All 65 ids are multiples of 64 and want slot 0. The first 64 fill the slots, and the last gets
  // nullopt rather than a slot shared with another panel.
  for (uint64_t i = 0; i < 65; ++i) full.push_back({i * 64, {}, "p", {}, {}});
  EXPECT_FALSE(a11y_panel_slots(full).back().has_value());

  WorkspaceTreeInput in;
  in.geo = {400, 300, 1, {1, 5}};
  in.panels = leaves;
  // The same control code in each panel leaves the slot as the one thing that keeps the ids apart:
  // 1000195, 1000227 and 1000259 for slots 6, 7 and 8.
  for (auto& p : in.panels) p.controls = {{3, {0, 0, 10, 10}}};
  TreeUpdate u = a11y_build_tree(in);
  std::set<NodeId> ids;
  // insert gives false in second for an id already seen, so a clash is reported with the label of
  // the later node.
  for (const auto& [id, n] : u.nodes) EXPECT_TRUE(ids.insert(id).second) << n.label;
}

TEST(A11yTree, PanelListRows) {
  WorkspaceTreeInput in;
  in.geo = {400, 300, 1, {1, 5}};
  in.panel_list_open = 1;
  in.panels = {{1, {10, 30, 150, 100}, "DOM", {}, {{1, "DOM"}, {2, "Tape"}}}};
  TreeUpdate u = a11y_build_tree(in);
  const Node* row0 = u.find(kBits15 + 5200000);
  ASSERT_TRUE(row0);
  EXPECT_EQ(row0->label, "● DOM");
  // The top is the panel's 30 plus 22, and the row is 200 wide and 22 high. The panel is 150 wide,
  // so a list aligned to its right edge at 160 would start at -40.
  EXPECT_EQ(*row0->bounds, (Bounds{10, 52, 210, 74}));  // left edge at x, not right - 200
  // Each row takes two ids, the row and then its close button, so the second row's close button is
  // 5200000 + 2 * 1 + 1.
  EXPECT_EQ(u.find(kBits15 + 5200003)->label, "Закрыть «Tape»");
  // A list over a tab set of one panel yields no rows; so does the list of another panel.
  in.panels[0].tabs.resize(1);
  // The list is still marked open for this panel; it is the single tab left that empties it.
  EXPECT_FALSE(a11y_build_tree(in).find(kBits15 + 5200000));
  // A panel missing from the map is named "Panel Panel <id>"; a leafless window is the root.
  in.panels = {{9, {}, std::nullopt, {}, {}}};
  // The panel is nodes[1] because this input asks for neither a status bar nor a title bar. The
  // missing name becomes "Panel 9", and the container puts its own "Panel " before it.
  EXPECT_EQ(a11y_build_tree(in).nodes[1].second.label, "Panel Panel 9");
  in.panels.clear();
  EXPECT_EQ(a11y_build_tree(in).nodes.size(), 1u);
}

TEST(A11yTree, MenuAndDialogTrees) {
  TreeGeometry g{800, 600, 1, {1, 5}};
  // The window menu's eleven rows as the App hands them over: 120 x 22 from y 27.
  std::vector<LabelItem> items;
  // Row k starts at 27 + 22 * k, so the eleven rows run from 27 down to 269, which is the height
  // the pane must cover.
  for (int k = 0; k < 11; ++k) items.push_back({"row " + std::to_string(k), {164, 27 + 22 * static_cast<float>(k), 120, 22}});
  TreeUpdate wm = a11y_popup_menu_tree(g, "Меню «Окно»", items, true);
  // The pane is pushed after its rows, which makes it the last node.
  EXPECT_EQ(wm.nodes.back().first, kBits15 + 6100100);
  EXPECT_EQ(wm.nodes.back().second.label, "Меню «Окно»");
  EXPECT_EQ(wm.actions[0].second.tag, ActionTag::WindowMenuItem);
  // The action carries the centre of row 0: 164 + 120 / 2 = 224 and 27 + 22 / 2 = 38.
  EXPECT_EQ(wm.actions[0].second.point, (std::array<float, 2>{224, 38}));
  // The popup's pane spans its rows.
  const Node& wm_pane = wm.nodes.back().second;
  ASSERT_TRUE(wm_pane.bounds);
  EXPECT_EQ(*wm_pane.bounds, scaled_bounds({items.front().rect.x, items.front().rect.y, items.front().rect.w,
                                            items.back().rect.y + items.back().rect.h - items.front().rect.y},
                                           g.scale));
  TreeUpdate pm = a11y_header_menu_tree(g, {{"a", {}}, {"b", {}}});
  // The second row is nodes[2] but actions[1], since the first node has no action. Match the two
  // lists by id, not by position.
  EXPECT_EQ(pm.nodes[2].first, kBits15 + 6000001);
  EXPECT_EQ(pm.actions[1].second.tag, ActionTag::ContextMenuItem);
  EXPECT_EQ(pm.actions[1].second.value, 1u);

  std::vector<DialogButton> three = {{"ОК", {}, 0}, {"Отмена", {}, 1}, {"X", {}, 2}};
  TreeUpdate acc = a11y_dialog_tree(g, {10, 10, 300, 200}, "KORVID — Выбор счёта", "счета", 2, three, {});
  for (uint64_t k = 0; k < 3; ++k) EXPECT_TRUE(acc.find(kBits15 + 2120000 + k));
  // The number passed before the buttons picks both the id range and the action tag: 2 gives ids
  // from 2120000 and tag 17, while 7 gives DialogButton7.
  EXPECT_EQ(acc.actions[0].second.tag, static_cast<ActionTag>(17));
  TreeUpdate cols = a11y_dialog_tree(g, {}, "KORVID — Выбор", "добавить", 7, three, {});
  EXPECT_EQ(cols.nodes.back().second.label, "KORVID — Выбор — добавить");
  EXPECT_EQ(cols.actions[0].second.tag, ActionTag::DialogButton7);
  EXPECT_EQ(cols.nodes[0].second.label, "KORVID — Выбор");

  TreeUpdate ps = a11y_panel_settings_tree(g, {100, 50, 600, 400}, {600, 420, 90, 24}, {{"Колонки", {}, 0}},
                                           {{"t", {}}}, {{"Прокрутить вверх", {}, -120}}, {});
  EXPECT_EQ(*ps.find(kBits15 + 4000000)->bounds, (Bounds{600, 420, 690, 444}));
  // The child order is not the order of the ids: +4000400 comes before +4000300, the node that
  // cannot be pressed.
  EXPECT_EQ(ps.nodes.back().second.children,
            (std::vector<NodeId>{kBits15 + 4000000, kBits15 + 4000200, kBits15 + 4000400, kBits15 + 4000300}));
  EXPECT_FALSE(ps.find(kBits15 + 4000300)->click);
}

TEST(A11yTree, GlobalSettings) {
  // Rows as the dialog gathers them: a dropdown, an on/off row and a storage line.
  const std::vector<GlobalSettingsA11yRow> rows = {
      {"Схема", "Тёмная", {0, 40, 300, 24}, {150, 40, 100, 24}, true, true, false, 2},
      {"Подсказки в стакане", "", {0, 70, 300, 24}, {150, 70, 20, 20}, true, false, false, 1},
      {"Занято на диске", "1 ГБ", {0, 100, 300, 24}, {150, 100, 100, 24}, false, false, false, 2},
  };
  TreeGeometry g{800, 600, 1, {1, 5}};
  const std::vector<ClickItem> footer = {{"Отмена", {242, 270, 150, 24}, 0}, {"Да, удалить", {-16, 270, 150, 24}, 1},
                                         {"Закрыть", {300, 270, 90, 24}, 2}};
  TreeUpdate u = a11y_global_settings_tree(g, {0, 0, 400, 300}, rows, {}, footer,
                                           LabelItem{"Удалить всю историю?", {0, 244, 400, 26}});
  // Flags of the row decide the role: the second bool makes a ComboBox, a last field of 1 makes a
  // CheckBox that is on, and a row with neither is a Button. The first bool governs pressing, so
  // the storage line, where it is false, is a Button without click.
  EXPECT_EQ(u.find(kBits15 + 2000300)->role, Role::ComboBox);
  EXPECT_EQ(u.find(kBits15 + 2000301)->role, Role::CheckBox);
  EXPECT_EQ(u.find(kBits15 + 2000301)->toggled, true);
  const Node* disk = u.find(kBits15 + 2000302);
  EXPECT_EQ(disk->role, Role::Button);
  EXPECT_EQ(disk->value, "1 ГБ");
  EXPECT_FALSE(disk->click);
  // The footer's buttons where the dialog puts them, each with its code; the question a label.
  EXPECT_EQ(u.find(kBits15 + 2000001)->label, "Отмена");
  // The left edge of -16 is kept, not clamped to the dialog, and the right edge is -16 + 150 =
  // 134.
  EXPECT_EQ(*u.find(kBits15 + 2000002)->bounds, (Bounds{-16, 270, 134, 294}));
  EXPECT_EQ(u.find(kBits15 + 2000002)->label, "Да, удалить");
  const Node* question = u.find(kBits15 + 2000090);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->role, Role::Label);
  EXPECT_EQ(question->label, "Удалить всю историю?");
  EXPECT_FALSE(u.find(kBits15 + 2000500));
  EXPECT_EQ(u.nodes.back().second.label, "Settings dialog");
}

// A field handed to a window's tree builder with its text: the node keeps the field's name and
// role and carries the text, and a change of the text is told as what left and what came.
TEST(A11yTree, AFieldsNodeCarriesItsText) {
  const TreeGeometry g{800, 600, 1, {1, 5}};
  using Build = std::function<TreeUpdate(const std::string&)>;
  // build takes the field's text as its argument, so two trees of one case differ in that text
  // alone and each event below must come from it.
  struct Case {
    const char* what;
    Build build;
    NodeId field;
    const char* name;
    Role role;
  };
  const std::vector<DialogButton> footer = {{"Выбрать", {400, 370, 90, 24}, 0}, {"Отмена", {302, 370, 90, 24}, 1}};
  const std::vector<Case> cases = {
      {"the instrument picker's search field",
       [&](const std::string& v) {
         return a11y_dialog_tree(g, {10, 10, 500, 400}, "KORVID — Выбор инструмента", "список", 1, footer,
                                 {{"Поле «Поиск»", {14, 40, 492, 26}, v}});
       },
       kBits15 + 2190000, "Поле «Поиск»", Role::Label},
      {"a panel settings number field",
       [&](const std::string& v) {
         // The id follows the place in the list, not the code: the second of the three items has
         // code 2 but the offset 4000500 + 1.
         return a11y_panel_settings_tree(g, {100, 50, 600, 400}, {600, 420, 90, 24}, {}, {}, {},
                                         {{"Отступ в ячейке, px \u2212", {460, 120, 22, 22}, 1},
                                          {"Отступ в ячейке, px", {482, 120, 60, 22}, 2, v},
                                          {"Отступ в ячейке, px +", {542, 120, 22, 22}, 3}});
       },
       kBits15 + 4000501, "Отступ в ячейке, px", Role::Button},
      {"a global settings hotkey field",
       [&](const std::string& v) {
         return a11y_global_settings_tree(
             g, {0, 0, 400, 300}, {{"Купить по рынку", v, {0, 40, 300, 24}, {150, 40, 100, 24}, true, false, false, 2}},
             {}, {}, std::nullopt);
       },
       kBits15 + 2000300, "Купить по рынку", Role::Button},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeUpdate empty = c.build(""), one = c.build("1"), five = c.build("5");
    const Node* n = five.find(c.field);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->label, c.name);
    EXPECT_EQ(n->role, c.role);
    EXPECT_EQ(n->value, "5");
    // An empty value counts as empty text and does not fall back to the label, so one insertion at
    // 0 is told and no deletion of the field's name.
    EXPECT_EQ(atspi_tree_changes(empty, five), (std::vector<AtspiEvent>{{AtspiChange::TextInserted, c.field, 0, 0, false, "5"}}));
    EXPECT_EQ(atspi_tree_changes(one, five), (std::vector<AtspiEvent>{{AtspiChange::TextDeleted, c.field, 0, 0, false, "1"},
                                                                      {AtspiChange::TextInserted, c.field, 0, 0, false, "5"}}));
  }
}

TEST(A11yBridge, ClicksOfTheLatestTreeOnlyQueuedFromAnyThread) {
  // Drops actions that earlier tests left in the shared queue, which would upset the count of 100
  // below.
  a11y_take_actions();
  // The callback supplies the tree that current_tree() gives before the first update.
  A11yBridge bridge([] { return a11y_window_root_node(10, 10, false); });
  EXPECT_EQ(bridge.current_tree().nodes.size(), 1u);
  EXPECT_FALSE(bridge.request(RequestKind::Click, 1));  // no update yet

  WorkspaceTreeInput in;
  in.geo = {300, 200, 1, {1, 5}};
  in.has_title_bar = true;
  bridge.update(a11y_build_tree(in));
  const NodeId close = kBits15 + 22;
  // Both threads press the same button at once, one of them with a data argument. The join must
  // come before the queue is taken, or presses still on their way would be missing from the count.
  std::thread t([&] {
    for (int i = 0; i < 50; ++i) bridge.request(RequestKind::Click, close, std::string("data"));
  });
  for (int i = 0; i < 50; ++i) bridge.request(RequestKind::Click, close);
  t.join();
  auto queued = a11y_take_actions();
  ASSERT_EQ(queued.size(), 100u);
  EXPECT_EQ(queued[0].tag, ActionTag::WindowChrome);
  // Value 2 is the close button, the third of the chrome nodes at +20, +21 and +22.
  EXPECT_EQ(queued[0].value, 2u);

  // Other kinds, unknown ids, ids of an older tree and unpressable nodes do nothing.
  EXPECT_FALSE(bridge.request(RequestKind::Focus, close));
  EXPECT_FALSE(bridge.request(RequestKind::Click, 12345));
  EXPECT_FALSE(bridge.request(RequestKind::Click, 1));
  in.has_title_bar = false;
  bridge.update(a11y_build_tree(in));
  EXPECT_FALSE(bridge.request(RequestKind::Click, close));
  EXPECT_TRUE(a11y_take_actions().empty());
}

TEST(A11ySnapshots, ReplacedPerKeyAndTitle) {
  TreeUpdate u = a11y_window_root_node(100, 100, true);
  // The snapshot list outlives a test, so the key index 900, filtered on below, separates these
  // entries from those of others.
  uint64_t s1 = a11y_record_snapshot(u, "T-snap", {1, 900});
  uint64_t s2 = a11y_record_snapshot(u, "T-snap", {1, 900});
  a11y_record_snapshot(u, "T-snap 2", {1, 900});
  EXPECT_GT(s2, s1);
  size_t same = 0;
  for (const auto& s : a11y_tree_snapshot()) {
    if (s.key_index != 900) continue;
    ++same;
    EXPECT_EQ(s.nodes[1].role, "pane");
    if (s.title == "T-snap") {
      // Three recordings leave two entries: the second "T-snap" took the place of the first, which
      // the larger seq proves.
      EXPECT_EQ(s.seq, s2);
    }
  }
  EXPECT_EQ(same, 2u);  // a renamed window keeps its old entry
}

}  // namespace
}  // namespace korvid::ui::a11y
