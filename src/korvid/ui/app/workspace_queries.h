// Workspace queries for the instrument picker and the contract roll, and two settings
// routines: the built-in colour schemes and a chart panel's effective settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvid/core/instruments.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/instrument_picker/room.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/color.h"

namespace korvid::ui::app {

using dialogs::instrument_picker::apply_instrument_to_panels;

// The contract a panel on `symbol` moves to (`core::instrument_next_contract`): none while a
// symbol the source lists (`known`) is current or has no expiry; a symbol it does not list is
// searched at once.
std::optional<std::string> expiry_successor(const core::InstrumentExpiries& expiries,
                                            const std::vector<std::string>& known, const std::string& symbol,
                                            uint64_t now);

struct RollMove {
  std::string from;
  uint64_t panel_id = 0;
  std::string to;
  friend bool operator==(const RollMove&, const RollMove&) = default;
};
// Caller holds the workspace write lock.
std::vector<RollMove> roll_expired_panel_symbols(model::Workspace& ws, const core::InstrumentExpiries& expiries,
                                                 const std::vector<std::string>& known, uint64_t now);

}  // namespace korvid::ui::app
