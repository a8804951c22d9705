// The market-data subscriptions follow the open market panels: the keys they need are compared
// with those last asked for, and the difference goes to the adapters without waiting.
#pragma once

#include <cstdint>
#include <utility>

namespace korvid::ui::app {

struct App;

// (bound, connection id): the panel's account names an existing connection that is not demo.
std::pair<bool, uint64_t> workspace_panel_with_lock(App& app, uint64_t panel_id);

// The first run adopts the needed keys without sending. A poisoned workspace lock skips the
// run with a warning, so a lock problem never unsubscribes everything; failed sends stay in the
// difference and are tried again by the next run (the roll runs one every tick).
void sync_subscriptions(App& app);

}  // namespace korvid::ui::app
