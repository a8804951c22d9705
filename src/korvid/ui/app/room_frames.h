// The rooms' frame steps in one table, bound to the App's rooms: the frame pass runs them in
// order for every window frame without naming a kind. One line to add a room.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "korvid/ui/kit/room_frame.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::core {
struct MarketStore;
}
namespace korvid::ui {
struct PanelDump;
struct InvariantViolation;
}  // namespace korvid::ui
namespace korvid::ui::a11y {
struct WorkspaceTreeInput;
}
namespace korvid::ui::dock {
struct PanelMenuView;
}
namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct App;

struct RoomFrameSteps {
  // Before the frame locks the stores (the step takes them itself).
  void (*take)(App& app, uint64_t os_window) = nullptr;
  // Before the bodies, under the workspace lock.
  void (*prepare)(App& app, const kit::RoomFrame& f) = nullptr;
  // Then under the market store's read lock as well.
  void (*prepare_market)(App& app, const kit::RoomFrame& f, const core::MarketStore& market) = nullptr;
  // After the bodies: what keeps the window drawing.
  void (*animating)(App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) = nullptr;
};

std::span<const RoomFrameSteps> room_frame_steps();

// What the frame asks of one kind's room beyond its body; none: the kind adds nothing.
struct RoomKindHooks {
  // The panel menu's entries this kind always has.
  void (*menu_shape)(dock::PanelMenuView& view) = nullptr;
  // The menu's entries as the panel's own settings set them.
  void (*menu_state)(kit::UiContext& ui, uint64_t panel, dock::PanelMenuView& view) = nullptr;
  // The panel's view as the model dump reads it.
  void (*view_dump)(App& app, PanelDump& panel, std::vector<InvariantViolation>& out) = nullptr;
  // The room's step of the roll, which the roll's table runs in its place in the tick order;
  // whether something visible changed.
  bool (*roll)(App& app) = nullptr;
};
const RoomKindHooks& room_kind_hooks(model::PanelKind kind);

// The model dump's reading of every panel's view, through its kind's hook.
std::function<void(PanelDump&, std::vector<InvariantViolation>&)> room_view_dump(App& app);

// One panel of a window as the accessibility tree reads it, copied under the workspace lock.
struct RoomA11yPanel {
  model::PanelState panel;
  render::Rect frame;  // its leaf, header included
  uint64_t window_id = 0;
};
// The rooms' items of the window's panels, in the order the tree lists them.
void room_a11y_items(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t);

// The images the window's bodies drew, for its texture upload.
render::RasterMap room_raster_map(App& app, const render::DrawList& list);

}  // namespace korvid::ui::app
