// An App over fresh shared stores, without windows or GPU, and small workspace builders.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvid/ui/app/app.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

namespace korvid::ui::app::testing {

// The receiving end of the commands channel (fixture.cpp: the channel header parses Asio).
struct CommandInbox;

struct Fixture {
  korvid::testing::TempDir tmp;  // the configuration base: what the app writes stays in it
  ManualClock clock;
  // The App's adapter commands: the sending end the App holds a copy of, and what it sent.
  std::pair<rt::TrySender<adapters::AdapterCommandMessage>, std::unique_ptr<CommandInbox>> commands;
  std::unique_ptr<App> app;

  explicit Fixture(model::Workspace ws = {}, settings::Settings s = settings::settings_default());
  ~Fixture();

  static int& saves() {
    static int n = 0;
    return n;
  }
  static Status count_save(const std::filesystem::path&, const settings::Settings&) {
    ++saves();
    return {};
  }

  std::vector<adapters::AdapterCommandMessage> sent();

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
