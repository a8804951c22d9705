// The instrument picker: opening (or retargeting the open one) for a panel or for a new
// panel, the rows it offers, keys, clicks and wheel, applying the choice to the target panel
// (then the feeds are re-subscribed) and closing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/instrument_picker.h"

namespace korvid::ui::dialogs::instrument_picker {

using kit::KeyContext;
using kit::KeyEvent;
using kit::NamedKey;
using kit::UiContext;

struct InstrumentPickerRoom {
  std::optional<model::InstrumentPickerState> state;  // while the window is open
  uint64_t panel = 0;                                 // its panel
  uint64_t rows_seen = 0;                             // the rows table's revision it shows
  std::optional<uint64_t> open_panel;                 // the App's open mark (panel close drops it)
  // The feed scope of a panel: bound to a (non-demo) connection, and that connection's id; the
  // App fills it (app.cpp).
  std::function<std::pair<bool, uint64_t>(uint64_t panel)> feed_scope;
};

void instrument_picker_open_for_panel(UiContext& ui, InstrumentPickerRoom& room, uint64_t panel_id);
void instrument_picker_open_create(UiContext& ui, InstrumentPickerRoom& room, model::PanelKind kind);
void instrument_picker_apply_choice(UiContext& ui, InstrumentPickerRoom& room);
void instrument_picker_close(UiContext& ui, InstrumentPickerRoom& room, uint64_t panel_id);
std::optional<uint64_t> instrument_picker_panel_in_window(UiContext& ui, uint64_t os_window);
// `held_modifiers`: the modifier bits held with the key (kit's kMod*).
bool instrument_picker_key_input(UiContext& ui, InstrumentPickerRoom& room, const KeyEvent& e, uint64_t os_window,
                                 uint32_t held_modifiers = 0);
bool instrument_picker_click(UiContext& ui, InstrumentPickerRoom& room, uint64_t os_window, const render::Rect& panel,
                             float px, float py);
bool instrument_picker_scroll(UiContext& ui, InstrumentPickerRoom& room, float steps, const render::OsWindow& os,
                              uint64_t os_window);
// The roll's refresh: new rows when the rows table's revision moved.
bool instrument_picker_tick(UiContext& ui, InstrumentPickerRoom& room);
// "Выбор инструмента" or "Выбор: {kind}".
std::string instrument_picker_title(const model::InstrumentPickerTarget& t);
// The other bubble-DOM panels whose link group (capped at 8) is `group`; none for group 0.
std::vector<uint64_t> apply_instrument_to_panels(const model::Workspace& ws, const settings::Settings& s,
                                                 uint64_t panel_id, uint8_t group);
// Drops the state when its panel has left the workspace.
void instrument_picker_prune(UiContext& ui, InstrumentPickerRoom& room);

// The key and wheel chains' links.
bool instrument_picker_key_link(UiContext& ui, InstrumentPickerRoom& room, const KeyContext& k);
bool instrument_picker_wheel_link(UiContext& ui, InstrumentPickerRoom& room, float steps, render::OsWindow& os,
                                  uint64_t os_window);

// The window's body: search, source, filters, the table and the footer.
// The picker from its state into the target (its source list to the target's overlay).
void instrument_picker_render(const model::InstrumentPickerState& s, const render::Rect& panel,
                              const common::DrawTarget& t);
// False: not this room\'s open window, or no theme (the caller draws the placeholder).
bool instrument_picker_body(const kit::PanelBody& body, const InstrumentPickerRoom& room);

}  // namespace korvid::ui::dialogs::instrument_picker
