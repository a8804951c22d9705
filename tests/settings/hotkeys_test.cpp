/*
 * Follows a hotkey from its text to a key combination and back, and then through the table of
 * bindings that maps action ids to texts. Bindings are stored as text and parsed when needed, so a
 * table can hold unreadable texts, unknown actions and clashes, and the cases fix what lookups,
 * labels and repairs make of them. The two repair functions run on tables as they might come from
 * a file. The last case checks the file form itself.
 */
#include <gtest/gtest.h>

#include "korvid/settings/hotkeys.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/settings.h"

namespace korvid::settings {
namespace {

// The canonical text of what `text` parses to, or "-" when it does not parse.
std::string canon(std::string_view text) {
  std::optional<KeyCombo> c = parse_hotkey(text);
  return c ? key_combo_text(*c) : "-";
}

// Builds a table with exactly the given bindings and no defaults. The element type is that of the
// map, so the list goes straight to its constructor; if an id is repeated, the first one wins.
HotkeysSettings bound(std::initializer_list<std::pair<const std::string, std::string>> list) {
  return HotkeysSettings{std::map<std::string, std::string>(list)};
}

TEST(HotkeyTexts, ParseAndCanonicalForm) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The canonical form orders modifiers as Ctrl, Alt, Shift, Super and drops repeats, so "shift +
  // ctrl + x" gives "Ctrl+Shift+X". A modifier is a binding by itself, but two modifiers without a
  // key are not. Function keys run from 1 to 24. In the split literal below, the break before
  // "Alt" is needed: a hex escape takes as many hex digits as follow, so it would swallow the A.
  const Case cases[] = {
      // Not a binding.
      {"", "-"},
      {"   ", "-"},
      {"+", "-"},
      {"Ctrl+", "-"},
      {"Ctrl++X", "-"},
      {"Ctrl+Shift", "-"},
      {"Escape", "-"},
      {"Esc", "-"},
      {"F0", "-"},
      {"F25", "-"},
      {"F256", "-"},
      {"Hyper+X", "-"},
      {"+X", "-"},
      {"Ctrl+\t", "-"},
      {"Ctrl+\x7f", "-"},
      {"Ctrl+\xc2\x85", "-"},
      {"ab", "-"},
      {"\xff", "-"},
      // Bare modifiers.
      {"Ctrl", "Ctrl"},
      {" control ", "Ctrl"},
      {"Win", "Super"},
      {"meta", "Super"},
      {"CMD", "Super"},
      {"alt", "Alt"},
      {"SHIFT", "Shift"},
      // Characters: letters upper case in text, other characters as they are.
      {"x", "X"},
      {"X", "X"},
      {"f", "F"},
      {"=", "="},
      {"-", "-"},
      {"ж", "ж"},
      {"Ж", "Ж"},
      {"Alt+=", "Alt+="},
      // Modifiers in any order and case, repeats allowed, blanks around the plus signs.
      {"shift + ctrl + x", "Ctrl+Shift+X"},
      {"Ctrl+Ctrl+X", "Ctrl+X"},
      {"super+alt+shift+ctrl+1", "Ctrl+Alt+Shift+Super+1"},
      {"\xe3\x80\x80"
       "Alt+F\xe3\x80\x80",
       "Alt+F"},
      // Named keys and their other names.
      {"Return", "Enter"},
      {"enter", "Enter"},
      {"tab", "Tab"},
      {"space", "Space"},
      {"back", "Backspace"},
      {"del", "Delete"},
      {"ins", "Insert"},
      {"home", "Home"},
      {"END", "End"},
      {"pageup", "PgUp"},
      {"pagedown", "PgDn"},
      {"PgDn", "PgDn"},
      {"arrowup", "Up"},
      {"down", "Down"},
      {"arrowleft", "Left"},
      {"Right", "Right"},
      {"f12", "F12"},
      {"F01", "F1"},
      {"F24", "F24"},
      {"Ctrl+Shift+PageDown", "Ctrl+Shift+PgDn"},
  };
  for (const Case& c : cases) EXPECT_EQ(canon(c.text), c.want) << "'" << c.text << "'";

  // Canonical texts parse back to the same combo.
  for (const Case& c : cases) {
    std::optional<KeyCombo> combo = parse_hotkey(c.text);
    if (combo) {
      // Both sides are optionals, so a canonical text that no longer parsed would fail here too.
      EXPECT_EQ(parse_hotkey(key_combo_text(*combo)), combo) << c.text;
    }
  }
  // The case of a letter does not stand for Shift: x and X are one combination, and Shift has to
  // be written out.
  EXPECT_EQ(parse_hotkey("x"), parse_hotkey("X"));
  EXPECT_NE(parse_hotkey("C"), parse_hotkey("Shift+C"));
  std::optional<KeyCombo> bare = parse_hotkey("Ctrl");
  ASSERT_TRUE(bare);
  // A modifier pressed alone is stored as the key itself, with its own flag left clear. Code that
  // tests only the flags will not see it.
  EXPECT_EQ(bare->key, HotkeyKey{HotkeyModifier::Ctrl});
  EXPECT_FALSE(bare->ctrl || bare->alt || bare->shift || bare->super);
}

// The number next to the kind is the function key's number and is 0 for other keys. Signs are
// refused, so "f-1" and "f+1" are not function keys.
TEST(HotkeyTexts, NamedKeysAndModifiersAlone) {
  EXPECT_EQ(named_key_parse("F7"), (HotkeyNamedKey{NamedKeyKind::F, 7}));
  EXPECT_EQ(named_key_parse("Return"), (HotkeyNamedKey{NamedKeyKind::Enter, 0}));
  EXPECT_FALSE(named_key_parse(""));
  EXPECT_FALSE(named_key_parse("f-1"));
  EXPECT_FALSE(named_key_parse("f+1"));
  EXPECT_EQ(named_key_text({NamedKeyKind::PageUp, 0}), "PgUp");
  EXPECT_EQ(hotkey_modifier_parse(" Control "), HotkeyModifier::Ctrl);
  EXPECT_FALSE(hotkey_modifier_parse("ctl"));
}

TEST(HotkeyTable, ActionsAndDefaults) {
  const auto& t = hotkey_actions();
  EXPECT_EQ(t[0].id, "open_connections");
  EXPECT_EQ(t[0].name, "OpenConnections");
  EXPECT_EQ(t[42].id, "chart_drawing_remove_all");
  EXPECT_EQ(t[42].name, "ChartDrawingRemoveAll");
  EXPECT_EQ(hotkey_action_info(HotkeyAction::TradeCancelAll).label, "Снять все заявки");
  EXPECT_EQ(hotkey_action_info(HotkeyAction::DockMerge).id, "dock_merge");
  for (uint8_t i = 0; i < HOTKEY_ACTION_COUNT; ++i) {
    // Ids are unique and every default text is already canonical.
    for (uint8_t k = 0; k < i; ++k) EXPECT_NE(t[k].id, t[i].id) << t[i].id;
    if (!t[i].default_text.empty()) {
      EXPECT_EQ(canon(t[i].default_text), t[i].default_text) << t[i].id;
    }
  }

  HotkeysSettings d = hotkeys_settings_default();
  // Not every action has a default binding; the four checked below are among those without one.
  EXPECT_EQ(d.bindings.size(), 36u);
  EXPECT_EQ(hotkey_binding_text(d, HotkeyAction::ChartToolRectangle), std::optional<std::string>("Alt+Shift+R"));
  for (HotkeyAction a : {HotkeyAction::OpenConnections, HotkeyAction::ClosePanel, HotkeyAction::ChartDrawingLockAll,
                         HotkeyAction::ChartDrawingRemoveAll})
    EXPECT_FALSE(hotkey_binding_text(d, a)) << hotkey_action_info(a).id;
  EXPECT_EQ(settings_default().hotkeys, d);
}

// The table mixes a non-canonical text, two actions on Z, an unreadable text, two actions on bare
// Ctrl and an id that belongs to no action.
TEST(HotkeyBindings, LabelsLookupsAndConflicts) {
  HotkeysSettings h = bound({{"toggle_all_headers", "shift+h"},
                             {"recenter", "Z"},
                             {"toggle_bubble_zone", "z"},
                             {"reset_dom", "Ctrl+?+"},
                             {"drag_panel", "Ctrl"},
                             {"dock_merge", "Ctrl"},
                             {"not_an_action", "Q"}});
  // The label shows the canonical form while the stored text stays as typed. An unreadable text is
  // shown as it is with " (?)" added, and an unbound action gets a dash.
  EXPECT_EQ(hotkey_binding_label(h, HotkeyAction::ToggleAllHeaders), "Shift+H");
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::ToggleAllHeaders), std::optional<std::string>("shift+h"));
  EXPECT_EQ(hotkey_binding_label(h, HotkeyAction::ResetDom), "Ctrl+?+ (?)");
  EXPECT_EQ(hotkey_binding_label(h, HotkeyAction::AddDom), "—");

  EXPECT_EQ(hotkey_action_for_combo(h, *parse_hotkey("Shift+H")), HotkeyAction::ToggleAllHeaders);
  // Two actions hold Z, and the lookup answers with Recenter. Modifiers must match exactly, so
  // Shift+Z finds nothing, and neither does Q, whose id is unknown.
  EXPECT_EQ(hotkey_action_for_combo(h, *parse_hotkey("Z")), HotkeyAction::Recenter);
  EXPECT_FALSE(hotkey_action_for_combo(h, *parse_hotkey("Shift+Z")));
  EXPECT_FALSE(hotkey_action_for_combo(h, *parse_hotkey("Q")));
  EXPECT_EQ(hotkey_conflicts(h, HotkeyAction::Recenter), std::vector<HotkeyAction>{HotkeyAction::ToggleBubbleZone});
  EXPECT_EQ(hotkey_conflicts(h, HotkeyAction::ToggleBubbleZone), std::vector<HotkeyAction>{HotkeyAction::Recenter});
  // Drag and merge share bare Ctrl, yet this is not reported as a conflict; dock_merge_modifier
  // deals with it by returning nothing. An unreadable binding has no conflicts either.
  EXPECT_TRUE(hotkey_conflicts(h, HotkeyAction::DragPanel).empty());
  EXPECT_TRUE(hotkey_conflicts(h, HotkeyAction::ResetDom).empty());
  EXPECT_FALSE(dock_merge_modifier(h));  // the same bare modifier as drag_panel

  // Setting a binding stores the canonical text, so "arrowleft" is kept as "Left". Removing
  // returns the old text, and a second removal returns nothing.
  EXPECT_TRUE(hotkey_binding_set(h, HotkeyAction::Recenter, *parse_hotkey("arrowleft")));
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::Recenter), std::optional<std::string>("Left"));
  EXPECT_EQ(hotkey_binding_remove(h, HotkeyAction::Recenter), std::optional<std::string>("Left"));
  EXPECT_FALSE(hotkey_binding_remove(h, HotkeyAction::Recenter));
  EXPECT_TRUE(hotkey_binding_set(h, HotkeyAction::DockMerge, *parse_hotkey("alt")));
  // Alt differs from the drag key Ctrl, so it counts as the merge modifier. Alt+M below is a full
  // combination, not a bare modifier, and gives none.
  EXPECT_EQ(dock_merge_modifier(h), HotkeyModifier::Alt);
  EXPECT_TRUE(hotkey_binding_set(h, HotkeyAction::DockMerge, *parse_hotkey("Alt+M")));
  EXPECT_FALSE(dock_merge_modifier(h));
}

TEST(HotkeyBindings, RepairAfterLoad) {
  struct Case {
    HotkeysSettings in;
    const char* drag;  // expected, "" for unbound
    const char* merge;
  };
  // A missing or unreadable drag binding becomes Ctrl; a readable one stays, even a full
  // combination such as Ctrl+D. The merge binding must be a bare modifier other than the drag key.
  // If it is not, it becomes Shift, or Alt when drag already uses Shift: with drag on Shift,
  // "Shift+M" is replaced with Alt.
  const Case cases[] = {
      {bound({}), "Ctrl", "Shift"},
      {bound({{"drag_panel", "Shift"}}), "Shift", "Alt"},
      {bound({{"drag_panel", "Ctrl"}, {"dock_merge", "Ctrl"}}), "Ctrl", "Shift"},
      {bound({{"drag_panel", "Ctrl+D"}, {"dock_merge", "Shift"}}), "Ctrl+D", "Shift"},
      {bound({{"drag_panel", "???+"}, {"dock_merge", "Alt"}}), "Ctrl", "Alt"},
      {bound({{"drag_panel", "Shift"}, {"dock_merge", "Shift+M"}}), "Shift", "Alt"},
      {bound({{"drag_panel", "Alt"}, {"dock_merge", "bogus+"}}), "Alt", "Shift"},
  };
  for (const Case& c : cases) {
    // The repair works in place, so it gets a copy; the original row is printed if a check fails.
    HotkeysSettings h = c.in;
    hotkeys_fill_missing(h);
    EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::DragPanel).value_or(""), c.drag) << debug_text(c.in);
    EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::DockMerge).value_or(""), c.merge) << debug_text(c.in);
  }

  // Trading and chart keys come back; the others stay as the user left them.
  HotkeysSettings h = hotkeys_settings_default();
  // Two actions are erased and two get unreadable texts, one of each pair being a trading or chart
  // action. Those two return to W and Home, while clear_dom_column stays unbound and recenter_all
  // keeps its text.
  h.bindings.erase("trade_buy_market");
  h.bindings.erase("clear_dom_column");
  h.bindings["chart_home"] = "nonsense+";
  h.bindings["recenter_all"] = "nonsense+";
  h.bindings["toggle_panel_header"] = "shift+h";
  hotkeys_add_missing(h);
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::TradeBuyMarket), std::optional<std::string>("W"));
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::ChartHome), std::optional<std::string>("Home"));
  EXPECT_FALSE(hotkey_binding_text(h, HotkeyAction::ClearDomColumn));
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::RecenterAll), std::optional<std::string>("nonsense+"));
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::TogglePanelHeader), std::optional<std::string>("shift+h"));
  // A second repair must change nothing, otherwise the table would differ after each load.
  HotkeysSettings again = h;
  hotkeys_fill_missing(again);
  EXPECT_EQ(again, h);
}

// A trading key the user removed must not come back at the next start, and a key no press
// can give is never stored.
TEST(HotkeyBindings, RemovedStaysRemovedAndDeadKeysAreRefused) {
  HotkeysSettings h = hotkeys_settings_default();
  EXPECT_EQ(hotkey_binding_remove(h, HotkeyAction::TradeBuyMarket), std::optional<std::string>("W"));
  EXPECT_EQ(hotkey_binding_label(h, HotkeyAction::TradeBuyMarket), "—");
  EXPECT_FALSE(hotkey_action_for_combo(h, *parse_hotkey("W")));
  hotkeys_fill_missing(h);
  // An empty text under the id records the removal, and the repair takes it as present. An absent
  // id means that the binding is missing and is filled with the default, as the erase below shows.
  // Dropping empty entries would bring removed trading keys back.
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::TradeBuyMarket), std::optional<std::string>(""));
  EXPECT_FALSE(hotkey_action_for_combo(h, *parse_hotkey("W")));
  // Missing altogether: the repair binds it again.
  h.bindings.erase("trade_buy_market");
  hotkeys_fill_missing(h);
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::TradeBuyMarket), std::optional<std::string>("W"));

  // Both texts parse, so the refusal comes from hotkey_binding_set and not from the parser.
  for (const char* dead : {"F13", "Ctrl+F24"}) {
    EXPECT_FALSE(hotkey_binding_set(h, HotkeyAction::Recenter, *parse_hotkey(dead))) << dead;
  }
  EXPECT_FALSE(hotkey_binding_set(h, HotkeyAction::Recenter, KeyCombo{U'ж'}));
  // The refused calls leave the earlier binding in place, here the default C. F12 is still
  // accepted.
  EXPECT_EQ(hotkey_binding_text(h, HotkeyAction::Recenter), std::optional<std::string>("C"));
  EXPECT_TRUE(hotkey_binding_set(h, HotkeyAction::Recenter, *parse_hotkey("F12")));
}

TEST(HotkeyBindings, SectionIsAFlatTable) {
  SettingsFile f;
  // Ids are written in the map's sorted order, whatever the order here. An id without an action
  // and a non-canonical text both survive the round trip unchanged.
  f.hotkeys = bound({{"recenter", "C"}, {"add_dom", "Ctrl+D"}, {"later_action", "shift+q"}});
  Result<std::string> text = settings_file_text(f);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "[hotkeys]\nadd_dom = \"Ctrl+D\"\nlater_action = \"shift+q\"\nrecenter = \"C\"\n");
  Result<SettingsFile> back = parse_settings_file(*text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->hotkeys, f.hotkeys);
  Result<SettingsFile> bad = parse_settings_file("[hotkeys]\nrecenter = 5\n");
  ASSERT_FALSE(bad.ok());
  // The message starts with the path of the key, so the user can find the wrong value in the file.
  EXPECT_EQ(bad.error().message, "hotkeys.recenter: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace korvid::settings
