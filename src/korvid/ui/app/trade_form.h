// The trading panel's and the confirmation form's side of the application: their drawing
// through the dock's body table, the form's keys and presses, the panel's field keys, and the
// links they fill in the key and press chains. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;
using kit::PanelBody;
using kit::KeyEvent;
using kit::KeyContext;
using kit::PressContext;

// Before a window's body pass: the views of its trading panels and their volume fields (reset
// when the panel's symbol changed).
void trading_frame_prepare(App& app, uint64_t os_window_id, const model::WindowState& w,
                           const settings::Settings& snapshot);

// The dock bodies of the trading panel and of the confirmation form.
void trading_panel_body(const PanelBody& body);
void trade_confirm_body(const PanelBody& body);

// The form's content rect in the OS window while an order waits and the form is shown there.
std::optional<render::Rect> trade_form_rect(App& app, uint64_t os_id, const render::OsWindow& os);
// True when the waiting order is the one a presented frame of the form drew whole. `os` is the
// OS window of the event (out of the registry while its event runs), when there is one.
bool trade_form_shown(const App& app, uint64_t os_id, const render::OsWindow* os);

// The form's buttons and check box; `os` as above.
bool trade_form_handle_click(App& app, const render::Rect& form, float px, float py, uint64_t os_id,
                             const render::OsWindow* os);
bool trade_form_key(App& app, const KeyEvent& e, uint64_t os_id, const render::OsWindow* os);
// Keys of the focused field of the window's trading panel; `mods` the held modifiers.
bool trading_field_key(App& app, const KeyEvent& e, uint64_t os_id, uint32_t mods);

// A field's text after a key: digits and one decimal point ("," "." and the Russian layout's
// keys give "."), at most 16 characters; none when the key adds nothing.
std::optional<std::string> trade_field_append(const std::string& text, const KeyEvent& e, uint32_t mods);
// A pasted text appended under the same rules (white space dropped); none when any character
// of it may not be typed.
std::optional<std::string> trade_field_paste(const std::string& text, std::string_view pasted);

// The window's trading panel: the last one that took a trading action when it is in this
// window, else the only one; none with none or with several.
std::optional<uint64_t> window_trading_panel(App& app, uint64_t os_id);

// The chain links.
bool trade_form_key_link(App& app, const KeyContext& k);
bool trading_field_key_link(App& app, const KeyContext& k);
bool trade_form_press_link(App& app, const PressContext& p);
bool trading_panel_press_link(App& app, const PressContext& p);
// The form's accessibility buttons: 0 confirm, 1 cancel, 2 the one-click box.
bool trade_form_a11y_action(App& app, uint32_t code, uint64_t os_id, const render::OsWindow* os);

}  // namespace korvid::ui::app
