// Which OS window shows which workspace window, and the OS windows of the registry. The App
// implements it; `UiContext::window_lookup` lends it.
#pragma once

#include <cstdint>
#include <optional>

namespace korvid::ui::render {
struct OsWindow;
}

namespace korvid::ui::kit {

class WindowLookup {
 public:
  // The workspace window an OS window shows; none for an unknown one.
  virtual std::optional<uint64_t> workspace_window_of(uint64_t os_window) const = 0;
  // The OS window of a workspace window; none while it has none.
  virtual std::optional<uint64_t> os_window_of(uint64_t window_id) const = 0;
  // An OS window of the registry; none for one out of it (its event is running) or unknown.
  virtual const render::OsWindow* os_window(uint64_t os_window) const = 0;
 protected:
  ~WindowLookup() = default;
};

}  // namespace korvid::ui::kit
