// The body of every visible panel: what the dock frame gathers once per window frame and lends
// to the bodies, and the dispatch through each kind's body (room_bindings.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/caches.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "korvid/ui/panels/tape/panel.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::app {

struct App;

using kit::PanelFrameContext;

using panels::dom::row_hover_intensity;

// The App's shares of the context: the application and the time.
void panel_frame_bind(PanelFrameContext& ctx, App& app);

void panel_placeholder_body(const PanelBody& body);

// The leaf less the 22-px header of a content panel whose header is shown; at least 1 px high.
render::Rect panel_content_rect(const model::PanelState& panel, const render::Rect& leaf);
// One plain fill of the panel background, cut to the clip; nothing for an empty rect.
void panel_body_fill(const render::Rect& r, const render::UiMetrics& m, render::DrawList& list);

// The panel's body from its kind's entry; `app` none in a bare frame.
void panel_content_dispatch(App* app, const model::PanelState& panel, const render::Rect& leaf,
                            const PanelFrameContext& frame, dock::DockState& dock, render::DrawList& main,
                            render::TextContext& text, render::DrawList& overlay, bool popups);

}  // namespace korvid::ui::app
