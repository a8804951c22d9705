// The DOM room's order presses: the DOM under a point, the price of the row under it, the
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
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/common/order_bands.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::panels::dom {

struct DomViews;

using kit::PressContext;
using kit::UiContext;
using trade_entry::TradingUi;


// A DOM under a point: a copy of its panel and its body (the leaf less the header).
struct DomHit {
  model::PanelState panel;
  render::Rect body;
  uint64_t window_id = 0;  // the workspace window
};
std::optional<DomHit> dom_row_at_point(UiContext& ui, const render::OsWindow& os, float x, float y, uint64_t os_id);
// The ladder of a DOM under a point as its body draws it: the panel's effective settings and its
// layout with the room's scroll; none without the settings.
struct DomLadder {
  settings::DomPanelSettings settings;
  panels::common::DomLadderLayout layout;
};
std::optional<DomLadder> dom_ladder_of(UiContext& ui, DomViews& views, const DomHit& hit);
// The same for the panel under the pointer as routing found it.
std::optional<DomHit> dom_hit_under(UiContext& ui, const std::optional<kit::PointerPanel>& under, uint64_t os_id,
                                    float y);
// The price of the ladder row under (x, y), on the rows the last frame drew; none off the rows.
std::optional<double> dom_row_price_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x, float y);
// Index of the ladder row under (x, y) the same way.
std::optional<uint64_t> dom_row_index_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x, float y);
// The configured ladder column under x the same way; none between or beyond the columns.
std::optional<settings::DomColumnKind> dom_column_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x);
// The cells of the first configured column of `kind` on the visible rows, with their rows' prices.
std::vector<std::pair<double, render::Rect>> dom_column_cells(UiContext& ui, DomViews& views, const DomHit& hit, settings::DomColumnKind kind);

// The ladder's view of a panel's trading snapshot; labels through the trading texts.
common::TradingView dom_trading_view(UiContext& ui, TradingUi& t, uint64_t panel_id);
// The DOM panels' trading views of the window being drawn, by panel.
using DomTradingViews = std::unordered_map<uint64_t, common::TradingView>;

// An order band of a ladder held since its press, moved to the row of the release.
struct DomBandDrag {
  uint64_t os_window = 0, panel_id = 0, row = 0;
  uint32_t local_id = 0;
};

// The DOM room's trading state: the held band and the views the dock frame takes before the
// bodies of a window.
struct DomTradingRoom {
  std::optional<DomBandDrag> band_drag;
  DomTradingViews views;
};

// The views of the OS window's DOM panels, taken before a frame locks the stores (the frame
// context carries them as its trading states).
DomTradingViews dom_trading_views(UiContext& ui, TradingUi& t, uint64_t os_id);
// A DOM's view among the frame's trading states; none when they hold none for it.
const common::TradingView* dom_trading_view_in(const DomTradingViews* views, uint64_t panel_id);
struct DomBands {
  std::vector<common::OrderBand> bands;
  std::vector<common::OrderBandRect> rects;
};
// None when the effective `show_order_bands` is off, no band is made or the settings lock is
// poisoned.
std::optional<DomBands> dom_order_bands_at(UiContext& ui, DomViews& views, TradingUi& t, const DomHit& hit);


// The press-chain links, on the panel routing found under the pointer.
bool dom_trading_press_link(UiContext& ui, DomViews& views, TradingUi& t, DomTradingRoom& room, const PressContext& ctx);
bool dom_row_order_click_link(UiContext& ui, DomViews& views, TradingUi& t, const PressContext& ctx);
// The row click at a point of an OS window, the panel looked up there.
bool dom_row_order_click(UiContext& ui, DomViews& views, TradingUi& t, const render::OsWindow& os, float x, float y, uint64_t os_id);
// Secondary button: a press on an order's band cancels it at once; false elsewhere.
bool dom_band_cancel_link(UiContext& ui, DomViews& views, TradingUi& t, const PressContext& ctx);

// The left release after a press on an order band: on another row of the same ladder the
// order moves there. False when no band was held or the release stays on its row.
bool dom_band_drag_end(UiContext& ui, DomViews& views, TradingUi& t, DomTradingRoom& room, const PressContext& ctx);

}  // namespace korvid::ui::panels::dom
