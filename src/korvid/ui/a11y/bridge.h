// The per-window adapter of the accessibility bridge. The window synchronisation makes one
// before the window is first shown, with the initial-tree callback and the action handler; every
// frame hands it the window's whole tree. Requests from an assistive tool may arrive on any
// thread: a click on a pressable node of the latest tree queues that node's action for the UI
// thread; anything else (a stale or unknown id, another request kind) does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "korvid/ui/a11y/node.h"

namespace korvid::ui::a11y {

enum class RequestKind : uint8_t { Click, Focus, SetValue, ScrollIntoView };

// Queues a copy of the action for the replay of the about-to-wait pass; does not wake the loop.
void a11y_action_handler(const A11yAction& action);

class A11yBridge {
 public:
  using InitialTree = std::function<TreeUpdate()>;
  using ActionHandler = std::function<void(const A11yAction&)>;

  A11yBridge(InitialTree initial, ActionHandler handler = a11y_action_handler);

  // What the bridge asks for first: the latest update once one exists, else the initial tree.
  TreeUpdate current_tree();
  // Replaces the whole tree.
  void update(TreeUpdate tree);

  // True when an action was handed on. The data is never looked at.
  bool request(RequestKind kind, NodeId target, const std::optional<std::string>& data = std::nullopt);

 private:
  InitialTree initial_;
  ActionHandler handler_;
  mutable std::mutex mutex_;  // guards last_, serialises requests
  std::optional<TreeUpdate> last_;
};

}  // namespace korvid::ui::a11y
