// The header items, the account picker's list arithmetic, the connection-settings window's
// accounts section and the instrument picker's hit test.
#include <gtest/gtest.h>

#include "korvid/ui/dialogs/account_picker/picker.h"
#include "korvid/ui/dialogs/connection_settings/layout.h"
#include "korvid/ui/panels/common/header_items.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"

namespace korvid::ui::panels {
namespace {

using settings::ConnectionKind;

// One connection with id 3 and two accounts whose ids, 1 and 5, differ from their positions 0 and
// 1. A lookup that mixes up id and position therefore gives a wrong label. active is a position in
// items, not an id.
settings::ConnectionsSettings connections() {
  settings::ConnectionsSettings c;
  settings::ConnectionSettings q;
  q.id = 3;
  q.accounts = {settings::Account{1, "Основной", "", "RUB", "", {}}, settings::Account{5, "Второй", "", "RUB", "", {}}};
  c.items = {q};
  c.active = 0;
  return c;
}

TEST(HeaderItems, KindsTurnIntoTheirItems) {
  const auto c = connections();
  // The 4 comes back as the number in "Панелей: 4". That item carries nullopt where the others
  // carry a number. The vectors are compared whole, so the order of the items counts as well as
  // their content.
  const auto items = common::panel_header_items({1, 7, 9, 12, 2}, 4, std::nullopt, c);
  const std::vector<common::HeaderItem> want = {{"Ступень \u2212", 1},
                                                {"Ступень +", 2},
                                                {"Панелей: 4", std::nullopt},
                                                {"Настройки\u2026", 11},
                                                {"Центрировать", 5}};
  EXPECT_EQ(items, want);
}

TEST(HeaderItems, AccountLabel) {
  struct Case {
    const char* name;
    settings::ConnectionsSettings c;
    std::optional<settings::AccountRef> ref;
    const char* want;
  };
  // Two ways for the active index to point at nothing. Here active stays 0 while the list is
  // emptied; bad_active keeps its connection but asks for position 4 of a one-item list. Both must
  // end in the dash.
  auto empty = connections();
  empty.items.clear();
  auto bad_active = connections();
  bad_active.active = 4;
  // A reference is a pair of connection id and account id. {3, 5} finds the second account. {3, 9}
  // names a live connection without such an account, so the label falls back to the first account
  // of the active connection. {8, 1} finds no connection 8, and the fallback fails too because
  // active is 4; account 1 of connection 3 must not be shown instead.
  const std::vector<Case> cases = {
      {"own account", connections(), settings::AccountRef{3, 5}, "Счёт: Второй"},
      {"deleted account: the active connection's first", connections(), settings::AccountRef{3, 9}, "Счёт: Основной"},
      {"no reference", connections(), std::nullopt, "Счёт: Основной"},
      {"no connections", empty, std::nullopt, "Счёт: —"},
      {"active out of range", bad_active, settings::AccountRef{8, 1}, "Счёт: —"},
  };
  for (const Case& k : cases) EXPECT_EQ(common::header_account_label(k.ref, k.c), k.want) << k.name;
}

// The rows stay default-constructed because the picker tests check positions and counts, not what
// a row says.
dialogs::account_picker::AccountPickerState picker_rows(size_t n) {
  dialogs::account_picker::AccountPickerState s;
  s.rows.resize(n);
  return s;
}

TEST(AccountPicker, HitTestRowsAndButtons) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 400, 300});
  // Rows start at y 34 and are 24 px tall, so nine of them end at 250. The strip below is too low
  // for a tenth full row, and a partial row is not counted.
  EXPECT_EQ(dialogs::account_picker::account_picker_visible_rows(300), 9u);
  dialogs::account_picker::AccountPickerState s = picker_rows(20);
  s.first_visible = 3;
  using C = dialogs::account_picker::AccountPickerHitCode;
  // The hit gives the row's place in the whole list, not on the screen: the top line of the list
  // with first_visible 3 is row 3. The y of 34 is the very first pixel of that row.
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, 20, 34, s),
            (dialogs::account_picker::AccountPickerHit{C::ListRow, 3}));
  // Eight rows further down, 34 + 192 + 1 = 227 lies in the ninth visible row, which is 3 + 8 =
  // 11.
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, 20, 34 + 24 * 8 + 1, s),
            (dialogs::account_picker::AccountPickerHit{C::ListRow, 11}));
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, 20, 34 + 24 * 9 + 1, s).code,
            C::Nothing);  // the partial row below the ninth
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, d.confirm.x + 1, d.confirm.y + 1, s).code, C::ConfirmButton);
  // Ninety pixels left of the confirm button's left edge falls inside the cancel button on the
  // same strip.
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, d.confirm.x - 90, d.confirm.y + 1, s).code, C::CancelButton);
  // The dialog spans x from 0 up to but not including 400, so its right edge already counts as
  // outside.
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, 400, 10, s).code, C::Outside);
  // Only row 19 of the 20 is left to show, at the top. The next slot would be row 20, which does
  // not exist, although the point is still within the list area.
  s.first_visible = 19;
  EXPECT_EQ(dialogs::account_picker::account_picker_hit(d, 20, 34 + 24 + 1, s).code, C::Nothing);  // past the last row
}

TEST(AccountPicker, KeysWheelAndClicksKeepTheSelectionInView) {
  using K = dialogs::account_picker::AccountPickerKey;
  // Every action runs with a page of four rows, so first_visible can be at most rows - 4, or 0 for
  // a shorter list.
  struct Case {
    const char* name;
    size_t rows;
    std::optional<uint64_t> sel;
    uint64_t first;
    int action;  // 0 Down, 1 Up, 2 End, 3 Home, 4 wheel +2, 5 wheel -100, 6 click row 7
    std::optional<uint64_t> want_sel;
    uint64_t want_first;
  };
  // Down from row 3 selects 4, and the page must become 1..4. Without a selection Down counts from
  // row 0 and gives 1. An empty list drops a stale selection and scroll position. Wheel up from 6
  // by two rows would give 4, but then the page 4..7 would lose the selected row 8, so it stops at
  // 5. Wheel down has no selection to hold it and stops at 10 - 4 = 6. A click on row 7 makes it
  // the last of the page 4..7.
  const std::vector<Case> cases = {
      {"down without a selection", 5, std::nullopt, 0, 0, 1, 0},
      {"down with one row", 1, std::nullopt, 0, 0, 0, 0},
      {"up without a selection", 5, std::nullopt, 0, 1, 0, 0},
      {"down scrolls", 10, 3, 0, 0, 4, 1},
      {"empty list", 0, 2, 4, 0, std::nullopt, 0},
      {"end", 10, 0, 0, 2, 9, 6},
      {"home", 10, 9, 6, 3, 0, 0},
      {"wheel up keeps the selection", 10, 8, 6, 4, 8, 5},
      {"wheel down stops at the last page", 10, std::nullopt, 0, 5, std::nullopt, 6},
      {"click below scrolls to it", 10, std::nullopt, 0, 6, 7, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    dialogs::account_picker::AccountPickerState s = picker_rows(k.rows);
    s.selection = k.sel;
    s.first_visible = k.first;
    switch (k.action) {
      case 0: dialogs::account_picker::account_picker_key_move(s, K::Down, 4); break;
      // The unqualified calls are found by argument-dependent lookup, since the type of s lives in
      // the picker's namespace.
      case 1: account_picker_key_move(s, K::Up, 4); break;
      case 2: account_picker_key_move(s, K::End, 4); break;
      case 3: account_picker_key_move(s, K::Home, 4); break;
      case 4: dialogs::account_picker::account_picker_wheel(s, 2.7f, 4); break;
      case 5: account_picker_wheel(s, -100, 4); break;
      case 6: dialogs::account_picker::account_picker_click_select(s, 7, 4); break;
    }
    EXPECT_EQ(s.selection, k.want_sel);
    EXPECT_EQ(s.first_visible, k.want_first);
  }
}

// selected is a position in accounts, while the ids run from 1, so position k has id k + 1. The
// kind is left at the default of ConnectionSettings.
dialogs::connection_settings::ConnectionSettingsWindowState quik_state(size_t accounts, uint64_t selected) {
  settings::ConnectionSettings e;
  e.id = 1;
  // Makes the count exact whatever a default connection already holds.
  e.accounts.clear();
  for (size_t i = 0; i < accounts; ++i) e.accounts.push_back({i + 1, "A", "", "RUB", "", {}});
  dialogs::connection_settings::ConnectionSettingsWindowState s =
      dialogs::connection_settings::connection_settings_state_new(0, e);
  s.selected_account = selected;
  return s;
}

// Reduces the layout to the account positions it shows, in drawing order, so that a scrolled
// section can be compared with a plain list.
std::vector<uint64_t> shown(const dialogs::connection_settings::AccountsSectionLayout& l) {
  std::vector<uint64_t> out;
  for (const auto& r : l.account_rows) out.push_back(r.index);
  return out;
}

TEST(ConnectionSettingsLayout, AccountRowsFollowTheSelection) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 700, 600});
  // Four rows fit in this window. With the last of six accounts selected the section slides down
  // just far enough to show it, giving 2..5; with the first selected it starts at 0.
  EXPECT_EQ(shown(dialogs::connection_settings::accounts_section_layout(d, quik_state(6, 5))),
            (std::vector<uint64_t>{2, 3, 4, 5}));
  EXPECT_EQ(shown(dialogs::connection_settings::accounts_section_layout(d, quik_state(6, 0))),
            (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(ConnectionSettingsLayout, QuikRowsComeFirstAndAShortWindowHasNoSection) {
  dialogs::connection_settings::ConnectionSettingsWindowState s = quik_state(3, 0);
  // Ten QUIK accounts are more than either window can show, so the free height decides the row
  // count and not the list.
  s.quik_accounts.resize(10);
  // 100 px free above the buttons: two QUIK rows with their caption (72 px), one account row.
  const float form = dialogs::connection_settings::connection_form_height(ConnectionKind::Quik);
  // The height at which the form, the gaps and the fixed strips use up the whole window, so base +
  // n leaves n px for rows. It repeats sizes from the layout and has to change along with them.
  const float base = 36 + form + 8 + 24 + 4 + 140 + 8;
  const auto l =
      dialogs::connection_settings::accounts_section_layout(dialogs::common::dialog_layout({0, 0, 700, base + 100}), s);
  EXPECT_EQ(l.quik_rows.size(), 2u);
  // 100 - 72 leaves 28 px, enough for one account row. In the 60 px window below, the whole space
  // goes to account rows and two fit.
  EXPECT_EQ(l.account_rows.size(), 1u);
  // 60 px: no QUIK row fits, so no caption either.
  const auto none = accounts_section_layout(dialogs::common::dialog_layout({0, 0, 700, base + 60}), s);
  EXPECT_TRUE(none.quik_rows.empty());
  EXPECT_EQ(none.caption.h, 0);
  EXPECT_EQ(none.account_rows.size(), 2u);
  // Just 10 px remain under the form, so the section is marked empty. A click there must give 15,
  // the same code as other spots without an active control, and not an account row.
  const dialogs::common::DialogLayout tiny = dialogs::common::dialog_layout({0, 0, 700, 36 + form + 10});
  EXPECT_TRUE(accounts_section_layout(tiny, s).empty);
  EXPECT_EQ(dialogs::connection_settings::connection_dialog_hit_test(tiny, 100, 36 + form + 5, s).kind, 15);
}

TEST(ConnectionSettingsLayout, ABinanceConnectionsAccountsAreNotHit) {
  settings::ConnectionSettings e =
      settings::default_connection_entry(ConnectionKind::Binance, settings::ConnectionMarket::Futures);
  e.id = 2;
  dialogs::connection_settings::ConnectionSettingsWindowState s =
      dialogs::connection_settings::connection_settings_state_new(0, e);
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 700, 600});
  const auto l = dialogs::connection_settings::accounts_section_layout(d, s);
  // The default Binance entry brings one account. The row is laid out, but it is not a click
  // target, and the add button has zero width. The assertion also guards the access to the first
  // row below.
  ASSERT_EQ(l.account_rows.size(), 1u);
  EXPECT_EQ(l.add_button.w, 0);
  const render::Rect r = l.account_rows[0].rect;
  EXPECT_EQ(dialogs::connection_settings::connection_dialog_hit_test(d, r.x + 5, r.y + 5, s).kind, 15);
  EXPECT_EQ(dialogs::connection_settings::connection_dialog_hit_test(d, d.confirm.x + 1, d.confirm.y + 1, s).kind, 10);
  // Arming deletion changes what the confirm button's place means, from 10 to 13, while the
  // account row stays inactive.
  s.delete_armed = true;
  EXPECT_EQ(dialogs::connection_settings::connection_dialog_hit_test(d, d.confirm.x + 1, d.confirm.y + 1, s).kind, 13);
  EXPECT_EQ(dialogs::connection_settings::connection_dialog_hit_test(d, r.x + 5, r.y + 5, s).kind, 15);
}

TEST(InstrumentPickerHit, RegionsAndTheSourceList) {
  model::InstrumentPickerState s;
  s.rows.rows.resize(3);
  // Three rows named S0 to S2 in one class. The upper-case fields are set by hand to the same
  // text, as the rows are built here without a loader.
  for (int i = 0; i < 3; ++i) {
    s.rows.rows[i].symbol = s.rows.rows[i].symbol_upper = "S" + std::to_string(i);
    s.rows.rows[i].class_ = s.rows.rows[i].class_upper = "TQBR";
  }
  s.rows.classes = {"TQBR"};
  s.rows.revision = 1;
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 600, 400});
  const auto l = dialogs::instrument_picker::instrument_picker_layout_of(d, s);
  using K = dialogs::instrument_picker::InstrumentPickerHit::Kind;
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.search.x + 1, l.search.y + 1, s).kind, K::Search);
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.source.x + 1, l.source.y + 1, s).kind, K::Account);
  // Rows are 22 px tall: offset 22 is the first pixel of row 1, and offset 66 is the first pixel
  // after the three rows.
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.list.x + 1, l.list.y + 22, s),
            (dialogs::instrument_picker::InstrumentPickerHit{K::Row, 1, {}}));
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.list.x + 1, l.list.y + 66, s).kind,
            K::Inside);  // below the last row
  const auto e = dialogs::instrument_picker::instrument_picker_column_edges(l.header);
  // A point exactly on an inner column edge belongs to the column on its right.
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, e[1], l.header.y + 1, s),
            (dialogs::instrument_picker::InstrumentPickerHit{K::Header, 1, {}}));
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, d.confirm.x + 1, d.confirm.y + 1, s).kind, K::Select);
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, 600, 10, s).kind, K::Outside);
  // An open list without source rows draws nothing and gives no Choice.
  s.source_list_open = true;
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.source.x + 1, l.source.y + l.source.h + 5, s).kind,
            K::Filter);
  // The same point now gives the first source instead of the filter under it: an open list with
  // rows takes the click before the controls it covers.
  s.sources.resize(2);
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit(d, l.source.x + 1, l.source.y + l.source.h + 5, s),
            (dialogs::instrument_picker::InstrumentPickerHit{K::Choice, 0, {}}));
  EXPECT_EQ(dialogs::instrument_picker::instrument_picker_hit_text({K::Row, 4, {}}), "Row(4)");
}

TEST(InstrumentPickerLayout, NoTabsStillMakeOneButton) {
  // Zero tabs still produce a button 150 px wide. The list keeps a 10 px margin at the sides and
  // the bottom: 10 + 480 = 490 of 500 and 124 + 266 = 390 of 400.
  auto p = dialogs::instrument_picker::instrument_picker_layout({0, 0, 500, 400}, 0);
  ASSERT_EQ(p.buttons.size(), 1u);
  EXPECT_EQ(p.buttons[0].w, 150);
  EXPECT_EQ(p.list, (render::Rect{10, 124, 480, 266}));
}

}  // namespace
}  // namespace korvid::ui::panels
