// Every panel kind's room as the App binds it, one record per kind and listed once
// (room_bindings.cpp): its part in its panels' life, its frame and accessibility steps, what the
// frame and the roll ask of it beyond its body, its body, and its wheel and pointer-move
// fallbacks. The App walks this list; what a kind is known by (names, stored text, Window-menu
// row, open rule, sizes) is its row of settings/panel_kinds.h. To add a kind: docs/architecture.md.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "korvid/ui/kit/room_frame.h"
#include "korvid/ui/kit/ui_context.h"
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

namespace korvid::ui::app {

struct App;

using kit::PanelBody;

// One panel of a window as the accessibility tree reads it, copied under the workspace lock.
struct RoomA11yPanel {
  model::PanelState panel;
  render::Rect frame;  // its leaf, header included
  uint64_t window_id = 0;
};

// The wheel over a panel of the kind, with what the fallback read once for every kind.
struct RoomWheel {
  const kit::WheelContext& ctx;
  float speed = 1;  // the fast multiplier while Shift is held
  float row = 0;    // a row of the panel's last frame, else one of its font size
};

// None in a field: the kind has nothing there.
struct RoomBinding {
  model::PanelKind kind{};

  // ---- its panels' life ----
  void (*defaults)(App& app, model::PanelState& p) = nullptr;  // the stored defaults a new panel takes
  void (*forget)(App& app, uint64_t panel_id) = nullptr;       // the room's state of a closed panel
  void (*prune)(App& app, std::span<const uint64_t> live) = nullptr;
  void (*flush)(App& app, uint64_t panel_id) = nullptr;  // unwritten edits, before the panel closes
  // After its Window-menu row opened it in a window of its own and the workspace was saved.
  void (*opened)(App& app, uint64_t panel_id) = nullptr;

  // ---- the frame ----
  // Before the frame locks the stores (the step takes them itself).
  void (*take)(App& app, uint64_t os_window) = nullptr;
  // Before the bodies, under the workspace lock.
  void (*prepare)(App& app, const kit::RoomFrame& f) = nullptr;
  // Then under the market store's read lock as well.
  void (*prepare_market)(App& app, const kit::RoomFrame& f, const core::MarketStore& market) = nullptr;
  // The panel's body; `app` none in a bare frame (the kinds that need the App draw their placeholder).
  void (*body)(App* app, const PanelBody& body) = nullptr;
  // After the bodies: what keeps the window drawing.
  void (*animating)(App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) = nullptr;
  // The kind's items of the window's accessibility tree (`shown`: every panel of the window).
  void (*a11y)(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) = nullptr;

  // ---- what else the App asks ----
  // The panel menu's entries this kind always has, and as the panel's own settings set them.
  void (*menu_shape)(dock::PanelMenuView& view) = nullptr;
  void (*menu_state)(kit::UiContext& ui, uint64_t panel, dock::PanelMenuView& view) = nullptr;
  // The panel's view as the model dump reads it.
  void (*view_dump)(App& app, PanelDump& panel, std::vector<InvariantViolation>& out) = nullptr;
  // The room's step of the roll (run at the notes autosave's place of the tick order, in the order
  // of the kinds); whether something visible changed.
  bool (*roll)(App& app) = nullptr;

  // ---- input fallbacks, after the chains ----
  // The wheel over a panel of the kind; none: the window redraws.
  void (*wheel)(App& app, const RoomWheel& w) = nullptr;
  // Every pointer move over a window (drags and hovers the room follows itself).
  void (*pointer_moved)(App& app, render::OsWindow& os, uint64_t window) = nullptr;
};

using RoomBindings = std::array<RoomBinding, model::PANEL_KIND_COUNT>;
// In the order of the kinds: entry k binds kind k.
const RoomBindings& room_bindings();
const RoomBinding& room_binding(model::PanelKind kind);

// The model dump's reading of every panel's view, through its kind's entry.
std::function<void(PanelDump&, std::vector<InvariantViolation>&)> room_view_dump(App& app);

// The rooms' items of the window's panels, in the order of the kinds.
void room_a11y_items(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t);

// The images the window's bodies drew, for its texture upload.
render::RasterMap room_raster_map(App& app, const render::DrawList& list);

}  // namespace korvid::ui::app
