// Orders from the DOM ladder: the DOM under a point, the price of the row under it, the
// ladder's order bands, the band press (pick, move), the row press that prices or places an
// order in the linked trading panel, and the secondary-button band cancel. New orders and
// moves go to `trade_entry_start`; the cancel goes straight to submission. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/order_bands.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

// What started an order, for the repeated-press guard: one value per hotkey, per ladder row
// and side, per band move.
namespace trade_control {
inline constexpr uint64_t kHotkey = 1ull << 56;
inline constexpr uint64_t kLadderRow = 2ull << 56;
inline constexpr uint64_t kBandMove = 3ull << 56;
inline uint64_t hotkey(uint8_t action) { return kHotkey | action; }
// `side` 0 buy, 1 sell.
inline uint64_t ladder_row(uint64_t row, uint8_t side) { return kLadderRow | ((row & ((1ull << 48) - 1)) << 1) | (side & 1); }
inline uint64_t band_move(uint32_t local_id) { return kBandMove | local_id; }
}  // namespace trade_control

// A DOM under a point: a copy of its panel and its body (the leaf less the header).
struct DomHit {
  model::PanelState panel;
  render::Rect body;
  uint64_t window_id = 0;  // the workspace window
};
std::optional<DomHit> dom_row_at_point(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id);
// The price of the ladder row under (x, y), on the rows the last frame drew; none off the rows.
std::optional<double> dom_row_price_at_point(App& app, const DomHit& hit, float x, float y);
// Index of the ladder row under (x, y) the same way.
std::optional<uint64_t> dom_row_index_at_point(App& app, const DomHit& hit, float x, float y);
// The configured ladder column under x the same way; none between or beyond the columns.
std::optional<settings::DomColumnKind> dom_column_at_point(App& app, const DomHit& hit, float x);
// The cells of the first configured column of `kind` on the visible rows, with their rows' prices.
std::vector<std::pair<double, render::Rect>> dom_column_cells(App& app, const DomHit& hit, settings::DomColumnKind kind);

// The ladder's view of a panel's trading snapshot; labels through the trading texts.
panels::TradingView dom_trading_view(App& app, uint64_t panel_id);
// The views of the OS window's DOM panels, taken before a frame locks the stores (the frame
// context carries them as its trading states).
using DomTradingViews = std::unordered_map<uint64_t, panels::TradingView>;
DomTradingViews dom_trading_views(App& app, uint64_t os_id);
// A DOM's view among the frame's trading states; none when they hold none for it.
const panels::TradingView* dom_trading_view_in(const DomTradingViews* views, uint64_t panel_id);
std::optional<uint32_t> dom_picked_order(const App* app);
struct DomBands {
  std::vector<panels::OrderBand> bands;
  std::vector<panels::OrderBandRect> rects;
};
// None when the effective `show_order_bands` is off, no band is made or the settings lock is
// poisoned.
std::optional<DomBands> dom_order_bands_at(App& app, const DomHit& hit);

// Where a refused modify says why: the panel's trading status line unless given.
using ModifyRefusal = void (*)(App& app, uint64_t panel_id, std::string_view text);
// Order modify of a picked order, started as gesture `control` (a band move unless given);
// false when the panel or the order is not found.
bool dom_move_picked_order(App& app, uint64_t panel_id, const std::string& symbol, uint32_t local_id, double price,
                           std::optional<uint64_t> control = std::nullopt, ModifyRefusal refuse = nullptr);

bool dom_trading_press(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id);
bool dom_row_order_click(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id);
// Secondary button: a press on an order's band cancels it at once; false elsewhere.
bool dom_band_cancel_press(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id);

// The left release after a press on an order band: on another row of the same ladder the
// order moves there. False when no band was held or the release stays on its row.
bool dom_band_drag_end(App& app, const render::OsWindow& os, uint64_t os_id);

// The press-chain links.
bool dom_trading_press_link(App& app, const PressContext& ctx);
bool dom_row_order_click_link(App& app, const PressContext& ctx);

}  // namespace korvid::ui::app
