// The account picker: opened from a panel header's account button (or retargeted when open),
// its keys, clicks and wheel, applying the chosen account to the target panel (then the feeds
// are re-subscribed) and closing.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/dialogs/account_picker/picker.h"
#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::account_picker {

using kit::KeyContext;
using kit::KeyEvent;
using kit::NamedKey;
using kit::UiContext;

struct AccountPickerRoom {
  std::optional<dialogs::account_picker::AccountPickerState> state;  // while the window is open
  std::optional<uint64_t> open_panel;               // the App's open mark (panel close drops it)
};

// The header's account button: opens the picker for the panel, or retargets the open one.
void account_picker_open_for_panel(UiContext& ui, AccountPickerRoom& room, uint64_t panel_id);
void account_picker_apply_choice(UiContext& ui, AccountPickerRoom& room);
void account_picker_close(UiContext& ui, AccountPickerRoom& room, uint64_t panel_id);
std::optional<uint64_t> account_picker_panel_in_window(UiContext& ui, uint64_t os_window);
// `os`: the OS window the key event has taken out of the registry, when it has.
bool account_picker_key_input(UiContext& ui, AccountPickerRoom& room, const KeyEvent& e, uint64_t os_window,
                              const render::OsWindow* os = nullptr);
bool account_picker_click(UiContext& ui, AccountPickerRoom& room, uint64_t os_window, const render::Rect& panel,
                          float px, float py);
bool account_picker_scroll(UiContext& ui, AccountPickerRoom& room, float steps, const render::OsWindow& os,
                           uint64_t os_window);
// Drops the state when its panel has left the workspace.
void account_picker_prune(UiContext& ui, AccountPickerRoom& room);

// The key chain's link.
bool account_picker_key_link(UiContext& ui, AccountPickerRoom& room, const KeyContext& k);

// The window's body: the account list and the footer.
// The picker from its state into the target.
void account_picker_render(const dialogs::account_picker::AccountPickerState& s, const render::Rect& panel,
                           const common::DrawTarget& t);
// False: not this room\'s open window, or no theme (the caller draws the placeholder).
bool account_picker_body(const kit::PanelBody& body, const AccountPickerRoom& room);

}  // namespace korvid::ui::dialogs::account_picker
