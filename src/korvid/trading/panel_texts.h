// The texts the trading panel, the ladders and the confirmation form build from a panel's
// trading snapshot: marker labels, PnL lines and summaries, the ladder anchor, the margin and
// money lines and the money check of a buy. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/trading/panel_snapshot.h"

namespace korvid::settings {
struct ConnectionSettings;
}

namespace korvid::trading {

// Role 0 an order, 1 a stop-loss leg, 2 a take-profit leg, 3 and above the position marker.
std::string order_tp_sl_text(uint8_t role, double quantity, uint8_t qty_decimals, bool show_pnl, double pnl);

// The realized result in money, the total with the unrealized part, and the fees shown.
double view_realized_pnl(const PanelTradingView& v);
double view_total_pnl(const PanelTradingView& v);

std::optional<std::string> position_pnl_short(const PanelTradingView& v);
std::string position_pnl_line(const PanelTradingView& v);

enum class PnlDisplayMode : uint8_t { Money = 0, PerUnit = 1, Percent = 2 };
std::string pnl_display_text(double pnl, double quantity, double entry_price, PnlDisplayMode mode,
                             uint8_t price_decimals);

struct SummarySegment {
  std::string text;
  uint8_t role = 0;  // 0 label, 1 value, 2 PnL
  friend bool operator==(const SummarySegment&, const SummarySegment&) = default;
};
// One line in three widths; the caller shows the longest that fits.
struct PositionSummary {
  std::vector<SummarySegment> full, medium, short_;
};
std::optional<PositionSummary> position_summary_segments(const PanelTradingView& v, double price,
                                                         std::string_view price_label, std::string_view pnl_text);
PositionSummary flat_summary_segments(std::string_view volume_text);


std::optional<std::string> margin_line(const PanelTradingView& v);
// "Может быть устаревшим — {why}" while the venue's last read failed; none otherwise.
std::optional<std::string> stale_line(const PanelTradingView& v);
std::string money_limit_line(const PanelTradingView& v);
// The earlier run's legs still listed that nothing manages as the position's protection; none
// when there are none.
std::optional<std::string> unmanaged_legs_line(const PanelTradingView& v);

// A buy that the account's free money does not cover; none for sells, reduce-only orders,
// unknown funds and everything that fits.
std::optional<std::string> quik_money_check(const PanelTradingView& v, tr::OrderSide side, double quantity,
                                            std::optional<double> price, bool reduce_only);
// Order submission's funds check: the same rule.
inline std::optional<std::string> funds_check(const PanelTradingView& v, tr::OrderSide side, double quantity,
                                              std::optional<double> price, bool reduce_only) {
  return quik_money_check(v, side, quantity, price, reduce_only);
}

}  // namespace korvid::trading

namespace korvid::trading {

// A working order's row in the trading panel's list: "#id SIDE qty × price"; a stop order
// shows its trigger ("× рынок, стоп 99.5", "× 99.4, стоп 99.5"); a market order "× рынок".
std::string open_order_row_text(const SnapshotOrderRow& o, uint8_t qty_decimals, uint8_t price_decimals);

// The one-line title of an action in the confirmation form.
std::string order_action_title(const OrderAction& action);
// The warning of a connection that trades real money; none for demo and unusable entries.
std::optional<std::string> real_account_notice(const settings::ConnectionSettings& c);
// Where an order goes, named for the confirmation: "Куда: " + the connection + " · " + the
// account (its name and the code sent, when they differ).
std::string order_venue_line(const settings::ConnectionSettings& c, std::string_view account_code);
// "Защита ≈ от цены исполнения: стоп …, тейк …": where the book would arm the legs of a new
// order, by the book's own leg rule, were it filled at its limit price (a market order at the
// best opposite price, else the latest print). The legs are armed from the fill price, hence
// the "≈". None when nothing can be computed. Protection in steps moves by steps × tick.
std::optional<std::string> order_protection_text(const tr::ProtectionSpec& spec, const tr::OrderRequest& request,
                                                 const DepthSnapshot& depth);

}  // namespace korvid::trading
