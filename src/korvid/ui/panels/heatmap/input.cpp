/*
 * Turns presses, pointer moves, releases and wheel turns into changes to the per-panel views held
 * in HeatmapViews. The outer functions look up the panel, its layout or its settings and hand them
 * to inner ones that change the view. A press stores a drag with its starting values, each pointer
 * step works from those values, and the release clears the drag and decides whether the view is
 * live again. Two frame functions hide crosshairs under a popup and report when a live heatmap
 * next needs drawing.
 */
#include "korvid/ui/panels/heatmap/input.h"

#include <algorithm>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/common/laid_out.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "korvid/ui/panels/heatmap/views.h"

namespace korvid::ui::panels::heatmap {

namespace {

std::optional<uint64_t> hovered_in(kit::UiContext& ui, uint64_t window) {
  const auto& over = ui.dock_views().hovered_panel;
  auto it = over.find(window);
  if (it == over.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// The column width comes from the stepped scroll fraction, not the raw clock, so a drag measures
// columns of the width that step gives for drawing. Without a view for the panel the width stays
// 1.
HeatmapPanelLayout heatmap_panel_layout(kit::UiContext& ui, HeatmapViews& views, const render::Rect& content, uint64_t panel) {
  const HeatmapLayout l = heatmap_layout(content);
  HeatmapPanelLayout out{l.plot, l.price_axis, l.time_axis, l.chip, 1};
  if (const HeatmapView* v = views.find(panel)) {
    const HeatmapModel& m = v->model;
    const float drawn = heatmap_scroll_step(m, l.plot.w, texts::now_unix_ms(ui.time_source())).fraction;
    out.column_width = heatmap_plot(l.plot, m, drawn).cw;
  }
  return out;
}

bool heatmap_press(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, const HeatmapPanelLayout& l, float x, float y) {
  HeatmapView& v = views[panel];
  auto back_to_live = [&] {
    v.scroll = 0;
    v.reference.reset();
    v.group_override = 0;
    v.zoom = 1;
    v.drag.reset();
    v.frozen = false;
    v.live = true;
  };
  if (l.chip.contains(x, y)) {
    if (v.paused) {
      back_to_live();
      v.paused = false;
    } else {
      // The window end is taken from the model at the moment of pausing. With no cells there is
      // nothing to hold, so frozen stays false although the view is paused.
      v.frozen_end = v.model.window_end;
      v.frozen = !v.model.cells.empty();
      v.paused = true;
      v.live = false;
    }
    ui.redraw(window);
    return true;
  }
  if (!l.plot.contains(x, y)) return false;
  const unsigned __int128 now = texts::now_unix_ms(ui.time_source());
  // A last_press_ms of 0 means no earlier press counts, so the first press can't be taken for a
  // double one.
  if (v.last_press_ms != 0 && input::is_double_click(now, v.last_press_ms)) {
    back_to_live();
    // Forgetting the press makes a quick third one start a drag instead of counting as a second
    // double press.
    v.last_press_ms = 0;
    ui.redraw(window);
    return true;
  }
  v.frozen = false;
  const uint64_t step = std::max<uint64_t>(v.model.step, 1);
  uint64_t reference = 0;
  if (v.reference) {
    reference = *v.reference;
  } else {
    // With no reference set yet, the drag starts from the price at the model's middle row: step 5,
    // base_row 100 and 41 rows give 5 * (100 + 20) = 600. The 128-bit product can't wrap before it
    // is capped at the 64-bit maximum.
    const unsigned __int128 r =
        static_cast<unsigned __int128>(step) * (static_cast<unsigned __int128>(v.model.base_row) + v.model.rows / 2);
    reference = r > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(r);
  }
  // The scroll, reference, step and column width are fixed here for the whole drag. Later moves
  // are measured from the press point, so rounding doesn't add up from move to move, and a newest
  // column that grows meanwhile doesn't shift the scale.
  v.drag = HeatmapDrag{x, y, v.scroll, reference, step, l.column_width};
  v.last_press_ms = now;
  return true;
}

// Ends at most one drag, the first found, so the order of candidates matters and a repeated id
// does no harm. The view goes live again only if it isn't paused and was dragged back to scroll 0.
bool heatmap_drag_end(kit::UiContext& ui, HeatmapViews& views, uint64_t window, std::span<const uint64_t> candidates) {
  // A drag left running would follow the cursor with the button up.
  for (uint64_t id : candidates) {
    HeatmapView* v = views.find(id);
    if (v == nullptr || !v->drag) continue;
    v->drag.reset();
    v->live = !v->paused && v->scroll == 0;
    ui.redraw(window);
    return true;
  }
  return false;
}

void heatmap_pointer_step(kit::UiContext& ui, HeatmapViews& views, uint64_t window, std::optional<uint64_t> hovered,
                          const std::optional<HeatmapPanelLayout>& hovered_layout, std::span<const uint64_t> heatmaps,
                          float x, float y) {
  // A running drag takes the whole step and returns, so no crosshair is updated during it.
  if (hovered) {
    HeatmapView* found = views.find(*hovered);
    if (found != nullptr && found->drag) {
      HeatmapView& v = *found;
      const HeatmapDrag& d = *v.drag;
      const input::HeatmapDragStep s = input::heatmap_drag_step(x, y, d.press_x, d.press_y, d.column_width,
                                                                d.scroll_at_press, d.reference_at_press.value_or(0), d.step);
      // Moves too small to change the offset or the reference cost no redraw.
      if (s.offset == v.scroll && v.reference == s.reference) return;
      v.scroll = s.offset;
      v.reference = s.reference;
      // Live is only switched off here. Coming back to offset 0 in mid-drag doesn't restore it;
      // heatmap_drag_end does that on release.
      if (s.offset != 0) v.live = false;
      v.crosshair.reset();
      ui.redraw(window);
      return;
    }
  }
  const bool inside = hovered && hovered_layout && hovered_layout->plot.contains(x, y) && !hovered_layout->chip.contains(x, y);
  bool changed = false;
  // Every listed heatmap is visited, not just the hovered one, so a crosshair left on a neighbour
  // is removed when the pointer crosses over.
  for (uint64_t id : heatmaps) {
    std::optional<std::pair<float, float>> next;
    if (inside && hovered == id) next = std::pair{x, y};
    HeatmapView* v = views.find(id);
    if (v == nullptr) {
      // A view is created only when it has a crosshair to show; a panel without a view has none to
      // clear.
      if (!next) continue;
      v = &views[id];
    }
    if (v->crosshair != next) {
      v->crosshair = next;
      changed = true;
    }
  }
  if (changed) ui.redraw(window);
}

void heatmap_clear_hover(HeatmapViews& views, std::span<const uint64_t> heatmaps) {
  for (uint64_t id : heatmaps) {
    if (HeatmapView* v = views.find(id)) v->crosshair.reset();
  }
}

void heatmap_wheel(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, float d, bool shift,
                   const settings::HeatmapSettings& heat) {
  HeatmapView& v = views[panel];
  // The zoom helpers work on a copy of the zoom fields, and the results are written back below.
  // The live flag goes in but isn't copied back, so a wheel turn leaves v.live as it was.
  input::HeatmapZoomView z{v.column_override, v.group_override, v.zoom, v.scroll, v.live};
  if (shift) {
    input::wheel_zoom_group(z, d, heat.price_group);
  } else {
    input::wheel_zoom_width(z, d, heat.visible_buckets);
  }
  v.column_override = z.column_override;
  v.group_override = z.group_override;
  v.zoom = z.zoom;
  v.scroll = z.scroll;
  ui.redraw(window);
}

// Walks the window's dock afresh and gives none if the window isn't known to the workspace, the
// workspace lock is poisoned, the panel is absent or of another kind, or its leaf isn't visible.
std::optional<HeatmapPanelLayout> heatmap_layout_for_panel(kit::UiContext& ui, HeatmapViews& views, const render::OsWindow& os,
                                                           uint64_t panel, uint64_t window) {
  auto wid = ui.window_lookup().workspace_window_of(window);
  if (!wid) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  std::optional<render::Rect> content;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(*wid);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel) : nullptr;
    if (p == nullptr || p->kind != model::PanelKind::Heatmap) return std::nullopt;
    std::vector<model::DockLeafRect> leaves;
    model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
    for (const model::DockLeafRect& l : leaves) {
      if (l.panel_id == panel && l.visible) content = dock::to_rect(dock::panel_content_rect(*p, l.rect));
    }
  }
  if (!content) return std::nullopt;
  return heatmap_panel_layout(ui, views, *content, panel);
}

bool heatmap_press_link(kit::UiContext& ui, HeatmapViews& views, const kit::PressContext& ctx) {
  if (!ctx.panel || ctx.panel->kind != model::PanelKind::Heatmap) return false;
  const uint64_t panel = ctx.panel->panel_id;
  return heatmap_press(ui, views, ctx.window, panel, heatmap_panel_layout(ui, views, ctx.panel->content, panel), ctx.x, ctx.y);
}

bool heatmap_release_link(kit::UiContext& ui, HeatmapViews& views, const kit::PressContext& ctx) {
  // The hovered heatmap's drag, else one the cursor left before the release.
  std::vector<uint64_t> candidates;
  // The hovered panel goes first so its drag wins. It may appear again in the window's list, which
  // is harmless because the search stops at the first drag.
  if (auto panel = hovered_in(ui, ctx.window)) candidates.push_back(*panel);
  for (uint64_t id : common::panels_of_kind_in_window(ui, ctx.window, model::PanelKind::Heatmap))
    candidates.push_back(id);
  return heatmap_drag_end(ui, views, ctx.window, candidates);
}

void heatmap_pointer_moved(kit::UiContext& ui, HeatmapViews& views, const render::OsWindow& os, uint64_t window) {
  const std::optional<uint64_t> hovered = hovered_in(ui, window);
  std::optional<HeatmapPanelLayout> layout;
  if (hovered) {
    const HeatmapView* v = views.find(*hovered);
    // During a drag the pointer step returns before it reads the layout, so the dock walk is
    // skipped.
    if (v == nullptr || !v->drag) layout = heatmap_layout_for_panel(ui, views, os, *hovered, window);
  }
  heatmap_pointer_step(ui, views, window, hovered, layout,
                       common::panels_of_kind_in_window(ui, window, model::PanelKind::Heatmap), os.cursor[0],
                       os.cursor[1]);
}

void heatmap_clear_hover_in_window(kit::UiContext& ui, HeatmapViews& views, uint64_t window) {
  heatmap_clear_hover(views, common::panels_of_kind_in_window(ui, window, model::PanelKind::Heatmap));
}

void heatmap_wheel_at(kit::UiContext& ui, HeatmapViews& views, uint64_t window, uint64_t panel, float d) {
  // Poisoned settings drop the wheel turn, while a poisoned workspace or an unknown panel falls
  // back to these default settings. Both read guards end before the view is changed.
  settings::HeatmapSettings heat;
  {
    kit::UiHandles& h = ui.shared_handles();
    auto s = h.settings->read();
    if (s.poisoned()) return;
    auto ws = h.workspace->read();
    if (!ws.poisoned())
      if (const model::PanelState* p = model::workspace_panel(*ws, panel))
        heat = model::effective_heatmap_settings(*p, *s).heatmap;
  }
  heatmap_wheel(ui, views, window, panel, d, (ui.held_modifiers() & kit::kModShift) != 0, heat);
}

void heatmap_frame_prepare(HeatmapViews& views, const kit::RoomFrame& f) {
  if (!f.pointer_owned) return;
  for (const auto& [id, p] : f.window.panels) {
    if (p.kind != model::PanelKind::Heatmap) continue;
    if (HeatmapView* v = views.find(id)) v->crosshair.reset();
  }
}

void heatmap_frame_animating(const HeatmapViews& views, const kit::RoomFrame& f, kit::RoomFollowUp& out) {
  for (const auto& [id, p] : f.window.panels) {
    const HeatmapView* found = views.find(id);
    if (found == nullptr || p.kind != model::PanelKind::Heatmap) continue;
    const HeatmapView& v = *found;
    // A paused, scrolled-back or still empty view doesn't move with the clock, so it asks for no
    // frames.
    if (!(v.initialised && v.live && !v.paused && v.model.window_end != 0)) continue;
    out.drawing = true;
    for (const model::DockLeafRect& leaf : f.leaves) {
      if (leaf.panel_id != id || !leaf.visible) continue;
      const render::Rect content = dock::to_rect(dock::panel_content_rect(p, leaf.rect));
      const auto step = heatmap_scroll_step(v.model, heatmap_layout(content).plot.w, out.now_ms);
      // Keeps the earliest time over all heatmaps: with 5000 already due, a step at 4800 replaces
      // it and one at 5200 doesn't. A full column has no next step and leaves it alone.
      if (step.next_ms && (!out.due_ms || *step.next_ms < *out.due_ms)) out.due_ms = step.next_ms;
      const auto& shades = views.render_cache.shades;
      // While the shown scale differs from the model's, the shading is still easing, so a frame is
      // wanted without waiting for the next column step.
      if (auto sh = shades.find(id); sh != shades.end() && v.model.scale_max != 0 &&
                                     sh->second.shown != static_cast<float>(v.model.scale_max))
        out.soon = true;
    }
  }
}

}  // namespace korvid::ui::panels::heatmap
