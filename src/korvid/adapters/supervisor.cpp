/*
 * Runs one loop that owns the adapters, their subscriptions and their generation numbers, and
 * waits on control commands, adapter exits and adapter commands together. Its state is changed
 * only from this coroutine, so it takes no locks of its own. Starting an adapter builds its
 * channels, spawns its task and keeps a handle; stopping signals the task and waits for it up to a
 * deadline. Exits come back over a channel and count only if their generation is still the current
 * one. When the control channel closes, the loop ends and all adapters are stopped.
 */
#include "korvid/adapters/supervisor.h"

#include <boost/asio/this_coro.hpp>

#include "korvid/runtime/select.h"
#include "korvid/util/log.h"

namespace korvid::adapters {
namespace {

spdlog::logger& logger() {
  static spdlog::logger& l = log::get("korvid::adapters::supervisor");
  return l;
}

class Supervisor {
 public:
  Supervisor(SupervisorInputs in, SupervisorHooks hooks, rt::executor ex)
      : in_(std::move(in)),
        hooks_(std::move(hooks)),
        clock_(hooks_.clock ? *hooks_.clock : rt::real_async_clock()),
        ex_(std::move(ex)),
        exits_(rt::channel<AdapterExit>(kExitChannelCapacity)) {}

  rt::awaitable<void> run() {
    // One store for the whole run: the watchdog and each QUIK adapter, restarted ones included,
    // get this same one.
    store_ = in_.quik_store ? in_.quik_store : quik::quik_store_new();
    if (hooks_.spawn_watchdog) watchdog_ = hooks_.spawn_watchdog(ex_, store_, in_.events);

    for (auto& [id, spec] : in_.autostart) {
      ++generation_;
      logger().info("adapter {}: autostart on {}", id, adapter_label(spec));
      // No command has been read yet, so the registry is empty here and so is this set.
      auto replay = registry_replay_set(registry_, id);
      adapters_.insert_or_assign(id, start_adapter(id, generation_, spec, replay));
    }
    if (!adapters_.empty()) {
      logger().info("adapter: {} session(s) started", adapters_.size());
    } else {
      logger().info("adapter: not started (autoconnect is off)");
    }

    bool commands_open = true;
    for (;;) {
      // Rebuilt on each pass, because the command channel leaves the list once it is finished. The
      // exit channel cannot close meanwhile, as the supervisor holds a sender itself.
      std::vector<rt::Selectable*> sources{&in_.control, &exits_.second};
      if (commands_open) sources.push_back(&in_.commands);
      size_t which = co_await rt::select(sources);
      rt::Selectable* src = sources[which];
      if (src == &in_.control) {
        auto cmd = in_.control.try_recv();
        if (!cmd) {
          // Only a finished control channel ends the loop; waking up with nothing to read just
          // goes round again.
          if (in_.control.is_finished()) break;
          continue;
        }
        // Awaited in place: while an old adapter is being stopped, for up to kStopDeadline, no
        // other command or exit is handled, so nothing can change the maps halfway through.
        co_await handle_control(std::move(*cmd));
      } else if (src == &in_.commands) {
        auto msg = in_.commands.try_recv();
        if (!msg) {
          // The command channel closed on its own: stop listening to it.
          if (in_.commands.is_finished()) commands_open = false;
          continue;
        }
        handle_adapter_command(*msg);
      } else {
        if (auto exit = exits_.second.try_recv()) handle_exit(std::move(*exit));
      }
    }

    logger().info("adapter: control channel closed");
    // The adapters go first and the watchdog after them, and the join makes sure it has ended
    // before the supervisor returns.
    co_await stop_all_adapters();
    if (watchdog_.valid()) {
      watchdog_.abort();
      (void)co_await watchdog_.join();
    }
    logger().info("adapter supervisor stopped");
  }

 private:
  std::vector<uint64_t> running_ids() const {
    std::vector<uint64_t> ids;
    ids.reserve(adapters_.size());
    for (const auto& [id, h] : adapters_) ids.push_back(id);
    return ids;
  }

  // Builds both ends of the adapter's channels: the receiving ends go to the task, the sending
  // ends into the returned handle. The caller must store the handle, and must have stopped any
  // earlier adapter under this id.
  AdapterHandle start_adapter(uint64_t id, uint64_t generation, const AdapterSpec& spec,
                              const std::set<std::string>& replay) {
    auto stop = rt::watch<bool>(false);
    std::optional<AdapterCommandSender> sender;
    // The lambda also fills sender, so the command channel's type always matches the kind of
    // config chosen from the spec.
    std::variant<QuikTaskConfig, BinanceTaskConfig> config = [&]() -> std::variant<QuikTaskConfig, BinanceTaskConfig> {
      if (const auto* q = std::get_if<QuikSpec>(&spec)) {
        auto ch = rt::channel<QuikCommand>(kAdapterQueueCapacity);
        sender.emplace(std::move(ch.first));
        return QuikTaskConfig{q->addr, std::move(ch.second), store_};
      }
      const auto& b = std::get<BinanceSpec>(spec);
      auto ch = rt::channel<BinanceSessionCommand>(kAdapterQueueCapacity);
      sender.emplace(std::move(ch.first));
      return BinanceTaskConfig{std::move(ch.second), b.depth, b.market};
    }();
    AdapterTaskArgs args{std::move(config), spec,   in_.events, std::move(stop.second), in_.status, id,
                         exits_.first,      replay, generation};
    // The generation is opened in the status table before the task exists, so nothing the task
    // writes for it can come earlier.
    in_.status->begin(id, generation);
    auto task = rt::spawn(ex_, hooks_.task(std::move(args)));
    // The symbols are also queued as Subscribe commands, besides being passed in the arguments.
    // One that cannot be queued is logged and not tried again here.
    for (const auto& symbol : replay) {
      if (!adapter_send_command(*sender, Subscribe{symbol})) {
        logger().warn("adapter {}: subscribe {} not replayed", adapter_label(spec), symbol);
      }
    }
    return AdapterHandle{std::move(*sender), spec, std::move(stop.first), std::move(task), generation};
  }

  // Does nothing for an id that is not running, so a start can call it without checking.
  rt::awaitable<void> stop_adapter_with_deadline(uint64_t id) {
    auto it = adapters_.find(id);
    if (it == adapters_.end()) co_return;
    AdapterHandle handle = std::move(it->second);
    // Removed before the wait, so the exit this task sends finds no entry later and is logged as
    // not current; its status is recorded by join_stopped instead.
    adapters_.erase(it);
    (void)handle.stop.send(true);  // fails only when the task no longer watches it
    co_await join_stopped(id, handle, clock_.now() + kStopDeadline);
  }

  // At shutdown every adapter is told at once and the waits share one deadline, so N adapters
  // that do not stop hold the supervisor's stop 3 s, not 3N (the program's exit bounds it lower).
  rt::awaitable<void> stop_all_adapters() {
    std::vector<std::pair<uint64_t, AdapterHandle>> stopping;
    for (auto& [id, handle] : adapters_) {
      (void)handle.stop.send(true);
      stopping.emplace_back(id, std::move(handle));
    }
    adapters_.clear();
    const Instant deadline = clock_.now() + kStopDeadline;
    for (auto& [id, handle] : stopping) co_await join_stopped(id, handle, deadline);
  }

  // Waits for one signalled task and records it as stopped whether it ended normally, ran out of
  // time or failed. The handle is a reference and must stay alive in the caller across the wait.
  rt::awaitable<void> join_stopped(uint64_t id, AdapterHandle& handle, Instant deadline) {
    const std::string label = adapter_label(handle.spec);
    auto outcome = co_await handle.task.join_until(clock_, deadline);
    if (outcome.ok()) {
      logger().info("adapter {}: {} stopped", id, label);
    } else if (outcome.error().kind == ErrorKind::Timeout) {
      logger().warn("adapter {}: {} not stopped in {}s, task dropped", id, label, kStopDeadline.count());
    } else {
      logger().warn("adapter {}: {} task: {}", id, label, outcome.error().message);
    }
    in_.status->end(id, handle.generation, StatusStopped{});
  }

  rt::awaitable<void> handle_control(ControlCommand cmd) {
    const uint64_t id = control_id(cmd);
    auto running = adapters_.find(id);
    bool nothing = false;
    if (const auto* start = std::get_if<ControlStart>(&cmd)) {
      // A start for the spec already running changes nothing; a different spec under the same id
      // replaces the adapter.
      nothing = running != adapters_.end() && running->second.spec == start->target;
    } else {
      nothing = running == adapters_.end();
    }
    if (nothing) {
      logger().info("adapter: {} — nothing to do", debug_text(cmd));
    } else if (const auto* start = std::get_if<ControlStart>(&cmd)) {
      co_await stop_adapter_with_deadline(id);
      ++generation_;
      logger().info("adapter {}: start {} ({})", id, adapter_label(start->target), adapter_kind_word(start->target));
      // Read after the old adapter is gone, so the new one gets the symbols known at the time it
      // starts.
      auto replay = registry_replay_set(registry_, id);
      adapters_.insert_or_assign(id, start_adapter(id, generation_, start->target, replay));
    } else {
      co_await stop_adapter_with_deadline(id);
    }
    // Done even when no adapter was running, since the registry can hold symbols for a stopped
    // connection.
    if (std::holds_alternative<ControlForget>(cmd)) {
      for (const auto& symbol : registry_forget_session(registry_, id)) {
        for (auto& [other, handle] : adapters_) {
          // If connection 1 is forgotten and held a symbol that connection 2 also holds under its
          // own id, adapter 2 is sent Subscribe for it again.
          if (registry_wants(registry_, other, symbol)) forward(handle, other, Subscribe{symbol});
        }
      }
    }
  }

  // A command that cannot be queued is logged and dropped. The registry is not rolled back, so a
  // lost Subscribe is still replayed when the adapter next starts.
  void forward(AdapterHandle& handle, uint64_t id, const AdapterCommand& command) {
    if (!adapter_send_command(handle.commands, command)) {
      logger().warn("adapter {}: command not sent: {}", id, debug_text(command));
    }
  }

  // Subscriptions are recorded even with no adapter running and reach one through the replay at
  // its start.
  void handle_adapter_command(const AdapterCommandMessage& msg) {
    std::vector<uint64_t> ids = running_ids();
    if (const auto* s = std::get_if<Subscribe>(&msg.command)) {
      for (uint64_t id : registry_subscribe(registry_, msg.target, s->symbol, ids)) {
        // at cannot miss: the ids returned are a subset of the running ones, and nothing suspends
        // between taking that list and this call.
        forward(adapters_.at(id), id, msg.command);
      }
      return;
    }
    if (const auto* s = std::get_if<Unsubscribe>(&msg.command)) {
      for (uint64_t id : registry_unsubscribe(registry_, msg.target, s->symbol, ids)) {
        forward(adapters_.at(id), id, msg.command);
      }
      return;
    }
    // An order goes to exactly one bridge: never broadcast, never to a session without one.
    if (std::holds_alternative<BridgeOrderLine>(msg.command)) {
      auto it = msg.target.session ? adapters_.find(*msg.target.session) : adapters_.end();
      if (it == adapters_.end() || !std::holds_alternative<QuikSpec>(it->second.spec)) {
        logger().warn("adapter: order line refused for {}: it needs the session of a running QUIK bridge",
                      debug_text(msg.target));
        return;
      }
      forward(it->second, it->first, msg.command);
      return;
    }
    // The remaining commands go to QUIK adapters only, to each one the target covers; adapters of
    // another kind are passed over.
    for (auto& [id, handle] : adapters_) {
      if (std::holds_alternative<QuikSpec>(handle.spec) && msg.target.covers(id)) forward(handle, id, msg.command);
    }
  }

  void handle_exit(AdapterExit exit) {
    const std::string label = adapter_label(exit.spec);
    auto it = adapters_.find(exit.id);
    // Guards a replacement: if id 5 ran as generation 3 and now runs as 4, a late exit of 3 must
    // not remove 4 or overwrite its status.
    if (it == adapters_.end() || it->second.generation != exit.generation) {
      logger().info("adapter {}: {} (gen {}) exited, not current", exit.id, label, exit.generation);
      return;
    }
    // Only the handle goes. The symbols stay in the registry, so a later start under this id gets
    // them back.
    adapters_.erase(it);
    if (const auto* failed = std::get_if<Failed>(&exit.end)) {
      logger().error("adapter {}: {} failed: {}", exit.id, label, failed->error.message);
      in_.status->end(exit.id, exit.generation, StatusFailed{label, failed->error.message});
    } else {
      logger().info("adapter {}: {} exited", exit.id, label);
      in_.status->end(exit.id, exit.generation, StatusStopped{});
    }
  }

  SupervisorInputs in_;
  SupervisorHooks hooks_;
  // Members are initialised in the order declared, and clock_ is chosen from hooks_, so it has to
  // stay below it.
  rt::AsyncClock& clock_;
  rt::executor ex_;
  std::pair<rt::Sender<AdapterExit>, rt::Receiver<AdapterExit>> exits_;
  quik::QuikStore store_;
  rt::Task<void> watchdog_;
  // One counter for all ids, raised before each start: two autostarted adapters get 1 and 2, and a
  // restart of the first gets 3.
  uint64_t generation_ = 0;
  // At most one adapter per connection id. The map's order gives running_ids the ascending list
  // that the registry functions expect.
  std::map<uint64_t, AdapterHandle> adapters_;
  SubscriptionRegistry registry_;
};

}  // namespace

rt::awaitable<void> adapter_supervisor(SupervisorInputs inputs, SupervisorHooks hooks) {
  auto ex = co_await boost::asio::this_coro::executor;
  // Lives in this coroutine's frame until run returns, which the pointers run passes to select
  // depend on. Adapter tasks are spawned on the same executor.
  Supervisor sup(std::move(inputs), std::move(hooks), ex);
  co_await sup.run();
}

}  // namespace korvid::adapters
