// Window event routing: every event of an OS window, with its OsWindow taken out of the
// registry for the event, goes to its handler here; keys go through one fixed chain whose first
// consuming link ends it, wheel turns through their own. A slot kept only for the chain's order
// holds a stand-in that consumes nothing (tools/unreached_allowed.txt says why each is kept).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvid/settings/hotkeys.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

using kit::kModAlt;
using kit::kModControl;
using kit::kModShift;
using kit::kModSuper;
using kit::KeyContext;
using kit::KeyEditInput;
using kit::KeyEvent;
using kit::NamedKey;
using kit::PressContext;
using kit::WheelContext;
using kit::WheelDelta;

using kit::key_input_decode;

struct WindowEvent {
  enum class Kind : uint8_t {
    Resized,
    Moved,
    CloseRequested,
    Focused,
    Key,
    Modifiers,
    CursorMoved,
    CursorEntered,
    CursorLeft,
    Wheel,
    MouseInput,
    RedrawRequested,
    Other
  };
  Kind kind = Kind::Other;
  uint32_t width = 0, height = 0;  // resized: physical px
  KeyEvent key;
  uint32_t modifiers = 0;
  double x = 0, y = 0;  // cursor: physical px of the window
  WheelDelta wheel;
  uint8_t button = 1;  // 1 left, 2 middle, 3 right
  bool pressed = false;
};

// ---- the chains ----

enum class KeyRedraw : uint8_t { Window, All };
struct KeyLink {
  std::string_view name;
  bool (*run)(App&, const KeyContext&);
  KeyRedraw redraw = KeyRedraw::All;
  bool ends_chain = true;
};
inline constexpr size_t kKeyLinks = 23;
using KeyChain = std::array<KeyLink, kKeyLinks>;
// window_rename_key first, screener_key_input last.
const KeyChain& default_key_chain();

struct WheelLink {
  std::string_view name;
  bool (*run)(App&, const WheelContext& ctx);
};
inline constexpr size_t kWheelLinks = 7;
using WheelChain = std::array<WheelLink, kWheelLinks>;
// columns_add_wheel, global_settings_wheel, settings_window_wheel, instrument_picker_scroll,
// account_picker_scroll.
const WheelChain& default_wheel_chain();

// The left press chain: every link gets the window and the logical cursor; the first that
// consumes the press ends it.
struct PressLink {
  std::string_view name;
  bool (*run)(App&, const PressContext&);
};
inline constexpr size_t kPressLinks = 33;
using PressChain = std::array<PressLink, kPressLinks>;
// columns_add_click first, divider_press last.
const PressChain& default_press_chain();
// A press at (x, y) of a window through that chain, as a click's; for a press that comes
// without the pointer (one replayed from the accessibility tree). Whether a link took it.
bool press_chain_at(App& app, render::OsWindow& os, uint64_t window, float x, float y);

// The right press, the left release and the menus ahead of the left press chain are tables of
// the same links, run the same way.
inline constexpr size_t kRightPressLinks = 7;
using RightPressChain = std::array<PressLink, kRightPressLinks>;
// The bubble-DOM and DOM order bands first; then the popups close, the hovered panel is
// found (none ends it) and the panels' menus open.
const RightPressChain& default_right_press_chain();
inline constexpr size_t kReleaseLinks = 15;
using ReleaseChain = std::array<PressLink, kReleaseLinks>;
// left_button_up first, pending_label_click last.
const ReleaseChain& default_release_chain();
inline constexpr size_t kMenuPressLinks = 6;
using MenuPressChain = std::array<PressLink, kMenuPressLinks>;
// The tour card, the open menus, the pending edits, the add-panel popup.
const MenuPressChain& default_menu_press_chain();

// The window's chrome below the panels: status bar, title-bar buttons, menu cells and the
// move by the title area. A consumed press is true.
bool title_bar_press(App& app, const PressContext& ctx);

void cursor_moved_input(App& app, double x, double y, render::OsWindow& os, uint64_t window);
void mouse_button_input(App& app, bool pressed, uint8_t button, render::OsWindow& os, uint64_t window);
void mouse_wheel_input(App& app, const WheelContext& ctx);

// A key of the typed tick-group edit; the edit is there.
void tick_group_edit_key(App& app, uint64_t window, const KeyEvent& e);
// The commit's number: none discards. Trims white space, takes an optional "+", refuses 0 and
// anything above 32 bits, caps at 100000.
std::optional<uint32_t> typed_tick_group_value(std::string_view text);

void key_input(App& app, uint64_t window, render::OsWindow& os, const KeyEvent& e);
// The model dump (F12) written now, with the windows' trees as their last frames built them.
void model_dump_write(App& app);

// The panel under a point of an OS window: the first visible leaf of its dock holding (x, y),
// left and top edges included. Routing looks once per pointer or key event and hands the result
// to the links; a room's point form asks the UI context (`panel_at`), which looks here.
std::optional<kit::PointerPanel> pointer_panel_at(kit::UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                                  float x, float y);

// Asks for one redraw of an OS window (also while its OsWindow is out for an event).
void request_redraw(App& app, uint64_t os_id);

void window_event(App& app, uint64_t window, const WindowEvent& ev);

}  // namespace korvid::ui::app
