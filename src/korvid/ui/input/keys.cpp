/*
 * Translates key presses along two separate routes. For hotkeys, a scancode becomes a physical key
 * code, the code or else the logical key becomes a hotkey key, and that key is joined with the
 * modifier flags into a combo. For text editing, the same code and logical key become an editor
 * command, where Ctrl selects by physical key and plain typing goes by the logical one. The
 * functions keep no state between presses, so a caller may use either route, in any order, on the
 * same press.
 */
#include "korvid/ui/input/keys.h"

#include <SDL_scancode.h>

#include <array>
#include <utility>

#include "korvid/texts/kit_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::input {

using settings::HotkeyAction;
using settings::HotkeyKey;
using settings::HotkeyModifier;
using settings::HotkeyNamedKey;
using settings::NamedKeyKind;

namespace {

struct CodeName {
  int scancode;
  std::string_view code;
};

// Letters, digits and F keys are contiguous in SDL and handled by arithmetic below.
constexpr std::array<CodeName, 41> kCodes = {{
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_KP_COMMA, "NumpadComma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_KP_0, "Numpad0"},
    {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"},
    {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"},
}};

// Indexed by distance from the first letter. The views point at string literals, so a code
// returned from here stays valid for the whole run.
constexpr std::array<std::string_view, 26> kLetters = {
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
// Indexed by the digit's own value, not by SDL's scancode order.
constexpr std::array<std::string_view, 10> kDigits = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                                      "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
// Entry i holds the name of function key i + 1. Scancodes reach all 24, but fixed_key searches
// just the first 12.
constexpr std::array<std::string_view, 24> kFKeys = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// Physical keys that decide by themselves, with the key they give.
struct FixedKey {
  std::string_view code;
  HotkeyKey key;
};
HotkeyKey named(NamedKeyKind k) { return HotkeyNamedKey{k, 0}; }

const std::array<FixedKey, 30>& fixed_keys() {
  // Built on first use, so it does not depend on static initialisation order. The size must match
  // the rows exactly: a spare row would hold an empty code and would match the empty code that an
  // unknown scancode gives.
  static const std::array<FixedKey, 30> t = {{
      {"Backquote", U'`'},
      {"Backslash", U'\\'},
      {"BracketLeft", U'['},
      {"BracketRight", U']'},
      {"Comma", U','},
      {"NumpadComma", U','},
      {"Period", U'.'},
      {"NumpadDecimal", U'.'},
      {"Minus", U'-'},
      {"NumpadSubtract", U'-'},
      {"Slash", U'/'},
      {"NumpadDivide", U'/'},
      {"Equal", U'='},
      {"Quote", U'\''},
      {"Semicolon", U';'},
      {"Backspace", named(NamedKeyKind::Backspace)},
      {"Enter", named(NamedKeyKind::Enter)},
      {"NumpadEnter", named(NamedKeyKind::Enter)},
      {"Space", named(NamedKeyKind::Space)},
      {"Tab", named(NamedKeyKind::Tab)},
      {"Delete", named(NamedKeyKind::Delete)},
      {"End", named(NamedKeyKind::End)},
      {"Home", named(NamedKeyKind::Home)},
      {"Insert", named(NamedKeyKind::Insert)},
      {"PageDown", named(NamedKeyKind::PageDown)},
      {"PageUp", named(NamedKeyKind::PageUp)},
      {"ArrowDown", named(NamedKeyKind::ArrowDown)},
      {"ArrowLeft", named(NamedKeyKind::ArrowLeft)},
      {"ArrowRight", named(NamedKeyKind::ArrowRight)},
      {"ArrowUp", named(NamedKeyKind::ArrowUp)},
  }};
  return t;
}

std::optional<HotkeyKey> fixed_key(std::string_view code) {
  // The exact length check comes first so that indexing the last character stays in range. "KeyC"
  // gives 'C' - 'A' + 'a', which is 'c'.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return HotkeyKey{static_cast<char32_t>(code[3] - 'A' + 'a')};
  if (code.size() == 6 && (code.substr(0, 5) == "Digit") && code[5] >= '0' && code[5] <= '9')
    return HotkeyKey{static_cast<char32_t>(code[5])};
  // Numpad digits give the same key as the digit row, so "Numpad5" and "Digit5" are one key to a
  // hotkey. Longer names such as "NumpadEnter" fail the length check and are found in the table.
  if (code.size() == 7 && (code.substr(0, 6) == "Numpad") && code[6] >= '0' && code[6] <= '9')
    return HotkeyKey{static_cast<char32_t>(code[6])};
  // Index 4 is "F5" and gives function key number 5.
  for (size_t i = 0; i < 12; ++i) {
    if (code == kFKeys[i]) return HotkeyKey{HotkeyNamedKey{NamedKeyKind::F, static_cast<uint8_t>(i + 1)}};
  }
  for (const FixedKey& f : fixed_keys()) {
    if (f.code == code) return f.key;
  }
  // Escape and F13 to F24 end here, as does an empty code; the caller then looks at the logical
  // key.
  return std::nullopt;
}

}  // namespace

std::string_view key_code_of_scancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[static_cast<size_t>(sc - SDL_SCANCODE_A)];
  // SDL orders the digit row 1..9, 0.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return kDigits[static_cast<size_t>(sc - SDL_SCANCODE_1 + 1)];
  // 0 follows 9 in SDL, so the arithmetic above would give index 10, one past the end of the
  // array.
  if (sc == SDL_SCANCODE_0) return kDigits[0];
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kFKeys[static_cast<size_t>(sc - SDL_SCANCODE_F1)];
  // F13 to F24 are a second run of scancodes, not adjacent to F12, hence the offset: F13 gives
  // index 12, which is "F13".
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
    return kFKeys[static_cast<size_t>(sc - SDL_SCANCODE_F13 + 12)];
  for (const CodeName& c : kCodes) {
    if (c.scancode == sc) return c.code;
  }
  return {};
}

std::optional<HotkeyKey> key_event_combo(std::string_view code, const LogicalKey& logical) {
  // The physical key must be tried first: Shift+Digit1 stays '1' though its text may be "!", and
  // KeyC stays 'c' under a Cyrillic layout.
  if (std::optional<HotkeyKey> k = fixed_key(code)) return k;
  if (logical.named) {
    if (logical.named->kind == NamedKeyKind::F && (logical.named->f < 1 || logical.named->f > 12)) return std::nullopt;
    return HotkeyKey{*logical.named};
  }
  if (logical.escape || logical.text.empty()) return std::nullopt;
  // Only the first byte counts. A character outside ASCII starts with a byte above 0x7e in UTF-8
  // and is refused by the next check.
  char32_t c = static_cast<unsigned char>(logical.text[0]);
  if (c < 0x20 || c > 0x7e) return std::nullopt;
  // Lowered to agree with the letters fixed_key gives; Shift is carried by the combo's own flag.
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  return HotkeyKey{c};
}

// The flags are filled by position, so a change in the order of the KeyCombo fields would swap
// modifiers without a compile error.
settings::KeyCombo event_combo(const HotkeyKey& key, bool ctrl, bool alt, bool shift, bool super) {
  return settings::KeyCombo{key, ctrl, alt, shift, super};
}

std::string hotkey_key_debug(const HotkeyKey& key) {
  if (const char32_t* c = std::get_if<char32_t>(&key)) {
    std::string s = "Char('";
    utf8::append(s, *c);
    return s + "')";
  }
  if (const HotkeyNamedKey* n = std::get_if<HotkeyNamedKey>(&key)) return "Named(" + settings::named_key_text(*n) + ")";
  // Reached when the key is neither a character nor a named key; std::get throws if it holds
  // anything but a modifier.
  return "Modifier(" + std::string(settings::hotkey_modifier_text(std::get<HotkeyModifier>(key))) + ")";
}

// Relies on the enum's order: everything from TradeBuyMarket through TradeReversePosition, both
// included, does not repeat. An action added between them stops repeating too, while one added
// outside that range repeats.
bool hotkey_action_repeats(HotkeyAction a) {
  auto n = static_cast<uint8_t>(a);
  return n < static_cast<uint8_t>(HotkeyAction::TradeBuyMarket) ||
         n > static_cast<uint8_t>(HotkeyAction::TradeReversePosition);
}

std::optional<TextEditCommand> text_edit_command_from_key(const LogicalKey& logical, std::string_view code, bool ctrl,
                                                          bool shift) {
  using K = TextEditCommand::Kind;
  auto cmd = [](K k, bool doc = false, bool ext = false) { return TextEditCommand{k, {}, doc, ext}; };
  if (ctrl) {
    static constexpr std::pair<std::string_view, K> kCtrl[] = {
        {"KeyA", K::SelectAll}, {"KeyC", K::Copy}, {"KeyX", K::Cut}, {"KeyV", K::Paste}, {"KeyY", K::Redo}};
    // Kept out of the table because Shift matters here: Ctrl+Shift+Z is redo, like Ctrl+Y. The
    // table's keys ignore Shift.
    if (code == "KeyZ") return cmd(shift ? K::Redo : K::Undo);
    for (const auto& [c, k] : kCtrl) {
      if (code == c) return cmd(k);
    }
    // With Ctrl, Home and End act on the whole document, and Shift extends the selection.
    if (logical.named && logical.named->kind == NamedKeyKind::Home) return cmd(K::Home, true, shift);
    if (logical.named && logical.named->kind == NamedKeyKind::End) return cmd(K::End, true, shift);
    // A Ctrl press never falls through to the insert below, so Ctrl+K types no "k".
    return std::nullopt;
  }
  if (logical.named) {
    switch (logical.named->kind) {
      case NamedKeyKind::Enter: return cmd(K::Enter);
      case NamedKeyKind::Backspace: return cmd(K::Backspace);
      case NamedKeyKind::Delete: return cmd(K::Delete);
      // Space arrives as a named key without needing text, so its character is supplied here.
      case NamedKeyKind::Space: return TextEditCommand{K::Insert, " ", false, false};
      case NamedKeyKind::ArrowLeft: return cmd(K::Left, false, shift);
      case NamedKeyKind::ArrowRight: return cmd(K::Right, false, shift);
      case NamedKeyKind::ArrowUp: return cmd(K::Up, false, shift);
      case NamedKeyKind::ArrowDown: return cmd(K::Down, false, shift);
      case NamedKeyKind::Home: return cmd(K::Home, false, shift);
      case NamedKeyKind::End: return cmd(K::End, false, shift);
      case NamedKeyKind::PageUp: return cmd(K::PageUp, false, shift);
      case NamedKeyKind::PageDown: return cmd(K::PageDown, false, shift);
      // Tab, Insert and the function keys, among others, give no command.
      default: return std::nullopt;
    }
  }
  if (logical.escape || logical.text.empty()) return std::nullopt;
  std::optional<std::string> t = texts::filter_printable_text(logical.text);
  // When the filter gives no text back, the press yields no command rather than an empty insert.
  if (!t) return std::nullopt;
  return TextEditCommand{K::Insert, std::move(*t), false, false};
}

}  // namespace korvid::ui::input
