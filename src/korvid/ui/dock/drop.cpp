/*
 * Moves a panel inside one dock tree by taking it out and inserting it again at the target,
 * editing the caller's tree in place. Both panels must already be in the tree, and a refused
 * insert puts back a copy taken beforehand.
 */
#include "korvid/ui/dock/drop.h"

#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::ui::dock {

std::string dock_error_debug(const model::DockError& e) {
  using K = model::DockError::Kind;
  switch (e.kind) {
    case K::PanelNotFound: return fmt::format("PanelNotFound({})", e.panel_id);
    case K::PanelAlreadyPresent: return fmt::format("PanelAlreadyPresent({})", e.panel_id);
    case K::InvalidRatio: break;
  }
  return "InvalidRatio";
}

bool apply_drop(model::DockNode& tree, uint64_t dragged, uint64_t target, model::DockSide side) {
  if (dragged == target) return false;
  if (!model::dock_contains_panel(tree, target) || !model::dock_contains_panel(tree, dragged)) return false;
  // Copied before the removal, since a refused insert would otherwise leave the dragged panel out
  // of the tree.
  model::DockNode before = tree;
  // The old place closes first, so a drop beside its own neighbour works like any other.
  if (!model::dock_remove_panel(tree, dragged).ok()) return false;
  model::DockResult r = model::dock_insert_panel(tree, target, dragged, side, 0.5f);
  if (r.ok()) return true;
  log::get("korvid::ui::render::dock::dock_drag")
      .warn("apply_drop failed: Err({}); дерево восстановлено", dock_error_debug(r.error()));
  tree = std::move(before);
  return false;
}

}  // namespace korvid::ui::dock
