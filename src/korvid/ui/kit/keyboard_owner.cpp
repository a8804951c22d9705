#include "korvid/ui/kit/keyboard_owner.h"

#include <utility>
#include <vector>

namespace korvid::ui::kit {

namespace {

void run_release(UiContext& ui, KeyboardOwner& o) {
  if (o.release) o.release(ui);
}

}  // namespace

void KeyboardOwners::take(UiContext& ui, uint64_t os_window, KeyboardOwner owner) {
  auto it = owners_.find(os_window);
  if (it != owners_.end() && (it->second.field != owner.field || it->second.panel != owner.panel)) {
    KeyboardOwner old = std::move(it->second);
    owners_.erase(it);
    run_release(ui, old);
  }
  owners_[os_window] = std::move(owner);
}

void KeyboardOwners::drop(uint64_t os_window, std::string_view field) {
  auto it = owners_.find(os_window);
  if (it != owners_.end() && it->second.field == field) owners_.erase(it);
}

const KeyboardOwner* KeyboardOwners::owner(uint64_t os_window) const {
  auto it = owners_.find(os_window);
  return it == owners_.end() ? nullptr : &it->second;
}

void KeyboardOwners::press(UiContext& ui, uint64_t os_window, float x, float y) {
  std::vector<KeyboardOwner> released;
  for (auto it = owners_.begin(); it != owners_.end();) {
    const render::Rect& r = it->second.rect;
    const bool inside = it->first == os_window && r.contains(x, y);
    if (inside) {
      ++it;
      continue;
    }
    released.push_back(std::move(it->second));
    it = owners_.erase(it);
  }
  // Out of the table first: a release may take the keyboard again.
  for (KeyboardOwner& o : released) run_release(ui, o);
}

}  // namespace korvid::ui::kit
