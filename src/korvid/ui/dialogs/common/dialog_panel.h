// A dialog panel in the workspace, as every dialog room asks it before it trusts its state, and
// the target panel's instrument and account the pickers read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/settings/connections.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::common {

// Whether a panel with the id and kind is in some window (false on a poisoned lock).
bool dialog_panel_exists(kit::UiContext& ui, uint64_t panel_id, model::PanelKind kind);

// Whether the panel takes an instrument (a market panel).
bool panel_has_instrument(kit::UiContext& ui, uint64_t panel_id);
// The market panel's symbol; none when it has none.
std::optional<std::string> panel_instrument_symbol(kit::UiContext& ui, uint64_t panel_id);
// The panel's account reference; `found` tells whether the panel is there.
std::optional<settings::AccountRef> panel_account(kit::UiContext& ui, uint64_t panel_id, bool* found = nullptr);
// A copy of the connections (empty on a poisoned lock).
settings::ConnectionsSettings connections_copy(kit::UiContext& ui);

}  // namespace korvid::ui::dialogs::common
