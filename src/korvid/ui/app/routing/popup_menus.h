// The popup menu's action type and the conversions of the notes, panel and chart menu trees
// into it: kinds, labels, order and toggle states are kept, every action becomes the popup
// action naming its menu and the action's code.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/render/context_menu.h"

namespace korvid::ui::app {

struct PopupMenuAction {
  enum class Menu : uint8_t { Notes, Panel, Chart };
  Menu menu = Menu::Notes;
  uint64_t code = 0;
  friend bool operator==(const PopupMenuAction&, const PopupMenuAction&) = default;
};

template <class From>
std::vector<render::ContextMenuItem<PopupMenuAction>> context_menu_items_map_as(
    const std::vector<render::ContextMenuItem<From>>& items, PopupMenuAction::Menu menu) {
  return render::context_menu_items_map<PopupMenuAction>(
      items, [menu](const From& a) { return PopupMenuAction{menu, static_cast<uint64_t>(a)}; });
}


}  // namespace korvid::ui::app
