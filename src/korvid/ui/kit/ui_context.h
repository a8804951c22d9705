// The room contract: all a panel kind or a dialog (a room, ui/panels/<kind>/ or
// ui/dialogs/<name>/) sees of the application. A room includes this header, never ui/app/ or
// another room. The App implements UiContext; routing hands a room's chain links the press, key
// and wheel contexts with the panel under the pointer already found, and the frame pass hands
// its body a PanelBody. A room exports its state, `body`, an optional `prepare` (run by the frame
// pass before the bodies), `animating`, `prune(live ids)` and its links taking
// `(UiContext&, Room&, ...)`. What one room alone asks of the App is a hook in that room's state,
// which the App fills; this contract keeps what several rooms share. Light on purpose: the stores
// are only named (ui_handles.h has them).
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/settings/hotkeys.h"
#include "korvid/ui/kit/color_target.h"
#include "korvid/ui/kit/dialog_windows.h"
#include "korvid/ui/kit/window_lookup.h"
#include "korvid/ui/render/context_menu.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/util/clock.h"
#include "korvid/util/result.h"

namespace korvid::texts {
struct TextField;
enum class FieldRefusal : uint8_t;
}  // namespace korvid::texts

namespace korvid::settings {
enum class IndicatorKind : uint8_t;
struct Settings;
struct ConnectionSettings;
struct AccountRef;
}
namespace korvid::core {
struct MarketStore;
struct InstrumentRowsTable;
struct PriceLevelRows;
}  // namespace korvid::core
namespace korvid::ui::model {
struct PanelState;
struct Workspace;
}  // namespace korvid::ui::model
namespace korvid::ui::render {
struct OsWindow;
class TextContext;
}  // namespace korvid::ui::render
namespace korvid::ui::dock {
struct DockState;
}  // namespace korvid::ui::dock
namespace korvid::ui::panels::chart {
struct ChartMenuOpen;
}  // namespace korvid::ui::panels::chart
namespace korvid::ui::history {
struct HistoryPumpState;
}
namespace korvid::ui::input {
class Clipboard;
}
namespace spdlog {
class logger;
}

namespace korvid::ui::kit {

struct UiHandles;  // ui_handles.h: the shared stores start-up builds

// A row of a menu a panel opens (`UiContext::open_row_menu`): its action is the row's number for
// the panel.
using RowMenuItem = render::ContextMenuItem<uint8_t>;

// ---- keys, modifiers and the wheel ----

// Modifier bits of `UiContext::held_modifiers` and `KeyContext`'s event.
inline constexpr uint32_t kModShift = 0x4;
inline constexpr uint32_t kModControl = 0x20;
inline constexpr uint32_t kModAlt = 0x100;
inline constexpr uint32_t kModSuper = 0x800;

enum class NamedKey : uint8_t { None, Enter, Backspace, Escape, F12, Other };

struct KeyEvent {
  NamedKey named = NamedKey::None;  // None: a character key (`logical` holds its text)
  std::string logical;              // the character of a character key
  std::string typed;                // the text the key typed, as the text input reported it
  bool pressed = true;
  bool physical_v = false;  // the physical key is V
  std::string_view code;     // UI Events code of the physical key ("KeyW"); empty when unknown
  std::optional<settings::HotkeyNamedKey> logical_named;  // the logical key's name, when it has one
  bool repeat = false;                                     // an auto-repeat of a held key
};

// A key press as the single-line fields read it.
struct KeyEditInput {
  uint32_t character = 0;
  bool backspace = false, escape = false, enter = false;
  bool select_all = false;  // Ctrl+A (the physical A, any layout)
  friend bool operator==(const KeyEditInput&, const KeyEditInput&) = default;
};
// A key press as the single-line fields read it, with the modifier bits held: under Ctrl, Alt
// or Super a key types nothing (key_edit.cpp).
KeyEditInput key_input_decode(const KeyEvent& e, uint32_t held_modifiers);
// A bool would read as no modifier bits at all: it takes the bits.
template <class B>
  requires std::same_as<B, bool>
KeyEditInput key_input_decode(const KeyEvent& e, B) = delete;

// How a single-line field takes a typed character: any printable one, or a number's.
enum class FieldRule : uint8_t { Text, Number, SignedNumber };
// The one way a single-line field takes a key: Ctrl+A selects its whole text, Backspace removes
// the last character (or the selection), a character is typed by `rule`. Escape, Enter and
// every other key are the caller's (false). `refused`: why a typed character was not taken.
bool field_key(texts::TextField& field, const KeyEditInput& k, FieldRule rule = FieldRule::Text,
               texts::FieldRefusal* refused = nullptr);

struct WheelDelta {
  bool pixels = false;  // else lines
  double x = 0, y = 0;
};

// ---- what routing hands a chain link ----

// The panel under the pointer, found once by routing for every link of a chain.
struct PointerPanel {
  uint64_t panel_id = 0;
  model::PanelKind kind{};
  render::Rect leaf;     // the panel's rectangle in the window (logical px)
  render::Rect content;  // the leaf less the panel's header
};

// A left or right press or a release at the window's logical cursor.
struct PressContext {
  uint64_t window = 0;                            // OS window id
  render::OsWindow* os = nullptr;                 // the window, out of the registry for the event
  float x = 0, y = 0;                             // logical cursor
  std::optional<PointerPanel> panel = std::nullopt;  // none: routing did not look, or no panel there
};

// A key press or release of the focused window.
struct KeyContext {
  uint64_t window = 0;              // OS window id
  render::OsWindow* os = nullptr;   // the window
  const KeyEvent* event = nullptr;  // the key
  KeyEditInput edit;                // the key as a single-line field reads it
  std::optional<PointerPanel> panel = std::nullopt;  // under the window's cursor, as routing found it
};

// A wheel turn over a window.
struct WheelContext {
  uint64_t window = 0;                               // OS window id
  render::OsWindow* os = nullptr;                    // the window
  float steps = 0;                                   // lines; positive away from the user
  float x = 0, y = 0;                                // logical cursor
  std::optional<PointerPanel> panel = std::nullopt;  // none: no panel under the pointer
};

class UiContext;

// ---- what the frame pass hands a body ----

// One window frame's shares, the same for every body of the window.
struct PanelFrameContext {
  const settings::Settings* settings = nullptr;     // this frame's copy
  const model::Workspace* workspace = nullptr;      // under the frame's read lock
  const render::UiMetrics* ui_metrics = nullptr;    // the theme as drawing sees it
  const core::MarketStore* market_store = nullptr;  // under its read lock in the body pass
  const core::InstrumentRowsTable* instrument_rows = nullptr;
  float pointer[2] = {-1, -1};                // (-1, -1): not over this window
  bool connections_flag = false;              // some market has depth
  bool market_changed = true;                 // some market state moved since this window's last frame
  bool pointer_owned = false;                 // a popup owns the pointer
  std::optional<render::Rect> popup_rect;     // the open context menu in this window
  std::optional<uint64_t> page_rename_panel;  // the notes page being renamed
  unsigned __int128 now_unix_ms = 0;          // wall clock
  Instant now{};                              // monotonic, for fades
  const UiContext* ui = nullptr;              // the application (none in bare frame tests)
};

// What one body call gets.
struct PanelBody {
  const model::PanelState& panel;  // the panel drawn
  render::Rect content;            // its content rectangle (below the header)
  const PanelFrameContext& frame;  // the window frame's shares
  dock::DockState& dock;           // every panel's view state
  render::DrawList& main;          // panel layer
  render::TextContext& text;       // the window's text layer
  render::DrawList& overlay;       // above every panel
  bool popups = false;             // a popup is open in this window
};

// ---- the application as a room sees it ----

class KeyboardOwners;

class UiContext {
 public:
  // Which field holds each window's keyboard (keyboard_owner.h).
  virtual KeyboardOwners& keyboard_owners() = 0;
  // The shared stores (include ui_handles.h to reach them).
  virtual UiHandles& shared_handles() = 0;
  // Every panel's view state: runtimes, row hovers, layouts, drags.
  virtual dock::DockState& dock_views() = 0;
  // The run's clock (tests put a fake one in).
  virtual const Clock& time_source() const = 0;
  // The modifier keys held now (kMod* bits).
  virtual uint32_t held_modifiers() const = 0;
  // The system clipboard (tests put a fake one in).
  virtual input::Clipboard& text_clipboard() = 0;
  // The configuration directory.
  virtual const std::filesystem::path& config_directory() const = 0;
  // Asks one redraw of an OS window.
  virtual void redraw(uint64_t os_window) = 0;
  // Asks one redraw of every window.
  virtual void redraw_all() = 0;
  // Writes the settings files now.
  virtual Status save_settings() = 0;
  // Opens (or raises) the dialog of `kind` for `target`: the panel a picker serves, the connection
  // row a settings window edits, 0 for the connections or global settings window. False: no such dialog.
  virtual bool open_dialog(model::PanelKind kind, uint64_t target) = 0;
  // Brings the market subscriptions in line with the panels now.
  virtual void resubscribe() = 0;
  // The panel's content rectangle in an OS window; none when that window does not show it.
  virtual std::optional<render::Rect> panel_rect_in(const render::OsWindow& os, uint64_t os_window,
                                                    uint64_t panel_id) = 0;
  // The panel under logical (x, y) of an OS window, found as routing finds it for an event; none
  // where no dock is shown.
  virtual std::optional<PointerPanel> panel_at(const render::OsWindow&, uint64_t, float, float) { return std::nullopt; }
  // A notice over the main window for `ms` milliseconds.
  virtual void show_notice(std::string title, std::vector<std::string> lines, uint64_t ms) = 0;
  // Opens (or retargets) the colour picker on `target` of panel `panel` (none: a theme colour),
  // starting from `initial` (packed RGBA, red in the low byte). False: it could not open.
  virtual bool open_color_picker(std::optional<uint64_t> panel, ColorTarget target, uint32_t initial) = 0;
  // The theme as drawing sees it now.
  virtual const render::UiMetrics& theme_metrics() const = 0;
  // The theme colours changed: the metrics drawing reads follow them.
  virtual void theme_changed() = 0;
  // The left mouse button is held.
  virtual bool left_button_held() const = 0;
  // ---- trade entry, the order-confirm dialog and the trading panel ----
  // Which OS window shows which workspace window (window_lookup.h).
  virtual const WindowLookup& window_lookup() const = 0;
  // The wall-clock second of the current tick (orders and journal records are stamped with it).
  virtual uint64_t tick_unix_seconds() const = 0;
  // Writes the workspace file now.
  virtual Status save_workspace() = 0;
  // Closes a panel shown in an OS window, with the window when it was its last panel.
  virtual void close_panel(uint64_t panel_id, uint64_t os_window) = 0;

  // ---- the dialogs' windows, the Escape guard and the double click (dialog_windows.h) ----
  virtual DialogWindows& dialog_windows() = 0;
  // ---- the connection dialogs and the pickers ----
  // Starts the trading core's key check of an entry (false: refused, running, or no trading core).
  virtual bool spawn_key_check(uint64_t connection_id, const settings::ConnectionSettings& entry) = 0;
  // Adds a market panel of `kind` on `symbol` trading on `account`, as the panel menu does.
  virtual void add_market_panel(model::PanelKind kind, std::string symbol,
                                std::optional<settings::AccountRef> account) = 0;

  // ---- the chart ----
  // The history loading's state: print windows, jobs, the go-to-date field (ui/history/pump.h).
  virtual history::HistoryPumpState& history_state() = 0;
  // ---- the notes and screener panels ----
  // The text layer of the window being drawn, else the measuring one; none before any window.
  virtual render::TextContext* text_layer() = 0;
  // Opens a menu of `items` in the OS window `os` (id `os_window`) for `panel` at (x, y), sized
  // and kept inside the window as every menu is, closing the title popup; `on_row` runs with the
  // action of the row pressed (headings and separators run nothing).
  virtual void open_row_menu(const render::OsWindow& os, uint64_t os_window, uint64_t panel, float x, float y,
                             std::vector<RowMenuItem> items,
                             std::function<void(UiContext&, size_t)> on_row) = 0;

  // ---- the settings dialogs ----
  // The width of `text` at `size` px as the measuring text layer has it (an estimate without one).
  virtual float text_width(std::string_view text, float size) = 0;

 protected:
  ~UiContext() = default;
};

}  // namespace korvid::ui::kit
