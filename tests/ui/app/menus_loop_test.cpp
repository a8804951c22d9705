// The menus, the title-bar entries and the order form through the real event loop: synthetic
// SDL events into the App's event handling, then the loop's own redraw and about-to-wait
// passes (exposures of new windows drawn while their event runs, as the program draws them),
// on a main window with a DOM and a trading panel of TEST on the demo connection.
#include <gtest/gtest.h>

#include <SDL.h>

#include "a11y_lookup.h"
#include "gl_env.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/routing/pointer_shared.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/ui/render/geometry.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/sdl_events.h"
#include "korvid/ui/dialogs/connections/room.h"
#include "korvid/ui/trade_entry/common.h"
#include "mem_clipboard.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace dialogs::order_confirm;
using namespace panels::trading;

using model::PanelKind;
constexpr uint64_t kDemo = 1, kDom = 1, kTrading = 2;

struct Options {
  bool trading_panel = true;
  settings::ConfirmMode confirm = settings::ConfirmMode::Always;
  settings::ClickTradesMode click = settings::ClickTradesMode::PlaceLimit;
  bool group_window = false;  // a child window "Группа" holding a trading panel and a DOM
  bool chart = false;         // a chart in the DOM's place
};
constexpr uint64_t kGroupTrading = 3, kGroupDom = 4;

settings::Settings loop_settings(const Options& o) {
  auto s = settings::settings_default();
  s.main_window = settings::MainWindowGeometry{0, 0, 1280, 800, false};
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  s.connection.items = {demo};
  s.connection.active = 0;
  s.trading.confirm = o.confirm;
  s.dom.click_trades = o.click;
  return s;
}

model::Workspace loop_workspace(const Options& o) {
  model::WindowState w;
  auto dom = model::PanelState::make(kDom, o.chart ? PanelKind::Chart : PanelKind::Dom, "TEST");
  dom.account = settings::AccountRef{kDemo, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(dom));
  if (o.trading_panel) {
    auto trading = model::PanelState::make(kTrading, PanelKind::Trading, "TEST");
    trading.account = settings::AccountRef{kDemo, 1};
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(trading));
    w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.55f, 0.45f},
                                    {model::DockNode::leaf(kDom), model::DockNode::leaf(kTrading)});
  } else {
    w.dock = model::DockNode::leaf(kDom);
  }
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "menus";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  if (o.group_window) {
    model::WindowState g;
    g.child = true;
    g.geometry = model::WindowGeometry{700, 100, 500, 500};
    for (auto [id, kind] : {std::pair{kGroupTrading, PanelKind::Trading}, {kGroupDom, PanelKind::Dom}}) {
      auto p = model::PanelState::make(id, kind, "TEST");
      p.account = settings::AccountRef{kDemo, 1};
      model::panel_map_insert(g.panels, g.panel_id_hint, std::move(p));
    }
    g.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                    {model::DockNode::leaf(kGroupTrading), model::DockNode::leaf(kGroupDom)});
    model::window_snapshot_dock(g);
    ws.add_window("Группа", std::move(g));
  }
  return ws;
}

core::MarketState loop_market() {
  core::MarketState m("TEST", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  for (int i = 0; i < 40; ++i) {
    m.partial_book.bids[core::price_key(99.99 - 0.01 * i)] = static_cast<uint32_t>(10 + i);
    m.partial_book.asks[core::price_key(100.00 + 0.01 * i)] = static_cast<uint32_t>(20 + i);
  }
  m.revision = 1;
  return m;
}

class MenusLoop : public ::testing::Test {
 protected:
  void start(const Options& o = {}) {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"}, loop_market());
    h.settings = make_shared_value<settings::Settings>(loop_settings(o));
    h.workspace = make_shared_value<model::Workspace>(loop_workspace(o));
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    h.instrument_rows = core::instrument_rows_new();
    {
      auto t = h.instrument_rows->write();
      t->classes.push_back("USDT-M");
      t->class_lists.push_back({"USDT-M", core::MarketSource::BinanceFutures, {}});
      for (const char* symbol : {"ETHUSDT", "SOLUSDT", "TEST"}) {
        core::CatalogEntry e;
        e.symbol = symbol;
        e.class_code = "USDT-M";
        e.source = core::MarketSource::BinanceFutures;
        e.values[0] = 100;
        t->class_lists[0].symbols.push_back(e.symbol);
        t->catalog.push_back(std::move(e));
      }
      ++t->rows_revision;
    }
    h.instrument_index = core::instrument_expiries_new();
    app = app_new(0, std::move(h), tmp.path() / "menus" / "config" / "ui.toml");
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    turns(4);
    for (const auto& [id, w] : app->windows.os_windows)
      if (w.is_main) main_os = id;
    ASSERT_NE(main_os, 0u);
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  // One turn of the program's loop: every queued event, then its redraw and about-to-wait passes.
  void turns(int n) {
    for (int i = 0; i < n; ++i) {
      korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
      flush_pending_key(*app);
      serve_redraws(*app);
      about_to_wait(*app);
      SDL_Delay(15);
    }
  }
  korvid::testing::SdlEvents on(uint64_t os) const { return korvid::testing::SdlEvents{static_cast<uint32_t>(os)}; }
  void click(uint64_t os, float x, float y) {
    on(os).motion(int(x), int(y));
    on(os).click(int(x), int(y));
    turns(2);
  }
  render::OsWindow& main() { return app->windows.os_windows.at(main_os); }
  model::DockRect leaf(uint64_t panel) {
    auto [lw, lh] = render::window_inner_size_logical(main());
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<model::DockLeafRect> leaves;
    auto ws = app->handles.workspace->read();
    model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
    for (const auto& l : leaves)
      if (l.panel_id == panel) return l.rect;
    return {};
  }
  std::optional<dock::HeaderLayout> header(uint64_t panel) {
    std::vector<dock::HeaderEntry> entries;
    {
      auto [lw, lh] = render::window_inner_size_logical(main());
      const render::Rect a = render::dock_area_rect(lw, lh, true, true);
      auto ws = app->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
    }
    for (const auto& e : entries)
      if (e.panel_id == panel) return panel_header_geometry(*app, main_os, e);
    return std::nullopt;
  }
  // A point on the DOM's ladder rows, under where the panel menu hangs.
  std::pair<float, float> dom_row_point() {
    const model::DockRect r = leaf(kDom);
    return {r.x + r.width - 100, r.y + 60};
  }
  // The pointer moved to (x, y) and a frame drawn: the boxes a menu lights under it (their
  // faint highlight, widened by the pixel each side it is drawn in from the row).
  std::vector<render::Rect> lit_rows_at(float x, float y) {
    on(main_os).motion(int(x), int(y));
    turns(1);
    app->force_frames.insert(main_os);
    redraw(*app, main_os);
    std::vector<render::Rect> lit;
    for (const render::RectInstance& r : app->shown_frames[main_os].overlay)
      if (r.color[3] == 10.0f / 255 && r.color[0] == 1) lit.push_back({r.pos[0] - 1, r.pos[1], r.size[0] + 2, r.size[1]});
    return lit;
  }
  void open_panel_menu() {
    auto h = header(kDom);
    ASSERT_TRUE(h && h->instrument_settings_rect);
    const render::Rect& g = *h->instrument_settings_rect;
    click(main_os, g.x + g.w / 2, g.y + g.h / 2);
    ASSERT_TRUE(app->panel_menu);
  }
  std::optional<PanelMenuShown> menu() {
    auto [lw, lh] = render::window_inner_size_logical(main());
    return panel_menu_shown(*app, *app, main_os, lw, lh);
  }
  size_t orders() const { return app->trading_ui.state->book.orders.all().size(); }
  std::optional<uint64_t> child_os() const {
    for (const auto& [id, w] : app->windows.os_windows)
      if (!w.is_main) return id;
    return std::nullopt;
  }
  // A press on the DOM's title opens the instrument picker: its window, none when it did not open.
  std::optional<uint64_t> open_picker_from_dom_title() {
    auto h = header(kDom);
    if (!h) return std::nullopt;
    click(main_os, h->title_rect.x + h->title_rect.w / 2, h->title_rect.y + h->title_rect.h / 2);
    turns(3);
    if (!app->instrument_picker_room.state) return std::nullopt;
    return child_os();
  }
  bool header_hidden(uint64_t panel) {
    auto ws = app->handles.workspace->read();
    return ws->windows[0].panels.at(panel).header_hidden;
  }
  // The centre of the main window's header entry of `kind` ("Connect" 0, "Window" 1, "Settings" 2).
  std::pair<float, float> header_entry(uint32_t kind) {
    const auto& items = app->status_bar.toolbar.items;
    for (size_t i = 0; i < items.size(); ++i) {
      const render::Rect cell = kit::main_toolbar_button_rect(i);
      if (items[i].id == kind) return {cell.x + cell.w / 2, cell.y + cell.h / 2};
    }
    return {-1, -1};
  }

  const render::GpuContext* gpu = nullptr;
  korvid::testing::TempDir tmp;  // what the App writes (journal, settings) stays in it
  std::unique_ptr<App> app;
  uint64_t main_os = 0;
};

// The form confirms once the loop has drawn it whole and presented it: a press on
// "Подтвердить" at its accessibility rectangle, and Enter on a second form.
TEST_F(MenusLoop, TheFormConfirmsByMouseAndEnterOnceShown) {
  start();
  if (!app) return;
  korvid::testing::LogCapture logs;
  auto market_button = [&] {
    // "▲ Маркет" of the trading panel: with confirmation on, the form opens.
    const model::DockRect r = leaf(kTrading);
    const render::Rect content{r.x, r.y + 22, r.width, r.height - 22};
    const auto snap = app_panel_trading_snapshot(*app, app->trading_ui, kTrading);
    const auto l = panels::trading::trading_panel_layout(content, panels::trading::trading_panel_metrics({}, content.w),
                                                         snap.order_count);
    const panels::trading::Rect& b = l->order_buttons[0][0];
    click(main_os, b.x + b.w / 2, b.y + b.h / 2);
  };
  market_button();
  ASSERT_TRUE(app->trading_ui.pending_order);
  turns(6);
  const auto form = child_os();
  ASSERT_TRUE(form);
  ASSERT_TRUE(trade_form_shown(*app, app->trading_ui, *form, nullptr));
  // The button where the accessibility tree of the form's window puts it.
  std::optional<std::array<double, 4>> button;
  for (const auto& n : app->a11y_surfaces[*form].nodes)
    if (n.label == "Подтвердить") button = n.bounds;
  ASSERT_TRUE(button);
  const double s = app->windows.os_windows.at(*form).scale_factor > 0 ? app->windows.os_windows.at(*form).scale_factor : 1;
  // Bounds run from corner to corner, in physical px.
  click(*form, float(((*button)[0] + (*button)[2]) / 2 / s), float(((*button)[1] + (*button)[3]) / 2 / s));
  EXPECT_FALSE(app->trading_ui.pending_order);
  EXPECT_EQ(orders(), 1u);

  SDL_Delay(450);  // a second press of the same control within 400 ms starts nothing
  market_button();
  ASSERT_TRUE(app->trading_ui.pending_order);
  turns(6);
  const auto second = child_os();
  ASSERT_TRUE(second);
  on(*second).key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
  on(*second).key_up(SDL_SCANCODE_RETURN, SDLK_RETURN);
  turns(2);
  EXPECT_FALSE(app->trading_ui.pending_order);
  EXPECT_EQ(orders(), 2u);
}

// Until the loop has presented the form, neither its button nor the replay confirms it.
TEST_F(MenusLoop, AFormNotYetShownTakesNoConfirm) {
  start();
  if (!app) return;
  const model::DockRect r = leaf(kTrading);
  const render::Rect content{r.x, r.y + 22, r.width, r.height - 22};
  const auto l = panels::trading::trading_panel_layout(content, panels::trading::trading_panel_metrics({}, content.w),
                                                       app_panel_trading_snapshot(*app, app->trading_ui, kTrading).order_count);
  const panels::trading::Rect& b = l->order_buttons[0][0];
  on(main_os).click(int(b.x + b.w / 2), int(b.y + b.h / 2));
  korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
  ASSERT_TRUE(app->trading_ui.pending_order);
  EXPECT_FALSE(app->trading_ui.drawn);
  EXPECT_TRUE(trade_form_a11y_action(*app, app->trading_ui, 0, 0, nullptr));
  EXPECT_TRUE(app->trading_ui.pending_order);
  EXPECT_EQ(orders(), 0u);
}

// While the panel menu is open every left press is the menu's: over the DOM with one-click
// trading on, none of them places an order, and each does what its row says.
TEST_F(MenusLoop, PressesOnAnOpenPanelMenuNeverReachTheLadder) {
  start({true, settings::ConfirmMode::OneClick, settings::ClickTradesMode::PlaceLimit});
  if (!app) return;
  // The control: with no menu open a press on that row trades.
  const auto [dx, dy] = dom_row_point();
  open_panel_menu();
  const render::Rect r = menu()->rect;
  ASSERT_TRUE(r.contains(dx, dy)) << "the test's ladder point lies under the menu";
  app->panel_menu.reset();
  click(main_os, dx, dy);
  ASSERT_EQ(orders(), 1u);

  struct Case {
    const char* what;
    float x, y;  // in the menu from its top-left; outside when x < 0
    bool stays_open;
    bool hides_header;
  };
  const Case cases[] = {
      {"zoom row, middle", 100, 11, true, false},
      {"zoom row, minus", 10, 11, true, false},
      {"Настройки… (its window opens)", 100, 22 + 11, false, false},
      {"Торговый модуль", 100, 44 + 11, false, false},
      {"Скрыть шапку", 100, 66 + 11, false, true},
      {"outside, over the ladder", -1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (header_hidden(kDom)) {
      auto ws = app->handles.workspace->write();
      ws->windows[0].panels.at(kDom).header_hidden = false;
    }
    turns(1);
    open_panel_menu();
    const render::Rect m = menu()->rect;
    const float x = c.x < 0 ? m.x - 40 : m.x + c.x, y = c.x < 0 ? dy : m.y + c.y;
    click(main_os, x, y);
    EXPECT_EQ(orders(), 1u);
    EXPECT_EQ(app->panel_menu.has_value(), c.stays_open);
    EXPECT_EQ(header_hidden(kDom), c.hides_header);
    app->panel_menu.reset();
  }
}

// The first row of the drawn menu is the zoom row, and the entries are drawn in the text colour
// (a DOM's are all enabled; the muted colour of a disabled one is the dock's menu test's).
TEST_F(MenusLoop, ThePanelMenuDrawsItsZoomRowAndMutesDisabledEntries) {
  start();
  if (!app) return;
  open_panel_menu();
  app->force_frames.insert(main_os);
  redraw(*app, main_os);
  const render::Rect m = menu()->rect;
  std::map<std::string, render::PackedRgba> shown;
  for (const render::TextRun& t : app->shown_frames[main_os].overlay_text)
    if (t.x >= m.x && t.x < m.x + m.w && t.y >= m.y && t.y < m.y + m.h) shown[t.text] = t.color;
  EXPECT_TRUE(shown.count("−") && shown.count("+") && shown.count("100 %"));
  ASSERT_TRUE(shown.count("Настройки…") && shown.count("Скрыть шапку") && shown.count("Торговый модуль"));
  EXPECT_EQ(shown["Настройки…"], app->ui_metrics.text_primary);
  EXPECT_EQ(shown["Скрыть шапку"], app->ui_metrics.text_primary);
}

// "Connect" opens the connections window; "Window" opens the list and a row adds a panel;
// "Settings" opens the global settings; a press outside the list only closes it.
TEST_F(MenusLoop, TitleBarEntriesOpenWhatTheyName) {
  start({true, settings::ConfirmMode::OneClick, settings::ClickTradesMode::PlaceLimit});
  if (!app) return;
  korvid::testing::LogCapture logs;
  auto [cx, cy] = header_entry(0);
  click(main_os, cx, cy);
  turns(3);
  EXPECT_TRUE(app->connections_room.open_panel);
  EXPECT_TRUE(child_os());

  auto [sx, sy] = header_entry(2);
  click(main_os, sx, sy);
  EXPECT_TRUE(app->global_settings_dialog);
  EXPECT_FALSE(app->window_menu_open);
  {
    // The pointer stayed on "Settings": the toolbar lights that button alone.
    app->force_frames.insert(main_os);
    redraw(*app, main_os);
    const render::UiMetrics& m = app->ui_metrics;
    std::map<std::string, render::TextRun> shown;
    for (const render::TextRun& t : app->shown_frames[main_os].text)
      if (t.y < 28) shown[t.text] = t;
    ASSERT_TRUE(shown.count("Settings") && shown.count("Connect"));
    EXPECT_EQ(shown["Settings"].color, m.text_primary);
    EXPECT_EQ(shown["Connect"].color, m.text_secondary);
    EXPECT_FLOAT_EQ(shown["Settings"].y, 3 + (22 - m.font_size_small) / 2);
    const render::Rect cell = kit::main_toolbar_button_rect(2);
    bool tint = false;
    for (const render::RectInstance& r : app->shown_frames[main_os].rects)
      tint = tint || (r.pos[0] == cell.x + 1 && r.pos[1] == cell.y + 2 && r.size[0] == cell.w - 2 && r.size[1] == cell.h - 4);
    EXPECT_TRUE(tint);
    // The status bar shows the demo connection's chip where the press handler lays it out.
    auto [lw, lh] = render::window_inner_size_logical(main());
    const auto chips = status_bar_chips(*app);
    const auto slots = status_bar_layout(*app, *app, lw, lh, chips);
    ASSERT_FALSE(slots.empty());
    bool chip = false;
    for (const render::TextRun& t : app->shown_frames[main_os].text)
      chip = chip || (t.text == chips[slots[0].index].label && t.x == slots[0].x + 18 && t.y > lh - 24);
    EXPECT_TRUE(chip);
  }

  size_t windows = 0;
  {
    auto ws = app->handles.workspace->read();
    windows = ws->windows.size();
  }
  auto [wx, wy] = header_entry(1);
  click(main_os, wx, wy);
  ASSERT_TRUE(app->window_menu_open);
  // Outside the list, over the ladder: the list closes and no order goes.
  const auto [dx, dy] = dom_row_point();
  click(main_os, dx, dy);
  EXPECT_FALSE(app->window_menu_open);
  EXPECT_EQ(orders(), 0u);
  // Row 6 "Часы" adds a clock window.
  click(main_os, wx, wy);
  const render::Rect list = window_menu_frame_rect(*app);
  click(main_os, list.x + 30, list.y + 22 * 6 + 11);
  EXPECT_FALSE(app->window_menu_open);
  {
    auto ws = app->handles.workspace->read();
    ASSERT_EQ(ws->windows.size(), windows + 1);
    EXPECT_EQ(ws->windows.back().name, "Часы");
  }
  // Row 1 "Tape" goes to the instrument picker in create mode.
  click(main_os, wx, wy);
  click(main_os, list.x + 30, list.y + 22 * 1 + 11);
  EXPECT_TRUE(app->instrument_picker_room.state);
}

// In the App's frames, the pointer moved onto each row of the window list and of the panel
// menu lights the box the press routine takes for that row.
TEST_F(MenusLoop, TheLitRowOfEachMenuIsTheRowAPressTakes) {
  start();
  if (!app) return;
  struct Case {
    const char* menu;
    std::function<void()> open;
    std::function<std::vector<render::Rect>()> rows;
    std::function<std::optional<size_t>(float, float)> press_row;
    size_t first;  // the panel menu's zoom row lights its cells, not the row
  };
  const auto entry = header_entry(1);  // clang 14 captures no structured binding
  const float wx = entry.first, wy = entry.second;
  const Case cases[] = {
      {"window list", [&] { click(main_os, wx, wy); }, [&] { return dock::window_type_list_rows(window_menu_frame_rect(*app)); },
       [&](float x, float y) {
         const auto r = window_menu_row(*app, x, y);
         return r ? std::optional<size_t>(*r) : std::nullopt;
       },
       0},
      {"panel menu", [&] { open_panel_menu(); },
       [&] { return dock::panel_menu_rows(menu()->rect, dock::panel_menu_entries(menu()->view).size()); },
       [&](float x, float y) {
         const int r = dock::panel_menu_row_at(menu()->rect, x, y);
         return r < 0 ? std::nullopt : std::optional<size_t>(r);
       },
       1},
  };
  for (const Case& c : cases) {
    c.open();
    const std::vector<render::Rect> rows = c.rows();
    ASSERT_GT(rows.size(), c.first) << c.menu;
    for (size_t i = c.first; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(c.menu) + ", row " + std::to_string(i));
      const render::Rect& row = rows[i];
      const std::vector<render::Rect> lit = lit_rows_at(row.x + row.w / 2, row.y + row.h / 2);
      ASSERT_EQ(lit.size(), 1u);
      EXPECT_EQ(lit[0], row);
      EXPECT_EQ(c.press_row(lit[0].x + 1, lit[0].y), i);
      EXPECT_EQ(c.press_row(lit[0].x + lit[0].w - 1, lit[0].y + lit[0].h - 0.5f), i);
    }
    close_popups(*app);
    turns(1);
  }
}

// The header's more menu is drawn where its presses go: its rows' labels in them, the row under
// the pointer lit, and a press on a row runs that header button.
TEST_F(MenusLoop, TheHeaderMoreMenuIsDrawnWhereItsPressesGo) {
  start();
  if (!app) return;
  const render::Rect rect{200, 120, 160, 44};
  app->header_more_menu = App::HeaderMoreMenu{{{"Счёт: Демо", 0}, {"Шаг цены", 255}}, rect, {}, main_os, kDom};
  const std::vector<render::Rect> rows = dock::menu_row_rects(rect, 2);
  const std::vector<render::Rect> lit = lit_rows_at(rows[0].x + 40, rows[0].y + 11);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0], rows[0]);
  // The account row opens the account picker, as the header's own button does.
  click(main_os, rows[0].x + 40, rows[0].y + 11);
  EXPECT_FALSE(app->header_more_menu);
  EXPECT_TRUE(app->account_picker_room.state);
}

// A press that does nothing says why: a ladder row with click trading off, a trading key with
// no trading panel.
TEST_F(MenusLoop, PressesThatDoNothingGiveANotice) {
  start({false, settings::ConfirmMode::OneClick, settings::ClickTradesMode::Off});
  if (!app) return;
  const auto [dx, dy] = dom_row_point();
  click(main_os, dx, dy);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Клик по стакану: торговля кликом выключена");
  EXPECT_EQ(orders(), 0u);
  app->notice.reset();
  // "W" over the DOM buys at market by default: no trading panel trades its account.
  on(main_os).motion(int(dx), int(dy));
  on(main_os).key(SDL_SCANCODE_W, SDLK_w, "w");
  on(main_os).key_up(SDL_SCANCODE_W, SDLK_w);
  turns(2);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Горячая клавиша торговли: нет торговой панели на этом счёте");
  EXPECT_EQ(orders(), 0u);
}

// A double click on a row of the instrument picker chooses it; one click only selects.
TEST_F(MenusLoop, ADoubleClickOnAPickerRowChoosesIt) {
  start();
  if (!app) return;
  const auto pick = open_picker_from_dom_title();
  ASSERT_TRUE(pick);
  const auto r = panel_rect_in_window(*app, app->windows.os_windows.at(*pick), *pick, app->instrument_picker_room.panel);
  ASSERT_TRUE(r);
  // The first row's middle, found where the picker's own hit test says a row is.
  const dialogs::common::DialogLayout pd = dialogs::common::dialog_layout(*r);
  std::optional<std::pair<float, float>> row;
  for (float y = r->y; y < r->y + r->h && !row; y += 2) {
    const float x = r->x + r->w / 3;
    const auto hit = dialogs::instrument_picker::instrument_picker_hit(pd, x, y, *app->instrument_picker_room.state);
    if (hit.kind == dialogs::instrument_picker::InstrumentPickerHit::Kind::Row && hit.index == 0)
      row = std::pair{x, y + 6};
  }
  ASSERT_TRUE(row);
  click(*pick, row->first, row->second);
  ASSERT_TRUE(app->instrument_picker_room.state);
  const std::optional<std::string> selected = app->instrument_picker_room.state->selected;
  ASSERT_TRUE(selected);
  click(*pick, row->first, row->second);
  turns(2);
  EXPECT_FALSE(app->instrument_picker_room.state);
  auto ws = app->handles.workspace->read();
  EXPECT_EQ(ws->windows[0].panels.at(kDom).symbol, *selected);
}

// Market data wakes the loop from another thread; a wake that lands between a key press and the
// text it types leaves the text typed once, in the picker's search as in any field.
TEST_F(MenusLoop, AWakeBetweenAKeyAndItsTextTypesItOnce) {
  start();
  if (!app) return;
  const auto pick = open_picker_from_dom_title();
  ASSERT_TRUE(pick);
  const uint32_t wake = SDL_RegisterEvents(1);
  ASSERT_NE(wake, static_cast<uint32_t>(-1));
  for (const char* c : {"b", "t", "c"}) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.windowID = static_cast<uint32_t>(*pick);
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(SDL_Keycode(c[0]));
    down.key.keysym.sym = SDL_Keycode(c[0]);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    SDL_Event w{};
    w.type = wake;
    w.user.code = 1;  // a data wake, not the tick
    ASSERT_EQ(SDL_PushEvent(&w), 1);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = static_cast<uint32_t>(*pick);
    text.text.text[0] = c[0];
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, wake); });
    flush_pending_key(*app);
  }
  ASSERT_TRUE(app->instrument_picker_room.state);
  EXPECT_EQ(app->instrument_picker_room.state->search.text, "btc");
}

// A working order's band on the ladder is named in the main window's tree where the ladder
// draws it, and a right press there (the secondary button's band cancel) cancels the order.
TEST_F(MenusLoop, AnOrdersBandIsNamedInTheTreeWhereARightPressCancelsIt) {
  start();
  namespace tr = core::trading;
  auto ctx = trading::trading_resolve_context(*app->trading_ui.state, settings::AccountRef{kDemo, 1}, "TEST");
  ASSERT_TRUE(ctx);
  tr::OrderRequest r;
  r.account = ctx->account;
  r.connection_id = ctx->connection_id;
  r.symbol = "TEST";
  r.quantity = 2;
  r.price = 99.90;
  r.side = tr::OrderSide::Buy;
  r.kind = tr::OrderKind::Limit;
  r.tif = tr::TimeInForce::Gtc;
  app_submit_order(*app, app->trading_ui, kTrading, trading::order_actions::Place{r});
  ASSERT_EQ(orders(), 1u);
  const uint32_t id = app->trading_ui.state->book.orders.all().begin()->first;
  turns(4);
  auto band = [&]() -> std::optional<std::array<double, 4>> {
    for (const auto& n : app->a11y_surfaces[main_os].nodes)
      if (n.label.rfind("Полоса заявки #" + std::to_string(id) + ": ", 0) == 0) return n.bounds;
    return std::nullopt;
  };
  auto b = band();
  ASSERT_TRUE(b) << "no band of the order in the main window's tree";
  const double s = main().scale_factor > 0 ? main().scale_factor : 1;
  const int x = int(((*b)[0] + (*b)[2]) / 2 / s), y = int(((*b)[1] + (*b)[3]) / 2 / s);
  on(main_os).motion(x, y);
  on(main_os).button(x, y, true, SDL_BUTTON_RIGHT);
  on(main_os).button(x, y, false, SDL_BUTTON_RIGHT);
  turns(4);
  const tr::Order* o = tr::book_find_order(app->trading_ui.state->book, id);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->status == tr::OrderStatus::CancelPending || o->status == tr::OrderStatus::Cancelled)
      << "the right press on the band did not cancel the order";
}

// ---- the panel menu ----

class PanelMenu : public MenusLoop {
 protected:
  // The centre of the node labelled `label` in the OS window's accessibility tree, logical px.
  std::optional<std::pair<float, float>> node(uint64_t os, std::string_view label) {
    const double s = app->windows.os_windows.at(os).scale_factor > 0 ? app->windows.os_windows.at(os).scale_factor : 1;
    for (const auto& n : app->a11y_surfaces[os].nodes)
      if (n.label == label)
        return std::pair{float((n.bounds[0] + n.bounds[2]) / 2 / s), float((n.bounds[1] + n.bounds[3]) / 2 / s)};
    return std::nullopt;
  }
  float dom_zoom() {
    auto ws = app->handles.workspace->read();
    const auto& d = ws->windows[0].panels.at(kDom).dom_settings;
    return d ? d->dom.zoom : -1;
  }
};

// The zoom row's minus and plus cells step along 0.75, 0.9, 1.0, 1.1, 1.25 from the step the
// stored zoom stands on (or the next one above it), keep the menu open, and stop at the ends.
TEST_F(PanelMenu, ZoomCellsStepAlongTheFiveSteps) {
  start();
  if (!app) return;
  struct Case {
    float stored;
    bool plus;
    float expected;
  } cases[] = {{0.8f, false, 0.75f}, {0.8f, true, 1.0f},   {1.0f, false, 0.9f},  {1.0f, true, 1.1f},
               {0.75f, false, 0.75f}, {1.25f, true, 1.25f}, {1.5f, false, 1.1f}, {1.5f, true, 1.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.plus ? " plus" : " minus"));
    {
      auto ws = app->handles.workspace->write();
      auto& own = ws->windows[0].panels.at(kDom).dom_settings;
      if (!own) own = settings::DomPanelSettings{};
      own->dom.zoom = c.stored;
    }
    turns(1);
    open_panel_menu();
    const render::Rect m = menu()->rect;
    EXPECT_EQ(m.h, 88);  // a DOM's menu: the zoom row and three entries
    click(main_os, c.plus ? m.x + m.w - 10 : m.x + 10, m.y + 11);
    EXPECT_FLOAT_EQ(dom_zoom(), c.expected);
    EXPECT_TRUE(app->panel_menu);
    app->panel_menu.reset();
  }
}

// The menu belongs to the window it opened in: a press in another window closes it and does
// nothing else there, so the dialog under that press stays as it was.
TEST_F(PanelMenu, APressInAnotherWindowOnlyClosesTheMenu) {
  start();
  if (!app) return;
  auto [sx, sy] = header_entry(2);
  click(main_os, sx, sy);
  turns(6);
  const auto dialog = child_os();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog_rooms(*app).global_settings);
  const auto close = node(*dialog, "Закрыть");
  ASSERT_TRUE(close) << "no \"Закрыть\" in the dialog's tree";
  const float zoom = dom_zoom();

  open_panel_menu();
  click(*dialog, close->first, close->second);
  EXPECT_FALSE(app->panel_menu);
  EXPECT_TRUE(dialog_rooms(*app).global_settings) << "the press reached the dialog";
  EXPECT_EQ(child_os(), dialog);
  EXPECT_EQ(dom_zoom(), zoom);

  // The control: with no menu open the same press closes the dialog.
  click(*dialog, close->first, close->second);
  turns(2);
  EXPECT_FALSE(dialog_rooms(*app).global_settings);
}

// Hotkey capture as a user binds keys on the hotkeys page: a press on a binding's field starts
// the capture, a chord binds it; the drag-panel binding takes a bare modifier from the modifier
// events and ignores a plain key; Escape ends a capture with the binding unchanged.
class GlobalSettings : public MenusLoop {
 protected:
  std::optional<render::Rect> node(uint64_t os, std::string_view label) {
    return testing::a11y_node_rect(*app, os, label);
  }
  void press(uint64_t os, std::string_view label) {
    const auto r = node(os, label);
    ASSERT_TRUE(r) << label;
    click(os, r->x + r->w / 2, r->y + r->h / 2);
  }
  std::string binding(settings::HotkeyAction a) {
    return settings::hotkey_binding_text(app->handles.settings->read()->hotkeys, a).value_or("?");
  }
  std::optional<uint8_t> capture() { return dialog_rooms(*app).global_settings->capture; }
};

TEST_F(GlobalSettings, HotkeyCaptureTakesChordsAndBareModifiers) {
  start();
  if (!app) return;
  auto [sx, sy] = header_entry(2);
  click(main_os, sx, sy);
  turns(3);
  const auto os = child_os();
  ASSERT_TRUE(os && dialog_rooms(*app).global_settings);
  press(*os, "Горячие клавиши");
  turns(2);
  using A = settings::HotkeyAction;
  const std::string drag = binding(A::DragPanel);

  press(*os, "Открыть окно подключений");
  ASSERT_EQ(capture(), uint8_t{0});
  on(*os).key(SDL_SCANCODE_J, SDLK_j, "", KMOD_LCTRL);
  on(*os).key_up(SDL_SCANCODE_J, SDLK_j, KMOD_LCTRL);
  turns(2);
  EXPECT_EQ(binding(A::OpenConnections), "Ctrl+J");
  EXPECT_FALSE(capture());

  press(*os, "Перетащить панель без шапки");
  ASSERT_EQ(capture(), uint8_t{10});
  on(*os).key(SDL_SCANCODE_K, SDLK_k, "k");
  on(*os).key_up(SDL_SCANCODE_K, SDLK_k);
  turns(2);
  EXPECT_EQ(binding(A::DragPanel), drag) << "a plain key is no binding for a drag";
  EXPECT_EQ(capture(), uint8_t{10});
  on(*os).key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
  turns(2);
  on(*os).key_up(SDL_SCANCODE_LALT, SDLK_LALT);
  turns(2);
  EXPECT_EQ(binding(A::DragPanel), "Alt");
  EXPECT_FALSE(capture());

  press(*os, "Добавить ленту");
  const std::string tape = binding(A::AddTape);
  on(*os).key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
  on(*os).key_up(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  turns(2);
  EXPECT_FALSE(capture());
  EXPECT_EQ(binding(A::AddTape), tape);
  EXPECT_TRUE(dialog_rooms(*app).global_settings) << "the Escape that ends a capture leaves the dialog open";
}

// ---- typing: one keyboard owner per window, every typed field through the kit's field ----

using testing::MemClipboard;

class TypingLoop : public MenusLoop {
 protected:
  void begin(const Options& o = {}) {
    start(o);
    if (!app) return;
    app->clipboard = clip;
  }
  // Each character as a keyboard sends it: the key, the text it typed, the release.
  void type(uint64_t os, std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
      const size_t at = pos;
      (void)utf8::decode(text, pos);
      const std::string c(text.substr(at, pos - at));
      const SDL_Keycode sym = c.size() == 1 ? static_cast<SDL_Keycode>(c[0]) : SDLK_UNKNOWN;
      const SDL_Scancode code = c.size() == 1 ? SDL_GetScancodeFromKey(sym) : SDL_SCANCODE_UNKNOWN;
      on(os).key(code, sym, c);
      on(os).key_up(code, sym);
    }
    turns(2);
  }
  void key(uint64_t os, SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    on(os).key(code, sym, "", mod);
    on(os).key_up(code, sym, mod);
    turns(2);
  }
  void ctrl(uint64_t os, SDL_Scancode code, SDL_Keycode sym) { key(os, code, sym, KMOD_LCTRL); }
  void open_general_tab(uint64_t os);
  TradingPanelInput& input(uint64_t panel = kTrading) { return trading_panel_input(app->trading_ui, panel); }
  panels::trading::TradingPanelLayout trading_layout() {
    const model::DockRect r = leaf(kTrading);
    const render::Rect content{r.x, r.y + 22, r.width, r.height - 22};
    const auto snap = app_panel_trading_snapshot(*app, app->trading_ui, kTrading);
    return *panels::trading::trading_panel_layout(content, panels::trading::trading_panel_metrics({}, content.w),
                                                  snap.order_count);
  }
  void press(const render::Rect& r) { click(main_os, r.x + r.w / 2, r.y + r.h / 2); }
  void press_field(uint8_t field) {
    const auto l = trading_layout();
    press(field == 0 ? l.volume_field : l.price_field);
  }
  std::string window_name(size_t i) { return app->handles.workspace->read()->windows.at(i).name; }

  std::shared_ptr<MemClipboard> clip = std::make_shared<MemClipboard>();
};

// Letters typed into the window-rename editor edit the name; none reaches the order hotkeys,
// with one-click trading on and a trading panel in the renamed window.
TEST_F(TypingLoop, ARenameTakesEveryKeyAndSendsNothing) {
  begin({true, settings::ConfirmMode::OneClick, settings::ClickTradesMode::PlaceLimit, true});
  if (!app) return;
  const auto group = child_os();
  ASSERT_TRUE(group);
  on(*group).motion(20, 14);
  on(*group).click(20, 14);
  on(*group).click(20, 14);
  turns(2);
  ASSERT_TRUE(app->window_rename) << "a double click on the title opens the editor";
  type(*group, "ws ");
  type(*group, "\x7f");  // DEL is no character of a name
  EXPECT_EQ(app->window_rename->text, "Группаws ");
  key(*group, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_FALSE(app->window_rename);
  EXPECT_EQ(window_name(1), "Группаws");
  EXPECT_STREQ(SDL_GetWindowTitle(app->windows.os_windows.at(*group).window.get()), "KORVID — Группаws")
      << "the title follows, also when Enter was pressed in that window";
  EXPECT_EQ(orders(), 0u);
  EXPECT_FALSE(app->trading_ui.pending_order);
  // Closed, the same keys are hotkeys again: "w" buys at once.
  on(*group).motion(100, 200);
  type(*group, "w");
  EXPECT_EQ(orders(), 1u);
}

// While a chart's drawing tool is armed the trading keys send nothing and open nothing, with
// the pointer over the chart or elsewhere in its window, in one-click mode too; the tool keys
// arm their tools in its place (the trading keys stay the tool's); Escape there disarms the
// tool, Enter still finishes the drawing, and the keys trade again afterwards.
TEST_F(TypingLoop, AnArmedDrawingToolTakesTheTradingKeys) {
  for (const settings::ConfirmMode confirm : {settings::ConfirmMode::OneClick, settings::ConfirmMode::Always}) {
    SCOPED_TRACE(confirm == settings::ConfirmMode::OneClick ? "one click" : "confirmed");
    TearDown();
    app.reset();
    begin({true, confirm, settings::ClickTradesMode::PlaceLimit, false, true});
    if (!app) return;
    const model::DockRect c = leaf(kDom), t = leaf(kTrading);
    const std::pair<int, int> over_chart{int(c.x + c.width / 2), int(c.y + c.height / 2)};
    const std::pair<int, int> over_trading{int(t.x + t.width / 2), int(t.y + t.height - 20)};
    auto tool = [&] { return app->chart_views[kDom].drawing_ui.active_tool; };
    auto arm = [&] {
      on(main_os).motion(over_chart.first, over_chart.second);
      on(main_os).key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
      key(main_os, SDL_SCANCODE_T, SDLK_t, KMOD_LALT);
      on(main_os).key_up(SDL_SCANCODE_LALT, SDLK_LALT);
      turns(1);
      ASSERT_EQ(tool(), static_cast<uint8_t>(panels::common::DrawingKind::TrendLine));
    };
    struct Key {
      SDL_Scancode code;
      SDL_Keycode sym;
      const char* text;
      uint16_t mod;
    } const keys[] = {{SDL_SCANCODE_W, SDLK_w, "w", KMOD_NONE},         {SDL_SCANCODE_S, SDLK_s, "s", KMOD_NONE},
                      {SDL_SCANCODE_A, SDLK_a, "a", KMOD_NONE},         {SDL_SCANCODE_D, SDLK_d, "d", KMOD_NONE},
                      {SDL_SCANCODE_SPACE, SDLK_SPACE, " ", KMOD_NONE}, {SDL_SCANCODE_W, SDLK_w, "", KMOD_LCTRL},
                      {SDL_SCANCODE_R, SDLK_r, "", KMOD_LCTRL},         {SDL_SCANCODE_H, SDLK_h, "h", KMOD_NONE}};
    arm();
    for (const auto& at : {over_chart, over_trading}) {
      on(main_os).motion(at.first, at.second);
      for (const Key& k : keys) {
        on(main_os).key(k.code, k.sym, k.text, k.mod);
        on(main_os).key_up(k.code, k.sym, k.mod);
        turns(2);
        EXPECT_EQ(orders(), 0u) << "key " << SDL_GetScancodeName(k.code) << " mod " << k.mod;
        EXPECT_FALSE(app->trading_ui.pending_order) << SDL_GetScancodeName(k.code);
        EXPECT_EQ(tool(), static_cast<uint8_t>(panels::common::DrawingKind::TrendLine)) << SDL_GetScancodeName(k.code);
      }
    }
    // The tool keys, over the trading panel too: each arms its tool on the armed chart, and
    // the trading keys still send nothing under it.
    using DK = panels::common::DrawingKind;
    struct ToolKey {
      SDL_Scancode code;
      SDL_Keycode sym;
      uint16_t mod;
      DK tool;
    } const tool_keys[] = {{SDL_SCANCODE_H, SDLK_h, KMOD_LALT, DK::HorizontalLine},
                           {SDL_SCANCODE_V, SDLK_v, KMOD_LALT, DK::VerticalLine},
                           {SDL_SCANCODE_R, SDLK_r, KMOD_LALT | KMOD_LSHIFT, DK::Rectangle},
                           {SDL_SCANCODE_T, SDLK_t, KMOD_LALT, DK::TrendLine}};
    for (const auto& at : {over_chart, over_trading}) {
      on(main_os).motion(at.first, at.second);
      for (const ToolKey& k : tool_keys) {
        on(main_os).key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
        if (k.mod & KMOD_LSHIFT) on(main_os).key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "", k.mod);
        on(main_os).key(k.code, k.sym, "", k.mod);
        on(main_os).key_up(k.code, k.sym, k.mod);
        if (k.mod & KMOD_LSHIFT) on(main_os).key_up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LALT);
        on(main_os).key_up(SDL_SCANCODE_LALT, SDLK_LALT);
        turns(2);
        EXPECT_EQ(tool(), static_cast<uint8_t>(k.tool)) << SDL_GetScancodeName(k.code) << " mod " << k.mod;
        on(main_os).key(SDL_SCANCODE_W, SDLK_w, "w");
        on(main_os).key_up(SDL_SCANCODE_W, SDLK_w);
        turns(2);
        EXPECT_EQ(orders(), 0u) << "w under " << SDL_GetScancodeName(k.code);
        EXPECT_FALSE(app->trading_ui.pending_order);
        EXPECT_EQ(tool(), static_cast<uint8_t>(k.tool));
      }
    }
    // Escape over the trading panel disarms the chart's tool.
    key(main_os, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_EQ(tool(), panels::common::kNoDrawingKind);
    // Enter finishes a drawing under way: one point of a trend line is dropped with the tool.
    arm();
    on(main_os).click(over_chart.first, over_chart.second);
    turns(2);
    ASSERT_EQ(app->chart_views[kDom].drawing_ui.pending_points.size(), 1u);
    key(main_os, SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(tool(), panels::common::kNoDrawingKind);
    EXPECT_TRUE(app->chart_views[kDom].drawing_ui.pending_points.empty());
    EXPECT_EQ(orders(), 0u);
    // Unarmed, "w" over the chart trades again.
    on(main_os).motion(over_chart.first, over_chart.second);
    type(main_os, "w");
    if (confirm == settings::ConfirmMode::OneClick) EXPECT_EQ(orders(), 1u);
    else EXPECT_TRUE(app->trading_ui.pending_order);
  }
}

// A key or a paste a number field cannot take is refused visibly, and no order is ever built
// from the part of the entry that was taken; the same over the settings window's number row.
TEST_F(TypingLoop, NumbersTheFieldCannotTakeAreRefusedWhole) {
  begin();
  if (!app) return;
  struct Case {
    const char* entry;
    std::optional<double> number;  // what an order reads from the field afterwards
  } const cases[] = {{"1e20", std::nullopt}, {"1e-3", std::nullopt}, {"1,5", 1.5},          {"0.01", 0.01},
                     {"12abc", std::nullopt}, {"--1", std::nullopt}, {"999999999999", 999999999999.0}};
  // Each row on its own: a fatal check ends its row only, and Escape leaves the field after it.
  auto row = [&](uint8_t field, const Case& c, bool paste) {
    set_field_text(input(), field, "1");  // each case on a fresh field, left by none before it
    press_field(field);
    ASSERT_EQ(app->trading_ui.input_focus, field);
    ASSERT_TRUE(input().selected[field]) << "the press selects the field's text";
    if (paste) {
      clip->text = c.entry;
      ctrl(main_os, SDL_SCANCODE_V, SDLK_v);
    } else {
      type(main_os, c.entry);
    }
    EXPECT_EQ(panel_field_number(input(), field), c.number);
    if (!c.number) {
      EXPECT_TRUE(input().refused[field]);
      EXPECT_FALSE(input().status.empty()) << "the refusal says why";
    }
  };
  for (uint8_t field : {uint8_t{0}, uint8_t{1}}) {
    for (const Case& c : cases) {
      for (bool paste : {false, true}) {
        SCOPED_TRACE(std::string(field == 0 ? "volume" : "price") + " field: " + c.entry + (paste ? " pasted" : " typed"));
        row(field, c, paste);
        key(main_os, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      }
    }
  }
  // An empty paste changes nothing and says so: a valid field stays valid, a refused one refused.
  for (const char* empty : {"", " \n"}) {
    set_field_text(input(), 0, "2");
    press_field(0);
    clip->text = empty;
    ctrl(main_os, SDL_SCANCODE_V, SDLK_v);
    EXPECT_EQ(input().volume_text, "2");
    EXPECT_FALSE(input().refused[0]) << "nothing pasted marks nothing";
    EXPECT_EQ(input().status, "Объём: Нечего вставить");
  }
  key(main_os, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  press(trading_layout().order_buttons[0][0]);
  ASSERT_TRUE(app->trading_ui.pending_order) << input().status;
  turns(6);
  const auto form = child_os();
  ASSERT_TRUE(form);
  key(*form, SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_EQ(orders(), 1u);
  EXPECT_EQ(app->trading_ui.state->book.orders.all().begin()->second.quantity, 2) << "the buy carries the volume shown";
  set_field_text(input(), 0, "2");
  press_field(0);
  type(main_os, "1e");
  ASSERT_TRUE(input().refused[0]);
  clip->text = "";
  ctrl(main_os, SDL_SCANCODE_V, SDLK_v);
  EXPECT_TRUE(input().refused[0]) << "nor unmarks a refused entry";
  key(main_os, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  // The market button reads a refused volume as none: no form, the reason on the panel.
  set_field_text(input(), 0, "2");
  press_field(0);
  type(main_os, "1e20");
  key(main_os, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  press(trading_layout().order_buttons[0][0]);
  EXPECT_FALSE(app->trading_ui.pending_order);
  EXPECT_EQ(input().status, "Объём: введено с ошибкой, наберите заново");
}

// A refusal's reason too long for one line is drawn whole on the lines it needs, inside the
// panel, and the buttons above it are pressed where they are drawn.
TEST_F(TypingLoop, ALongRefusalWrapsOntoItsLines) {
  begin();
  if (!app) return;
  const std::string reason =
      "Заявка 7 отклонена биржей: ReduceOnly Order is rejected (unless you change the position side first); "
      "the order would not reduce the position this account holds — код -2022";
  trading_panel_status(app->trading_ui, kTrading, reason, false);
  request_redraw(*app, main_os);  // as the pump's step asks when it sets a status
  turns(3);
  const model::DockRect r = leaf(kTrading);
  std::vector<const render::TextRun*> lines;
  for (const render::TextRun& run : app->shown_frames[main_os].text)
    if (run.x >= r.x && run.x < r.x + r.width && run.y > r.y + r.height - 120 && run.color != 0 &&
        reason.find(run.text) != std::string::npos && run.text.size() > 3)
      lines.push_back(&run);
  ASSERT_GE(lines.size(), 2u) << "the reason takes more than one line: " << (lines.empty() ? std::string() : lines[0]->text);
  std::string joined;
  for (const render::TextRun* run : lines) {
    EXPECT_EQ(run->text.find("…"), std::string::npos) << run->text;
    EXPECT_LE(run->y + run->size, r.y + r.height) << "inside the panel: " << run->text;
    joined += (joined.empty() ? "" : " ") + run->text;
  }
  EXPECT_EQ(joined, reason);
  // "Торговля в один клик" sits above the notice and takes its press there.
  const auto box = testing::a11y_node_rect(*app, main_os, "Торговля в один клик");
  ASSERT_TRUE(box);
  EXPECT_LT(box->y + box->h, lines.front()->y + 1);
  press(*box);
  EXPECT_EQ(app->handles.settings->read()->trading.confirm, settings::ConfirmMode::OneClick);
}

// Ctrl+A, a double and a triple click select the field's text, a press that gives the field
// the keyboard selects it too, and typing replaces the selection.
TEST_F(TypingLoop, SelectionIsReplacedByTyping) {
  begin();
  if (!app) return;
  press_field(0);
  type(main_os, "0.01");
  EXPECT_EQ(input().volume_text, "0.01") << "the press selected the shown 1";
  type(main_os, "5");
  EXPECT_EQ(input().volume_text, "0.015");
  ctrl(main_os, SDL_SCANCODE_A, SDLK_a);
  type(main_os, "2");
  EXPECT_EQ(input().volume_text, "2");
  SDL_Delay(450);
  press_field(0);  // a single press in the focused field: the caret at the end
  type(main_os, "5");
  EXPECT_EQ(input().volume_text, "25");
  const auto f = trading_layout().volume_field;
  on(main_os).click(int(f.x + f.w / 2), int(f.y + f.h / 2));
  on(main_os).click(int(f.x + f.w / 2), int(f.y + f.h / 2));
  turns(2);
  type(main_os, "3");
  EXPECT_EQ(input().volume_text, "3") << "a double click selected the field's one word";
  key(main_os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(app->handles.settings->read()->trading.volumes.at("TEST"), 3);
}

// A press outside the field ends its editing as Enter does and gives the keys back to the
// hotkeys: the typed volume is the one the next "W" buys.
TEST_F(TypingLoop, APressElsewhereCommitsAndTheHotkeysWorkAgain) {
  begin({true, settings::ConfirmMode::OneClick, settings::ClickTradesMode::Off});
  if (!app) return;
  press_field(0);
  EXPECT_TRUE(app->keyboard.owner(main_os));
  type(main_os, "3");
  const auto [dx, dy] = dom_row_point();
  click(main_os, dx, dy);
  EXPECT_EQ(app->trading_ui.input_focus, 2);
  EXPECT_FALSE(app->keyboard.owner(main_os));
  EXPECT_EQ(app->handles.settings->read()->trading.volumes.at("TEST"), 3);
  const model::DockRect r = leaf(kTrading);
  on(main_os).motion(int(r.x + r.width / 2), int(r.y + r.height - 20));
  type(main_os, "w");
  ASSERT_EQ(orders(), 1u);
  EXPECT_EQ(app->trading_ui.state->book.orders.all().begin()->second.quantity, 3);
}

// Ctrl+V from the clipboard into the connection form's fields: a key pair lands field by field,
// and a text the field cannot take is refused whole with the field's message.
TEST_F(TypingLoop, PasteIntoTheConnectionForm) {
  begin();
  if (!app) return;
  (void)app->open_dialog(PanelKind::Connections, 0);
  turns(4);
  const auto os = child_os();
  ASSERT_TRUE(os && app->connections_room.state);
  dialogs::connections::connections_open_kind_picker(app->connections_room);
  dialogs::connections::connections_form_pick_kind(app->connections_room, 1);  // Binance
  turns(2);
  auto* form = std::get_if<dialogs::connections::ConnectionsFormMode>(&app->connections_room.state->mode);
  ASSERT_TRUE(form);
  form->form.focused = model::kFieldKey;
  clip->text = "AbCdEf0123456789\n";
  ctrl(*os, SDL_SCANCODE_V, SDLK_v);
  EXPECT_EQ(form->form.field(model::kFieldKey).text, "AbCdEf0123456789");
  form->form.focused = model::kFieldSecret;
  clip->text = "SeCrEt9876543210";
  ctrl(*os, SDL_SCANCODE_V, SDLK_v);
  EXPECT_EQ(form->form.field(model::kFieldSecret).text, "SeCrEt9876543210");
  ctrl(*os, SDL_SCANCODE_A, SDLK_a);
  clip->text = "key with spaces";
  ctrl(*os, SDL_SCANCODE_V, SDLK_v);
  EXPECT_EQ(form->form.field(model::kFieldSecret).text, "SeCrEt9876543210");
  EXPECT_TRUE(form->form.status);
  clip->text = "NewSecret";
  ctrl(*os, SDL_SCANCODE_V, SDLK_v);
  EXPECT_EQ(form->form.field(model::kFieldSecret).text, "NewSecret") << "the selection is replaced";
}

// The settings window's number row takes the same field: a refused key marks it and Enter
// then stores nothing, Ctrl+A and typing replace; a wheel turn while typing drops the typing
// and scrolls nothing.
// The DOM's settings window opens on "Колонки": its number rows are on "Общие настройки".
void TypingLoop::open_general_tab(uint64_t os) {
  const auto tab = testing::a11y_node_rect(*app, os, "Общие настройки");
  ASSERT_TRUE(tab) << "no tab \"Общие настройки\" in the settings tree";
  click(os, tab->x + tab->w / 2, tab->y + tab->h / 2);
  turns(2);
}

TEST_F(TypingLoop, SettingsNumbersAndTheWheelWhileTyping) {
  begin();
  if (!app) return;
  (void)app->open_dialog(PanelKind::PanelSettings, kDom);
  turns(6);
  const auto os = child_os();
  ASSERT_TRUE(os);
  open_general_tab(*os);
  ASSERT_EQ(app->panel_settings_room.windows.size(), 1u);
  auto& st = app->panel_settings_room.windows.begin()->second;
  auto padding = [&] {
    auto ws = app->handles.workspace->read();
    const auto& p = ws->windows[0].panels.at(kDom);
    return p.dom_settings ? p.dom_settings->dom.row_padding : app->handles.settings->read()->dom.row_padding;
  };
  const float before = padding();
  auto open_row = [&] {
    const auto r = testing::a11y_node_rect(*app, *os, "Отступ в ячейке, px");
    ASSERT_TRUE(r) << "no number row in the settings tree";
    click(*os, r->x + r->w - 30, r->y + r->h / 2);
    ASSERT_TRUE(st.entry);
  };
  open_row();
  type(*os, "1e20");
  EXPECT_EQ(st.entry->text, "120") << "the field shows what it took";
  EXPECT_TRUE(st.entry->refused) << "and is marked for the key it refused";
  key(*os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_FALSE(st.entry);
  EXPECT_FLOAT_EQ(padding(), before) << "no number from part of the typing";

  open_row();
  type(*os, "9");
  const float scroll = st.general.scroll_offset;
  on(*os).wheel(-2);
  turns(2);
  EXPECT_FALSE(st.entry) << "the wheel drops the typing";
  EXPECT_FLOAT_EQ(st.general.scroll_offset, scroll) << "and scrolls nothing";
  EXPECT_FLOAT_EQ(padding(), before);

  open_row();
  type(*os, "3");
  ctrl(*os, SDL_SCANCODE_A, SDLK_a);
  type(*os, "7");
  key(*os, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_FLOAT_EQ(padding(), 7);
}

// A number the settings window refuses is said in that window's footer, beside "Закрыть",
// drawn and named in its tree, never on the main window's card, naming what was typed (the
// refused keys too) while the field keeps its value; the next press there takes it away, and a
// value it takes leaves none.
TEST_F(TypingLoop, ASettingsRefusalShowsInTheSettingsWindow) {
  begin();
  if (!app) return;
  (void)app->open_dialog(PanelKind::PanelSettings, kDom);
  turns(6);
  const auto os = child_os();
  ASSERT_TRUE(os);
  open_general_tab(*os);
  auto& st = app->panel_settings_room.windows.begin()->second;
  // The footer's text runs of the settings window's last frame.
  auto drawn = [&](const std::string& s) -> const render::TextRun* {
    for (const render::TextRun& run : app->shown_frames[*os].text)
      if (run.text == s) return &run;
    return nullptr;
  };
  struct Case {
    const char* row;
    const char* typed;
    const char* named;   // what the refusal names: what was typed
    const char* reason;  // none: stored
  } const cases[] = {{"Отступ в ячейке, px", "40", "40", "Отступ в ячейке, px: допустимо от 0 до 32"},
                     {"Отступ в ячейке, px", "1.5", "1.5", "Отступ в ячейке, px: только целое число"},
                     {"Отступ в ячейке, px", "1e20", "1e20", "Отступ в ячейке, px: только цифры"},
                     {"Отступ в ячейке, px", "abc", "abc", "Отступ в ячейке, px: только цифры"},
                     {"Отступ в ячейке, px", "1-2", "1-2", "Отступ в ячейке, px: минус только первым символом"},
                     {"Отступ в ячейке, px", "6", "6", nullptr}};
  const float kept = app->handles.workspace->read()->windows[0].panels.at(kDom).dom_settings->dom.row_padding;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " ← " + c.typed);
    const auto r = testing::a11y_node_rect(*app, *os, c.row);
    ASSERT_TRUE(r);
    click(*os, r->x + r->w - 30, r->y + r->h / 2);
    ASSERT_TRUE(st.entry);
    type(*os, c.typed);
    key(*os, SDL_SCANCODE_RETURN, SDLK_RETURN);
    turns(2);
    EXPECT_FALSE(app->notice) << "nothing on the main window's card";
    if (!c.reason) {
      EXPECT_FALSE(st.refusal);
      EXPECT_FALSE(testing::a11y_node_rect(*app, *os, "Значение «6» не сохранено"));
      continue;
    }
    ASSERT_TRUE(st.refusal);
    EXPECT_FLOAT_EQ(app->handles.workspace->read()->windows[0].panels.at(kDom).dom_settings->dom.row_padding, kept)
        << "the field keeps its value";
    const std::string title = fmt::format("Значение «{}» не сохранено", c.named);
    // The tree is published a quarter second apart at most.
    for (int i = 0; i < 40 && !testing::a11y_node_rect(*app, *os, title); ++i) turns(1);
    ASSERT_TRUE(testing::a11y_node_rect(*app, *os, title)) << "the refusal is named in the settings window's tree";
    EXPECT_TRUE(testing::a11y_node_rect(*app, *os, c.reason));
    const auto close = testing::a11y_node_rect(*app, *os, "Закрыть");
    ASSERT_TRUE(close);
    for (const std::string& s : {title, std::string(c.reason)}) {
      const render::TextRun* run = drawn(s);
      ASSERT_TRUE(run) << "drawn whole: " << s;
      EXPECT_LT(run->x + app->text_width(s, run->size), close->x) << "left of \"Закрыть\": " << s;
      EXPECT_GE(run->y, close->y - 8) << "in the footer: " << s;
    }
    // A press on the section title beside it takes the refusal away.
    const auto header = testing::a11y_node_rect(*app, *os, "Общие настройки");
    ASSERT_TRUE(header);
    click(*os, header->x + header->w / 2, header->y + header->h / 2);
    turns(2);
    EXPECT_FALSE(st.refusal);
    EXPECT_FALSE(drawn(title));
    for (int i = 0; i < 40 && testing::a11y_node_rect(*app, *os, title); ++i) turns(1);
    EXPECT_FALSE(testing::a11y_node_rect(*app, *os, title));
  }
  auto ws = app->handles.workspace->read();
  EXPECT_FLOAT_EQ(ws->windows[0].panels.at(kDom).dom_settings->dom.row_padding, 6) << "the taken value stored";
}

// With one row left by the search, Enter in the instrument picker chooses that row.
TEST_F(TypingLoop, EnterOnTheOnlyPickerRowChoosesIt) {
  begin();
  if (!app) return;
  (void)app->open_dialog(PanelKind::InstrumentPicker, kDom);
  turns(4);
  const auto pick = child_os();
  ASSERT_TRUE(pick && app->instrument_picker_room.state);
  app->instrument_picker_room.state->selected.reset();
  type(*pick, "sol");
  key(*pick, SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_FALSE(app->instrument_picker_room.state);
  EXPECT_EQ(app->handles.workspace->read()->windows[0].panels.at(kDom).symbol, "SOLUSDT");
}

// Every action of the hotkey table, pressed through the real key chain, does what its row
// says (actions whose panel kind is not in the window log and find nothing to act on).
TEST_F(TypingLoop, EveryHotkeyActionDoesWhatItsRowSays) {
  begin({true, settings::ConfirmMode::OneClick, settings::ClickTradesMode::PlaceLimit});
  if (!app) return;
  using A = settings::HotkeyAction;
  {
    auto s = app->handles.settings->write();
    s->hotkeys.bindings["open_connections"] = "F2";
    s->hotkeys.bindings["add_dom"] = "F3";
    s->hotkeys.bindings["add_tape"] = "F4";
    s->hotkeys.bindings["close_panel"] = "F5";
    s->hotkeys.bindings["chart_drawing_lock_all"] = "F6";
    s->hotkeys.bindings["chart_drawing_hide_all"] = "F7";
    s->hotkeys.bindings["chart_drawing_remove_all"] = "F8";
  }
  korvid::testing::LogCapture logs;
  const model::DockRect dom = leaf(kDom);
  // The pointer over the DOM: the actions on the panel under it find the DOM.
  const int px = int(dom.x + dom.width / 2), py = int(dom.y + dom.height / 2);
  auto press_binding = [&](A a) {
    const std::string text = settings::hotkey_binding_text(app->handles.settings->read()->hotkeys, a).value_or("");
    const auto combo = settings::parse_hotkey(text);
    ASSERT_TRUE(combo) << settings::hotkey_action_info(a).name << " is bound to nothing";
    uint16_t mod = (combo->ctrl ? KMOD_LCTRL : 0) | (combo->alt ? KMOD_LALT : 0) | (combo->shift ? KMOD_LSHIFT : 0);
    SDL_Keycode sym = SDLK_UNKNOWN;
    std::string typed;
    if (const auto* c = std::get_if<char32_t>(&combo->key)) {
      sym = static_cast<SDL_Keycode>(*c);
      if (!mod || mod == KMOD_LSHIFT) typed = std::string(1, static_cast<char>(combo->shift ? std::toupper(int(*c)) : int(*c)));
    } else if (const auto* n = std::get_if<settings::HotkeyNamedKey>(&combo->key)) {
      using K = settings::NamedKeyKind;
      switch (n->kind) {
        case K::F: sym = SDLK_F1 + (n->f - 1); break;
        case K::Space: sym = SDLK_SPACE; if (!mod) typed = " "; break;
        case K::ArrowLeft: sym = SDLK_LEFT; break;
        case K::ArrowRight: sym = SDLK_RIGHT; break;
        case K::Home: sym = SDLK_HOME; break;
        default: FAIL() << text;
      }
    } else {
      return;  // a bare modifier: the drag and merge presses read it, no key does anything
    }
    on(main_os).motion(px, py);
    on(main_os).key(SDL_GetScancodeFromKey(sym), sym, typed, mod);
    on(main_os).key_up(SDL_GetScancodeFromKey(sym), sym, mod);
    turns(2);
    EXPECT_TRUE(logs.contains(std::string("-> ") + std::string(settings::hotkey_action_info(a).name)))
        << text << " did not reach " << settings::hotkey_action_info(a).name;
  };
  auto close_children = [&] {
    if (app->connections_room.state) (void)app->close_dialog(PanelKind::Connections, app->connections_room.state->panel_id);
    if (app->instrument_picker_room.state)
      (void)app->close_dialog(PanelKind::InstrumentPicker, app->instrument_picker_room.panel);
    turns(2);
  };
  for (uint8_t i = 0; i < settings::HOTKEY_ACTION_COUNT; ++i) {
    const A a = static_cast<A>(i);
    if (a == A::ClosePanel) continue;  // last: it takes the DOM away
    const size_t orders_before = orders();
    const bool headers_before = header_hidden(kDom);
    press_binding(a);
    switch (a) {
      case A::OpenConnections: EXPECT_TRUE(app->connections_room.state); break;
      case A::AddDom:
      case A::AddTape: {
        ASSERT_TRUE(app->instrument_picker_room.state);
        EXPECT_EQ(app->instrument_picker_room.state->target.kind, model::InstrumentPickerTarget::Kind::New);
        EXPECT_EQ(app->instrument_picker_room.state->target.new_kind, a == A::AddDom ? 0 : 1);
        break;
      }
      case A::TogglePanelHeader:
      case A::ToggleAllHeaders:
        EXPECT_NE(header_hidden(kDom), headers_before);
        press_binding(a);  // and back
        EXPECT_EQ(header_hidden(kDom), headers_before);
        break;
      case A::Recenter: EXPECT_TRUE(logs.contains("-> Recenter")); break;
      case A::TradeBuyMarket:
      case A::TradeSellMarket:
      case A::TradeBuyAtBid:
      case A::TradeSellAtAsk: EXPECT_EQ(orders(), orders_before + 1) << settings::hotkey_action_info(a).name; break;
      case A::TradeCancelAll: {
        size_t live = 0;
        for (const auto& [id, o] : app->trading_ui.state->book.orders.all())
          live += o.status == core::trading::OrderStatus::Active || o.status == core::trading::OrderStatus::PendingNew;
        EXPECT_EQ(live, 0u);
        break;
      }
      case A::TradeClosePosition:
      case A::TradeReversePosition: break;  // the one order path: a position's order or its notice
      default: EXPECT_EQ(orders(), orders_before) << settings::hotkey_action_info(a).name; break;
    }
    close_children();
  }
  press_binding(A::ClosePanel);
  auto ws = app->handles.workspace->read();
  EXPECT_FALSE(ws->windows[0].panels.contains(kDom)) << "the panel under the pointer closed";
}

}  // namespace
}  // namespace korvid::ui::app
