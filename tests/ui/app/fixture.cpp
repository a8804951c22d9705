/*
 * Builds an App over fresh stores, hands it the sending end of a command channel and keeps the
 * receiving end, which sent() drains.
 */
#include "ui/app/fixture.h"

#include "korvid/runtime/channel.h"

namespace korvid::ui::app::testing {

struct CommandInbox {
  rt::Receiver<adapters::AdapterCommandMessage> receiver;
};

namespace {
std::pair<rt::TrySender<adapters::AdapterCommandMessage>, std::unique_ptr<CommandInbox>> command_channel() {
  // Holds 16 messages: a test that sends more without calling sent() in between finds the queue
  // full.
  auto [tx, rx] = rt::channel<adapters::AdapterCommandMessage>(16);
  return {tx, std::make_unique<CommandInbox>(CommandInbox{std::move(rx)})};
}
}  // namespace

Fixture::Fixture(model::Workspace ws, settings::Settings s) : commands(command_channel()) {
  AppHandles h;
  h.market_store = core::market_store_new();
  h.settings = make_shared_value<settings::Settings>(std::move(s));
  h.workspace = make_shared_value<model::Workspace>(std::move(ws));
  h.adapter_commands.emplace(commands.first);
  h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
  h.instrument_rows = core::instrument_rows_new();
  h.accounts_by_connection = core::account_store_new();
  h.instrument_index = core::instrument_expiries_new();
  h.quik_exec_queue = std::make_shared<QuikExecQueue>();
  app = app_new(0, std::move(h), tmp.path() / "base" / "config" / "ui.toml");
  app->clock = &clock;
  app->settings_writer = count_save;
  // The counter is static and shared by the fixtures of a process, so each new one starts it from
  // zero.
  saves() = 0;
}

Fixture::~Fixture() = default;

// Takes the messages out of the queue: a second call straight after gives an empty list.
std::vector<adapters::AdapterCommandMessage> Fixture::sent() {
  std::vector<adapters::AdapterCommandMessage> out;
  while (auto m = commands.second->receiver.try_recv()) out.push_back(std::move(*m));
  return out;
}

}  // namespace korvid::ui::app::testing
