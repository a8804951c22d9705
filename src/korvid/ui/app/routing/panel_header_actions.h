// The thirteen header actions: every header button, the more menu's entries for hidden
// buttons and the matching menu commands end here. Main thread, between frames; the caller
// holds no lock.
#pragma once

#include <array>
#include <cstdint>

#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {
class UiContext;
}
namespace korvid::ui::panels::notes {
struct NotesRoom;
}

namespace korvid::ui::app {

struct MenuState;
struct PanelOpsHooks;

enum class HeaderAction : uint8_t {
  AccountPicker = 0,
  TickStepDown = 1,
  TickStepUp = 2,
  BubbleZoomOut = 3,
  BubbleZoomIn = 4,
  Recenter = 5,
  NotesNavigatorToggle = 6,
  NotesNewPage = 7,
  PanelZoomOut = 8,
  PanelZoomIn = 9,
  TabListToggle = 10,
  PanelMenuOpen = 11,
  PanelClose = 12,
};

// True when the windows should be redrawn.
bool panel_header_button_action(kit::UiContext& ui, MenuState& menus, panels::notes::NotesRoom& notes,
                                const PanelOpsHooks& ops, uint64_t os_window_id, uint64_t panel_id,
                                const render::Rect& anchor, HeaderAction action);

}  // namespace korvid::ui::app
