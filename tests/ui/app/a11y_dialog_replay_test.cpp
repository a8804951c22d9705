// A dialog's control pressed by an assistive tool: the dialog window's tree is built as the
// frame builds it and handed to a bridge, the tool's press queues the node's own action, and
// the replay does what a click on that control does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "a11y_lookup.h"
#include "fixture.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/color_picker/targets.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/dialogs/connections/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/panels/clock/panel.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using model::PanelKind;

// OS window ids, kept well apart from the workspace's own window ids such as the main window's 1,
// so that mixing up the two kinds fails.
constexpr uint64_t kMainOs = 100, kDialogOs = 500;
constexpr uint64_t kDom = 1, kChart = 2, kClock = 3;

// A workspace of one window with a DOM, a chart and a clock panel, as the dialogs under test are
// opened for one of these or for none. The queue of actions is shared by the process, so it is
// emptied on the way in and again on the way out.
struct DialogReplay : Fixture {
  DialogReplay()
      : Fixture(workspace_of({window_of({panel(kDom, PanelKind::Dom, "A"), panel(kChart, PanelKind::Chart, "A"),
                                         panel(kClock, PanelKind::Clock)})})) {
    // Ties the OS window 100 to workspace window 1. Dialog windows get no such entry until
    // link_dialog is called.
    window_registry_insert(app->windows, kMainOs, 1, render::OsWindow{});
    (void)a11y::a11y_take_actions();
  }
  ~DialogReplay() { (void)a11y::a11y_take_actions(); }

  // The dialog opened last gets its OS window, as the next window sync gives it one.
  void link_dialog() {
    // A dialog opens as a new window at the end of the list. If the last one is still window 1,
    // nothing was opened, and the main window must not be registered a second time under the
    // dialog's id.
    const uint64_t wid = app->handles.workspace->read()->windows.back().id;
    ASSERT_NE(wid, 1u) << "no dialog window opened";
    render::OsWindow os;
    os.config.width = 900;
    os.config.height = 700;
    window_registry_insert(app->windows, kDialogOs, wid, std::move(os));
  }
  // An assistive tool's press on the node, then the about-to-wait pass's replay.
  bool press(a11y::A11yBridge& bridge, a11y::NodeId id) {
    // False means that the bridge refused the node and nothing was replayed. True says that the
    // press was queued and replayed, not that it had an effect; the callers check that themselves.
    if (!bridge.request(a11y::RequestKind::Click, id)) return false;
    // Opening the dialog may have asked for redraws too. Clearing them here means that those found
    // afterwards come from the replay.
    app->redraw_requests.clear();
    a11y_replay_actions(*app);
    return true;
  }
  // The main window is the one window of the workspace at the start, so a second one is the
  // dialog.
  bool dialog_window_open() { return app->handles.workspace->read()->windows.size() > 1; }
  const auto& connections_mode() { return app->connections_room.state->mode; }
};

// An ASSERT here returns from the helper alone and the test goes on, so link_dialog checks again
// that a window was opened.
void open_connections(DialogReplay& r) { ASSERT_TRUE(r.app->open_dialog(PanelKind::Connections, 0)); }
void open_connection_form(DialogReplay& r) {
  open_connections(r);
  // Goes through the kind picker as a user would: choosing a kind is what replaces the picker with
  // the form.
  dialogs::connections::connections_open_kind_picker(r.app->connections_room);
  dialogs::connections::connections_form_pick_kind(r.app->connections_room, 1);  // Binance futures
}
void open_drawing_properties(DialogReplay& r) {
  panels::chart::ChartViewState& v = r.app->chart_views[kChart];
  panels::common::ChartDrawing d;
  d.points = {{1'700'000'000'000, 100.0}, {1'700'000'060'000, 110.0}};
  v.drawings.items.push_back(d);
  // The open call below names the chart but no drawing, so the drawing must be selected first.
  v.drawing_ui.selected = 0;
  dialogs::drawing_properties::drawing_properties_open(*r.app, r.app->drawing_properties_room, kChart);
}

// Each case opens a dialog, finds a node by its label, presses it through the bridge and then
// looks at the dialog's own state. The outcomes cover a change of mode, a moved focus, an edited
// value and a closed window.
TEST(A11yDialogReplay, APressFromTheTreeDoesWhatTheClickDoes) {
  struct Case {
    const char* what;
    std::function<void(DialogReplay&)> open;
    const char* node;
    std::function<bool(DialogReplay&)> outcome;
  };
  using dialogs::connections::ConnectionsFormMode;
  using dialogs::connections::ConnectionsKindPicker;
  const Case cases[] = {
      {"connections: add", open_connections, "Добавить подключение",
       [](DialogReplay& r) { return std::holds_alternative<ConnectionsKindPicker>(r.connections_mode()); }},
      {"connections: a kind row opens its form",
       [](DialogReplay& r) {
         open_connections(r);
         dialogs::connections::connections_open_kind_picker(r.app->connections_room);
       },
       "Binance — спот",
       [](DialogReplay& r) {
         const auto* f = std::get_if<ConnectionsFormMode>(&r.connections_mode());
         // Choice 2 is the spot market, while open_connection_form picks choice 1. Both kind and
         // market are compared, so landing on a neighbouring row is noticed.
         const auto& spot = dialogs::connections::kConnectionKindChoices[2];
         return f && f->form.kind == spot.kind && f->form.market == spot.market;
       }},
      {"connections: a form row focuses its field", open_connection_form, "Секрет API",
       [](DialogReplay& r) {
         const auto* f = std::get_if<ConnectionsFormMode>(&r.connections_mode());
         return f && f->form.focused == model::kFieldSecret;
       }},
      {"instrument picker: cancel",
       [](DialogReplay& r) { ASSERT_TRUE(r.app->open_dialog(PanelKind::InstrumentPicker, kDom)); }, "Отмена",
       [](DialogReplay& r) { return !r.app->instrument_picker_room.state && !r.dialog_window_open(); }},
      {"account picker: cancel",
       [](DialogReplay& r) { ASSERT_TRUE(r.app->open_dialog(PanelKind::AccountPicker, kDom)); }, "Отмена",
       [](DialogReplay& r) { return !r.app->account_picker_room.state && !r.dialog_window_open(); }},
      {"colour picker: cancel",
       [](DialogReplay& r) {
         ASSERT_TRUE(dialogs::color_picker::open_color_picker_for_theme_color(*r.app, r.app->color_picker_room, 3));
       },
       "Отмена", [](DialogReplay& r) { return !r.app->color_picker_room.state.open() && !r.dialog_window_open(); }},
      {"clock settings: close",
       [](DialogReplay& r) { panels::clock::clock_timer_open_settings(*r.app, kClock); }, "Закрыть",
       [](DialogReplay& r) { return !r.dialog_window_open(); }},
      {"drawing properties: a stepper edits the copy", open_drawing_properties, "Толщина: +",
       [](DialogReplay& r) {
         const auto& v = r.app->chart_views[kChart];
         // The stepper must raise the width of the copy and leave the drawing in the chart as it
         // was; if both had grown, the comparison would fail.
         return v.drawing_ui.edit && v.drawing_ui.edit->copy.width > v.drawings.items[0].width;
       }},
      {"drawing properties: cancel", open_drawing_properties, "Отмена",
       [](DialogReplay& r) {
         // Cancelling has three parts: the room forgets its panel, the chart drops the edited copy
         // and the window goes. One left behind would fail the case.
         return !r.app->drawing_properties_room.open_panel && !r.app->chart_views[kChart].drawing_ui.edit &&
                !r.dialog_window_open();
       }},
      {"columns-add: cancel", [](DialogReplay& r) { ASSERT_TRUE(r.app->open_dialog(PanelKind::Columns, kDom)); },
       "Отмена", [](DialogReplay& r) { return !columns_add_room(*r.app).columns_add && !r.dialog_window_open(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh app for each case, since the press changes or closes the dialog.
    DialogReplay r;
    c.open(r);
    r.link_dialog();
    // The tree is published by OS window id, so the dialog must be linked first. It is built after
    // opening, which makes it show the mode that open left behind.
    const auto bridge = a11y_publish(*r.app, kDialogOs);
    const std::optional<a11y::NodeId> id = a11y_pressable(*bridge, c.node);
    ASSERT_TRUE(id) << "no node \"" << c.node << "\" in the dialog window's tree";
    ASSERT_TRUE(r.press(*bridge, *id));
    EXPECT_TRUE(c.outcome(r));
    EXPECT_FALSE(r.app->redraw_requests.empty()) << "a press that changed the dialog redrew nothing";
    EXPECT_FALSE(r.app->closed_window) << "a closed dialog window was left marked";
    // Cases that keep their dialog open skip this. For the others, closing in the workspace is not
    // enough: the entry in the window registry must be gone too.
    if (!r.dialog_window_open()) {
      EXPECT_FALSE(r.app->windows.os_windows.count(kDialogOs)) << "its OS window stayed";
    }
  }
}

// The replay enters through the press chain a click runs (the App's table), not a link of its
// own: a link put at the head of the chain sees the press at the control's centre first.
TEST(A11yDialogReplay, APressFromTheTreeRunsTheClicksChain) {
  // Static, so that the lambda below can use it without a capture.
  static std::vector<std::pair<float, float>> seen;
  // The static list outlives a run of the test, so it is emptied in case the test is repeated in
  // one process.
  seen.clear();
  DialogReplay r;
  ASSERT_TRUE(r.app->open_dialog(PanelKind::Columns, kDom));
  r.link_dialog();
  const auto bridge = a11y_publish(*r.app, kDialogOs);
  const std::optional<a11y::NodeId> id = a11y_pressable(*bridge, "Отмена");
  ASSERT_TRUE(id);
  // Replaces the first link instead of adding one. Returning true takes the press, which ends the
  // chain before the link that would cancel the dialog.
  r.app->press_chain[0] = {"watch", [](App&, const kit::PressContext& c) {
                             seen.emplace_back(c.x, c.y);
                             return true;
                           }};
  EXPECT_TRUE(r.press(*bridge, *id));
  // Exactly one entry: the replay sends one press through the chain, neither skipping it nor
  // running it twice.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(columns_add_room(*r.app).columns_add) << "the watching link took the press: the dialog stays";
}

// The node was published, then its dialog went before the pass: the press does nothing. The
// same press on the dialog still open acts, so the nothing is the closed dialog's.
TEST(A11yDialogReplay, APressOnAClosedDialogDoesNothing) {
  struct Case {
    const char* what;
    std::function<void(DialogReplay&)> open, close;
    const char* node;
    std::function<bool(DialogReplay&)> acted;  // what the press does while the dialog is open
  };
  const Case cases[] = {
      {"colour picker",
       [](DialogReplay& r) {
         ASSERT_TRUE(dialogs::color_picker::open_color_picker_for_theme_color(*r.app, r.app->color_picker_room, 3));
       },
       [](DialogReplay& r) { dialogs::color_picker::close_color_picker(*r.app, r.app->color_picker_room); }, "ОК",
       [](DialogReplay& r) { return !r.app->color_picker_room.state.open() && !r.dialog_window_open(); }},
      {"connections", open_connections,
       [](DialogReplay& r) {
         // The panel id is copied out before the close, so the argument does not depend on what
         // closing does to the room.
         const uint64_t panel = *r.app->connections_room.open_panel;
         r.app->close_panel(panel, kDialogOs);
       },
       "Добавить подключение",
       [](DialogReplay& r) {
         return std::holds_alternative<dialogs::connections::ConnectionsKindPicker>(r.connections_mode());
       }},
  };
  for (const Case& c : cases) {
    // The open run is the control: it proves that this node does something, without which the
    // closed run would pass for a node that does nothing at all.
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (closed ? ", closed" : ", open"));
      DialogReplay r;
      c.open(r);
      r.link_dialog();
      const auto bridge = a11y_publish(*r.app, kDialogOs);
      const std::optional<a11y::NodeId> id = a11y_pressable(*bridge, c.node);
      ASSERT_TRUE(id);
      if (!closed) {
        ASSERT_TRUE(r.press(*bridge, *id));
        EXPECT_TRUE(c.acted(r)) << "the press does nothing on the open dialog either";
        EXPECT_FALSE(r.app->redraw_requests.empty());
        continue;
      }
      c.close(r);
      // Closing by hand here leaves out the steps that normally follow, so the mark it may leave
      // is cleared before the press is judged.
      r.app->closed_window.reset();
      ASSERT_FALSE(r.dialog_window_open());
      // Counted after the close, because the dialog's OS entry may still be there; what matters is
      // that the press neither adds nor removes one.
      const size_t os_windows = r.app->windows.os_windows.size();
      // The press is still accepted and queued, because the bridge answers from the tree it was
      // last given. It is the replay that has to find the dialog gone.
      ASSERT_TRUE(r.press(*bridge, *id));  // the tool still holds the old tree
      EXPECT_FALSE(r.dialog_window_open());
      EXPECT_EQ(r.app->windows.os_windows.size(), os_windows);
      // press cleared the list before the replay, so an empty list means that the replay asked for
      // no redraw.
      EXPECT_TRUE(r.app->redraw_requests.empty());
    }
  }
}

}  // namespace
}  // namespace korvid::ui::app
