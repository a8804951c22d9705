/*
 * Checks the connection dialogs as plain functions over rectangles and state, with no window. A
 * panel rectangle becomes a dialog layout, a form layout is built on top of that, and the hit
 * functions turn a point plus the current mode into a code with a value. The later cases edit a
 * connection's accounts: typed keys, pastes and bound QUIK rows go through one window state, which
 * holds the selection, the focused field and the last error. Expected numbers are written out in
 * pixels, so a changed margin or row height shows up here.
 */
#include <gtest/gtest.h>

#include "korvid/util/utf8.h"

#include "korvid/ui/dialogs/connection_settings/state.h"
#include "korvid/ui/dialogs/connections/layout.h"

namespace korvid::ui::panels {
namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;
using C = dialogs::connections::ConnectionsHitCode;

// The footer is the lowest 36 px: 200 - 36 = 164. The confirm button is 90 by 24, 10 px from the
// right (300 - 10 - 90 = 200) and centred in the footer (164 + 6 = 170). The secondary button
// stands 8 px to its left: 200 - 8 - 90 = 102.
TEST(DialogLayout, FrameAndButtons) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 300, 200});
  EXPECT_EQ(d.footer, (render::Rect{0, 164, 300, 36}));
  EXPECT_EQ(d.confirm, (render::Rect{200, 170, 90, 24}));
  EXPECT_EQ(dialogs::common::dialog_secondary_button(d), (render::Rect{102, 170, 90, 24}));
  // A panel 20 px high cannot hold its own footer. Body and content are held at 1 px so that no
  // height goes negative, and the footer starts above the panel's top: 50 + 20 - 36 = 34.
  const dialogs::common::DialogLayout low = dialogs::common::dialog_layout({0, 50, 100, 20});
  EXPECT_EQ(low.body.h, 1);
  EXPECT_EQ(low.content.h, 1);
  EXPECT_LT(low.footer.y, 50);
}

// Fields a kind lacks get an empty rectangle, which no point hits, so the layout struct is the
// same for each kind.
TEST(ConnectionFormLayout, NarrowBinanceFormAndDemoButtons) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 207, 400});  // body 200 wide
  const dialogs::common::ConnectionFormLayout b = connection_form_layout(d, ConnectionKind::Binance);
  EXPECT_EQ(b.name_input.w, 60);  // E
  EXPECT_EQ(b.depth_buttons[0].w, 38);
  // The fifth button ends at 334, well past the 207-px panel: depth buttons keep their 38 px and
  // overrun a narrow form instead of shrinking to nothing.
  EXPECT_EQ(b.depth_buttons[4].x + b.depth_buttons[4].w, 128 + 206);
  EXPECT_EQ(b.check_button.x, 128 - 68);
  EXPECT_EQ(b.address_input, render::Rect{});
  EXPECT_EQ(b.status_line.y, 266);

  const dialogs::common::ConnectionFormLayout q = connection_form_layout(d, ConnectionKind::Quik);
  EXPECT_EQ(q.depth_buttons[0], render::Rect{});
  // This point must give no depth, as QUIK has no depth buttons.
  EXPECT_FALSE(dialogs::common::connection_form_depth_at(q, ConnectionKind::Quik, 130, 210));
  // With fewer rows than Binance the status line moves up, from 266 to 168, but has to stay below
  // the address note.
  EXPECT_EQ(q.status_line.y, 168);  // the line under the address is the warning's
  EXPECT_LE(q.address_note.y + q.address_note.h, q.status_line.y);

  const dialogs::common::ConnectionFormLayout m = connection_form_layout(d, ConnectionKind::Demo);
  EXPECT_EQ(m.balance_input.w, 48);
  // Ends at 188, still inside the 207-px panel.
  EXPECT_EQ(m.reset_button.x + m.reset_button.w, 128 + 60);
}

TEST(ConnectionsHit, ListCodes) {
  const dialogs::common::DialogLayout d =
      dialogs::common::dialog_layout({0, 0, 807, 300});  // T = 784, Hin = 248: eight rows
  // The 807-px panel has an 800-px body, less 8 px on each side. Columns are fractions of this
  // width, so the x values below are written as 8 plus a share of t.
  const float t = 784;
  // Ten px into the first band, which starts at y 32. Bands are 28 px high, so adding 28 * n
  // reaches the same spot in row n.
  const float row0 = 32 + 10;
  struct Case {
    float px, py;
    uint64_t count;
    dialogs::connections::ConnectionsHit want;
  };
  // Along a row, 0.57 still selects, then come autoconnect, settings, delete and connect. Buttons
  // win over the row they stand in. The panel's right edge, x 807, is already outside, while its
  // corner at 0,0 is inside but on no control.
  const Case cases[] = {
      {8 + 0.05f * t, row0, 3, {C::SelectRow, 0}},
      {8 + 0.62f * t, row0 + 28, 3, {C::ToggleAutoconnect, 1}},
      {8 + 0.70f * t, row0, 3, {C::OpenRowSettings, 0}},
      {8 + 0.57f * t, row0, 3, {C::SelectRow, 0}},
      {8 + 0.75f * t, row0, 3, {C::RequestDelete, 0}},
      {8 + 0.80f * t, row0, 3, {C::ToggleConnection, 0}},
      {8 + 0.05f * t, row0 + 28 * 3, 3, {C::Nothing}},        // past the list
      {8 + 0.05f * t, row0 + 28 * 8, 9, {C::Nothing}},        // the ninth row is not shown
      {20, 280, 3, {C::AddConnection}},
      {750, 280, 3, {C::CloseWindow}},
      {807, 10, 3, {C::Outside}},
      {0, 0, 3, {C::Nothing}},
  };
  // The trace names the point, since a failing row of the table would otherwise not be told apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    EXPECT_EQ(dialogs::connections::connections_hit(d, c.px, c.py, dialogs::connections::ConnectionsList{}, c.count),
              c.want);
  }
  // Scrolled by two rows, the first band hits the third stored row.
  EXPECT_EQ(dialogs::connections::connections_hit(d, 20, row0, dialogs::connections::ConnectionsList{}, 12, 2),
            (dialogs::connections::ConnectionsHit{C::SelectRow, 2}));

  // Six px below the eighth row of a 306-px panel are no row.
  const dialogs::common::DialogLayout d306 = dialogs::common::dialog_layout({0, 0, 807, 306});
  // The bands end at 32 + 28 * 8 = 256, and y 259 falls in the remainder, too low for a ninth row.
  // Twenty rows are stored, so it is the missing space and not the count that gives Nothing.
  EXPECT_EQ(dialogs::connections::connections_list_hit(d306, 20, 32 + 28 * 8 + 3, 20),
            (dialogs::connections::ConnectionsHit{C::Nothing}));
}

// One button rectangle means different things by mode: the same point on confirm cancels the kind
// picker, confirms a deletion, or saves the form. The second member of a hit depends on its code:
// a kind's index, a depth, or a field id.
TEST(ConnectionsHit, PickerConfirmAndForm) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({0, 0, 507, 400});
  EXPECT_EQ(dialogs::connections::connections_hit(d, d.confirm.x + 1, d.confirm.y + 1,
                                                  dialogs::connections::ConnectionsKindPicker{}, 0),
            (dialogs::connections::ConnectionsHit{C::CancelForm}));
  // Picker rows are 34 px high, so one px into the second gives index 1.
  EXPECT_EQ(dialogs::connections::connections_hit(d, 20, 32 + 34 + 1, dialogs::connections::ConnectionsKindPicker{}, 0),
            (dialogs::connections::ConnectionsHit{C::PickKind, 1}));
  EXPECT_EQ(dialogs::connections::connections_hit(d, d.confirm.x + 1, d.confirm.y + 1,
                                                  dialogs::connections::ConnectionsDeleteConfirm{4}, 0),
            (dialogs::connections::ConnectionsHit{C::ConfirmDelete}));
  // The secondary button spans from 98 to 8 px left of confirm's x, so 50 px left lands in it.
  EXPECT_EQ(dialogs::connections::connections_hit(d, d.confirm.x - 50, d.confirm.y + 1,
                                                  dialogs::connections::ConnectionsDeleteConfirm{4}, 0),
            (dialogs::connections::ConnectionsHit{C::CancelDelete}));

  dialogs::connections::ConnectionsFormMode f{
      model::connection_form_new(ConnectionKind::Binance, ConnectionMarket::Futures)};
  // Must be built for the same kind as the form f, or the points taken from it would miss the
  // form's controls.
  const dialogs::common::ConnectionFormLayout l = connection_form_layout(d, ConnectionKind::Binance);
  // The value is the depth itself, 100, not the button's index 2.
  EXPECT_EQ(dialogs::connections::connections_hit(d, l.depth_buttons[2].x + 1, l.depth_buttons[2].y + 1, f, 0),
            (dialogs::connections::ConnectionsHit{C::DepthPreset, 100}));
  // The whole row focuses its field, not only the input box.
  EXPECT_EQ(dialogs::connections::connections_hit(d, 20, l.secret_row.y + 1, f, 0),
            (dialogs::connections::ConnectionsHit{C::FocusField, model::kFieldSecret}));
  EXPECT_EQ(dialogs::connections::connections_hit(d, l.check_button.x + 1, l.check_button.y + 1, f, 0),
            (dialogs::connections::ConnectionsHit{C::CheckKeys}));
  EXPECT_EQ(dialogs::connections::connections_hit(d, l.autoconnect_box.x + 1, l.autoconnect_box.y + 1, f, 0),
            (dialogs::connections::ConnectionsHit{C::ToggleFormFlag}));
  EXPECT_EQ(dialogs::connections::connections_hit(d, d.confirm.x + 1, d.confirm.y + 1, f, 0),
            (dialogs::connections::ConnectionsHit{C::SaveForm}));
}

// Id 4 differs from the first argument the cases pass to connection_settings_state_new, so a
// mix-up of the two would show.
settings::ConnectionSettings quik_entry() {
  settings::ConnectionSettings e = settings::default_connection_entry(ConnectionKind::Quik, ConnectionMarket::Futures);
  e.id = 4;
  return e;
}

settings::Account account(uint64_t id, std::string name) {
  settings::Account a;
  a.id = id;
  a.name = std::move(name);
  return a;
}

// An empty description, the default, makes binding fall back to the code for the account's name.
dialogs::connection_settings::QuikTradeAccount trade(std::string firm, std::string code, std::string description = {},
                                                     std::vector<std::string> classes = {}) {
  return {std::move(firm), std::move(code), std::move(description), std::move(classes), 0};
}

// Typed one key at a time, as the key link hands them over (no control characters).
void type(dialogs::connection_settings::ConnectionSettingsWindowState& s, std::string_view text) {
  // The loop has no step of its own: decode moves pos past one whole character, so a two-byte
  // Cyrillic letter arrives as a single key.
  for (size_t pos = 0; pos < text.size();)
    if (auto c = utf8::decode(text, pos)) connection_settings_char_input(s, *c);
}

// One account is taken through its life: added, renamed, given a code, deleted. The text field and
// the account can differ: bad text stays out of the account and leaves an error, which the next
// accepted key clears.
TEST(ConnectionSettingsState, AccountEditing) {
  settings::ConnectionSettings e = quik_entry();
  e.accounts = {account(7, "A"), account(2, "B")};
  dialogs::connection_settings::ConnectionSettingsWindowState s =
      dialogs::connection_settings::connection_settings_state_new(3, e);
  EXPECT_EQ(s.connection_id, 4u);
  EXPECT_TRUE(s.accounts_editable);
  dialogs::connection_settings::account_add(s);
  // One above the highest id, 7, and not above the last one, 2, so an id in use is not given out
  // twice. The default name counts accounts instead: this is the third.
  EXPECT_EQ(s.accounts.back().id, 8u);
  EXPECT_EQ(s.accounts.back().name, "Счёт 3");
  EXPECT_EQ(s.selected_account, 2u);
  EXPECT_EQ(s.focused_account_field, 0);

  // Sixteen characters is the limit, so "y" is dropped. The text was set directly, and the key
  // press, though refused, still carries it into the account.
  s.account_name.text = std::string(16, 'x');
  type(s, "y");
  EXPECT_EQ(s.accounts.back().name, std::string(16, 'x'));
  while (!s.account_name.text.empty()) dialogs::connection_settings::connection_settings_backspace(s);
  // The field may be empty while typing, but the account may not: it keeps "x", the name before
  // the last erasure.
  EXPECT_EQ(s.account_error, "Имя счёта не может быть пустым");
  EXPECT_EQ(s.accounts.back().name, "x");  // the last name that was not empty
  type(s, "N");
  EXPECT_FALSE(s.account_error);
  EXPECT_EQ(s.accounts.back().name, "N");

  s.focused_account_field = 1;
  dialogs::connection_settings::connection_settings_paste(
      s, "L01\n+");  // a paste with a line break inside is refused whole
  // Nothing of the paste is kept, not even the good "L01" before the break.
  EXPECT_EQ(s.accounts.back().code, "");
  EXPECT_TRUE(s.account_error);
  connection_settings_paste(s, " L01 \n");  // white space around it is dropped
  EXPECT_EQ(s.accounts.back().code, "L01");
  type(s, "+|");  // the bar refused
  // Characters are judged one by one when typed, so the plus stays although the bar after it is
  // refused.
  EXPECT_EQ(s.accounts.back().code, "L01+");
  EXPECT_EQ(s.account_error, "код счёта содержит недопустимый символ");
  type(s, "7");
  EXPECT_EQ(s.accounts.back().code, "L01+7");
  EXPECT_FALSE(s.account_error);

  // The selected account was the last, at index 2, so the selection moves to 1, the new last. The
  // final account cannot be deleted, only reported.
  dialogs::connection_settings::account_delete_selected(s);
  EXPECT_EQ(s.selected_account, 1u);
  account_delete_selected(s);
  EXPECT_EQ(s.accounts.size(), 1u);
  account_delete_selected(s);
  EXPECT_EQ(s.account_error, "Последний счёт удалить нельзя");
}

// Binding copies firm, code and venues from a QUIK row into the selected account, either entirely
// or not at all.
TEST(ConnectionSettingsState, BindingQuikRows) {
  dialogs::connection_settings::ConnectionSettingsWindowState s =
      dialogs::connection_settings::connection_settings_state_new(0, quik_entry());
  const std::string currency = s.accounts[0].currency;
  dialogs::connection_settings::account_bind_quik_row(s, trade("MC01", "L01-0001", "", {"SPBFUT", "TQBR"}));
  // No description was given, so the code becomes the name.
  EXPECT_EQ(s.accounts[0].name, "L01-0001");
  EXPECT_EQ(s.accounts[0].firm, "MC01");
  // Class codes are translated to venue names, SPBFUT to ФОРТС and TQBR to МОЕХ, in the order
  // given. The currency is left alone.
  EXPECT_EQ(s.accounts[0].venues, (std::vector<std::string>{"ФОРТС", "МОЕХ"}));
  EXPECT_EQ(s.accounts[0].currency, currency);
  account_bind_quik_row(s, trade("F", "C", "Очень длинное описание счёта"));
  // Cut at 16 characters, not bytes: 5 + 1 + 7 + 1 + 2. A byte limit would end the Cyrillic text
  // at about half of that.
  EXPECT_EQ(s.accounts[0].name, "Очень длинное оп");

  // The whole account is compared, so a refused row that had changed only one field would be
  // noticed.
  const settings::Account before = s.accounts[0];
  account_bind_quik_row(s, trade("F|X", "C"));
  EXPECT_EQ(s.accounts[0], before);
  EXPECT_EQ(s.account_error, "код счёта содержит недопустимый символ");
  account_bind_quik_row(s, trade("F", "C\x01"));
  EXPECT_EQ(s.accounts[0], before);

  // With one account, index 9 selects nothing: no account changes, yet the field focus and the
  // error left by the refused row are both cleared.
  s.selected_account = 9;
  s.focused_account_field = 1;
  account_bind_quik_row(s, trade("Z", "Z"));
  EXPECT_EQ(s.accounts[0], before);
  EXPECT_EQ(s.focused_account_field, dialogs::connection_settings::kNoAccountField);
  EXPECT_FALSE(s.account_error);
}

// Without editable accounts, keys go to the connection form, and adding an account does nothing.
TEST(ConnectionSettingsState, OtherKindsTypeIntoTheForm) {
  settings::ConnectionSettings e = settings::default_connection_entry(ConnectionKind::Binance, ConnectionMarket::Futures);
  e.id = 2;
  dialogs::connection_settings::ConnectionSettingsWindowState s =
      dialogs::connection_settings::connection_settings_state_new(1, e);
  EXPECT_FALSE(s.accounts_editable);
  dialogs::connection_settings::account_add(s);
  EXPECT_EQ(s.accounts.size(), 1u);
  // A leftover account focus, which the next key has to drop and not type into.
  s.focused_account_field = 0;
  s.form.focused = model::kFieldName;
  type(s, "!");
  EXPECT_EQ(s.focused_account_field, dialogs::connection_settings::kNoAccountField);
  EXPECT_EQ(s.form.field(model::kFieldName).text, "Binance фьючерсы!");
  // Erasing takes the same route as typing and removes the form's last character.
  dialogs::connection_settings::connection_settings_backspace(s);
  EXPECT_EQ(s.form.field(model::kFieldName).text, "Binance фьючерсы");
}

}  // namespace
}  // namespace korvid::ui::panels
