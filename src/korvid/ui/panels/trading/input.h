// The trading panel's side of the application: its frame preparation and body over the trade
// entry's state, its presses (chips, fields, steps, switches), its accessibility items, its
// field keys and the links it fills in the key and press chains. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::panels::trading {

using kit::KeyContext;
using kit::KeyEvent;
using kit::PressContext;
using kit::UiContext;
using trade_entry::TradingUi;

// Before a window's body pass: the views of its trading panels and their volume fields (reset
// when the panel's symbol changed).
void trading_frame_prepare(TradingUi& t, uint64_t os_window_id, const model::WindowState& w,
                           const settings::Settings& snapshot);
// The panel's drawing over its filled content rect.
void trading_panel_body(const kit::PanelBody& body, const TradingUi& t);

// The control code of a trading-panel chip for the repeated-press guard.
uint64_t trading_chip_control(const TradingPanelHit& hit);

// The press at (x, y) of OS window `os_id` with the panel under it, as routing found it; true
// when a trading panel took it.
bool trading_panel_click(UiContext& ui, TradingUi& t, uint64_t os_id, const std::optional<kit::PointerPanel>& under,
                         float x, float y);
// The controls of a trading panel with this content rect, named as the panel draws them, where
// the press finds them (the accessibility tree's labels); empty when the panel does not fit.
std::vector<a11y::LabelItem> trading_panel_a11y_items(UiContext& ui, TradingUi& t, uint64_t panel_id,
                                                      const render::Rect& content);
// The same for a located panel and its content rect; with `os_id` a field it focuses takes
// that window's keyboard.
bool trading_panel_press(UiContext& ui, TradingUi& t, uint64_t panel_id, const render::Rect& content, float x, float y,
                         std::optional<uint64_t> os_id = std::nullopt);
// A press on field 0 (volume) or 1 (price) at `rect`: it gets the focus and, when the press gave
// it the keyboard or is a double or triple click, its whole text is selected.
void trading_field_press(UiContext& ui, TradingUi& t, uint64_t panel, uint8_t field, const render::Rect& rect,
                         std::optional<uint64_t> os_id);
// Keys of the focused field, through the kit's number field: digits and one point ("," "." and
// the Russian layout's keys give "."), at most 16 characters; Ctrl+A selects, Ctrl+V pastes
// whole or not at all. A refused key or paste shows why and marks the field: no order reads it
// until its text is typed whole again. `mods` the held modifiers.
bool trading_field_key(UiContext& ui, TradingUi& t, const KeyEvent& e, uint64_t os_id, uint32_t mods);

// The chain links.
bool trading_field_key_link(UiContext& ui, TradingUi& t, const KeyContext& k);
bool trading_panel_press_link(UiContext& ui, TradingUi& t, const PressContext& p);

}  // namespace korvid::ui::panels::trading
