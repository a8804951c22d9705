/*
 * Runs the account picker window: opening or retargeting it, feeding it input, and writing the
 * chosen account to a target panel. Opening builds rows from a copy of the connection settings and
 * stores them in room.state with the picker's own panel id and the target's id. Keys, clicks and
 * the wheel first check that the window they came from holds that picker panel, then change the
 * state through the picker functions. A choice re-reads the settings, writes the account under the
 * workspace lock, closes the window and resubscribes. room.state and room.open_panel are set and
 * cleared together here.
 */
#include "korvid/ui/dialogs/account_picker/room.h"

#include <fmt/format.h>

#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::account_picker {

namespace {

using common::connections_copy;
using common::panel_account;
using common::panel_has_instrument;
using common::panel_instrument_symbol;

spdlog::logger& ap_log() { return log::get("korvid::ui::render::app::account_picker_ops"); }

}  // namespace


namespace {

// True means room.state is set and its picker panel is the one found in os_window, so callers may
// dereference room.state straight after. A picker panel the state does not name gives false.
bool account_picker_in_window(UiContext& ui, AccountPickerRoom& room, uint64_t os_window) {
  ui.dialog_windows().prune_dialogs();
  if (!room.state) return false;
  auto p = account_picker_panel_in_window(ui, os_window);
  return p && *p == room.state->picker_panel;
}

// The pair is the OS window id, then the picker's panel id.
std::optional<std::pair<uint64_t, uint64_t>> find_account_picker(UiContext& ui) {
  return ui.dialog_windows().dialog_window_find(model::PanelKind::AccountPicker, ap_log(),
                            "account picker window not looked up: workspace lock poisoned");
}

// V of the picker's window; 0 without a registered OS window or rectangle.
// `lent` is the OS window an event has taken out of the registry.
uint64_t visible_rows_of(UiContext& ui, AccountPickerRoom& room, uint64_t os_window,
                         const render::OsWindow* lent = nullptr) {
  if (!room.state) return 0;
  const render::OsWindow* os = lent ? lent : ui.window_lookup().os_window(os_window);
  if (!os) return 0;
  auto rect = ui.panel_rect_in(*os, os_window, room.state->picker_panel);
  return rect ? dialogs::account_picker::account_picker_visible_rows(rect->h) : 0;
}

}  // namespace

std::optional<uint64_t> account_picker_panel_in_window(UiContext& ui, uint64_t os_window) {
  return ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::AccountPicker);
}

// A panel with neither an instrument symbol nor an instrument is refused before anything changes,
// so a picker already open keeps its old target.
void account_picker_open_for_panel(UiContext& ui, AccountPickerRoom& room, uint64_t panel_id) {
  ui.dialog_windows().prune_dialogs();
  if (!panel_instrument_symbol(ui, panel_id) && !panel_has_instrument(ui, panel_id)) {
    ap_log().warn("account picker: panel {} has no instrument", panel_id);
    return;
  }
  const settings::ConnectionsSettings c = connections_copy(ui);
  std::vector<dialogs::account_picker::AccountPickerRow> rows = dialogs::account_picker::account_picker_rows(c);
  const auto current = dialogs::account_picker::account_picker_current(c, panel_account(ui, panel_id));
  const std::string sel_text = dialogs::account_picker::account_picker_selection_text(current);
  if (auto found = find_account_picker(ui)) {
    // Target and rows are replaced only when the state belongs to the window that was found;
    // otherwise the window is just raised.
    if (room.state && room.state->picker_panel == found->second) {
      auto& s = *room.state;
      // The selected account is remembered by its ids, not its index, because the new rows may
      // hold another account at that index. It has to be read before s.rows is replaced.
      std::optional<settings::AccountRef> before;
      if (s.selection && *s.selection < s.rows.size())
        before = settings::AccountRef{s.rows[*s.selection].connection_id, s.rows[*s.selection].account_id};
      s.target_panel = panel_id;
      s.rows = std::move(rows);
      // Selection falls back in three steps: the panel's current account, the account selected
      // before, then the first row. With no rows it stays empty.
      auto sel = dialogs::account_picker::account_picker_row_of(s.rows, current);
      if (!sel) sel = dialogs::account_picker::account_picker_row_of(s.rows, before);
      if (!sel && !s.rows.empty()) sel = 0;
      s.selection = sel;
      // Runs after rows and selection are final, since it works on both.
      dialogs::account_picker::account_picker_reveal(s, visible_rows_of(ui, room, found->first));
    }
    ui.dialog_windows().dialog_window_raise(found->first);
    ap_log().info("account picker: raised for panel {} ({})", panel_id, sel_text);
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add("Выбор счёта", model::PanelKind::AccountPicker, ap_log(),
                              "account picker not opened: workspace lock poisoned");
  // No window was added, so the room is left as it was.
  if (!id) return;
  dialogs::account_picker::AccountPickerState s;
  s.picker_panel = *id;
  s.target_panel = panel_id;
  // Looked up while rows is still filled; the move into s.rows comes after.
  s.selection = dialogs::account_picker::account_picker_row_of(rows, current);
  if (!s.selection && !rows.empty()) s.selection = 0;
  s.rows = std::move(rows);
  // Counted before s is moved into the room, for the log line below.
  const size_t n = s.rows.size();
  room.state = std::move(s);
  room.open_panel = *id;
  ap_log().info("account picker: window opened for panel {} ({}, {} rows)", panel_id, sel_text, n);
  ui.redraw_all();
}

void account_picker_close(UiContext& ui, AccountPickerRoom& room, uint64_t panel_id) {
  auto found = find_account_picker(ui);
  // With no picker window, or one holding a different panel, there is nothing to close for
  // panel_id, and only the room is cleared.
  if (!found || found->second != panel_id) {
    room.state.reset();
    room.open_panel.reset();
    return;
  }
  // A failed close keeps the state, so the window that is still there goes on working.
  if (!ui.dialog_windows().dialog_window_close(found->first, panel_id, ap_log(), "account picker {} not closed: workspace lock poisoned",
                           "account picker close"))
    return;
  if (room.state && room.state->picker_panel == panel_id) {
    room.state.reset();
    room.open_panel.reset();
  }
  ap_log().info("account picker: window closed");
}

void account_picker_apply_choice(UiContext& ui, AccountPickerRoom& room) {
  if (!room.state) return;
  const auto& s = *room.state;
  // An index past the end counts as no selection; the picker stays open.
  if (!s.selection || *s.selection >= s.rows.size()) {
    ap_log().info("account picker: nothing selected");
    return;
  }
  const settings::AccountRef ref{s.rows[*s.selection].connection_id, s.rows[*s.selection].account_id};
  // Both ids are copied out because account_picker_close resets the state that s refers to.
  const uint64_t picker = s.picker_panel, target = s.target_panel;
  std::optional<std::string> name;
  {
    // The account is looked up again because the rows date from when the picker was opened or
    // retargeted. A poisoned lock also leaves name empty and ends in the warning below. The guard
    // ends with this block, so the settings and workspace locks are not held together.
    auto g = ui.shared_handles().settings->read();
    if (!g.poisoned())
      if (const settings::Account* a = settings::find_account(g->connection, ref)) name = a->name;
  }
  if (!name) {
    ap_log().warn("account picker: account {} is no longer in the settings",
                  fmt::format("AccountRef {{ connection: {}, account: {} }}", ref.connection, ref.account));
    return;
  }
  bool found = false;
  {
    // The write guard must be gone before account_picker_close, which goes to the workspace lock
    // itself.
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) {
      ap_log().warn("account picker: choice not applied, workspace lock poisoned");
      return;
    }
    if (model::PanelState* p = model::workspace_panel(*ws, target)) {
      p->account = ref;
      found = true;
    }
  }
  // The target was closed while the picker was open: the picker closes too, with no account
  // written.
  if (!found) {
    ap_log().warn("account picker: target panel {} is gone", target);
    account_picker_close(ui, room, picker);
    return;
  }
  ap_log().info("account picker: panel {} account -> {}", target, *name);
  account_picker_close(ui, room, picker);
  // The panel's feed scope follows its account.
  ui.resubscribe();
  ui.redraw_all();
}

// Returns true when the key was consumed.
bool account_picker_key_input(UiContext& ui, AccountPickerRoom& room, const KeyEvent& e, uint64_t os_window, const render::OsWindow* os) {
  if (!account_picker_in_window(ui, room, os_window)) return false;
  auto& s = *room.state;
  const uint64_t v = visible_rows_of(ui, room, os_window, os);
  // Enter and Escape are matched by name. None and Other go on to the physical code below, and the
  // remaining named keys are left to the caller.
  switch (e.named) {
    case NamedKey::Enter: account_picker_apply_choice(ui, room); return true;
    case NamedKey::Escape:
      // While the guard holds, Escape is swallowed without closing anything; closing by Escape
      // arms it.
      if (ui.dialog_windows().escape_guarded()) return true;
      // s dangles after this call when the close succeeds, so nothing below may use it.
      account_picker_close(ui, room, s.picker_panel);
      ui.dialog_windows().escape_guard_arm();
      return true;
    case NamedKey::None:
    case NamedKey::Other: break;
    default: return false;
  }
  using K = dialogs::account_picker::AccountPickerKey;
  if (e.code == "ArrowDown") dialogs::account_picker::account_picker_key_move(s, K::Down, v);
  else if (e.code == "ArrowUp") dialogs::account_picker::account_picker_key_move(s, K::Up, v);
  else if (e.code == "End") dialogs::account_picker::account_picker_key_move(s, K::End, v);
  else if (e.code == "Home") dialogs::account_picker::account_picker_key_move(s, K::Home, v);
  else return false;
  return true;
}

bool account_picker_click(UiContext& ui, AccountPickerRoom& room, uint64_t os_window, const render::Rect& panel, float px, float py) {
  if (!account_picker_in_window(ui, room, os_window)) return false;
  // Asked once for each click in the picker, before the hit test, whatever the click lands on.
  const bool dbl = ui.dialog_windows().dialog_double_click();
  auto& s = *room.state;
  using C = dialogs::account_picker::AccountPickerHitCode;
  const dialogs::account_picker::AccountPickerHit hit =
      dialogs::account_picker::account_picker_hit(dialogs::common::dialog_layout(panel), px, py, s);
  switch (hit.code) {
    case C::ListRow: {
      // The second click of a double click on the row it selected chooses it.
      const std::optional<uint64_t> before = s.selection;
      dialogs::account_picker::account_picker_click_select(
          s, hit.row, dialogs::account_picker::account_picker_visible_rows(panel.h));
      // If the click moved the selection, say from row 2 to row 5, before differs and a double
      // click only selects. Applying may reset the state, so s is not touched afterwards.
      if (dbl && before == s.selection) account_picker_apply_choice(ui, room);
      break;
    }
    case C::ConfirmButton: account_picker_apply_choice(ui, room); break;
    case C::CancelButton: account_picker_close(ui, room, s.picker_panel); break;
    case C::Nothing: break;
    // Returns before the redraw and leaves the click to the caller.
    case C::Outside: return false;
  }
  ui.redraw_all();
  return true;
}

bool account_picker_scroll(UiContext& ui, AccountPickerRoom& room, float steps, const render::OsWindow& os, uint64_t os_window) {
  if (!account_picker_in_window(ui, room, os_window)) return false;
  auto rect = ui.panel_rect_in(os, os_window, room.state->picker_panel);
  // Without a rectangle the number of visible rows is unknown, so the list is not scrolled.
  if (!rect) return false;
  dialogs::account_picker::account_picker_wheel(*room.state, steps,
                                                dialogs::account_picker::account_picker_visible_rows(rect->h));
  return true;
}

bool account_picker_key_link(UiContext& ui, AccountPickerRoom& room, const KeyContext& k) {
  // A context without an event is not consumed.
  return k.event && account_picker_key_input(ui, room, *k.event, k.window, k.os);
}

void account_picker_prune(UiContext& ui, AccountPickerRoom& room) {
  // Covers a panel that went away by a path other than account_picker_close, which would leave
  // both fields set.
  if (room.state && !common::dialog_panel_exists(ui, room.state->picker_panel, model::PanelKind::AccountPicker)) {
    room.state.reset();
    room.open_panel.reset();
  }
}

}  // namespace korvid::ui::dialogs::account_picker
