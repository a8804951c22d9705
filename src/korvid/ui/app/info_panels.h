// The clock and timer panels' share of the application: their bodies, the timer's buttons
// and the accessibility names of what they show.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/panels/screener/layout.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;
using kit::PanelBody;
using kit::PressContext;

void clock_panel_body(const PanelBody& body);
void timer_panel_body(const PanelBody& body);

// Button 0 starts, pauses or restarts the panel's run, button 1 resets it; redraws.
void timer_button_press(App& app, uint64_t panel_id, int button);
// A press in a timer panel's content is taken (its buttons act); elsewhere it goes on.
bool timer_panel_mouse_down_link(App& app, const PressContext& p);

// The screeners' and the columns-add dialog's state, one set per App (`App::info_rooms_state`).
struct InfoRoomStates {
  std::unordered_map<uint64_t, panels::screener::ScreenerState> screener;  // by panel; none: the defaults
  std::unordered_map<uint64_t, panels::screener::ScreenerRowsCache> screener_rows;  // the frames' rows, by panel
  std::optional<dialogs::columns_add::ColumnsAddState> columns_add;
};
InfoRoomStates& info_room_states(const App& app);
panels::screener::ScreenerState screener_state_of(const App& app, uint64_t panel_id);

// The screener: its body, press, keys, typed text, wheel and column drag over the panel under
// the pointer; each builds the panel's view afresh from the instrument rows and favourites.
void screener_panel_body(const PanelBody& body);
bool screener_click_link(App& app, const PressContext& p);
// A right press on a row: the menu that opens its instrument as a DOM, bubble DOM, tape or chart.
bool screener_row_menu_link(App& app, const PressContext& p);
// Run before the press chain: a press anywhere but a focused search field ends its focus, so
// that typed text goes back to the hotkeys.
void screener_search_blur(App& app, const PressContext& p);
bool screener_key_link(App& app, const kit::KeyContext& k);
bool screener_text_link(App& app, const kit::KeyContext& k);
void screener_wheel_at(App& app, const render::OsWindow& os, uint64_t os_window, uint64_t panel_id, float lines);
void screener_drag_step(App& app, const render::OsWindow& os, uint64_t os_window);
bool screener_release_link(App& app, const PressContext& p);
std::vector<std::pair<std::string, render::Rect>> screener_a11y_items(const App& app, uint64_t panel_id,
                                                                       const render::Rect& content);

// The columns-add dialog: opened for a target panel (a clock, or none, lists the clock's
// exchanges), its body, press, keys and wheel, and applying the chosen row.
void open_columns_add_dialog(App& app, dialogs::columns_add::ColumnsAddMode mode, uint8_t kind,
                             std::optional<uint64_t> target);
// By the target panel's kind: a chart's indicators, a tape's or DOM's columns, else the clock's.
void open_columns_add_for_panel(App& app, uint64_t target);
bool apply_columns_add(App& app);
void close_columns_add_dialog(App& app);
void columns_add_body(const PanelBody& body);
bool columns_add_click_link(App& app, const PressContext& p);
bool columns_add_key_link(App& app, const kit::KeyContext& k);
bool columns_add_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window);

// The clock and timer settings page: opened from a clock or timer panel's "Настройки…" (other
// kinds go to the panel settings window), its body, presses and Escape, each edit applied and
// saved at once.
void clock_timer_open_settings(App& app, uint64_t panel_id);
std::optional<uint64_t> find_clock_settings_panel(App& app, uint64_t os_window);
uint8_t clock_settings_target_kind(App& app, uint64_t panel_id);
void clock_timer_apply_setting(App& app, uint8_t code);
bool clock_settings_click(App& app, uint64_t os_window, const render::Rect& page, float x, float y);
bool clock_settings_mouse_down_link(App& app, const PressContext& p);
bool close_settings_in_window_link(App& app, const kit::KeyContext& k);
void clock_timer_page_body(const PanelBody& body);
// The page's named items where it draws them.
std::vector<std::pair<std::string, render::Rect>> clock_page_items(App& app, uint64_t panel_id, const render::Rect& page);

std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(const App& app, const render::Rect& content);
std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(const App& app, uint64_t panel_id,
                                                                    const render::Rect& content);

}  // namespace korvid::ui::app
