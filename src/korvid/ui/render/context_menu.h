// Rows of a popup menu as a tree, generic over the action type of the menu that built them,
// and the menu width measured from their labels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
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

// The same tree with every action converted; kinds, labels, order and states are kept.
template <class To, class From, class F>
std::vector<ContextMenuItem<To>> context_menu_items_map(const std::vector<ContextMenuItem<From>>& items, F&& convert) {
  using Src = ContextMenuItem<From>;
  using Dst = ContextMenuItem<To>;
  std::vector<Dst> out;
  out.reserve(items.size());
  for (const Src& it : items) {
    Dst d;
    if (auto* x = std::get_if<typename Src::Heading>(&it.v)) d.v = typename Dst::Heading{x->label, convert(x->value)};
    else if (std::holds_alternative<typename Src::Separator>(it.v)) d.v = typename Dst::Separator{};
    else if (auto* x = std::get_if<typename Src::Action>(&it.v)) d.v = typename Dst::Action{x->label, convert(x->action)};
    else if (auto* x = std::get_if<typename Src::Toggle>(&it.v))
      d.v = typename Dst::Toggle{x->label, convert(x->action), x->on};
    else if (auto* x = std::get_if<typename Src::Submenu>(&it.v))
      d.v = typename Dst::Submenu{x->label, context_menu_items_map<To>(x->children, convert)};
    else if (auto* x = std::get_if<typename Src::Disabled>(&it.v)) d.v = typename Dst::Disabled{x->label, convert(x->value)};
    out.push_back(std::move(d));
  }
  return out;
}

// The widest label of the tree, submenus included; none for a tree without labels.
template <class Action, class Measure>
std::optional<float> context_menu_widest_label(const std::vector<ContextMenuItem<Action>>& items, Measure&& measure) {
  std::optional<float> best;
  for (const auto& it : items) {
    if (const std::string* l = it.label()) best = std::max(best.value_or(0.0f), measure(*l));
    if (auto* sub = std::get_if<typename ContextMenuItem<Action>::Submenu>(&it.v)) {
      if (auto w = context_menu_widest_label(sub->children, measure)) best = std::max(best.value_or(0.0f), *w);
    }
  }
  return best;
}

// The popup width: widest label + 46, within 160..320; 160 without a measuring text layer
// (`measure` empty).
template <class Action>
float column_width_for_text(const std::vector<ContextMenuItem<Action>>& items,
                            const std::function<float(const std::string&)>& measure) {
  if (!measure) return popup_menu_width(std::nullopt);
  return popup_menu_width(context_menu_widest_label(items, measure).value_or(0.0f));
}

}  // namespace korvid::ui::render
