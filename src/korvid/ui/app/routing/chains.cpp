// The press, right-press and release chains: their links in order, the panel under the pointer
// found once per press, the left press and the mouse-button handler that run them.
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/routing/pointer_shared.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/notes/panel.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/dom/clear_press.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/keys.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

spdlog::logger& mouse_log() { return log::get("korvid::ui::render::app::input::mouse"); }

// ---- the press chain ----

bool empty_slot(App&, const PressContext&) { return false; }

// The connections, connection-settings and picker windows take the presses of their own windows.
bool dialog_windows_press(App& app, const PressContext& ctx) {
  // The main window is ruled out first, so dialog_mouse_press runs for secondary windows only. The
  // app is passed twice, here and in the other links, because one object fills two separate
  // parameters, for instance the UiContext and the WindowLayerState that dock_drag_detach asks
  // for.
  return !ctx.os->is_main && dialog_mouse_press(app, app, *ctx.os, ctx.window, ctx.x, ctx.y);
}

bool status_bar_link(App& app, const PressContext& ctx) {
  if (!ctx.os->is_main) return false;
  // The bar is hit-tested against the window's logical inner size, the unit that the layout and
  // title-bar tests use too, so a display scale other than 1 does not shift the links.
  auto [lw, lh] = render::window_inner_size_logical(*ctx.os);
  return status_bar_click(app, app, lw, lh, ctx.x, ctx.y);
}

// A header button runs its action; a press on the title or a free part of the strip makes a
// panel-drag candidate.
bool panel_header_link(App& app, const PressContext& ctx) {
  // The order of the two calls matters. dock_pointer_press runs only when no header action took
  // the press, so a press on a header button does not also leave a drag candidate behind.
  return panel_header_press(app, app, app.notes_room, app.panel_ops, dock_press_window(*ctx.os), ctx.x, ctx.y,
                            ctx.window) ||
         dock_pointer_press(app, app, *ctx.os, ctx.window, ctx.x, ctx.y);
}

// Runs the links in table order and stops at the first one that returns true; the result says
// whether any did. False does not mean that a link did nothing: left_button_up_link changes state
// and still returns false, to let the release go on. The size is a template parameter because the
// chains differ in length.
template <size_t N>
bool first_link_takes(App& app, const std::array<PressLink, N>& chain, const PressContext& ctx) {
  for (const PressLink& link : chain) {
    if (link.run(app, ctx)) return true;
  }
  return false;
}

// The panel under the point is looked up here once for every link of the chain.
PressContext press_context_at(App& app, render::OsWindow& os, uint64_t window, float x, float y) {
  // The context is a snapshot. A link that closes a popup or changes the layout does not alter the
  // panel the later links see, so a link that needs the new state has to look it up itself.
  return {window, &os, x, y, pointer_panel_at(app, os, window, x, y)};
}
// The button handler receives no coordinates, so the point is the cursor position last stored in
// the window.
PressContext press_context(App& app, render::OsWindow& os, uint64_t window) {
  return press_context_at(app, os, window, os.cursor[0], os.cursor[1]);
}

// ---- the right press ----

bool bubble_dom_press_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_press_link(app, app.bubble_views, app.trading_ui, ctx);
}

bool bubble_dom_right_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_right_link(app, app.bubble_views, app.trading_ui, ctx);
}

// Stands before the popup link in the right-press table, so when it takes the press, the raise,
// the popup closing and the hover update below are not reached.
bool dom_band_cancel_link(App& app, const PressContext& ctx) {
  return panels::dom::dom_band_cancel_link(app, app.dom_views, app.trading_ui, ctx);
}

bool chart_context_menu_link(App& app, const PressContext& ctx) { return panels::chart::chart_context_menu_press(app, app.chart_views, ctx); }

// Over no panel the press ends here.
bool right_press_popups_link(App& app, const PressContext& ctx) {
  // The hover is updated after the popups are closed and before it is tested, so the answer
  // reflects the window without them. The links after this one in the table can therefore count on
  // a hovered panel in this window.
  raise_window_with_dialogs(app, app, ctx.os->window.get(), ctx.window);
  close_popups(app);
  update_hovered_panel(app, *ctx.os, ctx.window);
  return !hovered_in(app, ctx.window);
}

// ---- the left release ----

bool left_button_up_link(App& app, const PressContext&) {
  // First in the release table, so it runs for every left release, including one that an open
  // popup takes right after it. Returning true here would cut off all the drag endings that
  // follow.
  app.left_button_down = false;
  app.edge_resize.reset();
  return false;
}

// While the window menu or a panel menu is open the release ends here, and the drag and click
// links below it do not run.
bool release_popup_open_link(App& app, const PressContext&) { return app.window_menu_open || app.panel_menu; }

bool window_move_release_link(App& app, const PressContext& ctx) {
  // The release is taken only when a window move was under way; otherwise the panel and divider
  // links get their turn.
  if (!app.window_move_state) return false;
  window_move_release(app, *ctx.os, ctx.window);
  return true;
}

// A drag that never passed its threshold: the press may still be a click on the title, so
// the release goes on.
bool drag_candidate_release_link(App& app, const PressContext&) {
  // Only the candidate is dropped. A drag that has really started lives in panel_views.drag and is
  // finished by dock_drag_release_link further down the chain.
  app.panel_views.pending_drag.reset();
  return false;
}

// The bubble DOM's splitter, column and footer drags and its order drag.
bool bubble_release_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_release(app, app.bubble_views, app.trading_ui, *ctx.os, ctx.window);
}

bool dom_band_drag_release_link(App& app, const PressContext& ctx) {
  return dom_band_drag_end(app, app.dom_views, app.trading_ui, app.dom_trading, ctx);
}

// ---- the trade entry's, the order-confirm dialog's and the trading panel's presses ----

bool order_confirm_press_link(App& app, const PressContext& ctx) {
  return dialogs::order_confirm::trade_form_press_link(app, app.trading_ui, ctx);
}
bool dom_trading_link(App& app, const PressContext& ctx) {
  return dom_trading_press_link(app, app.dom_views, app.trading_ui, app.dom_trading, ctx);
}
bool dom_row_order_link(App& app, const PressContext& ctx) { return dom_row_order_click_link(app, app.dom_views, app.trading_ui, ctx); }
bool dom_clear_bar_link(App& app, const PressContext& ctx) { return dom_clear_bar_click_link(app, app.dom_views, ctx); }
bool trading_panel_link(App& app, const PressContext& ctx) {
  return panels::trading::trading_panel_press_link(app, app.trading_ui, ctx);
}

bool divider_release_link(App& app, const PressContext&) {
  if (!app.divider_drag) return false;
  // The drag state is cleared before the save, so a failed save is logged and still leaves no
  // splitter drag behind. The release counts as taken either way.
  app.divider_drag.reset();
  if (Status s = save_workspace(app); !s) mouse_log().warn("save_workspace after splitter: {}", s.error().message);
  return true;
}

bool dock_drag_release_link(App& app, const PressContext& ctx) {
  if (!app.panel_views.drag.active()) return false;
  // dock_drag_detach looks the release window up by its id, so the call runs inside
  // with_window_registered, which is handed this window and its id.
  with_window_registered(app, ctx.window, *ctx.os, [&] { dock_drag_detach(app, app, ctx.window); });
  return true;
}

bool label_click_release_link(App& app, const PressContext& ctx) {
  // The pending click is copied and cleared before it is used, so one press opens the picker at
  // most once. The release is taken even when label_click turns the distance down. Being last in
  // the table, this link is reached only when no drag link has taken the release.
  auto label = app.pending_header_click;
  if (!label) return false;
  app.pending_header_click.reset();
  if (input::label_click(label->x, label->y, ctx.x, ctx.y)) dialogs::instrument_picker::instrument_picker_open_for_panel(app, app.instrument_picker_room, label->panel_id);
  return true;
}

// A press on the title bar of a dialog's window is the window's: every dialog moves by its title
// bar, though some dialogs take every other press of their window.
bool dialog_title_bar_press(App& app, const PressContext& ctx) {
  // The range is half open: y equal to kTitleBarHeight already belongs to the body. These tests
  // need no lock, so most presses in a window's body leave before the workspace is read.
  if (ctx.os->is_main || !ctx.os->has_title_bar || !(ctx.y >= 0 && ctx.y < render::kTitleBarHeight)) return false;
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  {
    // The block ends the read lock before title_bar_press runs, so that call starts without this
    // function holding the workspace.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    // One dialog panel is enough for the window to count as a dialog's. A window without panels
    // also fails the test, as none_of is true for an empty range, and its press goes on to the
    // ordinary chain.
    if (!w || std::none_of(w->panels.begin(), w->panels.end(),
                           [](const auto& e) { return model::panel_kind_is_dialog(e.second.kind); }))
      return false;
  }
  return title_bar_press(app, ctx);
}

// Handles a left press in a fixed order: raise and focus the window, note the button, let the
// screener search lose its focus, then offer the press to the menus, the edge resize, a dialog's
// title bar and last the press chain. Each of these four gets the press only if the ones before it
// declined.
void left_press(App& app, render::OsWindow& os, uint64_t window) {
  if (os.window) {
    raise_window_with_dialogs(app, app, os.window.get(), window);
    // Without a window manager nothing else moves the keyboard focus: the keys meant for a
    // pressed dialog would still go to the window that had it.
    SDL_SetWindowInputFocus(os.window.get());
  }
  // Set before any link runs, so the flag also holds for a press that a menu takes and that
  // returns early. left_button_up_link clears it.
  app.left_button_down = true;
  const PressContext ctx = press_context(app, os, window);
  // Runs outside the chains so that it sees every left press, including the ones a menu or another
  // panel takes; as a chain link it would miss those.
  panels::screener::screener_search_blur(app.screener_room, ctx);
  if (first_link_takes(app, app.menu_press_chain, ctx)) return;
  // The resize is tried before the title bar and the panels, so at a window's edge it wins over
  // whatever lies beneath. This return and the menu's skip the redraw request at the end.
  if (edge_resize_begin(app, os, window, ctx.x, ctx.y)) return;
  if (!dialog_title_bar_press(app, ctx)) (void)first_link_takes(app, app.press_chain, ctx);
  request_redraw(app, window);
}

}  // namespace

// Runs the press chain alone at a given point instead of the stored cursor. Unlike left_press it
// does not raise or focus the window, set left_button_down, try the menus, the edge resize or the
// dialog title bar first, or request a redraw.
bool press_chain_at(App& app, render::OsWindow& os, uint64_t window, float x, float y) {
  return first_link_takes(app, app.press_chain, press_context_at(app, os, window, x, y));
}

// The row order is the priority, as the first link that returns true ends the press. Dialog links
// come before panel links, and the title bar and dividers come last. For example, a press taken by
// dom_clear_bar_click cannot reach dom_row_order_click a few rows below. Rows with empty_slot
// decline each press and only hold a named place. The table is built once, on the first call.
const PressChain& default_press_chain() {
  static const PressChain chain = {{
      {"columns_add_click", [](App& a, const PressContext& c) { return dialogs::columns_add::columns_add_click_link(a, columns_add_room(a), c); }},
      {"color_picker_click", [](App& a, const PressContext& c) { return dialogs::color_picker::color_picker_click_link(a, a.color_picker_room, c); }},
      {"drawing_edit_press", [](App& a, const PressContext& c) { return dialogs::drawing_properties::drawing_properties_press_link(a, a.drawing_properties_room, c); }},
      {"first_run_click", [](App& a, const PressContext& c) { return dialogs::first_run::first_run_click_link(a, a.first_run_room, c); }},
      {"global_settings_mouse_down", [](App& a, const PressContext& c) { return dialogs::global_settings::global_settings_mouse_down_link(a, dialog_rooms(a), c); }},
      {"connections_mouse_press", dialog_windows_press},
      {"connection_settings_click", empty_slot},
      {"instrument_picker_mouse_press", empty_slot},
      {"account_picker_mouse_down", empty_slot},
      {"trade_form_click", order_confirm_press_link},
      // Taken with the other popups before this chain, so that no press falls through.
      {"panel_menu_click_at", empty_slot},
      {"tab_list_click", tab_list_click},
      {"chart_pointer_press", empty_slot},
      {"timer_panel_mouse_down", [](App& a, const PressContext& p) { return panels::timer::timer_panel_mouse_down_link(a, p); }},
      {"clock_settings_mouse_down", [](App& a, const PressContext& p) { return panels::clock::clock_settings_mouse_down_link(a, p); }},
      {"notes_mouse_press", [](App& a, const PressContext& p) { return panels::notes::notes_press_link(a, a.notes_room, p); }},
      {"settings_window_mouse_down", [](App& a, const PressContext& c) { return dialogs::panel_settings::settings_window_press_link(a, a.panel_settings_room, c); }},
      {"panel_drag_press", panel_drag_press},
      {"status_bar_click", status_bar_link},
      // The main window's toolbar items open their dialogs from the title-bar link for now.
      {"toolbar", empty_slot},
      {"panel_header_press", panel_header_link},
      {"dom_clear_bar_click", dom_clear_bar_link},
      {"dom_trading_press", dom_trading_link},
      {"price_note_click", [](App& a, const PressContext& p) { return panels::dom::price_note_click_link(a, a.dom_views, a.price_notes, p); }},
      {"dom_row_order_click", dom_row_order_link},
      {"chart_press", [](App& a, const PressContext& c) { return panels::chart::chart_press(a, a.chart_views, c); }},
      {"heatmap_press", [](App& a, const PressContext& c) { return panels::heatmap::heatmap_press_link(a, a.heatmap_views, c); }},
      {"bubble_dom_pointer_press", bubble_dom_press_link},
      {"journal_click", [](App& a, const PressContext& p) { return panels::journal::journal_click_link(a, a.journal, p); }},
      {"screener_click", [](App& a, const PressContext& p) { return panels::screener::screener_click_link(a, a.screener_room, p); }},
      {"trading_panel_click", trading_panel_link},
      {"mouse_title_bar_press", title_bar_press},
      {"divider_press", divider_press},
  }};
  return chain;
}

// The chart, notes and screener links come with their panels.
const RightPressChain& default_right_press_chain() {
  // Two order-band links come before close_popups_and_hover, and the rest come after it. A new
  // link that relies on the hovered panel or on closed popups belongs below that row; one placed
  // above it runs with the popups still open.
  static const RightPressChain chain = {{
      {"bubble_dom_order_bands", bubble_dom_right_link},
      {"dom_order_bands", dom_band_cancel_link},
      {"close_popups_and_hover", right_press_popups_link},
      {"chart_tool_disarm", [](App& a, const PressContext& p) { return panels::chart::chart_disarm_drawing_tool(a, a.chart_views, p.window); }},
      {"notes_sheet_menu", [](App& a, const PressContext& p) { return panels::notes::notes_sheet_menu_link(a, a.notes_room, p); }},
      {"screener_row_menu", [](App& a, const PressContext& p) { return panels::screener::screener_row_menu_link(a, a.screener_room, p); }},
      {"chart_hit_region", chart_context_menu_link},
  }};
  return chain;
}

const ReleaseChain& default_release_chain() {
  // Drag endings come before the label click, so a release that ends a drag cannot also open the
  // instrument picker. After a title press that hardly moved, panel_drag_candidate drops the
  // candidate and returns false, no drag link takes the release, and pending_label_click decides
  // whether it was a click.
  static const ReleaseChain chain = {{
      {"left_button_up", left_button_up_link},
      {"popup_open", release_popup_open_link},
      {"notes_selection_drag", [](App& a, const PressContext& p) { return panels::notes::notes_selection_release_link(a.notes_room, p); }},
      {"notes_scrollbar_drag", [](App& a, const PressContext& p) { return panels::notes::notes_scrollbar_release_link(a, a.notes_room, p); }},
      {"window_move_release", window_move_release_link},
      {"panel_drag_candidate", drag_candidate_release_link},
      {"color_picker_drag", [](App& a, const PressContext& c) { return dialogs::color_picker::color_picker_release_link(a, a.color_picker_room, c); }},
      {"chart_pane_split", [](App& a, const PressContext& c) { return panels::chart::chart_release(a, a.chart_views, c); }},
      {"heatmap_drag_end", [](App& a, const PressContext& c) { return panels::heatmap::heatmap_release_link(a, a.heatmap_views, c); }},
      {"bubble_drag_commits", bubble_release_link},
      {"screener_column_resize", [](App& a, const PressContext& p) { return panels::screener::screener_release_link(a.screener_room, p); }},
      {"dom_order_drag_commit", dom_band_drag_release_link},
      {"divider_drag", divider_release_link},
      {"dock_drag", dock_drag_release_link},
      {"pending_label_click", label_click_release_link},
  }};
  return chain;
}

void mouse_input(App& app, bool pressed, uint8_t button, render::OsWindow& os, uint64_t window) {
  // Buttons follow SDL's numbering: 1 is left, 2 middle, 3 right. Only the press of the right
  // button acts; its release falls to the next test and is ignored there, like both events of the
  // middle button.
  if (button == 3 && pressed) {
    (void)first_link_takes(app, app.right_press_chain, press_context(app, os, window));
    // Asked for whether or not a link took the press, since links that return false, such as the
    // popup closing, may have changed what is shown.
    request_redraw(app, window);
    return;
  }
  if (button != 1) return;
  if (pressed) return left_press(app, os, window);
  (void)first_link_takes(app, app.release_chain, press_context(app, os, window));
  request_redraw(app, window);
}

}  // namespace korvid::ui::app
