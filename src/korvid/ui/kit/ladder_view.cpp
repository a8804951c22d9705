#include "korvid/ui/kit/ladder_view.h"

#include <algorithm>
#include <iterator>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"

namespace korvid::ui::kit {

void ladder_recenter(PanelViewTables& t, uint64_t panel_id, const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel_id, clock);
  std::fill(std::begin(r.hover_marks), std::end(r.hover_marks), 0);
}

bool ladder_tick_group_step(UiContext& ui, uint64_t panel_id, uint64_t os_window, bool up) {
  auto wid = ui.window_lookup().workspace_window_of(os_window);
  if (!wid) return false;
  uint32_t value = 0;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return false;
    model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr || !model::panel_step_tick_group(w->panels, panel_id, up ? 1 : -1)) return false;
    value = model::panel_by_id(w->panels, panel_id)->tick_group;
  }
  auto& log = log::get("korvid::ui::render::app::panel_tick_group");
  log.info("panel {}: tick_group -> {}", panel_id, value);
  if (Status s = ui.save_workspace(); !s) log.warn("save_workspace after tick_group: {}", s.error().message);
  return true;
}

}  // namespace korvid::ui::kit
