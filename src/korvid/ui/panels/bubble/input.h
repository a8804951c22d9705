// The bubble DOM's pointer and keyboard: the press link of the press chain, the tool hotkeys
// (ruler, signal level, zone toggle, volume unit), the tool press, the panel's keys, the
// double-click recentre, the wheel, the hovered cell and the steps and releases of its drags.
// Each acts on the panel under the pointer of its window when that panel is a bubble DOM.
#pragma once

#include <cstdint>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::panels::bubble {

struct BubbleViews;

using kit::KeyContext;
using kit::KeyEvent;
using kit::PressContext;
using kit::UiContext;
using trade_entry::TradingUi;

// A primary press at logical (x, y) on the hovered bubble DOM; true when taken. The link takes
// the panel routing found under the pointer.
bool bubble_dom_pointer_press(UiContext& ui, BubbleViews& views, TradingUi& tr, const render::OsWindow& os, float x, float y,
                              uint64_t os_window_id);
bool bubble_dom_press_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const PressContext& ctx);
// A secondary press: a band cancels its order, a row places a limit order. True when taken.
bool bubble_dom_right_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const PressContext& ctx);

void bubble_dom_hotkey_action(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);  // the ruler
void bubble_level_mode_toggle(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);
void bubble_zone_toggle_at_cursor(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);
void bubble_volume_unit_hotkey(UiContext& ui, const render::OsWindow& os, uint64_t os_window_id);

bool bubble_dom_key_input(UiContext& ui, BubbleViews& views, TradingUi& tr, const KeyEvent& e, uint64_t os_window_id,
                          const render::OsWindow& os);
bool bubble_dom_key_link(UiContext& ui, BubbleViews& views, TradingUi& tr, const KeyContext& ctx);

void bubble_dom_double_click_recenter(UiContext& ui, BubbleViews& views, uint64_t os_window_id, uint64_t panel_id);

// Releases: each true when it stored (or found) a drag.
bool bubble_splitter_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);
bool bubble_footprint_width_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow& os);
bool bubble_footer_drag_end(UiContext& ui, BubbleViews& views, const render::OsWindow& os);
// All four, for the primary release.
bool bubble_dom_release(UiContext& ui, BubbleViews& views, TradingUi& tr, const render::OsWindow& os, uint64_t os_window_id);
// A wheel notch over a bubble DOM: rows (Alt: fast steps), Ctrl the tick group, Shift the
// footprint's scroll-back.
void bubble_dom_wheel(UiContext& ui, BubbleViews& views, uint64_t panel_id, float d, uint64_t os_window_id);
// The hovered cell of the bubble DOM under the pointer; every other bubble DOM hovers nothing.
void bubble_dom_hover_step(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);
// The pointer moved in that window (logical cursor of `os`): the drags follow it.
void bubble_dom_drag_moved(UiContext& ui, BubbleViews& views, const render::OsWindow& os, uint64_t os_window_id);

}  // namespace korvid::ui::panels::bubble
