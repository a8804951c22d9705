// The journal, clock and timer panels through the real event loop: day files written by the
// journal writer, then SDL presses on a calendar day, "Экспорт CSV" and the timer's buttons,
// each handled by the App's own chains and drawn by its own passes.
#include <gtest/gtest.h>

#include <SDL.h>

#include "a11y_lookup.h"
#include "gl_env.h"
#include "korvid/core/trading/journal.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/journal/layout.h"
#include "korvid/ui/panels/screener/layout.h"
#include "korvid/ui/panels/timer/draw.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/civil_date.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

namespace tr = core::trading;
using model::PanelKind;
// These ids serve as keys of the panel map and as dock leaves, and they show up in log text: the
// journal test expects "panel=1", so renumbering kJournal breaks that check.
constexpr uint64_t kJournal = 1, kTimer = 2, kClock = 3, kScreener = 4;

// Builds one of two single-window workspaces. The screener one holds only the screener and the
// timer, the other the journal, timer and clock, so a test may ask only for panels its own layout
// has. Looking up the clock's rectangle after start(true), for instance, finds no leaf and gives
// an empty one.
model::Workspace info_workspace(bool screener) {
  model::WindowState w;
  if (screener) {
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kScreener, PanelKind::Screener, ""));
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kTimer, PanelKind::Timer, ""));
    w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.6f, 0.4f},
                                    {model::DockNode::leaf(kScreener), model::DockNode::leaf(kTimer)});
    model::window_snapshot_dock(w);
    model::Workspace ws;
    ws.name = "screener";
    ws.add_window("Main", std::move(w));
    ws.active = 0;
    return ws;
  }
  for (auto [id, kind] : {std::pair{kJournal, PanelKind::Journal}, {kTimer, PanelKind::Timer}, {kClock, PanelKind::Clock}})
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kind, ""));
  // One share per leaf, in the same order, adding up to 1: the journal takes 60% of the split and
  // the timer and clock 20% each.
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.6f, 0.2f, 0.2f},
                                  {model::DockNode::leaf(kJournal), model::DockNode::leaf(kTimer),
                                   model::DockNode::leaf(kClock)});
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "info";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// Fixture that builds a whole App over a temporary directory and drives its loop by hand. Setup is
// a plain method rather than SetUp, so a test can pick the layout and begin capturing logs before
// the App exists.
class InfoPanelsLoop : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT return from this method only, not from the test that called it.
  // When that happens before app_new, app stays null, which is why each test checks it straight
  // after the call.
  void start(bool screener = false) {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    // Today's day file as the writer leaves it: an order, its fill and the position after it.
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    // Whole days since the epoch, in UTC, turned into a day of the month: 1700000000 / 86400 is
    // 19675, which is 14 November 2023, so day becomes 14. The journal test looks for this number
    // among the calendar's cells.
    day = static_cast<unsigned>(civil_from_days(static_cast<int64_t>(now / 86400)).day);
    // The file goes into config/journal, beside the config/ui.toml path handed to app_new, and is
    // complete before the App is created, so the journal has something to load in its first turns.
    auto w = tr::journal_open_day_file(dir.path() / "config/journal", "A1", 1, tr::journal_day_text(now));
    ASSERT_TRUE(w);
    tr::JournalOrder o;
    o.time = now - 5;
    o.connection_id = 1;
    o.account = "A1";
    o.symbol = "BTCUSDT";
    // The fill below carries the same local id but sets no order kind. The exported row is
    // expected to contain "7,MARKET,", so the export check needs this order as well as the fill.
    o.local_id = 7;
    o.kind = tr::OrderKind::Market;
    o.quantity = 2;
    o.status = "FILLED";
    ASSERT_TRUE(tr::journal_write_event(*w, o));
    // The figures 2, 100 and 0.5 come back in the exported row that the journal test matches, so a
    // change here has to be made there too.
    ASSERT_TRUE(tr::journal_write_event(*w, tr::JournalFill{now - 5, 1, "A1", "BTCUSDT", 7, tr::OrderSide::Buy, 2, 100, 0.5}));
    ASSERT_TRUE(tr::journal_write_event(*w, tr::JournalPosition{now - 5, 1, "A1", "BTCUSDT", 2, 100, 0, 0.5}));

    AppHandles h;
    h.market_store = core::market_store_new();
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1400, 800, false};
    h.settings = make_shared_value<settings::Settings>(s);
    h.workspace = make_shared_value<model::Workspace>(info_workspace(screener));
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    h.instrument_rows = core::instrument_rows_new();
    {
      auto t = h.instrument_rows->write();
      // Deliberately out of order, so the screener test can tell sorting from catalogue order:
      // ETHUSDT is first here but second on screen. The first order it expects fits both falling
      // volume and rising symbol. WBTCUSDT contains "BTC" without starting with it, which lets the
      // search test show that matching isn't limited to prefixes.
      const std::tuple<const char*, double, double> rows[] = {
          {"ETHUSDT", 3000, 5e8}, {"BTCUSDT", 50000, 9e8}, {"WBTCUSDT", 49990, 1e6}, {"SOLUSDT", 150, 2e8}};
      for (const auto& [sym, price, volume] : rows) {
        core::CatalogEntry e;
        e.symbol = sym;
        e.source = core::MarketSource::BinanceFutures;
        e.values[0] = price;
        // The same value in each row, so this column can't influence the order of the rows.
        e.values[1] = 1.5;
        e.values[2] = volume;
        t->catalog.push_back(e);
      }
    }
    h.instrument_index = core::instrument_expiries_new();
    app = app_new(0, std::move(h), dir.path() / "config/ui.toml");
    // Reports success and writes nothing. It is installed before the first turn, and the tests
    // check changed settings through app->handles.settings rather than through a file.
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    turns(4);
    // The main window's id is looked up after the first turns because the loop has opened its
    // windows by then. Zero stands for "not found" and is asserted against below.
    for (const auto& [id, win] : app->windows.os_windows)
      if (win.is_main) main_os = id;
    ASSERT_NE(main_os, 0u);
  }
  // Drops the windows while the App and the GPU context still exist, then leaves no window current
  // on that context. The early return covers a skipped start, where gpu is null as well and must
  // not be dereferenced.
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  // Runs n passes of the loop in a fixed order: input, held key, tick, drawing, then the wait
  // step. Events queued by the helpers have no effect until this runs, and the accessibility nodes
  // and state the tests read are those left by the last pass.
  void turns(int n) {
    for (int i = 0; i < n; ++i) {
      korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
      flush_pending_key(*app);
      roll(*app, WakeKind::Tick);  // the ticker's wake, as the loop's every 0.5 s
      serve_redraws(*app);
      about_to_wait(*app);
      SDL_Delay(15);
    }
  }
  // Moves the pointer before pressing, so the App knows what lies under it, then runs two turns so
  // that the press is handled and its result drawn before the caller looks. Fractions are cut off:
  // 30.7 becomes 30.
  void click(float x, float y) {
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(main_os)};
    on.motion(int(x), int(y));
    on.click(int(x), int(y));
    turns(2);
  }
  void click(const render::Rect& r) { click(r.x + r.w / 2, r.y + r.h / 2); }
  // Repeats the App's dock layout for the window's current size, finds the panel's leaf and takes
  // 22 off its top. A leaf at y 30 with height 700 gives y 52 and height 678. An id that is not
  // docked gives an empty rectangle, whose centre is the window's corner, so a click on it would
  // miss the panel.
  render::Rect content(uint64_t panel) {
    auto [lw, lh] = render::window_inner_size_logical(app->windows.os_windows.at(main_os));
    const render::Rect a = render::dock_area_rect(lw, lh, true, true);
    std::vector<model::DockLeafRect> leaves;
    auto ws = app->handles.workspace->read();
    model::dock_leaf_walk(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, leaves);
    for (const auto& l : leaves)
      if (l.panel_id == panel) return {l.rect.x, l.rect.y + 22, l.rect.width, l.rect.height - 22};
    return {};
  }
  // Computed afresh on each call from the panel's current view. It needs the journal layout and at
  // least one turn behind it: at() throws when the panel has no view yet, and the layout result is
  // dereferenced unchecked.
  panels::journal::JournalLayout journal_layout() {
    const render::Rect c = content(kJournal);
    const auto& v = app->journal.views.at(kJournal);
    return *panels::journal::journal_layout(c, panels::journal::journal_month_grid(v),
                                            panels::journal::journal_fit(c.w, app->ui_metrics));
  }
  // Builds the view from the App's own search and sort state, instrument rows, favourites and
  // rectangle. The result is a snapshot, so fetch it again after a press that reorders or filters
  // the rows.
  panels::screener::ScreenerView screener_view() {
    auto t = app->handles.instrument_rows->read();
    auto st = app->handles.settings->read();
    return panels::screener::screener_build_view(panels::screener::screener_state_of(app->screener_room, kScreener), *t,
                                                 st->screener.favorites, content(kScreener));
  }
  std::vector<std::string> shown_symbols() {
    std::vector<std::string> out;
    auto v = screener_view();
    // Each laid-out row pairs an index into v.rows with its rectangle, so the symbol has to be
    // read through the index, not through the position in the layout.
    for (const auto& [i, r] : v.layout.rows) out.push_back(v.rows[i].symbol());
    return out;
  }
  // Moves the pointer without pressing, so the focus stays where it was, then sends each letter as
  // a key with its text. Only lowercase a to z work, because the codes are found by offset from A:
  // 'c' is 2 past it, giving SDL_SCANCODE_C and SDLK_c.
  void type(std::string_view text, float x, float y) {
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(main_os)};
    on.motion(int(x), int(y));
    for (char c : text) {
      const auto code = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
      on.key(code, SDLK_a + (c - 'a'), std::string(1, c));
      on.key_up(code, SDLK_a + (c - 'a'));
    }
    turns(2);
  }
  model::TimerRun timer() { return *app->handles.workspace->read()->windows[0].panels.at(kTimer).timer_run; }

  // Declared before app, and so destroyed after it: the directory object outlives the App that
  // uses its paths.
  korvid::testing::TempDir dir;
  unsigned day = 1;
  const render::GpuContext* gpu = nullptr;
  std::unique_ptr<App> app;
  uint64_t main_os = 0;
};

TEST_F(InfoPanelsLoop, JournalDayAndExportByPresses) {
  korvid::testing::LogCapture logs;
  start();
  if (!app) return;
  ASSERT_TRUE(app->journal.loaded);
  ASSERT_EQ(app->journal.entries.size(), 1u);
  ASSERT_TRUE(app->journal.views.contains(kJournal));
  ASSERT_TRUE(app->journal.views.at(kJournal).computed);
  EXPECT_EQ(app->journal.views.at(kJournal).computed->rows.size(), 1u);
  // The fill's row is named in the window's accessibility tree.
  bool named = false;
  // The flag is accumulated over all nodes, so one matching label is enough. OrderSide::Buy from
  // the day file appears as "Покупка".
  for (const auto& n : app->a11y_surfaces[main_os].nodes) named = named || n.label.find("A1 BTCUSDT Покупка 2") != std::string::npos;
  EXPECT_TRUE(named);

  auto l = journal_layout();
  size_t cell = 0;
  // cells and cell_rects run in parallel, so the index of today's number also picks its rectangle.
  // Without a match cell 0 would be pressed, and the log check on the day number below would fail.
  for (size_t k = 0; k < l.cells.size(); ++k)
    if (l.cells[k] == day) cell = k;
  click(l.cell_rects[cell]);
  EXPECT_TRUE(app->journal.views.at(kJournal).selected_day.has_value());
  EXPECT_TRUE(logs.contains("journal: click panel=1 hit=Day(" + std::to_string(day) + ")"));
  click(l.cell_rects[cell]);  // the same day again: deselected
  EXPECT_FALSE(app->journal.views.at(kJournal).selected_day.has_value());

  click(journal_layout().exportb);
  EXPECT_TRUE(logs.contains("journal: exported 1 trade(s) to "));
  std::vector<std::filesystem::path> exports;
  // The day file written in start() lives in the same directory, hence the filter on the name's
  // prefix.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "config/journal"))
    if (e.path().filename().string().starts_with("export-")) {
      exports.push_back(e.path());
      // Only a fragment of the row is matched, so whatever stands before the account is not
      // pinned.
      EXPECT_NE(korvid::testing::slurp(e.path()).find(",A1,BTCUSDT,BUY,2,100,0.5,0,-0.5,2,7,MARKET,"), std::string::npos);
    }
  ASSERT_EQ(exports.size(), 1u);
  // The status line names where the file went, its whole path.
  EXPECT_EQ(app->journal.views.at(kJournal).status, "Экспорт: " + exports[0].string() + " (1 строка)");
}

TEST_F(InfoPanelsLoop, TimerStartPauseResetAndClockDrawn) {
  start();
  if (!app) return;
  // The first button both starts and pauses, so one rectangle serves both presses: Idle to
  // Running, then Running to Paused. The second button brings the timer back to Idle.
  const auto l = panels::timer::timer_panel_layout(content(kTimer), false);
  click(l.first);
  EXPECT_EQ(timer().phase, model::TimerRun::Phase::Running);
  click(l.first);
  EXPECT_EQ(timer().phase, model::TimerRun::Phase::Paused);
  click(l.second);
  EXPECT_EQ(timer().phase, model::TimerRun::Phase::Idle);
  // The clock's time is named where the panel draws it.
  bool clock = false;
  const render::Rect c = content(kClock);
  // Accepts a label shaped like "12:34:56": eight characters with a colon at index 2. The
  // horizontal bounds tie it to the clock's column, so a similar label in another panel doesn't
  // count.
  for (const auto& n : app->a11y_surfaces[main_os].nodes)
    clock = clock || (n.label.size() == 8 && n.label[2] == ':' && n.bounds[0] >= c.x - 1 && n.bounds[0] <= c.x + c.w);
  EXPECT_TRUE(clock);
}

// The clock and timer settings page is a settings panel too: presses and Escape in its window
// reach the page's own handlers (the settings window's chain links leave its kinds alone).
class SettingsWindowOps : public InfoPanelsLoop {
 protected:
  // Returns the first window that isn't the main one, or 0 when there is none. It can't tell two
  // such windows apart, so the test closes the first page before it opens the second.
  uint64_t page_window() {
    for (const auto& [id, win] : app->windows.os_windows)
      if (!win.is_main) return id;
    return 0;
  }
  std::optional<render::Rect> node(uint64_t os, std::string_view label) {
    return testing::a11y_node_rect(*app, os, label);
  }
  // Like click, but for any window: the coordinates are relative to the window whose id is given.
  void press_in(uint64_t os, const render::Rect& r) {
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(os)};
    const int x = int(r.x + r.w / 2), y = int(r.y + r.h / 2);
    on.motion(x, y);
    on.click(x, y);
    turns(2);
  }
  uint32_t interval() { return app->handles.settings->read()->timer.interval_sec; }
  bool names(uint64_t os, std::string_view label) {
    const auto& nodes = app->a11y_surfaces[os].nodes;
    return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.label == label; });
  }
};

TEST_F(SettingsWindowOps, TheTimerPageTakesItsPressesAndEscape) {
  korvid::testing::LogCapture logs;
  start();
  if (!app) return;
  panels::clock::clock_timer_open_settings(*app, kTimer);
  turns(4);
  uint64_t page = page_window();
  ASSERT_NE(page, 0u);
  EXPECT_TRUE(names(page, "KORVID — Настройки: Таймер")) << "the timer's page is named as its window";
  EXPECT_FALSE(names(page, "KORVID — Настройки: Часы"));
  const uint32_t before = interval();
  const auto plus = node(page, "Минуты +");
  ASSERT_TRUE(plus) << "the page names its stepper";
  press_in(page, *plus);
  // The interval is kept in seconds and the stepper moves it by one minute, so 300 would become
  // 360.
  EXPECT_EQ(interval(), before + 60);
  EXPECT_TRUE(logs.contains("clock-timer: setting "));
  const auto wheel_before = interval();
  {
    // The pointer is put just inside the "+" button, the control that has just been shown to
    // change the interval, so an unchanged value means the wheel itself was ignored.
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(page)};
    on.motion(int(plus->x + 2), int(plus->y + 2));
    on.wheel(-1);
    turns(2);
  }
  EXPECT_EQ(interval(), wheel_before) << "the wheel edits nothing on the page";
  const auto close = node(page, "Закрыть");
  ASSERT_TRUE(close);
  press_in(page, *close);
  turns(2);
  EXPECT_EQ(page_window(), 0u) << "\"Закрыть\" closes the page's window";

  panels::clock::clock_timer_open_settings(*app, kClock);
  turns(4);
  page = page_window();
  ASSERT_NE(page, 0u);
  EXPECT_TRUE(node(page, "Показывать секунды")) << "the clock's page";
  EXPECT_TRUE(names(page, "KORVID — Настройки: Часы"));
  {
    const korvid::testing::SdlEvents on{static_cast<uint32_t>(page)};
    on.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
    on.key_up(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    turns(3);
  }
  EXPECT_EQ(page_window(), 0u) << "Escape closes the clock's page";
}

// The screener through the loop: rows drawn from the instrument rows, a title press sorts, the
// star saves a favourite.
TEST_F(InfoPanelsLoop, ScreenerSortsAndStars) {
  korvid::testing::LogCapture logs;
  start(true);
  if (!app) return;
  EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"BTCUSDT", "ETHUSDT", "SOLUSDT", "WBTCUSDT"}));
  bool named = false;
  for (const auto& n : app->a11y_surfaces[main_os].nodes) named = named || n.label.starts_with("BTCUSDT ");
  EXPECT_TRUE(named);
  // "Тикер" twice: Z to A.
  auto v = screener_view();
  // Pressing a title reorders the rows but the title stays in place, so the rectangle from the old
  // snapshot serves for both presses.
  click(v.layout.headers[0].second);
  click(v.layout.headers[0].second);
  EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"WBTCUSDT", "SOLUSDT", "ETHUSDT", "BTCUSDT"}));
  // BTCUSDT's star: saved as a favourite.
  v = screener_view();
  click(v.layout.stars[3].second);
  EXPECT_EQ(app->handles.settings->read()->screener.favorites, (std::vector<std::string>{"binance:futures/BTCUSDT"}));
  EXPECT_TRUE(logs.contains("screener: favourite BTCUSDT BinanceFutures toggled"));
}

// Typed text reaches the focused search wherever the pointer is, never the hotkeys ("H" hides
// the header of the panel under the pointer, "S" sells at market); a press elsewhere ends the
// focus and the same keys are the hotkeys' again.
class ScreenerInput : public InfoPanelsLoop {};

TEST_F(ScreenerInput, TypedTextGoesToTheFocusedSearchWithThePointerInAndOut) {
  korvid::testing::LogCapture logs;
  start(true);
  if (!app) return;
  // Returns a copy of the state on each call, so every check sees what the latest turn left.
  auto search = [&] { return panels::screener::screener_state_of(app->screener_room, kScreener); };
  auto header_hidden = [&](uint64_t id) { return app->handles.workspace->read()->windows[0].panels.at(id).header_hidden; };
  click(screener_view().layout.search);
  ASSERT_TRUE(search().search_focused);
  const render::Rect c = content(kScreener), t = content(kTimer);
  type("bt", c.x + c.w / 2, c.y + c.h - 10);  // the pointer over the screener's rows
  type("c", t.x + t.w / 2, t.y + t.h / 2);     // over the timer
  EXPECT_EQ(search().search, "btc");
  EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"BTCUSDT", "WBTCUSDT"}));
  // Both letters are hotkeys and the pointer is over the timer, so a leak would hide that panel's
  // header or log a hotkey. The checks below rule out both.
  type("hs", t.x + t.w / 2, t.y + t.h / 2);
  EXPECT_EQ(search().search, "btchs");
  EXPECT_FALSE(header_hidden(kTimer));
  EXPECT_FALSE(logs.contains("hotkey: "));
  // A press on the timer's face ends the focus: "e" is not the search's, "h" hides its header.
  click(t.x + t.w / 2, t.y + t.h - 4);
  EXPECT_FALSE(search().search_focused);
  type("e", c.x + c.w / 2, c.y + c.h - 10);
  EXPECT_EQ(search().search, "btchs");
  type("h", t.x + t.w / 2, t.y + t.h / 2);
  EXPECT_EQ(search().search, "btchs");
  EXPECT_TRUE(header_hidden(kTimer));
}

// A right press on a row: the four "open as" rows, and the picked one opens that instrument.
TEST_F(InfoPanelsLoop, ScreenerRowMenuOpensTheRowAsATape) {
  korvid::testing::LogCapture logs;
  start(true);
  if (!app) return;
  const auto v = screener_view();
  ASSERT_FALSE(v.layout.rows.empty());
  // These names refer into v, which therefore has to stay alive and unchanged while they are used.
  const auto& [index, rect] = v.layout.rows[0];
  const std::string symbol = v.rows[index].symbol();
  const korvid::testing::SdlEvents on{static_cast<uint32_t>(main_os)};
  const int x = static_cast<int>(rect.x + rect.w / 2), y = static_cast<int>(rect.y + rect.h / 2);
  on.motion(x, y);
  on.button(x, y, true, SDL_BUTTON_RIGHT);
  on.button(x, y, false, SDL_BUTTON_RIGHT);
  turns(2);
  ASSERT_TRUE(app->context_menu);
  // The row pressed is the row marked: the menu acts on what the list shows selected.
  const auto selected = panels::screener::screener_state_of(app->screener_room, kScreener).selection;
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->symbol, symbol);
  std::vector<std::string> labels;
  for (const dock::MenuLabelRow& row : app->context_menu->rows) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Классический стакан", "Bubble стакан", "Лента сделок", "График"}));
  EXPECT_TRUE(logs.contains("screener: menu for " + symbol + " (BinanceFutures)"));
  // Copied out because the pick below closes the menu, and its placement goes with it.
  const render::Rect r = *app->context_menu->placed;
  // Every menu's width rule: its widest label and the marks' room, within 160..320.
  EXPECT_GE(r.w, 160.0f);
  EXPECT_LE(r.w, 320.0f);
  // Despite its name this counts the workspace's windows: the picked instrument opens in a window
  // of its own, expected at the end of the list.
  const size_t panels_before = app->handles.workspace->read()->windows.size();
  // Rows are 22 high, so 22 * 2 + 11 = 55 lands in the middle of the third one, from 44 to 66,
  // which is "Лента сделок" and opens a Tape.
  click(r.x + 20, r.y + 22 * 2 + 11);
  EXPECT_FALSE(app->context_menu);
  EXPECT_TRUE(logs.contains("screener: opening Tape for " + symbol + " (BinanceFutures)"));
  auto ws = app->handles.workspace->read();
  ASSERT_EQ(ws->windows.size(), panels_before + 1);
  bool tape = false;
  for (const auto& [id, p] : ws->windows.back().panels) tape = tape || (p.kind == model::PanelKind::Tape && p.symbol == symbol);
  EXPECT_TRUE(tape);
}

}  // namespace
}  // namespace korvid::ui::app
