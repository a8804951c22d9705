// The screener panel in a window: its body, press, row menu, keys, typed text, wheel, column
// drag and accessibility names over the panel under the pointer; each builds the panel's view
// afresh from the instrument rows and favourites.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/screener/state.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::screener {

using kit::KeyContext;
using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;

// Draws the panel over the content the frame filled (needs the frame's settings, theme and rows).
void screener_panel_body(const PanelBody& body, const ScreenerRoom& room);
bool screener_click_link(UiContext& ui, ScreenerRoom& room, const PressContext& p);
// A right press on a row: the menu that opens its instrument as a DOM, bubble DOM, tape or chart.
bool screener_row_menu_link(UiContext& ui, ScreenerRoom& room, const PressContext& p);
// Run before the press chain: a press anywhere but a focused search field ends its focus, so
// that typed text goes back to the hotkeys.
// Row `open_as` of the row menu: the instrument opened as a DOM, bubble DOM, tape or chart
// (0 to 3), with the Binance connection of its source.
void screener_open_as(UiContext& ui, const std::string& symbol, uint8_t source, size_t open_as);
void screener_search_blur(ScreenerRoom& room, const PressContext& p);
bool screener_key_link(UiContext& ui, ScreenerRoom& room, const KeyContext& k);
bool screener_text_link(UiContext& ui, ScreenerRoom& room, const KeyContext& k);
void screener_wheel_at(UiContext& ui, ScreenerRoom& room, const kit::PointerPanel& at, uint64_t os_window, float lines);
// The column being resized follows the held button.
void screener_drag_step(UiContext& ui, ScreenerRoom& room, const render::OsWindow& os, uint64_t os_window);
bool screener_release_link(ScreenerRoom& room, const PressContext& p);
std::vector<std::pair<std::string, render::Rect>> screener_a11y_items(UiContext& ui, const ScreenerRoom& room,
                                                                       uint64_t panel_id, const render::Rect& content);

}  // namespace korvid::ui::panels::screener
