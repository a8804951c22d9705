// The order-confirm dialog: its body, the frame it was last drawn in whole, and its buttons,
// keys and accessibility actions over the trade entry's pending order. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::dialogs::order_confirm {

using kit::KeyContext;
using kit::KeyEvent;
using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;
using trade_entry::TradingUi;

// The dock body of the form's panel.
void trade_confirm_body(const PanelBody& body, const TradingUi& t);

// The form's content rect in the OS window while an order waits and the form is shown there.
std::optional<render::Rect> trade_form_rect(UiContext& ui, const TradingUi& t, uint64_t os_id,
                                            const render::OsWindow& os);
// True when the waiting order is the one a presented frame of the form drew whole. `os` is the
// OS window of the event (out of the registry while its event runs), when there is one.
bool trade_form_shown(const UiContext& ui, const TradingUi& t, uint64_t os_id, const render::OsWindow* os);

// The form's buttons and check box; `os` as above.
bool trade_form_handle_click(UiContext& ui, TradingUi& t, const render::Rect& form, float px, float py, uint64_t os_id,
                             const render::OsWindow* os);
bool trade_form_key(UiContext& ui, TradingUi& t, const KeyEvent& e, uint64_t os_id, const render::OsWindow* os);
// The form's accessibility buttons: 0 confirm, 1 cancel, 2 the one-click box.
bool trade_form_a11y_action(UiContext& ui, TradingUi& t, uint32_t code, uint64_t os_id, const render::OsWindow* os);

// The chain links.
bool trade_form_key_link(UiContext& ui, TradingUi& t, const KeyContext& k);
bool trade_form_press_link(UiContext& ui, TradingUi& t, const PressContext& p);

}  // namespace korvid::ui::dialogs::order_confirm
