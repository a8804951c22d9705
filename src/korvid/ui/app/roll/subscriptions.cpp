/*
 * Collects the symbols of the open market panels, turns them into a sorted list of unique
 * connection and symbol keys, and queues commands for what differs from the list kept in
 * SubscriptionState. The workspace lock is held only while the symbols are copied; each panel's
 * connection is looked up afterwards by a call that is handed the locks themselves, not a guard.
 * After the first run the kept list follows what the queue accepted, so a refused command turns up
 * as a difference again.
 */
#include "korvid/ui/app/roll/subscriptions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& sub_log() { return log::get("korvid::ui::render::app::subscriptions"); }

// The channel's failure in the words the log uses.
std::string send_failure_text(const Error& e) {
  // Busy is a full queue. Every other kind reads as closed, including the Closed that send returns
  // when there is no queue at all.
  return e.kind == ErrorKind::Busy ? "no available capacity" : "channel closed";
}

Status send(kit::UiHandles& handles, const SubscriptionKey& key, adapters::AdapterCommand cmd) {
  if (!handles.adapter_commands) return Error(ErrorKind::Closed, "closed");
  adapters::AdapterCommandMessage msg{
      key.connection ? adapters::CommandTarget::of(*key.connection) : adapters::CommandTarget::any(), std::move(cmd)};
  return handles.adapter_commands->try_send(std::move(msg));
}
}  // namespace

std::pair<bool, uint64_t> workspace_panel_with_lock(kit::UiContext& ui, uint64_t panel_id) {
  const kit::UiHandles& h = ui.shared_handles();
  return kit::panel_bound_connection_locked(*h.settings, *h.workspace, panel_id);
}

void sync_subscriptions(kit::UiContext& ui, SubscriptionState& s) {
  kit::UiHandles& handles = ui.shared_handles();
  std::vector<std::pair<std::string, uint64_t>> pairs;
  {
    auto ws = handles.workspace->read();
    if (ws.poisoned()) {
      sub_log().warn("subscriptions: workspace lock poisoned, kept as they are");
      return;
    }
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) pairs.emplace_back(p.symbol, id);
      }
    }
  }
  std::vector<SubscriptionKey> needed;
  for (auto& [symbol, id] : pairs) {
    auto [bound, conn] = workspace_panel_with_lock(ui, id);
    // An unbound panel gets a key without a connection, which send addresses to any adapter. Two
    // panels with the same symbol and connection share one key.
    SubscriptionKey key{bound ? std::optional<uint64_t>(conn) : std::nullopt, std::move(symbol)};
    if (std::find(needed.begin(), needed.end(), key) == needed.end()) needed.push_back(std::move(key));
  }
  std::sort(needed.begin(), needed.end());
  if (!s.subscriptions_ready) {
    s.subscribed_keys = needed;
    s.subscriptions_ready = true;
    return;
  }
  std::vector<SubscriptionKey> add, drop;
  for (const auto& k : needed) {
    if (std::find(s.subscribed_keys.begin(), s.subscribed_keys.end(), k) == s.subscribed_keys.end())
      add.push_back(k);
  }
  for (const auto& k : s.subscribed_keys) {
    if (std::find(needed.begin(), needed.end(), k) == needed.end()) drop.push_back(k);
  }
  std::sort(drop.begin(), drop.end());
  // Cleared before the early return, so a retry also ends when the panels changed back and no
  // difference is left.
  s.subscriptions_retry = false;
  if (add.empty() && drop.empty()) return;
  // With A and B subscribed and B and C needed, this starts as B, C. A refused Unsubscribe puts A
  // back and a refused Subscribe takes C out, so the next run finds the same two differences.
  std::vector<SubscriptionKey> next = needed;
  for (const auto& k : drop) {
    if (Status st = send(handles, k, adapters::Unsubscribe{k.symbol}); !st) {
      sub_log().warn("subscriptions: Unsubscribe({}) failed: {}", k.symbol, send_failure_text(st.error()));
      next.push_back(k);
      s.subscriptions_retry = true;
    }
  }
  for (const auto& k : add) {
    if (Status st = send(handles, k, adapters::Subscribe{k.symbol}); !st) {
      sub_log().warn("subscriptions: Subscribe({}) failed: {}", k.symbol, send_failure_text(st.error()));
      std::erase(next, k);
      s.subscriptions_retry = true;
    }
  }
  sub_log().info("subscriptions: +{} -{} ({} asked for)", add.size(), drop.size(), needed.size());
  s.subscribed_keys = std::move(next);
}

}  // namespace korvid::ui::app
