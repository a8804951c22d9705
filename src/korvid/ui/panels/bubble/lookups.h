// The lookups every bubble-DOM input starts from: the panel checked to be a bubble DOM, its
// effective settings, and its geometry as drawn (the dock leaf of the panel in its window,
// a drag in progress preferred over the stored sizes). Results are copies; a poisoned lock or a
// panel of another kind gives the "absent" answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/settings/settings.h"
#include "korvid/util/result.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/bubble/layout.h"
#include "korvid/ui/panels/bubble/state.h"

namespace korvid::ui::panels::bubble {

struct BubbleViews;

using kit::UiContext;

std::optional<model::PanelState> bubble_dom_panel_state(UiContext& ui, uint64_t panel_id);
// The effective order preset; 255 when absent.
uint8_t bubble_dom_effective_mode(UiContext& ui, uint64_t panel_id);
// 1 when clusters may show, 0 when never, 2 when absent.
uint8_t bubble_dom_effective_flag(UiContext& ui, uint64_t panel_id);
// The active profile's name, "нет" without one; none when absent.
std::optional<std::string> bubble_dom_order_profile_view(UiContext& ui, uint64_t panel_id);

// The panel's own record, else the global section with the theme's sizes; the style clamped.
settings::BubbleDomPanelSettings bubble_effective_settings(const model::PanelState& panel, const settings::Settings& s);
// The layout inputs of the settings, a drag of `input` (when given) preferred.
BubbleLayoutInputs bubble_layout_inputs(const settings::BubbleDomSettings& s, const BubbleInputState* input);


struct BubblePanelGeometry {
  BubbleDomLayout layout;
  settings::BubbleDomPanelSettings settings;
  render::Rect content;
  uint64_t window_id = 0;  // workspace window
};
std::optional<BubblePanelGeometry> bubble_dom_layout_for_panel(UiContext& ui, BubbleViews& views, const render::OsWindow& os,
                                                               uint64_t panel_id, uint64_t os_window_id);
// The same for the panel routing found under the pointer; none unless it is a bubble DOM.
std::optional<BubblePanelGeometry> bubble_dom_layout_in(UiContext& ui, BubbleViews& views, const kit::PointerPanel& under,
                                                        uint64_t os_window_id);

}  // namespace korvid::ui::panels::bubble
