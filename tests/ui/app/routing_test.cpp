// Window event routing: the event's OsWindow, the key chain with the typed tick-group edit, the
// wheel chain and the modifier capture, against recording links.
#include "korvid/ui/app/routing/routing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "korvid/ui/app/frame/model_dump.h"
#include "korvid/ui/app/shell.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;
using K = WindowEvent::Kind;

// Leaves logical, typed and code unset, so a test that needs the key to carry text, such as Space
// or Enter's "\r", adds it afterwards.
KeyEvent named(NamedKey k) {
  KeyEvent e;
  e.named = k;
  return e;
}
// The string is copied into logical before it is moved into typed; the other order would leave
// logical with a moved-from string. The physical code stays unset, which is why key_a adds "KeyA"
// itself.
KeyEvent chars(std::string text) {
  KeyEvent e;
  e.logical = text;
  e.typed = std::move(text);
  return e;
}
// A KeyEvent is a press unless changed, so the release test clears pressed before wrapping it
// here.
WindowEvent key_event(KeyEvent k) {
  WindowEvent ev;
  ev.kind = K::Key;
  ev.key = std::move(k);
  return ev;
}

// Main window 1 (OS 10) with a DOM at tick group 25 and a tape; child window 2 (OS 20).
struct Routed : Fixture {
  Routed()
      : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A")}),
                              window_of({panel(3, PanelKind::GlobalSettings)}, true)})) {
    // 25 differs from the tape's 1, so a value read from the wrong panel shows up.
    ws_mut().windows[0].panels.at(1).tick_group = 25;
    render::OsWindow main;
    main.is_main = main.has_title_bar = true;
    main.config.width = 1000;
    main.config.height = 800;
    // The registry ties each OS id to a workspace window id, here 10 to 1 and 20 to 2. The tests
    // send events by OS id and look panels up through the workspace.
    window_registry_insert(app->windows, 10, 1, std::move(main));
    // The child gets no size and no title bar; the close-button test sets these before it clicks.
    window_registry_insert(app->windows, 20, 2, render::OsWindow{});
  }
  // Opens the edit directly, seeded with the panel's stored value as text. The panel must exist,
  // because the lookup is dereferenced unchecked.
  void start_edit(uint64_t os, uint64_t panel_id) {
    auto ws = app->handles.workspace->read();
    app->tick_group_edit =
        TickGroupEdit{std::to_string(model::workspace_panel(*ws, panel_id)->tick_group), os, panel_id};
  }
  // Reads the stored value, not the digits being edited, so a test can tell a commit from mere
  // typing.
  uint32_t tick_group(uint64_t panel_id) {
    auto ws = app->handles.workspace->read();
    return model::workspace_panel(*ws, panel_id)->tick_group;
  }
};

TEST(KeyInputDecode, CharacterFlagsAndHeldModifiers) {
  KeyEvent logical_only;
  logical_only.logical = "q";
  KeyEvent space = named(NamedKey::Other);  // Space
  space.typed = " ";
  KeyEvent enter_typed = named(NamedKey::Enter);
  enter_typed.typed = "\r";
  // The physical A, whatever the layout types.
  auto key_a = [](const char* typed) {
    KeyEvent e = chars(typed);
    e.code = "KeyA";
    return e;
  };
  // Filled by name because the rows' braces give just the first four members: the character, then
  // the Backspace, Escape and Enter flags.
  KeyEditInput select_all;
  select_all.select_all = true;
  // Modifiers are a separate argument of the decoder, so one key can be tried under several masks.
  // An empty want means the key gives neither a character nor a flag.
  struct Case {
    const char* what;
    KeyEvent key;
    uint32_t mods;
    KeyEditInput want;
  } cases[] = {
      {"the first character typed", chars("ab"), 0, {'a', false, false, false}},
      {"control characters dropped", chars("\x16z"), 0, {'z', false, false, false}},
      {"DEL and C1 controls dropped", chars("\x7f\xc2\x85x"), 0, {'x', false, false, false}},
      {"only controls: no character", chars("\x16"), 0, {}},
      {"Cyrillic", chars("я"), 0, {0x44f, false, false, false}},
      {"Ctrl empties a character key", chars("a"), kModControl, {}},
      {"Alt types nothing", chars("h"), kModAlt, {}},
      {"Super types nothing", chars("h"), kModSuper, {}},
      {"Shift types", chars("H"), kModShift, {'H', false, false, false}},
      {"Ctrl+A selects all", key_a("a"), kModControl, select_all},
      {"Ctrl+A on the Russian layout", key_a("ф"), kModControl | kModShift, select_all},
      {"A alone types", key_a("a"), 0, {'a', false, false, false}},
      {"Alt+A neither types nor selects", key_a("a"), kModAlt, {}},
      {"Escape", named(NamedKey::Escape), 0, {0, false, true, false}},
      {"Backspace under a modifier keeps its flag", named(NamedKey::Backspace), kModControl, {0, true, false, false}},
      {"Enter sets only its flag", enter_typed, 0, {0, false, false, true}},
      {"Enter under a modifier too", named(NamedKey::Enter), kModAlt, {0, false, false, true}},
      {"Space keeps its character", space, 0, {' ', false, false, false}},
      {"a named key without text gives nothing", named(NamedKey::Other), 0, {}},
      {"no text: the logical key's character", logical_only, 0, {'q', false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(key_input_decode(c.key, c.mods), c.want) << c.what;
}

// Blanks around the number and a leading plus are accepted, zero is refused, and large values are
// cut to 100000. The last two rows mark the 32-bit edge: 4294967295 still parses and is cut, while
// 4294967296 does not fit and gives no value.
TEST(TypedTickGroup, CommitValues) {
  struct Case {
    const char* text;
    std::optional<uint32_t> want;
  } cases[] = {{"0", std::nullopt},   {"+", std::nullopt},
               {"-", std::nullopt},   {"", std::nullopt},
               {"  ", std::nullopt},  {"12a", std::nullopt},
               {"+50", 50},           {" 7 ", 7},
               {"250000", 100000},    {"3", 3},
               {"-5", std::nullopt},  {"4294967296", std::nullopt},
               {"4294967295", 100000}};
  // The quotes in the message make the empty and the blank inputs visible when a row fails.
  for (const auto& c : cases) EXPECT_EQ(typed_tick_group_value(c.text), c.want) << "'" << c.text << "'";
}

TEST(TypedTickGroup, EditingCommitAndWindows) {
  Routed r;
  r.start_edit(10, 1);
  EXPECT_EQ(r.app->tick_group_edit->digits, "25");
  // The digit is appended to the seeded text instead of replacing it, so "25" becomes "250"; the
  // two Backspaces then take it to "25" and "2".
  window_event(*r.app, 10, key_event(chars("0")));
  EXPECT_EQ(r.app->tick_group_edit->digits, "250");
  window_event(*r.app, 10, key_event(named(NamedKey::Backspace)));
  window_event(*r.app, 10, key_event(named(NamedKey::Backspace)));
  EXPECT_EQ(r.app->tick_group_edit->digits, "2");
  window_event(*r.app, 20, key_event(chars("9")));  // another window types nothing
  EXPECT_EQ(r.app->tick_group_edit->digits, "2");
  r.app->modifiers = kModAlt;  // nor a key held with Alt (or Ctrl, or Super)
  window_event(*r.app, 10, key_event(chars("9")));
  // Modifiers are read from the App, not from the key event, so a mask left set would also block
  // the digits typed below.
  r.app->modifiers = 0;
  EXPECT_EQ(r.app->tick_group_edit->digits, "2");

  r.app->tick_group_edit->digits.clear();
  // Seven digits are sent and the edit keeps six, so the 7 is dropped. Enter then commits 123456,
  // which is stored as 100000.
  for (char c = '1'; c <= '7'; ++c) window_event(*r.app, 10, key_event(chars(std::string(1, c))));
  EXPECT_EQ(r.app->tick_group_edit->digits, "123456");

  // Created before Enter so that it catches the commit's line, and kept alive for the later check
  // that panel 2 logged nothing.
  korvid::testing::LogCapture logs;
  window_event(*r.app, 10, key_event(named(NamedKey::Enter)));
  EXPECT_FALSE(r.app->tick_group_edit);
  EXPECT_EQ(r.tick_group(1), 100000u);
  EXPECT_TRUE(logs.contains("panel 1: tick_group -> 100000 (typed)"));
  EXPECT_EQ(Fixture::saves(), 1);

  // Enter in another window ends the edit without storing.
  r.start_edit(10, 1);
  // 5 differs from the stored 100000, so a wrong commit from the other window would be seen.
  r.app->tick_group_edit->digits = "5";
  window_event(*r.app, 20, key_event(named(NamedKey::Enter)));
  EXPECT_FALSE(r.app->tick_group_edit);
  EXPECT_EQ(r.tick_group(1), 100000u);

  // A tape panel stores nothing, and then nothing is logged or saved.
  r.app->tick_group_edit = TickGroupEdit{"5", 10, 2};
  window_event(*r.app, 10, key_event(named(NamedKey::Enter)));
  EXPECT_EQ(r.tick_group(2), 1u);
  EXPECT_EQ(Fixture::saves(), 1);
  EXPECT_FALSE(logs.contains("panel 2: tick_group"));

  // Escape in any window drops it.
  r.start_edit(10, 1);
  window_event(*r.app, 20, key_event(named(NamedKey::Escape)));
  EXPECT_FALSE(r.app->tick_group_edit);
}

template <size_t I>
bool record_key(App&, const KeyContext& k) {
  // The name comes from the default chain at the same index, so the trail shows the real order of
  // the links. The cast to char keeps one byte, which is enough for the ASCII keys sent here.
  trail().push_back(std::string(default_key_chain()[I].name) +
                    (k.edit.character ? ":" + std::string(1, char(k.edit.character)) : ""));
  return I == 20 || I == 21;  // bubble_zone_edit_key (goes on) and chart_drawing_key (ends)
}
// Starts from the default chain and replaces just the run functions, one record_key instance per
// index. The index sequence must cover kKeyLinks, or the real handlers of the remaining links
// would run.
template <size_t... I>
KeyChain recording_keys(std::index_sequence<I...>) {
  KeyChain c = default_key_chain();
  ((c[I].run = record_key<I>), ...);
  return c;
}

TEST(KeyChain, LinksRunInOrderUntilOneConsumesAndMenusTakeKeysFirst) {
  Routed r;
  r.app->key_chain = recording_keys(std::make_index_sequence<kKeyLinks>{});
  trail().clear();
  window_event(*r.app, 10, key_event(chars("x")));
  // Links 0 to 21 make 22 entries. Link 20 returns true and link 21 still runs, so a true result
  // from that link does not end the chain.
  ASSERT_EQ(trail().size(), 22u);
  EXPECT_EQ(trail().front(), "window_rename_key:x");
  EXPECT_EQ(trail()[19], "handle_hotkey:x");
  EXPECT_EQ(trail().back(), "chart_drawing_key:x");  // consumed: screener_key_input never ran

  // With Control held the links see no character.
  trail().clear();
  r.app->modifiers = kModControl;
  window_event(*r.app, 10, key_event(chars("v")));
  EXPECT_EQ(trail().front(), "window_rename_key");
  r.app->modifiers = 0;

  // An open context menu takes every key; Escape closes it.
  trail().clear();
  r.app->context_menu = MenuPopup{20, {}};
  // The menu belongs to window 20 and the key goes to window 10, so an open menu blocks keys in
  // other windows too.
  window_event(*r.app, 10, key_event(chars("x")));
  EXPECT_TRUE(trail().empty());
  EXPECT_TRUE(r.app->context_menu);
  window_event(*r.app, 10, key_event(named(NamedKey::Escape)));
  EXPECT_FALSE(r.app->context_menu);
  EXPECT_TRUE(trail().empty());

  // A released key reaches nothing but still redraws its window.
  r.app->redraw_requests.clear();
  KeyEvent up = chars("x");
  up.pressed = false;
  window_event(*r.app, 10, key_event(up));
  EXPECT_TRUE(trail().empty());
  EXPECT_EQ(r.app->redraw_requests.count(10), 1u);
}

TEST(KeyChain, F12WritesTheDumpWhateverIsOpen) {
  Routed r;
  korvid::testing::TempDir dir;
  // Despite its name, config_dir holds the path of the config file. The dump lands in debug beside
  // the config folder, two levels above ui.toml.
  r.app->config_dir = dir / "config" / "ui.toml";
  r.app->context_menu = MenuPopup{10, {}};
  r.start_edit(10, 1);
  // 1000 s is 1000000 ms, so the deadline of 1060000 checked below leaves the notice up for 60 s.
  r.clock.set_system(SystemTime{} + std::chrono::seconds(1000));
  window_event(*r.app, 10, key_event(named(NamedKey::F12)));
  EXPECT_TRUE(r.app->tick_group_edit);  // the dump took the key
  ASSERT_TRUE(std::filesystem::exists(dir / "debug" / "model.json"));
  ASSERT_TRUE(r.app->notice);
  EXPECT_EQ(r.app->notice->deadline_ms, 1060000u);
  EXPECT_EQ(r.app->notice->title, "model: 3 panel(s), 0 bars, 0 cells, 0 violation(s)");
  EXPECT_EQ(r.app->notice->first.size(), 4u);  // header and three panels

  korvid::testing::LogCapture logs;
  // A bare file name has no folder above it to hold the dump, so the key ends in a log line.
  r.app->config_dir = "ui.toml";
  window_event(*r.app, 10, key_event(named(NamedKey::F12)));
  EXPECT_TRUE(logs.contains("model dump: no user root above the config file"));
}

TEST(Routing, AnEventWhoseHandlerClosedItsWindowDropsTheOsWindow) {
  Routed r;
  // A press on the child's close button: the title bar is at the top of a titled window.
  auto& child = r.app->windows.os_windows.at(20);
  // child refers into the registry's map and dangles once the press below closes the window, so it
  // is not used after that.
  child.has_title_bar = true;
  child.config.width = 600;
  child.config.height = 400;
  // The press carries no position; it acts where the last move left the cursor. At x 590 of 600
  // and y 10 that is the right end of the title bar.
  WindowEvent move;
  move.kind = K::CursorMoved;
  move.x = 590;
  move.y = 10;
  window_event(*r.app, 20, move);
  EXPECT_EQ(r.app->hovered_window, 20u);
  WindowEvent press;
  press.kind = K::MouseInput;
  press.pressed = true;
  window_event(*r.app, 20, press);
  EXPECT_FALSE(r.app->windows.os_windows.count(20));
  EXPECT_FALSE(window_registry_workspace_id(r.app->windows, 20));
  // The close request is already used up when window_event returns; a leftover would still name a
  // window that is gone.
  EXPECT_FALSE(r.app->closed_window);
  EXPECT_EQ(r.app->handles.workspace->read()->windows.size(), 1u);
  // Closing a child removes it from the registry and the workspace, but does not end the program.
  EXPECT_FALSE(r.app->exit_requested);

  // An event for an OS window that is not there does nothing.
  window_event(*r.app, 99, press);
  EXPECT_TRUE(r.app->windows.os_windows.count(10));
}

// Returning true stops the chain at this link, so the real wheel links after it do not run.
bool wheel_consumes(App&, const WheelContext& c) {
  trail().push_back("wheel " + std::to_string(static_cast<int>(c.steps)));
  return true;
}

TEST(Routing, WheelPrecedence) {
  Routed r;
  r.app->wheel_chain[0].run = wheel_consumes;
  WindowEvent wheel;
  wheel.kind = K::Wheel;
  wheel.wheel.y = 3;
  trail().clear();

  // The tour and a menu are set together to show which is checked first: if the menu were, this
  // turn would close it.
  r.app->first_run_room.tour_window = 10;
  r.app->context_menu = MenuPopup{20, {}};
  window_event(*r.app, 10, wheel);  // the tour's window: nothing but a redraw
  EXPECT_TRUE(r.app->context_menu);
  r.app->first_run_room.tour_window.reset();

  window_event(*r.app, 10, wheel);  // a menu open elsewhere closes and scrolls nothing
  EXPECT_FALSE(r.app->context_menu);
  EXPECT_TRUE(trail().empty());

  r.app->popup_menu = MenuPopup{10, {}};
  window_event(*r.app, 10, wheel);
  EXPECT_FALSE(r.app->popup_menu);
  EXPECT_TRUE(trail().empty());

  r.app->panel_menu = std::make_pair(render::Rect{}, uint64_t{1});
  window_event(*r.app, 10, wheel);
  EXPECT_TRUE(r.app->panel_menu);  // stays open, the turn is spent
  EXPECT_TRUE(trail().empty());
  // Unlike the other menus this one survives the wheel, so it must be cleared by hand before a
  // turn can reach the chain.
  r.app->panel_menu.reset();

  window_event(*r.app, 10, wheel);
  EXPECT_EQ(trail(), (std::vector<std::string>{"wheel 3"}));
}

KeyChord assigned;
// Zero stands for "not called". These globals outlive an event, so the test sets zero again before
// each later check that nothing was assigned.
uint32_t assigned_action = 0;
void record_assign(App&, uint32_t action, const KeyChord& chord) {
  assigned_action = action;
  assigned = chord;
}

TEST(Routing, ModifierCaptureAssignsOneHeldModifier) {
  Routed r;
  r.app->assign_hotkey = record_assign;
  // Panel 3 is the settings panel in the child window, so the capture listens in OS window 20; 11
  // is the action waiting for its key.
  r.app->global_settings_dialog = DialogState{3, 11};
  WindowEvent mods;
  mods.kind = K::Modifiers;
  mods.modifiers = kModControl | kModShift;
  window_event(*r.app, 20, mods);
  EXPECT_EQ(assigned_action, 0u);
  // Releasing Shift leaves a single modifier, and that is what gets assigned; with two held the
  // capture keeps waiting.
  mods.modifiers = kModControl;
  window_event(*r.app, 20, mods);
  EXPECT_EQ(r.app->modifiers, kModControl);
  EXPECT_EQ(assigned_action, 11u);
  EXPECT_EQ(assigned, (KeyChord{2, 0, {}}));

  assigned_action = 0;
  mods.modifiers = kModAlt;
  window_event(*r.app, 10, mods);  // the dialog is not in this window
  EXPECT_EQ(assigned_action, 0u);
  // The window is now the right one, so only the kind of action can keep the lone Alt from being
  // assigned.
  r.app->global_settings_dialog->capturing_action = 4;  // an action bound to a key chord
  window_event(*r.app, 20, mods);
  EXPECT_EQ(assigned_action, 0u);
}

TEST(Routing, CursorEnteredOnTheHoveredWindowRedrawsNothing) {
  Routed r;
  WindowEvent enter;
  enter.kind = K::CursorEntered;
  // The first event makes window 10 the hovered one. Its requests are then cleared, so the last
  // check sees only what the repeated event adds.
  window_event(*r.app, 10, enter);
  r.app->redraw_requests.clear();
  window_event(*r.app, 10, enter);
  EXPECT_TRUE(r.app->redraw_requests.empty());
}

TEST(ModelDump, VenueOfAPanelFollowsItsAccountsConnection) {
  settings::Settings s = settings::settings_default();
  auto spot = settings::connection_settings_default();
  spot.id = 7;
  spot.kind = settings::ConnectionKind::Binance;
  spot.market = settings::ConnectionMarket::Spot;
  s.connection.items.push_back(spot);
  auto bound = panel(1, PanelKind::Dom, "BTCUSDT");
  // The 7 matches the id of the connection added above. The account must be set before the Fixture
  // is built, since bound is copied into the window's list.
  bound.account = settings::AccountRef{7, 1};
  Fixture f(workspace_of({window_of({bound, panel(2, PanelKind::Tape, "A")})}), s);
  EXPECT_EQ(panel_venue_locked(*f.app, 1), 2);
  // A panel without an account and an id that no panel has both give 255.
  EXPECT_EQ(panel_venue_locked(*f.app, 2), 255);
  EXPECT_EQ(panel_venue_locked(*f.app, 9), 255);
}

}  // namespace
}  // namespace korvid::ui::app

// ---- SDL events into window events ----

namespace korvid::ui::app {
namespace {

// Joins both texts with a bar, so "v|" shows a key that typed nothing. Returning true from the
// first link keeps the real ones from running.
bool record_typed(App&, const KeyContext& k) {
  trail().push_back(k.event->logical + "|" + k.event->typed);
  return true;
}

// The window id must be 10, the main window's OS id in Routed, for the event to reach it. The
// state follows the type, so press and release stay consistent.
SDL_Event sdl_key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = 10;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

TEST(SdlEvents, AKeyPressAndItsTextMakeOneKeyEventAndModifiersMap) {
  Routed r;
  r.app->key_chain[0].run = record_typed;
  trail().clear();
  handle_event(*r.app, sdl_key(SDL_KEYDOWN, SDLK_a), 0);
  EXPECT_TRUE(trail().empty());  // waits for its text
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // Carries the same window id as the held press. The result "a|A" takes its logical part from the
  // key and its typed part from this text.
  text.text.windowID = 10;
  std::strcpy(text.text.text, "A");
  handle_event(*r.app, text, 0);
  EXPECT_EQ(trail(), (std::vector<std::string>{"a|A"}));

  // Without text (Control held) the press goes out when the next event comes or the drain ends.
  trail().clear();
  handle_event(*r.app, sdl_key(SDL_KEYDOWN, SDLK_v, KMOD_LCTRL | KMOD_LSHIFT), 0);
  // The modifiers change as soon as the press arrives, although the key itself is still held back.
  EXPECT_EQ(r.app->modifiers, kModControl | kModShift);
  flush_pending_key(*r.app);
  EXPECT_EQ(trail(), (std::vector<std::string>{"v|"}));
  // Each key event's mask replaces the old one: Control and Shift are gone, and SDL's GUI key
  // counts as Super.
  handle_event(*r.app, sdl_key(SDL_KEYUP, SDLK_v, KMOD_LALT | KMOD_LGUI), 0);
  EXPECT_EQ(r.app->modifiers, kModAlt | kModSuper);
}

// SDL turns SIGTERM into SDL_QUIT, which names no window. The workspace is saved once on the way
// to the exit request.
TEST(SdlEvents, SigtermTakesTheMainWindowsClosePath) {
  Routed r;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  handle_event(*r.app, quit, 0);
  EXPECT_TRUE(r.app->exit_requested);
  EXPECT_EQ(Fixture::saves(), 1);
}

}  // namespace
}  // namespace korvid::ui::app
