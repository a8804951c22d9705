// Trade entry through the real input paths: a main window (OS 10, 1000 x 800) with a DOM on
// the left and a trading panel on the right, both on one instrument of one connection. The
// connection is the demo, a Binance futures entry whose venue slot holds a recording venue, or
// QUIK with a line sink that keeps every transaction line. Presses and keys go through the
// window-event router; the DOM's rows come from a drawn frame.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fixture.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_binance.h"
#include "support/fake_venue.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvid::ui::app::testing {

using namespace trade_entry;
using namespace panels::dom;

namespace tr = core::trading;
namespace kt = korvid::trading;

enum class Leg : uint8_t { Demo, Recording, Quik };
inline const char* leg_name(Leg l) { return l == Leg::Demo ? "demo" : l == Leg::Recording ? "recording" : "quik"; }

inline constexpr uint64_t kOs = 10, kDom = 1, kTrade = 2;
inline constexpr uint64_t kDemoConn = 1, kQuikConn = 2, kRecConn = 3;

inline uint64_t leg_connection(Leg l) { return l == Leg::Demo ? kDemoConn : l == Leg::Quik ? kQuikConn : kRecConn; }
inline std::string leg_symbol(Leg l) { return l == Leg::Quik ? "SiH6" : "TEST"; }

inline settings::Settings entry_settings(settings::ConfirmMode mode, settings::ClickTradesMode click) {
  settings::Settings s = settings::settings_default();
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemoConn;
  auto quik = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  quik.id = kQuikConn;
  quik.accounts = {settings::Account{1, "Основной", "ACC", "RUB", "F1", {}}};
  auto rec = settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
  rec.id = kRecConn;
  rec.api_key = "test-key";
  rec.api_secret = "test-secret";
  s.connection.items = {demo, quik, rec};
  s.trading.confirm = mode;
  s.dom.click_trades = click;
  return s;
}

inline model::Workspace entry_workspace(Leg leg) {
  auto dom = panel(kDom, model::PanelKind::Dom, leg_symbol(leg));
  auto trade = panel(kTrade, model::PanelKind::Trading, leg_symbol(leg));
  dom.account = trade.account = settings::AccountRef{leg_connection(leg), 1};
  return workspace_of({window_of({std::move(dom), std::move(trade)})});
}

// What a venue got, in the fields the confirmation form shows.
struct SentOrder {
  std::string symbol;
  tr::OrderSide side = tr::OrderSide::Buy;
  tr::OrderKind kind = tr::OrderKind::Market;
  std::optional<double> price, trigger;
  double quantity = 0;
  tr::TimeInForce tif = tr::TimeInForce::Gtc;
  bool reduce_only = false;
  friend bool operator==(const SentOrder&, const SentOrder&) = default;
};

inline SentOrder sent_of(const tr::Order& o) {
  return SentOrder{o.symbol, o.side, o.kind, o.price, o.stop, o.quantity, o.tif, o.reduce_only};
}

struct TradeEntryFixture : Fixture {
  Leg leg;
  std::string symbol;
  korvid::testing::TempDir journal_dir;
  korvid::testing::FakeVenue* recorder = nullptr;  // owned by the Binance slot once bound
  std::vector<std::string> quik_lines;
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  render::DrawList main, overlay;

  explicit TradeEntryFixture(Leg l, settings::ConfirmMode mode = settings::ConfirmMode::Always,
                             settings::ClickTradesMode click = settings::ClickTradesMode::PlaceLimit)
      : Fixture(entry_workspace(l), entry_settings(mode, click)), leg(l), symbol(leg_symbol(l)) {
    app->now_unix_secs = 1767225600;
    st().journal = std::make_shared<tr::TradeJournal>(journal_dir.path());
    st().book.journal = st().journal;
    st().start_binance = [this](const settings::ConnectionSettings&, const std::string&) -> Result<std::unique_ptr<tr::Venue>> {
      auto v = std::make_unique<korvid::testing::FakeVenue>();
      v->on_place = [](const tr::Order& o, uint64_t now) {
        return std::vector<tr::VenueEvent>{tr::venue_events::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
      };
      recorder = v.get();
      return std::unique_ptr<tr::Venue>(std::move(v));
    };
    st().quik_sink = [this](uint64_t) -> adapters::quik::OrderLineSink {
      return [this](std::string line) {
        quik_lines.push_back(std::move(line));
        return true;
      };
    };
    {
      auto w = app->handles.market_store->write();
      auto& m = core::market_store_entry(*w, l == Leg::Quik ? core::MarketSource::Quik : core::MarketSource::BinanceFutures,
                                         symbol, "");
      m.tick_size = 0.01;
      m.price_precision = 2;
      m.class_code = l == Leg::Quik ? "SPBFUT" : "";
      core::book_replace_sides(m.partial_book, {{99.49, 10}, {99.48, 5}}, {{100.0, 10}, {100.01, 5}}, 1);
      core::print_ring_push(m.prints, core::TradePrint{1, 99.9, 1, 1}, 0);
    }
    render::OsWindow main_window;
    main_window.is_main = main_window.has_title_bar = true;
    main_window.config.width = 1000;
    main_window.config.height = 800;
    window_registry_insert(app->windows, kOs, 1, std::move(main_window));
    draw_dom();
  }

  kt::TradingState& st() { return *app->trading_ui.state; }
  TradingPanelInput& input() { return trading_panel_input(app->trading_ui, kTrade); }
  render::OsWindow& os() { return app->windows.os_windows.at(kOs); }

  // A buy of the fixture's instrument on its connection's account (a market order).
  tr::OrderRequest buy_request(double quantity) {
    tr::OrderRequest r;
    auto ctx = kt::trading_resolve_context(st(), settings::AccountRef{leg_connection(leg), 1}, symbol);
    r.account = ctx->account;
    r.connection_id = ctx->connection_id;
    r.symbol = symbol;
    r.quantity = quantity;
    return r;
  }

  // The DOM's body as the press handlers find it.
  DomHit dom() { return *dom_row_at_point(*app, os(), 100, 300, kOs); }

  // Draws the DOM once, so the ladder has the rows a press reads.
  void draw_dom() {
    const settings::Settings s = *app->handles.settings->read();
    const DomHit hit = dom();
    auto ws = app->handles.workspace->read();
    auto market = app->handles.market_store->read();
    PanelFrameContext c;
    c.settings = &s;
    c.workspace = &*ws;
    c.ui_metrics = &app->ui_metrics;
    c.market_store = &*market;
    main.reset(1000, 800);
    overlay.reset(1000, 800);
    panel_content_dispatch(app.get(), hit.panel, hit.body, c, app->panel_views, main, *text, overlay, false);
  }

  panels::common::DomLadderLayout ladder() { return dom_ladder_of(*app, app->dom_views, dom())->layout; }
  // The vertical centre of the DOM row of a price (a failure when the ladder shows none).
  float row_y(double price) {
    const core::PriceLevelRows* rows = panels::dom::dom_rows_drawn(app->dom_views, kDom);
    if (!rows) return row_missing(price);
    const panels::common::DomLadderLayout l = ladder();
    for (uint64_t k = l.first; k < l.end && k < rows->rows.size(); ++k)
      if (std::fabs(rows->rows[k].price - price) < 1e-9)
        return l.rows_top + (static_cast<float>(k - l.first) + 0.5f) * l.row_h;
    return row_missing(price);
  }
  static float row_missing(double price) {
    ADD_FAILURE() << "no ladder row at " << price;
    return -100;
  }

  void move_to(double x, double y) {
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::CursorMoved;
    ev.x = x;
    ev.y = y;
    window_event(*app, kOs, ev);
  }
  void button(bool pressed, uint8_t b = 1) {
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::MouseInput;
    ev.pressed = pressed;
    ev.button = b;
    window_event(*app, kOs, ev);
  }
  // Each click and fresh key is its own gesture: past the repeated-press guard and the double click.
  void click(double x, double y, uint8_t b = 1) {
    clock.advance(std::chrono::seconds(1));
    move_to(x, y);
    button(true, b);
    button(false, b);
  }
  void key(std::string_view code, std::string text, uint32_t mods = 0, bool repeat = false) {
    if (!repeat) clock.advance(std::chrono::seconds(1));
    WindowEvent m;
    m.kind = WindowEvent::Kind::Modifiers;
    m.modifiers = mods;
    window_event(*app, kOs, m);
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Key;
    ev.key.code = code;
    ev.key.logical = text;
    ev.key.typed = std::move(text);
    ev.key.repeat = repeat;
    window_event(*app, kOs, ev);
    m.modifiers = 0;
    window_event(*app, kOs, m);
  }

  // Every order the venue was asked to place, oldest first (QUIK: read back from the lines).
  std::vector<SentOrder> placed() {
    std::vector<SentOrder> out;
    switch (leg) {
      case Leg::Demo:
        for (uint32_t id = 1;; ++id) {
          const tr::Order* o = tr::book_find_order(st().book, id);
          if (!o) break;
          out.push_back(sent_of(*o));
        }
        break;
      case Leg::Recording:
        if (recorder)
          for (const auto& o : recorder->placed) out.push_back(sent_of(o));
        break;
      case Leg::Quik:
        for (const auto& line : quik_lines)
          if (auto o = quik_line_order(line)) out.push_back(*o);
        break;
    }
    return out;
  }
  // Local ids the venue was asked to cancel (QUIK: the cancel lines).
  size_t cancels() {
    if (leg == Leg::Recording) return recorder ? recorder->cancelled.size() : 0;
    if (leg == Leg::Quik) {
      size_t n = 0;
      for (const auto& l : quik_lines) n += l.rfind("C|", 0) == 0 ? 1 : 0;
      return n;
    }
    size_t n = 0;
    for (uint32_t id = 1;; ++id) {
      const tr::Order* o = tr::book_find_order(st().book, id);
      if (!o) break;
      n += o->status == tr::OrderStatus::Cancelled ? 1 : 0;
    }
    return n;
  }

  // "N|id|class|symbol|B|L|price|lots|account|||TIF|..." as the fields it carries; the price
  // and lots digits as written.
  static std::optional<SentOrder> quik_line_order(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == '|') {
        f.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    if (f.size() < 12 || f[0] != "N") return std::nullopt;
    SentOrder o;
    o.symbol = f[3];
    o.side = f[4] == "B" ? tr::OrderSide::Buy : tr::OrderSide::Sell;
    o.kind = f[5] == "L" ? tr::OrderKind::Limit : tr::OrderKind::Market;
    if (o.kind == tr::OrderKind::Limit) o.price = std::stod(f[6]);
    o.quantity = std::stod(f[7]);
    o.tif = f[11] == "GTC" ? tr::TimeInForce::Gtc : tr::TimeInForce::Day;
    return o;
  }
};

// A loopback futures exchange the real Binance venue talks to, answering an order with
// `order`; time and the user-stream key are served, the stream address leads nowhere.
struct LoopbackFutures {
  korvid::test::FakeHttpServer rest;
  std::optional<korvid::testing::ScopedEnv> rest_env, ws_env;
  explicit LoopbackFutures(korvid::test::FakeResponse order) {
    rest.route("POST", "/fapi/v1/order", std::move(order));
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    rest.route("GET", "/fapi/v1/time", korvid::test::FakeResponse::json(fmt::format(R"({{"serverTime":{}}})", now_ms)));
    rest.route("POST", "/fapi/v1/listenKey", korvid::test::FakeResponse::json(R"({"listenKey":"lk"})"));
    rest_env.emplace("KORVID_BINANCE_FUTURES_REST", rest.base().c_str());
    ws_env.emplace("KORVID_BINANCE_FUTURES_WS", "ws://127.0.0.1:1");
  }
};

// The confirmation form's first line read back: "Купить 2 TEST лимит 99.5 (только уменьшение)".
struct TitleOrder {
  tr::OrderSide side = tr::OrderSide::Buy;
  double quantity = 0;
  std::string symbol;
  tr::OrderKind kind = tr::OrderKind::Market;
  std::optional<double> price;
  bool reduce_only = false;
};
inline std::optional<TitleOrder> read_title(const std::string& title) {
  std::vector<std::string> w;
  size_t start = 0;
  for (size_t i = 0; i <= title.size(); ++i)
    if (i == title.size() || title[i] == ' ') {
      if (i > start) w.push_back(title.substr(start, i - start));
      start = i + 1;
    }
  if (w.size() < 4 || (w[0] != "Купить" && w[0] != "Продать")) return std::nullopt;
  TitleOrder t;
  t.side = w[0] == "Купить" ? tr::OrderSide::Buy : tr::OrderSide::Sell;
  auto q = tr::parse_decimal_text(w[1]);
  if (!q) return std::nullopt;
  t.quantity = *q;
  t.symbol = w[2];
  size_t i = 3;
  if (w[i] == "по" && i + 1 < w.size() && w[i + 1] == "рынку") {
    t.kind = tr::OrderKind::Market;
    i += 2;
  } else if (w[i] == "лимит" && i + 1 < w.size()) {
    t.kind = tr::OrderKind::Limit;
    t.price = tr::parse_decimal_text(w[i + 1]);
    i += 2;
  } else {
    return std::nullopt;
  }
  t.reduce_only = i < w.size() && title.find("(только уменьшение)") != std::string::npos;
  return t;
}

}  // namespace korvid::ui::app::testing
