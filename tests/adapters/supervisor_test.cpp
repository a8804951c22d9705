/*
 * Runs the adapter supervisor on one io_context against fake adapters that record what reached
 * them in a World, keyed by generation. A test sends a control or adapter command, the fixture
 * polls until no handler is ready, and the test then reads the World, the status table and the
 * captured log. Time is a test clock, so a deadline passes only when the test advances the clock
 * and then steps. start() has to come first, since it creates the channels the other helpers send
 * on.
 */
#include "korvid/adapters/supervisor.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "support/log_capture.h"
#include "support/test_clock.h"

namespace korvid::adapters {
namespace {

using namespace std::chrono_literals;

// What the fake adapters did, by generation.
struct World {
  struct Run {
    uint64_t id = 0;
    std::set<std::string> replay;
    std::vector<std::string> commands;
    // Set when a stopped adapter reaches its end; an adapter that fails at once leaves it false.
    bool ended = false;
  };
  // The fakes hold a reference to their Run across suspensions; a map keeps it valid while later
  // generations are added.
  std::map<uint64_t, Run> runs;
  std::set<uint64_t> stubborn_ids;              // adapters of these ids ignore Stop
  std::map<uint64_t, std::string> failing_ids;  // adapters of these ids fail at once
  rt::TestClock* clock = nullptr;
};

// The case numbers follow the order of the alternatives in QuikCommand. If that order changes,
// std::get throws in the cases that name a type, while the last two would give the wrong text.
std::string command_text(const QuikCommand& c) {
  switch (c.index()) {
    case 0: return "Subscribe " + std::get<quik::Subscribe>(c).symbol;
    case 1: return "Candles " + std::get<quik::Candles>(c).symbol;
    case 2: return "OrderLine " + std::get<quik::OrderLine>(c).line;
    case 3: return "Unsubscribe " + std::get<quik::Unsubscribe>(c).symbol;
    case 4: return "RefreshInstrumentRows";
    default: return "RefreshAccounts";
  }
}

std::string command_text(const BinanceSessionCommand& c) {
  return (c.tag == BinanceSessionCommand::kSubscribe ? "Subscribe " : "Unsubscribe ") + c.symbol;
}

// The common loop of both fakes: records commands until a stop, the loss of the stop sender, or a
// finished command channel.
template <class C>
rt::awaitable<void> serve(World* w, AdapterTaskArgs& a, rt::Receiver<C>& commands) {
  World::Run& run = w->runs[a.generation];
  for (;;) {
    // select returns the index of the ready source, so 0 below means stop; reordering this array
    // breaks the branches.
    rt::Selectable* sources[] = {&a.stop, &commands};
    size_t which = co_await rt::select(sources);
    if (which == 0) {
      Status st = co_await a.stop.changed();
      // A change that leaves the value false is not a stop, and the loop goes on.
      if (!st || a.stop.borrow()) co_return;
    } else if (auto c = commands.try_recv()) {
      // Receiving is tried before the finished check, so a command that is still queued gets
      // recorded first.
      run.commands.push_back(command_text(*c));
    } else if (commands.is_finished()) {
      co_return;
    }
  }
}

// The arguments are taken by value so that they live in the coroutine frame: serve() keeps
// references to them and to the command receiver inside the config.
rt::awaitable<void> fake_task(World* w, AdapterTaskArgs a) {
  World::Run& run = w->runs[a.generation];
  run.id = a.id;
  run.replay = a.replay;
  if (auto f = w->failing_ids.find(a.id); f != w->failing_ids.end()) {
    // The status is written before the exit is sent, so the failure text is already in the table
    // when the supervisor handles the exit.
    connection_status_set(*a.status, a.id, a.generation, StatusFailed{adapter_label(a.spec), f->second});
    AdapterExit exit{a.spec, a.id, a.generation, Failed{Error(f->second)}};
    (void)co_await a.exits.send(std::move(exit));
    co_return;
  }
  connection_status_set(*a.status, a.id, a.generation, StatusConnected{adapter_label(a.spec)});
  if (auto* q = std::get_if<QuikTaskConfig>(&a.config)) {
    co_await serve(w, a, q->commands);
  } else {
    co_await serve(w, a, std::get<BinanceTaskConfig>(a.config).commands);
  }
  // The stop has been received by now; a stubborn adapter only delays its end and its exit message
  // by an hour of test time.
  if (w->stubborn_ids.count(a.id)) co_await rt::sleep_for(*w->clock, 1h);
  w->runs[a.generation].ended = true;
  AdapterExit exit{a.spec, a.id, a.generation, Stopped{}};
  (void)co_await a.exits.send(std::move(exit));
}

AdapterSpec quik(const std::string& addr) { return QuikSpec{addr}; }
AdapterSpec binance(uint32_t depth, std::string key = "") {
  return BinanceSpec{BinanceMarket::Futures, std::move(key), "", depth};
}

// The supervisor on an io_context that the test drives step by step.
class SupervisorTest : public ::testing::Test {
 protected:
  // Keeps the control and command senders and the event receiver in the fixture and hands the
  // opposite ends to the supervisor. The last step lets it work through the autostart list before
  // this returns.
  void start(AutostartList autostart = {}) {
    auto control = rt::channel<ControlCommand>(kControlChannelCapacity);
    auto commands = rt::channel<AdapterCommandMessage>(kCommandChannelCapacity);
    auto events = rt::channel<core::AdapterEvent>(100);
    control_tx_.emplace(std::move(control.first));
    command_tx_.emplace(std::move(commands.first));
    events_rx_.emplace(std::move(events.second));
    world_.clock = &clock_;
    SupervisorInputs in{std::move(autostart), std::move(control.second), status_, std::move(events.first),
                        std::move(commands.second)};
    SupervisorHooks hooks;
    World* w = &world_;
    hooks.task = [w](AdapterTaskArgs a) { return fake_task(w, std::move(a)); };
    hooks.clock = &clock_;
    // Read here once, so a test that wants a watchdog sets the hook before calling start().
    hooks.spawn_watchdog = watchdog_hook_;
    task_ = rt::spawn(ctx_.get_executor(), adapter_supervisor(std::move(in), std::move(hooks)));
    step();
  }
  void step() {
    // An io_context that ran out of work is stopped, and poll() would then return at once without
    // running anything; restart() clears that state.
    ctx_.restart();
    ctx_.poll();
  }
  void control(ControlCommand c) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(control_tx_->try_send(std::move(c)).ok());
    step();
  }
  void command(CommandTarget t, AdapterCommand c) {
    ASSERT_TRUE(command_tx_->try_send({t, std::move(c)}).ok());
    step();
  }
  void close_control() {
    // Destroying the only control sender closes the channel, which the supervisor takes as
    // shutdown. The command sender stays open, so shutdown does not depend on it.
    control_tx_.reset();
    step();
  }
  // Up to the 3-s stop deadline, nothing dropped a millisecond before it.
  void reach_stop_deadline() {
    // Advancing the clock is not enough: the step after it runs the coroutines whose timers are
    // due. 2999 ms must leave the supervisor waiting, and 1 ms more makes exactly 3 s.
    clock_.advance(2999ms);
    step();
    EXPECT_FALSE(logs_.contains("not stopped"));
    clock_.advance(1ms);
    step();
  }
  // The [] adds an empty Run for an unknown generation, which would change a later check of
  // runs.size().
  std::vector<std::string> commands_of(uint64_t gen) { return world_.runs[gen].commands; }

  testing::LogCapture logs_;
  rt::TestClock clock_;
  decltype(SupervisorHooks::spawn_watchdog) watchdog_hook_;
  World world_;
  ConnectionStatusTablePtr status_ = std::make_shared<ConnectionStatusTable>();
  std::optional<rt::Sender<ControlCommand>> control_tx_;
  std::optional<rt::Sender<AdapterCommandMessage>> command_tx_;
  std::optional<rt::Receiver<core::AdapterEvent>> events_rx_;
  // Declared after the world, clock and status table, so it is destroyed before the objects that
  // the coroutines refer to.
  boost::asio::io_context ctx_;
  rt::Task<void> task_;
};

TEST_F(SupervisorTest, EmptyAutostartAndShutdown) {
  start();
  EXPECT_TRUE(logs_.contains("adapter: not started (autoconnect is off)"));
  close_control();
  EXPECT_TRUE(task_.is_finished());
  EXPECT_TRUE(logs_.contains("adapter: control channel closed"));
  EXPECT_TRUE(logs_.contains("adapter supervisor stopped"));
}

// A watchdog that never ends by itself must not keep the event channel open after shutdown:
// the core loop ends only once every sender is gone.
TEST_F(SupervisorTest, ShutdownStopsTheWatchdogAndFreesItsEventSender) {
  bool started = false;
  watchdog_hook_ = [this, &started](rt::executor ex, quik::QuikStore, rt::Sender<core::AdapterEvent> events) {
    started = true;
    // The clock and the sender are parameters, not captures: parameters live in the coroutine
    // frame, while captures would die with the lambda object when the hook returns.
    auto body = [](rt::AsyncClock& clock, rt::Sender<core::AdapterEvent> held) -> rt::awaitable<void> {
      // Nobody advances the clock in this test, so the sleep never ends and the sender is released
      // only if the supervisor stops the task.
      co_await rt::sleep_for(clock, 1h);
      (void)held;
    };
    return rt::spawn(ex, body(clock_, std::move(events)));
  };
  start();
  ASSERT_TRUE(started);
  EXPECT_FALSE(events_rx_->is_finished());
  close_control();
  EXPECT_TRUE(task_.is_finished());
  EXPECT_TRUE(events_rx_->is_finished());
}

TEST_F(SupervisorTest, AutostartInListOrderWithRisingGenerations) {
  start({{5, quik("127.0.0.1:9001")}, {2, binance(20)}, {9, quik("127.0.0.1:9002")}});
  EXPECT_TRUE(logs_.contains("adapter: 3 session(s) started"));
  // Asserted before the lookups below, because [] would add the missing runs. Generations follow
  // the list, not the ids: 5, 2, 9 become 1, 2, 3.
  ASSERT_EQ(world_.runs.size(), 3u);
  EXPECT_EQ(world_.runs[1].id, 5u);
  EXPECT_EQ(world_.runs[2].id, 2u);
  EXPECT_EQ(world_.runs[3].id, 9u);
  EXPECT_TRUE(logs_.contains("adapter 2: autostart on Binance: фьючерсы USDT-M"));
  // Shutdown stops them in ascending id order.
  close_control();
  auto texts = logs_.texts();
  // A text that was not logged gets the position past the last one, so a comparison with it on the
  // left fails.
  auto pos = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(pos("adapter 2: Binance: фьючерсы USDT-M stopped"), pos("adapter 5: 127.0.0.1:9001 stopped"));
  EXPECT_LT(pos("adapter 5: 127.0.0.1:9001 stopped"), pos("adapter 9: 127.0.0.1:9002 stopped"));
  EXPECT_LT(pos("adapter 9: 127.0.0.1:9002 stopped"), pos("adapter supervisor stopped"));
  EXPECT_TRUE(status_->snapshot().empty());
}

TEST_F(SupervisorTest, SameSpecIsNoOpAndChangedSpecStartsNewGeneration) {
  start();
  control(ControlStart{7, binance(20, "KEY-SENTINEL")});
  ASSERT_EQ(world_.runs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<StatusConnected>(*status_->get(7)));
  control(ControlStart{7, binance(20, "KEY-SENTINEL")});
  EXPECT_EQ(world_.runs.size(), 1u);
  EXPECT_TRUE(
      logs_.contains("adapter: Start { id: 7, target: Binance { market: Futures, depth: 20 } } — nothing to do"));
  // Only the depth differs, 50 against 20, and that is enough for the running adapter to be
  // replaced.
  control(ControlStart{7, binance(50, "KEY-SENTINEL")});
  ASSERT_EQ(world_.runs.size(), 2u);
  EXPECT_TRUE(world_.runs[1].ended);
  EXPECT_FALSE(world_.runs[2].ended);
  // The replaced generation's exit arrives after the new start and changes nothing.
  EXPECT_TRUE(logs_.contains("adapter 7: Binance: фьючерсы USDT-M (gen 1) exited, not current"));
  EXPECT_TRUE(std::holds_alternative<StatusConnected>(*status_->get(7)));
  // A late write of the old generation cannot touch the new one's status.
  connection_status_set(*status_, 7, 1, StatusFailed{"old", "late"});
  EXPECT_TRUE(std::holds_alternative<StatusConnected>(*status_->get(7)));
  // The key went in with all three starts, one of which was logged with its target, and must not
  // show up in any line.
  for (auto& l : logs_.lines()) EXPECT_EQ(l.text.find("KEY-SENTINEL"), std::string::npos) << l.text;
}

TEST_F(SupervisorTest, StopAndForgetOfUnknownIdDoNothing) {
  start();
  control(ControlStop{3});
  control(ControlForget{3});
  EXPECT_TRUE(logs_.contains("adapter: Stop { id: 3 } — nothing to do"));
  EXPECT_TRUE(logs_.contains("adapter: Forget { id: 3 } — nothing to do"));
  EXPECT_TRUE(world_.runs.empty());
}

TEST_F(SupervisorTest, TaskIgnoringStopIsDroppedAfterThreeSeconds) {
  start();
  world_.stubborn_ids.insert(4);
  control(ControlStart{4, quik("127.0.0.1:9001")});
  ASSERT_TRUE(control_tx_->try_send(ControlStop{4}).ok());
  step();
  EXPECT_FALSE(logs_.contains("not stopped"));
  reach_stop_deadline();
  EXPECT_TRUE(logs_.contains("adapter 4: 127.0.0.1:9001 not stopped in 3s, task dropped"));
  // The entry goes at the deadline, although the task itself is still asleep.
  EXPECT_FALSE(status_->get(4).has_value());
  // When it finally ends, its exit is not current.
  clock_.advance(1h);
  // The hour's sleep began at the stop, so 3 s plus 1 h is past its end and the exit is sent.
  step();
  EXPECT_TRUE(logs_.contains("adapter 4: 127.0.0.1:9001 (gen 1) exited, not current"));
}

// At shutdown the adapters are told at once and share the 3 s: two that ignore the stop hold
// the supervisor 3 s, not 6.
TEST_F(SupervisorTest, ShutdownWaitsForEveryAdapterUnderOneDeadline) {
  start();
  world_.stubborn_ids = {4, 5};
  control(ControlStart{4, quik("127.0.0.1:9001")});
  control(ControlStart{5, quik("127.0.0.1:9002")});
  close_control();
  // With one wait after another, the line for adapter 5 would come only at 6 s and the checks
  // below would fail.
  reach_stop_deadline();
  EXPECT_TRUE(logs_.contains("adapter 4: 127.0.0.1:9001 not stopped in 3s, task dropped"));
  EXPECT_TRUE(logs_.contains("adapter 5: 127.0.0.1:9002 not stopped in 3s, task dropped"));
  EXPECT_TRUE(logs_.contains("adapter supervisor stopped"));
  EXPECT_TRUE(task_.is_finished());
}

TEST_F(SupervisorTest, SubscriptionsAreRecordedReplayedAndNotRepeated) {
  start();
  // No adapter runs yet: both subscriptions are only recorded, and the starts below pick them up.
  command(CommandTarget::of(7), Subscribe{"SBER"});
  command(CommandTarget::any(), Subscribe{"BTCUSDT"});
  control(ControlStart{7, quik("127.0.0.1:9001")});
  control(ControlStart{8, quik("127.0.0.1:9002")});
  EXPECT_EQ(world_.runs[1].replay, (std::set<std::string>{"BTCUSDT", "SBER"}));
  EXPECT_EQ(world_.runs[2].replay, (std::set<std::string>{"BTCUSDT"}));
  // The replayed symbols also arrive as commands, in the sorted order of the set: BTCUSDT comes
  // first though SBER was subscribed earlier.
  EXPECT_EQ(commands_of(1), (std::vector<std::string>{"Subscribe BTCUSDT", "Subscribe SBER"}));
  // 7 already has SBER through its own entry: only 8 is sent it.
  command(CommandTarget::any(), Subscribe{"SBER"});
  EXPECT_EQ(commands_of(1).size(), 2u);
  EXPECT_EQ(commands_of(2), (std::vector<std::string>{"Subscribe BTCUSDT", "Subscribe SBER"}));
  // Unsubscribe of the session entry while `any` still holds it: nothing is sent.
  command(CommandTarget::of(7), Unsubscribe{"SBER"});
  EXPECT_EQ(commands_of(1).size(), 2u);
  command(CommandTarget::any(), Unsubscribe{"SBER"});
  // With the last holder gone, 7 is told as well, although its own entry was removed a step
  // earlier.
  EXPECT_EQ(commands_of(1).back(), "Unsubscribe SBER");
  EXPECT_EQ(commands_of(2).back(), "Unsubscribe SBER");
}

TEST_F(SupervisorTest, ForgetResendsSymbolsOtherSessionsStillWant) {
  start();
  control(ControlStart{1, quik("127.0.0.1:9001")});
  control(ControlStart{2, quik("127.0.0.1:9002")});
  command(CommandTarget::of(1), Subscribe{"GAZP"});
  command(CommandTarget::of(2), Subscribe{"GAZP"});
  // The resent command has the same text as the first one, so only the count shows that it was
  // sent again.
  size_t before = commands_of(2).size();
  control(ControlForget{1});
  EXPECT_EQ(commands_of(2).size(), before + 1);
  EXPECT_EQ(commands_of(2).back(), "Subscribe GAZP");
  // The forgotten session's symbols are not replayed when it comes back.
  control(ControlStart{1, quik("127.0.0.1:9001")});
  // Generation numbers are not reused: the second start of session 1 is the third run.
  EXPECT_TRUE(world_.runs[3].replay.empty());
}

TEST_F(SupervisorTest, BridgeIntentsReachOnlyQuikAndOrdersNeedASession) {
  start();
  control(ControlStart{1, quik("127.0.0.1:9001")});
  control(ControlStart{2, binance(20)});
  command(CommandTarget::any(), BridgeRefreshAccounts{});
  EXPECT_EQ(commands_of(1), (std::vector<std::string>{"RefreshAccounts"}));
  EXPECT_TRUE(commands_of(2).empty());
  // Naming the Binance session does not help: the intent is dropped there too.
  command(CommandTarget::of(2), BridgeRefreshInstrumentRows{});
  EXPECT_TRUE(commands_of(2).empty());
  // An order line is never broadcast.
  command(CommandTarget::any(), BridgeOrderLine{"TRANS_ID=1"});
  // The one command is still the earlier RefreshAccounts.
  EXPECT_EQ(commands_of(1).size(), 1u);
  EXPECT_TRUE(logs_.contains("order line refused for Any"));
  command(CommandTarget::of(2), BridgeOrderLine{"TRANS_ID=2"});
  EXPECT_TRUE(logs_.contains("order line refused for Session(2)"));
  command(CommandTarget::of(1), BridgeOrderLine{"TRANS_ID=3"});
  EXPECT_EQ(commands_of(1).back(), "OrderLine TRANS_ID=3");
}

TEST_F(SupervisorTest, CurrentExitWithErrorLeavesFailedStatus) {
  start();
  // Set before the start, because the fake looks up its failure as soon as it runs.
  world_.failing_ids[3] = "connection refused";
  control(ControlStart{3, quik("127.0.0.1:9001")});
  EXPECT_TRUE(logs_.contains("adapter 3: 127.0.0.1:9001 failed: connection refused"));
  auto st = status_->get(3);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(std::get<StatusFailed>(*st), (StatusFailed{"127.0.0.1:9001", "connection refused"}));
  // Nothing restarts it; a clean end of another adapter removes its entry.
  EXPECT_EQ(world_.runs.size(), 1u);
  // The failed adapter is no longer running, so Stop finds nothing, though its status entry was
  // still there to read.
  control(ControlStop{3});
  EXPECT_TRUE(logs_.contains("adapter: Stop { id: 3 } — nothing to do"));
}

}  // namespace
}  // namespace korvid::adapters
