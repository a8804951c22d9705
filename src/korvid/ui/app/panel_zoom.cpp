/*
 * Reads and sets the zoom of DOM, tape and notes panels, turns it into a font size and passes tick
 * group steps on to the ladder code. Queries look the panel up by id under a read lock and fall
 * back to a default when it can't be found. The setter works in three stages: copy the global
 * settings, change the panel under the write lock, then save with no lock held.
 */
#include "korvid/ui/app/panel_zoom.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/kit/ladder_view.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
// NaN and infinities become 1.0, because a clamp would let NaN through.
float clamp_zoom(float z) { return std::isfinite(z) ? std::clamp(z, 0.5f, 2.0f) : 1.0f; }

// The zoom field a DOM or tape panel keeps in its own settings; null without them.
float* own_zoom(model::PanelState& p) {
  // The pointer leads into the panel record, so it may be used only while the workspace lock is
  // held.
  if (p.kind == model::PanelKind::Dom && p.dom_settings) return &p.dom_settings->dom.zoom;
  if (p.kind == model::PanelKind::Tape && p.tape_settings) return &p.tape_settings->tape.zoom;
  return nullptr;
}
}  // namespace

size_t panel_zoom_step_index(float z) {
  // 0.91 stands on 0.9 (index 1). 0.95 is 0.05 from both neighbours, so the second loop takes the
  // first step not below it, 1.0 (index 2). Anything above 1.25 ends at index 4, and NaN at 0,
  // since its comparisons are all false.
  for (size_t i = 0; i < kPanelZoomSteps.size(); ++i)
    if (std::fabs(kPanelZoomSteps[i] - z) < 0.02f) return i;
  for (size_t i = 0; i < 4; ++i)
    if (!(kPanelZoomSteps[i] < z)) return i;
  return 4;
}

std::optional<float> panel_zoom_by_id(kit::UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (p == nullptr) return std::nullopt;
  switch (p->kind) {
    // Stored values are clamped on reading, as set_panel_zoom writes a DOM or tape zoom unchecked.
    case model::PanelKind::Dom: return p->dom_settings ? clamp_zoom(p->dom_settings->dom.zoom) : 1.0f;
    case model::PanelKind::Tape: return p->tape_settings ? clamp_zoom(p->tape_settings->tape.zoom) : 1.0f;
    case model::PanelKind::Notes: return p->notes ? clamp_zoom(p->notes->zoom) : 1.0f;
    default: return std::nullopt;
  }
}

uint8_t panel_kind_by_id(kit::UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return kNoPanelKind;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (p == nullptr || model::panel_kind_is_dialog(p->kind)) return kNoPanelKind;
  return static_cast<uint8_t>(p->kind);
}

std::pair<float, float> panel_font_size(kit::UiContext& ui, uint64_t panel_id) {
  const float base = ui.theme_metrics().row_height;
  const float zoom = panel_zoom_by_id(ui, panel_id).value_or(1.0f);
  // With a row height of 20, zoom 0.5 gives 10, raised to 12, and zoom 1.5 gives 30. At zoom 1 the
  // row height is returned as it is, even below 12.
  if (std::isfinite(zoom) && std::fabs(zoom - 1.0f) >= 0.0001f) return {std::max(base * zoom, 12.0f), zoom};
  return {base, zoom};
}

void set_panel_zoom(kit::UiContext& ui, panels::notes::NotesRoom& notes_room, const PanelOpsHooks& ops, uint64_t panel_id, float zoom) {
  bool stored = false, notes = false;
  // A DOM or tape following the global section gets its own record first: the zoom is the
  // panel's alone.
  std::optional<settings::Settings> global;
  {
    auto st = ui.shared_handles().settings->read();
    if (!st.poisoned()) global = *st;
  }
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return;
    model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (p == nullptr) return;
    // The record is filled from the effective settings, so the panel looks the same apart from the
    // zoom, but later global changes no longer reach it.
    if (global && p->kind == model::PanelKind::Dom && !p->dom_settings)
      p->dom_settings = model::effective_dom_settings(*p, *global);
    if (global && p->kind == model::PanelKind::Tape && !p->tape_settings)
      p->tape_settings = model::effective_tape_settings(*p, *global);
    if (float* z = own_zoom(*p)) {
      *z = zoom;
      stored = true;
    } else if (p->kind == model::PanelKind::Notes && p->notes && std::isfinite(zoom)) {
      p->notes->zoom = std::clamp(zoom, 0.75f, 1.25f);
      stored = notes = true;
    }
  }
  // Panels of other kinds, and notes given a non-finite zoom, end here without a save.
  if (!stored) return;
  if (notes) {
    ops.notes_save_panel_state(ui, notes_room, panel_id);
    return;
  }
  // A panel's own settings live in the workspace section: a save of the settings alone would
  // write the section as it was before this change.
  if (Status s = ui.save_workspace(); !s)
    log::get("korvid::ui::render::app::panel_menu_click").warn("panel zoom save: {}", s.error().message);
}

bool set_panel_tick_group(kit::UiContext& ui, uint64_t panel_id, uint64_t os_window_id, bool up) {
  return kit::ladder_tick_group_step(ui, panel_id, os_window_id, up);
}

}  // namespace korvid::ui::app
