/*
 * Takes each window event, runs it on an OsWindow lifted out of the registry, and afterwards puts
 * the window back or hands it over to be closed. Keys pass a fixed series of modal states before
 * they reach the key chain; wheel steps pass the open menus, then the wheel chain, then the plain
 * wheel handler. Handlers get the OsWindow by reference because a registry lookup fails for that
 * window while its event runs. The default chains are ordered tables, so a link's position decides
 * who sees the input first. Most handlers change App state and request redraws by window id
 * instead of drawing at once.
 */
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dialogs/columns_add/room.h"

#include <SDL.h>

#include <charconv>

#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/app/frame/model_dump.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& handlers_log() { return log::get("korvid::ui::render::app::handlers"); }
spdlog::logger& tick_log() { return log::get("korvid::ui::render::app::tick_group_edit"); }

// Raising windows restacks them under a pointer that stays where it is, and the X server tells
// the window it left: such a leave finds the pointer still over the window's own rectangle.
bool pointer_still_over(const render::OsWindow& os) {
  SDL_Window* w = os.window.get();
  if (w == nullptr) return false;
  int gx = 0, gy = 0, x = 0, y = 0, width = 0, height = 0;
  // The pointer and the window position are both in desktop coordinates. The stored os.cursor is
  // no help, as the caller has already set it to -1. The far edges are outside: a window at 100
  // with width 50 covers 100 to 149.
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &width, &height);
  return gx >= x && gx < x + width && gy >= y && gy < y + height;
}

bool window_rename_key_link(App& app, const KeyContext& k) {
  if (!app.window_rename) return false;
  // Every other key (arrows, Tab, Ctrl shortcuts) is the editor's too: none reaches a hotkey.
  (void)window_rename_key(app, app, k.edit, k.window, k.os);
  return true;
}

uint64_t now_ms(const App& app) { return unix_millis(app.clock->system_now()); }

bool order_confirm_key_link(App& app, const KeyContext& k) {
  return dialogs::order_confirm::trade_form_key_link(app, app.trading_ui, k);
}

bool bubble_dom_key_link(App& app, const KeyContext& k) {
  return panels::bubble::bubble_dom_key_link(app, app.bubble_views, app.trading_ui, k);
}

bool trading_panel_key_link(App& app, const KeyContext& k) {
  return panels::trading::trading_field_key_link(app, app.trading_ui, k);
}

bool chart_goto_date_key_link(App& app, const KeyContext& k) {
  return history::go_to_date_key(app, app.history_pump, k);
}

}  // namespace

// The links in the order they are asked, each with its name, its handler, which windows a consumed
// key redraws and whether it ends the chain. Dialogs and text fields stand before handle_hotkey so
// that a letter typed into a field does not fire a hotkey; the panels' own keys come after it.
// bubble_dom_key_input is the one link that does not end the chain, so the chart and screener
// links behind it still see a key it has handled.
const KeyChain& default_key_chain() {
  using R = KeyRedraw;
  static const KeyChain chain = {{
      {"window_rename_key", window_rename_key_link, R::Window, true},
      {"chart_goto_date_key", chart_goto_date_key_link, R::All, true},
      {"global_settings_key_input", [](App& a, const KeyContext& k) { return dialogs::global_settings::global_settings_key_link(a, dialog_rooms(a), k); }, R::All, true},
      {"trade_form_key", order_confirm_key_link, R::All, true},
      {"columns_add_key", [](App& a, const KeyContext& k) { return dialogs::columns_add::columns_add_key_link(a, columns_add_room(a), k); }, R::All, true},
      {"color_picker_key_input", [](App& a, const KeyContext& k) { return dialogs::color_picker::color_picker_key_link(a, a.color_picker_room, k); }, R::All, true},
      {"drawing_edit_pointer_move", [](App& a, const KeyContext& k) { return dialogs::drawing_properties::drawing_properties_key_link(a, a.drawing_properties_room, k); }, R::All, true},
      {"first_run_key_input", [](App& a, const KeyContext& k) { return dialogs::first_run::first_run_key_link(a, a.first_run_room, k); }, R::All, true},
      {"settings_window_char_input", [](App& a, const KeyContext& k) { return dialogs::panel_settings::settings_window_key_link(a, a.panel_settings_room, k); }, R::All, true},
      {"connections_key_input", [](App& a, const KeyContext& k) { return dialogs::connections::connections_key_link(a, a.connections_room, k); }, R::All, true},
      {"connection_settings_key_input", [](App& a, const KeyContext& k) { return dialogs::connection_settings::connection_settings_key_link(a, a.connection_settings_room, k); }, R::All, true},
      {"close_settings_in_window", [](App& a, const KeyContext& k) { return panels::clock::close_settings_in_window_link(a, k); }, R::All, true},
      {"instrument_picker_key_input", [](App& a, const KeyContext& k) { return dialogs::instrument_picker::instrument_picker_key_link(a, a.instrument_picker_room, k); }, R::All, true},
      {"account_picker_key_input", [](App& a, const KeyContext& k) { return dialogs::account_picker::account_picker_key_link(a, a.account_picker_room, k); }, R::All, true},
      {"price_note_key_input", [](App& a, const KeyContext& k) { return panels::dom::price_note_key_link(a, a.price_notes, k); }, R::Window, true},
      {"notes_page_rename_key_input", [](App& a, const KeyContext& k) { return panels::notes::notes_page_rename_key_link(a, a.notes_room, k); }, R::All, true},
      {"trading_field_key", trading_panel_key_link, R::All, true},
      {"notes_key_input", [](App& a, const KeyContext& k) { return panels::notes::notes_key_link(a, a.notes_room, k); }, R::All, true},
      {"screener_text_input", [](App& a, const KeyContext& k) { return panels::screener::screener_text_link(a, a.screener_room, k); }, R::All, true},
      {"handle_hotkey", handle_hotkey, R::Window, true},
      {"bubble_dom_key_input", bubble_dom_key_link, R::Window, false},
      {"chart_drawing_key", [](App& a, const KeyContext& k) { return panels::chart::chart_drawing_key_link(a, a.chart_views, k); }, R::Window, true},
      {"screener_key_input", [](App& a, const KeyContext& k) { return panels::screener::screener_key_link(a, a.screener_room, k); }, R::Window, true},
  }};
  return chain;
}

// The links in the order they are asked about a wheel step. The first to return true takes it, and
// mouse_wheel runs only when all have declined. Several links dereference c.os, so a WheelContext
// must carry its window.
const WheelChain& default_wheel_chain() {
  static const WheelChain chain = {{
      {"chart_disarm_drawing_tool", [](App& a, const WheelContext& c) { return panels::chart::chart_disarm_drawing_tool(a, a.chart_views, c.window); }},
      {"columns_add_wheel", [](App& a, const WheelContext& c) { return dialogs::columns_add::columns_add_wheel_link(a, columns_add_room(a), c.steps, *c.os, c.window); }},
      {"global_settings_wheel", [](App& a, const WheelContext& c) { return dialogs::global_settings::global_settings_wheel_link(a, dialog_rooms(a), c.steps, *c.os, c.window); }},
      {"settings_window_wheel", [](App& a, const WheelContext& c) { return dialogs::panel_settings::settings_window_wheel_link(a, a.panel_settings_room, c.steps, *c.os, c.window); }},
      {"instrument_picker_scroll", [](App& a, const WheelContext& c) { return dialogs::instrument_picker::instrument_picker_wheel_link(a, a.instrument_picker_room, c.steps, *c.os, c.window); }},
      {"account_picker_scroll", [](App& a, const WheelContext& c) { return dialog_lists_wheel_link(a, a, c.steps, *c.os, c.window); }},
      {"notes_wheel", [](App& a, const WheelContext& c) { return panels::notes::notes_wheel_link(a, a.notes_room, c); }},
  }};
  return chain;
}

// The id in redraw_requests is what counts for the window whose event is running: it is out of the
// registry, so the flag below cannot be set on it. A full redraw also replaces a pending data
// redraw of the same window.
void request_redraw(App& app, uint64_t os_id) {
  app.redraw_requests.insert(os_id);
  app.data_redraws.erase(os_id);
  if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end())
    it->second.repaint_pending = true;
}

// ---- pointer ----

void cursor_moved_input(App& app, double x, double y, render::OsWindow& os, uint64_t window) {
  cursor_moved(app, x, y, os, window);
}

void mouse_button_input(App& app, bool pressed, uint8_t button, render::OsWindow& os, uint64_t window) {
  mouse_input(app, pressed, button, os, window);
}

void mouse_wheel_input(App& app, const WheelContext& ctx) { mouse_wheel(app, ctx); }

bool title_bar_press(App& app, const PressContext& ctx) {
  render::OsWindow& os = *ctx.os;
  const uint64_t window = ctx.window;
  if (!os.has_title_bar) return false;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const float x = ctx.x, y = ctx.y;
  if (mouse_title_bar_press(app, app, os, x, y, window)) return true;
  // Only the main window hands over its toolbar items, so no toolbar item can be hit in the title
  // bar of another window.
  ChromeTarget t = title_bar_hit(lw, x, y, os.is_main ? app.status_bar.toolbar.items : std::vector<kit::ToolbarItem>{});
  SDL_Window* sdl = os.window.get();
  switch (t.hit) {
    case ChromeHit::Close: mouse_window_click(app, window); return true;
    case ChromeHit::Minimise:
      // The SDL handle may be null. The press is consumed all the same and nothing happens to the
      // window.
      if (sdl) SDL_MinimizeWindow(sdl);
      return true;
    case ChromeHit::Maximise:
      if (sdl) {
        bool maximized = false;
        render::window_toggle_maximize(sdl, app.restore_rects[window], maximized);
      }
      return true;
    case ChromeHit::Menu:
      // A disabled entry takes the press and does nothing.
      (void)main_header_button_action(app, app, app, t.menu_id);
      request_redraw_all_windows(app);
      return true;
    case ChromeHit::Drag: mouse_title_area_press(app, app, os, x, window); return true;
    case ChromeHit::None: return false;
  }
  return false;
}

// ---- typed tick-group edit ----

std::optional<uint32_t> typed_tick_group_value(std::string_view text) {
  // Accepts a whole positive number with blanks around it and one leading plus, which from_chars
  // would refuse by itself. "+25" gives 25 and "250000" is cut to 100000, while "", "0", "-5" and
  // "12a" give none.
  std::string_view t = utf8::trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Checking the end pointer refuses trailing characters, since from_chars succeeds on a valid
  // prefix. Values beyond 32 bits are refused, not cut: 5000000000 gives none although 4000000000
  // gives 100000.
  if (ec != std::errc() || end != t.data() + t.size() || v == 0 || v > 0xffffffffull) return std::nullopt;
  return static_cast<uint32_t>(std::min<uint64_t>(v, 100000));
}

namespace {

// Text that is no valid number, or a panel that has since gone, leaves the old value without a
// message. The value is stored only for the two kinds checked below.
void tick_group_commit(App& app, const TickGroupEdit& e) {
  auto v = typed_tick_group_value(e.digits);
  if (!v) return;
  auto wid = window_registry_workspace_id(app.windows, e.os_window);
  if (!wid) return;
  bool stored = false;
  {
    // The write lock ends with this block, so the log line and the save run without it.
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    model::PanelState* p = model::panel_by_id(w->panels, e.panel_id);
    if (p && (p->kind == model::PanelKind::Dom || p->kind == model::PanelKind::BubbleDom)) {
      p->tick_group = *v;
      stored = true;
    }
  }
  // Nothing stored, nothing to tell or save.
  if (!stored) return;
  tick_log().info("panel {}: tick_group -> {} (typed)", e.panel_id, *v);
  // A failed save is only logged; the new value stays in the workspace in memory.
  if (Status st = save_workspace(app); !st)
    tick_log().warn("save_workspace after typed tick_group: {}", st.error().message);
}

}  // namespace

void tick_group_edit_key(App& app, uint64_t window, const KeyEvent& e) {
  // The editor must be open when this is called. The reference dies with each reset below, so
  // nothing may use it afterwards.
  TickGroupEdit& edit = *app.tick_group_edit;
  switch (e.named) {
    case NamedKey::Enter: {
      // Taken out first, since the commit needs the digits after the editor is closed. Enter in
      // another window closes the editor and stores nothing.
      TickGroupEdit taken = std::move(edit);
      app.tick_group_edit.reset();
      if (taken.os_window == window) tick_group_commit(app, taken);
      return;
    }
    case NamedKey::Backspace:
      if (edit.os_window == window && !edit.digits.empty()) {
        // Steps back over UTF-8 continuation bytes so that a whole character goes at once. With
        // digits only, "125" is cut at index 2 and becomes "12".
        size_t cut = edit.digits.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(edit.digits[cut]) & 0xC0) == 0x80) --cut;
        edit.digits.erase(cut);
      }
      return;
    case NamedKey::Escape: app.tick_group_edit.reset(); return;
    case NamedKey::None:
      // A key held with Ctrl, Alt or Super types nothing.
      if (edit.os_window != window || (app.modifiers & (kModControl | kModAlt | kModSuper)) != 0) return;
      for (char c : e.logical) {
        // The length is tested before the digit is added, so typing stops at six digits, enough
        // for the largest value kept, 100000.
        if (c >= '0' && c <= '9' && edit.digits.size() <= 5) edit.digits.push_back(c);
      }
      return;
    default: return;
  }
}

// ---- keys ----

void model_dump_write(App& app) {
  // Cleared before the write, so a failed dump is logged once and not tried again until it is
  // asked for.
  app.model_dump_asked = false;
  if (auto r = write_model_dump(app, room_view_dump(app), app, app.a11y_surfaces); !r) handlers_log().warn("model dump: {}", r.error().message);
}

void key_input(App& app, uint64_t window, render::OsWindow& os, const KeyEvent& e) {
  // Key releases stop here; no handler below sees them.
  if (!e.pressed) return;
  if (e.named == NamedKey::F12) {
    // Without a reader the windows' trees are not built: the redraws below build them first.
    if (a11y::a11y_trees_wanted()) model_dump_write(app);
    else app.model_dump_asked = true;
    request_redraw_all_windows(app);
    return;
  }
  // While the tick editor is open it takes each key, including those it ignores, so typing a tick
  // cannot fire a hotkey.
  if (app.tick_group_edit) {
    tick_group_edit_key(app, window, e);
    request_redraw_all_windows(app);
    return;
  }
  if (dialogs::first_run::first_run_tour_key(app, app.first_run_room, window, os, e.named == NamedKey::Enter,
                                             e.named == NamedKey::Escape)) {
    return;
  }
  // The armed tool gets the raw event with an empty decoded part; decoding happens only for keys
  // that pass the menus below.
  if (panels::chart::chart_armed_tool_key(app, app.chart_views, KeyContext{window, &os, &e, {}})) return;
  const bool escape = e.named == NamedKey::Escape;
  // An open menu holds the keyboard: Escape closes it, and other keys are swallowed without
  // reaching paste, the hotkeys or the fields behind it. The three blocks that follow do the same
  // for the other menus.
  if (app.context_menu) {
    if (escape) {
      app.context_menu.reset();
      request_redraw_all_windows(app);
    }
    return;
  }
  if (app.popup_menu || app.header_more_menu) {
    if (escape) {
      header_menu_close(app);
      request_redraw_all_windows(app);
    }
    return;
  }
  if (app.toolbar_menu_open || app.window_menu_open) {
    if (escape) {
      app.toolbar_menu_open = false;
      app.window_menu_open = false;
      request_redraw_all_windows(app);
    }
    return;
  }
  if (app.panel_menu) {
    if (escape) {
      app.panel_menu.reset();
      request_redraw_all_windows(app);
    }
    return;
  }
  const bool mods = (app.modifiers & (kModControl | kModAlt | kModSuper)) != 0;
  KeyContext ctx{window, &os, &e, key_input_decode(e, app.modifiers)};
  // Paste is recognised by the V key with a modifier held, or by the control character that Ctrl+V
  // types, for input that arrives only as text. If no form takes the paste, the key goes on into
  // the chain.
  if ((e.physical_v && mods) || e.typed == "\x16") {
    if (clipboard_paste_into_form(app, window)) {
      request_redraw_all_windows(app);
      return;
    }
  }
  // Links that act on a panel get the one under the pointer, not a focused one. The cursor is (-1,
  // -1) once the pointer has left the window.
  ctx.panel = pointer_panel_at(app, os, window, os.cursor[0], os.cursor[1]);
  for (const KeyLink& link : app.key_chain) {
    // A link that returns false has not consumed the key, so no redraw is requested for it and the
    // next link is asked.
    if (!link.run(app, ctx)) continue;
    if (link.redraw == KeyRedraw::All) request_redraw_all_windows(app);
    request_redraw(app, window);
    // A link with ends_chain false gets its redraw, and the key still goes to the links after it.
    if (link.ends_chain) return;
  }
}

// ---- routing ----

namespace {

// Lets a lone modifier be assigned as a hotkey, which the key path cannot do because a modifier
// change arrives as its own event. Only the two action numbers tested below accept one.
void modifier_capture(App& app, uint64_t window) {
  if (!app.global_settings_dialog || !app.global_settings_dialog->capturing_action) return;
  uint32_t action = *app.global_settings_dialog->capturing_action;
  if (action != 10 && action != 11) return;
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return;
  std::optional<uint64_t> panel;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    if (const model::WindowState* w = ws->window_by_id(*wid)) {
      for (const auto& [id, p] : w->panels) {
        if (p.kind == model::PanelKind::GlobalSettings) {
          panel = id;
          break;
        }
      }
    }
  }
  // The settings panel found in this window must be the one the dialog belongs to, so a modifier
  // held over another window assigns nothing.
  if (!panel || app.global_settings_dialog->panel_id != *panel) return;
  // The position in this array is the code stored in the chord: Control 0, Alt 1, Shift 2, Super
  // 3. Changing the order would change what newly assigned hotkeys mean.
  const uint32_t order[] = {kModControl, kModAlt, kModShift, kModSuper};
  int held = 0;
  uint8_t code = 0;
  for (uint8_t i = 0; i < 4; ++i) {
    if (app.modifiers & order[i]) {
      ++held;
      code = i;
    }
  }
  // Exactly one modifier must be held. Alt alone gives code 1; Control with Shift counts two and
  // assigns nothing, but letting go of one of them brings a new event with a single modifier, and
  // that one is assigned.
  if (held != 1) return;
  if (app.assign_hotkey) app.assign_hotkey(app, action, KeyChord{2, code, {}});
  request_redraw(app, window);
}

}  // namespace

void window_event(App& app, uint64_t w, const WindowEvent& ev) {
  // Refreshed before the window is taken out, so that its own rectangle is in the list too.
  app.window_screen_rects = window_screen_rects(app.windows);
  std::optional<render::OsWindow> taken = window_registry_take(app.windows, w);
  // An event for a window the registry no longer holds is dropped.
  if (!taken) return;
  render::OsWindow& os = *taken;
  bool close_check = false;
  using K = WindowEvent::Kind;
  switch (ev.kind) {
    case K::Resized:
      if (app.gpu) render::window_resize_surface(os, ev.width, ev.height, *app.gpu);
      if (!os.is_main) render::window_apply_rounded_region(os.window.get());
      app.force_frames.insert(w);
      request_redraw(app, w);
      sync_child_window_geom(app, app, w, os);
      break;
    case K::Moved: sync_child_window_geom(app, app, w, os); break;
    // Ownership of the window passes to the close request, so this returns without the put-back at
    // the end; os must not be used after the move.
    case K::CloseRequested: window_close_request(app, w, std::move(taken)); return;
    case K::Focused:
      request_redraw_all_windows(app);
      request_redraw(app, w);
      break;
    case K::Key:
      key_input(app, w, os, ev.key);
      request_redraw(app, w);
      // Key and mouse handlers may ask for this very window to be closed. They only leave its id
      // in closed_window, as the window is still in use here, and the check after the switch acts
      // on it.
      close_check = true;
      break;
    case K::Modifiers:
      // Stored first, because modifier_capture reads the held modifiers from the App.
      app.modifiers = ev.modifiers;
      modifier_capture(app, w);
      break;
    case K::CursorMoved: {
      std::optional<uint64_t> p = app.hovered_window;
      app.hovered_window = w;
      cursor_moved_input(app, ev.x, ev.y, os, w);
      request_redraw(app, w);
      if (app.panel_views.drag.active() || app.divider_drag) {
        // The gesture frame: the dragged content follows the cursor within the event.
        Instant now = app.clock->now();
        // At most one such frame per 16 ms: with the last started at 100 ms, an event at 110 draws
        // nothing here and one at 116 does. The first test keeps a start time later than now from
        // giving a negative span. The window is passed directly because the registry does not hold
        // it.
        if (now >= os.redraw_started && now - os.redraw_started >= std::chrono::milliseconds(16)) {
          redraw_window(app, w, os);
          handlers_log().debug("gesture frame os={} t={}", w, now_ms(app));
        }
        request_redraw_all_windows(app);
      }
      // When the pointer has come over from another window, all windows are redrawn, so the one it
      // left can drop its hover.
      if (p && *p != w) request_redraw_all_windows(app);
      break;
    }
    case K::CursorEntered: {
      std::optional<uint64_t> p = app.hovered_window;
      app.hovered_window = w;
      // An empty optional also differs from w, so the first entry into any window redraws them
      // all.
      if (p != w) {
        request_redraw_all_windows(app);
        request_redraw(app, w);
      }
      break;
    }
    case K::CursorLeft:
      kit::window_hover_panel_set(app.panel_views, w, std::nullopt);
      panels::heatmap::heatmap_clear_hover_in_window(app, app.heatmap_views, w);
      os.cursor[0] = os.cursor[1] = -1;
      // The window's menus close when the pointer has gone, not on a restack's leave.
      if (!pointer_still_over(os)) {
        if (app.context_menu && app.context_menu->os_window == w) app.context_menu.reset();
        if (app.popup_menu && app.popup_menu->os_window == w) app.popup_menu.reset();
      }
      request_redraw(app, w);
      break;
    case K::Wheel: {
      request_redraw(app, w);
      // While the tour is shown in this window the wheel does nothing in it.
      if (app.first_run_room.tour_window == w) break;
      // A wheel step closes an open context menu and is spent on that; the header menus behave the
      // same just below.
      if (app.context_menu) {
        app.context_menu.reset();
        break;
      }
      if (header_menu_close(app)) break;
      // These menus stay open and merely block the wheel, so nothing scrolls behind them.
      if (app.toolbar_menu_open || app.window_menu_open || app.panel_menu || app.panel_views.panel_list_open) break;
      const WheelContext ctx = wheel_context(app, os, w, static_cast<float>(ev.wheel.y));
      bool consumed = false;
      for (const WheelLink& link : app.wheel_chain) {
        if ((consumed = link.run(app, ctx))) break;
      }
      if (!consumed) mouse_wheel_input(app, ctx);
      break;
    }
    case K::MouseInput:
      mouse_button_input(app, ev.pressed, ev.button, os, w);
      close_check = true;
      break;
    case K::RedrawRequested:
      // An exposure draws the window from the registry, as every other frame is drawn: what a
      // frame records of its window (the confirmation form's presented count) finds it there.
      window_registry_put_back(app.windows, w, std::move(*taken));
      redraw(app, w);
      // Returns here because the window is already back in the registry; the put-back at the end
      // would store the moved-from os over it.
      return;
    case K::Other: break;
  }
  // Acts only when the window asked to close is the one whose event this is; a request for another
  // window stays pending. A press defers the close until the button comes up, while a key or a
  // release drops the window at once.
  if (close_check && app.closed_window == w) {
    app.closed_window.reset();
    if (ev.kind == K::MouseInput && ev.pressed) {
      window_close_after_release(app, w, std::move(*taken));  // the button is still down
    } else {
      drop_closed_window(app, w, std::move(taken));
    }
    // The window has been handed over, so it must not be put back.
    return;
  }
  // Every event that ends normally comes through here. A new case that returns early without
  // passing the window on would lose it, since taken owns it.
  window_registry_put_back(app.windows, w, std::move(*taken));
}

std::optional<kit::PointerPanel> pointer_panel_at(kit::UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                                  float x, float y) {
  std::optional<model::DockRect> leaf;
  // The predicate notes the rectangle of the leaf it accepts, as the panel's outer and content
  // rectangles are both worked out from it.
  const auto hit = trade_entry::panel_leaf_find(ui, os, os_id, [&](const model::DockLeafRect& l) {
    if (!dock::dock_rect_contains(l.rect, x, y)) return false;
    leaf = l.rect;
    return true;
  });
  // Checked together, so the leaf is read only if the predicate has set it; a point outside all
  // panels gives none.
  if (!hit || !leaf) return std::nullopt;
  return kit::PointerPanel{hit->panel.id, hit->panel.kind, dock::to_rect(*leaf),
                           dock::to_rect(dock::panel_content_rect(hit->panel, *leaf))};
}

}  // namespace korvid::ui::app
