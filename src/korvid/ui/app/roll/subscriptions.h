// The market-data subscriptions follow the open market panels: the keys they need are compared
// with those last asked for, and the difference goes to the adapters without waiting.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct SubscriptionKey {
  std::optional<uint64_t> connection;
  std::string symbol;
  friend bool operator==(const SubscriptionKey&, const SubscriptionKey&) = default;
  friend auto operator<=>(const SubscriptionKey&, const SubscriptionKey&) = default;
};

// What the last runs asked for (the App inherits it).
struct SubscriptionState {
  std::vector<SubscriptionKey> subscribed_keys;
  bool subscriptions_ready = false;
  // A subscription send failed: the next tick runs sync_subscriptions again.
  bool subscriptions_retry = false;
};

// (bound, connection id): the panel's account names an existing connection that is not demo.
std::pair<bool, uint64_t> workspace_panel_with_lock(kit::UiContext& ui, uint64_t panel_id);

// The first run adopts the needed keys without sending. A poisoned workspace lock skips the
// run with a warning, so a lock problem never unsubscribes everything; failed sends stay in the
// difference and are tried again by the next run (the roll runs one every tick).
void sync_subscriptions(kit::UiContext& ui, SubscriptionState& s);

}  // namespace korvid::ui::app
