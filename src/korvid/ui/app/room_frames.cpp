#include "korvid/ui/app/room_frames.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/panels/trading/input.h"

namespace korvid::ui::app {

namespace {

// The ladders' order bands read the trading state, which takes the store locks itself.
const RoomFrameSteps kSteps[] = {
    {.take = [](App& app, uint64_t os) { app.dom_trading.views = panels::dom::dom_trading_views(app, app.trading_ui, os); },
     .prepare = [](App& app, const kit::RoomFrame& f) { panels::dom_frame_prepare(app, app.dom_views, f); },
     .prepare_market = [](App& app, const kit::RoomFrame& f,
                          const core::MarketStore& m) { panels::dom_frame_prepare_market(app, app.dom_views, f, m); }},
    {.take = [](App& app, uint64_t os) {
       app.bubble_trading_views = panels::bubble::bubble_trading_views(app, app.trading_ui, os);
     }},
    {.prepare = [](App& app, const kit::RoomFrame& f) { panels::heatmap_frame_prepare(app.heatmap_views, f); },
     .animating = [](App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) {
       panels::heatmap_frame_animating(app.heatmap_views, app.panel_caches.heatmap, f, out);
     }},
    {.prepare = [](App& app, const kit::RoomFrame& f) {
       panels::trading::trading_frame_prepare(app.trading_ui, f.os_window, f.window, f.settings);
     }},
    {.prepare_market = [](App& app, const kit::RoomFrame& f,
                          const core::MarketStore&) { panels::notes::notes_frame_prepare(app.notes_room, f); }},
};

}  // namespace

std::span<const RoomFrameSteps> room_frame_steps() { return kSteps; }

}  // namespace korvid::ui::app
