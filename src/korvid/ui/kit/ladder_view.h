// The view steps every ladder panel shares, DOM and bubble DOM alike: back to the live price,
// and one step of the tick group. Below the rooms, so the application and the rooms run the
// same routine. UI thread only.
#pragma once

#include <cstdint>

#include "korvid/ui/kit/runtime.h"
#include "korvid/util/clock.h"

namespace korvid::ui::kit {

class UiContext;

// The panel's ladder follows the live price again from its next frame: its hover marks (the
// DOM and bubble DOM rooms clear their own anchor and scroll).
void ladder_recenter(PanelViewTables& t, uint64_t panel_id, const Clock& clock);

// One step of the panel's tick group (`up`: the next larger group) in the workspace window that
// OS window `os_window` shows; logs and saves, and answers true, only when the value changed.
bool ladder_tick_group_step(UiContext& ui, uint64_t panel_id, uint64_t os_window, bool up);

}  // namespace korvid::ui::kit
