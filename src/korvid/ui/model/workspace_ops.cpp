// Window operations of the workspace: adding a window, moving a panel between windows with
// rollback, detaching a panel into a window of its own.
#include <algorithm>
#include <utility>

#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::model {

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::model::workspace::windows_ops"); }

}  // namespace

uint64_t Workspace::add_window(std::string new_name, WindowState window) {
  // Collisions are looked for against the panels of all present windows, before the new one joins
  // them.
  std::unordered_set<uint64_t> used;
  for (const WindowState& w : windows) {
    for (const auto& [id, p] : w.panels) used.insert(id);
  }
  const bool collides =
      std::any_of(window.panels.begin(), window.panels.end(), [&](const auto& kv) { return used.contains(kv.first); });
  if (collides) {
    // The counter goes in by reference and moves on with each new id. With ids 1 to 3 in use and
    // the counter at 4, an incoming {2, 9} becomes {4, 9} and the counter 5; the loop below then
    // lifts it to 10.
    const size_t n = remap_window_panel_ids(window, used, next_panel_id);
    ops_log().warn("Workspace::add_window: remapped {} conflicting panel id(s) in window '{}'", n, window.name);
  }
  // A window may bring ids above the counter; new panels must not run into them later.
  for (const auto& [id, p] : window.panels) {
    next_panel_id = std::max(next_panel_id, sat_add<uint64_t>(id, 1));
  }
  // Whatever id the window came with is overwritten.
  window.id = next_window_id;
  next_window_id = sat_add<uint64_t>(next_window_id, 1);
  window.name = std::move(new_name);
  if (!window.saved_layout) window_snapshot_dock(window);
  // May reallocate the list, so pointers and references to windows obtained before this call must
  // not be used after it.
  windows.push_back(std::move(window));
  active = windows.size() - 1;
  return windows.back().id;
}

void window_name_after_leave(WindowState& w, const std::string& gone_title) {
  // Only a name equal to the title of the panel that left is replaced; any other name stays. Call
  // this after the panel is out of the map, because the count is of those that remain.
  if (!w.child || w.name != gone_title || w.panels.size() != 1) return;
  w.name = panel_title(w.panels.begin()->second);
}

bool Workspace::move_panel_to_window(uint64_t panel_id, uint64_t source_window_id, uint64_t dest_window_id,
                                     uint64_t target_panel_id, uint8_t side) {
  if (source_window_id == dest_window_id) return false;
  auto src_i = window_index(source_window_id);
  auto dst_i = window_index(dest_window_id);
  if (!src_i || !dst_i) return false;
  WindowState& src = windows[*src_i];
  WindowState& dst = windows[*dst_i];

  // Copied before the first change, for both ways back: a panel the map does not hold, and a drop
  // the destination refuses.
  DockNode src_dock_before = src.dock;
  (void)dock_remove_panel(src.dock, panel_id);
  std::optional<PanelState> panel = panel_map_remove(src.panels, panel_id);
  if (!panel) {
    src.dock = std::move(src_dock_before);
    return false;
  }

  // Taken now, because the panel is moved into the destination map below.
  const std::string gone_title = panel_title(*panel);
  const std::vector<uint64_t> dst_ids = dock_node_panel_ids(dst.dock);
  DockNode dst_dock_before = dst.dock;
  // Ids are unique across the workspace, so this is normally empty; it is kept for the
  // rollback so a refused drop cannot lose a panel of the destination.
  std::optional<PanelState> displaced = panel_map_insert(dst.panels, dst.panel_id_hint, std::move(*panel));

  DockResult docked;
  // A side above 4, or a target that is not in the destination dock, does not fail the move: the
  // panel becomes the only leaf of an empty dock or a tab beside the first docked panel.
  if (side <= 4 && dock_contains_panel(dst.dock, target_panel_id)) {
    if (side == 4) {
      docked = dock_add_tab(dst.dock, target_panel_id, panel_id);
    } else {
      docked = dock_insert_panel(dst.dock, target_panel_id, panel_id, static_cast<DockSide>(side), 0.5f);
    }
  } else if (dst_ids.empty()) {
    dst.dock = DockNode::leaf(panel_id);
  } else {
    docked = dock_add_tab(dst.dock, dst_ids.front(), panel_id);
  }

  if (docked) {
    window_snapshot_dock(dst);
    window_snapshot_dock(src);
    window_name_after_leave(src, gone_title);
    active = *dst_i;
    return true;
  }

  ops_log().warn("Workspace::move_panel_to_window: drop of panel {} into window {} failed; rolled back", panel_id,
                 dest_window_id);
  dst.dock = std::move(dst_dock_before);
  // The moved panel has to leave the map before a displaced one returns, since both have the same
  // key.
  std::optional<PanelState> back = panel_map_remove(dst.panels, panel_id);
  if (displaced) (void)panel_map_insert(dst.panels, dst.panel_id_hint, std::move(*displaced));
  src.dock = std::move(src_dock_before);
  (void)panel_map_insert(src.panels, src.panel_id_hint, std::move(*back));
  window_snapshot_dock(src);
  window_snapshot_dock(dst);
  return false;
}

std::optional<uint64_t> detach_panel_to_new_window(Workspace& ws, uint64_t panel_id, uint64_t source_window_id,
                                                   WindowGeometry geometry) {
  WindowState* src = ws.window_by_id(source_window_id);
  if (src == nullptr) return std::nullopt;
  (void)dock_remove_panel(src->dock, panel_id);
  std::optional<PanelState> panel = panel_map_remove(src->panels, panel_id);
  // Refreshed before the check, as the dock may have lost a leaf even when the map holds no such
  // panel.
  window_snapshot_dock(*src);
  if (!panel) return std::nullopt;

  WindowState w;
  std::string title = panel_title(*panel);
  // Works only here: the title is read while the panel is still at hand, and the source map no
  // longer holds it.
  window_name_after_leave(*src, title);
  w.name = title;
  w.dock = DockNode::leaf(panel_id);
  window_snapshot_dock(w);
  w.panel_id_hint = sat_add<uint64_t>(panel_id, 1);
  w.panels.emplace(panel_id, std::move(*panel));
  // add_window gives the real id. The panel normally keeps its own, having already left the source
  // map, so it does not collide with itself.
  w.id = 0;
  w.geometry = geometry;
  w.child = true;
  // `src` may dangle from here on, as the window list grows; all work on the source is done above.
  return ws.add_window(std::move(title), std::move(w));
}

}  // namespace korvid::ui::model
