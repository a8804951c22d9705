// The trading core inside the App: the confirmation form's life (one-click, form, replace,
// confirm, cancel, lock), the trading panel's presses on its own layout, and the roll's
// trading slots carrying QUIK replies from the core loop's feedback list into the book.
#include <gtest/gtest.h>

#include <sstream>

#include "ui/app/a11y_lookup.h"
#include "ui/app/fixture.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/trading/trading_state.h"
#include "support/file_util.h"
#include "ui/app/mem_clipboard.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace dialogs::order_confirm;
using namespace panels::trading;

namespace tr = core::trading;
namespace kt = korvid::trading;
namespace tl = ui::panels::trading;
namespace oc = ui::dialogs::order_confirm;
using model::PanelKind;
using testing::Fixture;
using testing::panel;
using testing::window_of;
using testing::workspace_of;

// The connection ids are spelled out because the same values must appear in the settings entries,
// the panel's account reference, the order requests and the tags on QUIK feedback; a mismatch in
// one of them would leave an order or a reply without its connection.
constexpr uint64_t kDemo = 1, kQuik = 2;
constexpr uint64_t kPanel = 1;
// Presses are laid out on this rectangle and then delivered with it, so the tests need no drawn
// frame to know where a button is.
const render::Rect kContent{0, 0, 504, 700};

settings::Settings trading_settings(settings::ConfirmMode mode) {
  settings::Settings s = settings::settings_default();
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  auto quik = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  quik.id = kQuik;
  // Account id 1 is what the panel's AccountRef names, while "ACC" is the text that the QUIK order
  // requests carry in their account field.
  quik.accounts = {settings::Account{1, "Основной", "ACC", "RUB", "F1", {}}};
  s.connection.items = {demo, quik};
  s.connection.active = 0;
  s.trading.confirm = mode;
  return s;
}

model::Workspace trading_workspace(uint64_t connection = kDemo, std::string symbol = "TEST") {
  auto p = panel(kPanel, PanelKind::Trading, symbol);
  // The reference is a pair of connection id and account id; changing the connection alone moves
  // the panel between the demo and QUIK.
  p.account = settings::AccountRef{connection, 1};
  return workspace_of({window_of({std::move(p)})});
}

struct TradingFixture : Fixture {
  korvid::testing::TempDir journal_dir;
  explicit TradingFixture(settings::ConfirmMode mode = settings::ConfirmMode::Always, uint64_t connection = kDemo)
      : Fixture(trading_workspace(connection, connection == kQuik ? "SiH6" : "TEST"), trading_settings(mode)) {
    // A fixed clock lets the journal test expect exact seconds such as t0 + 1. The value is a
    // multiple of 86400, so the few seconds added later stay within the same UTC day.
    app->now_unix_secs = 1767225600;
    // The journal goes to a directory of the test's own.
    st().journal = std::make_shared<tr::TradeJournal>(journal_dir.path());
    // The book keeps its own journal handle next to the state's. Both must point at the temporary
    // directory, or the lines the tests read back would be split between two places.
    st().book.journal = st().journal;
    // One write guard covers the seeding of both markets and is released when the constructor
    // ends, before a test body calls into the app.
    auto w = app->handles.market_store->write();
    const std::pair<core::MarketSource, std::string> markets[] = {{core::MarketSource::BinanceFutures, "TEST"},
                                                                  {core::MarketSource::Quik, "SiH6"}};
    for (const auto& [src, sym] : markets) {
      auto& m = core::market_store_entry(*w, src, sym, "");
      // The prices stand one tick apart so that a test can tell which one was used: bid 99.95, ask
      // 100, last print 100.05.
      m.tick_size = 0.05;
      m.price_precision = 2;
      m.class_code = sym == "SiH6" ? "SPBFUT" : "";
      core::book_replace_sides(m.partial_book, {{99.95, 10}}, {{100, 10}}, 1);
      core::print_ring_push(m.prints, core::TradePrint{1, 100.05, 1, 1}, 0);
    }
  }
  kt::TradingState& st() { return *app->trading_ui.state; }
  // This returns a reference to the panel's live input, so a test can fill a field or set the lock
  // as well as read the status.
  TradingPanelInput& input() { return trading_panel_input(app->trading_ui, kPanel); }
  size_t windows() { return app->handles.workspace->read()->windows.size(); }
  // Side and kind stay at their defaults, and the tests rely on these meaning a market buy: the
  // form's title for this request is "Купить 1 TEST по рынку".
  tr::OrderRequest market_buy(double qty = 1) {
    // The account comes from the demo connection whatever the fixture was built with, so a QUIK
    // test has to overwrite account, connection and symbol. The result is dereferenced unchecked,
    // which needs the demo account to resolve.
    auto ctx = kt::trading_resolve_context(st(), settings::AccountRef{kDemo, 1}, "TEST");
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = kDemo;
    r.symbol = "TEST";
    r.quantity = qty;
    r.tif = tr::TimeInForce::Ioc;
    return r;
  }
  // Presses the centre of a layout element.
  bool press(const tl::Rect& (*pick)(const tl::TradingPanelLayout&)) {
    // The layout depends on the number of open orders, so it is rebuilt from a fresh snapshot on
    // every press; an order placed by the previous press thus has a row to hit.
    auto snap = app_panel_trading_snapshot(*app, app->trading_ui, kPanel);
    auto l = tl::trading_panel_layout(kContent, tl::trading_panel_metrics({}, kContent.w), snap.order_count);
    const tl::Rect& r = pick(*l);
    return trading_panel_press(*app, app->trading_ui, kPanel, kContent, r.x + r.w / 2, r.y + r.h / 2);
  }
};

// The lambda captures nothing, so it converts to the function pointer that press takes. The
// spelled-out return type is needed for that match, as a deduced one would return a Rect by value.
// The argument may be indexed, as in order_rows[0].
#define AT(field) [](const tl::TradingPanelLayout& l) -> const tl::Rect& { return l.field; }

// A long title ("… (только уменьшение)") steps down to the lines' size and is shown whole
// before anything is cut.
TEST(TradeConfirm, ALongTitleFitsBeforeItIsCut) {
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  const render::UiMetrics m = render::derive_header_style(render::ThemeValues{});
  // The title may be drawn between this size and the normal one, which leaves three units to
  // shrink by before text has to be cut.
  const float large = m.font_size_normal + 3;
  dialogs::order_confirm::ConfirmContent c;
  c.title = "Продать 0.5 BTCUSDT лимит 100000 (только уменьшение)";
  c.lines = {"Инструмент: BTCUSDT"};
  const render::Rect r{0, 0, 400, 300};
  // The two asserts pin the premise: the title overflows 400 - 7 - 24 = 369 at the large size and
  // fits it at the normal one. Should the fonts change, the test stops here and does not pass for
  // the wrong reason.
  ASSERT_GT(render::text_width_cached(*text, c.title, large), 400 - 7 - 24);  // too wide at the large size
  ASSERT_LE(render::text_width_cached(*text, c.title, m.font_size_normal), 400 - 7 - 24);
  render::DrawList list;
  list.reset(400, 300);
  (void)dialogs::order_confirm::trade_confirm_render(c, r, m, large, -1, -1, list, *text);
  const render::TextRun* title = nullptr;
  // The run is looked up by its first word, not its whole text, so a shortened title is still
  // found and then fails the comparison with the full one.
  for (const auto& run : text->queues.main)
    if (run.text.rfind("Продать", 0) == 0) title = &run;
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text, c.title);
  EXPECT_LT(title->size, large);
  EXPECT_GE(title->size, m.font_size_normal);
}

TEST(TradeConfirm, OneClickSubmitsAtOnce) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy()});
  EXPECT_EQ(f.windows(), 1u);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  // A fresh book numbers its orders from 1, which is why the tests look up id 1 and expect that
  // number in the status text.
  EXPECT_TRUE(tr::book_find_order(f.st().book, 1));
  EXPECT_EQ(f.input().status, "Заявка 1 отправлена");
}

TEST(TradeConfirm, FormWaitsIsReplacedAndSendsOnlyTheLastOrder) {
  korvid::testing::LogCapture logs;
  TradingFixture f;
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy(1)});
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.windows(), 2u);
  // The id is kept now because it is needed for the log line and the workspace lookup below.
  const uint64_t form = f.app->trading_ui.confirm_panel;
  EXPECT_TRUE(logs.contains("trade confirm: window opened (panel " + std::to_string(form) + ")"));
  {
    // The read guard lives in this block alone, so it is gone before the app is called again.
    auto ws = f.app->handles.workspace->read();
    EXPECT_EQ(ws->windows.back().name, "Подтверждение заявки");
    EXPECT_EQ(model::workspace_panel(*ws, form)->kind, PanelKind::OrderConfirm);
  }
  EXPECT_EQ(f.app->trading_ui.pending_order->title, "Купить 1 TEST по рынку");
  // A second open while a form waits swaps the pending order in place: the title goes from
  // quantity 1 to quantity 2, and nothing of the first reaches the book.
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy(2)});
  EXPECT_EQ(f.app->trading_ui.pending_order->title, "Купить 2 TEST по рынку");
  EXPECT_TRUE(f.st().book.orders.empty());  // nothing sent while it waits
  trade_form_confirm(*f.app, f.app->trading_ui);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  ASSERT_EQ(f.st().book.orders.size(), 1u);
  // The sent order has id 1 and quantity 2: the replaced request did not use up a number.
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->quantity, 2);
  EXPECT_EQ(f.input().status, "Заявка 1 отправлена");
  trade_form_confirm(*f.app, f.app->trading_ui);  // nothing pending: nothing more
  EXPECT_EQ(f.st().book.orders.size(), 1u);
}

TEST(TradeConfirm, CancelLockAndClosedFormSendNothing) {
  TradingFixture f;
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy()});
  trade_form_cancel(*f.app, f.app->trading_ui);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.input().status, "");

  // The form's panel went (its window closed): the order goes with it.
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy()});
  // Calling this with the form's panel id stands in for closing its window. It has to drop the
  // pending order, or the confirm two lines down would send an order whose form is gone.
  forget_panel_state(*f.app, f.app->trading_ui.confirm_panel);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  trade_form_confirm(*f.app, f.app->trading_ui);
  EXPECT_TRUE(f.st().book.orders.empty());

  // The lock is checked when an order is opened, before anything becomes pending, so no form waits
  // behind it and the status gives the reason.
  f.input().locked = true;
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy()});
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.input().status, "Замок включён");
}

// The form's buttons pressed by an assistive tool on the tree its window publishes: "Отмена"
// drops the order as its click does, and nothing is sent.
TEST(TradeConfirm, CancelPressedFromTheTreeDropsTheOrder) {
  TradingFixture f;
  ASSERT_TRUE(trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{f.market_buy()}));
  render::OsWindow os;
  os.config.width = 900;
  os.config.height = 700;
  // The form was the last window added to the workspace, so back() is the one to tie to OS window
  // 78; publishing the tree for 78 depends on this entry.
  window_registry_insert(f.app->windows, 78, f.app->handles.workspace->read()->windows.back().id, std::move(os));
  (void)a11y::a11y_take_actions();
  const auto bridge = testing::a11y_publish(*f.app, 78);
  // The control is found by its visible label, so renaming the button breaks this lookup along
  // with the test's assert.
  const auto cancel = testing::a11y_pressable(*bridge, "Отмена");
  ASSERT_TRUE(cancel) << "no \"Отмена\" in the form's tree";
  // The request alone is not the click: the replay that follows carries it out in the app, so the
  // state is checked after the replay.
  ASSERT_TRUE(bridge->request(a11y::RequestKind::Click, *cancel));
  a11y_replay_actions(*f.app);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_TRUE(f.st().book.orders.empty());
}

TEST(TradingPanelPress, FieldsSteppersAndSettings) {
  TradingFixture f;
  EXPECT_FALSE(f.press(AT(title)));  // not a target: not even the active panel changes
  EXPECT_FALSE(f.app->trading_ui.active_trading_panel);

  EXPECT_TRUE(f.press(AT(volume_minus)));
  EXPECT_EQ(f.input().volume_text, "0");
  // A press that hits a target also makes its panel the active one, in contrast to the press on
  // the title above.
  EXPECT_EQ(f.app->trading_ui.active_trading_panel, kPanel);
  f.input().volume_text = "2";
  f.press(AT(volume_plus));
  EXPECT_EQ(f.input().volume_text, "3");
  // Stepping the volume also stores it in the settings under the panel's symbol: 2 plus one step
  // is 3 in both places.
  EXPECT_EQ(f.app->handles.settings->read()->trading.volumes.at("TEST"), 3);

  f.press(AT(price_plus));  // from the last print 100.05, tick 0.05
  EXPECT_EQ(f.input().price_text, "100.1");
  // A price off the grid is brought onto it by the step: 100.07 less one tick would be 100.02, but
  // the field must show 100.
  f.input().price_text = "100.07";
  f.press(AT(price_minus));
  EXPECT_EQ(f.input().price_text, "100");

  // Three presses walk the whole cycle, each value being checked in the panel's own settings in
  // the workspace. The read guard is taken after the press and dies with the iteration, so the
  // next press is free to write there.
  for (auto want : {tr::TimeInForce::Ioc, tr::TimeInForce::Day, tr::TimeInForce::Gtc}) {
    f.press(AT(tif_button));
    auto ws = f.app->handles.workspace->read();
    EXPECT_EQ(model::workspace_panel(*ws, kPanel)->trading_settings->tif, want);
  }
  f.press(AT(lock_button));
  EXPECT_EQ(f.input().status, "Замок включён");
  // Locking by hand counts as a success, whereas an order refused in the checks leaves status_ok
  // false.
  EXPECT_TRUE(f.input().status_ok);
  f.press(AT(lock_button));
  EXPECT_EQ(f.input().status, "Замок снят");
  // The fixture starts in Always, so one press is expected to land on OneClick in the shared
  // settings.
  f.press(AT(confirm_mode_button));
  EXPECT_EQ(f.app->handles.settings->read()->trading.confirm, settings::ConfirmMode::OneClick);
}

TEST(TradingPanelPress, OrderButtonsAndTheSelection) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  // The missing volume is reported first; once it is filled in, the button at [3][1] gets as far
  // as asking for a price. Different buttons are pressed here, so the 400 ms rule for repeated
  // presses does not swallow any of them.
  f.press(AT(order_buttons[0][0]));
  EXPECT_EQ(f.input().status, "Укажите объём");
  f.input().volume_text = "1";
  f.press(AT(order_buttons[3][1]));
  EXPECT_EQ(f.input().status, "Укажите цену");
  // Limit at the own quote, buy: the best bid, written into the price field.
  f.press(AT(order_buttons[2][0]));
  EXPECT_EQ(f.input().price_text, "99.95");
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->price, 99.95);

  f.press(AT(cancel_selected));
  EXPECT_EQ(f.input().status, "Заявка не выбрана");
  // Row 0 exists because the layout is computed again with the resting order counted in.
  ASSERT_TRUE(f.press(AT(order_rows[0])));
  // The selection is held as an order id in pending_modify. The cancel and modify buttons both
  // work from it, so it can also name an order that has left the book.
  EXPECT_EQ(f.st().pending_modify, 1u);
  f.press(AT(cancel_selected));
  EXPECT_EQ(f.input().status, "Заявка 1 снята");  // the demo cancels at once
}

TEST(TradingPanelPress, ModifyNeedsALimitOrder) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  // Both fields are filled so that the refusal below can come from the order's kind and not from
  // an empty volume or price.
  f.input().volume_text = "1";
  f.input().price_text = "99";
  f.st().demo.refresh_settings(0, 0);
  // A stop order rests on the demo venue and is not a limit.
  auto r = f.market_buy();
  r.kind = tr::OrderKind::StopMarket;
  // A buy stop waits for the market to rise to it; 105 is above the last print of 100.05, so the
  // order stays open for the test.
  r.stop = 105;
  r.tif = tr::TimeInForce::Gtc;
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{r});
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  // The selection is set directly here, without pressing a row.
  f.st().pending_modify = 1;
  f.press(AT(modify_selected));
  EXPECT_EQ(f.input().status, "Изменить можно только лимитную заявку");
  // The old text is cleared first; otherwise an untouched status could not be told from a repeated
  // refusal.
  f.input().status.clear();
  f.st().pending_modify = 77;  // gone from the book: no text at all
  f.press(AT(modify_selected));
  EXPECT_EQ(f.input().status, "");
}

// One lot of SiH6 bought at 100 on the QUIK account, one click: the "N" line goes out at once.
void place_quik_limit(TradingFixture& f) {
  // The side is left at its default, buy. The account has to be the text given to the QUIK
  // connection in trading_settings.
  tr::OrderRequest r;
  r.account = "ACC";
  r.connection_id = kQuik;
  r.symbol = "SiH6";
  r.quantity = 1;
  r.kind = tr::OrderKind::Limit;
  r.price = 100;
  trade_confirm_open(*f.app, f.app->trading_ui, kPanel, kt::order_actions::Place{r});
}

TEST(RollTrading, QuikRepliesFromTheCoreLoopReachTheBook) {
  TradingFixture f(settings::ConfirmMode::OneClick, kQuik);
  // The test supplies the shared list itself and fills it in place of the core loop; the drain
  // reads it through the same handle.
  f.app->handles.order_feedback = std::make_shared<korvid::core::SharedOrderFeedback>();
  place_quik_limit(f);
  ASSERT_EQ(f.sent().size(), 1u);  // the "N" line went to the connection's adapter
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  {
    // The lock ends with this block, before the drain on this same thread empties the list.
    std::lock_guard lock(f.app->handles.order_feedback->mutex);
    auto& l = f.app->handles.order_feedback->list;
    // It carries the same order number "1", so the connection tag is the one thing that sets it
    // apart from the reply meant for this order.
    l.offer(korvid::core::FeedbackReply{555, "1", "", "", 0, 0, 0, 9});  // another connection's bridge
    // This reply ties the venue's number 555 to our order "1". The state offered next names 555,
    // so the reply has to come first for the fill to find its order.
    l.offer(korvid::core::FeedbackReply{555, "1", "", "", 0, 0, 0, kQuik});
    l.offer(korvid::core::FeedbackState{true, 100, "ACTIVE", false, 0, 555, 0, 1, 0, kQuik});
  }
  EXPECT_TRUE(drain_quik_exec_reports(*f.app));
  const tr::Order* o = tr::book_find_order(f.st().book, 1);
  EXPECT_EQ(o->venue_order_id, "555");
  EXPECT_EQ(o->filled, 1);
  // The other connection's reply must leave the list as well, or it would be met again on later
  // drains.
  EXPECT_TRUE(f.app->handles.order_feedback->list.entries.empty());
}


// A reply and a fill taken in by the core loop before the tick that drains them: each line of
// the day file carries the second its event came in, in the order of the events.
TEST(RollTrading, QuikJournalLinesCarryTheirEventsTimesInOrder) {
  TradingFixture f(settings::ConfirmMode::OneClick, kQuik);
  f.app->handles.order_feedback = std::make_shared<korvid::core::SharedOrderFeedback>();
  const uint64_t t0 = f.app->now_unix_secs;
  place_quik_limit(f);
  {
    std::lock_guard lock(f.app->handles.order_feedback->mutex);
    auto& l = f.app->handles.order_feedback->list;
    l.offer(korvid::core::FeedbackReply{555, "1", "", "", t0 + 1, 0, 0, kQuik});
    l.offer(korvid::core::FeedbackState{true, 100, "FILLED", false, 0, 555, t0 + 2, 1, 0, kQuik});
  }
  // With the clock at t0 + 5, a line stamped at drain time would show t0 + 5, where the test
  // expects t0 + 1 and t0 + 2.
  f.app->now_unix_secs = t0 + 5;  // the tick that drains them comes later
  ASSERT_TRUE(drain_quik_exec_reports(*f.app));
  std::string journal;
  for (const auto& e : std::filesystem::directory_iterator(f.journal_dir.path())) journal += korvid::testing::slurp(e.path());
  std::vector<std::pair<uint64_t, std::string>> lines;  // (ts, ev status)
  std::istringstream in(journal);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Splitting starts with one empty field and opens another at each tab, so empty columns keep
    // their place: "a", tab, tab, "b" gives three fields.
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t') fields.emplace_back();
      else fields.back().push_back(c);
    }
    // The count is asserted before fields 0, 1 and 14 are read, so a change in the line format
    // ends the test here instead of indexing past the end.
    ASSERT_EQ(fields.size(), tr::kJournalFields) << line;
    // The event and the status are joined with a space, which is where lookup keys such as "order
    // ACTIVE" come from.
    lines.emplace_back(std::stoull(fields[0]), fields[1] + " " + fields[14]);
  }
  ASSERT_GE(lines.size(), 3u) << journal;
  // Neighbouring lines may share a second; only a step back in time is an error.
  for (size_t k = 1; k < lines.size(); ++k)
    EXPECT_LE(lines[k - 1].first, lines[k].first) << lines[k - 1].second << " before " << lines[k].second;
  auto stamp_of = [&](std::string_view what) -> uint64_t {
    for (const auto& [ts, text] : lines)
      if (text == what) return ts;
    // ADD_FAILURE is used because the ASSERT macros return without a value, which a lambda
    // returning a number does not allow.
    ADD_FAILURE() << "no " << what << " line in " << journal;
    return 0;
  };
  EXPECT_EQ(stamp_of("order PENDING_NEW"), t0);
  EXPECT_EQ(stamp_of("order ACTIVE"), t0 + 1);  // accepted: the reply's second
  EXPECT_EQ(stamp_of("order FILLED"), t0 + 2);
}

// ---- field input ----

KeyEvent typed_key(std::string text, std::string_view code = {}) {
  KeyEvent e;
  // The text is copied into logical first and moved into typed after; swapping the two lines would
  // leave logical with a moved-from string.
  e.logical = text;
  e.typed = std::move(text);
  e.code = code;
  return e;
}
// No typed text is set, so such a key acts through its name alone.
KeyEvent named_key(NamedKey k, bool repeat = false) {
  KeyEvent e;
  e.named = k;
  e.repeat = repeat;
  return e;
}

constexpr uint64_t kMainOs = 10;

using testing::MemClipboard;

struct FieldFixture : TradingFixture {
  using TradingFixture::TradingFixture;
  // The test keeps its own handle to the clipboard, so text put into it later is what the app sees
  // on a paste.
  std::shared_ptr<MemClipboard> clipboard = std::make_shared<MemClipboard>();
  // Only this constructor ties kMainOs to workspace window 1 and hands over the clipboard. The
  // inherited constructors, used when a confirm mode is passed, do not run this body, so a test
  // that types or pastes needs the default one.
  FieldFixture() {
    window_registry_insert(app->windows, kMainOs, 1, render::OsWindow{});
    app->clipboard = clipboard;
  }
  // The result tells whether a field took the key; false leaves it to the hotkeys.
  bool key(const KeyEvent& e, uint32_t mods = 0) { return trading_field_key(*app, app->trading_ui, e, kMainOs, mods); }
  void type(std::initializer_list<const char*> keys) {
    for (const char* k : keys) key(typed_key(k));
  }
};

TEST(TradeFieldInput, VolumeTypingAndEnterStoresTheVolume) {
  FieldFixture f;
  EXPECT_FALSE(f.key(typed_key("1")));  // no field focused: the hotkeys get it
  ASSERT_TRUE(f.press(AT(volume_field)));
  f.input().volume_text.clear();
  // "ю" shares its key with the period on a Russian layout and is entered as the separator, giving
  // 1.5.
  f.type({"1", "ю", "5"});
  EXPECT_EQ(f.input().volume_text, "1.5");
  EXPECT_TRUE(f.key(typed_key("w")));  // taken, refused visibly, and no order reads the field now
  EXPECT_EQ(f.input().volume_text, "1.5");
  // Index 0 is the volume field, for this flag as well as for selected and set_field_text.
  EXPECT_TRUE(f.input().refused[0]);
  EXPECT_EQ(f.input().status, "Объём: «w» не принято — Только цифры и одна точка");
  // Select-all is sent with the physical code KeyA. The next "1" then replaces the whole text, and
  // being accepted it also clears the refusal mark.
  KeyEvent ctrl_a = typed_key("a", "KeyA");
  f.key(ctrl_a, kModControl);
  f.type({"1", ".", "5"});  // typed whole over the selection
  EXPECT_FALSE(f.input().refused[0]);
  f.key(named_key(NamedKey::Enter));
  // A focus of 2 means neither field: the "7" typed afterwards is not taken.
  EXPECT_EQ(f.app->trading_ui.input_focus, 2);
  EXPECT_EQ(f.app->handles.settings->read()->trading.volumes.at("TEST"), 1.5);
  EXPECT_FALSE(f.key(typed_key("7")));
}

TEST(TradeFieldInput, PriceFieldTakesItsOwnKeys) {
  FieldFixture f;
  f.input().volume_text = "2";
  ASSERT_TRUE(f.press(AT(price_field)));
  f.type({"9", "9"});
  f.key(typed_key("ж", "Period"));  // the physical period key, whatever the layout
  f.type({"5", ",", "."});          // one separator only
  EXPECT_EQ(f.input().price_text, "99.5");
  EXPECT_EQ(f.input().volume_text, "2");
  // Deleting the last digit leaves "99." in place, so the text may be an unfinished number between
  // keys.
  f.key(named_key(NamedKey::Backspace));
  EXPECT_EQ(f.input().price_text, "99.");
  // Escape leaves the field without restoring or clearing what was typed.
  f.key(named_key(NamedKey::Escape));
  EXPECT_EQ(f.app->trading_ui.input_focus, 2);
  EXPECT_EQ(f.input().price_text, "99.");
}

TEST(TradeFieldInput, OnlyDigitsAndOneSeparatorUpToSixteenCharacters) {
  struct Case {
    std::string before;
    KeyEvent key;
    uint32_t mods;
    std::string after;
    bool refused;
  };
  // Cyrillic "б" becomes a separator, so "1" turns into "1.", while "Б" after "1.2" would be a
  // second one and is refused. The sixteenth character is accepted and the seventeenth is not.
  // Control with a digit changes nothing, yet is not marked as refused.
  const Case cases[] = {
      {"1", typed_key("-"), 0, "1", true},       {"1", typed_key("e"), 0, "1", true},
      {"1", typed_key("+"), 0, "1", true},       {"", typed_key("i"), 0, "", true},
      {"1", typed_key("2"), kModControl, "1", false}, {"1.2", typed_key("Б"), 0, "1.2", true},
      {"1", typed_key("б"), 0, "1.", false},      {"123456789012345", typed_key("6"), 0, "1234567890123456", false},
      {"1234567890123456", typed_key("7"), 0, "1234567890123456", true}, {"", typed_key("x", "NumpadDecimal"), 0, ".", false},
  };
  // A new fixture per case keeps focus, text and refusal marks from leaking into the next one.
  for (const auto& c : cases) {
    FieldFixture f;
    ASSERT_TRUE(f.press(AT(volume_field)));
    // The starting text is set directly, so the case tests one key and not the keys that would
    // have built the text.
    set_field_text(f.input(), 0, c.before);
    EXPECT_TRUE(f.key(c.key, c.mods));
    EXPECT_EQ(f.input().volume_text, c.after) << c.before;
    EXPECT_EQ(f.input().refused[0], c.refused) << c.before;
  }
  const struct {
    const char* clip;
    const char* after;
  } pastes[] = {{" 12,5 ", "12.5"}, {"-1", "7"}, {"1e5", "7"}, {"inf", "7"}, {"nan", "7"}, {"1.2.3", "7"},
                {"12345678901234567", "7"}, {"１", "7"}};
  // A paste is taken whole or not at all: " 12,5 " is trimmed and its comma becomes a point, while
  // "1.2.3" or a text of seventeen characters leaves the old 7 untouched.
  for (const auto& p : pastes) {
    FieldFixture f;
    ASSERT_TRUE(f.press(AT(volume_field)));
    set_field_text(f.input(), 0, "7");
    // With the old text selected, an accepted paste must give 12.5 and not 712.5, and a refused
    // one must not delete the selection.
    f.input().selected[0] = true;
    f.clipboard->text = p.clip;
    KeyEvent v = typed_key("v", "KeyV");
    v.physical_v = true;
    f.key(v, kModControl);
    EXPECT_EQ(f.input().volume_text, p.after) << p.clip;
    // This shortcut holds because no accepted clip in the table gives "7"; adding one would need a
    // separate column.
    EXPECT_EQ(f.input().refused[0], std::string(p.after) == "7") << p.clip;
  }
}

// A new order a venue or the book would refuse is refused before anything is shown or sent.
TEST(TradeFieldInput, RefusedBeforeAnyDialog) {
  struct Case {
    const char* name;
    tr::OrderCheckError code;
    std::function<void(settings::TradingSettings&, tr::OrderRequest&)> setup;
    uint64_t connection = kDemo;
  };
  // Each setup spoils one thing in an otherwise valid buy of 1 at 100. For the value limit, 1 *
  // 100 exceeds 50; for the grid, 99.97 lies between 99.95 and 100; for the lots, 1.5 is not
  // whole.
  const Case cases[] = {
      {"zero volume", tr::OrderCheckError::VolumeNotPositive, [](auto&, auto& r) { r.quantity = 0; }},
      {"above max lots", tr::OrderCheckError::VolumeAboveLimit,
       [](auto& t, auto& r) { t.max_lots = 1, r.quantity = 2; }},
      {"above max position", tr::OrderCheckError::PositionAboveLimit,
       [](auto& t, auto& r) { t.max_position = 1, r.quantity = 2; }},
      {"QUIK part of a lot", tr::OrderCheckError::VolumeNotWholeLots, [](auto&, auto& r) { r.quantity = 1.5; }, kQuik},
      {"above max value", tr::OrderCheckError::NotionalAboveLimit,
       [](auto& t, auto&) { t.max_value = 50; }},
      {"price zero", tr::OrderCheckError::PriceNotPositive, [](auto&, auto& r) { r.price = 0; }},
      {"off the tick grid", tr::OrderCheckError::PriceOffTick, [](auto&, auto& r) { r.price = 99.97; }},
      {"too far", tr::OrderCheckError::PriceTooFar, [](auto&, auto& r) { r.price = 150; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TradingFixture f(settings::ConfirmMode::Always, c.connection);
    tr::OrderRequest r = f.market_buy();
    // market_buy fills in the demo account and TEST, so all three must be replaced together for
    // the QUIK case.
    if (c.connection == kQuik) r.account = "ACC", r.connection_id = kQuik, r.symbol = "SiH6";
    r.kind = tr::OrderKind::Limit;
    r.price = 100;
    r.tif = tr::TimeInForce::Gtc;
    {
      // The write guard covers the setup and is released by this block before the order's entry
      // needs the settings.
      auto w = f.app->handles.settings->write();
      c.setup(w->trading, r);
    }
    EXPECT_FALSE(trade_entry_start(*f.app, f.app->trading_ui, kPanel, 1, kt::order_actions::Place{r}));
    EXPECT_FALSE(f.app->trading_ui.pending_order);
    // In Always mode an accepted order would have opened the form, so a count of one window shows
    // the refusal came earlier.
    EXPECT_EQ(f.windows(), 1u);
    EXPECT_EQ(f.input().status, tr::order_check_text(c.code));
    EXPECT_FALSE(f.input().status_ok);
    EXPECT_TRUE(f.st().book.orders.empty());
    EXPECT_TRUE(f.sent().empty());
    std::string journal;
    for (const auto& e : std::filesystem::directory_iterator(f.journal_dir.path()))
      journal += korvid::testing::slurp(e.path());
    // A refused order still leaves a trace in the journal, by its reason code and not by the text
    // shown in the panel.
    EXPECT_NE(journal.find(std::string(tr::order_check_reason(static_cast<unsigned>(c.code)))), std::string::npos) << journal;
  }
}

// ---- one order per gesture ----

constexpr uint64_t kFormOs = 77;

struct GestureFixture : FieldFixture {
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  using FieldFixture::FieldFixture;
  // The tests move the app's clock by hand, so the 400 ms limit is tested to the millisecond
  // without waiting.
  void ms(int64_t n) { clock.advance(std::chrono::milliseconds(n)); }
  bool open(double qty) {
    // This is read before the call, which sets pending_order itself. A replacement stays in the
    // window already open, so the OS window is registered for the first order only.
    const bool first = !app->trading_ui.pending_order;
    bool ok = trade_confirm_open(*app, app->trading_ui, kPanel, kt::order_actions::Place{market_buy(qty)});
    if (ok && first) {
      auto wid = app->handles.workspace->read()->windows.back().id;
      window_registry_insert(app->windows, kFormOs, wid, render::OsWindow{});
    }
    return ok;
  }
  // One frame of the form's window: drawn, then presented when `present`.
  void frame(bool present = true) {
    // The settings are copied, and the context then points at this local copy; it must not be kept
    // past the frame.
    settings::Settings st = *app->handles.settings->read();
    PanelFrameContext ctx;
    ctx.settings = &st;
    ctx.ui_metrics = &app->ui_metrics;
    ctx.ui = app.get();
    // The drawing has to know which OS window it belongs to, since it is that window's count of
    // presented frames that the confirmation depends on.
    app->trading_ui.frame_os = kFormOs;
    render::DrawList main, overlay;
    model::PanelState p = model::PanelState::make(app->trading_ui.confirm_panel, PanelKind::OrderConfirm);
    room_binding(PanelKind::OrderConfirm).body(app.get(), PanelBody{p, {0, 0, 430, 272}, ctx, app->panel_views, main, *text, overlay});
    // Drawing and presenting are kept apart because a drawn form the user has not yet been shown
    // must not be confirmable.
    if (present) ++app->windows.os_windows.at(kFormOs).frames_presented;
  }
  bool enter(bool repeat = false) { return trade_form_key(*app, app->trading_ui, named_key(NamedKey::Enter, repeat), kFormOs, nullptr); }
  size_t orders() { return st().book.orders.size(); }
};

TEST(TradeEntryOnePerGesture, ChipPressesUnder400MsAreOneOrder) {
  korvid::testing::LogCapture logs;
  GestureFixture f(settings::ConfirmMode::OneClick);
  f.input().volume_text = "1";
  f.press(AT(order_buttons[0][0]));
  // At 399 ms the same chip is still within its limit, so the second press is dropped and logged.
  f.ms(399);
  f.press(AT(order_buttons[0][0]));
  EXPECT_EQ(f.orders(), 1u);
  EXPECT_TRUE(logs.contains("trade entry: repeated press ignored (panel 1)"));
  f.press(AT(order_buttons[0][1]));  // another chip is another gesture
  EXPECT_EQ(f.orders(), 2u);
  // The limit runs from the press that placed the order. Had the ignored press at 399 ms restarted
  // it, just 2 ms would have passed here and the third order would be missing.
  f.ms(2);  // 401 ms after the first
  f.press(AT(order_buttons[0][0]));
  EXPECT_EQ(f.orders(), 3u);
}

TEST(TradeEntryOnePerGesture, AutoRepeatStartsNothing) {
  GestureFixture f(settings::ConfirmMode::OneClick);
  f.app->trading_ui.key_repeat = true;
  EXPECT_FALSE(trade_entry_start(*f.app, f.app->trading_ui, kPanel, 5, kt::order_actions::Place{f.market_buy()}));
  f.app->trading_ui.key_repeat = false;
  // The same gesture succeeds with no time gone by, so a refused auto-repeat does not start the
  // 400 ms limit.
  EXPECT_TRUE(trade_entry_start(*f.app, f.app->trading_ui, kPanel, 5, kt::order_actions::Place{f.market_buy()}));
  EXPECT_EQ(f.orders(), 1u);
}

TEST(TradeEntryOnePerGesture, ConfirmNeedsTheOrderShownAndNoWait) {
  // Both waits must end in one order: the form does not apply the chips' 400 ms limit.
  for (int wait : {399, 401}) {
    SCOPED_TRACE(wait);
    GestureFixture f;
    ASSERT_TRUE(f.open(1));
    // Enter is reported as taken even when it confirms nothing, so it does not fall through to
    // another handler while the form waits.
    EXPECT_TRUE(f.enter());  // taken, but nothing was drawn yet
    f.frame(false);
    f.enter();  // drawn, not presented
    EXPECT_EQ(f.orders(), 0u);
    f.frame();
    f.ms(wait);
    EXPECT_TRUE(f.enter(/*repeat=*/true));
    EXPECT_EQ(f.orders(), 0u);  // a held Enter confirms nothing
    f.enter();
    EXPECT_EQ(f.orders(), 1u);
    f.enter();  // nothing waits now: the key goes on down the chain
    EXPECT_EQ(f.orders(), 1u);
  }
}

TEST(TradeEntryOnePerGesture, AReplacementMustBeDrawnAgain) {
  GestureFixture f;
  ASSERT_TRUE(f.open(1));
  f.frame();
  f.ms(100);
  ASSERT_TRUE(f.open(2));  // replaced 100 ms before Enter
  f.ms(100);
  f.enter();
  // The frame presented earlier showed quantity 1. It does not count for the replacement, however
  // recently it was on screen.
  EXPECT_EQ(f.orders(), 0u);
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  f.frame();
  // No time passes after the new frame: being shown is the condition, not a delay.
  f.enter();
  ASSERT_EQ(f.orders(), 1u);
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->quantity, 2);
}

TEST(TradeEntryOnePerGesture, ButtonsFollowTheFormGeometry) {
  GestureFixture f;
  ASSERT_TRUE(f.open(1));
  f.frame();
  // This must equal the rectangle used in frame(), since the click is tested against the geometry
  // worked out from it.
  const render::Rect form{0, 0, 430, 272};
  // One pixel decides: x = 329 falls in the gap and does nothing, x = 330 is already on the
  // confirming button.
  EXPECT_FALSE(trade_form_handle_click(*f.app, f.app->trading_ui, form, 430 - 101, 272 - 30, kFormOs, nullptr));  // the gap
  EXPECT_EQ(f.orders(), 0u);
  EXPECT_TRUE(trade_form_handle_click(*f.app, f.app->trading_ui, form, 430 - 100, 272 - 30, kFormOs, nullptr));
  EXPECT_EQ(f.orders(), 1u);
  EXPECT_FALSE(trade_form_handle_click(*f.app, f.app->trading_ui, form, 430 - 100, 272 - 30, kFormOs, nullptr));  // gone

  // The check box flips the setting twice and the order keeps waiting.
  ASSERT_TRUE(f.open(1));
  const auto g = oc::trade_confirm_geometry(form);
  // Five pixels in from the corner lies inside the box. No frame was presented for this second
  // order, so the check box does not need one, unlike the confirmation.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(trade_form_handle_click(*f.app, f.app->trading_ui, form, g.check_box.x + 5, g.check_box.y + 5, kFormOs, nullptr));
  EXPECT_EQ(f.app->handles.settings->read()->trading.confirm, settings::ConfirmMode::Always);
  EXPECT_TRUE(f.app->trading_ui.pending_order);
}

// ---- the dialog's lines and geometry ----

TEST(TradeConfirmDialog, LinesByAction) {
  tr::OrderRequest r;
  r.symbol = "TEST";
  r.quantity = 2;
  r.kind = tr::OrderKind::StopLimit;
  r.side = tr::OrderSide::Sell;
  r.stop = 99.5;
  r.price = 99.4;
  r.tif = tr::TimeInForce::Gtc;
  using V = std::vector<std::string>;
  // The lines follow the order's contents: trigger, price and protection appear if they are set,
  // and quantity and TIF close the description.
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::Place{r}, std::string("Защита: стоп 98")),
            (V{"Инструмент: TEST", "Продажа · стоп-лимит", "Триггер: 99.5", "Цена: 99.4", "Объём: 2",
               "TIF: GTC · только уменьшение: нет", "Защита: стоп 98"}));
  // With the instrument's decimals the prices read as its ladder writes them.
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::Place{r}, std::nullopt, 2),
            (V{"Инструмент: TEST", "Продажа · стоп-лимит", "Триггер: 99.50", "Цена: 99.40", "Объём: 2",
               "TIF: GTC · только уменьшение: нет"}));
  // The arguments are price, quantity and order id. With one decimal asked for, the price still
  // reads with two, 64248.60.
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::Modify{64248.6, 3, 7}, std::nullopt, 1),
            (V{"Заявка: #7", "Новая цена: 64248.60", "Новый объём: 3"}));
  r.kind = tr::OrderKind::Market;
  // Clearing the trigger and the price must take their lines away too, leaving four.
  r.stop.reset();
  r.price.reset();
  r.side = tr::OrderSide::Buy;
  r.reduce_only = true;
  r.tif = tr::TimeInForce::Ioc;
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::Place{r}, std::nullopt),
            (V{"Инструмент: TEST", "Покупка · маркет", "Объём: 2", "TIF: IOC · только уменьшение: да"}));
  // The request names SiH6, yet the dialog speaks of the whole account, so the text must not
  // narrow it to one instrument.
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::CancelAll{"ACC", 2, "SiH6"}, std::nullopt),
            (V{"Счёт: ACC", "Снять все заявки счёта"}));
  EXPECT_EQ(oc::trade_confirm_lines(kt::order_actions::Modify{101.5, 3, 7}, std::nullopt),
            (V{"Заявка: #7", "Новая цена: 101.5", "Новый объём: 3"}));
}

TEST(TradeConfirmDialog, LinesStopAboveTheNotice) {
  struct Case {
    float w, h;
    bool room;
    size_t fit;
  };
  // One pixel under 380 in width means no room, whatever the height. Lines are 20 high: going from
  // 240 to 300 adds 60 / 20 = 3 to the five that fit.
  for (const Case& c : {Case{379, 400, false, 13}, Case{380, 240, true, 5}, Case{430, 300, true, 8}}) {
    // The origin is off zero, so geometry that forgot to add x and y would fail the checks below.
    const auto g = oc::trade_confirm_geometry({10, 20, c.w, c.h});
    EXPECT_EQ(g.room, c.room);
    EXPECT_EQ(g.lines_fit, c.fit) << c.h;
    // The bottom of the last fitting line may touch the notice but not run into it.
    EXPECT_LE(g.line_top + 20 * static_cast<float>(g.lines_fit), g.notice_y);
  }
  const auto g = oc::trade_confirm_geometry({10, 20, 380, 240});
  EXPECT_EQ(g.check_box.y, 20 + 172);
  EXPECT_EQ(g.check_box.y + g.check_box.h, 20 + 192);
  EXPECT_TRUE(oc::trade_confirm_whole(g, 5));
  EXPECT_FALSE(oc::trade_confirm_whole(g, 6));  // a limit order with its protection line
}

TEST(TradeConfirmDialog, ConfirmIgnoredWhileNotAllLinesShow) {
  GestureFixture f;
  ASSERT_TRUE(f.open(1));
  // The pending order is altered before its first frame, so the frame below shows this content.
  // With the protection line a stop-limit has seven lines, and a 380 by 240 form has room for
  // five.
  f.app->trading_ui.pending_order->protection_text = "a";
  // The lambda is called on the spot, so the whole request can be built inside the initializer.
  f.app->trading_ui.pending_order->action = kt::order_actions::Place{[&] {
    auto r = f.market_buy();
    r.kind = tr::OrderKind::StopLimit, r.stop = 100, r.price = 100;
    return r;
  }()};
  settings::Settings st = *f.app->handles.settings->read();
  PanelFrameContext ctx;
  ctx.settings = &st;
  ctx.ui_metrics = &f.app->ui_metrics;
  ctx.ui = f.app.get();
  f.app->trading_ui.frame_os = kFormOs;
  render::DrawList main, overlay;
  model::PanelState p = model::PanelState::make(f.app->trading_ui.confirm_panel, PanelKind::OrderConfirm);
  // The body is called directly because frame() draws at 430 by 272, where the form is taller.
  room_binding(PanelKind::OrderConfirm).body(f.app.get(), PanelBody{p, {0, 0, 380, 240}, ctx, f.app->panel_views, main, *f.text, overlay});
  // The frame is counted as presented, which leaves the hidden lines as the reason for Enter to be
  // ignored.
  ++f.app->windows.os_windows.at(kFormOs).frames_presented;
  f.enter();
  EXPECT_EQ(f.orders(), 0u);
  EXPECT_TRUE(f.app->trading_ui.pending_order);

  // Too small for anything: only "Мало места".
  f.text->queues.main.clear();
  room_binding(PanelKind::OrderConfirm).body(f.app.get(), PanelBody{p, {0, 0, 379, 400}, ctx, f.app->panel_views, main, *f.text, overlay});
  // The count is asserted first because the next line indexes the queue, and it also proves that
  // nothing but the note was drawn.
  ASSERT_EQ(f.text->queues.main.size(), 1u);
  EXPECT_EQ(f.text->queues.main[0].text, "Мало места");
}

TEST(TradeConfirmDialog, ADemoOrderShowsTheDemoNotice) {
  GestureFixture f;
  ASSERT_TRUE(f.open(1));
  // The queue is emptied so that a match can only come from the frame drawn next.
  f.text->queues.main.clear();
  f.frame();
  bool found = false;
  for (const auto& run : f.text->queues.main) found = found || run.text == oc::kDemoNotice;
  EXPECT_TRUE(found);
}


// ---- the trading panel's drawing ----

struct PanelDraw : ::testing::Test {
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  render::UiMetrics m = render::derive_header_style(render::ThemeValues{});
  // Left at their defaults, these three describe a panel with no account, no instrument data and
  // no orders; a test changes just what it needs.
  tl::TradingPanelFields fields;
  kt::PanelTradingView view;
  settings::TradingPanelSettings eff;
  std::vector<std::string> draw(const tl::Rect& content, bool one_click = false) {
    // The text queue outlives a call, so without this clearing the result would include the runs
    // of an earlier draw.
    text->queues.main.clear();
    render::DrawList list;
    tl::trading_panel_render({fields, view, eff, one_click, std::nullopt, -1, -1, 0}, content, m, list, *text);
    std::vector<std::string> out;
    for (const auto& r : text->queues.main) out.push_back(r.text);
    return out;
  }
  static bool has(const std::vector<std::string>& runs, std::string_view s) {
    return std::find(runs.begin(), runs.end(), s) != runs.end();
  }
};

// The size formula holds: a 300-px panel draws at font 8 (scale 8/13) and needs 404 x 520 scaled.
TEST_F(PanelDraw, TooSmallShowsOnlyTheNote) {
  // At this width the height needed is 520 * 8 / 13 = 320, so 300 is too low, while the 330 tried
  // below is enough.
  EXPECT_EQ(draw({0, 0, 300, 300}), std::vector<std::string>{"Мало места для панели Трейдер"});
  // Here the height is ample and the width fails: 404 * 8 / 13 is about 248.6, more than 240.
  EXPECT_EQ(draw({0, 0, 240, 700}), std::vector<std::string>{"Мало места для панели Трейдер"});
  EXPECT_TRUE(has(draw({0, 0, 300, 330}), "нет счёта"));
}

TEST_F(PanelDraw, AnInstrumentWithoutAViewAndTheHiddenOrderCount) {
  fields.volume_text = "1";
  auto runs = draw({0, 0, 520, 700});
  for (const char* want : {"нет счёта", "нет данных", "Позиция 0", "Подтверждение включено", "Открытые заявки (0)"})
    EXPECT_TRUE(has(runs, want)) << want;
  runs = draw({0, 0, 520, 700}, true);
  EXPECT_TRUE(has(runs, "Один клик включён — заявки уходят сразу"));
  EXPECT_TRUE(has(runs, "Торговля в один клик"));

  // The heading counts by this number and the rows come from the list, so the two are filled to
  // agree. Of ten orders four are shown, hence "+6".
  view.order_count = 10;
  for (uint32_t i = 1; i <= 10; ++i) view.orders.push_back({100.0, std::nullopt, 1, 0, i});
  runs = draw({0, 0, 520, 600});  // room for four rows
  EXPECT_TRUE(has(runs, "Открытые заявки (10) +6"));
  EXPECT_TRUE(has(runs, "#4 BUY 1 × 100.00"));
  // Order 5 is the first one past the visible rows; its absence proves that the rows end where the
  // heading says.
  EXPECT_FALSE(has(runs, "#5 BUY 1 × 100.00"));
  fields.locked = true;
  fields.notice = "Замок включён";
  runs = draw({0, 0, 520, 600});
  EXPECT_TRUE(has(runs, "ЗАМОК"));
  EXPECT_TRUE(has(runs, "Замок: вкл"));
  EXPECT_TRUE(has(runs, "Замок включён"));
}

// "ЗАМОК" sits in the middle of the header strip by its letters' ink.
TEST_F(PanelDraw, TheLockMarkIsCentredByItsInk) {
  fields.locked = true;
  const tl::Rect content{0, 0, 520, 600};
  (void)draw(content);
  // The pointer goes into the text queue, so nothing may be drawn between finding the run and the
  // checks on it.
  const render::TextRun* mark = nullptr;
  for (const auto& r : text->queues.main)
    if (r.text == "ЗАМОК") mark = &r;
  ASSERT_TRUE(mark);
  // The ink is measured at the size the mark was actually drawn in, as the bounds change with the
  // size.
  const auto ink = render::text_ink_bounds_cached(*text, "ЗАМОК", mark->size, 0);
  ASSERT_TRUE(ink);
  // The ink's middle lies off the advance's middle (by its side bearings): the two centrings differ.
  const float off = (ink->left + ink->right - render::text_width_cached(*text, "ЗАМОК", mark->size)) / 2;
  // If both middles coincided, the check below would pass for either way of centring and prove
  // nothing.
  ASSERT_GT(std::abs(off), 0.04f);
  // The ink bounds are relative to the run's x, so adding their middle gives the place on screen:
  // 520 / 2 = 260.
  EXPECT_NEAR(mark->x + (ink->left + ink->right) / 2, content.x + content.w / 2, 0.01f);
}

TEST(TradingPanelVolume, ResetOnlyWhenTheSymbolChanges) {
  FieldFixture f;
  // The workspace guard and the settings copy live for one call, so the test can write to both
  // between frames.
  auto frame = [&] {
    auto ws = f.app->handles.workspace->read();
    auto st = *f.app->handles.settings->read();
    trading_frame_prepare(f.app->trading_ui, kMainOs, ws->windows[0], st);
  };
  f.app->handles.settings->write()->trading.volumes["TEST"] = 3;
  frame();
  EXPECT_EQ(f.input().volume_text, "3");
  f.input().volume_text = "7";
  frame();
  // The saved volume is still 3 at this point, so a reset on every frame would show up as "3".
  EXPECT_EQ(f.input().volume_text, "7");  // what the user typed stays
  // The symbol is changed in the workspace itself; the next frame has to notice that it differs
  // from the one the text was set for.
  f.ws_mut().windows[0].panels.at(kPanel).symbol = "SiH6";
  frame();
  // No volume was saved for SiH6, so neither the typed 7 nor the 3 stored for TEST may carry over.
  EXPECT_EQ(f.input().volume_text, "1");  // the section's default volume
}

}  // namespace
}  // namespace korvid::ui::app
