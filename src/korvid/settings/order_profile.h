// Order profiles of the bubble DOM: named snapshots of its order-entry settings, kept in the
// `order_profiles` list of a BubbleDomSettings. Every key of a profile is required.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"

namespace korvid::settings {

struct OrderProfile {
  std::string name;  // unique within its list
  OrderProfilePreset preset = OrderProfilePreset::Qscalp;
  bool market_buy = false;
  bool market_sell = false;
  bool market_close = false;
  bool market_reverse = false;
  uint32_t order_throw_steps = 0;  // price steps; applying caps it at 500
  uint32_t stop_loss_steps = 0;
  uint32_t take_profit_steps = 0;
  uint32_t trailing_steps = 0;
  friend bool operator==(const OrderProfile&, const OrderProfile&) = default;
};
const RecordDesc<OrderProfile>& record_desc(const OrderProfile*);

// The menu label of a preset: "QScalp", "Vataga", "CScalp", "Простая".
std::string_view order_preset_label(OrderProfilePreset p);

// ---- Operations on a bubble-DOM record ----
// They work on any record B with the mirrored keys (order_preset, the four market switches, the
// four step counts), `std::vector<OrderProfile> order_profiles` and
// `std::optional<std::string> active_profile`, so they live beside the profile record.

inline constexpr uint32_t ORDER_THROW_CAP = 500;
inline constexpr size_t ORDER_PROFILES_KEPT = 8;

// Applies the profile named `name` (byte-equal); false and no change when there is none.
template <class B>
bool bubble_dom_profile_apply(B& b, std::string_view name) {
  auto it = std::find_if(b.order_profiles.begin(), b.order_profiles.end(),
                         [&](const OrderProfile& p) { return p.name == name; });
  if (it == b.order_profiles.end()) return false;
  const OrderProfile p = *it;  // the name below may point into the list
  b.order_preset = p.preset;
  b.market_buy = p.market_buy;
  b.market_sell = p.market_sell;
  b.market_close = p.market_close;
  b.market_reverse = p.market_reverse;
  b.stop_loss_steps = p.stop_loss_steps;
  b.take_profit_steps = p.take_profit_steps;
  b.trailing_steps = p.trailing_steps;
  b.order_throw_steps = std::min(p.order_throw_steps, ORDER_THROW_CAP);
  b.active_profile = p.name;
  return true;
}

// Saves the current values as "<label> · <throw>": replaces a profile of that name in place,
// else drops the first profile when 8 or more are kept and appends.
template <class B>
void bubble_dom_profile_save_current(B& b) {
  const uint32_t throw_steps = std::min<uint32_t>(b.order_throw_steps, ORDER_THROW_CAP);
  OrderProfile p;
  p.name = std::string(order_preset_label(b.order_preset)) + " · " + std::to_string(throw_steps);
  p.preset = b.order_preset;
  p.market_buy = b.market_buy;
  p.market_sell = b.market_sell;
  p.market_close = b.market_close;
  p.market_reverse = b.market_reverse;
  p.order_throw_steps = throw_steps;
  p.stop_loss_steps = b.stop_loss_steps;
  p.take_profit_steps = b.take_profit_steps;
  p.trailing_steps = b.trailing_steps;
  auto it = std::find_if(b.order_profiles.begin(), b.order_profiles.end(),
                         [&](const OrderProfile& o) { return o.name == p.name; });
  b.active_profile = p.name;
  if (it != b.order_profiles.end()) {
    *it = std::move(p);
    return;
  }
  if (b.order_profiles.size() >= ORDER_PROFILES_KEPT) b.order_profiles.erase(b.order_profiles.begin());
  b.order_profiles.push_back(std::move(p));
}

// Steps to the next profile: nullopt when the list is empty (nothing done); otherwise the name
// now active, or an empty optional when the cycle ran past the last profile and cleared it.
template <class B>
std::optional<std::optional<std::string>> bubble_dom_profile_cycle(B& b) {
  if (b.order_profiles.empty()) return std::nullopt;
  size_t next = 0;
  if (b.active_profile) {
    auto it = std::find_if(b.order_profiles.begin(), b.order_profiles.end(),
                           [&](const OrderProfile& o) { return o.name == *b.active_profile; });
    if (it != b.order_profiles.end()) next = static_cast<size_t>(it - b.order_profiles.begin()) + 1;
  }
  if (next >= b.order_profiles.size()) {
    b.active_profile.reset();
    return std::optional<std::string>{};
  }
  std::string name = b.order_profiles[next].name;
  bubble_dom_profile_apply(b, name);
  return std::optional<std::string>{name};
}

// The next preset (qscalp, vataga, cscalp, simple, qscalp) with the values it sets; the
// profile in use is cleared, the list kept.
template <class B>
void bubble_dom_order_preset_next(B& b) {
  switch (b.order_preset) {
    case OrderProfilePreset::Qscalp:
      b.order_preset = OrderProfilePreset::Vataga;
      b.order_throw_steps = 2;
      b.market_buy = b.market_sell = b.market_close = b.market_reverse = false;
      break;
    case OrderProfilePreset::Vataga:
      b.order_preset = OrderProfilePreset::Cscalp;
      b.order_throw_steps = 1;
      b.market_buy = b.market_sell = true;
      b.market_close = b.market_reverse = false;
      break;
    case OrderProfilePreset::Cscalp:
      b.order_preset = OrderProfilePreset::Simple;
      b.order_throw_steps = 0;
      b.market_buy = b.market_sell = b.market_close = b.market_reverse = true;
      b.stop_loss_steps = b.take_profit_steps = b.trailing_steps = 0;
      break;
    default:
      b.order_preset = OrderProfilePreset::Qscalp;
      b.order_throw_steps = 0;
      b.market_buy = b.market_sell = b.market_close = b.market_reverse = true;
      break;
  }
  b.active_profile.reset();
}

}  // namespace korvid::settings
