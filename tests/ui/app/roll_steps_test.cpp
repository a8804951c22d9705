#include "korvid/ui/app/roll/roll_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <SDL.h>

#include "fixture.h"
#include "korvid/common/config_dir.h"
#include "korvid/core/trading/journal.h"
#include "korvid/settings/broken_files.h"
#include "korvid/settings/files.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/panels/journal/state.h"
#include "korvid/ui/history/pump.h"
#include "korvid/trading/trading_state.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/ui/panels/notes/files.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using model::PanelKind;

// Covers three pure rules that need no App: the money value of one price point, the sum of a
// trade's fees, and the wording of a refused order.
TEST(RollRules, MultiplierFeeAndRejectionText) {
  struct Mult {
    const char* class_code;
    double step_price, tick;
    uint64_t lot;
    double want;
  };
  // The first row divides step price by tick: 12.5 / 0.25 = 50. Without a step price the futures
  // row falls back to its lot, 3. The TQBR row has the same step price and tick as the first but
  // yields its lot, 10, so the class code decides. A lot of 0 ends as 1, which keeps a later
  // multiplication from wiping out the amount.
  for (const Mult& c : {Mult{"SPBFUT", 12.5, 0.25, 1, 50.0}, Mult{"SPBFUT", 0, 0.25, 3, 3.0},
                        Mult{"TQBR", 12.5, 0.25, 10, 10.0}, Mult{"TQBR", 0, 0, 0, 1.0}}) {
    core::MarketState m("X", c.class_code);
    m.step_price = c.step_price;
    m.tick_size = c.tick;
    m.lot = c.lot;
    EXPECT_DOUBLE_EQ(korvid::trading::market_point_value(m), c.want) << c.class_code << " " << c.step_price;
  }
  const double inf = std::numeric_limits<double>::infinity();
  // An empty result means there is no fee to book. A sum of zero, a negative sum (1 - 2 = -1),
  // infinity and NaN all give it, so a bad report can't reach the book as a number.
  EXPECT_FALSE(trade_fee({1, {0, 0, 0}, 0}));
  EXPECT_FALSE(trade_fee({1, {1, -2, 0}, 0}));
  EXPECT_FALSE(trade_fee({1, {inf, 0, 0}, 0}));
  EXPECT_FALSE(trade_fee({1, {std::nan(""), 1, 1}, 0}));
  // The three parts are added: 0.5 + 0.25 + 1 = 1.75. Dereferencing the result relies on a fee
  // being present.
  EXPECT_DOUBLE_EQ(*trade_fee({1, {0.5, 0.25, 1}, 0}), 1.75);
  // The venue's message is trimmed before it follows the colon. A message of blanks alone drops
  // the colon too, so the text doesn't end in a dangling separator.
  EXPECT_EQ(quik_rejection_text(12, "  недостаточно средств "), "QUIK отказал заявке 12: недостаточно средств");
  EXPECT_EQ(quik_rejection_text(12, "   "), "QUIK отказал заявке 12");
}

// First checks the depth rule on plain retention lists, then that applying it trims a real ring in
// the market store.
TEST(RollRules, RingDepthFollowsTheLongestChart) {
  const uint64_t unlimited = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(ring_depth_for({}), 9000u);
  EXPECT_EQ(ring_depth_for({5}), 9000u);  // 10 minutes
  // The longest retention wins, at 60 one-second buckets a minute: 200 * 60 = 12000. Shorter lists
  // stay at the floor of 9000, 3000 minutes is capped at one day (1440 * 60 = 86400), and a 0
  // anywhere in the list means no limit, even beside a finite 30.
  EXPECT_EQ(ring_depth_for({30, 200}), 12000u);
  EXPECT_EQ(ring_depth_for({3000}), 1440u * 60);
  EXPECT_EQ(ring_depth_for({30, 0}), unlimited);

  korvid::testing::LogCapture logs;
  model::PanelState chart = panel(1, PanelKind::Chart, "A");
  chart.chart_settings = settings::ChartPanelSettings{};
  chart.chart_settings->chart.footprint.retention_min = 200;
  Fixture f(workspace_of({window_of({std::move(chart)})}));
  {
    // The write handle lives in its own block so that it is given back before apply_ring_depth
    // works on the same store.
    auto m = f.app->handles.market_store->write();
    auto& st = core::market_store_entry(*m, core::MarketSource::BinanceFutures, "A", "");
    // Bucket times run from 0 to 12999, one per second. Cutting 13000 buckets to 12000 drops the
    // 1000 at the front, which is why the first remaining time is 1000.
    for (uint64_t t = 0; t < 13000; ++t) st.second_buckets.buckets.push_back(core::SecondBucket{{}, t, 0, 0});
  }
  // The return value tells whether a depth changed. The second call finds the depth in place and
  // reports nothing to do.
  EXPECT_TRUE(apply_ring_depth(*f.app));
  EXPECT_FALSE(apply_ring_depth(*f.app));  // already there
  auto m = f.app->handles.market_store->read();
  const auto& ring = core::market_store_find(*m, core::MarketSource::BinanceFutures, "A")->second_buckets;
  EXPECT_EQ(ring.buckets.size(), 12000u);
  EXPECT_EQ(ring.buckets.front().time, 1000u);  // the oldest went
  EXPECT_TRUE(logs.contains("chart footprint: A ring depth 200 min"));
}

// Recording stand-ins of the trading core: one book with order 7 (venue id "555") of SiH6 on
// connection 2, account "ACC".
struct Book {
  // The events that reached the book, as text in order of arrival. It is static so that the hooks
  // can append without capturing anything, and it therefore outlives a single test.
  static std::vector<std::string>& applied() {
    static std::vector<std::string> a;
    return a;
  }
  static std::optional<BookOrderView> order() { return BookOrderView{7, 1.0, 2, "ACC", "SiH6"}; }
  // Replaces the trading hooks with recorders. It empties the shared list first, so call it before
  // the step under test and not between the step and its checks.
  static void install(RollHooks& h) {
    applied().clear();
    h.book_has_orders = [](kit::UiContext&, trade_entry::TradingUi&) { return true; };
    h.book_has_open_orders = [](kit::UiContext&, trade_entry::TradingUi&) { return true; };
    // Just the venue id \"555\" resolves; other ids give nullopt, which is how a test plays a
    // report for an order the book doesn't know.
    h.book_order_by_venue_id = [](kit::UiContext&, trade_entry::TradingUi&, const std::string& id) {
      return id == "555" ? order() : std::nullopt;
    };
    h.book_order_by_local_id = [](kit::UiContext&, trade_entry::TradingUi&, uint32_t id) {
      return id == 7 ? order() : std::nullopt;
    };
    // Turns a reply into a rejection of order 7 and passes the message through untrimmed. The
    // applied text thus keeps its blanks, while the log and the panels show the trimmed wording.
    h.quik_trans_reply_events = [](kit::UiContext&, trade_entry::TradingUi&, const QuikTransReply& r) {
      RollVenueEvent e;
      e.rejected = true;
      e.local_id = 7;
      e.reason = r.message;
      return std::vector<RollVenueEvent>{e};
    };
    h.quik_order_state_events = [](kit::UiContext&, trade_entry::TradingUi&, const QuikOrderState& s, uint32_t id,
                                   double filled) {
      RollVenueEvent e;
      e.local_id = id;
      // Status and filled amount are packed into the reason so that one string comparison covers
      // both. The amount is cut to a whole number: ACTIVE with 1.0 filled reads ACTIVE@1.
      e.reason = s.status + "@" + std::to_string(static_cast<int>(filled));
      return std::vector<RollVenueEvent>{e};
    };
    h.fee_event = [](kit::UiContext&, trade_entry::TradingUi&, double fee, uint64_t, uint32_t id) {
      RollVenueEvent e;
      e.local_id = id;
      // std::to_string prints a double with six decimals, so a fee of 2 is recorded as \"fee
      // 2.000000\".
      e.reason = "fee " + std::to_string(fee);
      return e;
    };
    h.book_apply_event = [](kit::UiContext&, trade_entry::TradingUi&, const RollVenueEvent& e) {
      applied().push_back((e.rejected ? "reject " : "") + e.reason);
    };
    // Panels 1 and 2 trade on connection 2 as ACC; panel 3 as another account.
    h.trading_resolve_context = [](kit::UiContext&, trade_entry::TradingUi&,
                                   const model::PanelState& p) -> std::optional<TradingContext> {
      if (p.id == 3) return TradingContext{2, "OTHER"};
      return TradingContext{2, "ACC"};
    };
  }
};

// Queues five reports, of which three must reach the book, and checks their order, the log and the
// text shown in the panels.
TEST(RollTrading, QuikReportsApplyInQueueOrderAndRejectionsReachTheirPanels) {
  korvid::testing::LogCapture logs;
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "SiH6"), panel(2, PanelKind::Trading, "SiH6"),
                                     panel(3, PanelKind::Dom, "SiH6"), panel(4, PanelKind::Dom, "RIH6")})}));
  Book::install(f.app->roll_hooks);
  {
    // The queue is filled under its own mutex, and the block ends the lock before the drain, which
    // works on the same queue.
    std::lock_guard lock(f.app->handles.quik_exec_queue->mutex);
    auto& q = f.app->handles.quik_exec_queue->items;
    q.push_back(QuikOrderState{555, 0, 1, 0, "ACTIVE", 0});
    q.push_back(QuikTradeFees{555, {0, 0, 0}, 0});  // nothing to apply
    q.push_back(QuikTradeFees{999, {1, 1, 1}, 0});  // no such order
    q.push_back(QuikTransReply{555, "t1", 3, " нет денег "});
    q.push_back(QuikTradeFees{555, {0.5, 0.5, 1}, 0});
  }
  EXPECT_TRUE(drain_quik_exec_reports(*f.app));
  // The order of the queue is kept. The zero fee and the fee for order 999 leave no trace, and the
  // last fee is 0.5 + 0.5 + 1 = 2. The two blanks after \"reject\" are the separator and the
  // message's own leading blank.
  EXPECT_EQ(Book::applied(), (std::vector<std::string>{"ACTIVE@1", "reject  нет денег ", "fee 2.000000"}));
  EXPECT_TRUE(f.app->handles.quik_exec_queue->items.empty());
  EXPECT_TRUE(logs.contains("trading: QUIK отказал заявке 7: нет денег"));
  // Returns \"-\" when a panel has no runtime entry, which differs from an entry with empty input.
  // The checks for panels 3 and 4 therefore also show that the drain made no entry for them.
  auto input = [&](uint64_t id) {
    auto it = f.app->panel_views.runtime.find(id);
    return it == f.app->panel_views.runtime.end() ? std::string("-") : it->second.input;
  };
  // Panels 1 and 2 match the order in connection, account and symbol, so both show the refusal,
  // whether they are a Dom or a Trading panel.
  EXPECT_EQ(input(1), "QUIK отказал заявке 7: нет денег");
  EXPECT_EQ(input(2), "QUIK отказал заявке 7: нет денег");
  EXPECT_EQ(input(3), "-");  // another account
  EXPECT_EQ(input(4), "-");  // another symbol
  EXPECT_FALSE(drain_quik_exec_reports(*f.app));  // nothing queued: nothing applied twice
}

// Three panels resolve to the same account and connection but hold two symbols between them, so
// the simulated venue must be stepped twice. A step per panel would run the SiH6 fills more than
// once in a single roll.
TEST(RollTrading, DemoFillsStepOncePerSymbolAndConnection) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "SiH6"), panel(2, PanelKind::Tape, "SiH6"),
                                     panel(4, PanelKind::Dom, "RIH6")})}));
  Book::install(f.app->roll_hooks);
  // Static so that the hook lambda can reach it without a capture, and cleared because its
  // contents would survive a repeated run in the same process.
  static std::vector<std::string> stepped;
  stepped.clear();
  f.app->roll_hooks.sim_venue_step = [](kit::UiContext&, trade_entry::TradingUi&, const TradingContext&,
                                        const std::string& sym, uint64_t) {
    stepped.push_back(sym);
    return std::vector<RollVenueEvent>{};
  };
  roll(*f.app, WakeKind::Data);
  // Sorted because the order in which symbols are stepped is not part of the rule; a duplicate
  // would still show.
  std::sort(stepped.begin(), stepped.end());
  EXPECT_EQ(stepped, (std::vector<std::string>{"RIH6", "SiH6"}));
}

// The return value asks for a repaint. It must come from a new second while a clock is shown, or
// from a timer running out, but not merely from a timer that is running.
TEST(RollUpkeep, TimersFinishAndClocksTickOnlyOnANewSecond) {
  model::PanelState timer = panel(2, PanelKind::Timer);
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Clock), std::move(timer)})}));
  {
    auto& t = *f.ws_mut().windows[0].panels.at(2).timer_run;
    // The end of the timer is its start plus the remaining time, here 1500 ms on the fixture's
    // clock. That clock is separate from now_unix_secs, which the test sets by hand.
    t.remaining_ms = 1500;
    t.phase = model::TimerRun::Phase::Running;
    t.started = f.clock.now();
  }
  f.app->now_unix_secs = f.app->last_tick_second = 100;
  EXPECT_FALSE(tick_timers_and_clocks(*f.app));  // same second, timer running
  f.app->now_unix_secs = 101;
  EXPECT_TRUE(tick_timers_and_clocks(*f.app));  // the clock repaints
  f.clock.advance(1500ms);
  // now_unix_secs is still 101, so the clock panel gives no reason to repaint and the true result
  // comes from the timer alone. Exactly 1500 ms have passed, which already counts as expired.
  EXPECT_TRUE(tick_timers_and_clocks(*f.app));  // finished, same second
  EXPECT_EQ(f.ws_mut().windows[0].panels.at(2).timer_run->phase, model::TimerRun::Phase::Expired);
}

// Both views are moved at the same moment, so the panel's kind is what separates the one that
// returns to the centre from the one that stays.
TEST(RollUpkeep, RecenterAfterTheDelayButNeverABubbleDom) {
  korvid::testing::LogCapture logs;
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::BubbleDom, "A")})}));
  for (uint64_t id : {1, 2}) {
    panels::dom::DomPanelView& r = f.app->dom_views[id];
    r.view_moved = true;
    r.view_moved_at = f.clock.now();
  }
  f.app->handles.settings->write()->dom.auto_center_delay_sec = 30;
  // 29 s is too early and 30 s is enough: the delay counts as over when it is reached, not when it
  // is passed.
  f.clock.advance(29s);
  EXPECT_FALSE(apply_expired_recenter(*f.app));
  f.clock.advance(1s);
  EXPECT_TRUE(apply_expired_recenter(*f.app));
  EXPECT_FALSE(f.app->dom_views.panels.at(1).view_moved);
  EXPECT_TRUE(f.app->dom_views.panels.at(2).view_moved);
  EXPECT_TRUE(logs.contains("apply_expired_recenter: 1 panel(s)"));
  f.app->dom_views.panels.at(1).view_moved = true;
  // A delay of 0 switches recentring off. It must not be read as \"at once\", or the view marked
  // as moved just above would jump back.
  f.app->handles.settings->write()->dom.auto_center_delay_sec = 0;
  EXPECT_FALSE(apply_expired_recenter(*f.app));
}

// The step reports true when the label changes. One live market turns it to LIVE, and the demo
// switch then takes precedence although that market is still live.
TEST(RollUpkeep, ModeChipFollowsLiveMarketsAndTheDemoSwitch) {
  Fixture f;
  EXPECT_FALSE(update_mode_indicator(*f.app));
  core::market_store_entry(*f.app->handles.market_store->write(), core::MarketSource::Quik, "A", "").live = true;
  EXPECT_TRUE(update_mode_indicator(*f.app));
  EXPECT_EQ(f.app->status_bar.toolbar.status_label, "LIVE");
  f.app->handles.settings->write()->connection.demo = true;
  EXPECT_TRUE(update_mode_indicator(*f.app));
  EXPECT_EQ(f.app->status_bar.toolbar.status_label, "ДЕМО");
}

// A panel moves when its contract's due time lies behind the current time and a later contract is
// known. SiH6 was due at 1500 and the time is 2000, so it gives way to SiM6, due at 9000.
TEST(RollExpiry, ExpiredContractsMoveWithOneSave) {
  korvid::testing::LogCapture logs;
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "SiH6"), panel(2, PanelKind::Tape, "SiH6"),
                                     panel(3, PanelKind::Dom, "UNKNOWN")})}));
  f.app->now_unix_secs = 2000;
  EXPECT_FALSE(apply_contract_expiry(*f.app));  // empty tables: nothing moves
  {
    auto rows = f.app->handles.instrument_rows->write();
    // Both contracts get the same class code in the catalog. The due times come from a second
    // table, the index, and both tables are filled before the step is tried again.
    for (const char* s : {"SiH6", "SiM6"}) rows->catalog.push_back(core::CatalogEntry{{}, {}, s, "SPBFUT", {}});
    auto idx = f.app->handles.instrument_index->write();
    idx->expiries = {{"SiH6", 1500}, {"SiM6", 9000}};
  }
  EXPECT_TRUE(apply_contract_expiry(*f.app));
  EXPECT_EQ(f.ws_mut().windows[0].panels.at(1).symbol, "SiM6");
  EXPECT_EQ(f.ws_mut().windows[0].panels.at(2).symbol, "SiM6");
  EXPECT_EQ(f.ws_mut().windows[0].panels.at(3).symbol, "UNKNOWN");  // not in the table: stays
  // The log has a line for each moved panel, hence two for the same pair of contracts, while the
  // settings are saved once for both.
  EXPECT_EQ(logs.count("SiH6 -> SiM6 (was due 1500)"), 2u);
  EXPECT_TRUE(logs.contains("expiry: 2 panel(s) moved, 2 date(s) known, ui.toml saved"));
  EXPECT_EQ(Fixture::saves(), 1);
  // The panels now hold SiM6, due at 9000 and still ahead of 2000, so a repeat moves nothing.
  EXPECT_FALSE(apply_contract_expiry(*f.app));
}

// Notes go into a market's entry in the store, so loading has to wait for that entry. Two panels
// on the same symbol must still cause one read.
TEST(RollFiles, PriceNotesOncePerSymbolOnceItsMarketExists) {
  korvid::testing::LogCapture logs;
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Dom, "A")})}));
  static int loads = 0;
  loads = 0;
  f.app->roll_hooks.price_notes_load = [](App&, const std::string&) -> Result<std::map<uint64_t, PriceNoteEntry>> {
    ++loads;
    // An entry is a text and a mark. The first has both; the second has neither, so it must not
    // show up as an empty note, though the log still counts it among the 2 loaded.
    return std::map<uint64_t, PriceNoteEntry>{{100000, {"уровень", true}}, {200000, {"", false}}};
  };
  // The hook isn't called while the market is absent, and the symbol isn't counted as loaded
  // either. Otherwise the call after the entry appears would skip it.
  EXPECT_FALSE(load_price_notes(*f.app));  // no market yet
  EXPECT_EQ(loads, 0);
  core::market_store_entry(*f.app->handles.market_store->write(), core::MarketSource::Quik, "A", "");
  EXPECT_TRUE(load_price_notes(*f.app));
  EXPECT_FALSE(load_price_notes(*f.app));
  EXPECT_EQ(loads, 1);
  auto m = f.app->handles.market_store->read();
  const auto* st = core::market_store_find(*m, core::MarketSource::Quik, "A");
  EXPECT_TRUE(st->marked_prices.contains(100000));
  EXPECT_EQ(st->price_notes.at(100000), "уровень");
  EXPECT_FALSE(st->price_notes.contains(200000));
  EXPECT_EQ(st->revision, 2u);
  EXPECT_TRUE(logs.contains("price note: A loaded 2 entries"));
}

// A failed load must stay open for another try, yet without filling the log at each tick: two
// failures leave one warning, and the third try succeeds.
TEST(RollFiles, AFailedDrawingsLoadIsTriedAgainAndWarnedOnce) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Chart, "A")})}));
  static int tries = 0;
  tries = 0;
  f.app->roll_hooks.drawings_load = [](App&, uint64_t, const std::string&) -> Result<size_t> {
    // Fails on the first and second call and reports 2 objects on the third. The count goes on
    // past 3 if the step reads again, which the check on tries would show.
    if (++tries < 3) return Error{ErrorKind::Io, "denied"};
    return size_t{2};
  };
  korvid::testing::LogCapture logs;
  EXPECT_FALSE(load_chart_drawings(*f.app));
  EXPECT_FALSE(load_chart_drawings(*f.app));
  EXPECT_TRUE(load_chart_drawings(*f.app));
  EXPECT_FALSE(load_chart_drawings(*f.app));  // loaded: not read again
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(logs.count("chart drawings: load panel 1 A: denied"), 1u);
  EXPECT_TRUE(logs.contains("chart drawings: panel 1 A loaded 2 object(s)"));
}

// Runs three file steps on one App: drawings load by panel and symbol, the journal reloads when
// its fingerprint changes, and a notebook is written once its edits have paused.
TEST(RollFiles, DrawingsPerPanelAndSymbolJournalOnlyOnChangeNotebookAfterASecond) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Chart, "A"), panel(2, PanelKind::Journal)})}));
  static std::vector<std::string> drawn;
  drawn.clear();
  f.app->roll_hooks.drawings_load = [](App&, uint64_t, const std::string& s) -> Result<size_t> {
    drawn.push_back(s);
    return size_t{1};
  };
  EXPECT_TRUE(load_chart_drawings(*f.app));
  EXPECT_FALSE(load_chart_drawings(*f.app));
  f.ws_mut().windows[0].panels.at(1).symbol = "B";
  load_chart_drawings(*f.app);
  f.ws_mut().windows[0].panels.at(1).symbol = "A";
  load_chart_drawings(*f.app);
  // Returning to A reads it again. The step remembers the symbol a panel last loaded, not each
  // symbol it has ever shown.
  EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B", "A"}));

  static int reloads = 0;
  static std::filesystem::path seen_dir;
  reloads = 0;
  // Returns the same fingerprint at each call, so any reload after the first would be a reload
  // without a change. It also notes the folder it was asked about.
  f.app->roll_hooks.journal_fingerprint_of = [](const std::filesystem::path& d) -> Result<JournalFingerprint> {
    seen_dir = d;
    return JournalFingerprint{2, 300, 1700000000, false};
  };
  f.app->roll_hooks.journal_load_into_view = [](App& a, const std::filesystem::path&, const JournalFingerprint& fp) {
    ++reloads;
    a.journal_fingerprint = fp;
    a.journal_fingerprint.valid = true;
    return true;
  };
  EXPECT_TRUE(poll_journal(*f.app));
  f.clock.advance(400ms);
  EXPECT_FALSE(poll_journal(*f.app));  // under 500 ms
  // 400 ms plus 200 ms passes the 500 ms between listings, so the folder is listed a second time.
  // The equal fingerprint then keeps reloads at 1.
  f.clock.advance(200ms);
  EXPECT_FALSE(poll_journal(*f.app));  // listed again, unchanged
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(seen_dir, f.tmp.path() / "base" / "config" / "journal");

  static int writes = 0;
  writes = 0;
  f.app->roll_hooks.notes_write_notebook = [](App& a, uint64_t id) {
    ++writes;
    a.notes_room.pending.erase(id);
  };
  // The stored time is that of the last edit. The first edit is 900 ms old at the first step; the
  // second edit restarts the wait, so 900 ms later nothing is written, and at 1000 ms the save
  // runs.
  f.app->notes_room.pending[4] = f.clock.now();
  f.clock.advance(900ms);
  room_roll_steps(*f.app);
  f.app->notes_room.pending[4] = f.clock.now();  // another edit moves the save later
  f.clock.advance(900ms);
  room_roll_steps(*f.app);
  EXPECT_EQ(writes, 0);
  f.clock.advance(100ms);
  room_roll_steps(*f.app);
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace korvid::ui::app

namespace korvid::ui::app {
namespace {

// The resume may run more than once in a process, but the two upkeep jobs must start just once,
// and a job whose folder is unknown must not start at all.
TEST(ResumeSteps, MaintenanceJobsOncePerProcessAndOnlyWithKnownLocations) {
  static std::vector<std::string> jobs;
  jobs.clear();
  // Stands in for the function that starts a job: it records the job's kind, folder and limit as
  // text and starts no thread.
  auto record = [](kit::UiContext&, history::HistoryPumpState&, history_load::HistoryJob j, history_load::HistorySender) {
    if (auto* s = std::get_if<history_load::JobSweepArchiveCache>(&j)) {
      jobs.push_back("sweep " + s->dir.string() + " " + std::to_string(s->max_part_age_h));
    } else if (auto* p = std::get_if<history_load::JobPrunePrintStore>(&j)) {
      jobs.push_back("prune " + p->dir.string() + " " + std::to_string(p->keep_days));
    }
  };
  testing::Fixture f(testing::workspace_of({testing::window_of({testing::panel(1, model::PanelKind::Dom, "A")})}));
  f.app->history_pump.spawn = record;
  // Gives runtime state to panel 42, which is in no window. The resume has to drop it, as the
  // check after the second call shows.
  panel_runtime_new(f.app->panel_views, 42, f.clock.system_now());  // a panel that is gone
  resume_after_windows(*f.app);
  resume_after_windows(*f.app);
  const std::string base = (f.tmp.path() / "base").string();
  // One sweep and one prune after two resumes. The numbers are the age limit in hours for partial
  // files, 24, and the days of prints to keep, 90.
  EXPECT_EQ(jobs, (std::vector<std::string>{"sweep " + base + "/cache/archive 24", "prune " + base + "/history 90"}));
  EXPECT_FALSE(f.app->panel_views.runtime.count(42));
  EXPECT_TRUE(f.app->subscriptions_ready);

  jobs.clear();
  testing::Fixture bare;
  // Both locations are cleared before the resume, since it reads them when it decides which jobs
  // to start.
  bare.app->history_pump.history_root.reset();
  bare.app->history_pump.archive_scratch_dir.reset();
  bare.app->history_pump.spawn = record;
  resume_after_windows(*bare.app);
  EXPECT_TRUE(jobs.empty());
}

// Threads of this process with the given name.
size_t threads_named(const std::string& name) {
  size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    n += comm == name ? 1 : 0;
  }
  return n;
}

// The App's going stops and joins the history jobs its first resume started on real threads
// (the archive sweep, the print-store prune): none runs on into the exit, however much the
// sweep has before it.
TEST(ResumeAfterWindows, JobsOfTheFirstResumeEndBeforeTheAppGoes) {
  // Whether a job still runs at the exit depends on timing, so the case is repeated. The 300 files
  // give the sweep enough work to be likely still busy when the App goes.
  for (int run = 0; run < 5; ++run) {
    testing::Fixture f;
    // Asserted rather than expected, because both paths are dereferenced below.
    ASSERT_TRUE(f.app->history_pump.archive_scratch_dir && f.app->history_pump.history_root);
    for (int i = 0; i < 300; ++i) {
      korvid::testing::put_file(
          *f.app->history_pump.archive_scratch_dir / "binance_futures" / ("trades-" + std::to_string(i) + ".zip"), "zip");
    }
    std::filesystem::create_directories(*f.app->history_pump.history_root);
    resume_after_windows(*f.app);
    // Destroying the App is the step under test: by the time reset returns, its job threads must
    // have been joined, so the count right after it can be exactly 0.
    f.app.reset();
    ASSERT_EQ(threads_named("chart-history"), 0u) << "run " << run;
  }
}

// Settings files set aside at start are named on screen with their copies: one notice for all
// of them (a layout reset says so), shown once.
TEST(ResumeAfterWindows, FilesSetAsideAtStartAreNamedWithTheirCopies) {
  testing::Fixture f;
  const std::filesystem::path config = f.tmp.path() / "config";
  std::filesystem::create_directories(config);
  {
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the settings are read.
    std::ofstream(config / "app.toml") << "first_run_done = \xff\xfe\n";
    std::ofstream(config / "hotkeys.toml") << "[hotkeys\n";
    std::ofstream(config / "workspace.toml") << "[workspace]\nname = 5\n";
  }
  // The list of protected files is shared by the whole process. It is emptied first, then filled
  // by the read, whose settings are of no interest here; the resume builds the notice from the
  // list.
  settings::clear_protected_files();
  (void)settings::read_settings_files(config);
  // Despite its name, config_dir holds the path of a file inside the folder. The folder is its
  // parent, and the notice shows paths relative to it.
  f.app->config_dir = config / "ui.toml";
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->title, "Повреждённые файлы отложены, взяты значения по умолчанию");
  const std::vector<std::string> want = {
      "app.toml → копия app.toml.broken",
      "hotkeys.toml → копия hotkeys.toml.broken",
      "workspace.toml: раскладка окон сброшена → копия workspace.toml.broken",
      "Папка: " + config.string(),
  };
  EXPECT_EQ(f.app->notice->second, want);
  for (const char* copy : {"app.toml.broken", "hotkeys.toml.broken", "workspace.toml.broken"})
    EXPECT_TRUE(std::filesystem::exists(config / copy)) << copy;
  // Named once: a later resume shows nothing new.
  f.app->notice.reset();
  resume_after_windows(*f.app);
  EXPECT_FALSE(f.app->notice);
  settings::clear_protected_files();
}

// Files read as they stood, their copies kept, say so and stand apart from the files set aside:
// the title of those (damaged, defaults) never stands over a file that was read. A file set
// aside while the notice shows joins above them.
TEST(ResumeAfterWindows, FilesReadAsTheyStoodAreNamedApartFromThoseSetAside) {
  const std::string heading = "Прочитаны как есть, копии сохранены:";
  const std::string layout_line =
      "workspace.toml: раскладка окон неполная, открыта как есть; копия сохранена: workspace.toml.kept";
  const std::string panel_line = "panels/5.toml: файл неполный, прочитан как есть; копия сохранена: panels/5.toml.kept";
  const std::string minimal = "[workspace]\n[[workspace.windows]]\nid = 1\nname = \"main\"\nkind = \"main\"\n"
                              "[[workspace.windows.panels]]\nid = 5\nkind = \"dom\"\nsymbol = \"SBER\"\n";
  struct Row {
    const char* name;
    bool app_damaged;
    std::string title;
    std::vector<std::string> lines;  // before the folder line
  } rows[] = {
      {"only files read", false, "Сохранены копии файлов", {layout_line, panel_line}},
      {"a file set aside as well", true, "Повреждённые файлы отложены, взяты значения по умолчанию",
       {"app.toml → копия app.toml.broken", heading, layout_line, panel_line}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::Fixture f;
    const std::filesystem::path config = f.tmp.path() / "config";
    settings::Settings s = settings::settings_default();
    settings::WindowSettings w;
    w.id = 1;
    settings::PanelSettings dom;
    dom.id = 5;
    dom.kind = settings::StoredPanelKind::Dom;
    dom.symbol = "SBER";
    dom.dom_settings = settings::DomPanelSettings{};
    w.panels = {dom};
    w.content = settings::DockNodeSettings{settings::DockLeaf{5}};
    s.workspace.windows = {w};
    ASSERT_TRUE(settings::write_settings_files(config, s).ok());
    std::string panel_file = korvid::testing::slurp(config / "panels" / "5.toml");
    // Everything but the final line feed remains, so the contents still parse. The missing line
    // end alone marks the file as possibly cut short.
    panel_file.pop_back();  // the last line feed
    korvid::testing::put_file(config / "panels" / "5.toml", panel_file);
    korvid::testing::put_file(config / "workspace.toml", minimal);
    if (r.app_damaged) korvid::testing::put_file(config / "app.toml", "first_run_done = \xff\n");
    settings::clear_protected_files();
    (void)settings::read_settings_files(config);
    f.app->config_dir = config / "ui.toml";
    resume_after_windows(*f.app);
    ASSERT_TRUE(f.app->notice);
    EXPECT_EQ(f.app->notice->title, r.title);
    std::vector<std::string> want = r.lines;
    want.push_back("Папка: " + config.string());
    EXPECT_EQ(f.app->notice->second, want);
    // The copies must hold the exact bytes found on disk, not the settings written out again after
    // reading.
    EXPECT_EQ(korvid::testing::slurp(config / "panels" / "5.toml.kept"), panel_file);
    EXPECT_EQ(korvid::testing::slurp(config / "workspace.toml.kept"), minimal);
    EXPECT_FALSE(std::filesystem::exists(config / "workspace.toml.broken"));

    // A store sets a file aside while the notice shows: it joins above the files read.
    const std::filesystem::path drawings = config / "drawings" / "1-BTCUSDT.toml";
    // Adds a record to the shared list without any drawings file on disk, as a store would after
    // setting one aside. The next roll picks it up.
    settings::note_set_aside(drawings, drawings.string() + ".broken");
    roll(*f.app, WakeKind::Tick);
    EXPECT_EQ(f.app->notice->title, "Повреждённые файлы отложены, взяты значения по умолчанию");
    // Starts again from the row's own lines, without the folder line, which must stay last. In the
    // first row the heading goes in front and the new line before it: drawings, heading, layout,
    // panel. In the second row the heading is already there, so the new line goes to index 1,
    // after app.toml.
    want = r.lines;
    if (!r.app_damaged) want.insert(want.begin(), heading);
    want.insert(want.begin() + (r.app_damaged ? 1 : 0),
                "drawings/1-BTCUSDT.toml → копия drawings/1-BTCUSDT.toml.broken");
    want.push_back("Папка: " + config.string());
    EXPECT_EQ(f.app->notice->second, want);
    settings::clear_protected_files();
  }
}

// Text of earlier runs kept in side files is named at start with its folder: notes and journal
// lines in their own folders and in the data folder, each at the first start that finds it.
TEST(ResumeAfterWindows, SideFilesOfEarlierRunsAreNamedOnce) {
  testing::Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)})}));
  settings::clear_protected_files();
  const std::filesystem::path config = f.app->config_dir.parent_path();
  const std::filesystem::path data = common::data_dir_of(f.app->config_dir);
  const std::filesystem::path notes_side = config / "notes" / "panel-3.notebook.toml.unsaved-1700000000";
  const std::filesystem::path data_side = data / "panel-4.notebook.toml.unsaved-1700000001";
  const std::filesystem::path journal_side = config / "journal" / "journal-unsaved-1700000002.tsv";
  for (const auto& p : {notes_side, data_side, journal_side}) korvid::testing::put_file(p, "text");
  // Names that come close but must be left out: a suffix that isn't a number, the notebook itself,
  // a normal journal day file, and a side file name with no number at all.
  for (const auto& p : {config / "notes" / "panel-3.notebook.toml.unsaved-x", config / "notes" / "panel-3.notebook.toml",
                        config / "journal" / "trade-1-demo-2025-03-05.tsv", data / "journal-unsaved-.tsv"})
    korvid::testing::put_file(p, "other");
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->title, "Несохранённый текст сохранён отдельно");
  // Files below the config folder are shown relative to it and come first; the one in the data
  // folder lies outside and is shown with its full path.
  EXPECT_EQ(f.app->notice->second,
            (std::vector<std::string>{"Несохранённый текст заметок: notes/panel-3.notebook.toml.unsaved-1700000000",
                                      "Несохранённые строки журнала: journal/journal-unsaved-1700000002.tsv",
                                      "Несохранённый текст заметок: " + data_side.string(),
                                      "Папка: " + config.string()}));
  // Killed before a frame drew it: the next start names them again.
  const std::vector<std::string> named = f.app->notice->second;
  f.app->notice.reset();
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->second, named);
  // A child window's frame does not draw the notice: the next start names them again.
  f.app->frame_text = render::text_measure_context_new();
  FrameInput in;
  in.width = 800;
  in.height = 600;
  build_window_frame(*f.app, 1, in);
  f.app->notice.reset();
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->second, named);
  // Drawn by the main window's frame: the next start names none of them again; a side file new
  // since is named alone, and only once it was drawn.
  in.is_main = true;
  build_window_frame(*f.app, 1, in);
  f.app->notice.reset();
  resume_after_windows(*f.app);
  EXPECT_FALSE(f.app->notice);
  // The new name no longer has the form of a side file. The other two old files stay where they
  // are, so the notice naming just the later one shows that drawn files are remembered one by one.
  std::filesystem::rename(notes_side, data / "kept.txt");
  const std::filesystem::path later = config / "notes" / "panel-5.notebook.toml.unsaved-1700000009";
  korvid::testing::put_file(later, "text");
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->second,
            (std::vector<std::string>{"Несохранённый текст заметок: notes/panel-5.notebook.toml.unsaved-1700000009",
                                      "Папка: " + config.string()}));
}

// The status bar names each store whose writes fail, while they fail: the settings files (a
// failed save) and the trade journal (a day file that cannot be opened).
TEST(StorageStatus, NamesTheStoresThatCannotWrite) {
  testing::Fixture f;
  EXPECT_EQ(storage_failure_text(*f.app), "");
  // Replaces the writer of the settings files with one that fails like a full disk. The failed
  // save shows in the status text and also in the list of unsaved work.
  f.app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status {
    return Error(ErrorKind::Io, "write: No space left on device");
  };
  EXPECT_FALSE(save_workspace(*f.app));
  EXPECT_EQ(storage_failure_text(*f.app), "Настройки не сохраняются");
  EXPECT_EQ(unsaved_work(*f.app), std::vector<std::string>{"настройки"});
  f.app->settings_writer = testing::Fixture::count_save;
  EXPECT_TRUE(save_workspace(*f.app));
  EXPECT_EQ(storage_failure_text(*f.app), "");

  const std::filesystem::path journal = panels::journal::journal_dir(f.app->config_dir);
  std::filesystem::create_directories(journal.parent_path());
  // A plain file at the folder's path keeps the folder from being created and thus the day file
  // from being opened. This fails for any user, unlike a folder with write permission removed,
  // which root could still write to.
  std::ofstream(journal) << "x";  // a file where the journal folder goes
  auto& j = *f.app->trading_ui.state->journal;
  const uint64_t now = 1741132800;
  j.select("demo", 1, now);
  EXPECT_FALSE(j.write(core::trading::JournalFill{now, 1, "demo", "BTCUSDT", 7, core::trading::OrderSide::Buy, 1, 100, 0}));
  EXPECT_EQ(storage_failure_text(*f.app), "Журнал сделок не записывается");
  // The blocking file has to go before the next select, which comes twice the retry interval later
  // and can then open the day file and clear the failure.
  std::filesystem::remove(journal);
  j.select("demo", 1, now + 2 * core::trading::kJournalRetrySeconds);
  EXPECT_EQ(storage_failure_text(*f.app), "");
}

// The journal's lines held while its folder cannot be written reach a side file when SIGTERM
// ends the run: in the data folder, the journal's folder taking nothing; the log names it.
TEST(StorageStatus, HeldJournalLinesAreInASideFileAfterExit) {
  testing::Fixture f;
  const std::filesystem::path journal = panels::journal::journal_dir(f.app->config_dir);
  std::filesystem::create_directories(journal.parent_path());
  std::ofstream(journal) << "x";  // a file where the journal folder goes
  auto& j = *f.app->trading_ui.state->journal;
  // Taken from the fixture's clock, which stands still unless advanced, so the side file's name
  // can be worked out again from the same second after the exit.
  const uint64_t now = unix_seconds(f.clock.system_now());
  const core::trading::JournalFill fill{now, 1, "demo", "BTCUSDT", 7, core::trading::OrderSide::Buy, 1, 100, 0};
  j.select("demo", 1, now);
  EXPECT_FALSE(j.write(fill));
  // Capturing starts after the failed write, so the lines found come from the exit and not from
  // the first failure.
  korvid::testing::LogCapture logs;
  // SDL by default turns SIGTERM into an SDL_QUIT event, so handing this event to the App takes
  // the same path as the signal.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  handle_event(*f.app, quit, 0);
  ASSERT_TRUE(f.app->exit_requested);
  const std::filesystem::path side = f.tmp.path() / "base" / core::trading::journal_side_file_name(now);
  std::ifstream in(side);
  std::stringstream text;
  text << in.rdbuf();
  // The side file is complete in itself: the journal's header line and then the held record, each
  // with a line feed.
  EXPECT_EQ(text.str(), core::trading::journal_header_line() + "\n" + core::trading::journal_record_text(fill) + "\n");
  EXPECT_TRUE(logs.contains("trade journal: 1 lines never written (")) << "the log does not name the side file";
  EXPECT_TRUE(logs.contains("kept in " + side.string()));
  // Once its lines are in the side file the journal holds nothing unwritten, so it no longer
  // counts as failing.
  EXPECT_FALSE(j.failing());
}

// Files of the other stores join the notice: a notebook of a notes panel in a background tab,
// set aside as the App starts, and a chart's drawings, set aside when a later tick loads them
// while the notice shows.
TEST(ResumeAfterWindows, NotebooksAtStartAndDrawingsLaterJoinTheNotice) {
  auto main = window_of({panel(1, model::PanelKind::Chart, "BTCUSDT"), panel(2, model::PanelKind::Notes)});
  // Index 0 makes the chart the visible tab and leaves the notes panel behind it. Its notebook is
  // therefore found damaged without the panel having been drawn.
  main.dock = model::DockNode::tabs({1, 2}, 0);
  model::window_snapshot_dock(main);
  testing::Fixture f(workspace_of({main}));
  settings::clear_protected_files();
  const std::filesystem::path config = f.app->config_dir.parent_path();
  // The header lacks its second closing bracket, so the text isn't valid TOML and can't be read
  // even in part.
  const std::string notebook = "version = 1\n[[pages]\nname = \"План\"\n";
  korvid::testing::put_file(config / "notes" / "panel-2.notebook.toml", notebook);
  // Has to run before the resume: the load sets the notebook aside and records it, and the resume
  // then builds the notice from what is recorded.
  panels::notes::notes_startup_load(*f.app, f.app->notes_room);  // as the App's start does
  resume_after_windows(*f.app);
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->title, "Повреждённые файлы отложены, взяты значения по умолчанию");
  const std::string notebook_line =
      "notes/panel-2.notebook.toml → копия notes/panel-2.notebook.toml.broken";
  EXPECT_EQ(f.app->notice->second, (std::vector<std::string>{notebook_line, "Папка: " + config.string()}));
  EXPECT_EQ(korvid::testing::slurp(config / "notes" / "panel-2.notebook.toml.broken"), notebook);

  auto drawings = panels::chart::chart_drawings_path(f.app->config_dir, 1, "BTCUSDT");
  ASSERT_TRUE(drawings);
  // The file is put in place after the resume, so the roll that follows is the first step to find
  // it. Its version is a string where the notebook format above uses a number.
  korvid::testing::put_file(*drawings, "version = \"one\"\n");
  roll(*f.app, WakeKind::Tick);
  // The expected line is built from the path the drawings code returned, so the test doesn't
  // depend on how a symbol becomes a file name.
  const std::string drawings_line = std::filesystem::relative(*drawings, config).string() + " → копия " +
                                    std::filesystem::relative(*drawings, config).string() + ".broken";
  EXPECT_EQ(f.app->notice->second,
            (std::vector<std::string>{notebook_line, drawings_line, "Папка: " + config.string()}));
  // Named once: the next tick adds nothing.
  roll(*f.app, WakeKind::Tick);
  // Notebook, drawings and folder make 3 lines; a record used twice would make it 4.
  EXPECT_EQ(f.app->notice->second.size(), 3u);
  settings::clear_protected_files();
}

}  // namespace
}  // namespace korvid::ui::app
