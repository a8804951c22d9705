// Keys as the input layer reads them: the physical key by its UI Events code (so bindings do
// not depend on the keyboard layout), the logical key the layout gave, and what a press means
// for a hotkey or a text editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/settings/hotkeys.h"

namespace korvid::ui::input {

// The UI Events code of an SDL scancode ("KeyW", "Numpad5", "F13"...); empty when unknown.
std::string_view key_code_of_scancode(int scancode);

// The logical key: a named key, or the text of a character key.
struct LogicalKey {
  std::optional<settings::HotkeyNamedKey> named;
  bool escape = false;  // Escape has no hotkey name
  std::string text;     // character keys
};

// The key part of a press: the physical key when it is one of the fixed keys, else the
// logical key (printable ASCII, A-Z lowered, or a named key up to F12); none is no hotkey.
std::optional<settings::HotkeyKey> key_event_combo(std::string_view code, const LogicalKey& logical);

// The combo of a press: the key and the four modifier flags.
settings::KeyCombo event_combo(const settings::HotkeyKey& key, bool ctrl, bool alt, bool shift, bool super);

// "Char('c')", "Named(F5)", "Modifier(Ctrl)": the key as the hotkey log line shows it.
std::string hotkey_key_debug(const settings::HotkeyKey& key);

// Orders, close and reverse must not run once per auto-repeat of a held key.
bool hotkey_action_repeats(settings::HotkeyAction a);

// ---- Text editing ----

struct TextEditCommand {
  enum class Kind : uint8_t {
    Insert,
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo
  };
  Kind kind = Kind::Insert;
  std::string text;  // Insert
  bool document = false;
  bool extend = false;
  friend bool operator==(const TextEditCommand&, const TextEditCommand&) = default;
};

// Ctrl decides by the physical key (Ctrl+C copies under any layout); Alt is ignored.
std::optional<TextEditCommand> text_edit_command_from_key(const LogicalKey& logical, std::string_view code, bool ctrl,
                                                          bool shift);

}  // namespace korvid::ui::input
