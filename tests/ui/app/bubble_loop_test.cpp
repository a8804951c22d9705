// The bubble DOM drawn and pressed through the real event loop (a private Xvfb without a
// display): a main window holding one bubble DOM (or a DOM) on a fixture market of the demo
// connection. What is pressed is what the last frame drew.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "gl_env.h"
#include "korvid/core/bars.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/app/frame/frame_skip.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dialogs/instrument_picker/room.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/trading/trading_state.h"
#include "support/printers.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"
#include "support/second_buckets.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using panels::bubble::BubblePanelGeometry;
using panels::bubble::bubble_dom_layout_for_panel;
using panels::bubble::bubble_effective_settings;
namespace tr = core::trading;

constexpr uint64_t kBubbleDemo = 1;

model::Workspace bubble_workspace(PanelKind kind = PanelKind::BubbleDom) {
  model::WindowState w;
  auto p = model::PanelState::make(1, kind, "TEST");
  p.account = settings::AccountRef{kBubbleDemo, 1};
  model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  w.dock = model::DockNode::leaf(1);
  model::window_snapshot_dock(w);
  model::Workspace ws;
  ws.name = "loop";
  ws.add_window("Main", std::move(w));
  ws.active = 0;
  return ws;
}

// Bids 100.00 down, asks 100.01 up (tick 0.01), and prints on both sides in the last minute.
core::MarketState bubble_market(uint64_t now) {
  core::MarketState m("TEST", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  std::vector<core::DepthLevel> bids, asks;
  for (int i = 0; i < 60; ++i) {
    bids.push_back({std::round((100.00 - 0.01 * i) * 100) / 100, static_cast<uint32_t>(10 + i)});
    asks.push_back({std::round((100.01 + 0.01 * i) * 100) / 100, static_cast<uint32_t>(20 + i)});
  }
  core::book_replace_sides(m.partial_book, bids, asks, now);
  for (int i = 0; i < 50; ++i) {
    const core::TradePrint p{now - 50 + i, i % 2 ? 100.01 : 100.00, static_cast<uint32_t>(1 + i % 7),
                             static_cast<uint8_t>(i % 2)};
    core::print_ring_push(m.prints, p, 0);
    korvid::testing::second_buckets_push_print(m.second_buckets, p);
  }
  m.bars.current = core::Bar{now - now % 60, 100.0, 100.02, 99.98, 100.00, 10, 50};
  m.revision = 1;
  return m;
}

int& saves() {
  static int n = 0;
  return n;
}

class BubbleDomDrawnHits : public ::testing::Test {
 protected:
  void SetUp() override { start(demo_settings(), bubble_workspace()); }
  // The settings with the demo connection the bubble DOM trades on.
  static settings::Settings demo_settings() {
    auto s = settings::settings_default();
    auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
    demo.id = kBubbleDemo;
    s.connection.items = {demo};
    return s;
  }
  void start(settings::Settings s, model::Workspace ws) {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 800, false};
    s.trading.confirm = settings::ConfirmMode::OneClick;
    s.bubble_dom.auto_center_delay_sec = 3600;
    settings_copy = s;
    AppHandles h;
    h.market_store = core::market_store_new();
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"},
                                             bubble_market(now));
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(std::move(ws));
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    app = app_new(0, std::move(h), journal.path() / "config/ui.toml");
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status {
      ++saves();
      return {};
    };
    app->trading_ui.state->journal = std::make_shared<tr::TradeJournal>(journal.path());
    app->trading_ui.state->book.journal = app->trading_ui.state->journal;
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    ASSERT_EQ(app->windows.os_windows.size(), 1u);
    os_id = app->windows.os_windows.begin()->first;
    ev.window = static_cast<uint32_t>(os_id);
    pump();
    frame();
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
  const ShownFrame& frame() {
    app->force_frames.insert(os_id);
    redraw(*app, os_id);
    return app->shown_frames[os_id];
  }
  render::OsWindow& os() { return app->windows.os_windows.at(os_id); }
  // The header of the window's one panel as the last frame laid it out.
  std::optional<dock::HeaderLayout> header() {
    std::vector<dock::HeaderEntry> entries;
    {
      auto [lw, lh] = render::window_inner_size_logical(os());
      const render::Rect a = render::dock_area_rect(lw, lh, true, true);
      auto ws = app->handles.workspace->read();
      entries = dock::dock_header_entries(ws->windows[0].dock, {a.x, a.y, a.w, a.h}, ws->windows[0].panels);
    }
    return panel_header_geometry(*app, os_id, entries.at(0));
  }
  panels::bubble::BubblePanelView& rt() { return app->bubble_views[panel_id]; }
  BubblePanelGeometry geo() { return *bubble_dom_layout_for_panel(*app, app->bubble_views, os(), panel_id, os_id); }
  float row_mid(uint64_t r) {
    const auto l = geo().layout;
    return l.rows_start_y + (static_cast<float>(r) + 0.5f) * l.row_pitch;
  }
  // The price text drawn in the price column at y; empty when none.
  std::string price_drawn_at(const ShownFrame& f, float y) {
    const auto l = geo().layout;
    for (const auto& run : f.text)
      if (run.x >= l.price_x && run.x < l.price_x + l.price_w && run.y <= y && y < run.y + run.size + 2)
        return run.text;
    return {};
  }
  std::vector<double> open_limits(uint64_t connection = kBubbleDemo) {
    std::vector<double> out;
    for (const auto& [i, o] : app->trading_ui.state->book.orders.all())
      if (tr::order_is_open(o) && o.kind == tr::OrderKind::Limit && o.connection_id == connection)
        out.push_back(*o.price);
    return out;
  }
  void right_press(float x, float y) {
    ev.motion(static_cast<int>(x), static_cast<int>(y));
    ev.button(static_cast<int>(x), static_cast<int>(y), true, SDL_BUTTON_RIGHT);
    ev.button(static_cast<int>(x), static_cast<int>(y), false, SDL_BUTTON_RIGHT);
    pump();
  }

  settings::Settings settings_copy;
  korvid::testing::TempDir journal;
  const render::GpuContext* gpu = nullptr;
  std::unique_ptr<App> app;
  uint64_t os_id = 0;
  uint64_t panel_id = 1;
  korvid::testing::SdlEvents ev;
};

TEST_F(BubbleDomDrawnHits, RightPressOnADrawnRowPlacesItsLimit) {
  const size_t n = rt().row_values.size();
  ASSERT_GT(n, 20u);
  // Rows below the best bid: a buy limit there rests.
  for (uint64_t k : {n - 3, n - 8}) {
    ASSERT_LT(rt().row_values[k], 100.0);
    const ShownFrame& f = frame();
    const float y = row_mid(k);
    const std::string drawn = price_drawn_at(f, y);
    ASSERT_FALSE(drawn.empty()) << k;
    const double price = rt().row_values[k];
    EXPECT_EQ(texts::format_price(price, 2), drawn);
    const auto l = geo().layout;
    right_press(l.volume_x + 10, y);
    ASSERT_EQ(open_limits().size(), 1u) << k;
    EXPECT_DOUBLE_EQ(open_limits()[0], price);
    right_press(l.volume_x + 10, y);  // its band: cancelled
    frame();
    EXPECT_TRUE(open_limits().empty());
    SDL_Delay(20);
  }
}

TEST_F(BubbleDomDrawnHits, FewerModelRowsThanFitAreCentredAndHit) {
  app->handles.settings->write()->bubble_dom.fixed_depth = 3;
  frame();
  const ShownFrame& f = frame();
  ASSERT_EQ(rt().row_values.size(), 7u);
  const auto l = geo().layout;
  EXPECT_GT(l.rows_start_y, l.rows_top + 10);  // centred
  const float y = row_mid(5);
  EXPECT_EQ(price_drawn_at(f, y), texts::format_price(rt().row_values[5], 2));
  right_press(l.volume_x + 10, y);
  ASSERT_EQ(open_limits().size(), 1u);
  EXPECT_DOUBLE_EQ(open_limits()[0], rt().row_values[5]);
}

// A double press on the ladder's splitter gives the zones their shares back: the ladder moves,
// and a press on a drawn row still picks that row.
TEST_F(BubbleDomDrawnHits, AfterAZoneResetAPressPicksTheDrawnRow) {
  {
    auto s = app->handles.settings->write();
    s->bubble_dom.footprint_share = 0.3f;
    s->bubble_dom.ladder_share = 0.15f;  // a narrower ladder (its width is held to 300 px)
  }
  frame();
  frame();
  const auto before = geo().layout;
  const int sx = static_cast<int>(before.divider_ladder), sy = static_cast<int>(row_mid(10));
  ev.motion(sx, sy);
  ev.click(sx, sy);
  pump();
  ev.click(sx, sy);
  pump();
  frame();
  const auto own = app->handles.workspace->read()->windows[0].panels.at(1).bubble_dom_settings;
  ASSERT_TRUE(own);
  EXPECT_FLOAT_EQ(own->bubble_dom.footprint_share, 0.42f);
  EXPECT_FLOAT_EQ(own->bubble_dom.ladder_share, 0.27f);
  const ShownFrame& f = frame();
  const auto l = geo().layout;
  ASSERT_GT(std::fabs(l.volume_x - before.volume_x), 20.0f) << "the ladder took its default width";
  const uint64_t k = rt().row_values.size() - 5;
  const float y = row_mid(k);
  EXPECT_EQ(price_drawn_at(f, y), texts::format_price(rt().row_values[k], 2));
  right_press(l.volume_x + 10, y);
  ASSERT_EQ(open_limits().size(), 1u);
  EXPECT_DOUBLE_EQ(open_limits()[0], rt().row_values[k]);
}

TEST_F(BubbleDomDrawnHits, WheelNotchMovesTheLadderOneRow) {
  const auto l = geo().layout;
  const double top = rt().row_values.front();
  // Over the prints zone: the ladder follows the wheel, not the price.
  ev.motion(static_cast<int>(l.prints_x + 20), static_cast<int>(row_mid(10)));
  ev.wheel(1);
  pump();
  frame();
  EXPECT_NEAR(rt().row_values.front(), top + 0.01, 1e-9);
  ev.wheel(-1);
  ev.wheel(-1);
  pump();
  frame();
  EXPECT_NEAR(rt().row_values.front(), top - 0.01, 1e-9);
}

TEST_F(BubbleDomDrawnHits, VolumeCellHoverGivesItsHintNextFrame) {
  const auto l = geo().layout;
  ev.motion(static_cast<int>(l.volume_x + 10), static_cast<int>(row_mid(8)));
  pump();
  const panels::bubble::HoverKey h = rt().input.view.hover_key;
  EXPECT_TRUE(h.kind == 2 || h.kind == 3) << int(h.kind);
  EXPECT_EQ(h.row, 8u);
  const ShownFrame& f = frame();
  bool hint = false;
  for (const auto& run : f.overlay_text) hint = hint || run.text == "ЛКМ Маркет · ПКМ Лимит";
  EXPECT_TRUE(hint);
  // Off the panel: no hover.
  ev.motion(2000, 2000);
  pump();
  EXPECT_EQ(rt().input.view.hover_key.kind, 255);
}

// With its own panel menu open over the ladder and the pointer on the menu, the menu owns the
// pointer: nothing of the panel outside the menu follows the pointer from row to row.
TEST_F(BubbleDomDrawnHits, ItsOwnPanelMenuTakesTheHoverLine) {
  const auto hl = header();
  ASSERT_TRUE(hl && hl->instrument_settings_rect);
  const render::Rect gear = *hl->instrument_settings_rect;
  ev.click(static_cast<int>(gear.x + gear.w / 2), static_cast<int>(gear.y + gear.h / 2));
  pump();
  frame();
  auto [lw, lh] = render::window_inner_size_logical(os());
  const auto shown = panel_menu_shown(*app, *app, os_id, lw, lh);
  ASSERT_TRUE(shown);
  const render::Rect menu = shown->rect;
  const auto l = geo().layout;
  const int x = static_cast<int>(menu.x + menu.w / 2);
  const int ya = static_cast<int>(std::max(menu.y + 8, l.rows_top + 2));
  const int yb = static_cast<int>(menu.y + menu.h - 8);
  ASSERT_GT(yb - ya, 3 * l.row_pitch) << "the menu spans a few rows of the ladder";
  ASSERT_LT(static_cast<float>(yb), l.rows_bottom);
  // The panel's rects that lie wholly outside the menu.
  auto outside = [&](int y) {
    ev.motion(x, y);
    pump();
    std::vector<std::array<float, 8>> out;
    for (const auto& r : frame().rects) {
      if (r.pos[0] >= menu.x - 1 && r.pos[1] >= menu.y - 1 && r.pos[0] + r.size[0] <= menu.x + menu.w + 1 &&
          r.pos[1] + r.size[1] <= menu.y + menu.h + 1)
        continue;
      out.push_back({r.pos[0], r.pos[1], r.size[0], r.size[1], r.color[0], r.color[1], r.color[2], r.color[3]});
    }
    return out;
  };
  EXPECT_EQ(outside(ya), outside(yb)) << "the panel under its open menu changed with the pointer";
  // Closed, the same moves do move the hover line: the check above can see it.
  app->panel_menu.reset();
  EXPECT_NE(outside(ya), outside(yb));
}

TEST_F(BubbleDomDrawnHits, HeaderZoomPlusGivesALargerPitchAndSaves) {
  auto hl = header();
  ASSERT_TRUE(hl && hl->zoom_pair);
  const float pitch = geo().layout.row_pitch;
  const int before = saves();
  const render::Rect plus = (*hl->zoom_pair)[1];
  ev.click(static_cast<int>(plus.x + plus.w / 2), static_cast<int>(plus.y + plus.h / 2));
  pump();
  frame();
  EXPECT_GT(geo().layout.row_pitch, pitch);
  EXPECT_GT(saves(), before);
  auto own = app->handles.workspace->read()->windows[0].panels.at(1).bubble_dom_settings;
  ASSERT_TRUE(own);
  EXPECT_EQ(own->style.row_height, settings_copy.theme.row_height + 1);
  // The new rows are hit as drawn.
  EXPECT_EQ(price_drawn_at(frame(), row_mid(4)), texts::format_price(rt().row_values[4], 2));
}


// The panel menu's "Сохранить профиль…" stores the current order values as a profile and makes
// it the active one; "Профиль заявок" then steps past the last profile to none and back to the
// first, each step saved and named in the menu.
TEST_F(BubbleDomDrawnHits, PanelMenuSavesAndCyclesTheOrderProfiles) {
  const auto hl = header();
  ASSERT_TRUE(hl && hl->instrument_settings_rect);
  const render::Rect gear = *hl->instrument_settings_rect;
  // Opens the menu and presses the row of `entry`; the menu's label of the profile entry after it.
  auto choose = [&](dock::PanelMenuEntry entry) {
    ev.click(static_cast<int>(gear.x + gear.w / 2), static_cast<int>(gear.y + gear.h / 2));
    pump();
    frame();
    auto [lw, lh] = render::window_inner_size_logical(os());
    const auto shown = panel_menu_shown(*app, *app, os_id, lw, lh);
    if (!shown) return std::string("no menu");
    const auto rows = dock::panel_menu_entries(shown->view);
    const auto at = std::find(rows.begin(), rows.end(), entry);
    if (at == rows.end()) return std::string("no entry");
    const render::Rect row = dock::panel_menu_rows(shown->rect, rows.size())[static_cast<size_t>(at - rows.begin() + 1)];
    ev.click(static_cast<int>(row.x + row.w / 2), static_cast<int>(row.y + row.h / 2));
    pump();
    frame();
    return std::string();
  };
  auto own = [&] { return app->handles.workspace->read()->windows[0].panels.at(1).bubble_dom_settings; };

  int before = saves();
  ASSERT_EQ(choose(dock::PanelMenuEntry::SaveProfile), "");
  ASSERT_TRUE(own());
  ASSERT_EQ(own()->bubble_dom.order_profiles.size(), 1u);
  const std::string name = own()->bubble_dom.order_profiles[0].name;
  EXPECT_TRUE(name.starts_with("QScalp · ")) << name;
  EXPECT_EQ(own()->bubble_dom.active_profile, name);
  EXPECT_GT(saves(), before);

  struct Step {
    std::optional<std::string> active;
  } steps[] = {{std::nullopt}, {name}};
  for (const Step& st : steps) {
    before = saves();
    ASSERT_EQ(choose(dock::PanelMenuEntry::OrderProfileEntry), "");
    EXPECT_EQ(own()->bubble_dom.active_profile, st.active);
    EXPECT_GT(saves(), before);
  }
  EXPECT_FALSE(app->panel_menu);
}

// A session on the demo beside the exchange that brings the book: the active connection is the
// exchange's (the demo never is), the DOM the user works in trades on the demo.
class BubbleDomFromWindowList : public BubbleDomDrawnHits {
 protected:
  static constexpr uint64_t kExchange = 1, kDemoId = 2;
  void SetUp() override {
    setenv("KORVID_CONFIG_DIR", config.path().c_str(), 1);
    auto s = settings::settings_default();
    auto binance =
        settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    binance.id = kExchange;
    auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
    demo.id = kDemoId;
    demo.demo_on = true;
    s.connection.items = {binance, demo};
    s.connection.active = 0;
    // The kind's stored settings, as panels/bubble_dom.toml holds them.
    s.bubble_dom.footprint_sec = 60;
    s.bubble_dom.print_distance = 6;
    model::WindowState w;
    auto p = model::PanelState::make(1, PanelKind::Dom, "TEST");
    p.account = settings::AccountRef{kDemoId, demo.accounts.front().id};
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
    w.dock = model::DockNode::leaf(1);
    model::window_snapshot_dock(w);
    model::Workspace ws;
    ws.name = "loop";
    ws.add_window("Main", std::move(w));
    ws.active = 0;
    ws.next_panel_id = 2;
    start(std::move(s), std::move(ws));
  }
  void TearDown() override {
    BubbleDomDrawnHits::TearDown();
    unsetenv("KORVID_CONFIG_DIR");
  }
  korvid::testing::TempDir config;
};

TEST_F(BubbleDomFromWindowList, TakesTheWorkingAccountAndTheDefaultTemplateAndTrades) {
  open_aux_panel(*app, PanelKind::BubbleDom);
  ASSERT_TRUE(app->instrument_picker_room.state);
  app->instrument_picker_room.state->selected = "TEST";
  dialogs::instrument_picker::instrument_picker_apply_choice(*app, app->instrument_picker_room);
  std::optional<model::PanelState> made;
  uint64_t window = 0;
  for (const auto& w : app->handles.workspace->read()->windows)
    for (const auto& [id, p] : w.panels)
      if (p.kind == PanelKind::BubbleDom) made = p, window = w.id;
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->account);
  EXPECT_EQ(made->account->connection, kDemoId);
  // The default template's record (the factory one, from the built-in defaults) becomes its
  // own, as for a new DOM, tape or chart; the kind's stored settings (60 s) do not.
  ASSERT_TRUE(made->bubble_dom_settings);
  {
    auto s = app->handles.settings->read();
    EXPECT_EQ(bubble_effective_settings(*made, *s).bubble_dom.footprint_sec,
              settings::settings_default().bubble_dom.footprint_sec);
  }
  sync_os_windows(*app, *app);
  auto os = window_registry_os_id(app->windows, window);
  ASSERT_TRUE(os);
  os_id = *os;
  panel_id = made->id;
  ev.window = static_cast<uint32_t>(os_id);
  pump();
  frame();
  frame();
  const size_t n = rt().row_values.size();
  ASSERT_GT(n, 10u);
  const uint64_t k = n - 3;  // under the best bid: a buy limit rests
  const double price = rt().row_values[k];
  right_press(geo().layout.volume_x + 10, row_mid(k));
  ASSERT_EQ(open_limits(kDemoId).size(), 1u);
  EXPECT_DOUBLE_EQ(open_limits(kDemoId)[0], price);
  EXPECT_TRUE(open_limits(kExchange).empty());
}

// Lots on an instrument whose quantities carry three decimals: each lot button shows what a
// press on the ladder then sends to the demo venue (0.5 as 0.5, 0.01 as 0.01, an unusable lot
// as the symbol's trading volume), and none of these orders replaces that trading volume.
class BubbleDomLots : public BubbleDomDrawnHits {
 protected:
  void SetUp() override {
    auto s = demo_settings();
    s.bubble_dom.work_volumes.lots = {0.5, 0.01, 0, 2, 5};
    s.trading.volumes["TEST"] = 0.02;
    start_three_decimals(std::move(s));
  }
  // The fixture market's quantities carry three decimals.
  void start_three_decimals(settings::Settings s) {
    start(std::move(s), bubble_workspace());
    if (!app) return;
    {
      auto m = app->handles.market_store->write();
      core::MarketState& st = m->markets.at(core::MarketKey{core::MarketSource::BinanceFutures, "TEST"});
      st.qty_decimals = 3;
      st.spec_received = true;
      ++st.revision;
    }
    frame();
  }
  // The text drawn in lot button k of the work block.
  std::string lot_label(const ShownFrame& f, size_t k) {
    const render::Rect b = geo().layout.work_block;
    const float r = b.h / 6, top = b.y + static_cast<float>(k + 1) * r;
    for (const auto& run : f.text)
      if (run.x >= b.x && run.x < b.x + b.w && run.y >= top - 2 && run.y < top + r) return run.text;
    return {};
  }
  std::optional<tr::Order> newest_order() {
    std::optional<tr::Order> out;
    for (const auto& [i, o] : app->trading_ui.state->book.orders.all())
      if (!out || o.local_id > out->local_id) out = o;
    return out;
  }
};

TEST_F(BubbleDomLots, ALotPressSendsWhatItsButtonShows) {
  const struct {
    size_t slot;
    std::string_view shown;
  } cases[] = {{2, "0.02"}, {0, "0.5"}, {1, "0.01"}};
  for (const auto& c : cases) {
    const render::Rect b = geo().layout.work_block;
    ASSERT_GT(b.h, 0) << "no work block";
    const float r = b.h / 6;
    ev.click(static_cast<int>(b.x + b.w / 2), static_cast<int>(b.y + (static_cast<float>(c.slot) + 1.5f) * r));
    pump();
    const std::string label = lot_label(frame(), c.slot);
    EXPECT_EQ(label, c.shown) << c.slot;
    // A left press on a volume cell: a market order of the chosen lot on the demo.
    const auto l = geo().layout;
    // Each on its own row: a repeated press on one control is ignored.
    ev.click(static_cast<int>(l.volume_x + 10), static_cast<int>(row_mid(rt().row_values.size() / 2 + 2 * c.slot)));
    pump();
    frame();
    const auto o = newest_order();
    ASSERT_TRUE(o) << c.slot;
    EXPECT_EQ(o->connection_id, kBubbleDemo);
    EXPECT_EQ(texts::format_number_trimmed(o->quantity), label) << c.slot;
    SDL_Delay(20);
  }
  // The trading panels' volume for the symbol stays as the user set it.
  EXPECT_DOUBLE_EQ(app->handles.settings->read()->trading.volumes.at("TEST"), 0.02);
}

// Money amounts on the same instrument (price about 100, three quantity decimals): each money
// button shows beside the amount the quantity it sends, the step multiple nearest to the
// amount; a press sends that quantity to the demo venue, which refuses an amount its money
// cannot carry with the reason in the bubble DOM's notice and books no fill.
class BubbleDomMoney : public BubbleDomLots {
 protected:
  void SetUp() override {
    auto s = demo_settings();
    s.bubble_dom.work_volumes.notional = {1.5, 250, 500, 1000, 5e9};
    s.bubble_dom.volume_choices["TEST"] = {settings::VolumeChoiceUnit::Notional, 0};
    start_three_decimals(std::move(s));
  }
  void choose(size_t slot) {
    const render::Rect b = geo().layout.work_block;
    ASSERT_GT(b.h, 0) << "no work block";
    const float r = b.h / 6;
    ev.click(static_cast<int>(b.x + b.w / 2), static_cast<int>(b.y + (static_cast<float>(slot) + 1.5f) * r));
    pump();
  }
  // A left press on a volume cell near the market: a market order of the chosen amount.
  void press_row(size_t k) {
    const auto l = geo().layout;
    ev.click(static_cast<int>(l.volume_x + 10), static_cast<int>(row_mid(rt().row_values.size() / 2 + 2 * k)));
    pump();
    frame();
  }
};

TEST_F(BubbleDomMoney, AMoneyButtonShowsTheQuantityItSends) {
  // 1.5 / 100.01 = 0.014998 and 250 / 100.01 = 2.49975: up to the nearer step, not cut down.
  const struct {
    size_t slot;
    std::string_view shown;
    double sent;
  } cases[] = {{0, "$1.5 · 0.015", 0.015}, {1, "$250 · 2.5", 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    choose(c.slot);
    EXPECT_EQ(lot_label(frame(), c.slot), c.shown);
    press_row(c.slot);
    const auto o = newest_order();
    ASSERT_TRUE(o);
    EXPECT_DOUBLE_EQ(o->quantity, c.sent);
    EXPECT_EQ(o->status, tr::OrderStatus::Filled) << o->reason;
    SDL_Delay(20);
  }
}

TEST_F(BubbleDomMoney, ADemoRefusalOfTooMuchIsInTheNotice) {
  choose(4);
  press_row(0);
  const auto o = newest_order();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->status, tr::OrderStatus::Rejected);
  const auto* shown = kit::panel_runtime_get(app->panel_views, panel_id);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->notice.rfind(fmt::format("Заявка {} отклонена: Недостаточно средств на демо-счёте: нужно ",
                                            o->local_id), 0), 0u)
      << shown->notice;
  EXPECT_EQ(tr::book_position_snapshot(app->trading_ui.state->book, {o->account, o->connection_id, "TEST"}).quantity, 0);
  // Then an amount it can carry fills.
  SDL_Delay(20);
  choose(1);
  press_row(1);
  ASSERT_TRUE(newest_order());
  EXPECT_EQ(newest_order()->status, tr::OrderStatus::Filled);
}

// A DOM on the same market: the row the pointer lights is the row a press there picks, before
// and after a wheel scroll, and nothing lights off the rows.
class DomLadderLoop : public BubbleDomDrawnHits {
 protected:
  void SetUp() override {
    auto s = demo_settings();
    s.dom.auto_center = false;
    s.dom.auto_center_delay_sec = 3600;
    start(std::move(s), bubble_workspace(PanelKind::Dom));
  }
  void move_to(float x, float y) {
    ev.motion(static_cast<int>(x), static_cast<int>(y));
    pump();
    frame();
  }
  panels::dom::DomHit hit() { return *panels::dom::dom_row_at_point(*app, os(), 600, 400, os_id); }
  panels::common::DomLadderLayout ladder() { return panels::dom::dom_ladder_of(*app, app->dom_views, hit())->layout; }
  // The row the hover table lights (target 1); none when no row is lit.
  std::optional<uint64_t> lit_row() {
    std::optional<uint64_t> out;
    for (const auto& [row, h] : app->panel_views.row_hover[panel_id]) {
      if (h.target < 0.5f) continue;
      EXPECT_FALSE(out) << "two rows lit: " << *out << " and " << row;
      out = row;
    }
    return out;
  }
  // The pointer on (x, y): the lit row and the row a press there picks agree, and are `want`.
  void expect_row(float x, float y, std::optional<uint64_t> want) {
    move_to(x, y);
    EXPECT_EQ(lit_row(), want) << x << "," << y;
    EXPECT_EQ(panels::dom::dom_row_index_at_point(*app, app->dom_views, hit(), x, y), want) << x << "," << y;
  }
};

TEST_F(DomLadderLoop, TheLitRowIsTheRowAPressPicks) {
  const panels::common::DomLadderLayout l = ladder();
  ASSERT_GT(l.end, l.first + 6) << "the ladder shows too few rows";
  const float x = l.first_x + 20;
  auto mid = [&](uint64_t k) { return l.rows_top + (static_cast<float>(k) + 0.5f) * l.row_h; };
  expect_row(x, mid(0), l.first);
  expect_row(x, mid(5), l.first + 5);
  expect_row(x, l.rows_top + 2, l.first);                          // the first row's top edge
  expect_row(x, l.rows_top - 2, std::nullopt);                     // the column header band
  expect_row(x, l.rows_bottom + l.clear_bar_h / 2, std::nullopt);  // the clear bar

  // The wheel moves the rows under a still pointer: both read the new scroll.
  move_to(x, mid(3));
  ev.wheel(-3);
  pump();
  frame();
  const panels::common::DomLadderLayout scrolled = ladder();
  ASSERT_NE(scrolled.first, l.first) << "the wheel moved no row";
  const auto want = panels::common::dom_row_under(scrolled, x, mid(3));
  ASSERT_TRUE(want);
  expect_row(x, mid(3), want);
}

}  // namespace
}  // namespace korvid::ui::app
