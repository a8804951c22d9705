// The drop of a dragged panel beside (or into the tab set of) another panel of the same dock,
// as one step that either succeeds whole or leaves the tree as it was. The caller holds the
// workspace write lock, snapshots the window and saves after a success.
#pragma once

#include <cstdint>
#include <string>

#include "korvid/ui/model/dock.h"

namespace korvid::ui::dock {

// "PanelNotFound(3)", "PanelAlreadyPresent(7)", "InvalidRatio".
std::string dock_error_debug(const model::DockError& e);

// True when the dragged panel now stands at its new place; false (tree unchanged) for a drop
// on itself, a panel missing from the tree or a refused insert (logged).
bool apply_drop(model::DockNode& tree, uint64_t dragged, uint64_t target, model::DockSide side);

}  // namespace korvid::ui::dock
