#include "korvid/ui/a11y/bridge.h"

namespace korvid::ui::a11y {

void a11y_action_handler(const A11yAction& action) { a11y_queue_action(action); }

A11yBridge::A11yBridge(InitialTree initial, ActionHandler handler)
    : initial_(std::move(initial)), handler_(std::move(handler)) {}

TreeUpdate A11yBridge::current_tree() {
  {
    std::lock_guard lock(mutex_);
    if (last_) return *last_;
  }
  return initial_ ? initial_() : TreeUpdate{};
}

void A11yBridge::update(TreeUpdate tree) {
  std::lock_guard lock(mutex_);
  last_ = std::move(tree);
}

bool A11yBridge::request(RequestKind kind, NodeId target, const std::optional<std::string>&) {
  if (kind != RequestKind::Click) return false;
  std::optional<A11yAction> action;
  {
    std::lock_guard lock(mutex_);
    if (!last_) return false;
    for (const auto& [id, a] : last_->actions) {
      if (id == target) {
        action = a;
        break;
      }
    }
    if (!action) return false;
    // Handed on under the lock: concurrent requests reach the queue one at a time.
    if (handler_) handler_(*action);
  }
  return true;
}

}  // namespace korvid::ui::a11y
