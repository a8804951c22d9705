// Order profiles of the bubble DOM: named snapshots of its order-entry settings, kept in the
// `order_profiles` list of a BubbleDomSettings. Every key of a profile is required.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvid/ui/model/settings/enums.h"
#include "korvid/ui/model/settings/kit.h"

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

}  // namespace korvid::settings
