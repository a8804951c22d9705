// Edits of a bubble-DOM panel's settings made from the panel itself: zone resets and the
// profit display, zone collapse, share keys, the clusters switch, the stored drags, working
// volumes, the order preset and order profiles. Each one goes through one write routine that
// gives the panel its own record (from the global section when it has none) and saves the
// workspace; a poisoned lock or a panel that went skips the edit and the save.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "korvid/settings/bubble_dom.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::bubble {

using kit::UiContext;

// The write routine: `window_id` 0 finds the panel in any window. False when skipped.
bool bubble_settings_edit(UiContext& ui, uint64_t window_id, uint64_t panel_id,
                          const std::function<void(settings::BubbleDomSettings&)>& edit,
                          std::string_view save_what = "save_workspace after bubble zone edit");

// The four shares back to 0.42, 0.27, 0.38, 0.42; the column width and the footer to automatic.
void bubble_zone_reset_1(UiContext& ui, uint64_t window_id, uint64_t panel_id);
void bubble_zone_reset_2(UiContext& ui, uint64_t window_id, uint64_t panel_id);
void bubble_zone_reset_3(UiContext& ui, uint64_t window_id, uint64_t panel_id);
// `mode` 0 money, 1 points, 2 percent.
void bubble_profit_display_set(UiContext& ui, uint64_t window_id, uint64_t panel_id, uint8_t mode);
inline void bubble_zone_set(UiContext& ui, uint64_t window_id, uint64_t panel_id, uint8_t mode) {
  bubble_profit_display_set(ui, window_id, panel_id, mode);
}
// Zone 0 flips the footprint's collapse, 1 the prints'; others do nothing (false).
bool bubble_zone_toggle(UiContext& ui, uint64_t window_id, uint64_t panel_id,
                        const settings::BubbleDomSettings& effective, uint8_t zone);
// "Показать кластеры": never -> auto, otherwise never.
void bubble_zone_menu_apply(UiContext& ui, uint64_t panel_id);
// "[" / "]": the footprint share, with Shift the prints share (narrow) or the ladder share.
void bubble_share_nudge(UiContext& ui, uint64_t window_id, uint64_t panel_id, float delta, bool shift, bool narrow);

// Working volumes: the choice of the panel's instrument, in the global section and in the
// panel's own record when it has one.
void bubble_dom_volume_edit(UiContext& ui, uint64_t panel_id, uint64_t window_id, settings::VolumeChoiceUnit unit,
                            uint8_t entry);
// The other unit, the same entry.
void bubble_dom_volume_step(UiContext& ui, uint64_t panel_id, uint64_t window_id);
// The next order preset; the active profile goes.
void bubble_zone_edit_commit(UiContext& ui, uint64_t panel_id);
void bubble_dom_order_profile_save(UiContext& ui, uint64_t panel_id);
void bubble_dom_order_profile_edit(UiContext& ui, uint64_t panel_id);

}  // namespace korvid::ui::panels::bubble
