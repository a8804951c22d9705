// Replay of the presses an assistive tool made on accessibility nodes: the first step of every
// about-to-wait pass takes the queued actions and runs, for each, what the matching click
// runs. The 27 tags are one fixed table in tag order; the dialogs', settings windows' and data
// operations go through slots (`default_a11y_replay_hooks`), which a test may bind to its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/ui/a11y/node.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct App;
struct DialogsState;
struct StatusBarState;
struct WindowLayerState;

// The actions are the accessibility library's: what a tree registers for a node is what the
// replay runs, one record for both.
using a11y::A11yAction;
using a11y::ActionTag;
inline constexpr size_t kA11yTags = 27;

// The operations of the dialogs, settings windows, header buttons, history and chart that the
// replay calls. `bool` answers whether something changed (the windows are then redrawn).
struct A11yReplayHooks {
  std::vector<A11yAction> (*take_actions)();  // the accessibility queue
  void (*history_check_data)(kit::UiContext&);
  void (*history_clear_data)(kit::UiContext&);
  void (*close_global_settings)(kit::UiContext&, DialogsState&);
  void (*global_settings_set_tab)(kit::UiContext&, DialogsState&, uint8_t tab);  // resets its scroll and selections
  void (*refresh_storage_summary)(kit::UiContext&, DialogsState&);
  void (*global_settings_scroll)(kit::UiContext&, DialogsState&, float delta);
  void (*apply_color_scheme)(kit::UiContext&, DialogsState&, const render::Rect& dialog, uint64_t data);
  bool (*close_panel_settings_in)(kit::UiContext&, DialogsState&, uint64_t os_window);
  void (*set_settings_tab)(kit::UiContext&, DialogsState&, uint64_t os_window, uint8_t tab);
  bool (*global_settings_click)(kit::UiContext&, DialogsState&, float x, float y, const render::Rect& dialog);
  // The header's actions reach most of the App (zoom, tick groups, notes, pickers).
  bool (*panel_header_button_action)(App&, uint64_t os_window, uint64_t panel_id, const render::Rect& rect,
                                     uint32_t code);
  void (*connections_window_open)(kit::UiContext&, DialogsState&);
  void (*open_global_settings)(kit::UiContext&, DialogsState&);
  void (*settings_window_scroll)(kit::UiContext&, DialogsState&, uint64_t os_window, float delta);
  bool (*settings_window_click)(kit::UiContext&, DialogsState&, uint64_t os_window, const render::Rect& dialog,
                                uint64_t data);
  void (*window_chrome_button)(kit::UiContext&, WindowLayerState&, uint64_t os_window, uint32_t button);
  // A dialog's control (kind 0 connections .. 7 columns-add) pressed in that OS window.
  bool (*dialog_click)(App&, uint8_t dialog_kind, uint64_t os_window, const A11yAction& action);
  bool (*panel_menu_click_at)(App&, uint64_t os_window, float x, float y);
  void (*chart_control)(App&, uint64_t os_window, const A11yAction& action);
};
A11yReplayHooks default_a11y_replay_hooks();

// Replays one action; false when the action was ignored (no window index where one is needed:
// only a key of tag 1 carries one).
bool a11y_replay_action(App& app, const A11yAction& action);
// Takes the whole queue and replays it in order.
void a11y_replay_actions(App& app);

// The window menu's row under a point of the main window: 0 ... 10 (a PanelKind), none
// outside it. The menu's left edge follows the header button of kind 1.
std::optional<uint8_t> window_menu_row(const StatusBarState& bar, float x, float y);

}  // namespace korvid::ui::app
