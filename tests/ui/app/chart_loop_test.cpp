// The chart panel behind the real event loop: synthetic SDL events reach a main window (a
// private Xvfb without a display) holding one chart on a fixture market of one-minute bars.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "a11y_lookup.h"
#include "gl_env.h"
#include "support/temp_dir.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/history_load/archive_plan.h"
#include "korvid/ui/history/pump.h"
#include "chart_fixture.h"
#include "support/sdl_events.h"
#include "support/second_buckets.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
namespace chart = panels::chart;

using chart_fixture::bar_market;
using chart_fixture::chart_workspace;
using chart_fixture::kBars;

// What the last save wrote: the panel's own chart settings.
std::optional<settings::ChartPanelSettings>& saved() {
  static std::optional<settings::ChartPanelSettings> s;
  return s;
}
int& saves() {
  static int n = 0;
  return n;
}

class ChartSdl : public ::testing::Test {
 public:  // the command table drives the fixture from its cases
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 800, false};
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, bar_market());
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(chart_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    app = app_new(0, std::move(h), tmp.path() / "chart" / "config" / "ui.toml");
    saves() = 0;
    saved().reset();
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings& st) -> Status {
      ++saves();
      for (const auto& w : st.workspace.windows)
        for (const auto& p : w.panels)
          if (p.id == 1) saved() = p.chart_settings;
      return {};
    };
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    ASSERT_EQ(app->windows.os_windows.size(), 1u);
    os_id = app->windows.os_windows.begin()->first;
    ev.window = static_cast<uint32_t>(os_id);
    pump();
    draw();
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  void pump() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
    flush_pending_key(*app);
  }
  void draw() {
    app->force_frames.insert(os_id);
    redraw(*app, os_id);
  }
  bool shows(std::string_view text) {
    draw();
    const auto& runs = app->shown_frames[os_id].text;
    return std::any_of(runs.begin(), runs.end(), [&](const render::TextRun& r) { return r.text == text; });
  }
  render::OsWindow& os() { return app->windows.os_windows.at(os_id); }
  chart::ChartViewState& view() { return app->chart_views[1]; }
  chart::ChartPlacement at() { return *chart::chart_layout_for_panel(*app, app->chart_views, os(), 1, os_id); }
  std::pair<int, int> plot_mid() {
    const render::Rect p = at().layout.plot;
    return {static_cast<int>(p.x + p.w / 2), static_cast<int>(p.y + p.h / 2)};
  }
  void press_toolbar(size_t slot) {
    const chart::ChartLayout l = at().layout;
    const render::Rect r = chart::chart_timeframe_bar_layout(l.strip, chart::chart_show_jump(view().model))[slot].rect;
    ev.click(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
    pump();
    draw();
  }

  // A drag from the plot's middle five bar slots to the right: the view goes back in time.
  void drag_five_slots_back() {
    const auto [x, y] = plot_mid();
    const float slot = at().layout.slot_width;
    ev.motion(x, y);
    ev.button(x, y, true);
    for (int k = 1; k <= 5; ++k) ev.motion(x + static_cast<int>(k * slot), y);
    ev.button(x + static_cast<int>(5 * slot), y, false);
    pump();
  }
  // A press at (x, y) held down through `steps` moves to (x, to_y) and released there.
  void drag_to_y(float x, float y, float to_y, int steps = 5) {
    const int ix = static_cast<int>(x);
    ev.motion(ix, static_cast<int>(y));
    ev.button(ix, static_cast<int>(y), true);
    for (int k = 1; k <= steps; ++k) ev.motion(ix, static_cast<int>(y + (to_y - y) * static_cast<float>(k) / static_cast<float>(steps)));
    ev.button(ix, static_cast<int>(to_y), false);
    pump();
    draw();
  }
  // The chart's controls as the window's tree holds them, and a press on one as the
  // accessibility bridge replays it (the action the tree registered for the node).
  std::vector<std::string> tree_buttons() {
    draw();
    std::vector<std::string> out;
    for (const auto& n : app->a11y_surfaces[os_id].nodes)
      if (n.role == "button" && n.pressable && n.label.rfind("График ", 0) == 0) out.push_back(n.label);
    return out;
  }
  bool replay(std::string_view label) {
    a11y::WorkspaceTreeInput t;
    t.geo = {1200, 800, 1, a11y::WindowKey{1, os_id}};
    chart::chart_a11y_nodes(*app, app->chart_views, 1, "BTCUSDT", at().content, t.chart_controls, t.chart_model);
    const a11y::TreeUpdate u = a11y::a11y_build_tree(t);
    for (const auto& [id, node] : u.nodes)
      if (node.label == label)
        for (const auto& [aid, action] : u.actions)
          if (aid == id) {
            const bool done = a11y_replay_action(*app, action);
            pump();
            draw();
            return done;
          }
    ADD_FAILURE() << "no pressable node " << label;
    return false;
  }
  // The first pane of `kind` (0 volume, 1 indicator) the chart lays out.
  std::optional<chart::ChartPane> pane_of(uint8_t kind) {
    for (const chart::ChartPane& p : at().layout.panes)
      if (p.kind == kind) return p;
    return std::nullopt;
  }
  void click_at(float x, float y) {
    ev.motion(static_cast<int>(x), static_cast<int>(y));
    ev.click(static_cast<int>(x), static_cast<int>(y));
    pump();
    draw();
  }
  // A right press at (x, y): the chart's context menu opens there.
  void right_press(int x, int y) {
    ev.motion(x, y);
    ev.button(x, y, true, SDL_BUTTON_RIGHT);
    ev.button(x, y, false, SDL_BUTTON_RIGHT);
    pump();
    draw();
  }
  // The open menu's row of that label where the window's accessibility tree puts it.
  std::optional<render::Rect> menu_row(std::string_view label) { return testing::a11y_node_rect(*app, os_id, label); }
  // A press in the middle of the menu row of that label.
  void click_menu_row(std::string_view label) {
    const std::optional<render::Rect> r = menu_row(label);
    ASSERT_TRUE(r) << label;
    click_at(r->x + r->w / 2, r->y + r->h / 2);
  }
  // The labels of the open menu's top rows, separators as empty labels.
  std::vector<std::string> menu_labels() {
    std::vector<std::string> out;
    if (app->context_menu)
      for (const dock::MenuLabelRow& r : app->context_menu->rows) out.push_back(r.label);
    return out;
  }
  // The settings window's state, when one is open on the chart.
  const dialogs::panel_settings::SettingsWindowState* settings_window() {
    for (const auto& [id, w] : app->panel_settings_room.windows)
      if (w.target == std::optional<uint64_t>(1)) return &w;
    return nullptr;
  }

  // Prints over the last three minutes only, at 105.2 to 105.4 (the bars span 98 to 114), and
  // the chart switched to the footprint.
  bool footprint_on_quiet_minutes() {
    {
      auto m = app->handles.market_store->write();
      core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"});
      st.second_buckets.max_buckets = 1u << 12;
      const uint64_t from = st.bars.current->time - 120;
      for (uint64_t t = from; t < st.bars.current->time + 60; t += 5)
        korvid::testing::second_buckets_push_print(
            st.second_buckets, {t, 105.2 + 0.1 * static_cast<double>(t % 3), 2, static_cast<uint8_t>(t % 2)});
      ++st.chart_revision;
    }
    const bool set = chart::chart_settings_apply(
        *app, 1, [](settings::ChartSettings& c, uint64_t) { c.chart_type = settings::ChartType::Footprint; }, 0);
    draw();
    return set;
  }
  // The price scale is that of those cells (with the margins), not of the bars before them.
  bool cells_fill_the_scale() {
    const chart::ChartModel& m = view().model;
    return m.price_lo > 104.5 && m.price_hi < 106.5 && m.price_lo < 105.2 && m.price_hi > 105.5;
  }

  const render::GpuContext* gpu = nullptr;
  korvid::testing::TempDir tmp;  // what the App writes stays in it
  std::unique_ptr<App> app;
  uint64_t os_id = 0;
  korvid::testing::SdlEvents ev;
};

// With nobody reading the trees (no dump, no screen reader) a frame builds none; F12's model
// dump still lists them: its key makes the next frames build them, then writes it.
TEST_F(ChartSdl, TreesAreBuiltOnlyWhileSomeoneReadsThem) {
  struct Unread {
    Unread() { a11y::a11y_set_reader(a11y::A11yReader::Bus, false); }
    ~Unread() { a11y::a11y_set_reader(a11y::A11yReader::Bus, true); }
  } unread;
  const uint64_t seq = app->a11y_seq;
  draw();
  draw();
  EXPECT_EQ(app->a11y_seq, seq);
  ev.key(SDL_SCANCODE_F12, SDLK_F12, "");
  pump();
  EXPECT_TRUE(app->model_dump_asked);
  const std::filesystem::path dump = tmp.path() / "chart" / "debug" / "model.json";
  EXPECT_FALSE(std::filesystem::exists(dump));
  serve_redraws(*app);
  EXPECT_FALSE(app->model_dump_asked);
  EXPECT_GT(app->a11y_seq, seq);
  ASSERT_TRUE(std::filesystem::exists(dump));
  std::ifstream f(dump);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"button\""), std::string::npos);  // the window's tree as just built

  a11y::a11y_set_reader(a11y::A11yReader::Bus, true);  // a screen reader came
  const uint64_t read = app->a11y_seq;
  draw();
  EXPECT_GT(app->a11y_seq, read);
}

TEST_F(ChartSdl, DrawsTheBarsLive) {
  EXPECT_EQ(view().model.total, kBars);
  EXPECT_EQ(view().model.bars.size(), 80u);
  EXPECT_TRUE(view().model.live);
  EXPECT_TRUE(shows("LIVE"));
  EXPECT_TRUE(shows("Свечи"));
}

// While the "Window" list lies over the chart and the pointer is on it, the list owns the
// pointer: no crosshair, price label or legend of the chart follows it underneath.
TEST_F(ChartSdl, TheWindowListOverTheChartTakesItsHover) {
  const render::Rect list = window_menu_frame_rect(*app);
  const render::Rect plot = at().layout.plot;
  const int x = static_cast<int>(std::max(list.x + list.w / 2, plot.x + 5));
  const int y = static_cast<int>(std::max(list.y + list.h - 20, plot.y + 5));
  ASSERT_TRUE(list.contains(float(x), float(y)) && plot.contains(float(x), float(y)));
  ev.motion(x, y);
  pump();
  draw();
  ASSERT_TRUE(view().hover) << "the chart follows the pointer while nothing lies over it";
  app->window_menu_open = true;
  ev.motion(x + 3, y + 2);
  pump();
  draw();
  EXPECT_FALSE(view().hover);
  // The next frame with the pointer still under the list draws no crosshair either.
  draw();
  EXPECT_FALSE(view().hover);
}

TEST_F(ChartSdl, WheelZoomsAtThePointer) {
  const auto [x, y] = plot_mid();
  ev.motion(x, y);
  ev.wheel(1);
  pump();
  draw();
  EXPECT_EQ(chart::chart_visible_count(view(), settings::ChartSettings{}), 70u);
  EXPECT_EQ(view().model.bars.size(), 70u);
  EXPECT_TRUE(view().follow);
}

// Over the chart but off its plot, panes and axes (the toolbar, the tool rail) a notch zooms the
// bar width, as on the time axis.
TEST_F(ChartSdl, WheelBesideThePlotZoomsTheBarWidth) {
  const chart::ChartLayout l = at().layout;
  ASSERT_TRUE(l.strip_visible);
  ASSERT_TRUE(l.rail_visible);
  const struct {
    const char* where;
    render::Rect r;
  } cases[] = {{"toolbar", l.strip}, {"tool rail", l.rail}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    view().visible_override = 0;
    draw();
    const int x = static_cast<int>(c.r.x + c.r.w / 2), y = static_cast<int>(c.r.y + c.r.h - 2);
    ASSERT_FALSE(chart::chart_layout_hit(at().layout, static_cast<float>(x), static_cast<float>(y)));
    ev.motion(x, y);
    ev.wheel(1);
    pump();
    draw();
    EXPECT_EQ(view().model.visible_slots, 70u);
    ev.wheel(-1);
    pump();
    draw();
    EXPECT_EQ(view().model.visible_slots, 81u);  // 70 x 1.15
  }
}

TEST_F(ChartSdl, DragPansAndDoublePressIsLiveAgain) {
  const auto [x, y] = plot_mid();
  drag_five_slots_back();
  EXPECT_FALSE(view().follow);
  EXPECT_GE(view().offset, 4u);
  EXPECT_TRUE(shows("ПРОСМОТР"));
  EXPECT_FALSE(view().model.live);
  // Two presses within 400 ms: back to the newest bar.
  ev.click(x, y);
  ev.click(x, y);
  pump();
  draw();
  EXPECT_TRUE(view().follow);
  EXPECT_TRUE(view().model.live);
}

TEST_F(ChartSdl, FiveMinutesIsSavedWithThePanel) {
  press_toolbar(1);  // "5м"
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->chart.interval_sec, 300u);
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(view().model.interval, 300u);
  EXPECT_EQ(view().model.total, kBars / 5);
}

// Every toolbar, menu and key command that changes the chart's settings, through the App's
// chain: one workspace save each, which holds the change in the panel's chart settings.
TEST_F(ChartSdl, EachSettingsCommandSavesOnce) {
  using CS = settings::ChartSettings;
  struct Case {
    std::string what;
    std::function<void(ChartSdl&)> command;
    std::function<bool(const CS&)> saved_holds;
  };
  std::vector<Case> cases;
  static constexpr const char* kIntervals[] = {"1м", "5м", "15м", "30м", "1ч", "4ч", "1Д"};
  for (size_t i = 0; i < chart::kIntervals.size(); ++i)
    cases.push_back({std::string("interval ") + kIntervals[i], [i](ChartSdl& t) { t.press_toolbar(i); },
                     [i](const CS& c) { return c.interval_sec == chart::kIntervals[i]; }});
  cases.push_back({"MA", [](ChartSdl& t) { t.press_toolbar(8); },
                   [](const CS& c) { return c.indicators != CS{}.indicators; }});
  static constexpr const char* kTypes[] = {"Свечи", "Бары", "Линия", "Область", "Кластеры"};
  for (uint8_t type = 0; type < 5; ++type)
    cases.push_back({std::string("type ") + kTypes[type],
                     [type](ChartSdl& t) {
                       t.press_toolbar(7);
                       ASSERT_TRUE(t.app->context_menu);
                       t.click_menu_row(kTypes[type]);
                     },
                     [type](const CS& c) { return c.chart_type == static_cast<settings::ChartType>(type); }});
  struct ScaleRow {
    const char* row;
    settings::PriceScale scale;
    bool invert;
  };
  // Each through the "Шкала" submenu: its row opens it, the row beside runs.
  for (const ScaleRow& row : {ScaleRow{"Логарифмическая", settings::PriceScale::Log, false},
                              ScaleRow{"Процентная", settings::PriceScale::Percent, false},
                              ScaleRow{"Обычная", settings::PriceScale::Regular, false},
                              ScaleRow{"Инвертировать", settings::PriceScale::Regular, true}})
    cases.push_back({std::string("menu Шкала / ") + row.row,
                     [row](ChartSdl& t) {
                       const auto [x, y] = t.plot_mid();
                       t.right_press(x, y);
                       ASSERT_TRUE(t.app->context_menu);
                       t.click_menu_row("Шкала");
                       ASSERT_TRUE(t.app->context_menu) << "the submenu row keeps the menu";
                       t.click_menu_row(row.row);
                       EXPECT_FALSE(t.app->context_menu);
                     },
                     [row](const CS& c) { return c.price_scale == row.scale && c.invert_scale == row.invert; }});
  struct KeyCase {
    const char* what;
    SDL_Scancode code;
    SDL_Keycode sym;
    bool (*holds)(const CS&);
  };
  for (const KeyCase& k : {KeyCase{"Alt+L", SDL_SCANCODE_L, SDLK_l, [](const CS& c) { return c.price_scale == settings::PriceScale::Log; }},
                           KeyCase{"Alt+P", SDL_SCANCODE_P, SDLK_p, [](const CS& c) { return c.price_scale == settings::PriceScale::Percent; }},
                           KeyCase{"Alt+I", SDL_SCANCODE_I, SDLK_i, [](const CS& c) { return c.invert_scale; }},
                           KeyCase{"Alt+M", SDL_SCANCODE_M, SDLK_m, [](const CS& c) { return c.drawing_magnet != CS{}.drawing_magnet; }},
                           KeyCase{"Alt+K", SDL_SCANCODE_K, SDLK_k, [](const CS& c) { return c.drawing_keep != CS{}.drawing_keep; }}})
    cases.push_back({k.what,
                     [k](ChartSdl& t) {
                       const auto [x, y] = t.plot_mid();
                       t.ev.motion(x, y);
                       t.ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
                       t.ev.key(k.code, k.sym, "", KMOD_LALT);
                       t.ev.key_up(k.code, k.sym, KMOD_LALT);
                       t.ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
                       t.pump();
                     },
                     k.holds});
  // The rail's hide control: its first slot.
  cases.push_back({"rail hidden",
                   [](ChartSdl& t) {
                     const chart::ChartLayout l = t.at().layout;
                     ASSERT_TRUE(l.rail_visible);
                     t.click_at(l.rail.x + 13, l.rail.y + 14);
                   },
                   [](const CS& c) { return c.drawing_rail_hidden; }});
  // The band above the volume pane dragged 40 px up: a larger share, saved on the release.
  cases.push_back({"volume split",
                   [](ChartSdl& t) {
                     const std::optional<chart::ChartPane> vol = t.pane_of(0);
                     ASSERT_TRUE(vol);
                     t.drag_to_y(vol->rect.x + 40, vol->rect.y - 2, vol->rect.y - 42);
                     EXPECT_FALSE(t.view().volume_split.active);
                   },
                   [](const CS& c) { return c.volume_share > CS{}.volume_share && c.volume_share <= 40; }});
  // The band between the price pane and an RSI pane dragged 30 px up: the pane 30 px taller.
  cases.push_back({"indicator pane split",
                   [](ChartSdl& t) {
                     ASSERT_TRUE(chart::chart_settings_apply(
                         *t.app, 1,
                         [](settings::ChartSettings& c, uint64_t) {
                           c.indicators.assign(1, settings::IndicatorConfig{});
                           c.indicators[0].kind = settings::IndicatorKind::Rsi;
                         },
                         0));
                     t.draw();
                     saves() = 0;
                     saved().reset();
                     const std::optional<chart::ChartPane> pane = t.pane_of(1);
                     ASSERT_TRUE(pane);
                     ASSERT_FALSE(t.pane_of(0));  // the RSI pane lies right under the price pane
                     EXPECT_EQ(pane->rect.h, 72.0f);
                     t.drag_to_y(pane->rect.x + 40, pane->rect.y - 2, pane->rect.y - 32);
                     EXPECT_FALSE(t.view().pane_split.active);
                     EXPECT_EQ(t.pane_of(1)->rect.h, 102.0f);
                   },
                   [](const CS& c) { return c.pane_height == 102; }});
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (IsSkipped()) return;
    c.command(*this);
    EXPECT_EQ(saves(), 1) << c.what;
    ASSERT_TRUE(saved()) << c.what;
    EXPECT_TRUE(c.saved_holds(saved()->chart)) << c.what;
  }
}

TEST_F(ChartSdl, AltLGivesTheLogScale) {
  const auto [x, y] = plot_mid();
  ev.motion(x, y);
  ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
  ev.key(SDL_SCANCODE_L, SDLK_l, "", KMOD_LALT);
  ev.key_up(SDL_SCANCODE_L, SDLK_l, KMOD_LALT);
  ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
  pump();
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->chart.price_scale, settings::PriceScale::Log);
}

TEST_F(ChartSdl, ChartTypeMenuGivesTheFootprint) {
  press_toolbar(7);  // the chart-type button opens its menu
  ASSERT_TRUE(app->context_menu);
  ASSERT_EQ(menu_labels(), (std::vector<std::string>{"Свечи", "Бары", "Линия", "Область", "Кластеры"}));
  const render::Rect r = *app->context_menu->placed;
  ev.click(static_cast<int>(r.x + 20), static_cast<int>(r.y + 22 * 4 + 11));
  pump();
  draw();
  EXPECT_FALSE(app->context_menu);
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->chart.chart_type, settings::ChartType::Footprint);
  EXPECT_TRUE(shows("Кластеры"));
}

// The plot's menu is as wide as its widest label (the submenu's included) plus the marks' room,
// its separators thin rows, and the "Шкала" submenu opens beside its row at the menu's width,
// lit where a press takes, with the current scale checked.
TEST_F(ChartSdl, ContextMenuMeasuredAndItsScaleSubmenuBesideIt) {
  const auto [x, y] = plot_mid();
  right_press(x, y);
  ASSERT_TRUE(app->context_menu && app->context_menu->placed);
  const MenuPopup& cm = *app->context_menu;
  EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Вписать цену", "Сбросить вид", "К живому краю", "",
                                                     "Закрепить перекрестие", "Копировать цену", "Шкала", "",
                                                     "Настройки графика…"}));
  render::TextContext* text = app->text_layer();
  ASSERT_NE(text, nullptr);
  float widest = 0;
  for (const char* l : {"Вписать цену", "Сбросить вид", "К живому краю", "Закрепить перекрестие", "Копировать цену",
                        "Шкала", "Настройки графика…", "Обычная", "Логарифмическая", "Процентная", "Инвертировать"})
    widest = std::max(widest, render::text_width_cached(*text, l, 13));
  const render::Rect menu = context_menu_frame_rect(cm, float(x), float(y));
  EXPECT_FLOAT_EQ(menu.w, std::clamp(widest + 46, 160.0f, 320.0f));
  EXPECT_EQ(menu.h, 7 * 22 + 2 * 7);
  EXPECT_EQ(menu.x, float(x));
  // Every label the frame drew ends inside the menu.
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (r.x >= menu.x && r.x < menu.x + menu.w && r.y >= menu.y && r.y < menu.y + menu.h) {
      EXPECT_LE(r.x + render::text_width_cached(*text, r.text, r.size), menu.x + menu.w) << r.text;
    }
  }
  // A press on the submenu row opens it beside the row; a press on a separator keeps the menu.
  const std::optional<render::Rect> scale = menu_row("Шкала");
  ASSERT_TRUE(scale);
  click_at(menu.x + 30, menu.y + 3 * 22 + 3);  // the separator under "К живому краю"
  ASSERT_TRUE(app->context_menu);
  click_menu_row("Шкала");
  ASSERT_TRUE(app->context_menu);
  const auto sub = context_submenu_rect(*app->context_menu, os().cursor[0], os().cursor[1], 1200, 800);
  ASSERT_TRUE(sub);
  EXPECT_EQ(*sub, (render::Rect{menu.x + menu.w, scale->y, menu.w, 4 * 22 + 7}));
  // The pointer on "Процентная": that row is lit, and the regular scale is checked.
  const std::optional<render::Rect> pct = menu_row("Процентная");
  ASSERT_TRUE(pct);
  EXPECT_EQ(pct->x, sub->x);
  ev.motion(int(pct->x + 30), int(pct->y + 11));
  pump();
  draw();
  const auto lit = render::rgba_to_linear(app->ui_metrics.control_fill);
  // The tree's bounds went through doubles: the same rect within a hundredth of a pixel.
  const auto is = [](const render::RectInstance& r, const render::Rect& at) {
    const auto near = [](float a, float b) { return std::abs(a - b) < 0.01f; };
    return near(r.pos[0], at.x) && near(r.pos[1], at.y) && near(r.size[0], at.w) && near(r.size[1], at.h);
  };
  const auto lit_at = [&](const render::Rect& at) {
    return std::any_of(app->overlay_rects.begin(), app->overlay_rects.end(), [&](const render::RectInstance& r) {
      return is(r, at) && r.color[0] == lit.r && r.color[1] == lit.g && r.color[2] == lit.b;
    });
  };
  EXPECT_TRUE(lit_at(*pct));
  EXPECT_FALSE(lit_at(*menu_row("Логарифмическая")));
  const dock::MenuLabelRow& scale_row = app->context_menu->rows[6];
  ASSERT_EQ(scale_row.children.size(), 5u);
  EXPECT_TRUE(scale_row.children[0].checked);
  EXPECT_FALSE(scale_row.children[2].checked);
  EXPECT_EQ(scale_row.children[3].kind, dock::MenuRowKind::Separator);
}

// Near the window's right edge the menu opens left of the press and its submenu left of it.
TEST_F(ChartSdl, ScaleSubmenuFlipsAtTheWindowsRightEdge) {
  const render::Rect axis = at().layout.price_axis;
  const int x = int(axis.x + axis.w / 2), y = int(axis.y + axis.h / 2);
  right_press(x, y);
  ASSERT_TRUE(app->context_menu && app->context_menu->placed);
  const render::Rect menu = context_menu_frame_rect(*app->context_menu, float(x), float(y));
  EXPECT_EQ(menu.x, float(x) - menu.w);
  click_menu_row("Шкала");
  const auto sub = context_submenu_rect(*app->context_menu, os().cursor[0], os().cursor[1], 1200, 800);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->x, menu.x - menu.w);
  click_menu_row("Логарифмическая");
  EXPECT_FALSE(app->context_menu);
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->chart.price_scale, settings::PriceScale::Log);
}

// A row that runs nothing (the live edge while live) keeps the menu open and runs nothing.
TEST_F(ChartSdl, DisabledMenuRowKeepsTheMenu) {
  ASSERT_TRUE(view().follow);
  const auto [x, y] = plot_mid();
  right_press(x, y);
  click_menu_row("К живому краю");
  EXPECT_TRUE(app->context_menu);
  EXPECT_EQ(saves(), 0);
  click_at(5, 5);  // anywhere else closes it
  EXPECT_FALSE(app->context_menu);
}

TEST_F(ChartSdl, LegendIndicatorRowOpensTheIndicatorSettings) {
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1,
      [](settings::ChartSettings& c, uint64_t) {
        c.indicators.assign(2, settings::IndicatorConfig{});
        c.indicators[1].kind = settings::IndicatorKind::Ema;
      },
      0));
  draw();
  const std::optional<render::Rect> strip = chart::chart_legend_strip(at().layout.plot);
  ASSERT_TRUE(strip);
  // The second row, right of its drawn box: rows answer across the strip's width.
  click_at(strip->x + strip->w - 10, strip->y + strip->h + 2 + 15 + 7);
  const auto* w = settings_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->tab, dialogs::panel_settings::SettingsTab::Indicators);
  EXPECT_FALSE(app->context_menu);
  EXPECT_TRUE(view().follow);  // no pan started under the row
}

TEST_F(ChartSdl, LegendStripOpensItsMenuAndTheChipGoesLive) {
  drag_five_slots_back();
  ASSERT_FALSE(view().follow);
  const render::Rect strip = *chart::chart_legend_strip(at().layout.plot);
  const render::Rect chip = *chart::legend_chip_rect(strip);
  click_at(chip.x + chip.w / 2, chip.y + chip.h / 2);
  EXPECT_TRUE(view().follow);
  EXPECT_EQ(view().offset, 0u);
  EXPECT_TRUE(shows("LIVE"));
  EXPECT_FALSE(app->context_menu);
  click_at(strip.x + 40, strip.y + strip.h / 2);
  ASSERT_TRUE(app->context_menu);
  EXPECT_FALSE(app->context_menu->rows.empty());
}

TEST_F(ChartSdl, GearOpensTheChartSettings) {
  const std::optional<render::Rect> gear = chart::chart_gear_rect(at().layout.price_axis);
  ASSERT_TRUE(gear);
  click_at(gear->x + 10, gear->y + 10);
  const auto* w = settings_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->target_kind, PanelKind::Chart);
  EXPECT_FALSE(view().price_drag.active);  // the axis drag did not start under the gear
}

TEST_F(ChartSdl, ToolbarIndicatorsButtonOpensTheIndicatorSettings) {
  const chart::TimeframeBarLayout slots =
      chart::chart_timeframe_bar_layout(at().layout.strip, chart::chart_show_jump(view().model));
  const auto it = std::find_if(slots.begin(), slots.end(),
                               [](const chart::ToolbarSlot& s) { return s.kind == chart::ToolbarSlotKind::Indicators; });
  ASSERT_NE(it, slots.end());
  press_toolbar(static_cast<size_t>(it - slots.begin()));
  const auto* w = settings_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->tab, dialogs::panel_settings::SettingsTab::Indicators);
  EXPECT_EQ(saves(), 0);  // nothing saved by the button itself
}

TEST_F(ChartSdl, WheelOverTheTimeAxisZoomsTheBarWidth) {
  const render::Rect axis = at().layout.time_axis;
  ev.motion(static_cast<int>(axis.x + axis.w / 4), static_cast<int>(axis.y + axis.h / 2));
  ev.wheel(1);
  pump();
  draw();
  EXPECT_EQ(chart::chart_visible_count(view(), settings::ChartSettings{}), 70u);
  EXPECT_TRUE(view().follow);
  ev.wheel(-2);
  pump();
  EXPECT_GT(chart::chart_visible_count(view(), settings::ChartSettings{}), 80u);
}

// Wider than the 200 bars held: the bars, axes and view card stay (no load runs), and the
// card's "+" zooms back in.
TEST_F(ChartSdl, ZoomedOutPastTheHistoryStaysDrawn) {
  const auto [x, y] = plot_mid();
  ev.motion(x, y);
  for (int k = 0; k < 12; ++k) ev.wheel(-1);
  pump();
  ASSERT_GT(chart::chart_visible_count(view(), settings::ChartSettings{}), kBars);
  EXPECT_FALSE(shows(panels::kLoadingText));
  EXPECT_TRUE(shows("FIT"));
  EXPECT_EQ(view().model.bars.size(), kBars);
  const uint32_t wide = chart::chart_visible_count(view(), settings::ChartSettings{});
  const render::Rect plus = chart::chart_view_buttons(at().layout.view_buttons)[1].rect;
  click_at(plus.x + plus.w / 2, plus.y + plus.h / 2);
  EXPECT_LT(chart::chart_visible_count(view(), settings::ChartSettings{}), wide);
}

TEST_F(ChartSdl, PaneDividerHoverDrawsTheGrip) {
  const std::optional<chart::ChartPane> pane = pane_of(0);
  ASSERT_TRUE(pane);
  const float centre = pane->rect.x + pane->rect.w / 2;
  const auto grip = [&] {
    const auto& rects = app->shown_frames[os_id].rects;
    return std::count_if(rects.begin(), rects.end(), [&](const render::RectInstance& r) {
      return r.size[0] == 21 && r.size[1] == 9 && r.pos[0] == centre - 10.5f && r.pos[1] == pane->rect.y - 5;
    });
  };
  for (const auto& [dy, drawn] : {std::pair{-6, true}, std::pair{-7, false}, std::pair{5, true}}) {
    ev.motion(static_cast<int>(centre), static_cast<int>(pane->rect.y) + dy);
    pump();
    draw();
    EXPECT_EQ(grip(), drawn ? 1 : 0) << dy;
  }
}

// The crosshair's badge in an RSI pane reads with one decimal.
TEST_F(ChartSdl, RsiPaneReadsWithOneDecimal) {
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1,
      [](settings::ChartSettings& c, uint64_t) {
        settings::IndicatorConfig rsi;
        rsi.kind = settings::IndicatorKind::Rsi;
        rsi.pane = settings::IndicatorPane::Pane;
        c.indicators.push_back(rsi);
      },
      0));
  draw();
  const std::optional<chart::ChartPane> pane = pane_of(1);
  ASSERT_TRUE(pane);
  ev.motion(static_cast<int>(pane->rect.x + pane->rect.w / 2), static_cast<int>(pane->rect.y + pane->rect.h / 3));
  pump();
  draw();
  size_t one = 0, two = 0;
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (r.x < pane->rect.x + pane->rect.w || r.y < pane->rect.y || r.y > pane->rect.y + pane->rect.h) continue;
    const size_t dot = r.text.find('.');
    if (dot == std::string::npos) continue;
    (r.text.size() - dot - 1 == 1 ? one : two) += 1;

  }
  EXPECT_GT(one, 0u);
  EXPECT_EQ(two, 0u);
}

// The footprint writes its volumes in the instrument's units, as the legend and the volume
// pane count them: with 3 quantity decimals a cell of 11.243 BTC reads "11" and one of 0.389
// BTC "0.389", in the cells, the footer and the hover box; traded in whole lots the same
// counts read "11k" and "389".
TEST_F(ChartSdl, FootprintTextsAreInTheInstrumentsUnits) {
  {
    auto m = app->handles.market_store->write();
    core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"});
    st.second_buckets.max_buckets = 1u << 12;
    const uint64_t t = st.bars.current->time + 10;
    korvid::testing::second_buckets_push_print(st.second_buckets, {t, 105.2, 11243, 1});
    korvid::testing::second_buckets_push_print(st.second_buckets, {t + 1, 105.4, 389, 0});
    ++st.chart_revision;
  }
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1,
      [](settings::ChartSettings& c, uint64_t) {
        c.chart_type = settings::ChartType::Footprint;
        c.footprint.show_footer = true;
      },
      0));
  draw();
  // A few wide columns: every number fits its cell.
  const render::Rect axis = at().layout.time_axis;
  ev.motion(static_cast<int>(axis.x + axis.w / 2), static_cast<int>(axis.y + axis.h / 2));
  for (int k = 0; k < 12; ++k) ev.wheel(1.0f);
  pump();
  draw();
  ASSERT_GT(chart::footprint_column_width(at().layout), 50);
  const struct {
    uint8_t qty_decimals;
    std::vector<std::string> cells, footer;
    std::string hover;
  } cases[] = {
      {3, {"11", "0.389"}, {"12", "+11"}, "105.25 · A 11 · B 0 · ∑ 11 · Δ +11 · N 1"},
      {0, {"11k", "389"}, {"12k", "+11k"}, "105.25 · A 11k · B 0 · ∑ 11k · Δ +11k · N 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.qty_decimals));
    app->handles.market_store->write()->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}).qty_decimals =
        c.qty_decimals;
    ev.motion(0, 0);
    pump();
    for (const std::string& t : c.cells) EXPECT_TRUE(shows(t)) << t;
    for (const std::string& t : c.footer) EXPECT_TRUE(shows(t)) << t;
    // The pointer on the 105.2 row of the last column.
    const chart::ChartLayout l = at().layout;
    const size_t last = view().model.footprint_columns.size() - 1;
    const float x = chart::footprint_column_x(l, last) + chart::footprint_column_width(l) / 2;
    ev.motion(static_cast<int>(x), static_cast<int>(chart::chart_price_to_y(l, 105.25)));
    pump();
    EXPECT_TRUE(shows(c.hover));
  }
}

// A footprint over a quiet last few minutes: its first view and FIT fit the prices to the
// visible cells, not to the wider bars before them.
TEST_F(ChartSdl, FootprintFitsThePriceScaleToItsCells) {
  ASSERT_TRUE(footprint_on_quiet_minutes());
  const auto fits = [&] { return cells_fill_the_scale(); };
  EXPECT_TRUE(fits()) << view().model.price_lo << " .. " << view().model.price_hi << " cells "
                      << view().model.footprint_columns.size() << " " << (view().model.footprint_columns.empty() ? 0 : view().model.footprint_columns.back().cells.size());
  // The price axis zoomed away, then FIT.
  const render::Rect axis = at().layout.price_axis;
  ev.motion(static_cast<int>(axis.x + axis.w / 2), static_cast<int>(axis.y + axis.h / 5));
  ev.wheel(3);
  pump();
  draw();
  ASSERT_TRUE(view().zoom_range);
  const render::Rect fit = chart::chart_view_buttons(at().layout.view_buttons)[2].rect;
  click_at(fit.x + fit.w / 2, fit.y + fit.h / 2);
  EXPECT_FALSE(view().zoom_range);
  EXPECT_TRUE(fits()) << view().model.price_lo << " .. " << view().model.price_hi;
}

// Every view command of the footprint leaves the price scale to the visible cells: the time
// axis and plot wheels, the zoom buttons, a time-axis drag and double press, and FIT and Alt+R
// after a price zoom.
TEST_F(ChartSdl, FootprintKeepsTheCellsScaleThroughZoomsFitAndReset) {
  ASSERT_TRUE(footprint_on_quiet_minutes());
  ASSERT_TRUE(cells_fill_the_scale());
  const auto centre = [](const render::Rect& r) {
    return std::pair{static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)};
  };
  const auto wheel_at = [&](std::pair<int, int> p, int notches) {
    ev.motion(p.first, p.second);
    for (int k = 0; k < std::abs(notches); ++k) ev.wheel(notches > 0 ? 1.0f : -1.0f);
    pump();
    draw();
  };
  const auto view_button = [&](size_t b) {
    const render::Rect r = chart::chart_view_buttons(at().layout.view_buttons)[b].rect;
    click_at(r.x + r.w / 2, r.y + r.h / 2);
  };
  const auto price_zoom = [&] { wheel_at(centre(at().layout.price_axis), 3); };
  const struct {
    const char* what;
    std::function<void()> act;
    uint32_t slots;  // 0: any other count
  } cases[] = {
      {"time axis wheel in", [&] { wheel_at(centre(at().layout.time_axis), 4); }, 0},
      {"time axis wheel out, past the bars", [&] { wheel_at(centre(at().layout.time_axis), -12); }, 0},
      {"plot wheel in", [&] { wheel_at(plot_mid(), 2); }, 0},
      {"zoom + button", [&] { view_button(1); }, 0},
      {"zoom − button", [&] { view_button(0); }, 0},
      {"time axis drag",
       [&] {
         const auto [x, y] = centre(at().layout.time_axis);
         ev.motion(x, y);
         ev.button(x, y, true);
         for (int k = 1; k <= 4; ++k) ev.motion(x + 40 * k, y);
         ev.button(x + 160, y, false);
         pump();
         draw();
       },
       0},
      {"FIT after a price zoom",
       [&] {
         price_zoom();
         ASSERT_TRUE(view().zoom_range);
         view_button(2);
       },
       80},
      {"Alt+R after a time and a price zoom",
       [&] {
         wheel_at(centre(at().layout.time_axis), 3);
         price_zoom();
         ASSERT_TRUE(view().zoom_range);
         const auto [x, y] = plot_mid();
         ev.motion(x, y);
         ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
         ev.key(SDL_SCANCODE_R, SDLK_r, "", KMOD_LALT);
         ev.key_up(SDL_SCANCODE_R, SDLK_r, KMOD_LALT);
         ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
         pump();
         draw();
       },
       80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t before = view().model.visible_slots;
    c.act();
    EXPECT_EQ(view().model.visible_slots != before, c.slots == 0 || before != c.slots);
    if (c.slots != 0) {
      EXPECT_EQ(view().model.visible_slots, c.slots);
    }
    EXPECT_FALSE(view().zoom_range);
    ASSERT_TRUE(view().model.cells_range);
    EXPECT_TRUE(cells_fill_the_scale()) << view().model.price_lo << " .. " << view().model.price_hi;
  }
}

// A drag on the price axis zooms round the middle of the visible cells: it keeps its place on
// the axis, from the automatic scale and from one moved off the cells by a drag in the plot.
TEST_F(ChartSdl, FootprintPriceAxisDragZoomsRoundTheCells) {
  ASSERT_TRUE(footprint_on_quiet_minutes());
  ASSERT_TRUE(view().model.cells_range);
  const double cells_mid = (view().model.cells_range->first + view().model.cells_range->second) / 2;
  const auto cells_y = [&] { return chart::chart_price_to_y(at().layout, cells_mid); };
  // Each press a single one (not the second of a double press).
  const auto drag_axis_down = [&](float dy) {
    view().last_press_ms = 0;
    const render::Rect a = at().layout.price_axis;
    drag_to_y(a.x + a.w / 2, a.y + a.h * 0.2f, a.y + a.h * 0.2f + dy);
  };
  // Moved up by a plot drag: the view's middle lies above the cells'.
  const auto pan_up = [&] {
    view().last_press_ms = 0;
    const auto [x, y] = plot_mid();
    drag_to_y(static_cast<float>(x), static_cast<float>(y), static_cast<float>(y) + at().layout.plot.h / 5);
    ASSERT_TRUE(view().zoom_range);
  };
  const struct {
    const char* what;
    std::function<void()> before;
  } cases[] = {{"automatic scale", [] {}}, {"moved off the cells", pan_up}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view().zoom_range.reset();
    draw();
    c.before();
    const float y0 = cells_y();
    const double span0 = view().model.price_hi - view().model.price_lo;
    ASSERT_GT(y0, at().layout.plot.y);
    ASSERT_LT(y0, at().layout.plot.y + at().layout.plot.h);
    drag_axis_down(120);  // zoom out (the cells are narrower than the least span a zoom in keeps)
    ASSERT_TRUE(view().zoom_range);
    EXPECT_GT(view().model.price_hi - view().model.price_lo, span0 * 1.5);
    EXPECT_NEAR(cells_y(), y0, 2.0f);
    EXPECT_GT(view().model.price_hi, cells_mid);
    EXPECT_LT(view().model.price_lo, cells_mid);
  }
}

TEST_F(ChartSdl, F12DumpHoldsTheChartsBars) {
  ev.key(SDL_SCANCODE_F12, SDLK_F12, "");
  ev.key_up(SDL_SCANCODE_F12, SDLK_F12);
  pump();
  const std::filesystem::path file = tmp.path() / "chart" / "debug" / "model.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "model: 1 panel(s), 80 bars, 0 cells, 0 violation(s)");
  std::ifstream in(file);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"interval_label\": \"1m\""), std::string::npos) << json.substr(0, 600);
  EXPECT_NE(json.find("\"candles_total\": 200"), std::string::npos);
}

// A chart with no account of its own, or on the demo account, is dumped with the venue of its
// instrument (and its store line), and with the progress of the footprint window fetch running
// for its instrument and interval.
TEST_F(ChartSdl, F12DumpNamesTheVenueAndTheWindowFetch) {
  {
    auto m = app->handles.market_store->write();
    core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"});
    korvid::testing::second_buckets_push_print(st.second_buckets, {st.bars.current->time, 105.2, 2, 1});
    ++st.chart_revision;
  }
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = 4;
  ASSERT_FALSE(demo.accounts.empty());
  app->handles.settings->write()->connection.items = {demo};
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1, [](settings::ChartSettings& c, uint64_t) { c.chart_type = settings::ChartType::Footprint; }, 0));
  const std::string key = "binance:futures|BTCUSDT|60";
  history::HistoryPumpState& h = app->history_state();
  h.footprint_jobs.insert(key);
  h.footprint_progress[key] = std::make_shared<std::atomic<uint8_t>>(41);
  const struct {
    const char* what;
    std::optional<settings::AccountRef> account;
  } cases[] = {{"no account", std::nullopt}, {"demo account", settings::AccountRef{demo.id, demo.accounts.front().id}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model::workspace_panel(*app->handles.workspace->write(), 1)->account = c.account;
    draw();
    ev.key(SDL_SCANCODE_F12, SDLK_F12, "");
    ev.key_up(SDL_SCANCODE_F12, SDLK_F12);
    pump();
    std::ifstream in(tmp.path() / "chart" / "debug" / "model.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"venue\": \"binance:futures\""), std::string::npos) << json.substr(0, 600);
    EXPECT_NE(json.find("\"loading\": 41"), std::string::npos);
    ASSERT_TRUE(app->notice);
    const std::vector<std::string>& notes = app->notice->second;
    EXPECT_NE(std::find(notes.begin(), notes.end(), "#1 chart BTCUSDT: window fetch 41 %"), notes.end());
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::string& l) { return l.starts_with("store binance:futures/BTCUSDT: "); }));
  }
  // The fetch done: no progress.
  h.footprint_jobs.erase(key);
  ev.key(SDL_SCANCODE_F12, SDLK_F12, "");
  pump();
  std::ifstream in(tmp.path() / "chart" / "debug" / "model.json");
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"loading\": null"), std::string::npos);
}

// The go-to-date field: at most ten characters, every separator checked, and the legend's
// texts under it cut at its edges.
TEST_F(ChartSdl, GoToDateFieldBoundsItsTextAndCoversTheLegend) {
  EXPECT_FALSE(history_load::chart_parse_date("2024-01x05"));
  EXPECT_FALSE(history_load::chart_parse_date("05.01-2024"));
  EXPECT_TRUE(history_load::chart_parse_date("2024-01-05"));
  EXPECT_TRUE(history_load::chart_parse_date("05.01.2024"));
  {
    // A Binance futures connection: the chart's data source resolves, the menu item opens the field.
    auto binance = settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    binance.id = 1;
    ASSERT_FALSE(binance.accounts.empty());
    const settings::AccountRef account{binance.id, binance.accounts.front().id};
    {
      auto st = app->handles.settings->write();
      st->connection.items = {binance};
      st->connection.active = 0;
    }
    model::workspace_panel(*app->handles.workspace->write(), 1)->account = account;
  }
  ASSERT_TRUE(history::connection_data_source_keys(*app, 1));
  chart::chart_menu_command(*app, app->chart_views, os_id, 1, std::nullopt, 7, 0);
  const history::HistoryPumpState& h = app->history_state();
  ASSERT_TRUE(h.go_to_input) << "the fixture's chart resolves its data source";
  for (int k = 0; k < 15; ++k) ev.key(SDL_SCANCODE_1, SDLK_1, "1");
  pump();
  EXPECT_EQ(h.go_to_input->text, "1111111111");
  draw();
  const std::optional<render::Rect> f = chart::goto_date_field_rect(at().layout.plot);
  ASSERT_TRUE(f);
  size_t cut = 0;
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (!(r.y < f->y + f->h && r.y + r.size > f->y) || r.text.rfind("Дата", 0) == 0 || r.text == "1111111111") continue;
    if (r.x >= f->x + f->w) continue;
    ASSERT_TRUE(r.clip) << r.text;
    EXPECT_TRUE(r.clip->x1 <= f->x || r.clip->x0 >= f->x + f->w) << r.text;
    ++cut;
  }
  EXPECT_GT(cut, 0u) << "the legend reaches under the field";
}

// "Копировать цену" copies the price with the instrument's price decimals.
TEST_F(ChartSdl, CopyPriceUsesTheInstrumentsDecimals) {
  struct Copied : input::Clipboard {
    std::string text;
    std::optional<std::string> read_text() override { return text; }
    bool copy_text(std::string_view t) override {
      text = std::string(t);
      return true;
    }
  };
  auto clip = std::make_shared<Copied>();
  app->clipboard = clip;
  {
    auto m = app->handles.market_store->write();
    core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"});
    st.price_precision = 4;
    ++st.chart_revision;
  }
  draw();
  const auto [x, y] = plot_mid();
  ev.motion(x, y);
  ev.button(x, y, true, SDL_BUTTON_RIGHT);
  ev.button(x, y, false, SDL_BUTTON_RIGHT);
  pump();
  ASSERT_TRUE(app->context_menu && app->context_menu->placed);
  draw();
  click_menu_row("Копировать цену");
  ASSERT_FALSE(clip->text.empty());
  const size_t dot = clip->text.rfind('.');
  ASSERT_NE(dot, std::string::npos) << clip->text;
  EXPECT_EQ(clip->text.size() - dot - 1, 4u) << clip->text;
}

// Every control the chart draws is a pressable node named after its chart, where it is drawn;
// each, pressed through the tree, does what a click on it does.
TEST_F(ChartSdl, TheTreeNamesTheChartsControlsAndTheirPressesDoWhatClicksDo) {
  const std::string P = "График BTCUSDT: ";
  const std::vector<std::string> shown = tree_buttons();
  auto has = [&](const std::vector<std::string>& in, const std::string& label) {
    return std::find(in.begin(), in.end(), label) != in.end();
  };
  size_t indicators = 0;
  for (const auto& c : at().settings.indicators) indicators += c.visible;
  for (const std::string& label : std::vector<std::string>{"1м · выбран", "5м", "Тип: Свечи", "МА: выкл", "Масштаб −", "Масштаб +", "FIT",
                                  "К живому краю", "Настройки графика", "LIVE", "Выбор", "Линии", "Профиль",
                                  "Индикаторы: " + std::to_string(indicators)})
    EXPECT_TRUE(has(shown, P + label)) << label;
  EXPECT_FALSE(has(shown, P + "ПРОСМОТР"));
  // The view card's "+" shows fewer bars, "FIT" brings the count back.
  const uint32_t slots = view().model.visible_slots;
  ASSERT_TRUE(replay(P + "Масштаб +"));
  EXPECT_LT(view().model.visible_slots, slots);
  ASSERT_TRUE(replay(P + "FIT"));
  EXPECT_EQ(view().model.visible_slots, slots);
  // Off the live edge the chip says so; pressed, it follows the edge again.
  drag_five_slots_back();
  ASSERT_FALSE(view().follow);
  EXPECT_TRUE(has(tree_buttons(), P + "ПРОСМОТР"));
  ASSERT_TRUE(replay(P + "ПРОСМОТР"));
  EXPECT_TRUE(view().follow);
  EXPECT_TRUE(has(tree_buttons(), P + "LIVE"));
  // A rail button opens its flyout, whose rows are nodes too; a row arms its tool.
  ASSERT_TRUE(replay(P + "Линии"));
  const std::vector<std::string> flyout = tree_buttons();
  ASSERT_TRUE(has(flyout, P + "Горизонтальный луч"));
  ASSERT_TRUE(replay(P + "Горизонтальный луч"));
  EXPECT_NE(view().drawing_ui.active_tool, chart::kNoDrawingKind);
  // The gear opens the chart's settings window.
  ASSERT_TRUE(replay(P + "Настройки графика"));
  EXPECT_NE(settings_window(), nullptr);
}

// A chart without bars draws its toolbar and tool strip only: no view card, gear or chip.
TEST_F(ChartSdl, AChartWithoutBarsNamesOnlyWhatItDraws) {
  {
    auto m = app->handles.market_store->write();
    core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"});
    st.bars.closed.clear();
    st.bars.current.reset();
    ++st.chart_revision;
  }
  draw();
  ASSERT_TRUE(view().model.bars.empty());
  const std::vector<std::string> shown = tree_buttons();
  const std::string P = "График BTCUSDT: ";
  auto has = [&](const std::string& label) { return std::find(shown.begin(), shown.end(), label) != shown.end(); };
  EXPECT_TRUE(has(P + "1м · выбран"));
  EXPECT_TRUE(has(P + "Линии"));
  for (const char* label : {"Масштаб +", "FIT", "Настройки графика", "LIVE", "ПРОСМОТР"}) EXPECT_FALSE(has(P + label)) << label;
}

}  // namespace
}  // namespace korvid::ui::app
