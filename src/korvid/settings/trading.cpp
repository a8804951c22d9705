/*
 * Ties the trading and protection records to their TOML keys and turns a stored protection config
 * into one that can be used as it stands. The record_desc overloads hand out one shared descriptor
 * per record type, which pairs key names with member pointers and checks no ranges. Ranges are
 * dealt with apart from that, in protection_config_sanitized, which works on a copy and falls back
 * on the default templates when the list is empty.
 */
#include "korvid/settings/trading.h"

#include <algorithm>
#include <cmath>

#include "korvid/settings/kit.h"

namespace korvid::settings {

namespace {
template <class T>
bool has_value(const std::optional<T>& v) {
  return v.has_value();
}
}  // namespace

// The pointer argument is unnamed and never read: its type alone picks the overload, so a null
// pointer of the right type is enough.
const RecordDesc<TradingSettings>& record_desc(const TradingSettings*) {
  using R = TradingSettings;
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference. The quoted names are the keys in the file: changing one cuts off values already
  // stored under it, while the member can be renamed freely.
  static const RecordDesc<R> d("TradingSettings",
                               {
                                   field("confirm", &R::confirm),
                                   field("volume", &R::volume),
                                   field("slippage_pct", &R::slippage_pct),
                                   field("fee_rate", &R::fee_rate),
                                   field("volumes", &R::volumes).write_if([](const auto& m) { return !m.empty(); }),
                                   field("live_quik", &R::live_quik),
                                   field("max_lots", &R::max_lots),
                                   field("max_value", &R::max_value),
                                   field("max_position", &R::max_position),
                                   field("price_deviation_pct", &R::price_deviation_pct),
                                   field("max_daily_loss", &R::max_daily_loss),
                                   field("max_drawdown", &R::max_drawdown),
                                   field("max_daily_trades", &R::max_daily_trades),
                                   field("max_losing_streak", &R::max_losing_streak),
                                   field("max_loss_per_lot", &R::max_loss_per_lot),
                               });
  return d;
}

const RecordDesc<ProtectionSpec>& record_desc(const ProtectionSpec*) {
  using R = ProtectionSpec;
  static const RecordDesc<R> d("ProtectionSpec", {
                                                     field("unit", &R::unit),
                                                     field("sl_pct", &R::sl_pct),
                                                     field("tp_pct", &R::tp_pct),
                                                     field("breakeven_pct", &R::breakeven_pct),
                                                     field("trailing_pct", &R::trailing_pct),
                                                     field("stop_throw_steps", &R::stop_throw_steps),
                                                 });
  return d;
}

const RecordDesc<ProtectionTemplate>& record_desc(const ProtectionTemplate*) {
  using R = ProtectionTemplate;
  static const RecordDesc<R> d("ProtectionTemplate", {
                                                         field("name", &R::name).required(),
                                                         field("spec", &R::spec),
                                                     });
  return d;
}

const RecordDesc<ProtectionConfig>& record_desc(const ProtectionConfig*) {
  using R = ProtectionConfig;
  static const RecordDesc<R> d("ProtectionConfig", {
                                                       field("enabled", &R::enabled),
                                                       field("templates", &R::templates),
                                                       field("active", &R::active),
                                                   });
  return d;
}

const RecordDesc<TradingPanelSettings>& record_desc(const TradingPanelSettings*) {
  using R = TradingPanelSettings;
  static const RecordDesc<R> d("TradingPanelSettings", {
                                                           field("style", &R::style).required(),
                                                           field("tif", &R::tif),
                                                           field("reduce_only", &R::reduce_only),
                                                           field("protection", &R::protection),
                                                       });
  return d;
}

// The specs are filled by position: unit, stop loss, take profit, breakeven, trailing, stop throw.
// The first template has a 2 percent stop, a 4 percent take and breakeven at 1; the second has no
// take and trails at 1.5. A member inserted in the middle of ProtectionSpec would shift these
// numbers without a compile error.
std::vector<ProtectionTemplate> default_protection_templates() {
  return {
      ProtectionTemplate{"Сбалансированный", ProtectionSpec{ProtectionUnit::Percent, 2.0, 4.0, 1.0, 0.0, 0.0}},
      ProtectionTemplate{"Трейлинг", ProtectionSpec{ProtectionUnit::Percent, 2.0, 0.0, 1.0, 1.5, 0.0}},
  };
}

namespace {

// Finite and above 0 stays (capped); anything else is 0.
double kept(double v, double cap) {
  // Infinity becomes 0 and not the cap. With a cap of 50, 80 gives 50, while -1, NaN and infinity
  // give 0.
  if (!std::isfinite(v) || !(v > 0.0)) return 0.0;
  return std::min(v, cap);
}

// An empty name counts as blank too, because all_of is true for an empty range. Only ASCII white
// space is looked at, so a no-break space counts as text.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

}  // namespace

ProtectionConfig protection_config_sanitized(const ProtectionConfig& config) {
  ProtectionConfig out;
  out.enabled = config.enabled;
  // Must come before the last step: it guarantees at least one template, without which size() - 1
  // would wrap around to a huge index.
  out.templates = config.templates.empty() ? default_protection_templates() : config.templates;
  for (ProtectionTemplate& t : out.templates) {
    ProtectionSpec& s = t.spec;
    // The same number can survive in one unit and be cut in the other: a stop of 120 stays 120 in
    // Steps and becomes 50 in Percent.
    double cap = s.unit == ProtectionUnit::Steps ? 500.0 : 50.0;
    s.sl_pct = kept(s.sl_pct, cap);
    s.tp_pct = kept(s.tp_pct, cap);
    s.trailing_pct = kept(s.trailing_pct, cap);
    // Takes the fixed 50 and not `cap`, since breakeven is a percent even when the unit is Steps.
    s.breakeven_pct = kept(s.breakeven_pct, 50.0);
    // A zero stop throw is meaningful (stop-market), so only NaN, infinities and negatives go.
    s.stop_throw_steps =
        (std::isfinite(s.stop_throw_steps) && s.stop_throw_steps >= 0.0) ? std::min(s.stop_throw_steps, 500.0) : 0.0;
    if (blank(t.name)) t.name = "Защита";
  }
  // An index past the end moves to the last template: 7 with two templates gives 1. The explicit
  // uint64_t is needed because size_t may be a different type, and std::min would then not deduce
  // one.
  out.active = std::min<uint64_t>(config.active, out.templates.size() - 1);
  return out;
}

}  // namespace korvid::settings
