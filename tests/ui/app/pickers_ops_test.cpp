// The instrument and account pickers in the App: opening from a panel, retargeting the open
// picker, applying the choice to the panel (then re-subscribing) and closing.
#include "korvid/ui/dialogs/instrument_picker/room.h"
#include "korvid/ui/dialogs/account_picker/room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixture.h"
#include "korvid/adapters/control.h"
#include "korvid/trading/trading_state.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/app/a11y_dialogs.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using korvid::testing::LogCapture;
using namespace std::chrono_literals;
using model::PanelKind;
using dialogs::common::DrawTarget;
using dialogs::instrument_picker::instrument_picker_render;

// The connections stand in a fixed order, since `active` is a position in `items` and not an id: 0
// picks the QUIK entry, whose id is 1. Tests that delete accounts or compare an AccountRef rely on
// both the order and the ids.
settings::Settings two_connections() {
  settings::Settings s = settings::settings_default();
  auto q = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  q.id = 1;
  q.name = "QUIK";
  // An AccountRef names the connection id and then the account id, so {1, 1} is "Основной" and {1,
  // 2} is "Второй" in the tests below.
  q.accounts = {settings::Account{1, "Основной", "L01", "RUB", "F", {"МОЕХ"}},
                settings::Account{2, "Второй", "", "RUB", "", {}}};
  // No accounts are filled in here, yet the account picker is expected to list a row for this
  // connection: two QUIK rows and this one make three.
  auto b = settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
  b.id = 2;
  s.connection.items = {q, b};
  s.connection.active = 0;
  return s;
}

// Fills the shared instrument table directly, in place of an adapter's answer. The catalog, the
// class names and the per-class symbol lists are kept in step. Symbols are not checked for
// repeats, so adding the same one twice would list it twice.
void add_rows(App& app, std::vector<std::pair<std::string, std::string>> symbol_class) {
  auto t = app.handles.instrument_rows->write();
  for (auto& [sym, cls] : symbol_class) {
    core::CatalogEntry e;
    e.symbol = sym;
    e.class_code = cls;
    t->catalog.push_back(e);
    // A class is registered at its first symbol only. SBER/TQBR, GAZP/TQBR and SiH6/SPBFUT give
    // two classes, with the lists {SBER, GAZP} and {SiH6}.
    if (std::find(t->classes.begin(), t->classes.end(), cls) == t->classes.end()) {
      t->classes.push_back(cls);
      t->class_lists.push_back({cls, core::MarketSource::Quik, {}});
    }
    // Runs after the registration above, so the first symbol of a new class finds its list already
    // there.
    for (auto& l : t->class_lists)
      if (l.class_code == cls) l.symbols.push_back(sym);
  }
  // Goes up once per call, however many rows were added. An open picker's tick takes in new rows
  // on a change of this number, so without it the additions would stay unseen.
  ++t->rows_revision;
}

// Must differ from 100, the OS id the fixture gives the main window. Tests that open a further
// picker use the ids just above this one.
constexpr uint64_t kPickerOs = 700;
// Clicks, drawing and the layouts the tests compute themselves must use the same rectangle, or the
// expected positions would not meet the drawn ones.
const render::Rect kPickerPanel{0, 28, 600, 300};

// One window with a Dom panel on SBER and a clock. The clock has no instrument, so it serves as
// the panel both pickers must refuse.
struct Pickers : Fixture {
  Pickers()
      : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "SBER"), panel(2, PanelKind::Clock)})}),
                two_connections()) {
    // Ties OS window 100 to workspace window 1; the header button tests pass 100 to say where the
    // press happened.
    window_registry_insert(app->windows, 100, 1, render::OsWindow{});
  }
  // Opening a picker appends a workspace window, and this registers an OS window for it so that
  // keys and clicks sent with that id reach it. Call it right after the opening: it takes
  // whichever window is last.
  void link_last(uint64_t os = kPickerOs) {
    const uint64_t wid = app->handles.workspace->read()->windows.back().id;
    window_registry_insert(app->windows, os, wid, render::OsWindow{});
  }
  // Returns a copy, so call it again after each action to see the new state. `at` throws if panel
  // 1 is gone.
  model::PanelState dom() { return app->handles.workspace->read()->windows[0].panels.at(1); }
  // Counts over all windows. For a picker's kind, 1 after a second opening shows that the window
  // was reused, and 0 shows that closing took the panel out of the workspace.
  size_t panels_of(PanelKind k) {
    size_t n = 0;
    for (const auto& w : app->handles.workspace->read()->windows)
      for (const auto& [id, p] : w.panels) n += p.kind == k;
    return n;
  }
};

// Enter and Escape have values of their own, while an arrow key comes as NamedKey::Other with its
// name in `code`.
KeyEvent named(NamedKey k, std::string_view code = {}) {
  KeyEvent e;
  e.named = k;
  e.code = code;
  return e;
}

TEST(AccountPicker, TheHeaderButtonOpensItWithEveryAccountAndTheCurrentSelected) {
  Pickers f;
  LogCapture logs;
  panel_header_button_action(*f.app, *f.app, f.app->notes_room, f.app->panel_ops, 100, 2, {},
                             HeaderAction::AccountPicker);  // a clock: no instrument
  EXPECT_TRUE(logs.contains("account picker: panel 2 has no instrument"));
  EXPECT_FALSE(f.app->account_picker_room.state);

  panel_header_button_action(*f.app, *f.app, f.app->notes_room, f.app->panel_ops, 100, 1, {},
                             HeaderAction::AccountPicker);
  ASSERT_TRUE(f.app->account_picker_room.state);
  const auto& s = *f.app->account_picker_room.state;
  // Two QUIK accounts and one of the other connection: the list is not limited to the active
  // connection.
  ASSERT_EQ(s.rows.size(), 3u);
  // The detail joins the account's code and exchange when it has them and leaves the currency out.
  // The second account has neither, so its currency stands in.
  EXPECT_EQ(s.rows[0].detail, "L01 · МОЕХ");
  EXPECT_EQ(s.rows[1].detail, "RUB");
  EXPECT_EQ(s.selection, 0u);  // the active connection's first account
  EXPECT_EQ(s.target_panel, 1u);
  EXPECT_EQ(f.app->handles.workspace->read()->windows.back().name, "Выбор счёта");
  EXPECT_TRUE(logs.contains("account picker: window opened for panel 1 (#1:1, 3 rows)"));
}

TEST(AccountPicker, KeysAndOkWriteTheAccountAndClose) {
  Pickers f;
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 1);
  f.link_last();
  LogCapture logs;
  // From the preselected row 0 the arrow moves to row 1, which is account {1, 2}; Enter then
  // applies it.
  ASSERT_TRUE(dialogs::account_picker::account_picker_key_input(*f.app, f.app->account_picker_room, named(NamedKey::Other, "ArrowDown"), kPickerOs));
  EXPECT_EQ(f.app->account_picker_room.state->selection, 1u);
  ASSERT_TRUE(dialogs::account_picker::account_picker_key_input(*f.app, f.app->account_picker_room, named(NamedKey::Enter), kPickerOs));
  // The panel starts with no account, and an empty optional never equals a value, so this also
  // proves that one was written.
  EXPECT_EQ(f.dom().account, (settings::AccountRef{1, 2}));
  EXPECT_TRUE(logs.contains("account picker: panel 1 account -> Второй"));
  // A finished close leaves three traces: the room has no state, the workspace has no picker
  // panel, and the OS window is named as the one to close.
  EXPECT_FALSE(f.app->account_picker_room.state);
  EXPECT_EQ(f.panels_of(PanelKind::AccountPicker), 0u);
  EXPECT_EQ(f.app->closed_window, kPickerOs);
}

// An account of another connection moves the panel's feed: the choice re-subscribes.
TEST(AccountPicker, AnAccountOfAnotherConnectionResubscribesThePanel) {
  Pickers f;
  // The panel is first subscribed through the active connection and those commands are dropped, so
  // a Subscribe found further down can only come from the choice.
  sync_subscriptions(*f.app, *f.app);
  (void)f.sent();
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 1);
  f.link_last();
  // A reference into the picker's state, which is destroyed when an applied choice closes the
  // picker. Neither `rows` nor the iterator into it may be used after that call.
  const auto& rows = f.app->account_picker_room.state->rows;
  const auto binance = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.connection_id == 2; });
  ASSERT_NE(binance, rows.end());
  // The selection is an index into the rows. The two QUIK accounts come first, so here it is 2.
  f.app->account_picker_room.state->selection = static_cast<uint64_t>(binance - rows.begin());
  dialogs::account_picker::account_picker_apply_choice(*f.app, f.app->account_picker_room);
  EXPECT_EQ(f.dom().account->connection, 2u);
  const auto out = f.sent();
  // Looks for the subscription anywhere among the commands, since the move may send others around
  // it. get_if gives null for other command types, hence the check before the symbol is read.
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const adapters::AdapterCommandMessage& m) {
    const auto* sub = std::get_if<adapters::Subscribe>(&m.command);
    return sub && sub->symbol == "SBER";
  }));
}

TEST(AccountPicker, ADeletedAccountIsNotAppliedAndNothingSelectedKeepsItOpen) {
  Pickers f;
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 1);
  f.link_last();
  f.app->account_picker_room.state->selection = 1;
  // Removes account {1, 2} from the settings while the picker still shows its row. The choice must
  // therefore be checked against the settings when it is applied, not when the list is built.
  f.app->handles.settings->write()->connection.items[0].accounts.pop_back();
  LogCapture logs;
  // The point is 60 px in from the right edge and 20 px up from the bottom, (540, 308) for this
  // rectangle, and falls on the confirming button. The click counts as handled even though the
  // choice is refused.
  ASSERT_TRUE(dialogs::account_picker::account_picker_click(*f.app, f.app->account_picker_room, kPickerOs, kPickerPanel, kPickerPanel.x + kPickerPanel.w - 60, kPickerPanel.y + kPickerPanel.h - 20));
  EXPECT_TRUE(logs.contains("account picker: account AccountRef { connection: 1, account: 2 } is no longer in the settings"));
  EXPECT_TRUE(f.app->account_picker_room.state);
  f.app->account_picker_room.state->selection.reset();
  dialogs::account_picker::account_picker_apply_choice(*f.app, f.app->account_picker_room);
  EXPECT_TRUE(logs.contains("account picker: nothing selected"));
  EXPECT_TRUE(f.app->account_picker_room.state);
  // Neither refusal may leave a trace on the panel: it still has no account.
  EXPECT_FALSE(f.dom().account);
}

TEST(AccountPicker, ASecondPanelRetargetsTheOpenPicker) {
  Pickers f;
  {
    // The inner block ends the write access before the picker is opened, because opening it reads
    // and changes the same workspace.
    auto ws = f.app->handles.workspace->write();
    auto tape = model::PanelState::make(3, PanelKind::Tape, "GAZP");
    // The tape has an account of its own, so retargeting must move the selection as well: row 0
    // for panel 1, row 1 for this panel.
    tape.account = settings::AccountRef{1, 2};
    model::panel_map_insert(ws->windows[0].panels, ws->windows[0].panel_id_hint, tape);
  }
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 1);
  f.link_last();
  // No second link_last follows, as the picker keeps the window it already has.
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 3);
  EXPECT_EQ(f.panels_of(PanelKind::AccountPicker), 1u);
  EXPECT_EQ(f.app->account_picker_room.state->target_panel, 3u);
  EXPECT_EQ(f.app->account_picker_room.state->selection, 1u);
}

TEST(InstrumentPicker, OpenForAPanelPreselectsItsSymbolAndAppliesAChoice) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}, {"GAZP", "TQBR"}, {"SiH6", "SPBFUT"}});
  LogCapture logs;
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 2);
  EXPECT_TRUE(logs.contains("instrument picker: panel 2 takes no instrument"));
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  ASSERT_TRUE(f.app->instrument_picker_room.state);
  // This picker holds its selection as a symbol, not as a row index like the account picker, so it
  // does not depend on where filtering or sorting puts the row.
  EXPECT_EQ(f.app->instrument_picker_room.state->selected, "SBER");
  // Nothing was taken from the queue before, so the first entry is the first command the opening
  // sent: a request for fresh instrument rows.
  auto sent = f.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(std::holds_alternative<adapters::BridgeRefreshInstrumentRows>(sent[0].command));
  EXPECT_EQ(f.app->handles.workspace->read()->windows.back().name, "Выбор инструмента");

  // Typed text goes to the search field without a click into it, and lower case "gaz" finds GAZP.
  // SBER, selected until now, drops out of the list, so the arrow lands on GAZP.
  KeyEvent typed;
  typed.typed = "gaz";
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, f.app->instrument_picker_room, typed, kPickerOs));
  EXPECT_EQ(f.app->instrument_picker_room.state->search.text, "gaz");
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, f.app->instrument_picker_room, named(NamedKey::Other, "ArrowDown"), kPickerOs));
  EXPECT_EQ(f.app->instrument_picker_room.state->selected, "GAZP");
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, f.app->instrument_picker_room, named(NamedKey::Enter), kPickerOs));
  EXPECT_EQ(f.dom().symbol, "GAZP");
  EXPECT_FALSE(f.app->instrument_picker_room.state);
  // The old side may read Session(1) or Any, and both are accepted. The new side must be
  // Session(1) either way.
  EXPECT_TRUE(logs.contains("instrument picker: panel 1 SBER -> GAZP (Session(1) -> Session(1))") ||
              logs.contains("instrument picker: panel 1 SBER -> GAZP (Any -> Session(1))"));
}

// The class column names the market kind, not the exchange's class code.
TEST(InstrumentPickerDrawing, TheClassColumnShowsTheKindOfEachRow) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}, {"SiH6", "SPBFUT"}, {"USD000UTSTOM", "CETS"}});
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  ASSERT_TRUE(f.app->instrument_picker_room.state);
  const render::UiMetrics m = ui_metrics_from_theme(settings::settings_default().theme);
  // The measuring context also collects the text the renderer queues, so the tests read the drawn
  // strings back from `measure->queues`.
  auto measure = render::text_measure_context_new();
  render::DrawList main, overlay;
  instrument_picker_render(*f.app->instrument_picker_room.state, render::Rect{0, 28, 1000, 300},
                           DrawTarget{m, -1, -1, main, *measure, 0, &overlay});
  std::vector<std::string> shown;
  for (const auto& r : measure->queues.main) shown.push_back(r.text);
  // Compares whole runs, so a label cut short or joined to other text would not count as shown.
  auto has = [&](std::string_view t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); };
  for (std::string_view t : {"Акция", "Фьючерс"}) EXPECT_TRUE(has(t)) << t;
  for (std::string_view t : {"TQBR", "SPBFUT"}) EXPECT_FALSE(has(t)) << t;
}

// A number wider than its column ends in "…", 6 px into the cell: clipped at the cell's edge it
// would read as a shorter number. One that fits stands whole, 6 px from the cell's right edge.
TEST(InstrumentPickerDrawing, ANumberWiderThanItsColumnEndsInAnEllipsis) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}, {"GAZP", "TQBR"}});
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  // Refers to the live state, so the volumes set below go into the picker's own rows and not into
  // the shared catalog.
  auto& s = *f.app->instrument_picker_room.state;
  ASSERT_EQ(s.rows.rows.size(), 2u);
  // The texts the two volumes must produce: 11644349876.0 is written with its thousands set apart
  // by spaces and no decimals, 12.0 as plain "12".
  const std::string wide = "11 644 349 876", narrow = "12";
  for (auto& row : s.rows.rows) row.volume = row.symbol == "SBER" ? 11644349876.0 : 12.0;
  const render::UiMetrics m = ui_metrics_from_theme(settings::settings_default().theme);
  auto measure = render::text_measure_context_new();
  render::DrawList main, overlay;
  const render::Rect panel{0, 28, 420, 300};
  instrument_picker_render(s, panel, DrawTarget{m, -1, -1, main, *measure, 0, &overlay});
  // Built from the same rectangle and state as the drawing above, so its edges are those of the
  // drawn cells; e[4] and e[5] bound the volume column.
  const auto l = dialogs::instrument_picker::instrument_picker_layout_of(dialogs::common::dialog_layout(panel), s);
  const auto e = dialogs::instrument_picker::instrument_picker_column_edges(l.header);
  const float width = render::text_width_cached(*measure, wide, m.font_size_normal);
  // Checks the premise: 12 is the 6 px margin on both sides. If a font or layout change let the
  // whole number fit, the test stops here and does not pass without having tested a cut.
  ASSERT_GT(width, e[5] - e[4] - 12) << "the column is wide enough for the whole number: no case";
  std::vector<std::string> volumes;
  for (const auto& r : measure->queues.main) {
    // Column cells are told apart by the left edge of their clip, matched exactly. The y test
    // drops the column's title, which lies above the list.
    if (!r.clip || r.clip->x0 != e[4] || r.y < l.list.y) continue;  // the volume column's cells
    volumes.push_back(r.text);
    EXPECT_FLOAT_EQ(r.clip->x1, e[5]) << r.text;
    // Measures the text as drawn, so for a shortened number the "…" is included and must fit
    // between the margins too. The 0.01 below absorbs rounding.
    const float w = render::text_width_cached(*measure, r.text, m.font_size_normal);
    EXPECT_LE(w, e[5] - e[4] - 12 + 0.01f) << "drawn past the cell's room: " << r.text;
    if (r.text == narrow) {
      // Right-aligned: with a cell ending at 400 and a text 14 px wide, the run would start at
      // 380.
      EXPECT_FLOAT_EQ(r.x, e[5] - 6 - w);
    } else {
      EXPECT_TRUE(r.text.ends_with("…")) << r.text;
      // rfind from position 0 is a starts-with test. The "…" takes several bytes, so its own size
      // is cut off and not one character: "11 644…" leaves "11 644", which must begin the full
      // number.
      EXPECT_EQ(wide.rfind(r.text.substr(0, r.text.size() - std::string("…").size()), 0), 0u) << r.text;
      EXPECT_FLOAT_EQ(r.x, e[4] + 6) << r.text;
    }
  }
  // The loop skips what it does not recognise and would pass on nothing at all. Two cells, exactly
  // one of them "12", prove that both branches ran.
  EXPECT_EQ(volumes.size(), 2u) << "both volumes drawn";
  EXPECT_EQ(std::count(volumes.begin(), volumes.end(), narrow), 1);
}

TEST(InstrumentPicker, CreateModeRetargetsTheOpenPickerAndRefreshesOnTheRowsRevision) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}});
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  // Set before the retarget, to show that a search in progress survives the change of target.
  f.app->instrument_picker_room.state->search.text = "sb";
  dialogs::instrument_picker::instrument_picker_open_create(*f.app, f.app->instrument_picker_room, PanelKind::Chart);
  EXPECT_EQ(f.panels_of(PanelKind::InstrumentPicker), 1u);
  EXPECT_EQ(f.app->instrument_picker_room.state->target.kind, model::InstrumentPickerTarget::Kind::New);
  EXPECT_EQ(f.app->instrument_picker_room.state->search.text, "sb");  // carried over
  EXPECT_EQ(f.app->handles.workspace->read()->windows.back().name, "Выбор: Chart");

  // The opening already took in the current revision, so a tick with no change reports nothing to
  // do.
  EXPECT_FALSE(dialogs::instrument_picker::instrument_picker_tick(*f.app, f.app->instrument_picker_room));
  add_rows(*f.app, {{"SBERP", "TQBR"}});
  EXPECT_TRUE(dialogs::instrument_picker::instrument_picker_tick(*f.app, f.app->instrument_picker_room));
  // Both rows stay under the carried-over search, as "sb" matches SBER and SBERP alike.
  EXPECT_EQ(f.app->instrument_picker_room.state->rows.rows.size(), 2u);
}

// In demo mode the active connection's source, which a picker starts with, only lists the
// instruments: the new panel, or the panel given another instrument, keeps the account it has (a
// new one none, so it trades on the demo account); a source picked in the list, or the account of
// the panel the trader works in, is an account the trader chose.
TEST(InstrumentPicker, InDemoModeOnlyAPickedSourceGivesThePanelItsAccount) {
  settings::Settings s = two_connections();
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = 3;
  demo.demo_on = true;
  // Appended after the other two, so position 0 stays active: the instruments still come from QUIK
  // while demo mode is on.
  s.connection.items.push_back(demo);
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "SBER")})}), s);
  window_registry_insert(f.app->windows, 100, 1, render::OsWindow{});
  add_rows(*f.app, {{"SBER", "TQBR"}, {"GAZP", "TQBR"}});
  auto& room = f.app->instrument_picker_room;
  // Returns a copy of the first panel in the last window. Call it only once the picker has closed,
  // because an open picker's window is itself the last.
  auto last_panel = [&] {
    auto w = f.app->handles.workspace->read();
    return w->windows.back().panels.begin()->second;
  };
  // An account and symbol that resolve to no context count as not demo.
  auto trades_on_demo = [&](const model::PanelState& p) {
    auto ctx = korvid::trading::trading_resolve_context(*f.app->trading_ui.state, p.account, p.symbol);
    return ctx && ctx->demo;
  };
  // Drives one opened picker to its end: links its window, picks the second source if asked,
  // searches and confirms. A failed ASSERT leaves only this lambda, so the test body would still
  // go on.
  auto pick_and_enter = [&](bool pick_second_source) {
    const uint64_t wid = f.app->handles.workspace->read()->windows.back().id;
    // Every opening makes a new workspace window, so the same OS id is tied again to the newest
    // one.
    window_registry_insert(f.app->windows, kPickerOs, wid, render::OsWindow{});
    ASSERT_TRUE(room.state);
    if (pick_second_source) {
      // The list is opened through its flag, then the row positions are computed from that state.
      // The click falls 8 px inside the corner of row 1, which is account {1, 2}, and needs the
      // list to be open already.
      room.state->source_list_open = true;
      const auto d = dialogs::common::dialog_layout(kPickerPanel);
      const auto rows = dialogs::instrument_picker::instrument_picker_source_list_rows(
          dialogs::instrument_picker::instrument_picker_layout_of(d, *room.state), room.state->sources.size());
      ASSERT_GE(rows.size(), 2u);
      ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_click(*f.app, room, kPickerOs, kPickerPanel,
                                                                      rows[1].x + 8, rows[1].y + 8));
      ASSERT_EQ(room.state->source, (settings::AccountRef{1, 2}));
    }
    KeyEvent typed;
    typed.typed = "sber";
    ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, room, typed, kPickerOs));
    ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, room, named(NamedKey::Enter), kPickerOs));
    ASSERT_FALSE(room.state);
  };
  dialogs::instrument_picker::instrument_picker_open_create(*f.app, room, PanelKind::Trading);
  ASSERT_EQ(room.state->source, (settings::AccountRef{1, 1}));  // the instruments of the active connection
  // No source is touched, so {1, 1} serves only to list instruments and must not end up on the new
  // panel.
  pick_and_enter(false);
  EXPECT_EQ(last_panel().kind, PanelKind::Trading);
  EXPECT_FALSE(last_panel().account);
  EXPECT_TRUE(trades_on_demo(last_panel()));

  dialogs::instrument_picker::instrument_picker_open_create(*f.app, room, PanelKind::Chart);
  // The same route with one click more, on a source, and that alone gives the panel an account and
  // takes it off the demo one.
  pick_and_enter(true);
  EXPECT_EQ(last_panel().account, (settings::AccountRef{1, 2}));
  EXPECT_FALSE(trades_on_demo(last_panel()));

  // A panel with no account given another instrument keeps none.
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, room, 1);
  const uint64_t wid = f.app->handles.workspace->read()->windows.back().id;
  window_registry_insert(f.app->windows, kPickerOs, wid, render::OsWindow{});
  KeyEvent typed;
  // No arrow key is sent: filtering down to GAZP is enough for Enter to take it in place of the
  // panel's SBER.
  typed.typed = "gaz";
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, room, typed, kPickerOs));
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, room, named(NamedKey::Enter), kPickerOs));
  const model::PanelState dom = f.app->handles.workspace->read()->windows[0].panels.at(1);
  EXPECT_EQ(dom.symbol, "GAZP");
  EXPECT_FALSE(dom.account);
  EXPECT_TRUE(trades_on_demo(dom));

  // The panel worked in has an account chosen for it: a new panel takes that one.
  f.ws_mut().windows[0].panels.at(1).account = settings::AccountRef{1, 2};
  // Same steps as the first case, which left the new panel without an account. No source is picked
  // here either, so {1, 2} comes from the panel worked in.
  dialogs::instrument_picker::instrument_picker_open_create(*f.app, room, PanelKind::Trading);
  pick_and_enter(false);
  EXPECT_EQ(last_panel().account, (settings::AccountRef{1, 2}));
}

TEST(InstrumentPicker, EscapeClosesTheSourceListFirstAndIsGuarded) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}});
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  f.app->instrument_picker_room.state->source_list_open = true;
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, f.app->instrument_picker_room, named(NamedKey::Escape), kPickerOs));
  EXPECT_TRUE(f.app->instrument_picker_room.state);
  EXPECT_FALSE(f.app->instrument_picker_room.state->source_list_open);
  // The clock has not moved since the first Escape. That one closed only the list, so it does not
  // hold back the second in the same picker.
  ASSERT_TRUE(dialogs::instrument_picker::instrument_picker_key_input(*f.app, f.app->instrument_picker_room, named(NamedKey::Escape), kPickerOs));
  EXPECT_FALSE(f.app->instrument_picker_room.state);
  // Another dialog's Escape within 400 ms is swallowed.
  dialogs::account_picker::account_picker_open_for_panel(*f.app, f.app->account_picker_room, 1);
  f.link_last(kPickerOs + 1);
  f.clock.advance(100ms);
  // 100 ms is inside the 400 ms window. The key is reported as handled, so nothing else acts on
  // it, but the account picker stays open.
  ASSERT_TRUE(dialogs::account_picker::account_picker_key_input(*f.app, f.app->account_picker_room, named(NamedKey::Escape), kPickerOs + 1));
  EXPECT_TRUE(f.app->account_picker_room.state);
}

// What a screen reader finds in the picker windows: footer buttons, filter tabs and one row per
// visible instrument or account, under the picker's own texts.
std::vector<std::string> dialog_tree_names(App& app) {
  uint64_t wid = 0;
  for (const auto& w : app.handles.workspace->read()->windows) wid = w.id;  // the picker opened last
  FrameInput in;
  in.width = 900;
  in.height = 600;
  in.os_id = kPickerOs;
  std::vector<std::string> out;
  // With no tree for the window the list stays empty, and the expectations on names then fail
  // without a crash.
  if (auto t = a11y_dialog_window_tree(app, app, app.trading_ui, wid, in))
    for (const auto& [id, n] : t->nodes) out.push_back(n.label);
  return out;
}

TEST(PickerAccessibility, InstrumentAndAccountRowsAreNamedByTheirTexts) {
  Pickers f;
  add_rows(*f.app, {{"SBER", "TQBR"}, {"GAZP", "TQBR"}});
  // Catalog order is insertion order, so entry 0 is SBER. The name is set before the opening
  // because the revision is not raised here, and an open picker would not notice the change.
  f.app->handles.instrument_rows->write()->catalog[0].display_name = "Сбербанк";
  dialogs::instrument_picker::instrument_picker_open_for_panel(*f.app, f.app->instrument_picker_room, 1);
  f.link_last();
  auto names = dialog_tree_names(*f.app);
  // Holds `names` by reference, so the same lambda searches the new tree each time `names` is
  // filled again.
  auto has = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  for (std::string_view n : {"KORVID — Выбор инструмента", "Выбрать", "Отмена", "Фильтр: Все", "SBER · Сбербанк", "GAZP · "})
    EXPECT_TRUE(has(n)) << n;
  EXPECT_FALSE(has("Создать"));
  // Without this close, the next opening would retarget the picker already open and would not make
  // a new window.
  dialogs::instrument_picker::instrument_picker_close(*f.app, f.app->instrument_picker_room, f.app->instrument_picker_room.panel);

  // For a new panel the button reads "Создать", in the tree as on the screen.
  dialogs::instrument_picker::instrument_picker_open_create(*f.app, f.app->instrument_picker_room, model::PanelKind::Dom);
  f.link_last(kPickerOs + 2);
  names = dialog_tree_names(*f.app);
  EXPECT_TRUE(has("Создать"));
  EXPECT_FALSE(has("Выбрать"));
  dialogs::instrument_picker::instrument_picker_close(*f.app, f.app->instrument_picker_room, f.app->instrument_picker_room.panel);

  panel_header_button_action(*f.app, *f.app, f.app->notes_room, f.app->panel_ops, 100, 1, {},
                             HeaderAction::AccountPicker);
  f.link_last(kPickerOs + 1);
  names = dialog_tree_names(*f.app);
  // An account row reads as connection, account and detail, with the same fallback as in the
  // picker itself: "L01 · МОЕХ" for the first, "RUB" for the second.
  for (std::string_view n : {"KORVID — Выбор счёта", "ОК", "Отмена", "QUIK → Основной · L01 · МОЕХ", "QUIK → Второй · RUB"})
    EXPECT_TRUE(has(n)) << n;
}


// The picker's marks: the source field's chevron (up while the list is open), the sort
// column's chevron (up when ascending), and the source list on the overlay with its shadows,
// the current row's bar and the connection label only where it keeps its 6-px gap.
TEST(InstrumentPickerDrawing, ChevronsAndTheSourceListOnTheOverlay) {
  // The state is filled by hand, with no App behind it: the drawing depends only on the state, the
  // rectangle and the draw target.
  model::InstrumentPickerState s;
  const settings::AccountRef a{1, 1}, b{1, 2};
  s.sources = {{"QUIK", "Основной", "QUIK · 127.0.0.1:9001", {"TQBR"}, a},
               {"QUIK", std::string(60, 'x'), "QUIK · 127.0.0.1:9001", {"TQBR"}, b}};
  s.source = a;
  // Puts the sort mark in the price column, whose right edge is edges[3] below.
  s.sort_column = model::PickerColumn::Price;
  const render::UiMetrics m = ui_metrics_from_theme(settings::settings_default().theme);
  auto measure = render::text_measure_context_new();
  struct Drawn {
    render::DrawList main, overlay;
    std::vector<render::TextRun> main_runs, overlay_runs;
  };
  auto draw = [&](bool open, bool ascending) {
    s.source_list_open = open;
    s.ascending = ascending;
    Drawn d;
    // The context is shared by all the draws. Without this reset the runs of earlier draws would
    // pile up and spoil the count of connection labels at the end.
    measure->queues = {};
    instrument_picker_render(s, kPickerPanel, DrawTarget{m, -1, -1, d.main, *measure, 0, &d.overlay});
    d.main_runs = measure->queues.main;
    d.overlay_runs = measure->queues.overlay;
    return d;
  };
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout(kPickerPanel);
  const dialogs::instrument_picker::InstrumentPickerLayout l =
      dialogs::instrument_picker::instrument_picker_layout_of(dl, s);
  // The chevron's side follows the small font but never falls below 9 px: a size of 8 gives 9, a
  // size of 11 gives 11. It stands 6 px from the field's right edge, centred in its height.
  const float side = std::max(m.font_size_small, 9.0f);
  const render::Rect chevron{l.source.x + l.source.w - side - 6, l.source.y + (l.source.h - side) / 2, side, side};
  const auto edges = dialogs::instrument_picker::instrument_picker_column_edges(l.header);
  // A 10 px square that starts 12 px before the column's edge and so ends 2 px short of it,
  // centred in the header's height.
  const render::Rect mark{edges[3] - 12, l.header.y + (l.header.h - 10) / 2, 10, 10};
  // Whether `list` holds, in a row, the instances one icon routine pushes.
  auto holds = [](const render::DrawList& list, void (*icon)(render::DrawList&, const render::Rect&, render::PackedRgba),
                  const render::Rect& r, render::PackedRgba c) {
    // The icon is drawn alone into a scratch list with the same rectangle and colour, and that
    // sequence is then looked for in the real one. The test so needs no knowledge of the icon's
    // shape.
    render::DrawList want;
    icon(want, r, c);
    // std::search finds an empty sequence anywhere, so an icon that pushed nothing would otherwise
    // count as present.
    if (want.rects.empty()) return false;
    // Compares the raw bytes, so position, size and colour must be identical, with no tolerance
    // for rounding.
    auto same = [](const render::RectInstance& x, const render::RectInstance& y) {
      return std::memcmp(&x, &y, sizeof x) == 0;
    };
    return std::search(list.rects.begin(), list.rects.end(), want.rects.begin(), want.rects.end(), same) !=
           list.rects.end();
  };
  // The two flags are opposite in each case, so a chevron that followed the wrong flag would point
  // the wrong way and fail.
  const struct {
    bool open, ascending;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    const Drawn d = draw(c.open, c.ascending);
    SCOPED_TRACE(c.open);
    EXPECT_EQ(holds(d.main, render::draw_icon_chevron_up, chevron, m.text_secondary), c.open);
    EXPECT_EQ(holds(d.main, render::draw_icon_chevron_down, chevron, m.text_secondary), !c.open);
    EXPECT_EQ(holds(d.main, render::draw_icon_chevron_up, mark, m.accent), c.ascending);
    EXPECT_EQ(holds(d.main, render::draw_icon_chevron_down, mark, m.accent), !c.ascending);
    // A closed list must leave the overlay untouched, shadows included.
    EXPECT_EQ(d.overlay.rects.empty(), !c.open);
  }
  const Drawn d = draw(true, true);
  // Three shadow layers in black at alphas 5, 8 and 12, below the frame.
  ASSERT_GE(d.overlay.rects.size(), 3u);
  const float alphas[] = {5, 8, 12};
  for (size_t i = 0; i < 3; ++i) {
    // Colours are stored from 0 to 1, so alpha 5 is about 0.0196. Scaling back by 255 with a
    // tolerance of 0.5 checks for the nearest whole alpha.
    EXPECT_NEAR(d.overlay.rects[i].color[3] * 255, alphas[i], 0.5) << i;
    EXPECT_EQ(d.overlay.rects[i].color[0], 0.0f);
  }
  auto texts = [](const std::vector<render::TextRun>& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.text);
    return out;
  };
  const auto over = texts(d.overlay_runs), main = texts(d.main_runs);
  EXPECT_THAT(over, ::testing::Contains("QUIK → Основной"));
  // The connection label beside the short row only; the long one leaves no room for it.
  EXPECT_EQ(std::count(over.begin(), over.end(), "QUIK · 127.0.0.1:9001"), 1);
  // Contains compares whole strings, so the field's own text, "Источник: QUIK → Основной", does
  // not match here: the bare name must appear on the overlay alone.
  EXPECT_THAT(main, ::testing::Not(::testing::Contains("QUIK → Основной")));
  EXPECT_THAT(main, ::testing::Contains("Источник: QUIK → Основной"));
}

}  // namespace
}  // namespace korvid::ui::app
