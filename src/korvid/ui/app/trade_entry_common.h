// Small lookups the trade-entry paths share: owned copies of the settings and of a panel, the
// leaf under a point of an OS window, and the reading of a typed volume.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

// None when the settings lock is poisoned.
std::optional<settings::Settings> settings_copy(App& app);
// None when the panel is not in the workspace or the lock is poisoned.
std::optional<model::PanelState> panel_copy(App& app, uint64_t panel_id);

struct PanelLeafHit {
  model::PanelState panel;
  render::Rect rect;  // the leaf, header included
  uint64_t window_id = 0;
};
// The first visible leaf of the OS window's dock containing (x, y), edges included.
std::optional<PanelLeafHit> panel_leaf_at(App& app, const render::OsWindow& os, uint64_t os_id, float x, float y);
// The first visible leaf of the window's dock that `pick` takes, with its panel.
std::optional<PanelLeafHit> panel_leaf_find(App& app, const render::OsWindow& os, uint64_t os_id,
                                            const std::function<bool(const model::DockLeafRect&)>& pick);

// A positive finite number typed into a volume or price field.
std::optional<double> typed_volume(std::string_view text);

// Moves the trading state's status texts to their panels.
void trade_entry_take_statuses(App& app);

}  // namespace korvid::ui::app
