#include "korvid/settings/order_profile.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<OrderProfile>& record_desc(const OrderProfile*) {
  using R = OrderProfile;
  static const RecordDesc<R> d("OrderProfile", {
                                                   field("name", &R::name).required(),
                                                   field("preset", &R::preset).required(),
                                                   field("market_buy", &R::market_buy).required(),
                                                   field("market_sell", &R::market_sell).required(),
                                                   field("market_close", &R::market_close).required(),
                                                   field("market_reverse", &R::market_reverse).required(),
                                                   field("order_throw_steps", &R::order_throw_steps).required(),
                                                   field("stop_loss_steps", &R::stop_loss_steps).required(),
                                                   field("take_profit_steps", &R::take_profit_steps).required(),
                                                   field("trailing_steps", &R::trailing_steps).required(),
                                               });
  return d;
}

std::string_view order_preset_label(OrderProfilePreset p) {
  switch (p) {
    case OrderProfilePreset::Qscalp: return "QScalp";
    case OrderProfilePreset::Vataga: return "Vataga";
    case OrderProfilePreset::Cscalp: return "CScalp";
    case OrderProfilePreset::Simple: return "Простая";
  }
  return "?";
}

}  // namespace korvid::settings
