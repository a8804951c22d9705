// Who types in each OS window. At most one field holds a window's keyboard; while it does, the
// window's keys are that field's and reach no hotkey. A left press anywhere outside the field's
// rectangle, in any window, ends its editing through its `release` (which commits, as the field
// does on Enter) and the keys go back to the hotkeys. Plain data on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "korvid/ui/render/geometry.h"

namespace korvid::ui::kit {

class UiContext;

struct KeyboardOwner {
  std::string_view field;  // which field: "trading_volume", "trading_price", ...
  uint64_t panel = 0;      // the panel holding it
  render::Rect rect;       // the field in its window, logical px
  std::function<void(UiContext&)> release;  // ends the editing; none: it just lets go
};

class KeyboardOwners {
 public:
  // The field takes its window's keyboard; a previous owner of that window is released first.
  void take(UiContext& ui, uint64_t os_window, KeyboardOwner owner);
  // The field ended its editing itself (Enter, Escape): it lets go without a release.
  void drop(uint64_t os_window, std::string_view field);
  const KeyboardOwner* owner(uint64_t os_window) const;
  // A left press at (x, y) of `os_window`: every owner the press falls outside of is released.
  void press(UiContext& ui, uint64_t os_window, float x, float y);
  // The window is gone: its owner lets go.
  void forget(uint64_t os_window) { owners_.erase(os_window); }

 private:
  std::unordered_map<uint64_t, KeyboardOwner> owners_;
};

}  // namespace korvid::ui::kit
