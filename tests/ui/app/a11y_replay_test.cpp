#include "korvid/ui/app/a11y_replay.h"

#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/shell.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using model::PanelKind;

void note(const std::string& s) { trail().push_back(s); }

// Every slot records what it was asked.
A11yReplayHooks recording_hooks() {
  A11yReplayHooks h = default_a11y_replay_hooks();
  h.history_check_data = [](kit::UiContext&) { note("check data"); };
  h.history_clear_data = [](kit::UiContext&) { note("clear data"); };
  h.close_global_settings = [](kit::UiContext&, DialogsState&) { note("close global"); };
  h.global_settings_set_tab = [](kit::UiContext&, DialogsState&, uint8_t t) { note("global tab " + std::to_string(t)); };
  h.refresh_storage_summary = [](kit::UiContext&, DialogsState&) { note("storage summary"); };
  h.global_settings_scroll = [](kit::UiContext&, DialogsState&, float d) { note("global scroll " + std::to_string(static_cast<int>(d))); };
  h.apply_color_scheme = [](kit::UiContext&, DialogsState&, const render::Rect&, uint64_t d) { note("option " + std::to_string(d)); };
  h.close_panel_settings_in = [](kit::UiContext&, DialogsState&, uint64_t os) {
    note("close settings in " + std::to_string(os));
    return true;
  };
  h.set_settings_tab = [](kit::UiContext&, DialogsState&, uint64_t, uint8_t t) { note("settings tab " + std::to_string(t)); };
  h.global_settings_click = [](kit::UiContext&, DialogsState&, float x, float y, const render::Rect&) {
    note("global click " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    return false;  // no result: no redraw
  };
  h.panel_header_button_action = [](App&, uint64_t, uint64_t panel, const render::Rect&, uint32_t code) {
    note("header action " + std::to_string(panel) + "/" + std::to_string(code));
    return true;
  };
  h.connections_window_open = [](kit::UiContext&, DialogsState&) { note("connections"); };
  h.open_global_settings = [](kit::UiContext&, DialogsState&) { note("open global"); };
  h.settings_window_scroll = [](kit::UiContext&, DialogsState&, uint64_t, float d) { note("settings scroll " + std::to_string(static_cast<int>(d))); };
  h.settings_window_click = [](kit::UiContext&, DialogsState&, uint64_t, const render::Rect&, uint64_t d) {
    note("settings click " + std::to_string(d));
    return true;
  };
  h.window_chrome_button = [](kit::UiContext&, WindowLayerState&, uint64_t os, uint32_t b) { note("chrome " + std::to_string(os) + "/" + std::to_string(b)); };
  h.dialog_click = [](App&, uint8_t kind, uint64_t, const A11yAction& a) {
    note("dialog " + std::to_string(kind) + "/" + std::to_string(a.value));
    return a.value == 1;
  };
  h.panel_menu_click_at = [](App&, uint64_t, float x, float) {
    note("panel menu " + std::to_string(static_cast<int>(x)));
    return false;
  };
  h.chart_control = [](App&, uint64_t, const A11yAction& a) { note("chart " + std::to_string(a.descriptor[0])); };
  return h;
}

struct Replay : Fixture {
  Replay()
      : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A"),
                                         panel(3, PanelKind::Chart, "A")})})) {
    app->a11y_replay = recording_hooks();
    app->panel_ops.instrument_picker_open_create = [](App&, PanelKind k) {
      note("picker " + std::to_string(static_cast<int>(k)));
    };
    window_registry_insert(app->windows, 100, 1, render::OsWindow{});
    app->global_settings_dialog = DialogState{};
    dialog_rooms(*app).global_settings.emplace();
    // The window menu's button first: the menu spans x 92 to 212.
    app->status_bar.toolbar.items = {{"Window", 1, true}, {"Connect", 0, true}, {"Settings", 2, true}};
    trail().clear();
  }
  bool redrawn() { return app->redraw_requests.count(100) == 1; }
};

// The payload word carries the code, index or panel id of each tag; a header button's code
// rides in `code` with the panel in the word.
A11yAction action(ActionTag tag, uint64_t value = 0, bool index = true) {
  A11yAction a;
  a.tag = tag;
  a.value = value;
  a.key = index ? a11y::WindowKey{1, 100} : a11y::WindowKey{0, 0};
  a.rect = {10, 20, 40, 10};
  a.delta = -120;
  a.point = {100, 70};
  a.descriptor[0] = 4;
  if (tag == ActionTag::PanelHeaderButton) {
    a.code = static_cast<uint8_t>(value);
    a.value = 3;
  }
  if (tag == ActionTag::PanelSettingsTab) a.code = static_cast<uint8_t>(value);
  return a;
}
ActionTag dialog(uint8_t kind) { return a11y::dialog_button_tag(kind); }

// The accessibility action of "Очистить данные" deletes no more at once than a click: the
// first asks, and one that comes with it answers nothing; the question's "Да, удалить" (the same
// code) deletes, and "Отмена" (code 0) takes the question back.
TEST(A11yReplay, ClearDataAsksBeforeItDeletes) {
  Replay r;
  auto& st = *dialog_rooms(*r.app).global_settings;
  (void)a11y_replay_action(*r.app, action(ActionTag::GlobalSettingsButton, 1));
  EXPECT_TRUE(trail().empty());
  EXPECT_TRUE(st.clear_confirm);
  r.clock.advance(std::chrono::milliseconds(400));
  (void)a11y_replay_action(*r.app, action(ActionTag::GlobalSettingsButton, 0));  // "Отмена"
  EXPECT_TRUE(trail().empty());
  EXPECT_FALSE(st.clear_confirm);
  (void)a11y_replay_action(*r.app, action(ActionTag::GlobalSettingsButton, 1));
  r.clock.advance(std::chrono::milliseconds(399));
  (void)a11y_replay_action(*r.app, action(ActionTag::GlobalSettingsButton, 1));  // with the one that asked
  EXPECT_TRUE(trail().empty());
  EXPECT_TRUE(st.clear_confirm);
  r.clock.advance(std::chrono::milliseconds(1));
  (void)a11y_replay_action(*r.app, action(ActionTag::GlobalSettingsButton, 1));  // "Да, удалить"
  EXPECT_EQ(trail(), std::vector<std::string>{"clear data"});
  EXPECT_FALSE(st.clear_confirm);
}

TEST(A11yReplay, EachTagRunsWhatItsClickRuns) {
  using T = ActionTag;
  struct Case {
    A11yAction action;
    std::vector<std::string> trail;
    bool redraw;
  };
  const Case cases[] = {
      {action(T::GlobalSettingsButton, 0), {"check data"}, true},
      {action(T::GlobalSettingsButton, 1), {}, true},  // it asks first (below)
      {action(T::GlobalSettingsButton, 2), {"close global"}, true},
      {action(T::GlobalSettingsButton, 0, false), {}, false},  // needs its window
      {action(T::GlobalSettingsTab, 1, false), {"global tab 1", "storage summary"}, true},
      {action(T::GlobalSettingsTab, 7), {"global tab 2"}, true},
      {action(T::GlobalSettingsScroll, 0, false), {"global scroll -120"}, true},
      {action(T::GlobalSettingsOption, 77, false), {"option 77"}, true},
      {action(T::PanelSettingsClose), {"close settings in 100"}, true},
      {action(T::PanelSettingsTab, 3), {"settings tab 3"}, true},
      {action(T::GlobalSettingsRow, 0, false), {"global click 30,25"}, false},
      {action(T::PanelHeaderButton, 5), {"header action 3/5"}, true},
      {action(T::MainHeaderButton, 0, false), {"connections"}, true},
      {action(T::MainHeaderButton, 2), {"open global"}, true},
      {action(T::MainHeaderButton, 9), {}, false},
      {action(T::StatusChip, 2, false), {"connections"}, true},
      {action(T::PanelSettingsScroll), {"settings scroll -120"}, true},
      {action(T::PanelSettingsClick, 77), {"settings click 77"}, true},
      {action(T::WindowChrome, 1), {"chrome 100/1"}, true},
      {action(dialog(0), 1), {"dialog 0/1"}, true},
      {action(dialog(1), 0), {"dialog 1/0"}, false},
      {action(dialog(2), 1), {"dialog 2/1"}, true},
      {action(dialog(3), 1), {"dialog 3/1"}, true},
      {action(dialog(4), 1), {"dialog 4/1"}, true},
      {action(dialog(5), 1), {"dialog 5/1"}, true},
      {action(dialog(6), 1), {"dialog 6/1"}, true},
      {action(dialog(7), 1), {"dialog 7/1"}, true},
      {action(dialog(7), 1, false), {}, false},
      {action(T::WindowMenuItem), {"picker 1"}, true},  // row floor(43 / 22) = 1: a tape
      {action(T::PanelMenuItem), {"panel menu 100"}, false},
      {action(T::ChartControl), {"chart 4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action.tag));
    SCOPED_TRACE(c.action.value);
    Replay r;
    (void)a11y_replay_action(*r.app, c.action);
    EXPECT_EQ(trail(), c.trail);
    EXPECT_EQ(r.redrawn(), c.redraw);
  }
}

TEST(A11yReplay, WindowMenuPanelListAndHeaderMenu) {
  korvid::testing::LogCapture logs;
  Replay r;
  // Header button kind 1 opens the window menu and closes the other popups.
  r.app->panel_views.panel_list_open = 1;
  r.app->popup_menu = MenuPopup{100, {dock::menu_label_row(dock::MenuRowKind::Action, "x")}};
  a11y_replay_action(*r.app, action(ActionTag::MainHeaderButton, 1, false));
  EXPECT_TRUE(r.app->window_menu_open);
  EXPECT_FALSE(r.app->panel_views.panel_list_open);
  EXPECT_FALSE(r.app->popup_menu);
  // Below its last row: nothing opens, the menu still closes.
  A11yAction below = action(ActionTag::WindowMenuItem);
  below.point[1] = 269;
  a11y_replay_action(*r.app, below);
  EXPECT_FALSE(r.app->window_menu_open);
  EXPECT_TRUE(trail().empty());
  // Row 6 opens a clock window.
  A11yAction clock = action(ActionTag::WindowMenuItem);
  clock.point[1] = 27 + 22 * 6 + 1;
  a11y_replay_action(*r.app, clock);
  EXPECT_EQ(r.ws_mut().windows.back().name, "Часы");
  // In the default header the menu sits under the second button.
  r.app->status_bar.toolbar.items = kit::default_toolbar_items();
  EXPECT_FALSE(window_menu_row(*r.app, 100, 70));
  EXPECT_EQ(window_menu_row(*r.app, 170, 70), 1);

  // Panel list: a row activates its tab, its close button closes the panel.
  r.app->panel_views.panel_list_open = 1;
  A11yAction row = action(ActionTag::PanelListRow);
  row.value = 99;  // gone meanwhile: only the list closes
  a11y_replay_action(*r.app, row);
  EXPECT_FALSE(r.app->panel_views.panel_list_open);
  a11y_replay_action(*r.app, action(ActionTag::PanelListClose, 3));
  EXPECT_FALSE(r.ws_mut().windows[0].panels.count(3));

  // Header menu: only an action row of that window's menu runs, and the menu goes.
  MenuPopup menu{100, {dock::menu_label_row(dock::MenuRowKind::Action, "Скрыть шапку"), dock::menu_label_row(dock::MenuRowKind::Action, "—")}};
  menu.panel_id = 2;
  menu.actions = {7u, std::nullopt};
  r.app->popup_menu = menu;
  trail().clear();
  a11y_replay_action(*r.app, action(ActionTag::ContextMenuItem, 1));
  EXPECT_TRUE(r.app->popup_menu);
  a11y_replay_action(*r.app, action(ActionTag::ContextMenuItem, 0));
  EXPECT_FALSE(r.app->popup_menu);
  EXPECT_EQ(trail(), std::vector<std::string>{"header action 2/7"});
}

// The header's more menu, pressed through its tree: a plain label row keeps it open, an action
// row closes it and runs that header action on the menu's panel.
TEST(A11yReplay, TheHeaderMoreMenuRunsTheActionOfItsRow) {
  Replay r;
  r.app->header_more_menu = MenuState::HeaderMoreMenu{
      {{"Счёт: —", 0}, {"Панелей: 3", 255}, {"Ступень −", 1}, {"Ступень +", 2}}, {10, 40, 160, 88}, {10, 20, 22, 22},
      100, 1};
  a11y_replay_action(*r.app, action(ActionTag::ContextMenuItem, 1));
  ASSERT_TRUE(r.app->header_more_menu) << "a label row closed the menu";
  a11y_replay_action(*r.app, action(ActionTag::ContextMenuItem, 9));
  ASSERT_TRUE(r.app->header_more_menu) << "a row past the menu closed it";
  a11y_replay_action(*r.app, action(ActionTag::ContextMenuItem, 0));
  EXPECT_FALSE(r.app->header_more_menu);
  size_t pickers = 0;
  for (const auto& w : r.ws_mut().windows)
    for (const auto& [id, p] : w.panels) pickers += p.kind == PanelKind::AccountPicker;
  EXPECT_EQ(pickers, 1u) << "\"Счёт\" did not open the DOM's account picker";
  EXPECT_TRUE(trail().empty()) << "the more menu went to the context menu's hook";
}

TEST(A11yReplay, TheQueueRunsInOrderAndStatusChipsLog) {
  korvid::testing::LogCapture logs;
  Replay r;
  static std::vector<A11yAction> queued;
  queued = {action(ActionTag::StatusChip, 4, false), action(ActionTag::MainHeaderButton, 2)};
  r.app->a11y_replay.take_actions = [] { return std::exchange(queued, {}); };
  about_to_wait(*r.app);
  EXPECT_EQ(trail(), (std::vector<std::string>{"connections", "open global"}));
  EXPECT_TRUE(logs.contains("a11y: status chip 4 clicked"));
}

// A press on a child window's "Закрыть окно", made on the bridge's thread, goes through the
// window's bridge into the shared queue and closes that window at the next pass.
TEST(A11yReplay, ABridgeClickClosesTheChildWindow) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")}), window_of({panel(2, PanelKind::Tape, "B")}, true)}));
  (void)a11y::a11y_take_actions();
  window_registry_insert(f.app->windows, 100, 1, render::OsWindow{});
  render::OsWindow child;
  child.has_title_bar = true;
  window_registry_insert(f.app->windows, 200, 2, std::move(child));

  a11y::WorkspaceTreeInput in;
  in.geo = {800, 600, 1.0, a11y::WindowKey{1, 200}};
  in.has_title_bar = true;
  a11y::A11yBridge bridge([] { return a11y::a11y_window_root_node(800, 600, false); });
  bridge.update(a11y::a11y_build_tree(in));
  std::optional<a11y::NodeId> close;
  const a11y::TreeUpdate shown = bridge.current_tree();  // the update, not the initial tree
  for (const auto& [id, n] : shown.nodes) {
    if (n.label == "Закрыть окно") close = id;
  }
  ASSERT_TRUE(close);

  bool handed_on = false;
  std::thread tool([&] { handed_on = bridge.request(a11y::RequestKind::Click, *close); });
  tool.join();
  ASSERT_TRUE(handed_on);
  EXPECT_EQ(f.ws_mut().windows.size(), 2u);  // nothing runs before the pass
  about_to_wait(*f.app);
  EXPECT_EQ(f.ws_mut().windows.size(), 1u);
  EXPECT_FALSE(window_registry_workspace_id(f.app->windows, 200));
  EXPECT_TRUE(window_registry_workspace_id(f.app->windows, 100));
  EXPECT_TRUE(a11y::a11y_take_actions().empty());
}

}  // namespace
}  // namespace korvid::ui::app
