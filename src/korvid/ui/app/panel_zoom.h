// The zoom of DOM, tape and notes panels and the tick group of DOM and bubble-DOM panels: the
// queries every layout of a panel asks and the two setters the header buttons, the panel menu
// and the wheel call. Main thread; the caller holds no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "korvid/ui/kit/runtime.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::notes {
struct NotesRoom;
}

namespace korvid::ui::app {

struct PanelOpsHooks;

inline constexpr std::array<float, 5> kPanelZoomSteps = {0.75f, 0.9f, 1.0f, 1.1f, 1.25f};
// The step a zoom stands on: one within 0.02, else the first not below it.
size_t panel_zoom_step_index(float zoom);

// DOM and tape: their own settings' zoom, notes: the notebook's, clamped to 0.5..2.0 (1.0
// when unset or not finite); none for other kinds, a missing panel or a poisoned lock.
std::optional<float> panel_zoom_by_id(kit::UiContext& ui, uint64_t panel_id);
// (size, zoom): the theme's row height, and with a zoom other than 1 that height times the
// zoom, at least 12. The zoom is 1 for kinds without one.
std::pair<float, float> panel_font_size(kit::UiContext& ui, uint64_t panel_id);

// The kind byte of a panel (a dialog's kind is not a panel's); 255 for a dialog, a missing
// panel or a poisoned lock.
inline constexpr uint8_t kNoPanelKind = 255;
uint8_t panel_kind_by_id(kit::UiContext& ui, uint64_t panel_id);

// DOM and tape with their own settings take the value as it is; notes take it clamped to
// 0.75..1.25 (finite only). Saves when something was stored (a notes panel through `ops`).
void set_panel_zoom(kit::UiContext& ui, panels::notes::NotesRoom& notes_room, const PanelOpsHooks& ops, uint64_t panel_id, float zoom);

// One step of a DOM or bubble-DOM panel of that OS window's workspace window along the 16
// tick groups; logs and saves, and answers true, only when the value changed.
bool set_panel_tick_group(kit::UiContext& ui, uint64_t panel_id, uint64_t os_window_id, bool up);

}  // namespace korvid::ui::app
