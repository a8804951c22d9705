// The instrument picker and the account picker in the App: opening (or retargeting the open
// one), the rows they offer, keys, clicks and wheel, applying the choice to the target panel
// (then the feeds are re-subscribed) and closing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/ui/model/instrument_picker.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;
using kit::KeyContext;
using kit::KeyEvent;

// ---- instrument picker ----
bool panel_has_instrument(App& app, uint64_t panel_id);
std::optional<std::string> panel_instrument_symbol(App& app, uint64_t panel_id);
void instrument_picker_open_for_panel(App& app, uint64_t panel_id);
void instrument_picker_open_create(App& app, model::PanelKind kind);
void instrument_picker_apply_choice(App& app);
void instrument_picker_close(App& app, uint64_t panel_id);
std::optional<uint64_t> instrument_picker_panel_in_window(App& app, uint64_t os_window);
bool instrument_picker_key_input(App& app, const KeyEvent& e, uint64_t os_window);
bool instrument_picker_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py);
bool instrument_picker_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window);
// The roll's refresh: new rows when the rows table's revision moved.
bool instrument_picker_tick(App& app);
// "Выбор инструмента" or "Выбор: {kind}".
std::string instrument_picker_title(const model::InstrumentPickerTarget& t);

// ---- account picker ----
// The header's account button: opens the picker for the panel, or retargets the open one.
void account_picker_open_for_panel(App& app, uint64_t panel_id);
void account_picker_apply_choice(App& app);
void account_picker_close(App& app, uint64_t panel_id);
std::optional<uint64_t> account_picker_panel_in_window(App& app, uint64_t os_window);
// `os`: the OS window the key event has taken out of the registry, when it has.
bool account_picker_key_input(App& app, const KeyEvent& e, uint64_t os_window, const render::OsWindow* os = nullptr);
bool account_picker_click(App& app, uint64_t os_window, const render::Rect& panel, float px, float py);
bool account_picker_scroll(App& app, float steps, const render::OsWindow& os, uint64_t os_window);

// The key and wheel chains' links.
bool instrument_picker_key_link(App& app, const KeyContext& k);
bool account_picker_key_link(App& app, const KeyContext& k);
bool instrument_picker_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window);
bool dialog_lists_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window);

}  // namespace korvid::ui::app
