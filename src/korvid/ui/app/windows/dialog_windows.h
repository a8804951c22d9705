// What every dialog's application side shares: the window of a dialog panel (added to the
// workspace, found, closed), the rectangle of its panel in an OS window, the Escape guard and
// the double click, both on the monotonic clock; and the glue of the connection dialogs' and
// pickers' rooms (their press, wheel, key-check answer, body and prune).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <functional>
#include <vector>

#include "korvid/ui/app/dialogs_state.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

struct WindowLayerState;

uint64_t dialog_now_ms(const kit::UiContext& ui);
// True (the Escape is swallowed) while the guard runs.
bool escape_guarded(const kit::UiContext& ui, const DialogWindowsState& d);
void escape_guard_arm(const kit::UiContext& ui, DialogWindowsState& d);
// A click less than 400 ms after the previous dialog click; records this one.
bool dialog_double_click(const kit::UiContext& ui, DialogWindowsState& d);

// A popped-out window named `name` holding one new panel of `kind`; its id, none (after the
// warning `poisoned`) on a poisoned lock. The OS window comes with the next window sync.
std::optional<uint64_t> dialog_window_add(kit::UiContext& ui, std::string name, model::PanelKind kind,
                                          spdlog::logger& log, std::string_view poisoned);
// The first panel of `kind` in window order with the OS window showing it; none without one,
// and on a poisoned lock (logged with `poisoned` when given).
std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(kit::UiContext& ui, model::PanelKind kind,
                                                                spdlog::logger& log, std::string_view poisoned);
// The first panel of `kind` in the workspace window that OS window shows.
std::optional<uint64_t> dialog_panel_in_window(kit::UiContext& ui, uint64_t os_id, model::PanelKind kind);
// Removes the OS window's workspace window (false after `poisoned`, formatted with the panel
// id, on a poisoned lock), drops the OS window, marks it closed and saves the workspace.
bool dialog_window_close(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, uint64_t panel_id,
                         spdlog::logger& log, std::string_view poisoned, std::string_view save_label);
// Gives the OS window the focus and asks it for a redraw.
void dialog_window_raise(kit::UiContext& ui, uint64_t os_id);
// Renames the workspace window the OS window shows and sets its title.
void dialog_window_rename(kit::UiContext& ui, uint64_t os_id, const std::string& name);

// The panel's content rectangle in the OS window (the dock area laid out by its tree).
std::optional<render::Rect> panel_rect_in_window(kit::UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                                 uint64_t panel_id);

// Drops the state of a dialog whose panel has left the workspace (its window was closed
// from outside).
void dialog_states_prune(kit::UiContext& ui, DialogWindowsState& d);

// A left press at (px, py) on the dialog of `kind`, one of the four, in the OS window; none
// when the window does not show it.
std::optional<bool> dialog_press_in(kit::UiContext& ui, DialogWindowsState& d, render::OsWindow& os,
                                    uint64_t os_window, model::PanelKind kind, float px, float py);
// A left press at (px, py) in an OS window showing one of the four dialogs; false when it
// shows none.
bool dialog_mouse_press(kit::UiContext& ui, DialogWindowsState& d, render::OsWindow& os, uint64_t os_window,
                        float px, float py);
// The wheel over the account picker's, the connections window's or the settings window's list.
bool dialog_lists_wheel_link(kit::UiContext& ui, DialogWindowsState& d, float steps, render::OsWindow& os,
                             uint64_t os_window);
// A finished key check: the new connection's form (id 0) or the window of that connection.
void connection_key_check_result(DialogWindowsState& d, uint64_t connection_id, std::string text);
// The dock bodies of the four dialog kinds. The connections window keeps its live sources in
// `kept`, read from the shared store when the frame brings none.
void connections_dialog_body(const kit::PanelBody& body, const DialogWindowsState& d, const kit::UiHandles& handles,
                             DialogRooms& kept);

}  // namespace korvid::ui::app
