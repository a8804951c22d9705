// The input handlers through the window-event router: the hovered panel from cursor moves,
// hotkeys on it (recentre, repeats of order keys, conflicts) and the wheel over a DOM.
#include "korvid/ui/app/routing/input_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "fixture.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/dock/header_layout.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;
using K = WindowEvent::Kind;

// Main window (OS 10): a DOM on the left half, a tape on the right, 1000 x 800 px.
struct Input : Fixture {
  Input() : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A")})})) {
    render::OsWindow main;
    main.is_main = main.has_title_bar = true;
    main.config.width = 1000;
    main.config.height = 800;
    window_registry_insert(app->windows, 10, 1, std::move(main));
  }
  void move_to(double x, double y) {
    WindowEvent ev;
    ev.kind = K::CursorMoved;
    ev.x = x;
    ev.y = y;
    window_event(*app, 10, ev);
  }
  void key(std::string_view code, std::string text, bool repeat = false) {
    WindowEvent ev;
    ev.kind = K::Key;
    ev.key.code = code;
    ev.key.logical = text;
    ev.key.typed = std::move(text);
    ev.key.repeat = repeat;
    window_event(*app, 10, ev);
  }
  void wheel(double y) {
    WindowEvent ev;
    ev.kind = K::Wheel;
    ev.wheel.y = y;
    window_event(*app, 10, ev);
  }
  std::optional<uint64_t> hovered() {
    auto it = app->panel_views.hovered_panel.find(10);
    if (it == app->panel_views.hovered_panel.end()) return std::nullopt;
    return it->second;
  }
  panels::dom::DomPanelView& dom(uint64_t id) { return app->dom_views[id]; }
};

TEST(HoveredPanel, FollowsTheCursorAndSkipsTheTitleStrip) {
  Input f;
  f.move_to(100, 300);
  EXPECT_EQ(f.hovered(), 1u);
  f.move_to(900, 300);
  EXPECT_EQ(f.hovered(), 2u);
  f.move_to(100, 20);  // the title strip hovers nothing
  EXPECT_EQ(f.hovered(), std::nullopt);
}

TEST(Hotkeys, RecenterActsOnTheLadderUnderThePointer) {
  Input f;
  korvid::testing::LogCapture logs;
  f.dom(1).ladder_anchor = 40;
  f.dom(1).ladder_scroll = 7;
  f.dom(1).view_moved = true;
  f.move_to(900, 300);  // over the tape: recentre does nothing, yet the key is handled
  f.key("KeyC", "c");
  EXPECT_EQ(f.dom(1).ladder_anchor, 40);
  f.move_to(100, 300);
  f.key("KeyC", "с");  // Cyrillic layout: the C position still recentres
  EXPECT_EQ(f.dom(1).ladder_anchor, std::nullopt);
  EXPECT_EQ(f.dom(1).ladder_scroll, 0);
  EXPECT_TRUE(logs.contains("hotkey: Char('c') -> Recenter"));
  // Shift+C is not C: it is the default of recentre-all.
  korvid::testing::LogCapture shifted;
  f.app->modifiers = kModShift;
  f.key("KeyC", "C");
  EXPECT_TRUE(shifted.contains("hotkey: Char('c') -> RecenterAll"));
  EXPECT_EQ(shifted.lines().size(), 1u);
}

TEST(Hotkeys, ConflictsWarnAndOrderKeysDoNotRepeat) {
  Input f;
  {
    auto s = f.app->handles.settings->write();
    ASSERT_TRUE(settings::hotkey_binding_set(s->hotkeys, settings::HotkeyAction::RecenterAll,
                                             *settings::parse_hotkey("C")));
  }
  korvid::testing::LogCapture logs;
  f.move_to(100, 300);
  f.key("KeyC", "c");
  EXPECT_TRUE(logs.contains("hotkey conflict: Recenter also bound to [RecenterAll]"));

  korvid::testing::LogCapture held;
  f.key("KeyW", "w", true);  // an auto-repeat of the market-buy key runs nothing
  EXPECT_FALSE(held.contains("-> TradeBuyMarket"));
  f.key("KeyW", "w");
  EXPECT_TRUE(held.contains("hotkey: Char('w') -> TradeBuyMarket"));
  f.key("KeyC", "c", true);  // recentre repeats
  EXPECT_TRUE(held.contains("hotkey: Char('c') -> Recenter"));
}

TEST(Wheel, DomStepsItsLadderAndSetsTheManualMark) {
  Input f;
  f.move_to(100, 300);
  f.wheel(1);
  const float row = f.app->ui_metrics.row_height > 0 ? f.app->ui_metrics.row_height : 16.0f;
  EXPECT_FLOAT_EQ(f.dom(1).ladder_scroll, -row);
  EXPECT_TRUE(f.dom(1).view_moved);
  // A delta that is not finite never reaches the offset.
  f.wheel(std::numeric_limits<double>::quiet_NaN());
  f.wheel(std::numeric_limits<double>::infinity());
  EXPECT_FLOAT_EQ(f.dom(1).ladder_scroll, -row);
  // With an anchored ladder the offset folds into whole rows.
  f.dom(1).ladder_anchor = 10;
  f.dom(1).ladder_scroll = 0;
  f.wheel(1);
  EXPECT_EQ(f.dom(1).ladder_anchor, 11);
  EXPECT_FLOAT_EQ(f.dom(1).ladder_scroll, 0);
}


// ---- pointer ----

// Main window (OS 10), 1200 x 800: DOM, tape and heatmap side by side.
struct Pointer : Fixture {
  Pointer()
      : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A"),
                                         panel(3, PanelKind::Heatmap, "A")})})) {
    render::OsWindow main;
    main.is_main = main.has_title_bar = true;
    main.config.width = 1200;
    main.config.height = 800;
    window_registry_insert(app->windows, 10, 1, std::move(main));
  }
  void move_to(float x, float y) {
    WindowEvent ev;
    ev.kind = K::CursorMoved;
    ev.x = x;
    ev.y = y;
    window_event(*app, 10, ev);
  }
  void button(bool pressed, uint8_t b = 1) {
    WindowEvent ev;
    ev.kind = K::MouseInput;
    ev.pressed = pressed;
    ev.button = b;
    window_event(*app, 10, ev);
  }
  void click_at(float x, float y) {
    move_to(x, y);
    button(true);
  }
  void wheel(double y) {
    WindowEvent ev;
    ev.kind = K::Wheel;
    ev.wheel.y = y;
    window_event(*app, 10, ev);
  }
  render::OsWindow& os() { return app->windows.os_windows.at(10); }
  HeatmapPanelLayout heat() { return *heatmap_layout_for_panel(*app, app->heatmap_views, os(), 3, 10); }
  panels::heatmap::HeatmapView& view() { return app->heatmap_views[3]; }
  std::vector<float> ratios() {
    auto ws = app->handles.workspace->read();
    return ws->windows[0].dock.as_split()->ratios;
  }
};

std::pair<float, float> centre(const render::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Recording doubles: each link writes its chain's letter and its place.
template <char C, size_t I>
bool record_link(App&, const PressContext&) {
  app::testing::trail().push_back(C + std::to_string(I));
  return false;
}
bool taking_link(App&, const PressContext&) {
  app::testing::trail().push_back("taken");
  return true;
}
template <char C, size_t... I>
void fill_recording(std::span<PressLink> chain, std::index_sequence<I...>) {
  ((I < chain.size() ? void(chain[I].run = record_link<C, I>) : void()), ...);
}

using ChainOf = std::span<PressLink> (*)(App&);
std::span<PressLink> menu_chain(App& a) { return a.menu_press_chain; }
std::span<PressLink> left_chain(App& a) { return a.press_chain; }
std::span<PressLink> right_chain(App& a) { return a.right_press_chain; }
std::span<PressLink> release_chain(App& a) { return a.release_chain; }

std::vector<std::string> recorded(char c, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(c + std::to_string(i));
  return out;
}

TEST(PressChain, FirstTrueWinsInEachChainAndEmptySlotsPassItOn) {
  // The left press runs the menus, then the press chain; nothing after the taking link runs,
  // in its own chain or a later one.
  struct Case {
    const char* chain;
    ChainOf links;
    uint8_t button;
    bool pressed;
    size_t taken;
    std::vector<std::string> before;
  };
  std::vector<std::string> menus_then_press = recorded('m', kMenuPressLinks);
  for (auto& r : recorded('p', 19)) menus_then_press.push_back(r);
  const Case cases[] = {
      {"menu", menu_chain, 1, true, 2, recorded('m', 2)},
      {"press", left_chain, 1, true, 19, menus_then_press},
      {"right", right_chain, 3, true, 1, recorded('r', 1)},
      {"release", release_chain, 1, false, 8, recorded('u', 8)},
  };
  constexpr auto all = std::make_index_sequence<kPressLinks>{};
  for (const Case& c : cases) {
    Pointer f;
    fill_recording<'m'>(f.app->menu_press_chain, all);
    fill_recording<'p'>(f.app->press_chain, all);
    fill_recording<'r'>(f.app->right_press_chain, all);
    fill_recording<'u'>(f.app->release_chain, all);
    c.links(*f.app)[c.taken].run = taking_link;
    f.move_to(100, 300);
    auto& t = app::testing::trail();
    t.clear();
    f.button(c.pressed, c.button);
    std::vector<std::string> want = c.before;
    want.push_back("taken");
    EXPECT_EQ(t, want) << c.chain;
  }

  // With the real links a release ends the held button.
  Pointer f;
  f.click_at(100, 300);
  EXPECT_TRUE(f.app->left_button_down);
  f.button(false);
  EXPECT_FALSE(f.app->left_button_down);

  // The tables' order is the contract: the dialogs first, the panels, the chrome, the dividers;
  // the order bands before the popups close; the drags end in the order they can overlap.
  struct Named {
    std::span<const PressLink> chain;
    size_t at;
    std::string_view name;
  };
  const PressChain& press = default_press_chain();
  const RightPressChain& right = default_right_press_chain();
  const ReleaseChain& release = default_release_chain();
  const MenuPressChain& menus = default_menu_press_chain();
  const Named names[] = {
      {press, 0, "columns_add_click"},        {press, 11, "tab_list_click"},
      {press, 17, "panel_drag_press"},        {press, 20, "panel_header_press"},
      {press, 26, "heatmap_press"},           {press, 31, "mouse_title_bar_press"},
      {press, 32, "divider_press"},           {right, 0, "bubble_dom_order_bands"},
      {right, 1, "dom_order_bands"},          {right, 2, "close_popups_and_hover"},
      {right, 6, "chart_hit_region"},         {release, 0, "left_button_up"},
      {release, 1, "popup_open"},             {release, 4, "window_move_release"},
      {release, 5, "panel_drag_candidate"},   {release, 8, "heatmap_drag_end"},
      {release, 12, "divider_drag"},          {release, 13, "dock_drag"},
      {release, 14, "pending_label_click"},   {menus, 0, "first_run_tour"},
      {menus, 1, "context_menu"},             {menus, 2, "header_menu"},
      {menus, 4, "commit_text_edits"},        {menus, 5, "add_panel_popup"},
  };
  for (const Named& n : names) EXPECT_EQ(n.chain[n.at].name, n.name) << n.at;
}

TEST(PressChain, OpenPopupsTakeThePressBeforeAnyPanel) {
  Pointer f;
  f.app->context_menu = MenuPopup{10, {dock::menu_label_row(dock::MenuRowKind::Action, "row")}};
  f.click_at(100, 300);
  EXPECT_FALSE(f.app->context_menu);
  EXPECT_FALSE(f.app->divider_drag);
  // The more menu: a press below its rows closes it and reaches no panel.
  f.app->header_more_menu = App::HeaderMoreMenu{{{"Центрировать", 6}}, {100, 100, 150, 22}, {}, 10, 1};
  f.click_at(120, 130);
  EXPECT_FALSE(f.app->header_more_menu);
  // A right press closes every popup and finds the panel under it.
  f.app->context_menu = MenuPopup{10, {dock::menu_label_row(dock::MenuRowKind::Action, "row")}};
  f.app->panel_menu = std::pair{render::Rect{}, uint64_t{1}};
  f.move_to(900, 300);
  f.button(true, 3);
  EXPECT_FALSE(f.app->context_menu);
  EXPECT_FALSE(f.app->panel_menu);
}

TEST(PressChain, TickPlusStepsTheGroup) {
  Pointer f;
  korvid::testing::LogCapture logs;
  std::optional<dock::HeaderLayout> l;
  {
    std::vector<dock::HeaderEntry> entries;
    {
      auto ws = f.app->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, {0, 28, 1200, 748}, ws->windows[0].panels);
    }
    l = panel_header_geometry(*f.app, 10, entries.at(0));
  }
  ASSERT_TRUE(l && l->tick_stepper);
  auto [x, y] = centre((*l->tick_stepper)[2]);
  f.click_at(x, y);
  f.button(false);
  {
    auto ws = f.app->handles.workspace->read();
    EXPECT_EQ(ws->windows[0].panels.at(1).tick_group, 2u);
  }
  EXPECT_TRUE(logs.contains("panel 1: tick_group -> 2"));
}

TEST(PressChain, LabelClickOpensThePickerUnder4Px) {
  for (float moved : {3.0f, 4.0f}) {
    Pointer f;
    std::optional<dock::HeaderLayout> l;
    {
      std::vector<dock::HeaderEntry> entries;
      {
        auto ws = f.app->handles.workspace->read();
        entries = dock::dock_header_entries(ws->windows[0].dock, {0, 28, 1200, 748}, ws->windows[0].panels);
      }
      l = panel_header_geometry(*f.app, 10, entries.at(0));
    }
    ASSERT_TRUE(l);
    const float x = l->title_rect.x + 2, y = l->title_rect.y + l->title_rect.h / 2;
    f.click_at(x, y);
    ASSERT_TRUE(f.app->pending_header_click) << moved;
    f.move_to(x + moved, y);
    f.button(false);
    EXPECT_EQ(f.app->instrument_picker_room.open_panel.has_value(), moved < 4) << moved;
    EXPECT_FALSE(f.app->pending_header_click);
  }
}

TEST(HeatmapPointer, ChipPausesAndResumes) {
  Pointer f;
  auto [cx, cy] = centre(f.heat().chip);
  f.click_at(cx, cy);
  f.button(false);
  EXPECT_TRUE(f.view().paused);
  EXPECT_FALSE(f.view().live);
  f.view().scroll = 12;
  f.view().zoom = 3;
  f.click_at(cx, cy);
  f.button(false);
  EXPECT_FALSE(f.view().paused);
  EXPECT_TRUE(f.view().live);
  EXPECT_EQ(f.view().scroll, 0u);
  EXPECT_EQ(f.view().zoom, 1);
}

TEST(HeatmapPointer, PlotDragBrowsesAndFollowsLiveBackAtZero) {
  Pointer f;
  f.view().model.columns.resize(31);  // 30 column widths across the plot
  const HeatmapPanelLayout l = f.heat();
  auto [px, py] = centre(l.plot);
  f.click_at(px, py);
  ASSERT_TRUE(f.view().drag);
  const uint64_t ref = *f.view().drag->reference_at_press;
  f.move_to(px, py - 3);  // 3 px up: one step up
  EXPECT_EQ(f.view().reference, ref + 1);
  EXPECT_EQ(f.view().crosshair, std::nullopt);
  f.move_to(px + 2 * l.column_width, py);
  EXPECT_EQ(f.view().scroll, 2u);
  EXPECT_FALSE(f.view().live);
  f.move_to(px, py);  // back at the press: offset 0
  EXPECT_EQ(f.view().scroll, 0u);
  f.button(false);
  EXPECT_FALSE(f.view().drag);
  EXPECT_TRUE(f.view().live);

  // Released over another panel, the drag still ends.
  f.click_at(px, py);
  f.move_to(100, 300);
  f.button(false);
  EXPECT_FALSE(f.view().drag);

  // A second plot press within 400 ms returns to live without touching the pause.
  f.clock.advance(std::chrono::seconds(1));
  f.click_at(px, py);
  f.button(false);
  f.view().scroll = 9;
  f.view().live = false;
  f.clock.advance(std::chrono::milliseconds(399));
  f.click_at(px, py);
  f.button(false);
  EXPECT_TRUE(f.view().live);
  EXPECT_EQ(f.view().scroll, 0u);
  EXPECT_FALSE(f.view().drag);

  // Without a drag the crosshair follows the cursor over the plot only.
  f.move_to(px + 5, py + 5);
  EXPECT_EQ(f.view().crosshair, (std::pair{px + 5, py + 5}));
  f.move_to(100, 300);
  EXPECT_EQ(f.view().crosshair, std::nullopt);
}

TEST(HeatmapPointer, WheelZoomsWidthAndShiftWheelGroupAndZoom) {
  Pointer f;
  f.move_to(centre(f.heat().plot).first, centre(f.heat().plot).second);
  f.view().column_override = 100;
  f.wheel(1);  // away from the user: fewer columns
  EXPECT_EQ(f.view().column_override, 87u);
  f.view().column_override = 8;
  f.wheel(-1);
  EXPECT_EQ(f.view().column_override, 9u);
  f.wheel(-1);
  EXPECT_EQ(f.view().column_override, 10u);
  f.app->modifiers = kModShift;
  f.wheel(-1);  // group 1, zoom 1: the group grows
  EXPECT_EQ(f.view().group_override, 2u);
  f.view().group_override = 0;
  f.wheel(1);
  EXPECT_FLOAT_EQ(f.view().zoom, 1.15f);
}

TEST(Wheel, TapeStaysWithinItsBuiltRows) {
  Pointer f;
  f.app->panel_views.layouts[2].content = {404, 50, 392, 700};
  f.move_to(600, 300);
  f.wheel(-3);  // towards the user with no rows built: nothing to scroll to
  EXPECT_EQ(f.app->tape_views[2].scroll, 0);
  f.app->tape_views[2].scroll = 500;
  f.wheel(1);
  EXPECT_EQ(f.app->tape_views[2].scroll, 0);
}

// The cursor steps keep the popups' hovered row; a move that changes it redraws the window.
TEST(PopupHover, RowsFollowTheCursorAndBelowTheLastRowNothingIsLit) {
  Pointer f;
  f.app->context_menu = MenuPopup{10, {dock::menu_label_row(dock::MenuRowKind::Action, "Копировать"), dock::menu_label_row(dock::MenuRowKind::Action, "Вставить"), dock::menu_label_row(dock::MenuRowKind::Action, "Удалить")}};
  f.app->context_menu->placed = render::Rect{100, 200, 160, 66};
  struct Step {
    float x, y;
    input::MenuHover want;
    bool redraw;
  } steps[] = {
      {110, 205, {1, 0, false, 0}, true},
      {150, 220, {1, 0, false, 0}, false},  // the same row
      {110, 265.5f, {1, 2, false, 2}, true},  // the last row's bottom pixel
      {110, 266, {0, 2, false, 2}, true},     // below the last row: nothing lit, the row kept
      {110, 300, {0, 2, false, 2}, false},
      {99, 230, {0, 2, false, 2}, false},     // left of the menu
      {100, 230, {1, 1, false, 1}, true},     // its left edge is in
  };
  for (const Step& st : steps) {
    f.os().cursor[0] = st.x;
    f.os().cursor[1] = st.y;
    f.app->redraw_requests.clear();
    popup_menus_hover_step(*f.app, f.os(), 10);
    EXPECT_EQ(f.app->context_menu->hover, st.want) << st.x << "," << st.y;
    EXPECT_EQ(f.app->redraw_requests.count(10) == 1, st.redraw) << st.x << "," << st.y;
  }
  // A menu shown in another window keeps its hover.
  f.app->context_menu->os_window = 77;
  f.os().cursor[1] = 205;
  popup_menus_hover_step(*f.app, f.os(), 10);
  EXPECT_EQ(f.app->context_menu->hover.row, 1u);
}

TEST(PopupHover, TheWindowMenuFollowsTheCursorAndItsRowsMapToKinds) {
  Pointer f;
  ASSERT_TRUE(window_entry_index(*f.app));
  f.app->window_menu_open = true;
  const render::Rect frame = window_menu_frame_rect(*f.app);
  f.app->redraw_requests.clear();
  f.move_to(frame.x + 10, frame.y + 22 * 3 + 5);
  EXPECT_EQ(f.app->redraw_requests.count(10), 1u);  // the list lights the row under the pointer as it draws
  EXPECT_EQ(window_menu_row(*f.app, frame.x + 10, frame.y + 22 * 3 + 5), 3);
  EXPECT_EQ(window_menu_row(*f.app, frame.x + 10, frame.y + frame.h - 0.1f), 10);
  EXPECT_FALSE(window_menu_row(*f.app, frame.x + 10, frame.y + frame.h));
}

TEST(Drags, DividerMovesTheRatioAndTheReleaseSaves) {
  Pointer f;
  // The divider between the DOM and the tape sits about a third across.
  const float gap = 1200.0f / 3;
  f.click_at(gap, 400);
  ASSERT_TRUE(f.app->divider_drag);
  f.move_to(240, 400);
  EXPECT_EQ(f.app->cursor_icon, input::CursorIcon::Grabbing);
  const auto r = f.ratios();
  EXPECT_NEAR(r.at(0), 0.2f, 0.01f);
  EXPECT_EQ(Fixture::saves(), 0);  // nothing saved while dragging
  f.button(false);
  EXPECT_FALSE(f.app->divider_drag);
  EXPECT_EQ(Fixture::saves(), 1);
  // Far past the split's end the ratio stops at 5 %.
  f.click_at(240, 400);
  f.move_to(-500, 400);
  EXPECT_NEAR(f.ratios().at(0), 0.05f, 0.01f);
  f.button(false);
}

TEST(Drags, CtrlPressBecomesADockDragAt4Px) {
  Pointer f;
  f.app->modifiers = kModControl;
  f.click_at(100, 300);
  ASSERT_TRUE(f.app->panel_views.pending_drag);
  EXPECT_EQ(f.app->panel_views.pending_drag->panel_id, 1u);
  f.move_to(103, 300);
  EXPECT_TRUE(f.app->panel_views.pending_drag);
  EXPECT_FALSE(f.app->panel_views.drag.active());
  f.move_to(104, 300);
  EXPECT_FALSE(f.app->panel_views.pending_drag);
  EXPECT_TRUE(f.app->panel_views.drag.active());
  EXPECT_EQ(f.app->panel_views.drag.panel_id, 1u);
  f.button(false);
  EXPECT_FALSE(f.app->panel_views.drag.active());

  // Without the binding's modifier, or with drag_panel bound to a key, the body is not grabbed.
  f.app->modifiers = 0;
  f.click_at(100, 300);
  EXPECT_FALSE(f.app->panel_views.pending_drag);
  f.button(false);
  {
    auto s = f.app->handles.settings->write();
    ASSERT_TRUE(settings::hotkey_binding_set(s->hotkeys, settings::HotkeyAction::DragPanel,
                                             *settings::parse_hotkey("Ctrl+D")));
  }
  f.app->modifiers = kModControl;
  EXPECT_FALSE(drag_panel_modifier_down(*f.app));
  EXPECT_TRUE(dock_merge_modifier_down(*f.app) == false);
}

TEST(CursorIcon, EdgesDividersAndTheDragBinding) {
  Pointer f;
  f.move_to(4.9f, 300);
  EXPECT_EQ(f.app->cursor_icon, input::CursorIcon::EwResize);
  f.move_to(5, 300);
  EXPECT_EQ(f.app->cursor_icon, input::CursorIcon::Default);
  f.move_to(1200.0f / 3, 400);
  EXPECT_EQ(f.app->cursor_icon, input::CursorIcon::EwResize);
  f.app->modifiers = kModControl;
  f.move_to(100, 300);
  EXPECT_EQ(f.app->cursor_icon, input::CursorIcon::Grab);
}



TEST(ClickTiming, LeavingTheWindow) {
  Pointer f;
  auto [px, py] = centre(f.heat().plot);
  f.move_to(px, py);
  ASSERT_TRUE(f.view().crosshair);
  WindowEvent left;
  left.kind = K::CursorLeft;
  window_event(*f.app, 10, left);
  EXPECT_FALSE(f.view().crosshair);
  EXPECT_FALSE(panel_is_chart(*f.app, 3));
}

// ---- context menus and the form paste ----

struct FakeClipboard : input::Clipboard {
  std::optional<std::string> text;
  bool refuse = false;
  std::optional<std::string> read_text() override { return text; }
  bool copy_text(std::string_view t) override {
    if (refuse) return false;
    text = std::string(t);
    return true;
  }
};

TEST(ContextMenu, ChartCopyTypeAndMismatchedRows) {
  Fixture f(workspace_of({window_of({panel(5, PanelKind::Chart, "BTCUSDT")})}));
  auto clip = std::make_shared<FakeClipboard>();
  f.app->clipboard = clip;
  {
    auto ws = f.app->handles.workspace->write();
    auto eff = model::effective_chart_settings(ws->windows[0].panels.at(5), settings::settings_default());
    eff.chart.interval_sec = 86400;
    ws->windows[0].panels.at(5).chart_settings = eff;
  }
  ContextMenuTarget chart;
  chart.point = panels::chart::ChartMenuHit{1, 3, 101.5, 1700000000};
  ContextMenuAction copy{ContextMenuAction::Kind::Chart, 6, 0, false, 0};
  context_menu_click(*f.app, 10, 5, chart, copy);
  ASSERT_TRUE(clip->text);
  EXPECT_EQ(*clip->text, "BTCUSDT 1Д 2023-11-14 22:13:20 101.50");

  korvid::testing::LogCapture logs;
  clip->refuse = true;
  context_menu_click(*f.app, 10, 5, chart, copy);
  EXPECT_TRUE(logs.contains("clipboard: copy failed"));

  // A notes-page row never acts on a chart.
  ContextMenuAction page{ContextMenuAction::Kind::NotesPage, 9, 2, true, 0};
  context_menu_click(*f.app, 10, 5, chart, page);
  // The chart type goes into the panel's own settings and is saved.
  ContextMenuAction line{ContextMenuAction::Kind::Chart, 9, 2, false, 0};
  context_menu_click(*f.app, 10, 5, chart, line);
  {
    auto ws = f.app->handles.workspace->read();
    ASSERT_TRUE(ws->windows[0].panels.at(5).chart_settings);
    EXPECT_EQ(ws->windows[0].panels.at(5).chart_settings->chart.chart_type, settings::ChartType::Line);
    EXPECT_EQ(ws->windows[0].panels.at(5).chart_settings->chart.interval_sec, 86400u);
  }
  EXPECT_EQ(Fixture::saves(), 1);
}

TEST(ContextMenu, ScreenerRowOpensAPanelWithItsConnection) {
  settings::Settings s = settings::settings_default();
  settings::ConnectionSettings b;
  b.id = 7;
  b.kind = settings::ConnectionKind::Binance;
  b.market = settings::ConnectionMarket::Futures;
  s.connection.items.push_back(b);
  EXPECT_EQ(binance_connection_for_source(s, core::MarketSource::BinanceFutures), (settings::AccountRef{7, 1}));
  EXPECT_EQ(binance_connection_for_source(s, core::MarketSource::BinanceSpot), std::nullopt);
  EXPECT_EQ(binance_connection_for_source(s, core::MarketSource::Quik), std::nullopt);

  Fixture f(workspace_of({window_of({panel(5, PanelKind::Screener)})}), s);
  korvid::testing::LogCapture logs;
  ContextMenuTarget row;
  row.kind = ContextMenuTarget::Kind::ScreenerRow;
  row.instrument = "ETHUSDT";
  row.source = core::MarketSource::BinanceFutures;
  context_menu_click(*f.app, 10, 5, row, {ContextMenuAction::Kind::Screener, 0, 0, false, 0});
  EXPECT_TRUE(logs.contains("screener: opening Dom for ETHUSDT (BinanceFutures)"));
  auto ws = f.app->handles.workspace->read();
  bool found = false;
  for (const auto& w : ws->windows) {
    for (const auto& [id, p] : w.panels) found = found || (p.kind == PanelKind::Dom && p.symbol == "ETHUSDT");
  }
  EXPECT_TRUE(found);
}

// A paste lands whole in the focused field, less its control characters, or not at all, and a
// refusal says why.
TEST(FormPaste, WholeOrRefusedWithTheFieldsMessage) {
  struct Case {
    uint8_t field;
    const char* before;
    const char* clip;
    const char* after;
    bool status;  // a refusal message is shown
  } cases[] = {
      {model::kFieldName, "", "  Мой сервер\n", "Мой сервер", false},
      {model::kFieldName, "", "Мой\r\nсервер", "Мойсервер", false},  // control characters inside go
      {model::kFieldKey, "", "AbC123xyz\n", "AbC123xyz", false},
      {model::kFieldKey, "", "ab\r\ncd", "abcd", false},
      {model::kFieldSecret, "", "ab\tcd\n", "abcd", false},
      {model::kFieldKey, "", "AbC 123", "", true},
      {model::kFieldDepth, "20", "1e3", "20", true},
      {model::kFieldDepth, "", "500", "500", false},
      {model::kFieldName, "", "", "", true},
  };
  for (const auto& c : cases) {
    auto form = model::connection_form_new(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    form.focused = c.field;
    form.field(static_cast<model::FormField>(c.field)).text = c.before;
    EXPECT_TRUE(model::connection_form_paste(form, c.clip));
    EXPECT_EQ(form.field(static_cast<model::FormField>(c.field)).text, c.after) << c.clip;
    EXPECT_EQ(form.status.has_value(), c.status) << c.clip;
  }
  auto form = model::connection_form_new(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
  form.focused = model::kFormFieldCount;
  EXPECT_FALSE(model::connection_form_paste(form, "x"));
}

}  // namespace
}  // namespace korvid::ui::app
