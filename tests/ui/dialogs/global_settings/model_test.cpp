/*
 * Exercises the global settings dialog's model through free functions that take a state and, where
 * geometry matters, a layout, so nothing is drawn. Most tests build a state, change its fields
 * directly and ask the same function again. The geometry tests take the layout first and pass its
 * viewport on, so rows and hits are measured in one frame. Rows are named by a kind and a
 * parameter, and that pair links the row lists, labels, change marks and hit results. The storage
 * test alone works on real files, in a temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/dialogs/global_settings/storage.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

namespace fs = std::filesystem;

// Starts from the default settings, so the row counts and heights expected below rest on those
// defaults. The page is set afterwards, as a direct field write.
GlobalSettingsState state_on(uint8_t page) {
  GlobalSettingsState st = global_settings_state_new(settings::settings_default(), 1);
  st.page = page;
  return st;
}

// The unit is picked from the raw byte count before rounding. 1048575 is one byte short of the
// next unit, so it stays in КБ and its 1023.999 rounds up to 1024.0. The largest unit shows two
// decimals, the middle ones one.
TEST(GlobalSettings, ByteSizes) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 Б"},           {1023, "1023 Б"},          {1024, "1.0 КБ"},          {1536, "1.5 КБ"},
               {1048575, "1024.0 КБ"}, {1048576, "1.0 МБ"},    {1572864, "1.5 МБ"},       {1073741823, "1024.0 МБ"},
               {1073741824, "1.00 ГБ"}};
  for (const Case& c : cases) EXPECT_EQ(format_byte_size(c.n), c.text) << c.n;
}

// Russian picks the noun by the last digit, except that 11 to 14 always take "дней". Hence 21
// reads "день" and 22 "дня", while 111 ends in 11 and reads "дней", which shows that the last two
// digits are looked at, not just the values 11 to 14.
TEST(GlobalSettings, DamagedDayNouns) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 дней"},   {1, "1 день"},   {2, "2 дня"},   {4, "4 дня"},    {5, "5 дней"},
               {11, "11 дней"}, {14, "14 дней"}, {21, "21 день"}, {22, "22 дня"}, {111, "111 дней"}};
  for (const Case& c : cases) EXPECT_EQ(damaged_days_text(c.n), c.text) << c.n;
}

// Makes missing parent directories first, since opening a file does not create them. The stream is
// a temporary that closes at the end of the statement, so the full size is on disk before the walk
// reads it.
void touch(const fs::path& p, size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

TEST(GlobalSettings, StorageWalk) {
  // The process id keeps test runs that overlap apart, and the removal clears what an earlier run
  // with the same id may have left, which would otherwise add to the totals.
  const fs::path root = fs::temp_directory_path() / ("gs_walk_" + std::to_string(::getpid()));
  fs::remove_all(root);
  touch(root / "a.gaps", 10);                        // in the root: not a day marker
  touch(root / "binance" / "b.gaps", 10);            // one level down: not counted
  touch(root / "binance" / "BTC" / "d1.gaps", 5);    // two levels down: counted
  touch(root / "binance" / "BTC" / "d2.gaps", 5);
  touch(root / "binance" / "BTC" / "day.bin", 1000);
  touch(root / "binance" / "BTC" / "deep" / "d3.gaps", 5);  // three levels: not counted
  touch(root / "binance" / "old.stale" / "d4.gaps", 5);     // skipped with all below it
  touch(root / "quik.stale.1" / "X" / "d5.gaps", 5);
  // The byte walk never follows a link; the store's day count enters a linked instrument
  // directory, here the root with its a.gaps.
  fs::create_directory_symlink(root, root / "binance" / "loop");
  const StorageSummary s = storage_summary(root);
  // The three are d1, d2 and the root's a.gaps, which is two levels down when reached as
  // binance/loop/a.gaps.
  EXPECT_EQ(s.damaged_days, 3u);
  // The sum is 1045. The stale directories lose their day count but still take up space, so d4 and
  // d5 are in it, and a.gaps counts once although the link leads to it again.
  EXPECT_EQ(s.bytes, 10u + 10 + 5 + 5 + 1000 + 5 + 5 + 5);
  // A root that does not exist gives zero instead of an error.
  EXPECT_EQ(storage_summary(root / "missing").bytes, 0u);
  EXPECT_EQ(storage_summary(root / "binance" / "loop").bytes, 0u);  // the root itself a link
  // Removal deletes the symbolic link itself and does not descend through it, so the loop back to
  // the root does no harm here.
  fs::remove_all(root);
}

// A step starts from the whole number shown, not from the stored fraction: 6.4 shows as 6, so it
// goes to 7 or 5. The range is 0 to 12, and a stored 30 is first brought down to 12, then stepped
// to 11. NaN steps as if 6 were stored.
TEST(GlobalSettings, CornerRadiusSteps) {
  struct Case {
    float stored;
    int step;
    float next;
  } cases[] = {{0, -1, 0}, {12, 1, 12}, {6.4f, 1, 7}, {6.4f, -1, 5}, {NAN, 1, 7}, {30, -1, 11}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(corner_radius_step(c.stored, c.step), c.next) << c.stored;
  EXPECT_FLOAT_EQ(corner_radius_shown(6.4f), 6);
}

TEST(GlobalSettings, RowsOfEachPage) {
  GlobalSettingsState st = state_on(0);
  EXPECT_EQ(global_settings_rows(st, 0).size(), 4u);
  EXPECT_EQ(global_settings_rows(st, 1).size(), 20u);  // 4 groups + 16 colours
  st.page = 2;
  EXPECT_EQ(global_settings_rows(st, 0).size(), 8u);
  EXPECT_EQ(global_settings_rows(st, 1).size(), 36u);  // 5 + 31, no conflict
  // A key bound twice adds the conflict note, naming the key and both actions.
  const settings::HotkeyAction add_tape = settings::HotkeyAction::AddTape;
  // Takes the combination from an existing binding instead of spelling out a key, so the clash
  // arises whichever key the defaults give that action.
  auto combo = settings::parse_hotkey(*settings::hotkey_binding_text(st.current_hotkeys.get(), settings::HotkeyAction::ClearDomColumn));
  ASSERT_TRUE(combo);
  ASSERT_TRUE(settings::hotkey_binding_set(st.current_hotkeys.edit(), add_tape, *combo));
  const auto rows = global_settings_rows(st, 1);
  // The conflict note comes after all the hotkey rows, so the last row is enough to tell whether
  // there is one.
  ASSERT_EQ(rows.back(), (GlobalRow{RowKind::Note, 4}));
  const std::string note(row_label(rows.back(), st));
  EXPECT_NE(note.find("Добавить ленту / Очистка колонки"), std::string::npos) << note;
}

// The kept row layout follows each change a freshly opened dialog would lay out, and is
// left alone by a scope that holds the hotkey groups.
TEST(GlobalSettings, KeptRowLayoutFollowsChanges) {
  GlobalSettingsState st = state_on(0);
  const Rect vp{0, 28, 553, 356};
  // The copy drops both kept values, so its layout is computed from the fields alone, while st
  // answers with whatever it has kept. Any difference means the kept layout missed a change.
  const auto same = [&](const char* what) {
    GlobalSettingsState fresh = st;
    fresh.rows_kept.reset();
    fresh.hotkey_groups.reset();
    const auto want = global_settings_row_layout(fresh, vp);
    const auto got = global_settings_row_layout(st, vp);
    // Stops this lambda before the loop can index past the shorter list; the test itself goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].what, want[i].what) << what << " row " << i;
      EXPECT_EQ(got[i].row.y, want[i].row.y) << what << " row " << i;
      EXPECT_EQ(got[i].usable, want[i].usable) << what << " row " << i;
    }
  };
  // This first call also fills what st keeps; without it the first step would have no older layout
  // to outdate.
  same("opened");
  struct Step {
    const char* what;
    void (*change)(GlobalSettingsState&);
  } steps[] = {
      {"scroll", [](GlobalSettingsState& s) { s.scroll = 40; }},
      {"collapsed", [](GlobalSettingsState& s) { s.collapsed[0] = true; }},
      {"page", [](GlobalSettingsState& s) { s.page = 1, s.scroll = 0, s.collapsed = {}; }},
      {"backend", [](GlobalSettingsState& s) { s.chosen_backend = 0; }},
      {"hotkeys page", [](GlobalSettingsState& s) { s.page = 2; }},
      {"key bound twice", [](GlobalSettingsState& s) {
         auto combo = settings::parse_hotkey(
             *settings::hotkey_binding_text(s.current_hotkeys.get(), settings::HotkeyAction::ClearDomColumn));
         ASSERT_TRUE(combo);
         ASSERT_TRUE(settings::hotkey_binding_set(s.current_hotkeys.edit(), settings::HotkeyAction::AddTape, *combo));
       }},
  };
  // The steps build on each other and the layout is asked for after each, so every change meets a
  // layout kept from the step before.
  for (const Step& step : steps) {
    step.change(st);
    same(step.what);
  }
  ASSERT_EQ(global_settings_row_layout(st, vp).back().what, (GlobalRow{RowKind::Note, 4}));
  // Held, the groups are not checked again; let go, an edit shows at the next ask.
  {
    // The hold lasts until the closing brace. The conflict was already found before it began, so
    // the held groups still carry the note.
    const HotkeyGroupsHeld held(st);
    EXPECT_EQ(global_settings_rows(st, 1).back(), (GlobalRow{RowKind::Note, 4}));
  }
  // Replaces the whole hotkey value instead of editing one binding, so this kind of change must be
  // noticed too.
  st.current_hotkeys = settings::settings_default().hotkeys;
  EXPECT_NE(global_settings_row_layout(st, vp).back().what, (GlobalRow{RowKind::Note, 4}));
  same("conflict gone");
  // A copy made while the original is held is not trusted: its own edit shows.
  const HotkeyGroupsHeld held(st);
  // The copy is taken with the groups already computed and held without a conflict. If it took
  // over the hold as well, the clash bound below would not show.
  GlobalSettingsState copy = st;
  auto combo = settings::parse_hotkey(
      *settings::hotkey_binding_text(copy.current_hotkeys.get(), settings::HotkeyAction::ClearDomColumn));
  ASSERT_TRUE(combo);
  ASSERT_TRUE(settings::hotkey_binding_set(copy.current_hotkeys.edit(), settings::HotkeyAction::AddTape, *combo));
  EXPECT_EQ(global_settings_rows(copy, 1).back(), (GlobalRow{RowKind::Note, 4}));
}

TEST(GlobalSettings, RendererNote) {
  GlobalSettingsState st = state_on(1);
  auto note = [&] {
    // Yields the parameter of the first note in the section, or nothing when there is no note.
    for (const GlobalRow& r : global_settings_rows(st, 1))
      if (r.kind == RowKind::Note) return std::optional<uint8_t>(r.param);
    return std::optional<uint8_t>();
  };
  // The note appears when the running renderer differs from the chosen one, and its parameter is
  // the running one: 1 here, and 2 at the end.
  st.running_backend = 1;
  st.chosen_backend = 0;
  EXPECT_EQ(note(), 1);
  EXPECT_EQ(row_label({RowKind::Note, 1}, st), "Сейчас: OpenGL (Glow)");
  st.chosen_backend = 1;
  EXPECT_EQ(note(), std::nullopt);
  st.chosen_backend = 3;  // a backend this build lacks reads as OpenGL
  EXPECT_EQ(note(), std::nullopt);
  // The choice is still 3, which reads as OpenGL, so a running backend of 2 now differs from it
  // and the note returns.
  st.running_backend = 2;
  EXPECT_EQ(note(), 2);
}

// The control is at most 220 px wide and sits at the right, after 39 px taken off the width. At
// 300 px that puts it at x 41. At 200 px only 161 are left, so it shrinks to that and starts at 0.
TEST(GlobalSettings, LayoutWidthsAndUsableRows) {
  GlobalSettingsState st = state_on(0);
  struct Case {
    float w, control_w, control_x;
  } cases[] = {{300, 220, 300 - 7 - 8 - 24 - 220}, {200, 161, 0}};
  for (const Case& c : cases) {
    const GlobalSettingsLayout l = global_settings_layout({0, 0, c.w, 400});
    const auto rows = global_settings_row_layout(st, l.viewport);
    EXPECT_FLOAT_EQ(rows[0].control.w, c.control_w) << c.w;
    EXPECT_FLOAT_EQ(rows[0].control.x, c.control_x) << c.w;
  }
  // A row half under the viewport's bottom is neither usable nor pressable.
  const GlobalSettingsLayout l = global_settings_layout({0, 0, 560, 420});
  // Proves that the loop met a row cut by the bottom edge; without it the checks inside could pass
  // by never running.
  bool half = false;
  for (const GlobalRowRect& r : global_settings_row_layout(st, l.viewport)) {
    if (r.row.y < l.viewport.y + l.viewport.h && r.row.y + 22 > l.viewport.y + l.viewport.h) {
      half = true;
      EXPECT_FALSE(r.usable);
      // The point lies in the part of the control that is still visible, and must miss all the
      // same.
      EXPECT_EQ(global_row_control_at(st, l.viewport, r.control.x + 1, r.row.y + 1), std::nullopt);
    }
  }
  EXPECT_TRUE(half);
  const float full = global_settings_content_height(st);
  st.collapsed[0] = true;
  // Collapsing the first section takes away its four rows of 22 px, which is 88. Its header stays,
  // and the next one moves up to 30 px below the viewport's top.
  EXPECT_FLOAT_EQ(global_settings_content_height(st), full - 88);
  EXPECT_FLOAT_EQ(section_header_y(st, l.viewport)[1], l.viewport.y + 30);
}

TEST(GlobalSettings, HitsTabsButtonsAndStepper) {
  GlobalSettingsState st = state_on(0);
  const GlobalSettingsLayout l = global_settings_layout({0, 0, 560, 420});
  // Each tab a third of the 560-px bar; an edge hits the left tab.
  EXPECT_EQ(global_settings_hit(st, l, 10, 10), DialogHit::Tab0);
  // The inner edges lie at about 186.67 and 373.33, so 190 is just inside the second tab and 400
  // inside the third.
  EXPECT_EQ(global_settings_hit(st, l, 560.0f / 3, 10), DialogHit::Tab0);
  EXPECT_EQ(global_settings_hit(st, l, 190, 10), DialogHit::Tab1);
  EXPECT_EQ(global_settings_hit(st, l, 400, 10), DialogHit::Tab2);
  EXPECT_EQ(global_settings_hit(st, l, 559, 27), DialogHit::Tab2);
  EXPECT_EQ(global_settings_hit(st, l, l.close.x + 1, l.close.y + 1), DialogHit::Close);
  EXPECT_EQ(global_settings_hit(st, l, l.check_data.x + 1, l.check_data.y + 1), DialogHit::CheckData);
  EXPECT_EQ(global_settings_hit(st, l, 10, l.viewport.y + 5), DialogHit::Section0);
  const auto rows = global_settings_row_layout(st, l.viewport);
  const Rect c = rows[1].control;  // the corner radius stepper
  // The left end steps down, the right end steps up, and the value between them answers nothing.
  EXPECT_EQ(corner_radius_stepper_hit(st, l.viewport, c.x + 1, c.y + 5), -1);
  EXPECT_EQ(corner_radius_stepper_hit(st, l.viewport, c.x + 40, c.y + 5), std::nullopt);
  EXPECT_EQ(corner_radius_stepper_hit(st, l.viewport, c.x + 90, c.y + 5), 1);
  // The answer is the row's kind and parameter, not its index, so it stays valid when sections
  // collapse.
  EXPECT_EQ(global_revert_box_at(st, l.viewport, rows[0].revert.x + 1, rows[0].revert.y + 1), (GlobalRow{RowKind::Scheme, 0}));
}

TEST(GlobalSettings, DropdownOpensUpwardsAndWheelMovesFirst) {
  GlobalSettingsState st = state_on(1);
  st.open_dropdown = Dropdown::Language;
  GlobalSettingsLayout l = global_settings_layout({0, 0, 560, 420});
  auto p = global_settings_dropdown_rect(st, l);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shown, 4u);
  EXPECT_FLOAT_EQ(p->list.y, p->field.y + 22);
  // 40 px above the field and 50 below: downwards, two options, the wheel moves the first.
  st.scroll = -18;
  // The field spans 68 to 90: the viewport starts at 28, the scroll of -18 pushes the rows down,
  // and the header and the field take 22 each. The content then ends at 140, and the 50 px left
  // hold two whole options of 22.
  l.content.h = (28 + 18 + 22 + 22) - l.content.y + 50;
  p = global_settings_dropdown_rect(st, l);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shown, 2u);
  EXPECT_FLOAT_EQ(p->list.y, p->field.y + 22);
  const float x = p->list.x + 2, y = p->list.y + 2;
  for (int i = 0; i < 5; ++i) global_settings_wheel_step(st, l, -1, x, y);
  // Five steps stop at 3, the last of the four options. The rectangle limits this again to 2, so
  // that both visible places stay filled, and the second of them is therefore option 3.
  EXPECT_EQ(st.dropdown_first, 3u);
  EXPECT_EQ(global_settings_dropdown_rect(st, l)->first, 2u);
  EXPECT_EQ(global_dropdown_option_at(st, l, x, y + 22), (std::pair<Dropdown, size_t>{Dropdown::Language, 3}));
  // Much room above, little below: upwards.
  st.dropdown_first = 0;
  st.scroll = -100;
  // The field now spans 150 to 172. The 30 px below hold one option, while the 122 above hold all
  // four, whose 88 px end exactly at the field's top.
  l.content.h = (28 + 100 + 22 + 22) - l.content.y + 30;
  p = global_settings_dropdown_rect(st, l);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shown, 4u);
  EXPECT_FLOAT_EQ(p->list.y, p->field.y - 88);
}

TEST(GlobalSettings, SchemeFieldAndChanges) {
  settings::Settings s;
  settings::set_theme_colors(s.theme, settings::dark_palette());
  // The scheme's name is worked out from the colours, so changing a single one turns it into
  // "Своя".
  EXPECT_EQ(dropdown_field_text(Dropdown::Scheme, s), "Тёмная");
  GlobalSettingsState st = global_settings_state_new(s, 1);
  EXPECT_FALSE(row_changed(st, s, {RowKind::Scheme, 0}));
  s.theme.warning = {0, 255, 0, 128};
  EXPECT_EQ(dropdown_field_text(Dropdown::Scheme, s), "Своя");
  EXPECT_TRUE(row_changed(st, s, {RowKind::Scheme, 0}));
  // The state keeps the settings it was made from, and the edited ones are compared with them. One
  // changed colour marks both its own row, 15, and the scheme row, but not its neighbour.
  EXPECT_TRUE(row_changed(st, s, {RowKind::ColorRow, 15}));
  EXPECT_FALSE(row_changed(st, s, {RowKind::ColorRow, 14}));
  s.theme.corner_radius = 8;
  // The value comes from the settings passed in: the state was made before the radius became 8.
  EXPECT_EQ(global_row_access_value(st, s, {RowKind::CornerRadius, 0})->value, "8 px");
  EXPECT_EQ(dropdown_choices(Dropdown::Renderer), (std::vector<std::string>{"Авто", "OpenGL (Glow)"}));
}

// A hotkey field's accessible value is what the field shows: its binding, and while it waits for
// a new one the prompt it shows instead (a held key for the two hold actions).
TEST(GlobalSettings, AHotkeyFieldsValueIsWhatItShows) {
  settings::Settings s;
  GlobalSettingsState st = global_settings_state_new(s, 1);
  auto shown = [&](uint8_t action) { return global_row_access_value(st, s, {RowKind::Hotkey, action})->value; };
  // Copied before any capture starts, so the last check compares with the text from before the
  // prompts.
  const std::string binding = hotkey_groups(st).labels[3];
  EXPECT_EQ(shown(3), binding);
  st.capture = 3;
  EXPECT_EQ(shown(3), "Нажмите…");
  EXPECT_EQ(shown(4), hotkey_groups(st).labels[4]) << "only the field that captures";
  // One field holds the capturing action, so moving it to 10 also ends the capture of 3, whose
  // field shows its binding again.
  st.capture = 10;
  EXPECT_EQ(shown(10), "Зажмите…");
  EXPECT_EQ(shown(3), binding);
}

}  // namespace
}  // namespace korvid::ui::dialogs::global_settings
