/*
 * Answers questions about one bubble panel by copying what it needs out of the shared settings and
 * workspace. Settings are resolved first: the global section is read and its lock let go, then the
 * workspace is read and the panel's own record, if it has one, replaces the global one. The
 * geometry functions add the panel's content rectangle, found by walking the dock tree or taken
 * from the pointer routing, and run the layout on both together with a drag in progress. A
 * poisoned lock, an unknown window or a panel of another kind ends a lookup early with an absent
 * value.
 */
#include "korvid/ui/panels/bubble/lookups.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/templates.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::bubble {

using model::PanelKind;

namespace {

// The global section and the theme's sizes, copied under the settings read lock.
std::optional<settings::BubbleDomPanelSettings> global_bubble(UiContext& ui) {
  // The guard lives until the return, so the copy is complete before the lock is let go. The
  // callers here take the workspace lock only afterwards and so never hold both at once.
  auto s = ui.shared_handles().settings->read();
  if (s.poisoned()) return std::nullopt;
  return settings::BubbleDomPanelSettings{s->bubble_dom, model::theme_panel_style(s->theme)};
}

// The panel's own record wins as a whole, not field by field: a panel that has one takes nothing
// from `global`, not even the style. Clamping comes last so that it covers both sources.
settings::BubbleDomPanelSettings effective_of(const model::PanelState& p, settings::BubbleDomPanelSettings global) {
  settings::BubbleDomPanelSettings r = p.bubble_dom_settings ? *p.bubble_dom_settings : std::move(global);
  r.style = model::panel_style_clamped(r.style);
  return r;
}

// The panel's effective settings; none when absent, of another kind or a lock is poisoned.
std::optional<settings::BubbleDomPanelSettings> effective_for(UiContext& ui, uint64_t panel_id) {
  // The global section is read even for a panel with its own record, so a poisoned settings lock
  // makes every panel absent here.
  auto global = global_bubble(ui);
  if (!global) return std::nullopt;
  auto p = bubble_dom_panel_state(ui, panel_id);
  if (!p) return std::nullopt;
  return effective_of(*p, std::move(*global));
}

}  // namespace

std::optional<model::PanelState> bubble_dom_panel_state(UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  for (const model::WindowState& w : ws->windows) {
    // The first window that holds the id settles the answer: a panel of another kind there gives
    // none instead of moving on to later windows.
    if (const model::PanelState* p = model::panel_by_id(w.panels, panel_id))
      return p->kind == PanelKind::BubbleDom ? std::optional<model::PanelState>(*p) : std::nullopt;
  }
  return std::nullopt;
}

uint8_t bubble_dom_effective_mode(UiContext& ui, uint64_t panel_id) {
  auto e = effective_for(ui, panel_id);
  return e ? static_cast<uint8_t>(e->bubble_dom.order_preset) : 255;
}

uint8_t bubble_dom_effective_flag(UiContext& ui, uint64_t panel_id) {
  auto e = effective_for(ui, panel_id);
  if (!e) return 2;
  return e->bubble_dom.show_clusters == settings::ClusterVisibility::Never ? 0 : 1;
}

std::optional<std::string> bubble_dom_order_profile_view(UiContext& ui, uint64_t panel_id) {
  auto e = effective_for(ui, panel_id);
  if (!e) return std::nullopt;
  return e->bubble_dom.active_profile.value_or("нет");
}

// For a caller that already has the Settings at hand: it takes no lock, and shares effective_of
// with the locking lookups so that both resolve a panel alike.
settings::BubbleDomPanelSettings bubble_effective_settings(const model::PanelState& panel,
                                                           const settings::Settings& s) {
  return effective_of(panel, {s.bubble_dom, model::theme_panel_style(s.theme)});
}

BubbleLayoutInputs bubble_layout_inputs(const settings::BubbleDomSettings& s, const BubbleInputState* in) {
  BubbleLayoutInputs r;
  // All four shares come from one source, the drag or the settings, never a mix of the two.
  const ZoneShares z = in && in->splitter_drag ? in->splitter_drag->current : bubble_zone_shares(s);
  r.footprint_share = z.footprint;
  r.prints_share = z.prints;
  r.ladder_share = z.ladder;
  r.price_share = z.price;
  // A stored width of 0 is passed on as 0 and not raised to the minimum; other stored widths are
  // held to 24..200, so 10 gives 24 and 500 gives 200. A dragged width is taken as it is.
  r.footprint_col_w = in && in->column_drag ? in->column_drag->current
                      : s.footprint_col_px == 0 ? 0
                                                : static_cast<float>(std::clamp<uint32_t>(s.footprint_col_px, 24, 200));
  r.footer_h = in && in->footer_drag ? in->footer_drag->current : s.footer_h;
  // NaN, infinity, zero and negative heights all become 0; a usable height is held to 60..400, so
  // 30 gives 60.
  r.work_block_h = std::isfinite(s.work_block_h) && s.work_block_h > 0 ? std::clamp(s.work_block_h, 60.0f, 400.0f) : 0;
  r.show_clusters = static_cast<uint8_t>(s.show_clusters);
  r.collapse_footprint = s.collapse_footprint;
  r.collapse_prints = s.collapse_prints;
  r.price_side = static_cast<uint8_t>(s.price_side);
  r.status_strip = in ? in->status_strip : true;
  return r;
}

namespace {

// The settings and the layout of a bubble DOM drawn in `g.content`.
void geometry_fill(BubblePanelGeometry& g, BubbleViews& views, const model::PanelState& p, uint64_t panel_id,
                   settings::BubbleDomPanelSettings global) {
  // Settings are resolved before anything else because the clamped row height feeds both layout
  // passes below.
  g.settings = effective_of(p, std::move(global));
  const BubbleInputState* in = nullptr;
  size_t model_rows = 0;
  if (const BubblePanelView* v = views.find(panel_id)) {
    in = &v->input;
    model_rows = v->row_values.size();
  }
  const BubbleLayoutInputs inputs = bubble_layout_inputs(g.settings.bubble_dom, in);
  // The layout's own limit is the rows that fit; the model may hold fewer.
  const BubbleDomLayout fit = bubble_dom_layout(g.content, g.settings.style.row_height, inputs, 0);
  // With 40 rows fitting and 25 in the model the cap is 25. A panel without a view, or with an
  // empty model, gets 1, which keeps the final pass apart from the measuring pass and its 0.
  const uint64_t cap = std::max<uint64_t>(std::min<uint64_t>(fit.rows_fit, model_rows), 1);
  g.layout = bubble_dom_layout(g.content, g.settings.style.row_height, inputs, cap);
}

// The panel of the window's workspace when it is a bubble DOM; under the caller's lock.
const model::PanelState* bubble_panel_in(const model::Workspace& ws, uint64_t wid, uint64_t panel_id,
                                         const model::WindowState** window) {
  // Both results point into `ws`, so they hold only while the caller keeps its lock. `window` is
  // written even when the panel is not found, and is null for an unknown window.
  const model::WindowState* w = ws.window_by_id(wid);
  const model::PanelState* p = w ? model::panel_by_id(w->panels, panel_id) : nullptr;
  if (window) *window = w;
  return p != nullptr && p->kind == PanelKind::BubbleDom ? p : nullptr;
}

}  // namespace

std::optional<BubblePanelGeometry> bubble_dom_layout_for_panel(UiContext& ui, BubbleViews& views, const render::OsWindow& os,
                                                               uint64_t panel_id, uint64_t os_window_id) {
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  if (!wid) return std::nullopt;
  auto global = global_bubble(ui);
  if (!global) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  BubblePanelGeometry g;
  g.window_id = *wid;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = nullptr;
  const model::PanelState* p = bubble_panel_in(*ws, *wid, panel_id, &w);
  if (p == nullptr) return std::nullopt;
  std::vector<model::DockLeafRect> leaves;
  model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
  auto leaf = std::find_if(leaves.begin(), leaves.end(),
                           [&](const model::DockLeafRect& l) { return l.panel_id == panel_id && l.visible; });
  // A panel whose leaf is not visible has no drawn rectangle and counts as absent.
  if (leaf == leaves.end()) return std::nullopt;
  g.content = dock::to_rect(dock::panel_content_rect(*p, leaf->rect));
  // Runs while `ws` is still held, since `p` points into the workspace.
  geometry_fill(g, views, *p, panel_id, std::move(*global));
  return g;
}

std::optional<BubblePanelGeometry> bubble_dom_layout_in(UiContext& ui, BubbleViews& views, const kit::PointerPanel& under,
                                                        uint64_t os_window_id) {
  if (under.kind != PanelKind::BubbleDom) return std::nullopt;
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  if (!wid) return std::nullopt;
  auto global = global_bubble(ui);
  if (!global) return std::nullopt;
  BubblePanelGeometry g;
  g.window_id = *wid;
  // The routing has already worked out the content rectangle, so no dock walk is needed here.
  g.content = under.content;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  // The kind in `under` is the routing's own copy; the workspace is asked again because the panel
  // record itself is needed for the settings.
  const model::PanelState* p = bubble_panel_in(*ws, *wid, under.panel_id, nullptr);
  if (p == nullptr) return std::nullopt;
  geometry_fill(g, views, *p, under.panel_id, std::move(*global));
  return g;
}

}  // namespace korvid::ui::panels::bubble
