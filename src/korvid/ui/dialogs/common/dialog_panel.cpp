/*
 * Answers small questions about panels and connections for the dialogs. Each function takes its
 * own read lock and returns a value instead of a pointer into the locked data, so a later call may
 * see a newer state.
 */
#include "korvid/ui/dialogs/common/dialog_panel.h"

#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::common {

bool dialog_panel_exists(kit::UiContext& ui, uint64_t panel_id, model::PanelKind kind) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return false;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  return p != nullptr && p->kind == kind;
}

// Checks only that the panel is of a market kind; its symbol may still be empty, which
// panel_instrument_symbol does test.
bool panel_has_instrument(kit::UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return false;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  return p && model::panel_kind_is_market(p->kind);
}

std::optional<std::string> panel_instrument_symbol(kit::UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p || !model::panel_kind_is_market(p->kind) || p->symbol.empty()) return std::nullopt;
  return p->symbol;
}

std::optional<settings::AccountRef> panel_account(kit::UiContext& ui, uint64_t panel_id, bool* found) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  // Tells a missing panel from one without an account. On a poisoned lock it is not written, so
  // the caller must initialise it.
  if (found) *found = p != nullptr;
  return p ? p->account : std::nullopt;
}

// Copies the settings under the lock; a poisoned lock gives an empty list.
settings::ConnectionsSettings connections_copy(kit::UiContext& ui) {
  auto s = ui.shared_handles().settings->read();
  return s.poisoned() ? settings::ConnectionsSettings{{}, 0, false} : s->connection;
}

}  // namespace korvid::ui::dialogs::common
