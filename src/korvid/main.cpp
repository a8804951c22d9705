// Entry of the terminal: start-up in its fixed order, then the UI loop on the main thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "korvid/adapters/control.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/adapters/supervisor.h"
#include "korvid/app/adapter_task.h"
#include "korvid/app/runtime.h"
#include "korvid/app/startup.h"
#include "korvid/common/config_dir.h"
#include "korvid/common/instance_lock.h"
#include "korvid/common/message_box.h"
#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/binance/session.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/app/ui_run.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/settings/loader.h"
#include "korvid/util/log.h"
#include "korvid/util/thread_group.h"
#include "korvid/util/trace.h"
#include "korvid/util/utf8.h"

namespace {

// Every thread the terminal starts is stopped and joined before run_terminal returns; one that
// outlasts its bounded wait is left running, so the process ends without running static
// destructors and such a thread never meets a logger or store being torn down. Logs are
// flushed per line; stdio is flushed here.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  end_process(101);
}

int run_terminal(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) { end_process(run_terminal(argc, argv)); }

namespace {

// How long the exit waits, all told, for the ticker, the runtime thread and the requests the
// stopped adapters left on the exchange's blocking pool. Every request in flight was ended as
// the App went, so a silent exchange cannot hold the exit; whatever still runs past the bound is
// left to the process's end.
constexpr std::chrono::milliseconds kExitWait{1500};

// The steps of run_terminal that hold more than a few lines.

// The exit's wait: the ticker and the runtime thread, then the pool, until one deadline. The
// pool is stopped only after the runtime thread: a session awaiting a job the stopped pool
// would never start could not end. Its running jobs end meanwhile, their requests ended.
void join_background(spdlog::logger& logger, korvid::ThreadGroup& background) {
  using namespace korvid;
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  const auto left_time = [deadline] {
    return std::max(Nanos::zero(), std::chrono::duration_cast<Nanos>(deadline - std::chrono::steady_clock::now()));
  };
  const size_t left = background.stop_and_join(left_time());
  const size_t busy = adapters::binance::binance_blocking_pool().stop_and_join(left_time());
  if (left > 0)
    logger.warn("exit: {} background thread(s) not stopped within {} ms, left to the process's end", left,
                kExitWait.count());
  if (busy > 0)
    logger.warn("exit: {} exchange request(s) not finished within {} ms, left to the process's end", busy,
                kExitWait.count());
}

// One terminal per configuration directory: false when another holds it or the lock cannot be taken.
bool single_instance(spdlog::logger& logger, const std::filesystem::path& config_dir,
                     std::optional<korvid::common::InstanceLock>& instance) {
  using namespace korvid;
  std::string dir_text = config_dir.string();
  auto lock = common::instance_lock_acquire(utf8::is_valid(dir_text) ? config_dir : ".", "zelk.lock");
  if (lock) {
    logger.info("single instance: {}", lock->path().string());
    instance.emplace(std::move(*lock));
  } else if (lock.error().kind == ErrorKind::Busy) {
    logger.warn("second instance refused, lock: {}", common::instance_lock_path(config_dir, "zelk.lock").string());
    common::show_message_box(
        "KORVID уже запущен.\n\nВторой экземпляр не открыт: два процесса делят порт моста QUIK и файлы настроек.");
    return false;
  } else {
    // Without the lock a second terminal could run on these files: refused as for a held lock.
    logger.error("single instance lock unavailable, start refused: {}", lock.error().message);
    common::show_message_box(fmt::format(
        "KORVID не запущен: файл блокировки недоступен.\n\n{}\n\nБез него второй экземпляр мог бы писать в те же "
        "файлы настроек и заметок.",
        lock.error().message));
    return false;
  }
  return true;
}

int run_terminal(int argc, char** argv) {
  using namespace korvid;
  // 1-2. Logger and trace switches.
  log::init();
  trace_announce();
  auto& logger = log::get("Korvid");

  // 3. Configuration directory.
  const auto config_path = common::resolve_config_dir();
  const auto config_dir = common::config_dir_of(config_path);
  logger.info("config: {}", config_dir.string());

  // 4. Single instance.
  std::optional<common::InstanceLock> instance;
  if (!single_instance(logger, config_dir, instance)) return 2;

  // 5-6. Factory defaults and the start symbol.
  const std::string factory_symbol = settings::load_factory_symbol(config_path);
  const std::string start_symbol = app::symbol_from_args(std::vector<std::string>(argv, argv + argc), factory_symbol);
  logger.info("Zelk starting (symbol={})", start_symbol);

  // 7. Settings.
  settings::Settings loaded = settings::load_settings(config_path);

  // 8. Connections to start.
  adapters::AutostartList autostart = adapters::autostart_specs(loaded.connection.items);
  for (const auto& [id, spec] : autostart) logger.info("adapter autostart {}: {}", id, adapters::adapter_label(spec));
  if (autostart.empty()) logger.info("adapter: autoconnect is off, not started");

  // 9. Renderer backend.
  const uint8_t renderer_backend = static_cast<uint8_t>(loaded.renderer.backend);
  logger.info("Renderer backend: {}", app::renderer_backend_name(renderer_backend));

  // 10. Workspace.
  auto workspace_value = ui::app::restore_workspace(loaded.workspace, start_symbol, config_path);
  logger.info("Workspace restored: {} window(s)", workspace_value.windows.size());

  // 11. Shared stores and channels.
  auto shared_settings = std::make_shared<Shared<settings::Settings>>(std::move(loaded));
  auto market = core::market_store_new();
  auto workspace = std::make_shared<Shared<ui::model::Workspace>>(std::move(workspace_value));
  auto rows = core::instrument_rows_new();
  auto bridge_info = make_shared_value<core::BridgeInfoMap>();
  auto accounts = core::account_store_new();
  auto feedback = std::make_shared<core::SharedOrderFeedback>();
  auto trade_accounts = make_shared_value<core::TradeAccountTable>();
  auto expiries = core::instrument_expiries_new();
  auto events = rt::channel<core::AdapterEvent>(app::kAdapterEventCapacity);
  auto commands = rt::channel<adapters::AdapterCommandMessage>(adapters::kCommandChannelCapacity);
  auto control = rt::channel<adapters::ControlCommand>(adapters::kControlChannelCapacity);
  auto status = std::make_shared<adapters::ConnectionStatusTable>();
  // The bridges' table: the supervisor's adapters write it, the trading state asks it whether
  // a bridge is there to take an order line before saying one went.
  auto quik_store = adapters::quik::quik_store_new();

  // 12. Initial subscriptions.
  app::queue_initial_subscriptions(*shared_settings, *workspace, commands.first);

  // 13. The window event loop and its two wake proxies.
  auto loop = ui::app::EventLoop::create();
  if (!loop) fatal("не удалось создать event loop: " + loop.error().message);

  // 14. Ticker thread, then runtime thread, both joined at the exit. The ticker sees the stop
  // flag; the runtime thread ends once the App's going has closed the control channel and the
  // supervisor has stopped the adapters.
  ThreadGroup background;
  try {
    background.start("", [proxy = (*loop)->proxy()](const std::atomic<bool>& stop) {
      app::ticker_thread_main(proxy, stop);
    });
    app::CoreLoopHandles core{(*loop)->proxy(), std::move(events.second), market, rows, bridge_info, accounts, expiries,
                              feedback};
    core.trade_accounts = trade_accounts;
    app::RuntimeInputs in{std::move(core),
                          std::move(autostart),
                          std::move(control.second),
                          status,
                          events.first,
                          std::move(commands.second),
                          {}};
    in.hooks.task = [market](adapters::AdapterTaskArgs args) { return app::adapter_task(std::move(args), market); };
    in.hooks.spawn_watchdog = app::spawn_quik_watchdog;
    in.quik_store = quik_store;
    auto inputs = std::make_shared<app::RuntimeInputs>(std::move(in));  // the group's work is copyable
    background.start("", [inputs](const std::atomic<bool>&) { app::runtime_thread_main(std::move(*inputs)); });
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
  // The supervisor holds the senders it hands to adapters; main keeps none of its own.
  { auto drop = std::move(events.first); }

  // 15. The UI loop, with the shared handles moved into the application object.
  ui::kit::UiHandles handles;
  handles.market_store = market;
  handles.settings = shared_settings;
  handles.workspace = workspace;
  handles.start_symbol = start_symbol;
  handles.adapter_commands.emplace(std::move(commands.first));
  handles.instrument_rows = rows;
  handles.accounts_by_connection = accounts;
  handles.quik_exec_queue = std::make_shared<ui::kit::QuikExecQueue>();
  handles.trade_accounts = trade_accounts;
  handles.order_feedback = feedback;
  handles.instrument_index = expiries;  // the expiry table the core loop fills
  handles.control_commands.emplace(std::move(control.first));
  handles.connection_status = status;
  handles.quik_bridge_live = [quik_store](uint64_t id) { return adapters::quik::quik_store_has_active(*quik_store, id); };
  handles.throttle_remaining = adapters::binance::binance_throttle_remaining;
  ui::app::ui_run(**loop, renderer_backend, std::move(handles), config_path);

  // 16. Release, then see the background threads end (the App, with its history jobs, key
  // checks and venues, went inside ui_run and joined its own).
  workspace.reset();
  shared_settings.reset();
  join_background(logger, background);
  return 0;  // the locals above, the instance lock among them, are released on the way out
}

}  // namespace
