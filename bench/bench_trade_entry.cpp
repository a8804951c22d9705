// A DOM row press to the venue: a main window with a DOM and a trading panel of one demo
// instrument, confirmation one-click, `click_trades` "place_limit". Each iteration moves the
// pointer to a ladder row and presses and releases the left button through the window-event
// router and the press chain; the demo venue's `place` takes the order. "us_per_order" is the
// time of the press and release per order placed (the goal is at most 200). A ladder without
// rows inside the spread, or a press that placed nothing, is an error: the program fails.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/trading/trading_state.h"
#include "support/manual_clock.h"

using namespace korvid;
using namespace korvid::ui::app;
using namespace korvid::ui::trade_entry;
using namespace korvid::ui::panels::dom;
namespace model = korvid::ui::model;
namespace render = korvid::ui::render;
namespace kt = korvid::trading;

namespace {

constexpr uint64_t kOs = 10, kDom = 1, kTrade = 2, kDemo = 1;

model::Workspace dom_and_trading() {
  model::Workspace ws;
  ws.name = "main";
  model::WindowState w;
  w.name = "Main";
  w.id = 1;
  for (auto [id, kind] : {std::pair{kDom, model::PanelKind::Dom}, std::pair{kTrade, model::PanelKind::Trading}}) {
    auto p = model::PanelState::make(id, kind, "TEST");
    p.account = settings::AccountRef{kDemo, 1};
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  }
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                  {model::DockNode::leaf(kDom), model::DockNode::leaf(kTrade)});
  model::window_snapshot_dock(w);
  ws.windows.push_back(std::move(w));
  ws.next_window_id = 2;
  ws.next_panel_id = 3;
  return ws;
}

struct Scene {
  std::filesystem::path dir;
  ManualClock clock;
  std::unique_ptr<App> app;
  std::vector<float> rows_y;  // rows inside the spread, above the last print

  Scene() {
    std::string templ = (std::filesystem::temp_directory_path() / "korvid-bench-trade-XXXXXX").string();
    dir = mkdtemp(templ.data());
    settings::Settings s = settings::settings_default();
    auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
    demo.id = kDemo;
    s.connection.items = {demo};
    s.trading.confirm = settings::ConfirmMode::OneClick;
    s.dom.click_trades = settings::ClickTradesMode::PlaceLimit;
    AppHandles h;
    h.market_store = core::market_store_new();
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(dom_and_trading());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    h.accounts_by_connection = core::account_store_new();
    app = app_new(0, std::move(h), dir / "ui.toml");
    app->clock = &clock;
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->now_unix_secs = 1767225600;
    {
      auto w = app->handles.market_store->write();
      auto& m = core::market_store_entry(*w, core::MarketSource::BinanceFutures, "TEST", "");
      m.tick_size = 0.01;
      m.price_precision = 2;
      core::book_replace_sides(m.partial_book, {{99.49, 10}}, {{100.0, 10}}, 1);
      core::print_ring_push(m.prints, core::TradePrint{1, 99.5, 1, 1}, 0);
    }
    render::OsWindow os;
    os.is_main = os.has_title_bar = true;
    os.config.width = 1000;
    os.config.height = 800;
    window_registry_insert(app->windows, kOs, 1, std::move(os));
    trading_panel_input(app->trading_ui, kTrade).volume_text = "1";
    draw_dom();
  }
  ~Scene() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // One frame of the DOM, so the ladder has its rows; the rows' centres inside the spread.
  void draw_dom() {
    render::OsWindow& os = app->windows.os_windows.at(kOs);
    const DomHit hit = *dom_row_at_point(*app, os, 100, 300, kOs);
    const settings::Settings s = *app->handles.settings->read();
    {
      auto ws = app->handles.workspace->read();
      auto market = app->handles.market_store->read();
      PanelFrameContext c;
      panel_frame_bind(c, *app);  // the App and the time, as a window frame binds them
      c.settings = &s;
      c.workspace = &*ws;
      c.ui_metrics = &app->ui_metrics;
      c.market_store = &*market;
      auto text = render::text_measure_context_new();
      render::DrawList main, overlay;
      main.reset(1000, 800);
      overlay.reset(1000, 800);
      panel_content_dispatch(app.get(), hit.panel, hit.body, c, app->panel_views, main, *text, overlay, false);
    }
    const auto l = dom_ladder_of(*app, app->dom_views, hit)->layout;
    const core::PriceLevelRows* rows = korvid::ui::panels::dom::dom_rows_drawn(app->dom_views, kDom);
    for (uint64_t k = l.first; rows && k < l.end && k < rows->rows.size(); ++k)
      if (rows->rows[k].price > 99.5 && rows->rows[k].price < 100.0)
        rows_y.push_back(l.rows_top + (static_cast<float>(k - l.first) + 0.5f) * l.row_h);
  }

  void event(WindowEvent::Kind kind, double x = 0, double y = 0, bool pressed = false) {
    WindowEvent ev;
    ev.kind = kind;
    ev.x = x;
    ev.y = y;
    ev.pressed = pressed;
    ev.button = 1;
    window_event(*app, kOs, ev);
  }
  size_t orders() { return app->trading_ui.state->book.orders.size(); }
  void cancel_all() {
    auto ctx = kt::trading_resolve_context(*app->trading_ui.state, settings::AccountRef{kDemo, 1}, "TEST");
    if (ctx) app_submit_order(*app, app->trading_ui, kTrade, kt::order_actions::CancelAll{ctx->account, ctx->connection_id, "TEST"});
  }
};

void BM_press_to_venue(benchmark::State& state) {
  Scene scene;
  if (scene.rows_y.empty()) {
    state.SkipWithError("no ladder rows inside the spread");
    return;
  }
  double us = 0;
  size_t n = 0;
  const size_t before = scene.orders();
  for (auto _ : state) {
    // A second apart: every press is a gesture of its own.
    scene.clock.advance(std::chrono::seconds(1));
    scene.app->now_unix_secs += 1;
    if (n > 0 && n % scene.rows_y.size() == 0) {
      // Every row holds an order now, and a press on its band would pick it: clear them.
      state.PauseTiming();
      scene.cancel_all();
      state.ResumeTiming();
    }
    const float y = scene.rows_y[n % scene.rows_y.size()];
    const auto start = std::chrono::steady_clock::now();
    scene.event(WindowEvent::Kind::CursorMoved, 150, y);
    scene.event(WindowEvent::Kind::MouseInput, 0, 0, true);
    scene.event(WindowEvent::Kind::MouseInput, 0, 0, false);
    us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ++n;
  }
  const size_t placed = scene.orders() - before;
  if (placed != n) state.SkipWithError(("a press placed no order: " + std::to_string(placed) + " of " + std::to_string(n)).c_str());
  state.counters["orders"] = static_cast<double>(placed);
  state.counters["us_per_order"] = us / static_cast<double>(placed ? placed : 1);
}
BENCHMARK(BM_press_to_venue);

}  // namespace
