/*
 * Table tests for turning key presses into hotkey keys and text edit commands. A scancode first
 * becomes a code string, and key_event_combo takes that string together with the logical key, so
 * the hotkey table runs both steps in one go. The text edit table passes code strings directly.
 * Between them sit the rules for which actions repeat and which combos can fire.
 */
#include "korvid/ui/input/keys.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace korvid::ui::input {
namespace {

using settings::HotkeyKey;
using settings::HotkeyNamedKey;
using settings::NamedKeyKind;

// A key that produces text and has no named key. The middle flag stays false; the Escape row below
// sets it by hand.
LogicalKey text(std::string t) { return LogicalKey{std::nullopt, false, std::move(t)}; }
// The number f matters for NamedKeyKind::F, as in F12; other kinds leave it 0 on both the input
// and the expected side so that the two compare equal.
LogicalKey named(NamedKeyKind k, uint8_t f = 0) { return LogicalKey{HotkeyNamedKey{k, f}, false, {}}; }
HotkeyKey nk(NamedKeyKind k, uint8_t f = 0) { return HotkeyNamedKey{k, f}; }

TEST(KeyEventCombo, PhysicalKeyThenLogicalKey) {
  struct Case {
    int scancode;
    LogicalKey logical;
    std::optional<HotkeyKey> want;
  };
  // The physical position wins where the code is known, which is why "!" on the 1 key still gives
  // 1. The fallback to the logical key lowers Latin letters, Q to q, and gives nothing for a
  // Cyrillic one. F13 gives nothing even though its logical key is named, so a known code without
  // a hotkey key must not fall through to the logical key.
  const Case cases[] = {
      {SDL_SCANCODE_W, text("ц"), U'w'},  // Cyrillic layout: the W position still gives w
      {SDL_SCANCODE_C, text("C"), U'c'},
      {SDL_SCANCODE_0, text("0"), U'0'},
      {SDL_SCANCODE_1, text("!"), U'1'},
      {SDL_SCANCODE_KP_7, text("7"), U'7'},
      {SDL_SCANCODE_EQUALS, text("+"), U'='},  // Shift+= stays equals
      {SDL_SCANCODE_KP_PERIOD, text(","), U'.'},
      {SDL_SCANCODE_KP_MINUS, text("-"), U'-'},
      {SDL_SCANCODE_GRAVE, text("ё"), U'`'},
      {SDL_SCANCODE_KP_ENTER, named(NamedKeyKind::Enter), nk(NamedKeyKind::Enter)},
      {SDL_SCANCODE_PAGEUP, named(NamedKeyKind::PageUp), nk(NamedKeyKind::PageUp)},
      {SDL_SCANCODE_LEFT, named(NamedKeyKind::ArrowLeft), nk(NamedKeyKind::ArrowLeft)},
      {SDL_SCANCODE_F12, named(NamedKeyKind::F, 12), nk(NamedKeyKind::F, 12)},
      {SDL_SCANCODE_F13, named(NamedKeyKind::F, 13), std::nullopt},  // can be bound, never fires
      {SDL_SCANCODE_ESCAPE, LogicalKey{std::nullopt, true, {}}, std::nullopt},
      // Keys outside the table go by the logical key.
      {SDL_SCANCODE_NONUSBACKSLASH, text("Q"), U'q'},
      {SDL_SCANCODE_NONUSBACKSLASH, text("я"), std::nullopt},
      {SDL_SCANCODE_NONUSBACKSLASH, named(NamedKeyKind::Home), nk(NamedKeyKind::Home)},
      {SDL_SCANCODE_LCTRL, LogicalKey{}, std::nullopt},  // a modifier alone yields no key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_event_combo(key_code_of_scancode(c.scancode), c.logical), c.want)
        << key_code_of_scancode(c.scancode) << " " << c.logical.text;
  }
}

TEST(KeyEventCombo, CodesAndDebugTexts) {
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_W), "KeyW");
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_9), "Digit9");
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_0), "Digit0");
  // Codes reach further than hotkeys: F24 has a code string, while the F13 row above yields no
  // key. A scancode without a code gives an empty string, not an error.
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_F24), "F24");
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_APPLICATION), "");
  EXPECT_EQ(hotkey_key_debug(U'c'), "Char('c')");
  EXPECT_EQ(hotkey_key_debug(nk(NamedKeyKind::F, 5)), "Named(F5)");
  EXPECT_EQ(hotkey_key_debug(settings::HotkeyModifier::Ctrl), "Modifier(Ctrl)");
}

TEST(HotkeyRules, RepeatsAndKeysThatFire) {
  using A = settings::HotkeyAction;
  for (A a : {A::TradeBuyMarket, A::TradeSellAtAsk, A::TradeClosePosition, A::TradeReversePosition})
    EXPECT_FALSE(hotkey_action_repeats(a));
  // TradeCancelAll repeats while the four trade actions above do not, so the rule cannot be drawn
  // from the Trade prefix.
  for (A a : {A::Recenter, A::TradeCancelAll, A::ChartZoomIn, A::ResetDom}) EXPECT_TRUE(hotkey_action_repeats(a));

  EXPECT_TRUE(settings::hotkey_combo_can_fire(*settings::parse_hotkey("Ctrl+F12")));
  EXPECT_TRUE(settings::hotkey_combo_can_fire(*settings::parse_hotkey("Shift")));
  // Parsing and firing are separate checks: F13 parses, or the dereference would be invalid, yet
  // it cannot fire. Shift alone can, although key_event_combo gives no key for a lone modifier
  // such as left Ctrl.
  EXPECT_FALSE(settings::hotkey_combo_can_fire(*settings::parse_hotkey("F13")));
  EXPECT_FALSE(settings::hotkey_combo_can_fire(settings::KeyCombo{U'ж'}));
}

TEST(TextEditCommandFromKey, Table) {
  using K = TextEditCommand::Kind;
  // Expected command without text. Ctrl+End sets doc and Shift sets ext, so Ctrl+Shift+End is
  // c(K::End, true, true).
  auto c = [](K k, bool doc = false, bool ext = false) { return TextEditCommand{k, {}, doc, ext}; };
  struct Case {
    LogicalKey logical;
    std::string_view code;
    bool ctrl, shift;
    std::optional<TextEditCommand> want;
  };
  // Control characters are dropped from typed text, and if nothing remains there is no command
  // rather than an empty Insert. The filter has to work on code points: "я" is the bytes D1 8F in
  // UTF-8, and a bytewise C1 filter would cut off the 8F. With Ctrl held, a key without a shortcut
  // gives nothing; it neither inserts its text nor falls back to the plain command, as ArrowLeft
  // and Backspace show.
  const Case cases[] = {
      {text("я"), "KeyZ", false, false, TextEditCommand{K::Insert, "я"}},
      {text("a\x01"), "KeyA", false, false, TextEditCommand{K::Insert, "a"}},
      {text("\x7f"), "", false, false, std::nullopt},
      {text("a\u0085b"), "", false, false, TextEditCommand{K::Insert, "ab"}},  // C1 controls go too
      {named(NamedKeyKind::Space), "Space", false, false, TextEditCommand{K::Insert, " "}},
      {named(NamedKeyKind::ArrowLeft), "ArrowLeft", false, true, c(K::Left, false, true)},
      {named(NamedKeyKind::Home), "Home", false, true, c(K::Home, false, true)},
      {named(NamedKeyKind::PageDown), "PageDown", false, false, c(K::PageDown)},
      {named(NamedKeyKind::Tab), "Tab", false, false, std::nullopt},
      {named(NamedKeyKind::Enter), "Enter", false, false, c(K::Enter)},
      // Ctrl goes by the physical key: Ctrl+C copies under a Cyrillic layout.
      {text("с"), "KeyC", true, false, c(K::Copy)},
      {text("x"), "KeyX", true, false, c(K::Cut)},
      {text("v"), "KeyV", true, false, c(K::Paste)},
      {text("a"), "KeyA", true, false, c(K::SelectAll)},
      {text("z"), "KeyZ", true, false, c(K::Undo)},
      {text("z"), "KeyZ", true, true, c(K::Redo)},
      {text("y"), "KeyY", true, false, c(K::Redo)},
      {named(NamedKeyKind::End), "End", true, true, c(K::End, true, true)},
      {named(NamedKeyKind::ArrowLeft), "ArrowLeft", true, false, std::nullopt},
      {named(NamedKeyKind::Backspace), "Backspace", true, false, std::nullopt},
      {text("q"), "KeyQ", true, false, std::nullopt},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(text_edit_command_from_key(k.logical, k.code, k.ctrl, k.shift), k.want) << k.code << k.ctrl << k.shift;
  }
}

}  // namespace
}  // namespace korvid::ui::input
