// A press on a panel header: the header under the point, its layout and hit test, and what
// the button does (a header action, the inline tick editor, the more menu of hidden buttons,
// or, on a market panel's title, a click that opens the instrument picker on release).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/settings/connections.h"

namespace korvid::ui::kit {
class UiContext;
}
namespace korvid::ui::panels::notes {
struct NotesRoom;
}

namespace korvid::ui::app {

struct MenuState;
struct PanelOpsHooks;

// The context headers measure their titles with: the window's while it is in its slot, else
// the App's measuring one (none before the first window).
render::TextContext* header_text_context(kit::UiContext& ui);

// The laid-out header of one entry of the OS window's workspace window; none for an unknown
// window or a poisoned workspace lock.
std::optional<dock::HeaderLayout> panel_header_geometry(kit::UiContext& ui, uint64_t os_window_id,
                                                      const dock::HeaderEntry& entry);

// The more menu's entries for the hidden kinds, in hidden order: label and header action
// (255 for the plain panel-count label).
std::vector<std::pair<std::string, uint8_t>> header_more_menu_items(const dock::HeaderLayout& layout,
                                                                    const model::PanelState& panel,
                                                                    const settings::ConnectionsSettings& connections);

// True when the press was consumed; false lets the chain go on (window moves, tab drags).
bool panel_header_press(kit::UiContext& ui, MenuState& menus, panels::notes::NotesRoom& notes, const PanelOpsHooks& ops,
                        const DockFrameWindow& window, float x, float y, uint64_t os_window_id);

}  // namespace korvid::ui::app
