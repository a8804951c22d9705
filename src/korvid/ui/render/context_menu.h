// Rows of a popup menu as a tree, generic over the action type of the menu that built them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "korvid/ui/render/geometry.h"

namespace korvid::ui::render {

template <class A>
struct ContextMenuItem {
  using ActionType = A;
  struct Heading {
    std::string label;
    A value;
  };                    // kind 0: second text colour, no hover
  struct Separator {};  // kind 1
  struct Action {
    std::string label;
    A action;
  };  // kind 2
  struct Toggle {
    std::string label;
    A action;
    std::uint8_t on;
  };  // kind 3
  struct Submenu {
    std::string label;
    std::vector<ContextMenuItem> children;
  };  // kind 4
  struct Disabled {
    std::string label;
    A value;
  };  // kind 5: drawn as a heading (not available now)

  std::variant<Heading, Separator, Action, Toggle, Submenu, Disabled> v;

  std::uint8_t kind() const { return static_cast<std::uint8_t>(v.index()); }
  const std::string* label() const {
    return std::visit(
        [](const auto& x) -> const std::string* {
          if constexpr (requires { x.label; }) return &x.label;
          else return nullptr;
        },
        v);
  }
};

}  // namespace korvid::ui::render
