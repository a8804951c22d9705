/*
 * Helpers for the start of the program: one reads the symbol from the arguments, one turns the
 * open market panels into Subscribe commands, one names a renderer backend. They keep no state
 * between calls; the queueing takes the settings' read lock, then the workspace's, and holds both
 * until it returns.
 */
#include "korvid/app/startup.h"

#include <cstdint>
#include <set>
#include <utility>

#include "korvid/util/log.h"

namespace korvid::app {

std::string symbol_from_args(const std::vector<std::string>& args, std::string_view fallback) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--symbol") continue;
    if (i + 1 >= args.size()) break;
    const std::string& value = args[i + 1];
    if (value.empty() || (value.size() > 1 && value.rfind("--", 0) == 0)) break;
    return value;
  }
  return std::string(fallback);
}

size_t queue_initial_subscriptions(const Shared<settings::Settings>& settings,
                                   const Shared<ui::model::Workspace>& workspace,
                                   rt::Sender<adapters::AdapterCommandMessage>& commands) {
  auto& logger = log::get("Korvid");
  auto s = settings.read();
  if (s.poisoned()) return 0;
  auto ws = workspace.read();
  if (ws.poisoned()) {
    logger.warn("Workspace lock poisoned, skip subscriptions");
    return 0;
  }
  auto target_of = [&](const ui::model::PanelState& p) {
    if (p.account) {
      for (const auto& c : s->connection.items) {
        if (c.id == p.account->connection && c.kind != settings::ConnectionKind::Demo) {
          return adapters::CommandTarget::of(c.id);
        }
      }
    }
    // Also reached when the panel's connection is a demo one or is not in the list, so such a
    // panel still subscribes.
    return adapters::CommandTarget::any();
  };
  std::set<std::pair<adapters::CommandTarget, std::string>> seen;
  size_t queued = 0;
  for (const auto& window : ws->windows) {
    for (const auto& [id, panel] : window.panels) {
      if (!ui::model::panel_kind_is_market(panel.kind) || panel.symbol.empty()) continue;
      auto key = std::make_pair(target_of(panel), panel.symbol);
      // The key is recorded before the send, so a failed command is not tried again for another
      // panel with the same key. Two panels with one symbol and one target give one command; with
      // different targets they give two.
      if (!seen.insert(key).second) continue;
      // A failed send is logged and left out of the count, and the loop goes on with the remaining
      // panels.
      Status st = commands.try_send({key.first, adapters::Subscribe{panel.symbol}});
      if (st) {
        logger.info("Subscribe queued: {} ({})", panel.symbol, adapters::debug_text(key.first));
        ++queued;
      } else {
        logger.warn("Failed to queue Subscribe({}): {}", panel.symbol, st.error().message);
      }
    }
  }
  logger.info("Initial subscriptions queued: {}", queued);
  return queued;
}

std::string_view renderer_backend_name(uint8_t backend) {
  switch (backend) {
    case 1: return "OpenGL (Glow)";
    case 2: return "Vulkan";
    case 3: return "DirectX 12";
    case 4: return "Metal";
    default: return "Авто";
  }
}

}  // namespace korvid::app
