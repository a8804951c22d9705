#include "korvid/ui/app/frame/dock_frame.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "ui/app/fixture.h"
#include "ui/app/frame_scene.h"
#include "korvid/adapters/commands.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/dock/split_gaps.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using testing::panel;

template <class Handle>
void poison(Handle& h) {
  try {
    auto w = h->write();
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
}

using testing::FrameScene;

model::WindowState two_panels() {
  return testing::window_of({panel(1, PanelKind::Dom, "BTCUSDT"), panel(2, PanelKind::Tape, "BTCUSDT")});
}

TEST(DockFrame, DrawsFramesBodiesHeadersAndGaps) {
  FrameScene s(two_panels());
  EXPECT_FALSE(s.frame());
  ASSERT_TRUE(s.f.app->frame_text);
  // Dock area (0, 28, 1000, 548): two leaves of 498 with a gap at x 498.
  const render::TextRun* title = s.run("DOM BTCUSDT");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 6);
  const render::TextRun* body = s.run("загрузка данных…");  // the DOM body: no market yet
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->color, s.f.app->ui_metrics.text_muted);
  // Centred in the content below the header (0, 50, 498, 526), unclipped.
  EXPECT_FLOAT_EQ(body->y, 50 + 526 / 2.0f - s.f.app->ui_metrics.font_size_normal / 2);
  EXPECT_FLOAT_EQ(body->x, (498 - render::text_width_cached(*s.f.app->frame_text, body->text, body->size)) / 2);
  EXPECT_FALSE(body->clip);
  const auto& rects = s.f.app->frame_draw_list.rects;
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.back().pos[0], 498);  // the split gap comes after frames and headers
  EXPECT_EQ(rects.back().size[0], 4);
  EXPECT_TRUE(s.overlay.rects.empty());
}

TEST(DockFrame, AreaOfTheWindow) {
  DockFrameWindow w;
  w.physical_width = 2000;
  w.physical_height = 1200;
  w.scale = 2;
  w.is_main = true;
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 28, 1000, 548}));
  w.physical_height = 80;  // 40 logical px high
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 28, 1000, 1}));
  w.is_main = false;
  w.scale = 0;  // read again
  w.reread = [] { return std::array<float, 3>{800, 600, 1}; };
  EXPECT_EQ(dock_frame_area(w), (render::Rect{0, 0, 800, 600}));
}

TEST(DockFrame, EachPoisonedLockEndsOrDegradesWithTheLentStateBack) {
  enum Which { Settings, Workspace, Market, Rows };
  for (Which which : {Settings, Workspace, Market, Rows}) {
    FrameScene s(two_panels());
    render::TextContext* text = s.f.app->frame_text.get();
    s.f.app->frame_draw_list.rects.push_back(render::make_rect_instance(1, 2, 3, 4, {}));
    if (which == Settings) poison(s.f.app->handles.settings);
    if (which == Workspace) poison(s.f.app->handles.workspace);
    if (which == Market) poison(s.f.app->handles.market_store);
    if (which == Rows) poison(s.f.app->handles.instrument_rows);
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.f.app->frame_text.get(), text) << which;
    ASSERT_FALSE(s.f.app->frame_draw_list.rects.empty()) << which;
    EXPECT_EQ(s.f.app->frame_draw_list.rects[0].pos[0], 1) << which;  // the same list came back
    // The settings fall back to the defaults and still draw; the others draw nothing.
    EXPECT_EQ(s.f.app->frame_draw_list.rects.size() > 1, which == Settings) << which;
  }
}

// Each window's frame asks once whether a market moved since that window's last frame: an
// update shows in every window, a frame without one reads false, a new market counts.
TEST(DockFrame, MarketChangesPerWindow) {
  FrameScene s(two_panels());
  App& app = *s.f.app;
  constexpr uint64_t kOther = 101;
  const auto bump = [&](const char* symbol) {
    auto w = app.handles.market_store->write();
    ++core::market_store_entry(*w, core::MarketSource::BinanceFutures, symbol, "").revision;
  };
  bump("BTCUSDT");
  s.frame();                                       // the frame asks for its window
  EXPECT_FALSE(market_store_has_changes(app, FrameScene::kOs));  // nothing since
  EXPECT_TRUE(market_store_has_changes(app, kOther));             // the other window has not drawn it
  EXPECT_FALSE(market_store_has_changes(app, kOther));
  bump("BTCUSDT");
  EXPECT_TRUE(market_store_has_changes(app, FrameScene::kOs));
  EXPECT_TRUE(market_store_has_changes(app, kOther));
  bump("ETHUSDT");  // a new market
  EXPECT_TRUE(market_store_has_changes(app, FrameScene::kOs));
  EXPECT_FALSE(market_store_has_changes(app, FrameScene::kOs));
  {
    auto w = app.handles.market_store->write();
    w->markets.clear();
  }
  EXPECT_TRUE(market_store_has_changes(app, FrameScene::kOs));  // gone
  bump("BTCUSDT");
  poison(app.handles.market_store);
  EXPECT_FALSE(market_store_has_changes(app, FrameScene::kOs));
}

// The connections window reads which sources are live only in a frame in which some market
// moved: a frame without a move keeps the last answer, the next move brings the new one.
TEST(DockFrame, ConnectionsWindowReadsLiveSourcesOnlyWhenAMarketMoved) {
  FrameScene s(testing::window_of({panel(1, PanelKind::Connections)}));
  App& app = *s.f.app;
  const uint64_t id = app.handles.settings->read()->connection.items.at(0).id;  // the QUIK entry
  app.handles.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
  app.handles.connection_status->begin(id, 1);
  app.handles.connection_status->set(id, 1, adapters::StatusConnected{"QUIK"});
  app.connections_room.state = dialogs::connections::ConnectionsWindowState{1, {}, {}, {}, 0};
  app.connections_room.open_panel = 1;
  const auto set_live = [&](bool live, bool moved) {
    auto w = app.handles.market_store->write();
    core::MarketState& m = core::market_store_entry(*w, core::MarketSource::Quik, "SBER", "");
    m.live = live;
    if (moved) ++m.revision;
  };
  const auto shown = [&](std::string_view text) {
    app.frame_text->queues.main.clear();
    s.frame();
    return s.run(text) != nullptr;
  };
  set_live(true, true);
  EXPECT_TRUE(shown("Подключено"));
  set_live(false, false);  // no move the frame can see: the kept answer stands
  EXPECT_TRUE(shown("Подключено"));
  set_live(false, true);
  EXPECT_TRUE(shown("Ожидание"));
  EXPECT_TRUE(shown("Ожидание"));
}

TEST(DockFrame, TooltipOnlyWithTheOptionAPointerAndNoPopup) {
  struct Case {
    bool option, pointer, popup, drawn;
  } cases[] = {{true, true, false, true}, {false, true, false, false}, {true, false, false, false},
               {true, true, true, false}};
  for (const Case& c : cases) {
    FrameScene s(two_panels());
    s.f.app->handles.settings->write()->interface.tooltips = c.option;
    if (c.pointer) s.f.app->hovered_window = FrameScene::kOs;
    if (c.popup) s.f.app->panel_menu = std::pair{render::Rect{0, 0, 10, 10}, uint64_t{1}};
    s.win.cursor[0] = 498 - 11;  // the first panel's close button
    s.win.cursor[1] = 28 + 11;
    s.frame();
    EXPECT_EQ(s.overlay.rects.size() == 5u, c.drawn) << c.option << c.pointer << c.popup;
  }
}

TEST(DockFrame, APopupUnderThePointerTakesTheHover) {
  FrameScene s(two_panels());
  s.f.app->hovered_window = FrameScene::kOs;
  s.f.app->panel_views.hovered_panel[FrameScene::kOs] = 2;
  s.f.app->panel_views.runtime[2].hover_marks[0] = 1;
  s.f.app->panel_menu = std::pair{render::Rect{400, 28, 22, 22}, uint64_t{1}};  // menu x 222..422, y 52..
  s.win.cursor[0] = 300;
  s.win.cursor[1] = 60;
  s.frame();
  EXPECT_FALSE(s.f.app->panel_views.hovered_panel.count(FrameScene::kOs));
  EXPECT_EQ(s.f.app->panel_views.runtime[2].hover_marks[0], 0);
  // Outside the menu the hover stays.
  s.f.app->panel_views.hovered_panel[FrameScene::kOs] = 2;
  s.win.cursor[0] = 700;
  s.frame();
  EXPECT_TRUE(s.f.app->panel_views.hovered_panel.count(FrameScene::kOs));
}

TEST(DockFrame, TabListNeedsTwoTabs) {
  model::WindowState w = two_panels();
  FrameScene lone(w);
  lone.f.app->panel_views.panel_list_open = 1;
  lone.frame();
  EXPECT_TRUE(lone.overlay.rects.empty());

  w.dock = model::DockNode::tabs({1, 2}, 0);
  FrameScene set(w);
  set.f.app->panel_views.panel_list_open = 1;
  set.frame();
  EXPECT_FALSE(set.overlay.rects.empty());
  EXPECT_EQ(set.overlay.rects[0].pos[1], 28 + 22);  // just under the header
}

TEST(DockFrame, DropZonesOnlyInTheTargetWindow) {
  for (uint64_t window : {1u, 2u}) {
    FrameScene s(two_panels());
    PanelDragState& d = s.f.app->panel_views.drag;
    d.phase = 1;
    d.panel_id = 2;
    d.source_window = 1;
    d.preview_rect = {0, 50, 498, 526};
    d.preview_window = window;
    d.preview_zone = 1;
    s.frame();
    const auto& rects = s.f.app->frame_draw_list.rects;
    const bool overlay_drawn = rects.back().shape[0] == float(render::ShapeMode::RoundedBox);
    EXPECT_EQ(overlay_drawn, window == 1) << window;
  }
}


// ---- view state the frame keeps up ----

TEST(DockFrame, SettingsScrollEasesAndAsksForFrames) {
  model::WindowState w = testing::window_of({panel(1, PanelKind::PanelSettings), panel(2, PanelKind::Tape)});
  FrameScene s(std::move(w));
  DialogState& d = s.f.app->settings_windows[1];
  d.scroll_target = 100;
  EXPECT_TRUE(s.frame());
  EXPECT_FLOAT_EQ(d.scroll_current, 30);
  d.scroll_current = 99.6f;
  EXPECT_TRUE(s.frame());
  EXPECT_EQ(d.scroll_current, 100);
  EXPECT_FALSE(s.frame());
  // An editor of a panel in another window is not this window's business.
  s.f.app->settings_windows.clear();
  s.f.app->settings_windows[9].scroll_target = 50;
  EXPECT_FALSE(s.frame());
  EXPECT_EQ(s.f.app->settings_windows[9].scroll_current, 0);
}

TEST(DockFrame, ALiveHeatmapAsksForFrames) {
  FrameScene s(testing::window_of({panel(1, PanelKind::Heatmap, "BTCUSDT")}));
  EXPECT_FALSE(s.frame());
  s.f.app->frame_text.reset();  // no bodies: the view stays as set here
  panels::heatmap::HeatmapView& v = s.f.app->heatmap_views[1];
  v.initialised = true;
  EXPECT_FALSE(s.frame());    // no time window yet
  v.model.window_end = 1000;  // its columns run up to now
  EXPECT_TRUE(s.frame());
  v.paused = true;
  EXPECT_FALSE(s.frame());
}

// The frame's hover rows: the DOM under the pointer lights its row; popups, gestures, other
// kinds and hidden tabs light none.
TEST(DomLadder, HoverRowsOfTheFrame) {
  model::WindowState w = testing::window_of({panel(1, PanelKind::Dom, "BTCUSDT"), panel(2, PanelKind::Tape)});
  model::panel_map_insert(w.panels, w.panel_id_hint, panel(3, PanelKind::Dom, "ETHUSDT"));
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                  {model::DockNode::leaf(1), model::DockNode::tabs({2, 3}, 0)});
  FrameScene s(std::move(w));
  s.f.app->hovered_window = FrameScene::kOs;
  auto& hover = s.f.app->panel_views.row_hover;
  auto lit = [&](uint64_t id) -> std::optional<uint64_t> {
    if (!hover.count(id)) return std::nullopt;
    EXPECT_EQ(hover[id].size(), 200u);
    for (const auto& [row, h] : hover[id])
      if (h.target == 1) return row;
    return std::nullopt;
  };
  hover[3][5] = dock::RowHover{{}, 1};  // the hidden tab's old row
  s.win.cursor[0] = 100;
  s.win.cursor[1] = 300;
  s.frame();
  ASSERT_TRUE(lit(1));
  EXPECT_FALSE(lit(2));
  ASSERT_TRUE(hover.count(2));  // set, with none, like every visible panel
  EXPECT_FALSE(lit(3));
  ASSERT_TRUE(hover.count(3));

  s.f.app->panel_views.divider_drag = std::vector<size_t>{};
  s.frame();
  EXPECT_FALSE(lit(1));
  s.f.app->panel_views.divider_drag.reset();
  s.f.app->panel_menu = std::pair{render::Rect{200, 270, 22, 22}, uint64_t{1}};  // (22, 294, ...): over the pointer
  s.frame();
  EXPECT_FALSE(lit(1));
}

// A quiet market draws no frames of its own: while a row's hover fades in or out the frame asks
// for the next one, or the row stays lit after the pointer has left the ladder.
TEST(DomLadder, AFadingRowHoverAsksForTheNextFrame) {
  FrameScene s(testing::window_of({panel(1, PanelKind::Dom, "BTCUSDT")}));
  s.f.app->hovered_window = FrameScene::kOs;
  s.f.clock.advance(std::chrono::seconds(10));
  s.win.cursor[0] = 100;
  s.win.cursor[1] = 300;
  s.frame();
  EXPECT_TRUE(s.f.app->dock_follow_up.soon) << "fading in";
  s.f.clock.advance(std::chrono::milliseconds(200));
  s.frame();
  EXPECT_FALSE(s.f.app->dock_follow_up.soon) << "lit";
  s.win.cursor[0] = s.win.cursor[1] = -1;  // the pointer left the window
  s.frame();
  EXPECT_TRUE(s.f.app->dock_follow_up.soon) << "fading out";
  s.f.clock.advance(std::chrono::milliseconds(100));
  s.frame();
  EXPECT_TRUE(s.f.app->dock_follow_up.soon) << "still fading out";
  s.f.clock.advance(std::chrono::milliseconds(100));
  s.frame();
  EXPECT_FALSE(s.f.app->dock_follow_up.soon) << "out";
}

TEST(DockFrame, NotesBodyLayout) {
  // 1000 wide, no side list: 988 * 13 / 308 = 41.7, capped at 26.
  NotesBodyLayout wide = notes_body_layout({0, 28, 1000, 500}, false, 13, 1, false);
  EXPECT_EQ(wide.content, (render::Rect{0, 50, 1000, 478}));
  EXPECT_FLOAT_EQ(wide.editor_font, 26);
  // 300 wide with the side list: side 126, editor 173, font at its floor.
  NotesBodyLayout narrow = notes_body_layout({0, 28, 300, 500}, true, 13, 1, true);
  EXPECT_FLOAT_EQ(narrow.side_width, 126);
  EXPECT_FLOAT_EQ(narrow.editor_width, 173);
  EXPECT_FLOAT_EQ(narrow.editor_font, 9);
  EXPECT_EQ(narrow.content.y, 28);
  // A scale that is no number counts as 1; a font of infinity as 13.
  EXPECT_FLOAT_EQ(notes_body_layout({0, 0, 628, 500}, false, 13, std::nanf(""), false).editor_font, 26);
  EXPECT_FLOAT_EQ(notes_body_layout({0, 0, 628, 500}, false, INFINITY, 0.5f, false).editor_font, 13);

  FrameScene s(testing::window_of({panel(1, PanelKind::Notes), panel(2, PanelKind::Tape)}));
  s.frame();
  ASSERT_TRUE(s.f.app->notes_room.layouts.count(1));
  EXPECT_EQ(s.f.app->notes_room.layouts[1].content, (render::Rect{0, 50, 498, 526}));
}

// ---- popups over the panels ----

TEST(DockOverlays, EveryOpenPopupInKindOrder) {
  FrameScene s(two_panels());
  App& app = *s.f.app;
  app.window_menu_open = true;  // the window-type list
  app.header_more_menu = App::HeaderMoreMenu{{}, {500, 50, 160, 44}, {}, FrameScene::kOs, 1};
  app.context_menu = MenuPopup{FrameScene::kOs, {dock::menu_label_row(dock::MenuRowKind::Action, "a"), dock::menu_label_row(dock::MenuRowKind::Action, "b")}};
  app.first_run_room.tour_window = FrameScene::kOs;
  app.notice = TimedNotice{UINT64_MAX, "dump", {"x"}, {}};
  OverlayWindow win;
  win.w = 1000;
  win.h = 600;
  win.is_main = true;
  win.has_title_bar = true;
  win.veil = render::dock_area_rect(1000, 600, true, true);
  win.focused = false;
  win.cursor[0] = 300;
  win.cursor[1] = 60;
  std::vector<OverlayRect> got;
  {
    auto ws = app.handles.workspace->read();
    got = pointer_overlay_rects(app, app, app, app, app, *ws, FrameScene::kOs, win, {});
  }
  std::vector<OverlayKind> kinds;
  for (const auto& o : got) kinds.push_back(o.kind);
  using K = OverlayKind;
  EXPECT_EQ(kinds, (std::vector{K::WindowTypeList, K::HeaderMenu, K::ContextMenu, K::FirstRunTour, K::InactiveDim,
                                K::ModelDump}));
  EXPECT_EQ(got[0].rect, (render::Rect{92 + 72, 27, 120, 242}));  // "Window" is the second entry
  EXPECT_EQ(got[1].rect, (render::Rect{500, 50, 160, 44}));
  EXPECT_EQ(got[2].rect, (render::Rect{300, 60, 160, 44}));
  EXPECT_EQ(got[3].rect, (render::Rect{0, 0, 1000, 600}));
  EXPECT_EQ(got[4].rect, (render::Rect{0, 28, 1000, 548}));
  // The later popup owns a point they share: the veil over the dock, the tour above it.
  ASSERT_NE(overlay_owner(got, 300, 60), nullptr);
  EXPECT_EQ(overlay_owner(got, 300, 60)->kind, K::InactiveDim);
  ASSERT_NE(overlay_owner(got, 300, 10), nullptr);
  EXPECT_EQ(overlay_owner(got, 300, 10)->kind, K::FirstRunTour);
  EXPECT_EQ(overlay_owner({}, 300, 10), nullptr);
  EXPECT_EQ(overlay_kind_name(K::ContextSubmenu), "context-submenu");

  // Another window sees none of this window's menus, no tour, no notice; focused: no veil.
  win.is_main = false;
  win.focused = true;
  win.veil.reset();
  auto ws = app.handles.workspace->read();
  EXPECT_TRUE(pointer_overlay_rects(app, app, app, app, app, *ws, 777, win, {}).empty());
}

}  // namespace
}  // namespace korvid::ui::app
