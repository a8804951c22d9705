// The hotkey table and the `hotkeys` section (hotkeys.toml): 43 actions, each bound by its
// snake_case id to a key text such as "Ctrl+W"; the grammar of key texts, their canonical
// form, lookups and the repair of the bindings after every load. Keyboard dispatch lives
// with the input layer.
//
// Sections: actions; key combos; the section record; operations on the bindings.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/settings/record.h"
#include "korvid/util/result.h"

namespace korvid::settings {

// ---- Actions ----

enum class HotkeyAction : uint8_t {
  OpenConnections,
  AddDom,
  AddTape,
  ClosePanel,
  ClearDomColumn,
  ResetDom,
  TogglePanelHeader,
  ToggleAllHeaders,
  Recenter,
  RecenterAll,
  DragPanel,
  DockMerge,
  TradeBuyMarket,
  TradeSellMarket,
  TradeBuyAtBid,
  TradeSellAtAsk,
  TradeClosePosition,
  TradeReversePosition,
  TradeCancelAll,
  ToggleBubbleZone,
  BubbleSignalLevel,
  BubbleManualRuler,
  BubbleVolumeUnit,
  ChartReset,
  ChartZoomIn,
  ChartZoomOut,
  ChartPanLeft,
  ChartPanRight,
  ChartHome,
  ChartLogScale,
  ChartPercentScale,
  ChartInvertScale,
  ChartToolTrend,
  ChartToolHorizontal,
  ChartToolVertical,
  ChartToolRectangle,
  ChartToolFibonacci,
  ChartToolElliott,
  ChartDrawingMagnet,
  ChartDrawingKeep,
  ChartDrawingLockAll,
  ChartDrawingHideAll,
  ChartDrawingRemoveAll
};
inline constexpr uint8_t HOTKEY_ACTION_COUNT = 43;

struct HotkeyActionInfo {
  std::string_view id;            // key in the section
  std::string_view name;          // log text form
  std::string_view default_text;  // empty: unbound by default
  std::string_view label;         // shown by the global settings dialog
};
// Indexed by the action's number.
const std::array<HotkeyActionInfo, HOTKEY_ACTION_COUNT>& hotkey_actions();
inline const HotkeyActionInfo& hotkey_action_info(HotkeyAction a) { return hotkey_actions()[static_cast<uint8_t>(a)]; }
// The two actions bound to a modifier held down (a panel's drag, the dock's merge), not to a key.
inline bool hotkey_is_held_modifier(uint8_t action) {
  return action == static_cast<uint8_t>(HotkeyAction::DragPanel) ||
         action == static_cast<uint8_t>(HotkeyAction::DockMerge);
}

// ---- Key combos ----

enum class NamedKeyKind : uint8_t {
  Tab,
  Enter,
  Space,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  F
};
enum class HotkeyModifier : uint8_t { Ctrl, Alt, Shift, Super };

// A named key; `f` is 1..24 for the F keys and 0 otherwise.
struct HotkeyNamedKey {
  NamedKeyKind kind = NamedKeyKind::Tab;
  uint8_t f = 0;
  friend bool operator==(const HotkeyNamedKey&, const HotkeyNamedKey&) = default;
};

// Char holds one Unicode scalar value, ASCII letters in lower case; Modifier only in a
// bare-modifier combo (all four flags false).
using HotkeyKey = std::variant<char32_t, HotkeyNamedKey, HotkeyModifier>;

struct KeyCombo {
  HotkeyKey key = char32_t{0};
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// Text in, combo out; none for a text that is not a binding (see the grammar in the .cpp).
std::optional<KeyCombo> parse_hotkey(std::string_view text);
std::optional<HotkeyNamedKey> named_key_parse(std::string_view text);
std::optional<HotkeyModifier> hotkey_modifier_parse(std::string_view text);
// Canonical texts: "Ctrl+Alt+Shift+Super+" for the set flags, then the key ("X", "PgDn", "F12").
std::string named_key_text(HotkeyNamedKey k);
std::string_view hotkey_modifier_text(HotkeyModifier m);
std::string hotkey_key_text(const HotkeyKey& k);
std::string key_combo_text(const KeyCombo& c);

// ---- The section record ----

// Action id -> key text, by the byte order of the ids. Texts stay as written; only texts the
// terminal writes itself are canonical. Entries under other keys are kept and never read.
struct HotkeysSettings {
  std::map<std::string, std::string> bindings;
  friend bool operator==(const HotkeysSettings&, const HotkeysSettings&) = default;
};

// The section is the flat table of the map itself.
template <>
struct Codec<HotkeysSettings> {
  static Status read(const TomlValue& v, HotkeysSettings& out, KeyPath& p);
  static Result<TomlValue> write(const HotkeysSettings& v, KeyPath& p);
  static void text(const HotkeysSettings& v, std::string& out);
};

// ---- Operations on the bindings ----

std::optional<std::string> hotkey_binding_text(const HotkeysSettings& h, HotkeyAction a);
// False for a key no press can give (F13-F24, characters outside printable ASCII): such a
// binding is refused and the table left as it was.
bool hotkey_combo_can_fire(const KeyCombo& c);
[[nodiscard]] bool hotkey_binding_set(HotkeysSettings& h, HotkeyAction a, const KeyCombo& combo);
// Leaves the action's entry empty (none when it was unbound already); the repair keeps it so.
std::optional<std::string> hotkey_binding_remove(HotkeysSettings& h, HotkeyAction a);
// "—" when unbound, "<text> (?)" when the text does not parse, else the canonical text.
std::string hotkey_binding_label(const HotkeysSettings& h, HotkeyAction a);
// The lowest-numbered action whose binding parses to `combo`.
std::optional<HotkeyAction> hotkey_action_for_combo(const HotkeysSettings& h, const KeyCombo& combo);
// The other actions bound to the same combo, ascending; bare modifiers never conflict.
std::vector<HotkeyAction> hotkey_conflicts(const HotkeysSettings& h, HotkeyAction a);
// The modifier of a bare `dock_merge` binding, unless `drag_panel` holds the same bare modifier.
std::optional<HotkeyModifier> dock_merge_modifier(const HotkeysSettings& h);

// The 36 default bindings (actions 4 to 39), in canonical form.
HotkeysSettings hotkeys_settings_default();
// Run after every load: the two mouse modifiers bound and distinct, actions 12 to 39 bound
// unless stored empty; actions 0 to 9 and 40 to 42 are never touched, so a binding the user
// removed stays removed.
void hotkeys_fill_missing(HotkeysSettings& h);
// The loader's name for the same repair.
inline void hotkeys_add_missing(HotkeysSettings& h) { hotkeys_fill_missing(h); }

}  // namespace korvid::settings
