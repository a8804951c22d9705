// Replay of the presses an assistive tool made on accessibility nodes: the first step of every
// about-to-wait pass takes the queued actions and runs, for each, what the matching click
// runs. The 27 tags are one fixed table in tag order; operations of subsystems not landed go
// through slots whose stand-ins do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;

// The tag byte of a pressable node's action, with the payload of every tag in one record.
enum class A11yTag : uint8_t {
  GlobalSettingsAction = 0,  // code: 0 check data, 1 clear data, 2 close
  GlobalSettingsTab = 1,     // code: tab index
  GlobalSettingsScroll = 2,  // delta
  GlobalSettingsOption = 3,  // dialog, data
  PanelSettingsClose = 4,
  PanelSettingsTab = 5,      // code: tab id
  GlobalSettingsRow = 6,     // rect: the row's control, dialog
  PanelHeaderButton = 7,     // panel_id, rect, code
  HeaderButton = 8,          // code: header button kind
  StatusChip = 9,            // code: chip index
  PanelSettingsScroll = 10,  // delta
  PanelSettingsClick = 11,   // dialog, data
  ChromeButton = 12,         // code: 0 minimise, 1 maximise, 2 close
  PanelListRow = 13,         // panel_id
  PanelListClose = 14,       // panel_id
  DialogConnections = 15,    // 15 ... 21: dialog kinds 0 ... 6 with dialog and code
  DialogInstrumentPicker = 16,
  DialogAccountPicker = 17,
  DialogColorPicker = 18,
  DialogClockSettings = 19,
  DialogDrawingProperties = 20,
  DialogTradeConfirm = 21,
  WindowMenuItem = 22,       // point: the item's centre
  HeaderMenuItem = 23,       // code: item index
  PanelMenuItem = 24,        // point
  DialogColumnsAdd = 25,     // dialog kind 7: dialog and code
  ChartControl = 26,         // panel_id, descriptor, data
};
inline constexpr size_t kA11yTags = 27;

struct A11yWindowKey {
  uint8_t tag = 0;
  std::optional<uint64_t> index;  // the OS window id of the tree that published the node
};

struct A11yAction {
  A11yTag tag = A11yTag::GlobalSettingsAction;
  A11yWindowKey key;
  uint64_t panel_id = 0;
  render::Rect rect{};
  render::Rect dialog{};
  uint32_t code = 0;
  float delta = 0;
  uint64_t data = 0;
  float point[2] = {0, 0};
  std::array<uint8_t, 16> descriptor{};
};

// The operations of the dialogs, settings windows, header buttons, history and chart that the
// replay calls. `bool` answers whether something changed (the windows are then redrawn).
struct A11yReplayHooks {
  std::vector<A11yAction> (*take_actions)();
  void (*history_check_data)(App&);
  void (*history_clear_data)(App&);
  void (*close_global_settings)(App&);
  void (*global_settings_set_tab)(App&, uint8_t tab);  // resets its scroll and selections
  void (*refresh_storage_summary)(App&);
  void (*global_settings_scroll)(App&, float delta);
  void (*apply_color_scheme)(App&, const render::Rect& dialog, uint64_t data);
  bool (*close_panel_settings_in)(App&, uint64_t os_window);
  void (*set_settings_tab)(App&, uint64_t os_window, uint8_t tab);
  bool (*global_settings_click)(App&, float x, float y, const render::Rect& dialog);
  bool (*panel_header_button_action)(App&, uint64_t os_window, uint64_t panel_id, const render::Rect& rect,
                                     uint32_t code);
  void (*connections_window_open)(App&);
  void (*open_global_settings)(App&);
  void (*settings_window_scroll)(App&, uint64_t os_window, float delta);
  bool (*settings_window_click)(App&, uint64_t os_window, const render::Rect& dialog, uint64_t data);
  void (*window_chrome_button)(App&, uint64_t os_window, uint32_t button);
  bool (*dialog_click)(App&, uint8_t dialog_kind, uint64_t os_window, const render::Rect& dialog, uint32_t code);
  bool (*panel_menu_click_at)(App&, uint64_t os_window, float x, float y);
  void (*chart_control)(App&, uint64_t os_window, const A11yAction& action);
};
A11yReplayHooks default_a11y_replay_hooks();

// Replays one action; false when the action was ignored (no window index where one is needed).
bool a11y_replay_action(App& app, const A11yAction& action);
// Takes the whole queue and replays it in order.
void a11y_replay_actions(App& app);

// The window menu's row under a point of the main window: 0 ... 10 (a PanelKind), none
// outside it. The menu's left edge follows the header button of kind 1.
std::optional<uint8_t> window_menu_row(App& app, float x, float y);

}  // namespace korvid::ui::app
