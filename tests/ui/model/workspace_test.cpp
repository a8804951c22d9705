/*
 * Exercises the workspace model: windows that each own a map of panels, a dock tree that names
 * those panels by id, and a saved snapshot of that tree. Moves, detaches and additions must change
 * map, dock and snapshot together or put them back, so most tests compare all three afterwards.
 * The second half builds workspaces from stored settings and checks how damaged or incomplete
 * records are repaired. Panel ids are meant to be unique across windows, and much of the code
 * under test renumbers or refuses ids that clash.
 */
#include "korvid/ui/model/workspace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dock_text.h"
#include "support/log_capture.h"

namespace korvid::ui::model {
namespace {

namespace st = settings;
using korvid::testing::LogCapture;

// Window operations and construction log under separate targets; the tests compare them exactly,
// so a renamed target fails here.
constexpr const char* OPS_TARGET = "korvid::ui::model::workspace::windows_ops";
constexpr const char* CTOR_TARGET = "korvid::ui::model::workspace::ctor";

// These short builders let expected layouts be read as trees. In T the second argument is the
// index of the active tab, not a panel id; in H and V the fractions and the children correspond by
// position.
DockNode L(uint64_t id) { return DockNode::leaf(id); }
DockNode T(std::vector<uint64_t> ids, uint64_t active = 0) { return DockNode::tabs(std::move(ids), active); }
DockNode H(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Horizontal, std::move(r), std::move(c));
}
DockNode V(std::vector<float> r, std::vector<DockNode> c) {
  return DockNode::split(SplitAxis::Vertical, std::move(r), std::move(c));
}

// On failure the arguments are evaluated a second time to print both trees, so they must have no
// side effects.
#define EXPECT_DOCK_EQ(a, b) EXPECT_EQ(a, b) << dock_debug_text(a) << " vs " << dock_debug_text(b)

// Sorting makes the comparison independent of the order in which the map is walked.
std::vector<uint64_t> sorted_ids(const PanelMap& m) {
  std::vector<uint64_t> out;
  for (const auto& [id, p] : m) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

// A window holding the given panels (DOM panels with a symbol unless set later) in `dock`.
WindowState window(uint64_t id, std::vector<uint64_t> panel_ids, DockNode dock) {
  WindowState w;
  w.id = id;
  w.name = "w" + std::to_string(id);
  for (uint64_t p : panel_ids) {
    (void)panel_map_insert(w.panels, w.panel_id_hint, PanelState::make(p, PanelKind::Dom, "SBER"));
  }
  // The dock is taken as given and not checked against panel_ids, so a test can build a window
  // whose dock names panels it does not hold.
  w.dock = std::move(dock);
  // Taken last, so that the snapshot describes the final dock, the state in which successful
  // window operations leave a window.
  window_snapshot_dock(w);
  return w;
}

// Two windows: 1 holds panels 1 and 2 side by side, 2 holds panel 3.
Workspace two_windows() {
  Workspace ws;
  ws.windows.push_back(window(1, {1, 2}, H({0.5f, 0.5f}, {L(1), L(2)})));
  ws.windows.push_back(window(2, {3}, L(3)));
  // Both counters are one past the largest id in use, as the operations under test expect.
  ws.next_window_id = 3;
  ws.next_panel_id = 4;
  return ws;
}

// ---- Panel kinds and titles ----

TEST(PanelKinds, TitlesNamesAndStoredForms) {
  // Kinds that carry a symbol append it to the title. PanelSettings and Columns show the name of
  // their target kind instead, and target is ignored by the other cases.
  struct Case {
    PanelKind kind;
    std::string symbol;
    PanelKind target;
    std::string title;
  } cases[] = {
      {PanelKind::Dom, "SBER", PanelKind::Dom, "DOM SBER"},
      {PanelKind::Tape, "", PanelKind::Dom, "Tape"},
      {PanelKind::BubbleDom, "BTCUSDT", PanelKind::Dom, "Bubble DOM BTCUSDT"},
      {PanelKind::Trading, "SiZ6", PanelKind::Dom, "Трейдер SiZ6"},
      {PanelKind::Journal, "", PanelKind::Dom, "Журнал сделок"},
      {PanelKind::Screener, "", PanelKind::Dom, "Скринер"},
      {PanelKind::PanelSettings, "", PanelKind::Chart, "Настройки: Chart"},
      {PanelKind::Columns, "", PanelKind::Clock, "Колонки: Часы"},
      {PanelKind::AccountPicker, "", PanelKind::Dom, "Выбор счёта"},
      {PanelKind::FirstRun, "", PanelKind::Dom, "Первый запуск"},
  };
  for (auto& c : cases) {
    PanelState p = PanelState::make(9, c.kind, c.symbol);
    p.target_kind = c.target;
    EXPECT_EQ(panel_title(p), c.title);
  }
  PanelState notes = PanelState::make(3, PanelKind::Notes);
  notes.symbol = "SiZ5";  // a stale symbol on a kind that carries none is not shown
  EXPECT_EQ(panel_symbol(notes), "");
  EXPECT_EQ(panel_symbol(PanelState::make(4, PanelKind::Dom, "SiZ5")), "SiZ5");
  EXPECT_EQ(panel_symbol(PanelState::make(5, PanelKind::Trading, "")), "");
  EXPECT_EQ(panel_kind_name(PanelKind::Notes), "Заметки");
  EXPECT_EQ(panel_kind_name(PanelKind::ColorPicker), "");
  // Kinds 0 to 10 have a stored form and must survive the round trip. The range rests on the
  // enum's numeric order, so inserting or moving a kind affects this loop.
  for (uint8_t k = 0; k <= 10; ++k) {
    auto stored = panel_kind_to_stored(static_cast<PanelKind>(k));
    ASSERT_TRUE(stored);
    EXPECT_EQ(panel_kind_from_stored(*stored), static_cast<PanelKind>(k));
  }
  EXPECT_FALSE(panel_kind_to_stored(PanelKind::PanelSettings));
  // A clock panel carries no symbol even when given one.
  EXPECT_EQ(PanelState::make(1, PanelKind::Clock, "SBER").symbol, "");
}

// ---- add_window ----

TEST(AddWindow, RemapsCollidingIdsAndLogsTheRecordName) {
  LogCapture logs;
  Workspace ws;
  ws.windows.push_back(window(4, {7}, L(7)));
  ws.next_window_id = 5;
  // Panel 7 already exists in window 4, so the added one takes this counter value, 12, and the
  // counter moves to 13. Panel 3 is free and keeps its id. The new id has to reach the map key,
  // the panel's own id field, the dock and the snapshot.
  ws.next_panel_id = 12;
  WindowState added = window(0, {3, 7}, H({0.5f, 0.5f}, {L(3), T({7})}));
  // The warning quotes the name that the record arrives with, while the window ends up with the
  // name passed to add_window.
  added.name = "record";

  const uint64_t id = ws.add_window("Новое окно", std::move(added));
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(ws.next_window_id, 6u);
  EXPECT_EQ(ws.next_panel_id, 13u);
  ASSERT_EQ(ws.windows.size(), 2u);
  EXPECT_EQ(ws.active, 1u);
  const WindowState& w = ws.windows[1];
  EXPECT_EQ(w.id, 5u);
  EXPECT_EQ(w.name, "Новое окно");
  EXPECT_EQ(sorted_ids(w.panels), (std::vector<uint64_t>{3, 12}));
  EXPECT_EQ(w.panels.at(12).id, 12u);
  EXPECT_EQ(w.panel_id_hint, 13u);
  EXPECT_DOCK_EQ(w.dock, H({0.5f, 0.5f}, {L(3), T({12})}));
  EXPECT_EQ(w.saved_layout, dock_snapshot_node(w.dock));
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].target, OPS_TARGET);
  EXPECT_EQ(logs.lines()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.lines()[0].text, "Workspace::add_window: remapped 1 conflicting panel id(s) in window 'record'");
}

// With no panels there is nothing to renumber: the window gets its id, name and snapshot, becomes
// active, and the panel counter is left alone.
TEST(AddWindow, WithoutPanelsOnlyAssigns) {
  LogCapture logs;
  Workspace ws = two_windows();
  ws.active = 0;
  WindowState w;
  w.dock = DockNode::empty();
  const uint64_t id = ws.add_window("Подключения", std::move(w));
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(ws.active, 2u);
  EXPECT_EQ(ws.windows[2].name, "Подключения");
  ASSERT_TRUE(ws.windows[2].saved_layout);
  EXPECT_EQ(*ws.windows[2].saved_layout, dock_snapshot_node(DockNode::empty()));
  EXPECT_EQ(ws.next_panel_id, 4u);
  EXPECT_TRUE(logs.lines().empty());
}

TEST(AddWindow, KeepsAnExistingSavedLayout) {
  Workspace ws;
  WindowState w = window(0, {1}, L(1));
  // Differs from the dock, which is L(1), so a snapshot taken anew by add_window would show up as
  // a change.
  w.saved_layout = dock_snapshot_node(T({1, 2}, 1));  // stale on purpose
  ws.add_window("x", std::move(w));
  EXPECT_EQ(*ws.windows[0].saved_layout, dock_snapshot_node(T({1, 2}, 1)));
}

TEST(AddWindow, RemapNeverHandsOutAnIdTheWindowAlreadyUses) {
  // The counter lags behind an id the added window brings; the remap must skip it, or the
  // window's own panel 12 would be replaced and lost.
  Workspace ws;
  ws.windows.push_back(window(1, {7}, L(7)));
  ws.next_window_id = 2;
  ws.next_panel_id = 12;
  ws.add_window("x", window(0, {7, 12}, T({7, 12})));
  const WindowState& w = ws.windows[1];
  // Panel 7 collides, 12 is taken by the window's own panel, so the next free id is 13. It takes
  // the old tab's place in the dock.
  EXPECT_EQ(sorted_ids(w.panels), (std::vector<uint64_t>{12, 13}));
  EXPECT_DOCK_EQ(w.dock, T({13, 12}));
  EXPECT_EQ(ws.next_panel_id, 14u);
}

// ---- move_panel_to_window ----

TEST(MovePanel, EqualOrUnknownWindowsChangeNothing) {
  Workspace ws = two_windows();
  const auto before = ws.windows[0].dock;
  // The arguments are panel, source window, destination window, target panel and side. The calls
  // try the same window twice, then an unknown source, then an unknown destination.
  EXPECT_FALSE(ws.move_panel_to_window(1, 1, 1, 2, 1));
  EXPECT_FALSE(ws.move_panel_to_window(1, 9, 2, 3, 1));
  EXPECT_FALSE(ws.move_panel_to_window(1, 1, 9, 3, 1));
  EXPECT_DOCK_EQ(ws.windows[0].dock, before);
  EXPECT_EQ(sorted_ids(ws.windows[0].panels), (std::vector<uint64_t>{1, 2}));
}

TEST(MovePanel, PanelMissingFromSourceMapRestoresTheDock) {
  Workspace ws = two_windows();
  // Dock and map can disagree, so a docked panel may have no state to move. The source dock must
  // then come back with its split and fractions intact, not merely with the id added again
  // somewhere.
  ws.windows[0].panels.erase(2);  // docked but not in the map
  EXPECT_FALSE(ws.move_panel_to_window(2, 1, 2, 3, 1));
  EXPECT_DOCK_EQ(ws.windows[0].dock, H({0.5f, 0.5f}, {L(1), L(2)}));
  EXPECT_DOCK_EQ(ws.windows[1].dock, L(3));
}

// Sides 0 and 1 place the moved panel before or after the target in a horizontal split, and 2 and
// 3 do the same in a vertical one. Any other side tried here, or a target that the destination
// lacks, makes it the last and active tab beside the first panel.
TEST(MovePanel, DocksBesideTheTargetOrAsTab) {
  struct Case {
    uint8_t side;
    uint64_t target;
    DockNode want;
  } cases[] = {
      {0, 3, H({0.5f, 0.5f}, {L(2), L(3)})},
      {1, 3, H({0.5f, 0.5f}, {L(3), L(2)})},
      {2, 3, V({0.5f, 0.5f}, {L(2), L(3)})},
      {3, 3, V({0.5f, 0.5f}, {L(3), L(2)})},
      {4, 3, T({3, 2}, 1)},
      {255, 3, T({3, 2}, 1)},  // no side: a tab beside the first panel
      {1, 77, T({3, 2}, 1)},   // target not in the destination
      {9, 3, T({3, 2}, 1)},    // not a side
  };
  for (auto& c : cases) {
    Workspace ws = two_windows();
    PanelState moved_state = ws.windows[0].panels.at(2);
    // A changed setting shows that the panel's whole state travels with it and is not rebuilt from
    // its kind and symbol.
    moved_state.tick_group = 25;
    ws.windows[0].panels.at(2) = moved_state;
    ASSERT_TRUE(ws.move_panel_to_window(2, 1, 2, c.target, c.side)) << int(c.side);
    const WindowState& src = ws.windows[0];
    const WindowState& dst = ws.windows[1];
    EXPECT_DOCK_EQ(dst.dock, c.want);
    EXPECT_DOCK_EQ(src.dock, L(1));
    EXPECT_EQ(dst.saved_layout, dock_snapshot_node(dst.dock));
    EXPECT_EQ(src.saved_layout, dock_snapshot_node(src.dock));
    EXPECT_EQ(sorted_ids(src.panels), (std::vector<uint64_t>{1}));
    EXPECT_EQ(sorted_ids(dst.panels), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(dst.panels.at(2), moved_state);
    // The destination held panel 3, so its hint was 4 already; taking in the smaller id 2 must not
    // lower it.
    EXPECT_EQ(dst.panel_id_hint, 4u);
    // active is an index, so 1 stands for the second window, whose id is 2.
    EXPECT_EQ(ws.active, 1u);
  }
}

TEST(MovePanel, IntoAWindowWithoutPanelsMakesALeafWhateverTheSide) {
  for (uint8_t side : {uint8_t{0}, uint8_t{4}, uint8_t{255}}) {
    Workspace ws = two_windows();
    ws.windows.push_back(window(5, {}, DockNode::empty()));
    ASSERT_TRUE(ws.move_panel_to_window(1, 1, 5, 3, side));
    // The result has to be a plain leaf. A tab set with a single tab is a different tree and would
    // not compare equal.
    EXPECT_DOCK_EQ(ws.windows[2].dock, L(1));
    EXPECT_DOCK_EQ(ws.windows[0].dock, L(2));
    EXPECT_EQ(ws.active, 2u);
  }
}

TEST(MovePanel, RefusedDockRollsEverythingBack) {
  LogCapture logs;
  Workspace ws = two_windows();
  // The destination dock already names panel 2 (a stale id without a map entry), so docking
  // it again is refused.
  ws.windows[1].dock = T({3, 2});
  window_snapshot_dock(ws.windows[1]);
  // Both snapshots are cleared so that the checks below prove the rollback takes new ones, instead
  // of just finding the old ones untouched.
  ws.windows[1].saved_layout.reset();
  ws.windows[0].saved_layout.reset();
  // The destination is at index 1, so staying at 0 shows that a failed move does not switch
  // windows.
  ws.active = 0;
  const PanelMap src_panels = ws.windows[0].panels;
  const PanelMap dst_panels = ws.windows[1].panels;

  EXPECT_FALSE(ws.move_panel_to_window(2, 1, 2, 3, 4));
  EXPECT_DOCK_EQ(ws.windows[0].dock, H({0.5f, 0.5f}, {L(1), L(2)}));
  EXPECT_DOCK_EQ(ws.windows[1].dock, T({3, 2}));
  EXPECT_EQ(ws.windows[0].panels, src_panels);
  EXPECT_EQ(ws.windows[1].panels, dst_panels);
  EXPECT_EQ(ws.windows[0].saved_layout, dock_snapshot_node(ws.windows[0].dock));
  EXPECT_EQ(ws.windows[1].saved_layout, dock_snapshot_node(ws.windows[1].dock));
  EXPECT_EQ(ws.active, 0u);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].target, OPS_TARGET);
  EXPECT_EQ(logs.lines()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.lines()[0].text, "Workspace::move_panel_to_window: drop of panel 2 into window 2 failed; rolled back");
}

TEST(MovePanel, RefusedDockKeepsADestinationPanelWithTheSameId) {
  // A repeated id across windows: the destination holds its own panel 2, in map and dock.
  Workspace ws = two_windows();
  // Kind and symbol differ from the source's panel 2, a DOM on SBER. If the move wrote the
  // incoming state into the map and then erased it on failure, the destination would lose this
  // panel.
  PanelState own = PanelState::make(2, PanelKind::Tape, "GAZP");
  ws.windows[1].panels.emplace(2, own);
  ws.windows[1].dock = T({3, 2});
  EXPECT_FALSE(ws.move_panel_to_window(2, 1, 2, 3, 1));
  EXPECT_EQ(ws.windows[1].panels.at(2), own);
  EXPECT_EQ(ws.windows[0].panels.at(2).kind, PanelKind::Dom);
}

// ---- detach_panel_to_new_window ----

TEST(DetachPanel, IntoANewChildWindow) {
  Workspace ws = two_windows();
  // The new window is named after the panel's title, which depends on its kind, hence "Chart SBER"
  // below.
  ws.windows[0].panels.at(2).kind = PanelKind::Chart;
  const WindowGeometry g{10, 20, 300, 200};
  auto id = detach_panel_to_new_window(ws, 2, 1, g);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 3u);
  ASSERT_EQ(ws.windows.size(), 3u);
  const WindowState& w = ws.windows[2];
  EXPECT_EQ(w.name, "Chart SBER");
  EXPECT_TRUE(w.child);
  EXPECT_EQ(w.geometry, g);
  EXPECT_DOCK_EQ(w.dock, L(2));
  EXPECT_EQ(w.saved_layout, dock_snapshot_node(L(2)));
  // The hint is one past the panel's own id, 2, since detaching keeps the id. It does not follow
  // the workspace counter, which stands at 4.
  EXPECT_EQ(w.panel_id_hint, 3u);
  EXPECT_EQ(sorted_ids(w.panels), (std::vector<uint64_t>{2}));
  EXPECT_EQ(ws.active, 2u);
  EXPECT_DOCK_EQ(ws.windows[0].dock, L(1));
  EXPECT_EQ(ws.windows[0].saved_layout, dock_snapshot_node(L(1)));

  // The source stays even when emptied.
  ASSERT_TRUE(detach_panel_to_new_window(ws, 1, 1, g));
  EXPECT_EQ(ws.windows.size(), 4u);
  EXPECT_TRUE(ws.windows[0].dock.is_empty_tabs());
}

TEST(DetachPanel, MissingWindowOrPanel) {
  Workspace ws = two_windows();
  EXPECT_FALSE(detach_panel_to_new_window(ws, 1, 9, {}));
  ws.windows[0].panels.erase(2);
  // Cleared so that the check below can tell a newly taken snapshot from the old one.
  ws.windows[0].saved_layout.reset();
  // Unlike move_panel_to_window, a detach that finds no state for the panel does not restore the
  // dock. The id stays removed, the source gets a new snapshot and no window is added.
  EXPECT_FALSE(detach_panel_to_new_window(ws, 2, 1, {}));
  EXPECT_DOCK_EQ(ws.windows[0].dock, L(1));  // still taken out of the dock
  EXPECT_EQ(ws.windows[0].saved_layout, dock_snapshot_node(L(1)));
  EXPECT_EQ(ws.windows.size(), 2u);
}

// ---- Panel maps and lookups ----

TEST(PanelMap, InsertRaisesHintAndReturnsTheReplaced) {
  PanelMap m;
  // The hint is passed in and updated: inserting id 5 raises it to 6, while id 2 leaves it there.
  // The return value is the panel that was replaced, and is empty for a new id.
  uint64_t hint = 1;
  EXPECT_FALSE(panel_map_insert(m, hint, PanelState::make(5, PanelKind::Dom)));
  EXPECT_EQ(hint, 6u);
  EXPECT_FALSE(panel_map_insert(m, hint, PanelState::make(2, PanelKind::Tape)));
  EXPECT_EQ(hint, 6u);  // never lowered
  auto replaced = panel_map_insert(m, hint, PanelState::make(5, PanelKind::Chart));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->kind, PanelKind::Dom);
  EXPECT_EQ(panel_by_id(m, 5)->kind, PanelKind::Chart);
  auto removed = panel_map_remove(m, 2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->kind, PanelKind::Tape);
  EXPECT_FALSE(panel_map_remove(m, 2));
  EXPECT_EQ(panel_by_id(m, 2), nullptr);
}

TEST(PanelMap, WorkspacePanelTakesTheFirstWindow) {
  Workspace ws = two_windows();
  // Gives both windows a panel 1 with different kinds, so the kind tells which of them was found.
  ws.windows[1].panels.emplace(1, PanelState::make(1, PanelKind::Tape));
  ASSERT_NE(workspace_panel(ws, 1), nullptr);
  EXPECT_EQ(workspace_panel(ws, 1)->kind, PanelKind::Dom);
  EXPECT_EQ(workspace_panel(ws, 3)->id, 3u);
  EXPECT_EQ(workspace_panel(ws, 99), nullptr);
}

TEST(TickGroup, StepIndexAndSteps) {
  // The index is that of the first step not below the value, capped at the last one, 15. The value
  // 3 lies between 2 and 5 and so gets index 2, the same as 5.
  struct IndexCase {
    uint32_t value;
    size_t index;
  } index_cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {99999, 15}, {100000, 15}, {200000, 15}};
  for (auto& c : index_cases) EXPECT_EQ(tick_group_step_index(c.value), c.index) << c.value;

  // Stepping starts from that index, so 3 counts as 5: up gives 10, down gives 2, and direction 0
  // settles on 5. Just the sign of the direction matters, as -5 moves one step. 200000 counts as
  // the last step, so stepping up still changes it to 100000. Tape and Chart panels are left
  // alone.
  struct StepCase {
    PanelKind kind;
    uint32_t from;
    int32_t direction;
    bool changed;
    uint32_t to;
  } cases[] = {
      {PanelKind::Dom, 3, 1, true, 10},
      {PanelKind::Dom, 3, -1, true, 2},
      {PanelKind::Dom, 3, 0, true, 5},
      {PanelKind::Dom, 100000, 1, false, 100000},
      {PanelKind::Dom, 1, -1, false, 1},
      {PanelKind::Dom, 0, 1, true, 2},
      {PanelKind::BubbleDom, 200000, 1, true, 100000},
      {PanelKind::BubbleDom, 200000, -5, true, 50000},
      {PanelKind::Tape, 3, 1, false, 3},
      {PanelKind::Chart, 3, -1, false, 3},
  };
  for (auto& c : cases) {
    PanelMap m;
    PanelState p = PanelState::make(1, c.kind);
    p.tick_group = c.from;
    m.emplace(1, p);
    EXPECT_EQ(panel_step_tick_group(m, 1, c.direction), c.changed) << c.from << " " << c.direction;
    EXPECT_EQ(m.at(1).tick_group, c.to) << c.from << " " << c.direction;
  }
  PanelMap empty;
  // An unknown id reports no change and adds nothing to the map.
  EXPECT_FALSE(panel_step_tick_group(empty, 1, 1));
}

TEST(ActiveMarketPanel, FollowsTheShownMarketPanelOfTheActiveWindow) {
  Workspace ws;
  // The ids in the dock are given panels by hand, since window() would make all of them DOM panels
  // on SBER.
  WindowState w = window(1, {}, T({1, 2, 3}, 0));
  w.panels.emplace(1, PanelState::make(1, PanelKind::Clock));
  w.panels.emplace(2, PanelState::make(2, PanelKind::Tape, ""));
  w.panels.emplace(3, PanelState::make(3, PanelKind::Dom, "SBER"));
  window_snapshot_dock(w);
  ws.windows.push_back(w);
  ws.windows.push_back(window(2, {9}, L(9)));  // other windows are never considered
  // Panel 2 is a market panel too, but its symbol is empty, so the search goes on to panel 3.
  EXPECT_EQ(active_market_panel(ws), 3u);      // the clock is shown; the DOM with a symbol wins

  ws.windows[0].panels.at(2).symbol = "GAZP";
  // Panels 2 and 3 both qualify now, so the answer shows that the tab on display is preferred.
  dock_activate_panel(ws.windows[0].dock, 2);
  window_snapshot_dock(ws.windows[0]);
  EXPECT_EQ(active_market_panel(ws), 2u);

  ws.windows[0].panels.at(2).symbol.clear();
  ws.windows[0].panels.at(3).symbol.clear();
  EXPECT_FALSE(active_market_panel(ws));  // an empty symbol is never returned
  // An index past the last window has to give no panel instead of reading outside the list.
  ws.active = 5;
  EXPECT_FALSE(active_market_panel(ws));
}

// ---- Window routines ----

TEST(WindowRoutines, CompositeAndEmpty) {
  WindowState main_one = window(1, {1}, L(1));
  EXPECT_TRUE(window_is_composite(main_one));  // the main window keeps its title bar

  // A child window of one content panel has no title bar, whether it was torn off or read
  // from the older popped-out flag.
  WindowState torn = main_one;
  torn.child = true;
  EXPECT_FALSE(window_is_composite(torn));
  WindowState popped = main_one;
  popped.popped_out = true;
  EXPECT_FALSE(window_is_composite(popped));
  // The single-panel rule covers content kinds. A dialog kind such as the instrument picker keeps
  // its title bar even when popped out.
  WindowState dialog = popped;
  dialog.panels.at(1).kind = PanelKind::InstrumentPicker;
  EXPECT_TRUE(window_is_composite(dialog));
  WindowState two = window(1, {1, 2}, T({1, 2}));
  two.popped_out = true;
  EXPECT_TRUE(window_is_composite(two));
  // The dock names panel 8 while the map holds panel 1, so no panel can be shown. Such a window
  // does not count as a single content panel, and window_is_empty reports it as empty.
  WindowState stale = popped;
  stale.dock = L(8);
  EXPECT_TRUE(window_is_composite(stale));

  EXPECT_FALSE(window_is_empty(main_one));
  EXPECT_TRUE(window_is_empty(stale));  // dock names only ids the map lacks
  // A window is empty when dock and map have no id in common, so clearing either of them is
  // enough.
  WindowState no_map = main_one;
  no_map.panels.clear();
  EXPECT_TRUE(window_is_empty(no_map));
  EXPECT_TRUE(window_is_empty(window(1, {1}, DockNode::empty())));
}

// ---- Construction from settings ----

st::PanelSettings stored_panel(uint64_t id, st::StoredPanelKind kind, std::string symbol = "") {
  st::PanelSettings p;
  p.id = id;
  p.kind = kind;
  p.symbol = std::move(symbol);
  return p;
}

// No dock is stored unless a test sets content or dock_tree, so loading this as it stands leaves
// from_settings to build one from the panel list.
st::WindowSettings stored_window(uint64_t id, std::vector<uint64_t> panel_ids) {
  st::WindowSettings w;
  w.id = id;
  w.name = "w" + std::to_string(id);
  for (uint64_t p : panel_ids) w.panels.push_back(stored_panel(p, st::StoredPanelKind::Dom, "SBER"));
  return w;
}

st::DockNodeSettings stored_tabs(std::vector<uint64_t> ids, uint64_t active = 0) {
  return st::DockNodeSettings{st::DockTabs{std::move(ids), active}};
}

// Returns a count, not a yes or no, so a test can demand exactly one summary line per window and
// none when nothing was repaired.
size_t count_logs(const LogCapture& logs, const std::string& needle) {
  size_t n = 0;
  for (auto& l : logs.lines()) n += l.target == CTOR_TARGET && l.text.find(needle) != std::string::npos;
  return n;
}

void expect_default_pair(const WindowState& w, uint64_t dom, uint64_t tape) {
  // Written as a subtraction because the fractions are compared exactly, and 0.65f need not be the
  // same float.
  EXPECT_DOCK_EQ(w.dock, H({1.0f - 0.35f, 0.35f}, {L(dom), L(tape)}));
  EXPECT_EQ(w.saved_layout, dock_snapshot_node(w.dock));
  ASSERT_EQ(sorted_ids(w.panels), (std::vector<uint64_t>{dom, tape}));
  EXPECT_EQ(w.panels.at(dom), PanelState::make(dom, PanelKind::Dom));
  EXPECT_EQ(w.panels.at(tape), PanelState::make(tape, PanelKind::Tape));
  EXPECT_EQ(w.panel_id_hint, tape + 1);
}

TEST(FromSettings, EmptySectionGivesTheDefaultMainWindow) {
  LogCapture logs;
  // The symbol passed here does not reach the default panels: expect_default_pair compares them
  // with panels made without one.
  Workspace ws = Workspace::from_settings(st::WorkspaceLayoutSettings{}, "SBER");
  EXPECT_EQ(ws.name, "main");
  ASSERT_EQ(ws.windows.size(), 1u);
  const WindowState& w = ws.windows[0];
  EXPECT_EQ(w.name, "main");
  EXPECT_EQ(w.id, 1u);
  EXPECT_FALSE(w.child);
  EXPECT_FALSE(w.geometry);
  expect_default_pair(w, 1, 2);
  EXPECT_EQ(ws.next_window_id, 2u);
  EXPECT_EQ(ws.next_panel_id, 3u);
  EXPECT_EQ(ws.active, 0u);
  // Creating the default window is not a repair and logs nothing.
  EXPECT_TRUE(logs.lines().empty());
}

TEST(FromSettings, Geometry) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto with_geom = [](float x, float y, float w, float h) {
    st::WindowSettings s = stored_window(1, {1});
    s.geom = st::GeomSettings{x, y, w, h, true};
    return s;
  };
  // This form has four separate optional values. If one of them is missing, the whole geometry is
  // dropped.
  auto popped = [](std::optional<float> x, std::optional<float> y, std::optional<float> w, std::optional<float> h) {
    st::WindowSettings s = stored_window(1, {1});
    s.popped_window_x = x;
    s.popped_window_y = y;
    s.popped_window_w = w;
    s.popped_window_h = h;
    return s;
  };
  // The bounds are inclusive: x -8000 and height 4000 are accepted, -8001 and 4001 are not. Widths
  // of 120 and 100 are too small, 150 is enough. NaN is refused like any value out of range,
  // leaving the window without a geometry.
  struct Case {
    const char* name;
    st::WindowSettings stored;
    std::optional<WindowGeometry> want;
  } cases[] = {
      {"geom inside", with_geom(-8000, 8000, 150, 4000), WindowGeometry{-8000, 8000, 150, 4000}},
      {"narrow", with_geom(0, 0, 120, 300), std::nullopt},
      {"too tall", with_geom(0, 0, 300, 4001), std::nullopt},
      {"far left", with_geom(-8001, 0, 300, 300), std::nullopt},
      {"nan", with_geom(nan, 0, 300, 300), std::nullopt},
      {"popped values", popped(5, 6, 400, 300), WindowGeometry{5, 6, 400, 300}},
      {"popped value missing", popped(5, 6, 400, std::nullopt), std::nullopt},
      {"popped out of range", popped(5, 6, 100, 300), std::nullopt},
  };
  for (auto& c : cases) {
    st::WorkspaceLayoutSettings s;
    s.windows.push_back(c.stored);
    EXPECT_EQ(Workspace::from_settings(s, "").windows[0].geometry, c.want) << c.name;
  }
  // An invalid geom does not fall back to valid popped-window values.
  st::WorkspaceLayoutSettings s;
  s.windows.push_back(with_geom(0, 0, 120, 300));
  s.windows[0].popped_window_x = 1;
  s.windows[0].popped_window_y = 1;
  s.windows[0].popped_window_w = 400;
  s.windows[0].popped_window_h = 400;
  EXPECT_FALSE(Workspace::from_settings(s, "").windows[0].geometry);
}

TEST(FromSettings, ChildKindAndDockSources) {
  st::WorkspaceLayoutSettings s;
  s.windows.push_back(stored_window(1, {1, 2}));
  // The kind is compared without regard to case. An unknown kind such as "floating" gives a window
  // that is not a child, and popped_out alone is enough to make one.
  s.windows[0].kind = "CHILD";
  s.windows[0].content = stored_tabs({2, 1}, 1);
  s.windows[0].dock_tree = stored_tabs({1, 2}, 0);
  s.windows.push_back(stored_window(2, {3}));
  s.windows[1].kind = "floating";
  s.windows[1].dock_tree = stored_tabs({3});
  s.windows.push_back(stored_window(3, {4}));
  s.windows[2].popped_out = true;
  s.windows[2].content = stored_tabs({4});
  Workspace ws = Workspace::from_settings(s, "");
  EXPECT_TRUE(ws.windows[0].child);
  EXPECT_DOCK_EQ(ws.windows[0].dock, T({2, 1}, 1));  // content wins over dock_tree
  EXPECT_FALSE(ws.windows[1].child);
  EXPECT_DOCK_EQ(ws.windows[1].dock, T({3}));  // a one-tab set stays one
  EXPECT_TRUE(ws.windows[2].child);
}

TEST(FromSettings, PanelRecords) {
  st::WindowSettings w = stored_window(1, {});
  // "mock" in any case is replaced by the symbol passed to panel_map_from_settings. The match is
  // on the whole symbol, so "mocks" on the next panel is kept.
  st::PanelSettings dom = stored_panel(1, st::StoredPanelKind::Dom, "MoCk");
  // A zero group is raised to 1. The 250 on the tape is kept, although stepping would never
  // produce it.
  dom.tick_group = 0;
  dom.header_hidden = true;
  dom.account = st::AccountRef{3, 4};
  dom.dom_settings = st::DomPanelSettings{};
  dom.dom_settings->style.row_height = 0;       // unusable: dropped
  dom.tape_settings = st::TapePanelSettings{};  // usable: kept
  st::PanelSettings tape = stored_panel(2, st::StoredPanelKind::Tape, "mocks");
  tape.chart_settings = st::ChartPanelSettings{};
  // One unusable number discards the whole chart settings block, but the panel itself still loads.
  tape.chart_settings->style.font_size_small = std::numeric_limits<float>::quiet_NaN();
  tape.tick_group = 250;
  st::PanelSettings clock = stored_panel(3, st::StoredPanelKind::Clock, "SBER");
  clock.notes_text = "старый текст";
  st::PanelSettings timer = stored_panel(4, st::StoredPanelKind::Timer);
  st::PanelSettings notes = stored_panel(5, st::StoredPanelKind::Notes);
  // An empty notes text gives a new notebook on a Notes panel, just as a Timer panel without
  // stored data gets a default run.
  notes.notes_text = "";
  st::PanelSettings trading = stored_panel(6, st::StoredPanelKind::Trading, "SiZ6");
  trading.trading_settings = st::TradingPanelSettings{};
  // With no templates left, the default ones are put in, and the active index 7, which points past
  // them, becomes 1.
  trading.trading_settings->protection.templates.clear();
  trading.trading_settings->protection.active = 7;
  w.panels = {dom, tape, clock, timer, notes, trading};

  LoadedPanels loaded = panel_map_from_settings(w.panels, "BTCUSDT");
  // One past the largest id, 6. An empty list gives 1, checked at the end.
  EXPECT_EQ(loaded.panel_id_hint, 7u);
  const PanelMap& m = loaded.panels;
  const PanelState& d = m.at(1);
  EXPECT_EQ(d.kind, PanelKind::Dom);
  EXPECT_EQ(d.symbol, "BTCUSDT");
  EXPECT_EQ(d.tick_group, 1u);
  EXPECT_TRUE(d.header_hidden);
  EXPECT_EQ(d.account, (st::AccountRef{3, 4}));
  EXPECT_FALSE(d.dom_settings);
  EXPECT_TRUE(d.tape_settings);
  EXPECT_EQ(m.at(2).symbol, "mocks");
  EXPECT_EQ(m.at(2).tick_group, 250u);
  EXPECT_FALSE(m.at(2).chart_settings);
  EXPECT_EQ(m.at(3).symbol, "");
  ASSERT_TRUE(m.at(3).notes);  // any kind takes a stored notes text
  EXPECT_EQ(m.at(3).notes->pages[0].doc.text, "старый текст");
  EXPECT_EQ(m.at(4).timer_run, TimerRun{});
  EXPECT_EQ(m.at(5).notes, notebook_new());
  ASSERT_TRUE(m.at(6).trading_settings);
  EXPECT_EQ(m.at(6).trading_settings->protection.templates, st::default_protection_templates());
  EXPECT_EQ(m.at(6).trading_settings->protection.active, 1u);

  // A later record with the same id replaces the earlier one.
  LoadedPanels repeated = panel_map_from_settings(
      {stored_panel(3, st::StoredPanelKind::Dom), stored_panel(3, st::StoredPanelKind::Chart)}, "");
  ASSERT_EQ(repeated.panels.size(), 1u);
  EXPECT_EQ(repeated.panels.at(3).kind, PanelKind::Chart);
  EXPECT_EQ(panel_map_from_settings({}, "").panel_id_hint, 1u);
}

TEST(FromSettings, ReconcilesDockWithPanels) {
  // Panel 1 sits beside a vertical split of panels 2 and 5. No case has a panel 5, so when it is
  // removed the inner split has to collapse into a plain leaf for panel 2.
  st::DockSplit split{st::SplitAxis::Horizontal,
                      {0.5f, 0.5f},
                      {st::DockNodeSettings{st::DockLeaf{1}},
                       st::DockNodeSettings{st::DockSplit{
                           st::SplitAxis::Vertical,
                           {0.5f, 0.5f},
                           {st::DockNodeSettings{st::DockLeaf{2}}, st::DockNodeSettings{st::DockLeaf{5}}}}}}};
  // Repairs count every dock entry removed and every panel added. In "missing and orphan", 5 goes
  // and 3 becomes a tab beside panel 1, which makes 2. In "nothing left", 9 goes and panels 2 and
  // 4 are added in id order, which makes 3. The id 7 listed twice counts twice. Without a stored
  // dock, the first panel starts the tree uncounted and just panel 6 is a repair.
  struct Case {
    const char* name;
    std::vector<uint64_t> panels;
    std::optional<st::DockNodeSettings> content;
    DockNode want;
    size_t repairs;
  } cases[] = {
      {"missing and orphan", {1, 2, 3}, st::DockNodeSettings{split}, H({0.5f, 0.5f}, {T({1, 3}, 1), L(2)}), 2},
      {"nothing left", {4, 2}, stored_tabs({9}), T({2, 4}, 1), 3},
      {"no stored dock", {1, 6}, std::nullopt, T({1, 6}, 1), 1},
      {"repeated missing id", {1}, stored_tabs({7, 1, 7}, 2), L(1), 2},
      {"consistent", {1, 2}, stored_tabs({1, 2}), T({1, 2}), 0},
  };
  for (auto& c : cases) {
    LogCapture logs;
    st::WorkspaceLayoutSettings s;
    s.windows.push_back(stored_window(8, c.panels));
    s.windows[0].content = c.content;
    Workspace ws = Workspace::from_settings(s, "");
    const WindowState& w = ws.windows[0];
    EXPECT_EQ(w.dock, c.want) << c.name << ": " << dock_debug_text(w.dock);
    EXPECT_EQ(w.saved_layout, dock_snapshot_node(w.dock)) << c.name;
    // The warning carries the window id and the repair count in one line, and a consistent window
    // must log none.
    const std::string line =
        "Workspace::from_settings: window 8 reconciled " + std::to_string(c.repairs) + " panel/layout mismatch(es)";
    EXPECT_EQ(count_logs(logs, line), c.repairs > 0 ? 1u : 0u) << c.name;
    EXPECT_EQ(count_logs(logs, "reconciled"), c.repairs > 0 ? 1u : 0u) << c.name;
  }
}

TEST(FromSettings, WindowsWithoutPanelsGetTheDefaultPair) {
  st::WorkspaceLayoutSettings s;
  s.windows.push_back(stored_window(3, {}));
  // A window named after its own symbol is renamed "main", while a name like "Мой" is kept.
  s.windows[0].name = "BTCUSDT";
  s.windows[0].symbol = "BTCUSDT";
  s.windows[0].content = stored_tabs({4, 5});  // replaced by the defaults
  // This window comes second, yet its panel 9 decides the numbering of the first. Default panels
  // get ids past every stored panel, so the pairs are 10, 11 and 12, 13. The ids 4 and 5 in the
  // discarded dock play no part.
  s.windows.push_back(stored_window(7, {9}));
  s.windows.push_back(stored_window(2, {}));
  s.windows[2].name = "Мой";
  Workspace ws = Workspace::from_settings(s, "");
  ASSERT_EQ(ws.windows.size(), 3u);
  EXPECT_EQ(ws.windows[0].name, "main");
  expect_default_pair(ws.windows[0], 10, 11);
  EXPECT_EQ(ws.windows[2].name, "Мой");
  expect_default_pair(ws.windows[2], 12, 13);
  EXPECT_EQ(ws.next_panel_id, 14u);
  EXPECT_EQ(ws.next_window_id, 8u);
}

TEST(FromSettings, DuplicateIdsAcrossWindowsAreRenumbered) {
  LogCapture logs;
  st::WorkspaceLayoutSettings s;
  s.windows.push_back(stored_window(1, {4, 9}));
  s.windows[0].content = stored_tabs({4, 9});
  // The first window keeps panel 4, and the repeat in the second gets the next id past the largest
  // in the whole workspace, 9, so it becomes 10. Numbering from this window's own ids would give
  // 5, which does not show whether other windows were considered.
  s.windows.push_back(stored_window(2, {4}));
  s.windows[1].content = stored_tabs({4});
  Workspace ws = Workspace::from_settings(s, "");
  EXPECT_EQ(sorted_ids(ws.windows[0].panels), (std::vector<uint64_t>{4, 9}));
  EXPECT_EQ(sorted_ids(ws.windows[1].panels), (std::vector<uint64_t>{10}));
  EXPECT_EQ(ws.windows[1].panels.at(10).id, 10u);
  EXPECT_DOCK_EQ(ws.windows[1].dock, T({10}));
  EXPECT_EQ(ws.windows[1].saved_layout, dock_snapshot_node(T({10})));
  // The hint is raised past the new id; left at 5, it would lag behind a panel the window already
  // holds.
  EXPECT_EQ(ws.windows[1].panel_id_hint, 11u);
  EXPECT_EQ(ws.next_panel_id, 11u);
  EXPECT_EQ(count_logs(logs, "Workspace::from_settings: remapped 1 duplicate panel id(s)"), 1u);
}

TEST(FromSettings, ActiveIndexAndWindowIds) {
  st::WorkspaceLayoutSettings s;
  s.name = "рабочее";
  // active_window is an index, so 7 is clamped to the last of the three windows, 2.
  s.active_window = 7;
  s.windows = {stored_window(5, {1}), stored_window(5, {2}), stored_window(3, {3})};
  Workspace ws = Workspace::from_settings(s, "");
  EXPECT_EQ(ws.name, "рабочее");
  EXPECT_EQ(ws.active, 2u);
  EXPECT_EQ(ws.windows[0].id, 5u);
  EXPECT_EQ(ws.windows[1].id, 5u);  // kept as stored
  // One past the largest stored window id, 5, whatever the order of the windows.
  EXPECT_EQ(ws.next_window_id, 6u);
  s.active_window = 1;
  EXPECT_EQ(Workspace::from_settings(s, "").active, 1u);
}

}  // namespace
}  // namespace korvid::ui::model
