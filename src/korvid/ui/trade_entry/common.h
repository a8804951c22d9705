// Small lookups the trade-entry paths share: owned copies of the settings and of a panel, the
// leaf under a point of an OS window, the reading of a typed volume and the order volume a
// panel's settings choose.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::trade_entry {

using kit::UiContext;

// None when the settings lock is poisoned.
std::optional<settings::Settings> settings_copy(UiContext& ui);
// None when the panel is not in the workspace or the lock is poisoned.
std::optional<model::PanelState> panel_copy(UiContext& ui, uint64_t panel_id);

struct PanelLeafHit {
  model::PanelState panel;
  render::Rect rect;  // the leaf, header included
  uint64_t window_id = 0;
};
// The first visible leaf of the window's dock that `pick` takes, with its panel.
std::optional<PanelLeafHit> panel_leaf_find(UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                            const std::function<bool(const model::DockLeafRect&)>& pick);

// The order picked for a modify (a DOM's or a bubble DOM's row marks it); none without a
// trading state.
std::optional<uint32_t> picked_order(const TradingUi* t);

// A positive finite number typed into a volume or price field.
std::optional<double> typed_volume(std::string_view text);

// A trading panel's two fields, 0 volume and 1 price: "Объём", "Цена".
std::string_view trading_field_label(uint8_t field);
std::string& field_text(TradingPanelInput& in, uint8_t field);
// The program writes a field's text whole: no selection, nothing refused.
void set_field_text(TradingPanelInput& in, uint8_t field, std::string text);
// The number an order reads from a field; none while the field holds a refused entry.
std::optional<double> panel_field_number(const TradingPanelInput& in, uint8_t field);
// Why an order found no number in the field.
std::string field_missing_text(const TradingPanelInput& in, uint8_t field);

// The order volume for `symbol`: the working volume the panel's effective bubble-DOM settings
// choose for it (a money amount turned into the quantity nearest to it at the price on a grid
// of `decimals` places, at most 8, at least one step), else the trading section's volume for
// the symbol. The flag is always set.
std::pair<bool, double> settings_map_get_by_name(const settings::Settings& s, const model::PanelState& panel,
                                                 const std::string& symbol, bool price_known, double price,
                                                 uint8_t decimals);

}  // namespace korvid::ui::trade_entry
