// The fake Binance futures exchange on the real clock, and the runtime wired to it as main wires
// it (supervisor, adapter task, Binance session, core loop), without the UI. The book moves every
// 100 ms on the exchange's own thread; its diffs go out on the depth socket once a connection
// asked for them, and REST depth snapshots stand `lag` behind the stream, as a replica's do.
// Needs tools/panels_feed on the include path and feed_book.cpp in the program.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feed_book.h"
#include "korvid/adapters/control.h"
#include "korvid/app/adapter_task.h"
#include "korvid/app/runtime.h"
#include "korvid/core/market.h"
#include "korvid/util/clock.h"
#include "support/detached_loop.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/lagged_snapshots.h"
#include "support/scoped_env.h"

namespace korvid::test {

inline int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LiveFeed {
 public:
  explicit LiveFeed(std::chrono::milliseconds snapshot_lag) : lag_(snapshot_lag) {
    rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(fake_binance::futures_exchange_info()));
    rest.route("GET", "/fapi/v1/ticker/24hr", FakeResponse::json("[]"));
    rest.fallback([this](const FakeRequest& req) {
      if (req.path != "/fapi/v1/depth") return FakeResponse::json("[]");  // history pages: nothing
      ++snapshots_asked;
      std::lock_guard lock(mutex_);
      return FakeResponse::json(snapshots_.at(steady_ms(), lag_).value_or(book_.snapshot_json()));
    });
    const int64_t now = steady_ms();
    for (int64_t t = now - 1000; t < now; t += 100) move(t, false);  // the exchange's second before ours
    mover_ = std::thread([this] {
      auto at = std::chrono::steady_clock::now();
      while (!done_.load()) {
        at += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(at);
        move(steady_ms(), true);
      }
    });
  }
  ~LiveFeed() {
    done_ = true;
    mover_.join();
  }
  LiveFeed(const LiveFeed&) = delete;
  LiveFeed& operator=(const LiveFeed&) = delete;

  // Steady ms of the first diff sent; 0 before it.
  int64_t first_diff_at() {
    std::lock_guard lock(mutex_);
    return first_diff_at_;
  }

  FakeHttpServer rest{std::chrono::seconds(60)};
  FakeWsServer ws{std::chrono::seconds(60)};
  std::atomic<int> snapshots_asked{0};
  // The program reads its Binance futures endpoints from these while the feed lives.
  testing::ScopedEnv rest_env{"KORVID_BINANCE_FUTURES_REST", rest.base().c_str()};
  testing::ScopedEnv ws_env{"KORVID_BINANCE_FUTURES_WS", ws.base().c_str()};

 private:
  void move(int64_t at, bool send) {
    std::lock_guard lock(mutex_);
    std::string diff = book_.next_diff(static_cast<uint64_t>(unix_millis(std::chrono::system_clock::now())), 6);
    snapshots_.record(at, book_.snapshot_json());
    if (!send || ws.open_connections("/public/") == 0 || !diffs_asked()) return;
    ws.send_text(std::move(diff), "/public/");
    if (first_diff_at_ == 0) first_diff_at_ = at;
  }
  // In the URL of a connection or in a SUBSCRIBE.
  bool diffs_asked() const {
    const auto has = [](const std::vector<std::string>& texts) {
      return std::any_of(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("btcusdt@depth@") != std::string::npos; });
    };
    return has(ws.targets()) || has(ws.received());
  }

  const std::chrono::milliseconds lag_;
  std::mutex mutex_;
  feed::FeedBook book_;        // guarded by mutex_
  LaggedSnapshots snapshots_;  // by steady ms, guarded by mutex_
  int64_t first_diff_at_ = 0;  // guarded by mutex_
  std::atomic<bool> done_{false};
  std::thread mover_;
};

// The runtime thread of one autostarted Binance futures connection (id 1), with the symbol
// subscribed as the UI's first frame does (the Subscribe waits while the session starts).
// Dropping the senders winds the runtime down; one not ended within 5 s is left behind.
class WiredRuntime {
 public:
  explicit WiredRuntime(const std::string& symbol) {
    settings::ConnectionSettings c = settings::connection_settings_default();
    c.id = 1;
    c.kind = settings::ConnectionKind::Binance;
    c.name = "Binance";
    c.market = settings::ConnectionMarket::Futures;
    c.autoconnect = true;
    auto events = rt::channel<core::AdapterEvent>(app::kAdapterEventCapacity);
    auto commands = rt::channel<adapters::AdapterCommandMessage>(adapters::kCommandChannelCapacity);
    auto control = rt::channel<adapters::ControlCommand>(adapters::kControlChannelCapacity);
    app::CoreLoopHandles core_in{loop_->proxy(),
                                 std::move(events.second),
                                 market,
                                 core::instrument_rows_new(),
                                 make_shared_value<core::BridgeInfoMap>(),
                                 core::account_store_new(),
                                 core::instrument_expiries_new(),
                                 std::make_shared<core::SharedOrderFeedback>()};
    core_in.trade_accounts = make_shared_value<core::TradeAccountTable>();
    app::RuntimeInputs in{std::move(core_in),
                          adapters::autostart_specs({c}),
                          std::move(control.second),
                          std::make_shared<adapters::ConnectionStatusTable>(),
                          std::move(events.first),
                          std::move(commands.second),
                          {}};
    in.hooks.task = [m = market](adapters::AdapterTaskArgs args) { return app::adapter_task(std::move(args), m); };
    in.hooks.spawn_watchdog = app::spawn_quik_watchdog;
    (void)commands.first.try_send({adapters::CommandTarget::any(), adapters::Subscribe{symbol}});
    control_.emplace(std::move(control.first));
    commands_.emplace(std::move(commands.first));
    thread_ = std::thread([in = std::move(in), done = done_]() mutable {
      app::runtime_thread_main(std::move(in));
      done->store(true);
    });
  }
  ~WiredRuntime() {
    control_.reset();
    commands_.reset();
    const auto join_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done_->load() && std::chrono::steady_clock::now() < join_by)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done_->load()) thread_.join();
    else thread_.detach();
  }
  WiredRuntime(const WiredRuntime&) = delete;
  WiredRuntime& operator=(const WiredRuntime&) = delete;

  // As the connection settings dialog does when a saved connection's settings changed.
  bool control(adapters::ControlCommand c) { return control_->try_send(std::move(c)).ok(); }

  const core::MarketState* find(const core::MarketStore& store, const std::string& symbol) const {
    return core::market_store_find(store, core::MarketSource::BinanceFutures, symbol);
  }
  // Loaded and following the diffs: a diff after the snapshot was accepted.
  bool in_sync(const std::string& symbol) const {
    auto r = market->read();
    const core::MarketState* m = find(*r, symbol);
    return m != nullptr && core::market_full_book_usable(*m) && m->last_diff_id.has_value();
  }
  std::optional<uint64_t> snapshot_update_id(const std::string& symbol) const {
    auto r = market->read();
    const core::MarketState* m = find(*r, symbol);
    return m ? m->snapshot_update_id : std::nullopt;
  }

  core::SharedMarketStore market = core::market_store_new();

 private:
  std::unique_ptr<ui::app::EventLoop> loop_ = ui::app::detached_event_loop();
  std::optional<rt::Sender<adapters::ControlCommand>> control_;
  std::optional<rt::Sender<adapters::AdapterCommandMessage>> commands_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

// Polls `pred` every millisecond until it holds or `within` passes.
template <class Pred>
bool wait_real(Pred pred, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace korvid::test
