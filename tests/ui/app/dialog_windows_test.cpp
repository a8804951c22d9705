// Dialog windows opened and closed through the real event loop (a private Xvfb when DISPLAY is
// unset): the main window holds a DOM and a trading panel on the demo connection; each dialog
// is opened the way a user opens it (status chip, a connection row's settings button, the DOM
// header's title and account button, an order button with confirmation on), drawn, and closed
// by the window manager's close request. The main window must then show exactly what it
// showed before: the same text runs and the same pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gl_env.h"
#include "korvid/ui/app/app.h"
#include "korvid/runtime/channel.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/connection_settings/layout.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/dialogs/first_run/room.h"
#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/dialogs/global_settings/room.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/templates_tab.h"
#include "korvid/ui/kit/color_fields.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/ui/render/geometry.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/sdl_events.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;

using model::PanelKind;
namespace tl = ui::panels::trading;

constexpr uint64_t kDemo = 1, kDom = 1, kTrading = 2;

settings::Settings dialog_settings() {
  auto s = settings::settings_default();
  s.main_window = settings::MainWindowGeometry{0, 0, 1100, 700, false};
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  s.connection.items = {demo};
  s.connection.active = 0;
  s.trading.confirm = settings::ConfirmMode::Always;
  s.interface.dim_inactive = false;  // focus moves between windows; the veil is not the subject
  return s;
}

model::Workspace dialog_workspace() {
  model::WindowState w;
  auto dom = model::PanelState::make(kDom, PanelKind::Dom, "TEST");
  auto trading = model::PanelState::make(kTrading, PanelKind::Trading, "TEST");
  dom.account = trading.account = settings::AccountRef{kDemo, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(dom));
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(trading));
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.55f, 0.45f},
                                  {model::DockNode::leaf(kDom), model::DockNode::leaf(kTrading)});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "dialogs";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

core::MarketState dialog_market() {
  core::MarketState m("TEST", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  for (int i = 0; i < 10; ++i) {
    m.partial_book.bids[core::price_key(99.49 - 0.01 * i)] = static_cast<uint32_t>(10 + i);
    m.partial_book.asks[core::price_key(100.00 + 0.01 * i)] = static_cast<uint32_t>(20 + i);
  }
  m.revision = 1;
  return m;
}

struct MainShot {
  std::vector<std::string> text;  // "text @ x,y" of every main and overlay run
  std::vector<std::uint8_t> pixels;
};

class DialogWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"},
                                             dialog_market());
    h.settings = make_shared_value<settings::Settings>(dialog_settings());
    h.workspace = make_shared_value<model::Workspace>(dialog_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    h.instrument_rows = core::instrument_rows_new();
    h.instrument_index = core::instrument_expiries_new();
    h.adapter_commands.emplace(commands.first);
    h.control_commands.emplace(control.first);
    app = app_new(0, std::move(h), std::filesystem::path(::testing::TempDir()) / "dialogs" / "config" / "ui.toml");
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    for (const auto& [id, w] : app->windows.os_windows)
      if (w.is_main) main_os = id;
    ASSERT_NE(main_os, 0u);
    turn(4);
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }

  // One turn of the loop: queued events handled, a tick's roll, every window drawn.
  void turn(int frames = 2) {
    for (int i = 0; i < frames; ++i) {
      korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
      flush_pending_key(*app);
      roll(*app, WakeKind::Tick);
      for (auto& [id, w] : app->windows.os_windows) app->force_frames.insert(id);
      serve_redraws(*app);
      about_to_wait(*app);
    }
  }
  korvid::testing::SdlEvents on(uint64_t os) const { return korvid::testing::SdlEvents{static_cast<uint32_t>(os)}; }
  void click(uint64_t os, std::pair<int, int> at) {
    on(os).motion(at.first, at.second);
    on(os).click(at.first, at.second);
    turn();
  }
  render::OsWindow& main() { return app->windows.os_windows.at(main_os); }

  // Every child window closed by its own close button, one turn each.
  void close_child_windows() {
    std::vector<uint64_t> open;
    {
      auto ws = app->handles.workspace->read();
      for (const auto& win : ws->windows)
        if (win.child)
          if (auto os = window_registry_os_id(app->windows, win.id)) open.push_back(*os);
    }
    for (uint64_t os : open) {
      on(os).close();
      turn();
    }
  }

  // The main window with the pointer gone, drawn once more and read back.
  MainShot shot() {
    on(main_os).window_event(SDL_WINDOWEVENT_LEAVE);
    turn();
    app->force_frames.insert(main_os);
    main().capture_next_frame = true;
    EXPECT_TRUE(redraw(*app, main_os));
    MainShot s;
    const ShownFrame& f = app->shown_frames.at(main_os);
    for (const auto* q : {&f.text, &f.overlay_text})
      for (const auto& r : *q) s.text.push_back(r.text + " @ " + std::to_string(r.x) + "," + std::to_string(r.y));
    s.pixels = main().captured;
    return s;
  }

  // The OS window of the open dialog of `kind`, with its panel.
  std::optional<std::pair<uint64_t, uint64_t>> dialog(PanelKind kind) {
    auto ws = app->handles.workspace->read();
    for (const auto& w : ws->windows)
      for (const auto& [pid, p] : w.panels)
        if (p.kind == kind)
          if (auto os = window_registry_os_id(app->windows, w.id); os && app->windows.os_windows.count(*os))
            return std::pair{*os, pid};
    return std::nullopt;
  }

  dock::HeaderLayout dom_header() {
    auto [lw, lh] = render::window_inner_size_logical(main());
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<dock::HeaderEntry> entries;
    {
      auto ws = app->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
    }
    for (const auto& e : entries)
      if (e.panel_id == kDom)
        if (auto l = panel_header_geometry(*app, main_os, e)) return *l;
    ADD_FAILURE() << "the DOM's header is not laid out";
    return {};
  }
  static std::pair<int, int> mid(const render::Rect& r) { return {int(r.x + r.w / 2), int(r.y + r.h / 2)}; }

  void open_connections() {
    auto [lw, lh] = render::window_inner_size_logical(main());
    click(main_os, {40, static_cast<int>(lh) - 8});  // the connection's status chip
  }
  // The connections window's first row settings button.
  void open_connection_settings() {
    open_connections();
    auto d = dialog(PanelKind::Connections);
    ASSERT_TRUE(d);
    auto rect = panel_rect_in_window(*app, app->windows.os_windows.at(d->first), d->first, d->second);
    ASSERT_TRUE(rect);
    const dialogs::common::DialogLayout cd = dialogs::common::dialog_layout(*rect);
    const uint64_t count = app->handles.settings->read()->connection.items.size();
    for (float y = rect->y; y < rect->y + rect->h; y += 2)
      for (float x = rect->x; x < rect->x + rect->w; x += 2) {
        const auto& s = *app->connections_room.state;
        const auto h = dialogs::connections::connections_hit(cd, x, y, s.mode, count, s.first_row);
        if (h.code == dialogs::connections::ConnectionsHitCode::OpenRowSettings && h.payload == 0) {
          click(d->first, {int(x) + 1, int(y) + 1});
          return;
        }
      }
    ADD_FAILURE() << "no settings button on the connection's row";
  }
  void open_order_confirmation() {
    auto [lw, lh] = render::window_inner_size_logical(main());
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<model::DockLeafRect> leaves;
    {
      auto ws = app->handles.workspace->read();
      model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
    }
    render::Rect content;
    for (const auto& l : leaves)
      if (l.panel_id == kTrading) content = {l.rect.x, l.rect.y + 22, l.rect.width, l.rect.height - 22};
    const auto snap = app_panel_trading_snapshot(*app, app->trading_ui, kTrading);
    const auto layout = tl::trading_panel_layout(content, tl::trading_panel_metrics({}, content.w), snap.order_count);
    ASSERT_TRUE(layout);
    click(main_os, mid(layout->order_buttons[0][0]));
  }

  // The centre of the control `label` where the window's accessibility tree puts it, in logical px.
  std::optional<std::pair<int, int>> node_centre(uint64_t os, std::string_view label) {
    const auto& w = app->windows.os_windows.at(os);
    const double s = w.scale_factor > 0 ? w.scale_factor : 1;
    for (const auto& n : app->a11y_surfaces[os].nodes)
      if (n.label == label && n.bounds[2] > n.bounds[0])
        return std::pair{int((n.bounds[0] + n.bounds[2]) / 2 / s), int((n.bounds[1] + n.bounds[3]) / 2 / s)};
    return std::nullopt;
  }

  const render::GpuContext* gpu = nullptr;
  std::pair<rt::Sender<adapters::AdapterCommandMessage>, rt::Receiver<adapters::AdapterCommandMessage>> commands =
      rt::channel<adapters::AdapterCommandMessage>(64);
  std::pair<rt::Sender<adapters::ControlCommand>, rt::Receiver<adapters::ControlCommand>> control =
      rt::channel<adapters::ControlCommand>(64);
  ManualClock manual_clock;  // the App's clock where a test sets it; outlives the App
  std::unique_ptr<App> app;
  uint64_t main_os = 0;
};

// Each dialog, opened and closed again, leaves the main window's text and pixels as they were;
// nothing of the text layer's GL work fails on the way.
TEST_F(DialogWindows, ClosingADialogLeavesTheMainWindowAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> open;
    std::vector<PanelKind> windows;  // the dialog windows it opens, closed last first
  };
  const Case cases[] = {
      {"connections", [&] { open_connections(); }, {PanelKind::Connections}},
      {"connection settings", [&] { open_connection_settings(); },
       {PanelKind::Connections, PanelKind::ConnectionSettings}},
      {"instrument picker", [&] { click(main_os, mid(dom_header().title_rect)); }, {PanelKind::InstrumentPicker}},
      {"account picker",
       [&] {
         auto l = dom_header();
         ASSERT_TRUE(l.account_label_rect);
         click(main_os, mid(*l.account_label_rect));
       },
       {PanelKind::AccountPicker}},
      {"order confirmation", [&] { open_order_confirmation(); }, {PanelKind::OrderConfirm}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvid::testing::LogCapture logs;
    const MainShot before = shot();
    ASSERT_FALSE(before.text.empty());
    c.open();
    std::vector<uint64_t> opened;
    for (PanelKind k : c.windows) {
      auto d = dialog(k);
      ASSERT_TRUE(d) << "the dialog window did not open";
      // Its own frame went through the shared text layer.
      EXPECT_GT(app->windows.os_windows.at(d->first).frames_presented, 1u);
      EXPECT_FALSE(app->shown_frames.at(d->first).text.empty());
      opened.push_back(d->first);
    }
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
      on(*it).close();
      turn();
      EXPECT_EQ(app->windows.os_windows.count(*it), 0u) << "the close request left the window open";
    }
    for (PanelKind k : c.windows) EXPECT_FALSE(dialog(k));
    const MainShot after = shot();
    EXPECT_EQ(after.text, before.text);
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < after.pixels.size(); i += 4)
      if (!std::equal(&after.pixels[i], &after.pixels[i] + 4, &before.pixels[i])) ++differing;
    EXPECT_EQ(differing, 0u) << "pixels of the main window changed";
    for (const auto& line : logs.texts()) EXPECT_EQ(line.find("text prepare"), std::string::npos) << line;
    for (const auto& line : logs.texts()) EXPECT_EQ(line.find("text render"), std::string::npos) << line;
  }
}

// Every dialog kind, opened from a parent whose cascade would put the dialog past the screen's
// right and bottom edges, opens wholly on the screen; then a press on its title bar and a drag
// move it by the pointer's travel (some dialogs take every other press of their window).
TEST_F(DialogWindows, EveryDialogOpensOnTheScreenAndMovesByItsTitleBar) {
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0);
  // The parent's top-left plus the cascade step leaves too little room for any of them.
  SDL_SetWindowPosition(main().window.get(), screen.w - 580, screen.h - 424);
  turn();
  // Each press is a second after the last: none makes a double click with the one before.
  ManualClock& clock = manual_clock;
  app->clock = &clock;
  struct Case {
    const char* name;
    std::function<void()> open;
    PanelKind kind;  // the window dragged; the others `open` made are closed with it
  };
  const Case cases[] = {
      {"Настройки: Трейдер", [&] { app->open_dialog(PanelKind::PanelSettings, kTrading); }, PanelKind::PanelSettings},
      {"columns", [&] { app->open_dialog(PanelKind::Columns, kDom); }, PanelKind::Columns},
      {"colour picker",
       [&] { dialogs::color_picker::open_color_picker_for_theme_color(*app, app->color_picker_room, 0); },
       PanelKind::ColorPicker},
      {"global settings", [&] { app->open_dialog(PanelKind::GlobalSettings, 0); }, PanelKind::GlobalSettings},
      {"Подключения", [&] { open_connections(); }, PanelKind::Connections},
      {"connection settings", [&] { open_connection_settings(); }, PanelKind::ConnectionSettings},
      {"instrument picker", [&] { app->open_dialog(PanelKind::InstrumentPicker, kDom); }, PanelKind::InstrumentPicker},
      {"Выбор счёта", [&] { app->open_dialog(PanelKind::AccountPicker, kDom); }, PanelKind::AccountPicker},
      {"order confirmation", [&] { open_order_confirmation(); }, PanelKind::OrderConfirm},
      {"first run",
       [&] {
         // The wizard opens only over a fresh configuration.
         const settings::Settings kept = *app->handles.settings->read();
         {
           auto st = app->handles.settings->write();
           st->connection = settings::settings_default().connection;
           st->workspace = settings::settings_default().workspace;
           st->first_run_done = false;
         }
         dialogs::first_run::first_run_open_at_start(*app, app->first_run_room);
         *app->handles.settings->write() = kept;
       },
       PanelKind::FirstRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.advance(std::chrono::seconds(1));
    c.open();
    turn(4);
    clock.advance(std::chrono::seconds(1));
    auto d = dialog(c.kind);
    ASSERT_TRUE(d) << "the dialog window did not open";
    SDL_Window* w = app->windows.os_windows.at(d->first).window.get();
    int x0 = 0, y0 = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(w, &x0, &y0);
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_GE(x0, screen.x);
    EXPECT_GE(y0, screen.y);
    EXPECT_LE(x0 + ww, screen.x + screen.w) << "its right edge is off the screen";
    EXPECT_LE(y0 + wh, screen.y + screen.h) << "its bottom edge is off the screen";

    // The pointer on the title bar, left of the window buttons; the display's pointer goes
    // where each event says, relative to where the window stands then.
    const int px = 60, py = 10;
    auto pointer_to = [&](int dx, int dy) {
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(w, &wx, &wy);
      SDL_WarpMouseGlobal(x0 + px + dx, y0 + py + dy);
      on(d->first).motion(x0 + px + dx - wx, y0 + py + dy - wy);
      turn(1);
    };
    SDL_WarpMouseGlobal(x0 + px, y0 + py);
    on(d->first).motion(px, py);
    on(d->first).button(px, py, true);
    turn(1);
    for (auto [dx, dy] : {std::pair{-3, 0}, {-20, -6}, {-45, -17}}) pointer_to(dx, dy);
    on(d->first).button(px - 45, py - 17, false);
    turn(1);
    int x1 = 0, y1 = 0;
    SDL_GetWindowPosition(w, &x1, &y1);
    EXPECT_EQ(x1 - x0, -45);
    EXPECT_EQ(y1 - y0, -17);
    EXPECT_FALSE(app->window_move_state);
    EXPECT_TRUE(dialog(c.kind)) << "the press on the title bar closed the dialog";

    // Closed again, so that the next one opens at the first cascade step.
    close_child_windows();
  }
}

// A double click on a row of "Выбор счёта" chooses that account, as "ОК" would; a single click
// only selects it, and a double click spread over two rows chooses neither.
TEST_F(DialogWindows, ADoubleClickOnAnAccountRowChoosesIt) {
  {
    auto st = app->handles.settings->write();
    settings::Account second;
    second.id = 2;
    second.name = "Второй";
    st->connection.items[0].accounts.push_back(second);
  }
  ManualClock& clock = manual_clock;
  app->clock = &clock;
  auto open_picker = [&] {
    clock.advance(std::chrono::seconds(1));
    auto l = dom_header();
    ASSERT_TRUE(l.account_label_rect);
    click(main_os, mid(*l.account_label_rect));
    turn(2);
    clock.advance(std::chrono::seconds(1));  // the window's tree is built again
    turn(2);
  };
  auto row = [&](uint64_t os, std::string_view account) {
    for (const auto& n : app->a11y_surfaces[os].nodes)
      if (n.label.find(fmt::format("→ {} ·", account)) != std::string::npos) return node_centre(os, n.label);
    return std::optional<std::pair<int, int>>{};
  };
  auto account_of_dom = [&] { return model::workspace_panel(*app->handles.workspace->read(), kDom)->account; };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> clicks;  // account row, ms after the click before
    bool chosen;
  } cases[] = {
      {"one click", {{"Второй", 0}}, false},
      {"two clicks 1 s apart", {{"Второй", 0}, {"Второй", 1000}}, false},
      {"a double click over two rows", {{"Демо", 0}, {"Второй", 150}}, false},
      {"a double click", {{"Второй", 0}, {"Второй", 150}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_picker();
    auto d = dialog(PanelKind::AccountPicker);
    ASSERT_TRUE(d);
    for (const auto& [account, after] : c.clicks) {
      clock.advance(std::chrono::milliseconds(after));
      auto at = row(d->first, account);
      ASSERT_TRUE(at) << "no row of " << account;
      click(d->first, *at);
    }
    EXPECT_EQ(!dialog(PanelKind::AccountPicker), c.chosen);
    EXPECT_EQ(account_of_dom(), (settings::AccountRef{kDemo, c.chosen ? 2u : 1u}));
    if (auto left = dialog(PanelKind::AccountPicker)) {
      on(left->first).close();
      turn();
    }
  }
}

// Ctrl+A selects the whole text of every field, whatever it held: the next key replaces it. The
// keys come as the keyboard sends them (Ctrl+A with the "a" the layout types), into the window
// whose field has the keyboard; each field is given the keyboard the way a user gives it.
TEST_F(DialogWindows, CtrlASelectsTheWholeTextOfEveryField) {
  ManualClock& clock = manual_clock;
  app->clock = &clock;
  auto settings_window = [&](PanelKind target) -> dialogs::panel_settings::SettingsWindowState& {
    app->open_dialog(PanelKind::PanelSettings, target == PanelKind::Dom ? kDom : kTrading);
    turn(4);
    auto d = dialog(PanelKind::PanelSettings);
    EXPECT_TRUE(d);
    return app->panel_settings_room.windows.at(d ? d->second : 0);
  };
  constexpr uint64_t kGroup = 20;
  struct Field {
    const char* name;
    std::function<uint64_t()> focus;  // the OS window that then takes the keys
    std::function<std::string()> text;
  };
  const Field fields[] = {
      {"window rename",
       [&] {
         {
           auto ws = app->handles.workspace->write();
           model::WindowState w;
           w.name = "Группа";
           w.child = true;
           w.popped_out = true;
           model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kGroup, PanelKind::Tape, "TEST"));
           model::panel_map_insert(w.panels, w.panel_id_hint,
                                   model::PanelState::make(kGroup + 1, PanelKind::Dom, "TEST"));
           w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                           {model::DockNode::leaf(kGroup), model::DockNode::leaf(kGroup + 1)});
           model::window_snapshot_dock(w);
           ws->add_window("Группа", std::move(w));
         }
         sync_os_windows(*app, *app);
         turn(2);
         uint64_t os = 0;
         for (const auto& [id, w] : app->windows.os_windows)
           if (!w.is_main) os = id;
         // A double click on its title.
         click(os, {18, 12});
         clock.advance(std::chrono::milliseconds(100));
         click(os, {18, 12});
         EXPECT_TRUE(app->window_rename);
         return os;
       },
       [&] { return app->window_rename ? app->window_rename->text : "(closed)"; }},
      {"instrument picker search",
       [&] {
         click(main_os, mid(dom_header().title_rect));
         return dialog(PanelKind::InstrumentPicker).value_or(std::pair{main_os, uint64_t{0}}).first;
       },
       [&] { return app->instrument_picker_room.state ? app->instrument_picker_room.state->search.text : "(closed)"; }},
      {"column title",
       [&] {
         auto& w = settings_window(PanelKind::Dom);
         w.tab = dialogs::panel_settings::SettingsTab::Columns;
         w.columns.selected = 0;
         w.columns.title_edit = "Цена";  // as a press on the title field starts it
         return dialog(PanelKind::PanelSettings)->first;
       },
       [&] {
         auto d = dialog(PanelKind::PanelSettings);
         const auto& e = app->panel_settings_room.windows.at(d->second).columns.title_edit;
         return e ? *e : "(closed)";
       }},
      {"template name",
       [&] {
         auto& w = settings_window(PanelKind::Dom);
         w.tab = dialogs::panel_settings::SettingsTab::Templates;
         dialogs::panel_settings::TemplateNameForm form;
         form.field.focused = true;  // as "Добавить" opens it
         dialogs::panel_settings::tabs_state(dialog(PanelKind::PanelSettings)->second).templates.form = form;
         return dialog(PanelKind::PanelSettings)->first;
       },
       [&] {
         const auto& f = dialogs::panel_settings::tabs_state(dialog(PanelKind::PanelSettings)->second).templates.form;
         return f ? f->field.text : "(closed)";
       }},
      {"colour hex",
       [&] {
         dialogs::color_picker::open_color_picker_for_theme_color(*app, app->color_picker_room, 0);
         turn(4);
         kit::color_field_focus(app->color_picker_room.state.fields, 0);  // as a press on the field
         return dialog(PanelKind::ColorPicker)->first;
       },
       [&] { return app->color_picker_room.state.fields.edit; }},
      {"trading volume",
       [&] {
         auto [lw, lh] = render::window_inner_size_logical(main());
         const render::Rect a = render::dock_area_rect(lw, lh, true, true);
         std::vector<model::DockLeafRect> leaves;
         {
           auto ws = app->handles.workspace->read();
           model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
         }
         render::Rect content;
         for (const auto& l : leaves)
           if (l.panel_id == kTrading) content = {l.rect.x, l.rect.y + 22, l.rect.width, l.rect.height - 22};
         const auto snap = app_panel_trading_snapshot(*app, app->trading_ui, kTrading);
         const auto layout = tl::trading_panel_layout(content, tl::trading_panel_metrics({}, content.w), snap.order_count);
         EXPECT_TRUE(layout);
         if (layout) click(main_os, mid(layout->volume_field));
         return main_os;
       },
       [&] { return trading_panel_input(app->trading_ui, kTrading).volume_text; }},
  };
  auto press = [&](uint64_t os, SDL_Scancode code, SDL_Keycode sym, const char* text, uint16_t mod = KMOD_NONE) {
    on(os).key(code, sym, text, mod);
    turn(1);
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    clock.advance(std::chrono::seconds(1));
    const uint64_t os = f.focus();
    turn(2);
    press(os, SDL_SCANCODE_1, SDLK_1, "1");
    press(os, SDL_SCANCODE_2, SDLK_2, "2");
    EXPECT_TRUE(f.text().ends_with("12")) << f.text();
    on(os).key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, "", KMOD_LCTRL);
    press(os, SDL_SCANCODE_A, SDLK_a, "a", KMOD_LCTRL);
    on(os).key_up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    turn(1);
    EXPECT_TRUE(f.text().ends_with("12")) << "Ctrl+A typed into the field: " << f.text();
    press(os, SDL_SCANCODE_7, SDLK_7, "7");
    EXPECT_EQ(f.text(), "7");
    // The next field starts with no other window open.
    on(os).key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
    turn(1);
    close_child_windows();
  }
}

// A press that closes its own window: X ends the press's grab with the window, and its release
// would never come, so SDL would count the button as held and drop the next press. The window
// leaves the registry at once and goes from the display only at the release.
TEST_F(DialogWindows, AWindowClosedByAPressInItGoesAtTheRelease) {
  open_connections();
  auto d = dialog(PanelKind::Connections);
  ASSERT_TRUE(d);
  const uint64_t os = d->first;
  auto close = node_centre(os, "Закрыть");
  ASSERT_TRUE(close);
  on(os).motion(close->first, close->second);
  on(os).button(close->first, close->second, true);
  turn();
  EXPECT_FALSE(dialog(PanelKind::Connections)) << "the press did not close the connections window";
  EXPECT_EQ(app->windows.os_windows.count(os), 0u);
  EXPECT_NE(SDL_GetWindowFromID(static_cast<uint32_t>(os)), nullptr) << "the window went while the button was down";
  on(os).button(close->first, close->second, false);
  turn();
  EXPECT_EQ(SDL_GetWindowFromID(static_cast<uint32_t>(os)), nullptr) << "the window stayed after the release";
  EXPECT_TRUE(app->closing_windows.empty());
  // The next press on the main window is taken: the chip opens the connections window again.
  open_connections();
  EXPECT_TRUE(dialog(PanelKind::Connections));

  // A window closed otherwise (the window manager's close) goes at once.
  d = dialog(PanelKind::Connections);
  ASSERT_TRUE(d);
  on(d->first).close();
  turn();
  EXPECT_EQ(SDL_GetWindowFromID(static_cast<uint32_t>(d->first)), nullptr);
}

// A new connection added through the controls the window's accessibility tree names at each step
// (the list, the kind picker, the new entry's form, the new row's "Подключиться"), pressed where
// the tree puts them.
TEST_F(DialogWindows, ANewBinanceConnectionIsAddedThroughTheControlsItsTreeNames) {
  open_connections();
  auto d = dialog(PanelKind::Connections);
  ASSERT_TRUE(d);
  const uint64_t os = d->first;
  for (const char* label :
       {"Добавить подключение", "Binance — фьючерсы USDT-M", "ОК", "Подключиться: Binance — Binance фьючерсы"}) {
    SCOPED_TRACE(label);
    auto at = node_centre(os, label);
    ASSERT_TRUE(at) << "the tree has no " << label;
    click(os, *at);
  }
  auto s = app->handles.settings->read();
  ASSERT_EQ(s->connection.items.size(), 2u);
  EXPECT_EQ(s->connection.items[1].kind, settings::ConnectionKind::Binance);
  EXPECT_EQ(s->connection.items[1].market, settings::ConnectionMarket::Futures);
  EXPECT_EQ(s->connection.active, 1u) << "the row's \"Подключиться\" did not reach its toggle";
}

// The new entry's form of each kind names, after its two buttons, each field row it lays out,
// where the row is: a press at the node focuses that field.
TEST_F(DialogWindows, TheFormOfEachKindNamesItsFieldRowsWhereAPressFocusesThem) {
  using model::FormField;
  struct Case {
    const char* kind;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"QUIK", {"Название", "Адрес"}},
      {"Binance — фьючерсы USDT-M", {"Название", "API-ключ", "Секрет API", "Порог пыли, $", "Глубина книги"}},
      {"Binance — спот", {"Название", "API-ключ", "Секрет API", "Порог пыли, $", "Глубина книги"}},
      {"Демо (Sim)", {"Название", "Баланс"}},
  };
  open_connections();
  auto d = dialog(PanelKind::Connections);
  ASSERT_TRUE(d);
  const uint64_t os = d->first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const char* label : {"Добавить подключение", c.kind}) {
      auto at = node_centre(os, label);
      ASSERT_TRUE(at) << "the tree has no " << label;
      click(os, *at);
    }
    std::vector<std::string> labels;
    for (const auto& n : app->a11y_surfaces[os].nodes)
      if (n.role == "button") labels.push_back(n.label);
    std::vector<std::string> want = {"ОК", "Отмена"};
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(labels, want);
    for (size_t field = 0; field < model::kFormFieldCount; ++field) {
      const std::string name = model::kFormFieldLabels[field];
      if (field == model::kFieldDepth || std::find(c.rows.begin(), c.rows.end(), name) == c.rows.end()) continue;
      auto at = node_centre(os, name);
      ASSERT_TRUE(at) << name;
      click(os, *at);
      const auto* form = std::get_if<dialogs::connections::ConnectionsFormMode>(&app->connections_room.state->mode);
      ASSERT_TRUE(form);
      EXPECT_EQ(form->form.focused, field) << "a press on the node of " << name;
    }
    auto cancel = node_centre(os, "Отмена");
    ASSERT_TRUE(cancel);
    click(os, *cancel);
    ASSERT_TRUE(node_centre(os, "Добавить подключение")) << "\"Отмена\" did not go back to the list";
  }
}

bool shows(const MainShot& s, std::string_view prefix) {
  for (const auto& t : s.text)
    if (t.rfind(prefix, 0) == 0) return true;
  return false;
}

// The tour walked to its end by mouse: each press on the bubble's forward button shows the next
// stop (its title and counter); the last one reads "Готово" and ends the tour.
TEST_F(DialogWindows, TheTourShowsEachStopInTurnAndEndsOnTheLast) {
  korvid::testing::LogCapture logs;
  dialogs::first_run::first_run_mark_done(*app, app->first_run_room, true);  // "Начать тур"
  turn();
  const auto steps = dialogs::first_run::first_run_tour_layout(*app, app->first_run_room, main_os);
  ASSERT_EQ(steps.size(), 3u);  // the DOM, the "Окно" button, the status bar
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const MainShot s = shot();
    EXPECT_TRUE(shows(s, fmt::format("{} / {} @", i + 1, steps.size())));
    EXPECT_TRUE(shows(s, std::string(steps[i].texts[0]) + " @"));
    EXPECT_TRUE(shows(s, i + 1 < steps.size() ? "Далее @" : "Готово @"));
    const auto t = dialogs::first_run::first_run_tour_hit(*app, app->first_run_room, main_os);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->index, i);
    click(main_os, mid(t->overlay.forward));
  }
  EXPECT_FALSE(app->first_run_room.tour_window);
  EXPECT_TRUE(logs.contains("first run: tour finished"));
  EXPECT_FALSE(shows(shot(), "Готово @"));
}

// A double click on "Очистить данные" deletes nothing: its first press asks, naming what goes,
// and its second lands on "Отмена", too soon to answer anything. The question's tree names its
// buttons and itself. "Отмена" keeps the data; "Да, удалить", pressed on its own, deletes it;
// the size then reads 0 and a notice says what went.
TEST_F(DialogWindows, ClearingStoredDataTakesItsOwnPress) {
  ManualClock& clock = manual_clock;
  app->clock = &clock;
  const auto root = std::filesystem::path(::testing::TempDir()) / "clear-data" / "history";
  std::filesystem::remove_all(root.parent_path());
  std::filesystem::create_directories(root / "binance-futures" / "TEST");
  std::ofstream(root / "binance-futures" / "TEST" / "1m.bin") << std::string(2048, 'c');
  app->history_pump.history_root = root;
  app->history_pump.run_off_ui = nullptr;  // the storage walk at once
  ASSERT_TRUE(app->open_dialog(PanelKind::GlobalSettings, 0));
  turn(4);
  auto d = dialog(PanelKind::GlobalSettings);
  ASSERT_TRUE(d);
  auto rect = panel_rect_in_window(*app, app->windows.os_windows.at(d->first), d->first, d->second);
  ASSERT_TRUE(rect);
  const auto l = dialogs::global_settings::global_settings_layout(*rect);
  auto& st = *dialog_rooms(*app).global_settings;
  ASSERT_EQ(st.storage_text, "2.0 КБ");
  auto labels = [&] {
    turn();
    std::vector<std::string> out;
    for (const auto& n : app->a11y_surfaces[d->first].nodes) out.push_back(n.label);
    return out;
  };
  auto has = [](const std::vector<std::string>& v, std::string_view l) { return std::find(v.begin(), v.end(), l) != v.end(); };

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "then Отмена" : "then Да, удалить");
    click(d->first, mid(l.clear_data));
    clock.advance(std::chrono::milliseconds(150));
    click(d->first, mid(l.clear_data));  // the double click's second press
    EXPECT_TRUE(st.clear_confirm) << "the second press of the double click answered the question";
    EXPECT_TRUE(std::filesystem::exists(root / "binance-futures" / "TEST" / "1m.bin"));
    const std::string question = dialogs::global_settings::clear_data_question(st);
    EXPECT_EQ(question, "Удалить всю сохранённую историю свечей и сделок (2.0 КБ)? Вернуть её нельзя.");
    const auto named = labels();
    for (std::string_view l : {std::string_view("Отмена"), std::string_view("Да, удалить"), std::string_view(question)})
      EXPECT_TRUE(has(named, l)) << "the tree lacks " << l;
    for (std::string_view l : {"Проверить данные", "Очистить данные"}) EXPECT_FALSE(has(named, l)) << l;
    clock.advance(std::chrono::milliseconds(400));
    auto at = node_centre(d->first, round == 0 ? "Отмена" : "Да, удалить");
    ASSERT_TRUE(at);
    if (round == 1) {
      EXPECT_NE(*at, mid(l.clear_data)) << "the yes stands under the press that asked";
    }
    click(d->first, *at);
    EXPECT_FALSE(st.clear_confirm);
    if (round == 0) {
      EXPECT_TRUE(std::filesystem::exists(root / "binance-futures" / "TEST" / "1m.bin")) << "\"Отмена\" deleted";
      EXPECT_FALSE(app->notice);
      clock.advance(std::chrono::milliseconds(400));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  turn(2);
  EXPECT_EQ(st.storage_text, "0 Б");
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Сохранённая история свечей и сделок удалена");
  EXPECT_EQ(app->notice->second, (std::vector<std::string>{"Освобождено: 2.0 КБ", "Папка: " + root.string()}));
}

// The other questions whose yes deletes: a press that comes with the gesture that asked (sooner
// than the double-click time, on the yes or where the asking press was) answers nothing; the
// yes pressed after it deletes.
TEST_F(DialogWindows, NoDeleteQuestionIsAnsweredByTheGestureThatAskedIt) {
  ManualClock& clock = manual_clock;
  app->clock = &clock;
  auto connections = [&] { return app->handles.settings->read()->connection.items.size(); };
  // The first point of the connections window whose hit is `code` on row 0.
  auto connections_button = [&](dialogs::connections::ConnectionsHitCode code) -> std::pair<int, int> {
    auto d = dialog(PanelKind::Connections);
    auto rect = panel_rect_in_window(*app, app->windows.os_windows.at(d->first), d->first, d->second);
    const dialogs::common::DialogLayout cd = dialogs::common::dialog_layout(*rect);
    const auto& s = *app->connections_room.state;
    for (float y = rect->y; y < rect->y + rect->h; y += 2)
      for (float x = rect->x; x < rect->x + rect->w; x += 2)
        if (dialogs::connections::connections_hit(cd, x, y, s.mode, connections(), s.first_row) ==
            dialogs::connections::ConnectionsHit{code, 0})
          return {int(x) + 1, int(y) + 1};
    ADD_FAILURE() << "no such button";
    return {};
  };
  auto layout_of = [&](PanelKind k) {
    auto d = dialog(k);
    return dialogs::common::dialog_layout(
        *panel_rect_in_window(*app, app->windows.os_windows.at(d->first), d->first, d->second));
  };
  struct Case {
    const char* name;
    PanelKind window;
    std::function<void()> open;
    std::function<std::pair<int, int>()> ask, yes;
    std::function<bool()> asking;
  };
  const Case cases[] = {
      {"connections: a row's delete", PanelKind::Connections, [&] { open_connections(); },
       [&] { return connections_button(dialogs::connections::ConnectionsHitCode::RequestDelete); },
       [&] { return mid(layout_of(PanelKind::Connections).confirm); },
       [&] {
         return std::holds_alternative<dialogs::connections::ConnectionsDeleteConfirm>(
             app->connections_room.state->mode);
       }},
      {"connection settings: delete", PanelKind::ConnectionSettings, [&] { open_connection_settings(); },
       [&] {
         return mid(dialogs::connection_settings::settings_left_button(layout_of(PanelKind::ConnectionSettings)));
       },
       [&] { return mid(layout_of(PanelKind::ConnectionSettings).confirm); },
       [&] { return app->connection_settings_room.state && app->connection_settings_room.state->delete_armed; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto s = app->handles.settings->write();
      *s = dialog_settings();
    }
    c.open();
    auto d = dialog(c.window);
    ASSERT_TRUE(d);
    const auto ask = c.ask();
    click(d->first, ask);
    ASSERT_TRUE(c.asking()) << "the delete did not ask";
    for (auto at : {ask, c.yes()}) {
      clock.advance(std::chrono::milliseconds(120));
      click(d->first, at);
      EXPECT_TRUE(c.asking()) << "a press of the asking gesture answered the question";
      EXPECT_EQ(connections(), 1u);
    }
    clock.advance(std::chrono::milliseconds(400));
    click(d->first, c.yes());
    EXPECT_EQ(connections(), 0u) << "the yes pressed on its own deleted nothing";
    for (PanelKind k : {PanelKind::ConnectionSettings, PanelKind::Connections})
      if (auto open = dialog(k)) {
        on(open->first).close();
        turn();
      }
  }
}

// The columns-add dialog open for the DOM, asked again by the tape's "+ Добавить", serves the
// tape in the same window: its rows are the tape's, and "Добавить" changes the tape, never the DOM.
TEST_F(DialogWindows, TheOpenColumnsDialogTakesTheNewTarget) {
  constexpr uint64_t kTape = 3;
  {
    auto ws = app->handles.workspace->write();
    model::WindowState& w = ws->windows[0];
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kTape, PanelKind::Tape, "TEST"));
    w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.4f, 0.3f, 0.3f},
                                    {model::DockNode::leaf(kDom), model::DockNode::leaf(kTrading),
                                     model::DockNode::leaf(kTape)});
    model::window_snapshot_dock(w);
  }
  turn();
  auto& room = columns_add_room(*app);
  ASSERT_TRUE(app->open_dialog(PanelKind::Columns, kDom));
  turn(4);
  const auto first = dialog(PanelKind::Columns);
  ASSERT_TRUE(first && room.columns_add);
  ASSERT_TRUE(app->open_dialog(PanelKind::Columns, kTape));
  turn(4);
  const auto second = dialog(PanelKind::Columns);
  ASSERT_TRUE(second && room.columns_add);
  EXPECT_EQ(second->first, first->first);
  EXPECT_EQ(room.columns_add->panel, first->second);
  EXPECT_EQ(room.columns_add->target, kTape);
  EXPECT_EQ(room.columns_add->target_kind, 1);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(app->windows.os_windows.at(second->first).window.get())),
            "KORVID — " + dialogs::columns_add::columns_add_title(room.columns_add->mode, 1));
  auto panel_of = [&](uint64_t id) { return *model::workspace_panel(*app->handles.workspace->read(), id); };
  const model::PanelState dom_before = panel_of(kDom), tape_before = panel_of(kTape);
  const auto rows = dialogs::columns_add::columns_add_rows(*room.columns_add);
  auto free_row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.flag == 0; });
  ASSERT_NE(free_row, rows.end());
  room.columns_add->selected = static_cast<size_t>(free_row - rows.begin());
  EXPECT_TRUE(dialogs::columns_add::apply_columns_add(*app, room));
  EXPECT_EQ(panel_of(kDom), dom_before);
  EXPECT_NE(panel_of(kTape), tape_before);
}

// The screen may have lost what a window showed when it is exposed, shown or restored: a
// frame after it draws all of it, though nothing in it changed.
TEST_F(DialogWindows, AnExposedWindowIsDrawnWhole) {
  // Frames of a turn drawn whole.
  auto whole_frames = [&](std::optional<Uint8> event) {
    const std::uint64_t frames = main().frames_presented, partial = main().kept.partial_frames;
    if (event) on(main_os).window_event(*event);
    turn(1);
    EXPECT_GT(main().frames_presented, frames);
    return (main().frames_presented - frames) - (main().kept.partial_frames - partial);
  };
  for (Uint8 event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}) {
    SCOPED_TRACE(static_cast<int>(event));
    turn();
    EXPECT_EQ(whole_frames(std::nullopt), 0u);
    EXPECT_GE(whole_frames(event), 1u);
  }
}

// A source applied by the wizard's "Далее" and left by "Назад" is taken back: its entry goes
// and its adapter is told to stop; "Пропустить" then leaves only the demo connection on. A
// "Назад" between the later pages keeps the source.
TEST_F(DialogWindows, TheWizardTakesBackASourceLeftByBack) {
  {
    auto s = app->handles.settings->write();
    s->first_run_done = false;
    s->connection = settings::settings_default().connection;
    settings::connections_normalize(s->connection);  // as a fresh start's list is loaded
  }
  dialogs::first_run::first_run_open_at_start(*app, app->first_run_room);
  turn(4);
  auto d = dialog(PanelKind::FirstRun);
  ASSERT_TRUE(d) << "the wizard did not open";
  const uint64_t os = d->first;
  auto press = [&](std::string_view label) {
    turn();
    auto at = node_centre(os, label);
    ASSERT_TRUE(at) << "the wizard shows no " << label;
    click(os, *at);
  };
  auto binance = [&]() -> std::optional<settings::ConnectionSettings> {
    for (const auto& e : app->handles.settings->read()->connection.items)
      if (e.kind == settings::ConnectionKind::Binance) return e;
    return std::nullopt;
  };
  auto sent = [&] {
    std::vector<adapters::ControlCommand> out;
    while (auto c = control.second.try_recv()) out.push_back(std::move(*c));
    return out;
  };
  (void)sent();
  const auto& w = app->first_run_room.wizard;

  press("Далее");  // Binance is chosen at the start
  ASSERT_TRUE(binance());
  EXPECT_TRUE(binance()->autoconnect);
  const uint64_t id = binance()->id;
  auto started = sent();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<adapters::ControlStart>(started[0]));
  press("Далее");
  EXPECT_EQ(w.page, 2);
  press("Назад");
  EXPECT_EQ(w.page, 1);
  EXPECT_TRUE(binance()) << "a \"Назад\" from the tour page took the source back";
  EXPECT_TRUE(sent().empty());

  press("Назад");
  EXPECT_EQ(w.page, 0);
  EXPECT_FALSE(binance()) << "the Binance entry the wizard made stayed after \"Назад\"";
  auto undone = sent();
  ASSERT_EQ(undone.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<adapters::ControlForget>(undone[0]));
  EXPECT_EQ(std::get<adapters::ControlForget>(undone[0]).id, id);

  press("Пропустить");
  EXPECT_FALSE(app->first_run_room.wizard.open());
  const settings::ConnectionsSettings c = app->handles.settings->read()->connection;
  EXPECT_FALSE(binance());
  bool demo = false;
  for (const auto& e : c.items) {
    if (e.kind == settings::ConnectionKind::Demo) demo = e.demo_on;
    else EXPECT_FALSE(e.autoconnect) << e.name << " still connects by itself";
  }
  EXPECT_TRUE(demo) << "no demo connection is left on";
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace korvid::ui::app
