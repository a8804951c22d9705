/*
 * Checks the status bar from the bottom up: chips built from plain settings and statuses, chips
 * read from a running app, their layout in the window, and what a click on them does. The
 * app-level tests write to the connection table or market store in the fixture's handles, then ask
 * for the chips again, so each expectation reads the state just written. Notices need one more
 * step: they are looked for after roll() has run on the changed table. The last test covers
 * closing the popup menu.
 */
#include "korvid/ui/app/frame/status_bar.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/ui/app/roll/roll.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Starts from the default settings, so a test gets the default market, address and demo flags
// unless it sets them on the returned value.
settings::ConnectionSettings conn(uint64_t id, settings::ConnectionKind kind, std::string name) {
  settings::ConnectionSettings c = settings::connection_settings_default();
  c.id = id;
  c.kind = kind;
  c.name = std::move(name);
  return c;
}

TEST(StatusChips, LabelsDetailsAndStates) {
  // A name of blanks only counts as no name: the chip falls back to "QUIK", as the empty demo name
  // below falls back to "Демо".
  auto quik = conn(1, settings::ConnectionKind::Quik, "  ");
  auto main = conn(2, settings::ConnectionKind::Binance, "Main");
  auto demo = conn(3, settings::ConnectionKind::Demo, "");
  demo.demo_on = true;
  demo.demo_balance = 100000;
  auto failed = conn(4, settings::ConnectionKind::Binance, "Spot");
  failed.market = settings::ConnectionMarket::Spot;
  auto live = conn(5, settings::ConnectionKind::Binance, "Fut");
  auto off_demo = conn(6, settings::ConnectionKind::Demo, "Play");
  // Keyed by connection id, not by position. Ids 1, 3 and 6 are left out on purpose: without a
  // status QUIK and the switched-off demo show Off, while the demo that is on still shows Demo.
  std::map<uint64_t, adapters::ConnectionStatus> status = {{2, adapters::StatusConnected{"x"}},
                                                           {4, adapters::StatusFailed{"x", "boom"}},
                                                           {5, adapters::StatusConnected{"y"}}};
  // Only Binance spot data is live: the futures connections wait for their own data.
  auto chips = status_chips_build({quik, main, demo, failed, live, off_demo}, status, {2}, std::nullopt);
  ASSERT_EQ(chips.size(), 6u);
  // The two numbers are the position in the list, from 0, and the connection id.
  EXPECT_EQ(chips[0], (StatusChip{"QUIK", "127.0.0.1:9001", 0, 1, ChipState::Off}));
  EXPECT_EQ(chips[1], (StatusChip{"Main", "Фьючерсы USDT-M", 1, 2, ChipState::Waiting}));
  EXPECT_EQ(chips[2], (StatusChip{"Демо", "100 000 USD", 2, 3, ChipState::Demo}));
  // The failed status wins even though spot data is in the live set.
  EXPECT_EQ(chips[3].state, ChipState::Error);
  EXPECT_EQ(chips[3].detail, "Спот");
  EXPECT_EQ(chips[4].state, ChipState::Waiting);
  EXPECT_EQ(chips[5].state, ChipState::Off);

  // The third argument names data sources, not connection ids: connection 2 stayed Waiting with 2
  // in the set, and connection 5 turns Live with 1 in it.
  auto live_chips = status_chips_build({live}, status, {1}, std::nullopt);
  EXPECT_EQ(live_chips[0].state, ChipState::Live);

  // The pause goes into the label as seconds, and the QUIK chip built in the same call keeps its
  // plain label.
  auto paused = status_chips_build({failed, quik}, status, {}, 7);
  EXPECT_EQ(paused[0].label, "Spot · пауза 7 с");
  EXPECT_EQ(paused[1].label, "QUIK");
}

// A running Binance connection shows "данные идут" only once its live books are in sync; while
// one of them waits for a snapshot (at the start, after a gap or a reconnect) it shows
// "ожидание данных".
TEST(StatusChips, WaitingUntilEveryBookOfTheSourceIsInSync) {
  settings::Settings s = settings::settings_default();
  s.connection.items = {conn(5, settings::ConnectionKind::Binance, "Fut")};
  Fixture f({}, s);
  f.app->handles.connection_status->begin(5, 1);
  connection_status_set(*f.app->handles.connection_status, 5, 1, adapters::StatusConnected{"y"});
  const auto F = core::MarketSource::BinanceFutures;
  // The write handle lives only inside the lambda, so it is gone before state() makes the app read
  // the store.
  auto set = [&](const std::string& sym, bool live, std::optional<uint64_t> snapshot, bool gap) {
    auto w = f.app->handles.market_store->write();
    auto& m = core::market_store_entry(*w, F, sym, "");
    m.live = live;
    m.snapshot_update_id = snapshot;
    m.book_gap = gap;
  };
  auto state = [&] { return status_bar_chips(*f.app).at(0).state; };
  set("BTCUSDT", true, std::nullopt, false);  // streaming, first snapshot not loaded yet
  EXPECT_EQ(state(), ChipState::Waiting);
  set("BTCUSDT", true, 10, false);
  EXPECT_EQ(state(), ChipState::Live);
  set("ETHUSDT", true, 20, true);  // a second book in gap
  // BTCUSDT is still in sync here, so a single book in gap is enough to take the whole connection
  // back to Waiting.
  EXPECT_EQ(state(), ChipState::Waiting);
  set("ETHUSDT", true, 30, false);
  EXPECT_EQ(state(), ChipState::Live);
  // A QUIK market has no full book to wait for.
  {
    auto w = f.app->handles.market_store->write();
    core::market_store_entry(*w, core::MarketSource::Quik, "SiH5", "").live = true;
  }
  EXPECT_EQ(state(), ChipState::Live);
}

// A QUIK server whose places greeted bridges hold says so on its chip while it does, and in
// one notice each time it begins to refuse a bridge.
TEST(StatusChips, BridgeRefusedForPlacesTakenOnTheChipAndInOneNotice) {
  settings::Settings s = settings::settings_default();
  // The Binance connection is the control: its label must not change when the QUIK one is refused.
  s.connection.items = {conn(1, settings::ConnectionKind::Quik, "Мой QUIK"),
                        conn(2, settings::ConnectionKind::Binance, "Fut")};
  Fixture f({}, s);
  auto& table = *f.app->handles.connection_status;
  table.begin(1, 1);
  table.begin(2, 1);
  connection_status_set(table, 1, 1, adapters::StatusConnected{"127.0.0.1:9001"});
  connection_status_set(table, 2, 1, adapters::StatusConnected{"x"});
  roll(*f.app, WakeKind::Tick);
  EXPECT_FALSE(f.app->notice);

  // Only the added true differs from the status before. The connection still counts as connected,
  // yet its chip drops to Waiting.
  connection_status_set(table, 1, 1, adapters::StatusConnected{"127.0.0.1:9001", true});
  roll(*f.app, WakeKind::Tick);
  auto chips = status_bar_chips(*f.app);
  EXPECT_EQ(chips.at(0).label, "Мой QUIK · мост отклонён: места заняты");
  EXPECT_EQ(chips.at(0).state, ChipState::Waiting);
  EXPECT_EQ(chips.at(1).label, "Fut");
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->title, "QUIK: мост не подключён — все места заняты");
  ASSERT_FALSE(f.app->notice->second.empty());
  EXPECT_EQ(f.app->notice->second[0],
            "Мой QUIK: мост отклонён, все места сервера держат другие подключения к 127.0.0.1:9001.");

  // Told once while it lasts; again when it comes back after a bridge got in.
  f.app->notice.reset();
  roll(*f.app, WakeKind::Tick);
  EXPECT_FALSE(f.app->notice);
  // The roll after this sees the flag down, so the next true is a new refusal and earns a new
  // notice.
  connection_status_set(table, 1, 1, adapters::StatusConnected{"127.0.0.1:9001"});
  roll(*f.app, WakeKind::Tick);
  EXPECT_EQ(status_bar_chips(*f.app).at(0).label, "Мой QUIK");
  EXPECT_FALSE(f.app->notice);
  connection_status_set(table, 1, 1, adapters::StatusConnected{"127.0.0.1:9001", true});
  roll(*f.app, WakeKind::Tick);
  EXPECT_TRUE(f.app->notice);
}

TEST(StatusBarLayout, ChipsStopAtTheFirstThatDoesNotFit) {
  std::vector<StatusChip> chips(4);
  for (size_t i = 0; i < chips.size(); ++i) chips[i].index = i;
  chips[0].label = "a";
  chips[1].label = "b";
  chips[2].label = "c";
  chips[3].label = "d";
  // A slot is the text width plus 25, with 4 between slots: "a" takes 8 to 308, "b" 312 to 612.
  // "c" would need 616 to 816, past the 800 left of 1000 after the 200. "d" would fit at 616 to
  // 642, but layout has already stopped.
  auto widths = [](const std::string& t) { return t == "c" ? 175.0f : t == "d" ? 1.0f : 275.0f; };
  auto slots = status_bar_layout_in(1000, 900, 200, chips, widths);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0], (ChipSlot{8, 876, 300, 24, 0}));
  EXPECT_EQ(slots[1], (ChipSlot{312, 876, 300, 24, 1}));

  // The bar is normally 24 high, which would put its top at 40 - 24 = 16. The top never rises
  // above 28, so the slot shrinks to 12.
  auto low = status_bar_layout_in(400, 40, 0, {chips[3]}, widths);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0].y, 28);
  EXPECT_EQ(low[0].h, 12);
  EXPECT_EQ(status_bar_top(10), 28);
}

TEST(StatusBarClick, OpensConnectionsAndOnADoubleClickTheChipsSettings) {
  settings::Settings s = settings::settings_default();
  s.connection.items = {conn(1, settings::ConnectionKind::Quik, "Q")};
  Fixture f({}, s);
  f.clock.set_system(SystemTime{} + 1000s);
  // Must exist before the first click, since the log lines checked at the end come from these
  // clicks.
  korvid::testing::LogCapture logs;
  // Without a measuring layer "Q" measures 13 x 0.62: the chip spans 8 .. 41.
  EXPECT_FALSE(status_bar_click(*f.app, *f.app, 1000, 800, 10, 770));
  // The bar starts at 800 - 24 = 776, so y 790 hits it and the 770 above did not. A single click
  // opens the connections list only.
  EXPECT_TRUE(status_bar_click(*f.app, *f.app, 1000, 800, 10, 790));
  EXPECT_TRUE(f.app->connections_room.open_panel);
  EXPECT_FALSE(f.app->connection_settings_room.open_panel);
  f.clock.advance(399ms);
  EXPECT_TRUE(status_bar_click(*f.app, *f.app, 1000, 800, 10, 790));
  EXPECT_TRUE(f.app->connection_settings_room.open_panel);
  // Cleared so that the next check sees only what the next click opens.
  f.app->connection_settings_room.open_panel.reset();
  // 399 ms after the previous click made a double click; at exactly 400 ms it is a single one
  // again.
  f.clock.advance(400ms);
  EXPECT_TRUE(status_bar_click(*f.app, *f.app, 1000, 800, 10, 790));
  EXPECT_FALSE(f.app->connection_settings_room.open_panel);
  f.clock.advance(1s);
  // Beyond the last chip the bar still takes the click and logs it as an empty place.
  EXPECT_TRUE(status_bar_click(*f.app, *f.app, 1000, 800, 900, 790));
  EXPECT_TRUE(logs.contains("status bar: click по «Q (отключено)» (double=false)"));
  EXPECT_TRUE(logs.contains("status bar: click по «Q (отключено)» (double=true)"));
  EXPECT_TRUE(logs.contains("status bar: click по «пустое место» (double=false)"));
}

// The result tells the caller whether a menu was there to close; with none open the call returns
// false.
TEST(HeaderMenu, CloseSaysWhetherOneWasOpen) {
  Fixture f;
  EXPECT_FALSE(header_menu_close(*f.app));
  f.app->popup_menu = MenuPopup{1, {dock::menu_label_row(dock::MenuRowKind::Action, "Window")}};
  EXPECT_TRUE(header_menu_close(*f.app));
  EXPECT_FALSE(f.app->popup_menu);
}

}  // namespace
}  // namespace korvid::ui::app
