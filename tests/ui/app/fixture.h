// An App over fresh shared stores, without windows or GPU, and small workspace builders.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvid/ui/app/app.h"
#include "korvid/runtime/channel.h"
#include "support/temp_dir.h"

namespace korvid::ui::app::testing {

struct Fixture {
  korvid::testing::TempDir tmp;  // the configuration base: what the app writes stays in it
  ManualClock clock;
  std::pair<rt::Sender<adapters::AdapterCommandMessage>, rt::Receiver<adapters::AdapterCommandMessage>> commands =
      rt::channel<adapters::AdapterCommandMessage>(16);
  std::unique_ptr<App> app;

  explicit Fixture(model::Workspace ws = {}, settings::Settings s = settings::settings_default()) {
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
    saves() = 0;
  }

  static int& saves() {
    static int n = 0;
    return n;
  }
  static Status count_save(const std::filesystem::path&, const settings::Settings&) {
    ++saves();
    return {};
  }

  std::vector<adapters::AdapterCommandMessage> sent() {
    std::vector<adapters::AdapterCommandMessage> out;
    while (auto m = commands.second.try_recv()) out.push_back(std::move(*m));
    return out;
  }

  model::Workspace& ws_mut() { return *app->handles.workspace->write(); }
};

// A window of the given panels side by side in one horizontal split (a leaf for one panel).
inline model::WindowState window_of(std::vector<model::PanelState> panels, bool child = false) {
  model::WindowState w;
  w.child = child;
  std::vector<model::DockNode> leaves;
  std::vector<float> ratios;
  for (auto& p : panels) {
    leaves.push_back(model::DockNode::leaf(p.id));
    ratios.push_back(1.0f / static_cast<float>(panels.size()));
    model::panel_map_insert(w.panels, w.panel_id_hint, std::move(p));
  }
  if (leaves.size() == 1) {
    w.dock = leaves[0];
  } else if (!leaves.empty()) {
    w.dock = model::DockNode::split(model::SplitAxis::Horizontal, ratios, std::move(leaves));
  }
  model::window_snapshot_dock(w);
  return w;
}

inline model::PanelState panel(uint64_t id, model::PanelKind kind, std::string symbol = {}) {
  return model::PanelState::make(id, kind, std::move(symbol));
}

// Windows appended in order with ids 1, 2, ...; the first is the main window.
inline model::Workspace workspace_of(std::vector<model::WindowState> windows) {
  model::Workspace ws;
  ws.name = "main";
  uint64_t next = 1;
  for (auto& w : windows) {
    w.id = next++;
    if (w.name.empty()) w.name = w.child ? "Окно " + std::to_string(w.id) : "Main";
    ws.windows.push_back(std::move(w));
  }
  ws.next_window_id = next;
  ws.next_panel_id = model::max_panel_id_plus_one(ws.windows);
  return ws;
}

// A writer that left by an exception: the value counts as poisoned from then on.
template <class T>
void poison(SharedPtr<T>& shared) {
  try {
    auto w = shared->write();
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
}

// What recording links and steps saw, in order.
inline std::vector<std::string>& trail() {
  static std::vector<std::string> t;
  return t;
}

}  // namespace korvid::ui::app::testing
