// The `trading` section (trading.toml) and a trading panel's own settings with its position
// protection templates. Values are kept as read: nothing is clamped on reading or writing
// (protection_config_sanitized cleans a copy for use).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

struct TradingSettings {
  ConfirmMode confirm = ConfirmMode::Always;
  double volume = 1.0;                    // lots
  double slippage_pct = 0.0;              // percent, demo fills
  double fee_rate = 0.0;                  // fraction of the fill value, demo fills
  std::map<std::string, double> volumes;  // symbol -> lots; written only when not empty
  bool live_quik = false;
  std::optional<double> max_lots;
  std::optional<double> max_value;
  std::optional<double> max_position;
  double price_deviation_pct = 10.0;  // percent; 0 turns the check off
  std::optional<double> max_daily_loss;
  std::optional<double> max_drawdown;
  std::optional<uint32_t> max_daily_trades;
  std::optional<uint32_t> max_losing_streak;
  std::optional<double> max_loss_per_lot;
  friend bool operator==(const TradingSettings&, const TradingSettings&) = default;
};
const RecordDesc<TradingSettings>& record_desc(const TradingSettings*);

// The digits a protection distance keeps (hundredths of a percent or of a price step): what the
// settings window takes, stores and shows.
inline constexpr uint8_t kProtectionDecimals = 2;

// With unit Steps, sl/tp/trailing count price steps; breakeven_pct stays a percent.
struct ProtectionSpec {
  ProtectionUnit unit = ProtectionUnit::Percent;
  double sl_pct = 0.0;
  double tp_pct = 0.0;
  double breakeven_pct = 0.0;
  double trailing_pct = 0.0;
  double stop_throw_steps = 0.0;
  friend bool operator==(const ProtectionSpec&, const ProtectionSpec&) = default;
};
const RecordDesc<ProtectionSpec>& record_desc(const ProtectionSpec*);

struct ProtectionTemplate {
  std::string name;  // required
  ProtectionSpec spec;
  friend bool operator==(const ProtectionTemplate&, const ProtectionTemplate&) = default;
};
const RecordDesc<ProtectionTemplate>& record_desc(const ProtectionTemplate*);

// "Сбалансированный" and "Трейлинг", built fresh on every call.
std::vector<ProtectionTemplate> default_protection_templates();

struct ProtectionConfig {
  bool enabled = false;
  std::vector<ProtectionTemplate> templates = default_protection_templates();
  uint64_t active = 0;  // may exceed the list: the last template is then the chosen one
  friend bool operator==(const ProtectionConfig&, const ProtectionConfig&) = default;
};
const RecordDesc<ProtectionConfig>& record_desc(const ProtectionConfig*);

struct TradingPanelSettings {
  PanelStyle style;  // required
  TimeInForce tif = TimeInForce::Gtc;
  bool reduce_only = false;
  ProtectionConfig protection;
  friend bool operator==(const TradingPanelSettings&, const TradingPanelSettings&) = default;
};
const RecordDesc<TradingPanelSettings>& record_desc(const TradingPanelSettings*);

// A copy fit for use: default templates for an empty list, every distance finite, non-negative
// and within its cap (50 percent, 500 steps; breakeven 50; stop throw 500), blank names
// "Защита", `active` within the list.
ProtectionConfig protection_config_sanitized(const ProtectionConfig& config);

}  // namespace korvid::settings
