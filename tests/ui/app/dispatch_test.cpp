// Subscriptions, the roll, the close paths and the frame's pure pieces.
#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/windows/window_close.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;

std::string describe(const adapters::AdapterCommandMessage& m) {
  return adapters::debug_text(m.target) + " " + adapters::debug_text(m.command);
}

// Keeps the order of the messages, so a comparison against a literal list also checks which
// command was sent first.
std::vector<std::string> describe(const std::vector<adapters::AdapterCommandMessage>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(describe(m));
  return out;
}

// Six panels give two keys. Panel 1 has no account and yields {nullopt, "A"}; panel 2 is bound to
// the Binance connection 3 and yields {3, "A"}. Panel 3 sits on a demo connection and panel 4
// names connection 9, which the settings don't hold, and neither adds a key of its own. The panels
// without a symbol add nothing.
TEST(Subscriptions, FirstRunAdoptsThenDifferencesAreSentUnsubscribesFirst) {
  settings::Settings s = settings::settings_default();
  auto binance = settings::connection_settings_default();
  binance.id = 3;
  binance.kind = settings::ConnectionKind::Binance;
  auto demo = settings::connection_settings_default();
  demo.id = 4;
  demo.kind = settings::ConnectionKind::Demo;
  s.connection.items = {binance, demo};
  auto bound = panel(2, PanelKind::Tape, "A");
  bound.account = settings::AccountRef{3, 1};
  auto on_demo = panel(3, PanelKind::Chart, "A");
  on_demo.account = settings::AccountRef{4, 1};
  auto deleted = panel(4, PanelKind::Heatmap, "A");
  deleted.account = settings::AccountRef{9, 1};
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), bound, on_demo, deleted,
                                     panel(5, PanelKind::Dom, ""), panel(6, PanelKind::Clock)})}),
            s);
  // With nothing recorded yet, the wanted keys go straight into subscribed_keys and no command is
  // sent. Later calls send the difference from this list.
  sync_subscriptions(*f.app, *f.app);
  EXPECT_TRUE(f.sent().empty());
  ASSERT_EQ(f.app->subscribed_keys.size(), 2u);
  EXPECT_EQ(f.app->subscribed_keys[0], (SubscriptionKey{std::nullopt, "A"}));
  EXPECT_EQ(f.app->subscribed_keys[1], (SubscriptionKey{3, "A"}));

  korvid::testing::LogCapture logs;
  sync_subscriptions(*f.app, *f.app);  // no change: nothing sent, nothing logged
  EXPECT_TRUE(f.sent().empty());
  EXPECT_FALSE(logs.contains("subscriptions:"));

  {
    // The inner scope ends the write guard's life before sync_subscriptions has to read the same
    // workspace.
    auto ws = f.app->handles.workspace->write();
    // Panel 2 keeps "A" through connection 3, so {3, "A"} stays as it is and the difference is
    // confined to the key without a connection: "A" goes, "B" comes.
    for (auto& [id, p] : ws->windows[0].panels) {
      if (id != 2 && !p.symbol.empty()) p.symbol = "B";
    }
  }
  sync_subscriptions(*f.app, *f.app);
  EXPECT_EQ(describe(f.sent()),
            (std::vector<std::string>{"Any Unsubscribe { symbol: \"A\" }", "Any Subscribe { symbol: \"B\" }"}));
  // The two asked for are {nullopt, "B"} and the unchanged {3, "A"}; +1 and -1 count just the
  // changes.
  EXPECT_TRUE(logs.contains("subscriptions: +1 -1 (2 asked for)"));
}

// A key is dropped or added in subscribed_keys only once its command has been accepted. After a
// failed send the list still tells what is really subscribed, so the next tick computes the same
// difference again and no separate retry queue is needed.
TEST(Subscriptions, FailedSendsAreRetriedByTheNextTick) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  // This call adopts "A" without sending, which leaves the command channel empty: the 16 messages
  // below fit exactly, and the next send finds no room.
  sync_subscriptions(*f.app, *f.app);
  // Fill the channel so the next Subscribe cannot go.
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(f.commands.first.try_send({adapters::CommandTarget::any(), adapters::BridgeRefreshAccounts{}}));
  f.ws_mut().windows[0].panels.at(1).symbol = "B";
  korvid::testing::LogCapture logs;
  sync_subscriptions(*f.app, *f.app);
  EXPECT_TRUE(logs.contains("subscriptions: Unsubscribe(A) failed: no available capacity"));
  EXPECT_TRUE(logs.contains("subscriptions: Subscribe(B) failed: no available capacity"));
  EXPECT_EQ(f.app->subscribed_keys, (std::vector<SubscriptionKey>{{std::nullopt, "A"}}));
  f.sent();  // the adapters take their queue

  // The retry comes from the tick itself: nothing in the workspace changed since the failed
  // attempt, yet both commands go out, again with the Unsubscribe first.
  roll(*f.app, WakeKind::Tick);
  EXPECT_EQ(describe(f.sent()),
            (std::vector<std::string>{"Any Unsubscribe { symbol: \"A\" }", "Any Subscribe { symbol: \"B\" }"}));
  EXPECT_EQ(f.app->subscribed_keys, (std::vector<SubscriptionKey>{{std::nullopt, "B"}}));
  // The recorded key now equals the wanted one, so a further tick has nothing to send.
  roll(*f.app, WakeKind::Tick);
  EXPECT_TRUE(f.sent().empty());
}

TEST(Subscriptions, APoisonedWorkspaceKeepsWhatIsSubscribed) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  sync_subscriptions(*f.app, *f.app);
  // The exception unwinds through the live write guard, and that is what poisons the lock. The
  // guard has to be a named local: a temporary would be gone before the throw.
  try {
    auto w = f.app->handles.workspace->write();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  korvid::testing::LogCapture logs;
  // A workspace that can't be read must not pass for an empty one, as that would unsubscribe "A".
  // The sync logs the lock and leaves the keys alone.
  sync_subscriptions(*f.app, *f.app);
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(f.app->subscribed_keys.size(), 1u);
  EXPECT_TRUE(logs.contains("workspace lock poisoned"));
}

// ---- Roll ----

template <size_t I>
bool record(App&) {
  trail().push_back(std::string(default_roll_steps()[I].name));
  return I == 4;  // the timers step says something visible changed
}

// Builds a table with the names and length of the default one, but with record<I> in slot I. The
// index is a template argument, so each function knows its own slot without captured state.
template <size_t... I>
RollTable recording(std::index_sequence<I...>) {
  return RollTable{RollStep{default_roll_steps()[I].name, record<I>}...};
}

// A Data wake refreshes the clock and asks for a redraw without running a step. A Tick runs the
// whole table in order, and here its redraw comes from step 4 returning true.
TEST(Roll, TickRunsTheStepsInOrderAndDataOnlyRedraws) {
  Fixture f;
  render::OsWindow w;
  window_registry_insert(f.app->windows, 7, 1, std::move(w));
  f.app->roll_steps = recording(std::make_index_sequence<kRollSteps>{});
  // The trail is shared by the recording functions and outlives a single roll, so it is emptied
  // before the names are compared.
  trail().clear();
  f.clock.set_system(SystemTime{} + std::chrono::seconds(1700000000));

  roll(*f.app, WakeKind::Data);
  EXPECT_TRUE(trail().empty());
  EXPECT_EQ(f.app->redraw_requests.count(7), 1u);
  EXPECT_EQ(f.app->now_unix_secs, 1700000000u);

  // Drops the request left by the Data wake; otherwise the count after the Tick would prove
  // nothing.
  f.app->redraw_requests.clear();
  roll(*f.app, WakeKind::Tick);
  const std::vector<std::string> order = {
      "refresh_col_buckets",       "apply_contract_multipliers", "drain_quik_exec_reports", "sample_book_rings",
      "tick_timers_and_clocks",    "refresh_instrument_picker",  "refresh_connection_accounts",
      "apply_contract_expiry",     "room_roll_steps",            "load_price_notes",        "load_chart_drawings",
      "history_pump",              "apply_ring_depth",           "trading_pump",            "poll_journal",
      "update_mode_indicator",     "apply_expired_recenter"};
  EXPECT_EQ(trail(), order);
  EXPECT_EQ(f.app->redraw_requests.count(7), 1u);

  // Five seconds before the epoch must read as 0, not as a negative time wrapped into a huge
  // unsigned number.
  f.clock.set_system(SystemTime{} - std::chrono::seconds(5));
  roll(*f.app, WakeKind::Data);
  EXPECT_EQ(f.app->now_unix_secs, 0u);
}

TEST(Roll, AQuietTickAsksForNoRedrawButAChangedChipDoes) {
  Fixture f;
  window_registry_insert(f.app->windows, 7, 1, render::OsWindow{});
  roll(*f.app, WakeKind::Tick);  // learns the chips
  f.app->redraw_requests.clear();
  roll(*f.app, WakeKind::Tick);
  EXPECT_TRUE(f.app->redraw_requests.empty());
  uint64_t id = f.app->handles.settings->read()->connection.items[0].id;
  f.app->handles.connection_status->begin(id, 1);
  f.app->handles.connection_status->set(id, 1, adapters::StatusFailed{"QUIK", "refused"});
  // The tick compares the chips with last_chips from the tick before. The failed status turns the
  // first chip to Error, and this difference alone asks for the redraw.
  roll(*f.app, WakeKind::Tick);
  EXPECT_EQ(f.app->redraw_requests.count(7), 1u);
  EXPECT_EQ(f.app->last_chips.at(0).state, ChipState::Error);
}

// ---- Close requests ----

TEST(WindowClose, MainWindowSavesOnceAndEndsTheLoopEvenWhenTheSaveFails) {
  Fixture f(
      workspace_of({window_of({panel(1, PanelKind::Dom, "A")}), window_of({panel(2, PanelKind::Tape, "A")}, true)}));
  window_registry_insert(f.app->windows, 10, 1, render::OsWindow{});
  window_registry_insert(f.app->windows, 20, 2, render::OsWindow{});
  // The window is taken out of the registry first and handed to the close path, which still finds
  // the workspace window behind id 10 and drops that link itself by the end.
  window_close_request(*f.app, 10, window_registry_take(f.app->windows, 10));
  EXPECT_TRUE(f.app->exit_requested);
  EXPECT_EQ(Fixture::saves(), 1);
  EXPECT_EQ(f.app->handles.workspace->read()->windows.size(), 2u);  // the main window stays listed
  EXPECT_FALSE(window_registry_workspace_id(f.app->windows, 10));

  Fixture g(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  g.app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status {
    return Error(ErrorKind::Io, "read-only");
  };
  korvid::testing::LogCapture logs;
  // A failed save is logged but doesn't hold the exit back, so a read-only settings file can't
  // keep the program open.
  main_window_close(*g.app);
  EXPECT_TRUE(g.app->exit_requested);
  EXPECT_TRUE(logs.contains("save_workspace before exit: read-only"));
}

TEST(WindowClose, ChildWindowLeavesWithItsOwnDialogsOnly) {
  auto picker_window = window_of({panel(5, PanelKind::InstrumentPicker)}, true);
  auto other_picker = window_of({panel(6, PanelKind::InstrumentPicker)}, true);
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")}), picker_window, other_picker}));
  window_registry_insert(f.app->windows, 10, 1, render::OsWindow{});
  window_registry_insert(f.app->windows, 20, 2, render::OsWindow{});
  window_registry_insert(f.app->windows, 30, 3, render::OsWindow{});
  // Index 2 is window 3. Closing window 2 moves it to index 1, and active has to follow it there.
  f.ws_mut().active = 2;
  f.app->instrument_picker_room.open_panel = 6;  // shown in window 3
  // Panel 5 lives in window 2, so this focus is cleared with that window, while the picker on
  // panel 6 stays open until window 3 closes.
  f.app->notes_room.focus_panel = 5;
  window_close_request(*f.app, 20, window_registry_take(f.app->windows, 20));
  EXPECT_FALSE(f.app->exit_requested);
  EXPECT_EQ(Fixture::saves(), 1);
  {
    auto ws = f.app->handles.workspace->read();
    ASSERT_EQ(ws->windows.size(), 2u);
    EXPECT_EQ(ws->active, 1u);
  }
  EXPECT_TRUE(f.app->instrument_picker_room.open_panel);
  EXPECT_FALSE(f.app->notes_room.focus_panel);
  EXPECT_FALSE(window_registry_workspace_id(f.app->windows, 20));

  window_close_request(*f.app, 30, window_registry_take(f.app->windows, 30));
  EXPECT_FALSE(f.app->instrument_picker_room.open_panel);
}

TEST(WindowClose, LastChildEndsTheLoopAndAnUnlinkedWindowOnlyCloses) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Tape, "A")}, true)}));
  window_registry_insert(f.app->windows, 10, 1, render::OsWindow{});
  // Put into os_windows directly, without window_registry_insert, so id 99 has no workspace
  // window. Closing it neither saves nor ends the loop.
  f.app->windows.os_windows.emplace(99, render::OsWindow{});
  window_close_request(*f.app, 99, window_registry_take(f.app->windows, 99));
  EXPECT_EQ(Fixture::saves(), 0);
  EXPECT_FALSE(f.app->windows.os_windows.count(99));
  window_close_request(*f.app, 10, window_registry_take(f.app->windows, 10));
  EXPECT_TRUE(f.app->exit_requested);
  EXPECT_EQ(Fixture::saves(), 1);
  EXPECT_TRUE(f.app->handles.workspace->read()->windows.empty());
}

// Window ids count from 1 and active from 0. Removing a window at or before the active index
// lowers it by one, but not below 0: with three windows and active 2, removing id 1 gives 1.
// Removing a later window leaves it unchanged.
TEST(TakeWindow, ActiveIndexFollowsTheRemoval) {
  struct Case {
    size_t count, active;
    uint64_t remove;
    size_t want;
  } cases[] = {{1, 0, 1, 0}, {3, 1, 2, 0}, {3, 0, 1, 0}, {3, 2, 1, 1}, {3, 0, 3, 0}, {3, 2, 3, 1}};
  for (const auto& c : cases) {
    std::vector<model::WindowState> ws(c.count);
    auto w = workspace_of(ws);
    w.active = c.active;
    EXPECT_TRUE(workspace_take_window(w, c.remove));
    EXPECT_EQ(w.active, c.want) << c.count << " " << c.active << " " << c.remove;
  }
  auto w = workspace_of({model::WindowState{}});
  EXPECT_FALSE(workspace_take_window(w, 5));
}

// ---- Frame pieces ----

TEST(Chrome, TitleBarTargets) {
  // Listed out of id order and one disabled: the hit answers the item's id, enabled or not.
  const std::vector<kit::ToolbarItem> menu = {{"Window", 1, true}, {"Connect", 0, false}, {"Settings", 2, true}};
  // On a bar 1000 wide the three buttons take 44 px each from the right edge: Close from 956,
  // Maximise from 912, Minimise from 868. A button owns its left edge, so 956 is Close and 955.5
  // already Maximise.
  struct Case {
    float x, y;
    ChromeHit hit;
  } cases[] = {
      {1000 - 44, 5, ChromeHit::Close},
      {1000 - 44.5f, 5, ChromeHit::Maximise},
      {1000 - 88, 5, ChromeHit::Maximise},
      {1000 - 132, 5, ChromeHit::Minimise},
      {1000 - 132.5f, 5, ChromeHit::Drag},
      {100, 5, ChromeHit::Menu},
      {162, 5, ChromeHit::Drag},  // the gap between two buttons
      {5, 5, ChromeHit::Drag},
      {500, 28, ChromeHit::Drag},  // the bar takes 0 <= y <= 28
      {500, 28.5f, ChromeHit::None},
  };
  for (const auto& c : cases) EXPECT_EQ(title_bar_hit(1000, c.x, c.y, menu).hit, c.hit) << c.x << "," << c.y;
  EXPECT_EQ(title_bar_hit(1000, 100, 5, menu).menu_id, 1u);
  // "Connect" is second in the list and disabled, yet the hit gives its own id 0, not its
  // position.
  EXPECT_EQ(title_bar_hit(1000, 170, 5, menu).menu_id, 0u);
  EXPECT_EQ(title_bar_hit(1000, 100, 5, {}).hit, ChromeHit::Drag);
}

TEST(Frame, PanelsDrawInTheDockAreaWithTheirTitles) {
  auto w = window_of({panel(1, PanelKind::Dom, "BTCUSDT"), panel(2, PanelKind::Tape, "BTCUSDT")});
  // The right half is a tab group showing index 1, which is panel 9. The hidden panel 2 gets no
  // frame, so two frames come back.
  w.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                  {model::DockNode::leaf(1), model::DockNode::tabs({2, 9}, 1)});
  auto frames = window_panel_frames(w, render::Rect{0, 28, 1000, 748});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].title, "DOM BTCUSDT");
  EXPECT_EQ(frames[0].rect.y, 28);  // where the dock frame draws them: the whole area
  EXPECT_EQ(frames[1].title, "Panel 9");  // the shown tab is missing from the map
  // The 4-px gap leaves 996 px, 498 for each half, so the right one starts at 498 + 4 = 502 and
  // ends at 1000.
  EXPECT_EQ(frames[1].rect.x, 502.0f);    // past the 4-px gap
  EXPECT_EQ(frames[1].rect.x + frames[1].rect.w, 1000.0f);
}

}  // namespace
}  // namespace korvid::ui::app
