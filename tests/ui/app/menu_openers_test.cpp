// Every menu the program opens, opened the way a user opens it (presses through the real event
// loop, or the opener a button press calls): each is as wide as the one width rule gives for
// its measured labels, lies inside its window with the 4-px margins, and every row of it can be
// pressed there, a 320 x 260 notes window included.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "gl_env.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/ui/panels/screener/layout.h"
#include "korvid/ui/panels/screener/state.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/text/text_context.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
namespace nt = panels::notes;
// Ids are unique across both windows because the notes layouts are looked up by panel id alone,
// without the window.
constexpr uint64_t kChart = 1, kNotes = 2, kScreener = 3, kSmallNotes = 4;

model::Workspace openers_workspace() {
  model::WindowState w;
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kChart, PanelKind::Chart, "BTCUSDT"));
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kNotes, PanelKind::Notes));
  model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kScreener, PanelKind::Screener));
  // One share for each leaf, in the same order, adding up to 1.
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.45f, 0.25f, 0.3f},
                                  {model::DockNode::leaf(kChart), model::DockNode::leaf(kNotes),
                                   model::DockNode::leaf(kScreener)});
  model::window_snapshot_dock(w);
  // The notes window as it opens by default: 320 x 260.
  model::WindowState small;
  model::panel_map_insert(small.panels, small.panel_id_hint, model::PanelState::make(kSmallNotes, PanelKind::Notes));
  small.dock = model::DockNode::leaf(kSmallNotes);
  small.child = true;
  small.geometry = model::WindowGeometry{700, 100, 320, 260};
  model::window_snapshot_dock(small);
  model::Workspace ws;
  ws.name = "menus";
  ws.add_window("Main", std::move(w));
  ws.add_window("Заметки", std::move(small));
  ws.active = 0;
  return ws;
}

class MenuPiece : public ::testing::Test {
 protected:
  // Without a GPU context the skip returns before `app` is made, and the test body does not run.
  // The fatal checks at the end stop a test whose windows were not both created.
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1400, 800, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"},
                                             chart_fixture::bar_market());
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(openers_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.instrument_rows = core::instrument_rows_new();
    // The screener needs catalog entries to have a row to press; its opener asserts that the list
    // is not empty.
    for (const char* sym : {"ETHUSDT", "BTCUSDT"}) {
      core::CatalogEntry e;
      e.symbol = sym;
      e.source = core::MarketSource::BinanceFutures;
      e.values[0] = 100;
      h.instrument_rows->write()->catalog.push_back(e);
    }
    h.instrument_index = core::instrument_expiries_new();
    app = app_new(0, std::move(h), tmp.path() / "config" / "ui.toml");
    // Settings changes made by menu choices go to this stub, which reports success and writes no
    // file.
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    // The workspace has just two windows, so whichever is not the main one is the small notes
    // window.
    for (const auto& [id, w] : app->windows.os_windows) (w.is_main ? main_os : small_os) = id;
    ASSERT_NE(main_os, 0u);
    ASSERT_NE(small_os, 0u);
    frame();
  }
  // Also runs after a skipped SetUp, when `app` is null. Otherwise the windows go while the App
  // and its GPU context still exist, and then no window is left current.
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  // Delivers the queued events first and draws afterwards, so the picture and the layouts read
  // next reflect them. Every window is drawn on each call, whether or not an event asked for it.
  void frame() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
    flush_pending_key(*app);
    for (auto& [id, w] : app->windows.os_windows) {
      app->force_frames.insert(id);
      redraw(*app, id);
    }
  }
  // Takes logical window coordinates and cuts them to whole pixels. The motion goes first so that
  // the pointer is already at the spot when the button goes down; all three events are handled in
  // the one frame at the end.
  void press(uint64_t os, float x, float y, uint8_t button = SDL_BUTTON_LEFT) {
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(os)};
    on.motion(int(x), int(y));
    on.button(int(x), int(y), true, button);
    on.button(int(x), int(y), false, button);
    frame();
  }
  render::OsWindow& os(uint64_t id) { return app->windows.os_windows.at(id); }
  // Works from the content rectangle of the stored layout, so a frame must have laid the panel
  // out: `at` throws for an unknown panel.
  nt::NotesBodyGeometry notes_geometry(uint64_t panel) {
    const render::Rect c = app->notes_room.layouts.at(panel).content;
    return nt::notes_body_geometry(c, nt::notes_page_font_px(c.w, false, 1.0f, app->ui_metrics), app->ui_metrics, false);
  }
  render::Rect notes_tool(uint64_t panel, nt::NotesTool kind) {
    for (const nt::PlacedToolButton& b : nt::notes_toolbar_buttons(notes_geometry(panel).toolbar))
      if (b.kind == kind) return b.rect;
    // The function returns a value, so a fatal ASSERT cannot be used here; the failure is recorded
    // and the caller gets an empty rectangle.
    ADD_FAILURE() << "no toolbar button " << static_cast<int>(kind);
    return {};
  }
  // The widest label of the open menu, submenus included, at the 13 px menus are drawn at.
  float widest(const std::vector<dock::MenuLabelRow>& rows) {
    // Goes down through the children and keeps the maximum: labels 40 and 90 px wide with a 120 px
    // one in a submenu give 120. A row without children adds 0, which ends the recursion.
    float w = 0;
    for (const dock::MenuLabelRow& r : rows) {
      w = std::max(w, render::text_width_cached(*app->text_layer(), r.label, dock::MenuMetrics{}.font_size));
      w = std::max(w, widest(r.children));
    }
    return w;
  }

  // Members are destroyed in reverse order, so the App goes before the directory that holds its
  // configuration path.
  korvid::testing::TempDir tmp;
  const render::GpuContext* gpu = nullptr;
  std::unique_ptr<App> app;
  // SDL gives no window the id 0, so 0 means not found.
  uint64_t main_os = 0, small_os = 0;
};

// The openers: the notes toolbar's font and size menus, the notes page menu, the screener row's
// menu, the chart's context and type menus.
TEST_F(MenuPiece, WidthOfEveryMenu) {
  struct Opener {
    const char* what;
    uint64_t os;
    std::function<void()> open;
    std::string first_choice;  // a row a press takes
  };
  // The button is located at the time of the press, not when the table of openers is built.
  const auto toolbar = [&](uint64_t os_id, uint64_t panel, nt::NotesTool kind) {
    const render::Rect b = notes_tool(panel, kind);
    press(os_id, b.x + b.w / 2, b.y + b.h / 2);
  };
  const auto plot = [&] {
    return panels::chart::chart_layout_for_panel(*app, app->chart_views, os(main_os), kChart, main_os)->layout.plot;
  };
  const std::vector<Opener> openers = {
      {"notes font menu", main_os, [&] { toolbar(main_os, kNotes, nt::NotesTool::Family); }, "Hack (моно)"},
      {"notes size menu", main_os, [&] { toolbar(main_os, kNotes, nt::NotesTool::Size); }, "8"},
      {"notes size menu, 320 x 260", small_os, [&] { toolbar(small_os, kSmallNotes, nt::NotesTool::Size); }, "32"},
      {"notes page menu",
       main_os,
       [&] {
         const render::Rect band = notes_geometry(kNotes).band;
         press(main_os, band.x + band.w / 2, band.y + band.h / 2, SDL_BUTTON_RIGHT);
       },
       "Переименовать"},
      {"screener row menu",
       main_os,
       [&] {
         const auto content = panel_rect_in_window(*app, os(main_os), main_os, kScreener);
         // A fatal check inside a lambda leaves only the lambda. The test itself then stops at the
         // loop's check for an open menu, since the loop clears the menu before each opener.
         ASSERT_TRUE(content);
         // Builds the view from the same state, catalog, favorites and rectangle the panel has, to
         // learn where its first row lies. The read guards are temporaries that end with this
         // statement, so the press below runs with no lock held by the test.
         const auto v = panels::screener::screener_build_view(
             panels::screener::screener_state_of(app->screener_room, kScreener), *app->handles.instrument_rows->read(),
             app->handles.settings->read()->screener.favorites, *content);
         ASSERT_FALSE(v.layout.rows.empty());
         const render::Rect r = v.layout.rows[0].second;
         press(main_os, r.x + r.w / 2, r.y + r.h / 2, SDL_BUTTON_RIGHT);
       },
       "Лента сделок"},
      {"chart context menu",
       main_os,
       [&] {
         const render::Rect p = plot();
         press(main_os, p.x + p.w / 2, p.y + p.h / 2, SDL_BUTTON_RIGHT);
       },
       ""},
      {"chart type menu",
       main_os,
       [&] {
         const render::Rect p = plot();
         // Called directly with a 40 x 20 anchor inside the plot. No press is involved, so the
         // frame has to be asked for separately.
         panels::chart::chart_type_menu_open(*app, app->chart_views, os(main_os), main_os, kChart, {p.x + 10, p.y + 10, 40, 20});
         frame();
       },
       "Бары"},
  };
  for (const Opener& o : openers) {
    SCOPED_TRACE(o.what);
    // An opener with no named choice leaves its menu open, and the next opener's press would then
    // meet that menu instead of the panel.
    app->context_menu.reset();
    frame();
    o.open();
    ASSERT_TRUE(app->context_menu);
    // A reference into the optional, valid only while the menu stays open; the check after each
    // title press stops the test before a closed menu could be read.
    const MenuPopup& cm = *app->context_menu;
    ASSERT_EQ(cm.os_window, o.os);
    const auto [lw, lh] = render::window_inner_size_logical(os(o.os));
    const render::Rect f = context_menu_frame_rect(cm, -1, -1);
    // Submenu labels count too, so a long label one level down widens the top menu, within what
    // the window's width allows.
    EXPECT_FLOAT_EQ(f.w, dock::menu_width_in_window(widest(cm.rows), lw));
    EXPECT_GE(f.x, 4.0f);
    EXPECT_GE(f.y, 4.0f);
    // For a window 320 x 260 the menu must end by x = 316 and y = 256; the 0.01 absorbs float
    // rounding.
    EXPECT_LE(f.x + f.w, lw - 4 + 0.01f);
    EXPECT_LE(f.y + f.h, lh - 4 + 0.01f) << "a row runs past the window's bottom";
    // Titles and separators are no choice; the named row is one, pressed where it is drawn.
    const auto rows = context_menu_rows(cm, -1, -1);
    for (size_t i = 0; i < cm.rows.size(); ++i) {
      if (cm.rows[i].kind != dock::MenuRowKind::Heading && cm.rows[i].kind != dock::MenuRowKind::Separator) continue;
      // Rectangles and rows share their indexes, so `rows[i]` is where `cm.rows[i]` is drawn.
      press(o.os, rows[i].x + 20, rows[i].y + rows[i].h / 2);
      ASSERT_TRUE(app->context_menu) << "a press on the title or separator closed the menu";
    }
    if (o.first_choice.empty()) continue;
    const auto at = std::find_if(cm.rows.begin(), cm.rows.end(), [&](const dock::MenuLabelRow& r) { return r.label == o.first_choice; });
    ASSERT_NE(at, cm.rows.end());
    // Copied before the press, because the menu it belongs to is expected to be gone afterwards.
    const render::Rect r = rows[static_cast<size_t>(at - cm.rows.begin())];
    press(o.os, r.x + 20, r.y + r.h / 2);
    // Titles and separators leave the menu open, so a closed menu tells that the press landed on a
    // choice.
    EXPECT_FALSE(app->context_menu) << "the press on \"" << o.first_choice << "\" ran nothing";
  }
}

}  // namespace
}  // namespace korvid::ui::app
