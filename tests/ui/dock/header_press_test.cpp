#include "korvid/ui/app/routing/panel_header_press.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/log_capture.h"
#include "ui/app/fixture.h"
#include "korvid/ui/app/routing/panel_header_actions.h"

namespace korvid::ui::app {
namespace {

using model::DockNode;
using model::PanelKind;
using testing::panel;

struct PressScene {
  testing::Fixture f;
  DockFrameWindow win;
  static constexpr uint64_t kOs = 100;

  PressScene(model::WindowState w, float width = 1000, float height = 600) : f(testing::workspace_of({std::move(w)})) {
    f.app->windows.workspace_of[kOs] = 1;
    f.app->ui_metrics.font_size_small = 11;
    win.physical_width = width;
    win.physical_height = height;
    win.is_main = true;
  }
  bool press(float x, float y) {
    return panel_header_press(*f.app, *f.app, f.app->notes_room, f.app->panel_ops, win, x, y, kOs);
  }
  dock::HeaderLayout layout(const dock::HeaderEntry& e) { return *panel_header_geometry(*f.app, kOs, e); }
  const model::PanelState* find(uint64_t id) {
    auto ws = f.app->handles.workspace->read();
    return model::workspace_panel(*ws, id);
  }
};

// Dock area (0, 28, 1000, 548); a lone DOM's header strip is y 28 to 50.
model::WindowState lone(PanelKind kind, std::string symbol = "BTCUSDT") {
  return testing::window_of({panel(1, kind, std::move(symbol))});
}

TEST(HeaderPress, HitsRunTheirActions) {
  PressScene s(lone(PanelKind::Dom));
  s.f.ws_mut().windows[0].panels.at(1).tick_group = 0;
  const dock::HeaderLayout l = s.layout({{}, 1, {0, 28, 1000, 548}});
  auto centre = [](const render::Rect& r) { return std::pair{r.x + r.w / 2, r.y + r.h / 2}; };

  // The tick value opens the editor with "1" for a stored 0; any later header press closes it.
  auto [vx, vy] = centre((*l.tick_stepper)[1]);
  EXPECT_TRUE(s.press(vx, vy));
  ASSERT_TRUE(s.f.app->tick_group_edit);
  EXPECT_EQ(s.f.app->tick_group_edit->digits, "1");
  EXPECT_EQ(s.f.app->tick_group_edit->panel_id, 1u);

  // "+" steps the tick group and says so.
  korvid::testing::LogCapture logs;
  auto [px, py] = centre((*l.tick_stepper)[2]);
  EXPECT_TRUE(s.press(px, py));
  EXPECT_FALSE(s.f.app->tick_group_edit);
  EXPECT_EQ(s.find(1)->tick_group, 2u);
  EXPECT_TRUE(logs.contains("panel 1: tick_group -> 2"));

  // The gear opens the panel menu hanging from its own cell.
  auto [gx, gy] = centre(*l.instrument_settings_rect);
  EXPECT_TRUE(s.press(gx, gy));
  ASSERT_TRUE(s.f.app->panel_menu);
  EXPECT_EQ(s.f.app->panel_menu->first, *l.instrument_settings_rect);

  // The title of a market panel arms the picker click and is not consumed; the bottom edge of
  // the strip still counts as the header.
  EXPECT_FALSE(s.press(20, 50));
  ASSERT_TRUE(s.f.app->pending_header_click);
  EXPECT_EQ(s.f.app->pending_header_click->panel_id, 1u);
  EXPECT_FALSE(s.press(20, 51));  // below the strip: no header

  // Close removes the panel.
  auto [cx, cy] = centre(l.close_rect);
  EXPECT_TRUE(s.press(cx, cy));
  EXPECT_EQ(s.find(1), nullptr);
}

TEST(HeaderPress, NotesTitleArmsNothingAndTabListToggles) {
  model::WindowState w = testing::window_of({panel(1, PanelKind::Notes), panel(2, PanelKind::Clock)});
  w.dock = DockNode::tabs({1, 2}, 0);
  PressScene s(std::move(w));
  EXPECT_FALSE(s.press(20, 40));
  EXPECT_FALSE(s.f.app->pending_header_click);
  const dock::HeaderLayout l = s.layout({{1, 2}, 1, {0, 28, 1000, 548}});
  ASSERT_TRUE(l.tab_list_rect);
  EXPECT_TRUE(s.press(l.tab_list_rect->x + 1, 40));
  EXPECT_EQ(s.f.app->panel_views.panel_list_open, 1u);
  EXPECT_TRUE(s.press(l.tab_list_rect->x + 1, 40));
  EXPECT_FALSE(s.f.app->panel_views.panel_list_open);
  // The navigator button opens and closes the notebook's navigator.
  korvid::testing::LogCapture logs;
  EXPECT_TRUE(s.press(l.notes_navigator_rect->x + 1, 40));
  EXPECT_TRUE(s.find(1)->notes->nav_open);
  EXPECT_TRUE(s.press(l.notes_navigator_rect->x + 1, 40));
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{"notes-panel-onenote: panel 1 navigator opened",
                                                    "notes-panel-onenote: panel 1 navigator closed"}));
}

TEST(HeaderPress, MoreMenuFlipsAtTheWindowEdge) {
  // A narrow DOM on the right of a 400-px window: its more menu opens to the left of the button.
  model::WindowState w = testing::window_of({panel(1, PanelKind::Clock), panel(2, PanelKind::BubbleDom, "SBER")});
  w.dock = DockNode::split(model::SplitAxis::Horizontal, {0.7f, 0.3f}, {DockNode::leaf(1), DockNode::leaf(2)});
  PressScene s(std::move(w), 404, 300);
  const dock::HeaderLayout l = s.layout({{}, 2, {284, 28, 120, 248}});
  ASSERT_TRUE(l.more_rect);
  EXPECT_TRUE(s.press(l.more_rect->x + 2, 40));
  ASSERT_TRUE(s.f.app->header_more_menu);
  const auto& menu = *s.f.app->header_more_menu;
  EXPECT_EQ(menu.rect.x + menu.rect.w, l.more_rect->x);
  EXPECT_EQ(menu.rect.y, l.more_rect->y + 22);
  EXPECT_EQ(menu.items.front().first, "Счёт: Основной");
  EXPECT_EQ(menu.items.front().second, 0);
  EXPECT_EQ(menu.panel_id, 2u);
}

TEST(HeaderPress, AccountPickerRefusesPanelsWithoutInstrument) {
  PressScene s(lone(PanelKind::Clock, ""));
  korvid::testing::LogCapture logs;
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         1, {}, HeaderAction::AccountPicker));
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         77, {}, HeaderAction::AccountPicker));
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{"account picker: panel 1 has no instrument",
                                                    "account picker: panel 77 has no instrument"}));
  EXPECT_FALSE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, 555, 1, {},
                                          HeaderAction::BubbleZoomIn));  // unknown window
}

// A dated page takes the window's instrument and becomes current; a notebook of another panel
// waiting for its save keeps waiting with its own time (one pending save per panel).
TEST(HeaderPress, NewPageMarksItsPanelPending) {
  PressScene s(testing::window_of({panel(1, PanelKind::Notes), panel(2, PanelKind::Tape, "ETHUSDT")}));
  static std::vector<std::optional<uint64_t>> written;
  written.clear();
  s.f.app->roll_hooks.notes_write_notebook = [](App& a, uint64_t id) {
    written.push_back(id);
    a.notes_room.pending.erase(id);
  };
  const Instant other = s.f.clock.now();
  s.f.app->notes_room.pending[9] = other;
  korvid::testing::LogCapture logs;
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         1, {}, HeaderAction::NotesNewPage));
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(s.f.app->notes_room.pending.at(9), other);
  const model::Notebook& nb = *s.find(1)->notes;
  ASSERT_EQ(nb.pages.size(), 2u);
  EXPECT_EQ(nb.current, 1u);
  EXPECT_EQ(nb.pages[1].ticker, "ETHUSDT");
  EXPECT_NE(nb.pages[1].id, nb.pages[0].id);
  EXPECT_TRUE(s.f.app->notes_room.pending.count(1));
  EXPECT_EQ(s.f.app->notes_room.focus_panel, 1u);
  EXPECT_TRUE(logs.contains("notes-pages: panel 1 sheet added (caret=0)"));
  // Its own pending save is not written early.
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         1, {}, HeaderAction::NotesNewPage));
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(s.find(1)->notes->pages.size(), 3u);
}

TEST(HeaderPress, ZoomSteps) {
  struct Case {
    float zoom;
    size_t index;
  } cases[] = {{1.0f, 2}, {1.25f, 4}, {0.76f, 0}, {0.77f, 0}, {0.78f, 1}, {1.05f, 3}, {2.0f, 4}, {0.1f, 0}};
  for (const Case& c : cases) EXPECT_EQ(panel_zoom_step_index(c.zoom), c.index) << c.zoom;
  PressScene s(lone(PanelKind::Notes, ""));
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         1, {}, HeaderAction::PanelZoomOut));
  EXPECT_FLOAT_EQ(s.find(1)->notes->zoom, 0.9f);
  s.f.ws_mut().windows[0].panels.at(1).notes->zoom = 1.25f;
  EXPECT_TRUE(panel_header_button_action(*s.f.app, *s.f.app, s.f.app->notes_room, s.f.app->panel_ops, PressScene::kOs,
                                         1, {}, HeaderAction::PanelZoomIn));
  EXPECT_FLOAT_EQ(s.find(1)->notes->zoom, 1.25f);
}

// The actions run the App's own operations: the real zoom store and save, the bubble DOM's
// sizes, the centred ladder, and a close that takes the emptied child window with it.
TEST(HeaderPress, ActionsRunTheAppOperations) {
  using testing::Fixture;
  model::Workspace ws = testing::workspace_of({testing::window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Dom, "B"),
                                                                   panel(3, PanelKind::BubbleDom, "C")}),
                                               testing::window_of({panel(4, PanelKind::Tape, "D")}, true)});
  ws.windows[0].panels.at(1).dom_settings = settings::DomPanelSettings{};
  Fixture f(std::move(ws));
  f.app->windows.workspace_of[100] = 1;
  f.app->windows.workspace_of[200] = 2;
  auto run = [&](uint64_t os, uint64_t panel_id, HeaderAction a) {
    return panel_header_button_action(*f.app, *f.app, f.app->notes_room, f.app->panel_ops, os, panel_id, {}, a);
  };
  auto panel_of = [&](uint64_t id) { return *model::workspace_panel(f.ws_mut(), id); };

  // A DOM with its own settings keeps its zoom there and saves; one without gets its own
  // settings on the first step, so the zoom is kept too.
  EXPECT_TRUE(run(100, 1, HeaderAction::PanelZoomIn));
  EXPECT_FLOAT_EQ(panel_of(1).dom_settings->dom.zoom, 1.1f);
  EXPECT_EQ(panel_zoom_by_id(*f.app, 1), 1.1f);
  EXPECT_EQ(Fixture::saves(), 1);
  EXPECT_TRUE(run(100, 2, HeaderAction::PanelZoomIn));
  ASSERT_TRUE(panel_of(2).dom_settings);
  EXPECT_FLOAT_EQ(panel_of(2).dom_settings->dom.zoom, 1.1f);
  EXPECT_EQ(Fixture::saves(), 2);
  EXPECT_FALSE(panel_zoom_by_id(*f.app, 3));  // no zoom for a bubble DOM

  // The bubble DOM's own sizes step from the global ones.
  const float row = f.app->handles.settings->read()->theme.row_height;
  EXPECT_TRUE(run(100, 3, HeaderAction::BubbleZoomIn));
  ASSERT_TRUE(panel_of(3).bubble_dom_settings);
  EXPECT_FLOAT_EQ(panel_of(3).bubble_dom_settings->style.row_height, std::clamp(row + 1, 8.0f, 32.0f));

  // Recentre clears the scroll, the anchor, the pending re-centre and the scrolled-away mark.
  panels::dom::DomPanelView& r = f.app->dom_views[2];
  r.ladder_scroll = 7;
  r.ladder_anchor = -3;
  r.view_moved = true;
  r.view_moved_at = f.clock.now();
  EXPECT_TRUE(run(100, 2, HeaderAction::Recenter));
  const panels::dom::DomPanelView& after = f.app->dom_views.panels.at(2);
  EXPECT_EQ(after.ladder_scroll, 0);
  EXPECT_FALSE(after.ladder_anchor || after.view_moved || after.view_moved_at);
  // A bubble DOM's anchor row, row scroll and the user's scroll mark go too.
  auto& bv = f.app->bubble_views[3].input.view;
  bv.anchor_row = 12;
  bv.manual_row_scroll = -4;
  bv.scrolled_by_user = true;
  EXPECT_TRUE(run(100, 3, HeaderAction::Recenter));
  EXPECT_FALSE(bv.anchor_row || bv.scrolled_by_user);
  EXPECT_EQ(bv.manual_row_scroll, 0);

  // Closing the child window's only panel removes that window too.
  EXPECT_TRUE(run(200, 4, HeaderAction::PanelClose));
  EXPECT_EQ(f.ws_mut().windows.size(), 1u);
  EXPECT_FALSE(model::workspace_panel(f.ws_mut(), 4));
}

}  // namespace
}  // namespace korvid::ui::app
