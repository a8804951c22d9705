// The connection dialogs in the App: a new connection's keys reach only the sealed key store,
// ids are never reused, rows are deleted, started and stopped through the control channel,
// and the connection-settings window works by connection id.
#include "korvid/ui/dialogs/connections/room.h"
#include "korvid/ui/dialogs/connection_settings/room.h"
#include "korvid/ui/dialogs/common/connection_ops.h"

#include <gtest/gtest.h>

#include "support/file_util.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include "fixture.h"
#include "korvid/adapters/control.h"
#include "korvid/runtime/channel.h"
#include "korvid/util/utf8.h"
#include "korvid/settings/keys.h"
#include "korvid/ui/app/a11y_dialogs.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/app/frame/model_dump.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/adapters/binance/key_check.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_binance.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;

using namespace testing;
using korvid::testing::LogCapture;
using korvid::testing::ScopedEnv;
using korvid::testing::TempDir;
using namespace std::chrono_literals;
using dialogs::common::DrawTarget;
using dialogs::common::fit_text_with_ellipsis;
using dialogs::connection_settings::connection_settings_render;
using dialogs::connections::connections_window_render;
using dialogs::connections::ConnectionsDeleteConfirm;
using dialogs::connections::ConnectionsFormMode;
using dialogs::connections::ConnectionsHitCode;
using dialogs::connections::ConnectionsList;
using settings::ConnectionKind;

settings::ConnectionSettings entry(uint64_t id, ConnectionKind kind, std::string name) {
  settings::ConnectionSettings c = settings::default_connection_entry(kind, settings::ConnectionMarket::Futures);
  c.id = id;
  c.name = std::move(name);
  return c;
}

// `active` is a row index into the items, not a connection id. Tests that delete rows use ids from
// 10 up to keep the two apart.
settings::Settings with_connections(std::vector<settings::ConnectionSettings> items, uint64_t active = 0) {
  settings::Settings s = settings::settings_default();
  s.connection.items = std::move(items);
  s.connection.active = active;
  return s;
}

constexpr uint64_t kOs = 500;
// Layouts are computed from the same rectangle that clicks are tested against, so a point taken
// from dialog_layout(kPanel) lands on the control it names.
const render::Rect kPanel{0, 28, 900, 600};

// An App whose dialogs' windows are linked to OS window 500 once opened, with a control channel.
struct Dialogs : Fixture {
  // The fixture holds the receiving end itself, so what the dialogs send stays queued until
  // commands() takes it out.
  std::pair<rt::Sender<adapters::ControlCommand>, rt::Receiver<adapters::ControlCommand>> control =
      rt::channel<adapters::ControlCommand>(64);

  explicit Dialogs(settings::Settings s = settings::settings_default(), model::Workspace ws = {})
      : Fixture(std::move(ws), std::move(s)) {
    app->handles.control_commands.emplace(control.first);
  }
  // Links the last window of the workspace to OS window `os`.
  void link_last(uint64_t os = kOs) {
    // Takes the window at the back of the list, so it has to run right after the call that opened
    // the window. If another one were opened in between, that one would be linked instead.
    const uint64_t wid = app->handles.workspace->read()->windows.back().id;
    window_registry_insert(app->windows, os, wid, render::OsWindow{});
  }
  void open_connections() {
    dialogs::connections::connections_window_open(*app, app->connections_room);
    link_last();
  }
  // Drains the queue without waiting, so each call returns what was sent since the one before. A
  // test that checks several steps calls it after each step to keep their commands apart.
  std::vector<adapters::ControlCommand> commands() {
    std::vector<adapters::ControlCommand> out;
    while (auto c = control.second.try_recv()) out.push_back(std::move(*c));
    return out;
  }
  // Returns a copy, so the read access ends with the call and the result does not follow later
  // edits. Call it again after each change.
  settings::ConnectionsSettings connections() { return app->handles.settings->read()->connection; }
  size_t panels_of(model::PanelKind k) {
    size_t n = 0;
    for (const auto& w : app->handles.workspace->read()->windows)
      for (const auto& [id, p] : w.panels) n += p.kind == k;
    return n;
  }
  // Sends one key event per Unicode character, not per byte: «тест» is eight bytes but four
  // events. decode moves `pos` past the character it read, which is what ends the loop, so the
  // text has to be valid UTF-8.
  void type(const std::string& text) {
    for (size_t pos = 0; pos < text.size();) {
      auto c = utf8::decode(text, pos);
      ASSERT_TRUE(dialogs::connections::connections_key_input(*app, app->connections_room, static_cast<uint32_t>(*c), false, false, false, kOs));
    }
  }
  // Sends a key without a character. The answer whether the key was handled is dropped here; tests
  // that care about it call connections_key_input themselves.
  void key(bool backspace, bool escape, bool enter) { dialogs::connections::connections_key_input(*app, app->connections_room, 0, backspace, escape, enter, kOs); }
  // Clicks the middle of the first rectangle of the current mode's hit `code`.
  void click_at(float x, float y) { ASSERT_TRUE(dialogs::connections::connections_click(*app, app->connections_room, kOs, kPanel, x, y)); }
  // Refers into the room's state, so the dialog has to be open, and the reference must not be kept
  // across a call that closes it.
  dialogs::connections::ConnectionsMode& mode() { return app->connections_room.state->mode; }
  // std::get throws when the dialog is in another mode, so tests first assert that a form is open
  // or have just opened one.
  model::ConnectionForm& form() { return std::get<ConnectionsFormMode>(mode()).form; }
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConnectionKeysSealed, TypedKeysReachOnlyTheSealedStore) {
  const std::string key = "kvtestkey0123456789abcdefghijklmnopqrstuv";
  const std::string secret = "kvtestsecret0123456789abcdefghijklmnopqrs";
  TempDir tmp;
  // Set before the first save, because saving is what seals the pair. The key file lies under the
  // same temp directory, so the walk over all files further down covers it as well.
  ScopedEnv seal("KORVID_SEAL_KEY_FILE", (tmp.path() / "seal" / "master.key").c_str());
  const std::filesystem::path config = tmp.path() / "base" / "config";
  std::filesystem::create_directories(config);
  Dialogs d(with_connections({}));
  d.app->config_dir = config / "ui.toml";
  d.app->settings_writer = nullptr;  // the real writer: settings files and secrets.bin
  // At info level a key printed by a debug or trace line would be filtered out before the capture
  // could see it. The level is shared by the whole process, hence the return to info once the log
  // has been searched.
  spdlog::set_level(spdlog::level::trace);
  LogCapture logs;

  d.open_connections();
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout(kPanel);
  // "Добавить", then the kind picker's second row, "Binance — фьючерсы USDT-M".
  const render::Rect add = dialogs::connections::connections_add_button(dl);
  d.click_at(add.x + 5, add.y + 5);
  ASSERT_TRUE(std::holds_alternative<dialogs::connections::ConnectionsKindPicker>(d.mode()));
  // The picker's rows begin 32 below the panel's top and are 34 high. 32 + 34 + 10 is therefore 10
  // into the second row, and 32 + 10, used by the QUIK tests, is 10 into the first.
  d.click_at(kPanel.x + 40, kPanel.y + 32 + 34 + 10);
  ASSERT_TRUE(std::holds_alternative<ConnectionsFormMode>(d.mode()));
  ASSERT_EQ(d.form().kind, ConnectionKind::Binance);

  while (!d.form().field(model::kFieldName).text.empty()) d.key(true, false, false);
  // The new form opens with the focus in its name field. The Backspace loop above depends on it:
  // with the focus elsewhere the name would not shrink and the loop would not end.
  d.type("Binance тест");
  const auto fl = dialogs::common::connection_form_layout(dl, ConnectionKind::Binance);
  d.click_at(fl.key_row.x + 5, fl.key_row.y + 5);
  d.type(key);
  d.click_at(fl.secret_row.x + 5, fl.secret_row.y + 5);
  d.type(secret);
  // What the form queues to draw: the key and the secret only as mask characters.
  auto measure = render::text_measure_context_new();
  render::DrawList list;
  const render::UiMetrics m = d.app->ui_metrics;
  // Collects the text one draw call queues, from both the main and the overlay queue. The queues
  // are emptied first, otherwise a later call would return the runs of an earlier window as well.
  auto queued = [&](auto&& draw) {
    measure->queues = {};
    draw(DrawTarget{m, -1, -1, list, *measure, 0});
    std::vector<std::string> out;
    for (const auto& r : measure->queues.main) out.push_back(r.text);
    for (const auto& r : measure->queues.overlay) out.push_back(r.text);
    return out;
  };
  // Taken while the form still holds both values. After the confirming click the dialog is back at
  // its list, and a search for the keys there would tell nothing about the form.
  const auto form_runs = queued([&](const DrawTarget& t) {
    connections_window_render(*d.app->connections_room.state, d.connections(), {}, {}, kPanel, t);
  });
  // Three mask characters in a row show that a filled key field really was drawn. Without this, a
  // form that queued nothing would also pass the later check that no key is in its text.
  EXPECT_TRUE(std::any_of(form_runs.begin(), form_runs.end(),
                          [](const std::string& r) { return r.find("\u2022\u2022\u2022") != std::string::npos; }));
  // What the dialog window's accessibility tree says: names and values of its nodes.
  auto tree_texts = [&] {
    uint64_t wid = 0;
    for (const auto& w : d.app->handles.workspace->read()->windows) wid = w.id;  // the dialog opened last
    FrameInput in;
    in.width = 1000;
    in.height = 700;
    in.os_id = kOs;
    std::vector<std::string> out;
    if (auto t = a11y_dialog_window_tree(*d.app, *d.app, d.app->trading_ui, wid, in))
      for (const auto& [nid, n] : t->nodes) {
        out.push_back(n.label);
        if (n.value) out.push_back(*n.value);
      }
    return out;
  };
  const auto form_tree = tree_texts();
  // When there is no tree, tree_texts returns an empty list, and the search for keys in it would
  // pass without having looked at anything.
  EXPECT_FALSE(form_tree.empty());
  d.click_at(dl.confirm.x + 5, dl.confirm.y + 5);  // ОК
  ASSERT_TRUE(std::holds_alternative<ConnectionsList>(d.mode()));
  EXPECT_EQ(d.app->connections_room.state->status, "Сохранено");
  // The id is read back from the stored entry because it is given out by the save, and the key
  // store is looked up by that id.
  const auto c = d.connections();
  ASSERT_EQ(c.items.size(), 1u);
  const uint64_t id = c.items[0].id;

  const auto secrets = config / "secrets.bin";
  struct stat st {};
  ASSERT_EQ(::stat(secrets.c_str(), &st), 0);
  // The mask leaves just the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto store = settings::secrets_file_from_json(secrets);
  ASSERT_TRUE(store) << store.error().message;
  auto pair = settings::exchange_keys_for_connection(*store, id);
  // Two separate conditions: the lookup itself succeeded, and it found a pair for this id. The
  // second dereference gives the pair.
  ASSERT_TRUE(pair && *pair);
  EXPECT_EQ((*pair)->api_key, key);
  EXPECT_EQ((*pair)->api_secret, secret);

  // The settings window reopened for it holds the pair only in memory, like the list.
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  ASSERT_TRUE(d.app->connection_settings_room.state);
  // Dumped while the settings window is open with the pair in memory and before the walk below, so
  // a dump that lands under the temp directory is searched like every other file there.
  ASSERT_TRUE(write_model_dump(*d.app, room_view_dump(*d.app), *d.app, d.app->a11y_surfaces));

  // Looks for the whole key or the whole secret. Mask characters do not match, so the masked
  // fields in the drawn text and in the tree are allowed.
  auto holds_key = [&](std::string_view text) {
    return text.find(key) != std::string_view::npos || text.find(secret) != std::string_view::npos;
  };
  for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path())) {
    // The key store is the one file left out, since the pair belongs there. What it holds was
    // checked above through the store's own reader.
    if (!e.is_regular_file() || e.path() == secrets) continue;
    EXPECT_FALSE(holds_key(read_file(e.path()))) << e.path();
  }
  for (const auto& l : logs.lines()) EXPECT_FALSE(holds_key(l.text)) << l.text;
  const auto settings_runs = queued([&](const DrawTarget& t) {
    connection_settings_render(kPanel, *d.app->connection_settings_room.state, t);
  });
  // The same helper now describes the settings window, because it takes the last window of the
  // workspace. form_tree was saved earlier and still holds the texts of the new-connection form.
  const auto settings_tree = tree_texts();
  for (const auto* runs : {&form_runs, &settings_runs, &form_tree, &settings_tree})
    for (const auto& r : *runs) EXPECT_FALSE(holds_key(r)) << r;
  spdlog::set_level(spdlog::level::info);

  // Clearing both key fields of the stored entry drops its pair from the key file.
  auto& form = d.app->connection_settings_room.state->form;
  // `form` refers into the room's state, which the save below closes. It must not be touched after
  // that call.
  form.field(model::kFieldKey).text.clear();
  form.field(model::kFieldSecret).text.clear();
  dialogs::connection_settings::connection_settings_save(*d.app, d.app->connection_settings_room);
  EXPECT_FALSE(d.app->connection_settings_room.state);
  // Read from disk again: `store` was loaded before the save and would still list the pair.
  auto after = settings::secrets_file_from_json(secrets);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->pairs.count(id));
}

// A listening connection reads "Подключено" only once a market of its own source has data.
TEST(ConnectionsWindowDrawing, ConnectedOnlyWithDataOfItsOwnSource) {
  auto spot = entry(3, ConnectionKind::Binance, "S");
  spot.market = settings::ConnectionMarket::Spot;
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "Q"), entry(2, ConnectionKind::Binance, "F"), spot}));
  d.open_connections();
  // All three connections report that they are connected, so whatever differs between the rows
  // below comes from `live` alone.
  const std::map<uint64_t, adapters::ConnectionStatus> status = {
      {1, adapters::StatusConnected{"127.0.0.1:9001"}},
      {2, adapters::StatusConnected{"futures"}},
      {3, adapters::StatusConnected{"spot"}}};
  auto measure = render::text_measure_context_new();
  render::DrawList list;
  const render::UiMetrics m = d.app->ui_metrics;
  // `live` lists the sources that have data. By the results, 0 is QUIK, 1 is Binance futures and 2
  // is Binance spot. Texts are collected in drawing order, so the position in the returned list is
  // the row.
  auto statuses = [&](const std::vector<uint8_t>& live) {
    measure->queues = {};
    connections_window_render(*d.app->connections_room.state, d.connections(), status, live, kPanel,
                              DrawTarget{m, -1, -1, list, *measure, 0});
    std::vector<std::string> out;
    for (const auto& r : measure->queues.main)
      if (r.text == "Подключено" || r.text == "Ожидание") out.push_back(r.text);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(statuses({}), (V{"Ожидание", "Ожидание", "Ожидание"}));
  // The spot row stays waiting although it is a Binance connection too: futures data says nothing
  // about the spot stream.
  EXPECT_EQ(statuses({1}), (V{"Ожидание", "Подключено", "Ожидание"}));
  EXPECT_EQ(statuses({0, 2}), (V{"Подключено", "Ожидание", "Подключено"}));
}

// The message line: the listed failure of the smallest id, else the window's status.
TEST(ConnectionsWindowDrawing, MessageLineNamesTheFirstListedFailure) {
  Dialogs d(with_connections({entry(4, ConnectionKind::Quik, "A"), entry(7, ConnectionKind::Quik, "B")}));
  d.open_connections();
  d.app->connections_room.state->status = "Сохранено";
  using M = std::map<uint64_t, adapters::ConnectionStatus>;
  const adapters::StatusFailed gone{"x", "gone"}, a{"x", "порт занят"}, b{"x", "нет доступа"};
  // The map is ordered by id, so in the second case connection 4 is reported although 7 was
  // written first. A failure outranks the stored «Сохранено», while a connected status leaves it
  // in place.
  const struct {
    M status;
    const char* want;
  } cases[] = {
      {{}, "Сохранено"},
      {{{7, b}, {4, a}}, "Ошибка запуска: порт занят"},
      {{{1, gone}, {7, b}}, "Ошибка запуска: нет доступа"},  // id 1 is no longer listed
      {{{1, gone}, {4, adapters::StatusConnected{"127.0.0.1:9001"}}}, "Сохранено"},
  };
  auto measure = render::text_measure_context_new();
  render::DrawList list;
  for (const auto& c : cases) {
    measure->queues = {};
    connections_window_render(*d.app->connections_room.state, d.connections(), c.status, {}, kPanel,
                              DrawTarget{d.app->ui_metrics, -1, -1, list, *measure, 0});
    std::vector<std::string> shown;
    for (const auto& r : measure->queues.main) shown.push_back(r.text);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.want), shown.end()) << c.want;
    // rfind with position 0 tests for a prefix. With two listed failures there must still be a
    // single failure line, so this count catches a second one that the search above would miss.
    const auto failures = std::count_if(shown.begin(), shown.end(),
                                        [](const std::string& t) { return t.rfind("Ошибка запуска", 0) == 0; });
    EXPECT_LE(failures, 1) << c.want;
  }
}

// The form's key check runs the trading core's check; its answer comes back through the
// trading pump to the form that asked (id 0) or to the settings window of that connection.
TEST(ConnectionKeyCheck, TheTradingCoreChecksAndThePumpAnswersTheFormThatAsked) {
  test::FakeHttpServer server{std::chrono::seconds(20)};
  server.route("GET", "/fapi/v1/time", test::FakeResponse::json(R"({"serverTime":1700000000000})"));
  server.route("GET", "/fapi/v2/account", test::FakeResponse::json(R"({"totalWalletBalance":"12.5"})"));
  adapters::binance::Endpoints endpoints;
  // Futures requests go to the local server, which answers with fixed JSON, so the balance and the
  // error below are known in advance.
  endpoints.futures_rest = server.base();
  auto stored = entry(5, ConnectionKind::Binance, "B");
  stored.api_key = "k5";
  stored.api_secret = "s5";
  Dialogs d(with_connections({stored}));
  ASSERT_TRUE(d.app->trading_ui.state);
  // The executor given here runs the work at once on the calling thread. The requests are
  // therefore done when the check call returns and the test needs no waiting, but the answer still
  // stays queued until app_trading_pump delivers it.
  d.app->trading_ui.state->key_checks =
      std::make_unique<adapters::binance::KeyChecks>(endpoints, [](std::function<void()> work) { work(); });

  d.open_connections();
  dialogs::connections::connections_open_kind_picker(d.app->connections_room);
  dialogs::connections::connections_form_pick_kind(d.app->connections_room, 2);  // spot: no check
  dialogs::connections::connections_form_check_keys(*d.app, d.app->connections_room);
  EXPECT_FALSE(d.form().key_check_status);
  dialogs::connections::connections_form_cancel(d.app->connections_room);
  dialogs::connections::connections_open_kind_picker(d.app->connections_room);
  dialogs::connections::connections_form_pick_kind(d.app->connections_room, 1);  // futures
  d.form().field(model::kFieldKey).text = "key1";
  dialogs::connections::connections_form_check_keys(*d.app, d.app->connections_room);  // no secret yet
  EXPECT_FALSE(d.form().key_check_status);
  // Covers both refusals above: the spot form and the form without a secret must stop before
  // anything goes over the network, not merely hide the answer.
  EXPECT_TRUE(server.requests().empty());
  d.form().field(model::kFieldSecret).text = "secret1";
  // An old message is planted to see that starting a check clears it; otherwise it would stand
  // next to the progress text.
  d.form().status = "old";
  dialogs::connections::connections_form_check_keys(*d.app, d.app->connections_room);
  EXPECT_EQ(d.form().key_check_status, "Проверка ключей…");
  EXPECT_FALSE(d.form().status);
  ASSERT_EQ(server.count("GET", "/fapi/v2/account"), 1u);
  EXPECT_EQ(server.requests().back().header("X-MBX-APIKEY"), "key1");
  // Until this call the form still says that the check is running, although the server has already
  // replied. The pump moves the answer into the form and returns true because there was one; the
  // balance 12.5 is shown with two decimals.
  EXPECT_TRUE(app_trading_pump(*d.app, d.app->trading_ui, *d.app, 0));
  EXPECT_EQ(d.form().key_check_status, "Ключи верны (Binance USDT-M) · баланс 12.50 USDT");

  // The stored connection's window asks with its id; the new form keeps its own answer.
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  ASSERT_TRUE(d.app->connection_settings_room.state);
  // Replaces the earlier answer of the same route, so the second check is refused while the first
  // form still shows its success.
  server.route("GET", "/fapi/v2/account",
               test::FakeResponse::json(R"({"code":-2015,"msg":"Invalid API-key"})", 401));
  // The id 5 sends the answer to that connection's settings window. The form for a new connection
  // asks with 0, so the two cannot overwrite each other's result even though both are open.
  ASSERT_TRUE(d.app->spawn_key_check(5, stored));
  app_trading_pump(*d.app, d.app->trading_ui, *d.app, 0);
  const auto& got = d.app->connection_settings_room.state->form.key_check_status;
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rfind("Ключи не приняты: ", 0), 0u) << *got;
  EXPECT_EQ(d.form().key_check_status, "Ключи верны (Binance USDT-M) · баланс 12.50 USDT");
}

TEST(FitTextWithEllipsis, TheSameCutAsAddingOneCharacterAtATime) {
  auto text = render::text_measure_context_new();
  const std::string s = "Binance тест — длинное имя";
  // The plain way to cut, used as the reference: add one whole character at a time, measure it
  // together with the ellipsis and stop at the first that is too wide. Stepping by decoded
  // characters keeps a Cyrillic letter from being split between its two bytes.
  auto linear = [&](float max_w) -> std::string {
    if (max_w <= 0) return {};
    if (render::text_width_cached(*text, s, 13) <= max_w) return s;
    std::string p;
    for (size_t pos = 0; pos < s.size();) {
      size_t next = pos;
      (void)utf8::decode(s, next);
      std::string q = p + s.substr(pos, next - pos);
      if (render::text_width_cached(*text, q + "\u2026", 13) > max_w) break;
      p = q;
      pos = next;
    }
    return p + "\u2026";
  };
  // -1 and 0 take the branch that returns an empty string, and the widths after them cut further
  // and further into the text. 61.5 is there for a width that is not a whole number.
  for (float w : {-1.0f, 0.0f, 1.0f, 8.0f, 30.0f, 61.5f, 100.0f, 150.0f, 1000.0f})
    EXPECT_EQ(fit_text_with_ellipsis(*text, s, 13, w), linear(w)) << w;
  // At width 1 no letter fits beside the ellipsis. It is then returned alone, without a test
  // whether it fits itself, so a caller gets a visible mark for any width above zero.
  EXPECT_EQ(fit_text_with_ellipsis(*text, s, 13, 1), "\u2026");
}

TEST(ConnectionsWindow, OpeningTwiceRaisesTheWindowAndKeepsItsForm) {
  Dialogs d;
  d.open_connections();
  dialogs::connections::connections_open_kind_picker(d.app->connections_room);
  dialogs::connections::connections_form_pick_kind(d.app->connections_room, 2);
  d.type("x");
  // Read back, not written out, so the check does not depend on the name the form starts with.
  const std::string typed = d.form().field(model::kFieldName).text;
  LogCapture logs;
  dialogs::connections::connections_window_open(*d.app, d.app->connections_room);
  EXPECT_TRUE(logs.contains("connections: raised existing window"));
  EXPECT_EQ(d.panels_of(model::PanelKind::Connections), 1u);
  EXPECT_EQ(d.form().field(model::kFieldName).text, typed);
}

TEST(ConnectionsWindow, NewConnectionIdsAreNeverReused) {
  // The id of a new connection is one above the largest found in four places: the list, the
  // accounts of panels, the status table and the names of the journal's day files. An id still
  // mentioned in one of them would otherwise tie the new connection to the data of a deleted one.
  struct Case {
    const char* name;
    std::vector<settings::ConnectionSettings> items;
    std::optional<uint64_t> panel_account_connection;
    std::optional<uint64_t> status_id;
    uint64_t want_id;
    uint64_t want_active;
    std::vector<std::string> journal_files = {};
  };
  // Each case lets one place win. With 2 in the list, a panel account of 7 gives 8, and a status
  // entry of 9 gives 10. In the last case day file 12 gives 13; reading trade-99.tsv or
  // export-50.csv as ids would give 100 or 51.
  const std::vector<Case> cases = {
      {"empty list", {}, std::nullopt, std::nullopt, 1, 0},
      {"after the largest", {entry(3, ConnectionKind::Quik, "A"), entry(1, ConnectionKind::Quik, "B")},
       std::nullopt, std::nullopt, 4, 0},
      {"above an old panel's account", {entry(2, ConnectionKind::Quik, "A")}, 7, std::nullopt, 8, 0},
      {"above the status table", {entry(2, ConnectionKind::Quik, "A")}, std::nullopt, 9, 10, 0},
      // Day files of deleted connections 2 and 12; names of other shapes count for nothing.
      {"above the journal's day files", {entry(1, ConnectionKind::Quik, "A")}, std::nullopt, std::nullopt, 13, 0,
       {"trade-2-ACC-2026-12-18.tsv", "trade-12-F1-2026-12-19.tsv", "trade-99.tsv", "trade--1-x.tsv",
        "export-50.csv", "trade-x7-ACC-2026-12-18.tsv"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    model::PanelState dom = panel(1, model::PanelKind::Dom, "SBER");
    if (k.panel_account_connection) dom.account = settings::AccountRef{*k.panel_account_connection, 1};
    Dialogs d(with_connections(k.items), workspace_of({window_of({dom})}));
    for (const std::string& name : k.journal_files)
      korvid::testing::put_file(d.tmp.path() / "base" / "config" / "journal" / name, "# zelk-journal v1\n");
    // A status entry for an id that is not in the list, as one left behind by a connection since
    // removed.
    if (k.status_id) {
      d.app->handles.connection_status->begin(*k.status_id, 1);
      d.app->handles.connection_status->set(*k.status_id, 1, adapters::StatusFailed{"a", "b"});
    }
    d.open_connections();
    // Kind 3 is the demo connection. Its form can be saved just as it opens, with no address or
    // keys to fill in, and it brings one account of its own.
    dialogs::connections::connections_form_pick_kind(d.app->connections_room, 3);
    dialogs::connections::connections_form_save(*d.app, d.app->connections_room);
    const auto c = d.connections();
    ASSERT_EQ(c.items.size(), k.items.size() + 1);
    EXPECT_EQ(c.items.back().id, k.want_id);
    EXPECT_EQ(c.active, k.want_active);
    ASSERT_EQ(c.items.back().accounts.size(), 1u);
    EXPECT_EQ(c.items.back().accounts[0].name, "Демо");
    EXPECT_TRUE(d.commands().empty());  // a new connection is not started
    // One save on every pass. The counter is shared by all fixtures, so this holds only if each
    // new Dialogs starts it from zero.
    EXPECT_EQ(Fixture::saves(), 1);
  }
}

// "Добавить", QUIK, "Сохранить" as a user presses them, beside the day file of a deleted
// connection 2: the new connection is 3, not the owner of that file's fills.
TEST(ConnectionsWindow, ANewConnectionByPressesTakesNoIdOfTheJournal) {
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "A")}));
  korvid::testing::put_file(d.tmp.path() / "base" / "config" / "journal" / "trade-2-ACC-2026-12-18.tsv",
                            "# zelk-journal v1\n");
  d.open_connections();
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout(kPanel);
  const render::Rect add = dialogs::connections::connections_add_button(dl);
  d.click_at(add.x + 5, add.y + 5);
  d.click_at(kPanel.x + 40, kPanel.y + 32 + 10);
  ASSERT_TRUE(std::holds_alternative<ConnectionsFormMode>(d.mode()));
  // The layout depends on the kind, since the forms have different rows. Taking it for another
  // kind could put the click beside the button.
  const auto fl = dialogs::common::connection_form_layout(dl, ConnectionKind::Quik);
  d.click_at(fl.save_button.x + 5, fl.save_button.y + 5);
  const auto c = d.connections();
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items.back().id, 3u);
}

// The QUIK form warns under an address that reaches beyond this machine, as typed.
TEST(ConnectionsWindow, AQuikAddressBeyondThisMachineIsWarnedOf) {
  Dialogs d(with_connections({}));
  d.open_connections();
  const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout(kPanel);
  const render::Rect add = dialogs::connections::connections_add_button(dl);
  d.click_at(add.x + 5, add.y + 5);
  d.click_at(kPanel.x + 40, kPanel.y + 32 + 10);  // the kind picker's first row, QUIK
  ASSERT_TRUE(std::holds_alternative<ConnectionsFormMode>(d.mode()));
  ASSERT_EQ(d.form().kind, ConnectionKind::Quik);
  const auto fl = dialogs::common::connection_form_layout(dl, ConnectionKind::Quik);
  d.click_at(fl.address_row.x + 5, fl.address_row.y + 5);
  auto measure = render::text_measure_context_new();
  render::DrawList list;
  // Draws the window afresh and looks for the warning among the texts. Clearing the queues first
  // matters, as a warning from the previous address would otherwise still be found.
  auto warned = [&] {
    measure->queues = {};
    connections_window_render(*d.app->connections_room.state, d.connections(), {}, {}, kPanel,
                              DrawTarget{d.app->ui_metrics, -1, -1, list, *measure, 0});
    for (const auto& r : measure->queues.main)
      if (r.text == dialogs::common::kNotLoopbackWarning) return true;
    return false;
  };
  EXPECT_FALSE(warned());  // the default 127.0.0.1:9001
  // Shown whole under the field, in the narrowest connection-settings window too.
  const float wide = render::text_width_cached(*measure, dialogs::common::kNotLoopbackWarning,
                                               d.app->ui_metrics.font_size_small);
  // The warning is measured in the small font and compared with the width of its row, here and in
  // a 480 wide window, so a longer wording that would be cut off fails the test.
  EXPECT_LE(wide, fl.address_note.w);
  EXPECT_LE(wide, dialogs::common::connection_form_layout(dialogs::common::dialog_layout({0, 0, 480, 640}),
                                                          ConnectionKind::Quik)
                      .address_note.w);
  const std::pair<const char*, bool> cases[] = {
      {"0.0.0.0:9001", true},        {"192.168.1.20:9001", true}, {"quik-box:9001", true},
      {"[::]:9001", true},           {"127.0.0.2:9001", false},   {"LocalHost:9001", false},
      {"[::1]:9001", false},         {"[::ffff:127.0.0.1]:9001", false},
      {"127.0.0:9001", true},        {"0.0.0.0", false},  // no port: the error line speaks instead
  };
  for (const auto& [addr, warn] : cases) {
    while (!d.form().field(model::kFieldAddress).text.empty()) d.key(true, false, false);
    d.type(addr);
    EXPECT_EQ(warned(), warn) << addr;
  }
  // On a line of its own: it covers no other text of the form, the kind's hint included.
  while (!d.form().field(model::kFieldAddress).text.empty()) d.key(true, false, false);
  d.type("192.168.1.20:9001");
  // Also performs the draw whose runs are examined below, so it has to stay after the typing and
  // before `runs` is read.
  ASSERT_TRUE(warned());
  auto box = [&](const render::TextRun& r) {
    return render::Rect{r.x, r.y, render::text_width_cached(*measure, r.text, r.size), r.size};
  };
  // The comparisons are strict, so boxes that merely touch do not overlap: a text ending at y 100
  // and one starting at y 100 pass.
  auto overlap = [](const render::Rect& a, const render::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  const auto& runs = measure->queues.main;
  auto warning = std::find_if(runs.begin(), runs.end(),
                              [](const auto& r) { return r.text == dialogs::common::kNotLoopbackWarning; });
  ASSERT_NE(warning, runs.end());
  bool hint = false;
  for (const auto& r : runs) {
    // Skips the warning itself by address, as it would overlap its own box.
    if (&r == &*warning) continue;
    // The hint has to be met at least once. If it were not drawn, the overlap check would pass
    // without having compared it.
    hint = hint || r.text == "адрес моста loader.lua из QUIK";
    EXPECT_FALSE(overlap(box(*warning), box(r))) << "the warning covers \"" << r.text << "\"";
  }
  EXPECT_TRUE(hint) << "the kind's hint is not drawn beside the warning";
}

// Stands in for the settings writer and refuses every write, so the change reaches the settings in
// memory but no file.
Status failing_writer(const std::filesystem::path&, const settings::Settings&) {
  return Error(ErrorKind::Io, "диск полон");
}

TEST(ConnectionsWindow, AFailedWriteKeepsTheNewRowOnceAndReturnsToTheList) {
  Dialogs d(with_connections({}));
  d.app->settings_writer = failing_writer;
  d.open_connections();
  dialogs::connections::connections_form_pick_kind(d.app->connections_room, 0);
  dialogs::connections::connections_form_save(*d.app, d.app->connections_room);
  EXPECT_TRUE(std::holds_alternative<ConnectionsList>(d.mode()));
  // The row is kept although the file was not written, and the message says both. Back in the list
  // there is no draft left that could be saved a second time.
  EXPECT_EQ(d.app->connections_room.state->status, "Сохранено в памяти, файл не записан: диск полон");
  d.key(false, false, true);  // a second Enter has no form to save
  EXPECT_EQ(d.connections().items.size(), 1u);
}

TEST(ConnectionsWindow, ValidationErrorsStayInTheForm) {
  Dialogs d(with_connections({}));
  d.open_connections();
  dialogs::connections::connections_form_pick_kind(d.app->connections_room, 0);
  // An address without a port is rejected before anything is stored. The form has to stay open
  // with its draft, so the user can correct it instead of typing it again.
  d.form().field(model::kFieldAddress).text = "127.0.0.1";
  LogCapture logs;
  d.key(false, false, true);
  ASSERT_TRUE(std::holds_alternative<ConnectionsFormMode>(d.mode()));
  EXPECT_EQ(d.form().status, "Не сохранено: " + adapters::connection_error_text(2));
  EXPECT_TRUE(logs.contains("connections: draft rejected (new): Addr(NoPort)"));
  EXPECT_TRUE(d.connections().items.empty());
}

TEST(ConnectionsWindow, DeletingKeepsActiveAndSelectionValid) {
  struct Case {
    const char* name;
    size_t count;
    uint64_t active, row;
    std::optional<uint64_t> selected;
    uint64_t want_active;
    std::optional<uint64_t> want_selected;
  };
  // Active and selected are row indexes and have to move with the list. Deleting row 0 of three
  // turns 2 into 1 for both. Deleting the active last row 2 makes the new last row 1 active.
  // Deleting behind both changes neither, and an emptied list has active 0 and no selection.
  const std::vector<Case> cases = {
      {"only row", 1, 0, 0, 0, 0, std::nullopt},
      {"before the active one", 3, 2, 0, 2, 1, 1},
      {"the active last row", 3, 2, 2, 1, 1, 1},
      {"after the selection", 3, 0, 2, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<settings::ConnectionSettings> items;
    for (size_t i = 0; i < k.count; ++i) items.push_back(entry(10 + i, ConnectionKind::Quik, "Q" + std::to_string(i)));
    Dialogs d(with_connections(items, k.active));
    d.open_connections();
    d.app->connections_room.state->selected = k.selected;
    // Deleting takes two calls: the request notes which connection is meant and opens the
    // question, the confirmation carries it out.
    dialogs::connections::connections_request_delete(*d.app, d.app->connections_room, k.row);
    dialogs::connections::connections_delete_confirmed(*d.app, d.app->connections_room);
    const auto c = d.connections();
    EXPECT_EQ(c.items.size(), k.count - 1);
    EXPECT_EQ(c.active, k.want_active);
    EXPECT_EQ(d.app->connections_room.state->selected, k.want_selected);
    EXPECT_EQ(d.app->connections_room.state->status, "Подключение «Q" + std::to_string(k.row) + "» удалено");
    auto sent = d.commands();
    ASSERT_EQ(sent.size(), 1u);
    // The command names the connection by id, here 10 plus the row, because rows have already
    // shifted by the time the receiver reads it.
    EXPECT_EQ(adapters::control_id(sent[0]), 10 + k.row);
    EXPECT_TRUE(std::holds_alternative<adapters::ControlForget>(sent[0]));
  }
}

// The delete question holds the connection's id: when the list changes while it is open (a
// row deleted in another window, a reload), "Удалить" deletes the connection that was asked
// about, or nothing once that one is gone, never the row that took its place.
TEST(ConnectionsWindow, DeleteConfirmationFollowsTheConnectionNotTheRow) {
  for (bool asked_one_gone : {false, true}) {
    SCOPED_TRACE(asked_one_gone ? "the asked connection is gone" : "a row before it is gone");
    Dialogs d(with_connections({entry(10, ConnectionKind::Quik, "Q0"), entry(11, ConnectionKind::Quik, "Q1"),
                                entry(12, ConnectionKind::Quik, "Q2")}));
    d.open_connections();
    const dialogs::common::DialogLayout dl = dialogs::common::dialog_layout(kPanel);
    const auto g = dialogs::connections::connections_list_geometry(dl);
    // Row i is hit at g.y + 24 + 28 * i + 10: 24 for the header, 28 for each row and 10 to get
    // inside it. Other tests in this file use the same sum.
    const float row1 = g.y + 24 + 10 + 28;
    d.click_at((g.edges[6] + g.edges[7]) / 2, row1);  // the delete button of Q1
    ASSERT_TRUE(std::holds_alternative<ConnectionsDeleteConfirm>(d.mode()));
    {
      // The block ends the write access before the confirming click, which needs the settings
      // itself.
      auto s = d.app->handles.settings->write();
      auto& items = s->connection.items;
      // Either way Q2 ends up in row 1, where Q1 stood when the question was asked. If row 0 goes,
      // Q1 moves up to row 0; if Q1 goes, Q2 takes its place. A deletion by row number would
      // remove Q2 in both cases.
      items.erase(items.begin() + (asked_one_gone ? 1 : 0));
    }
    d.clock.advance(400ms);  // past the double-click time of the asking press
    d.click_at(dl.confirm.x + 5, dl.confirm.y + 5);  // Удалить
    EXPECT_TRUE(std::holds_alternative<ConnectionsList>(d.mode()));
    std::vector<std::string> left;
    for (const auto& e : d.connections().items) left.push_back(e.name);
    auto sent = d.commands();
    if (asked_one_gone) {
      EXPECT_EQ(left, (std::vector<std::string>{"Q0", "Q2"}));
      EXPECT_EQ(d.app->connections_room.state->status, "Не удалено: строки нет");
      EXPECT_TRUE(sent.empty());
    } else {
      EXPECT_EQ(left, std::vector<std::string>{"Q2"});
      EXPECT_EQ(d.app->connections_room.state->status, "Подключение «Q1» удалено");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(adapters::control_id(sent[0]), 11u);
    }
  }
}

TEST(ConnectionsWindow, ToggleSendsStartOrStopByStatus) {
  auto quik = entry(1, ConnectionKind::Quik, "Q");
  auto noport = entry(2, ConnectionKind::Quik, "N");
  noport.addr = "127.0.0.1";
  auto demo = entry(3, ConnectionKind::Demo, "D");
  demo.demo_on = true;
  auto other = entry(4, ConnectionKind::Quik, "Q2");
  other.addr = "127.0.0.1:9002";
  // Row 0 is the active one, so toggling it sends a command straight away, while row 3 first has
  // to be made active.
  Dialogs d(with_connections({quik, noport, demo, other}, 0));
  d.open_connections();
  auto& table = *d.app->handles.connection_status;

  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 0);  // absent: Start
  auto sent = d.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<adapters::ControlStart>(sent[0]));
  EXPECT_EQ(d.app->connections_room.state->status, "Подключение: строка 1 — команда отправлена адаптеру");

  // The same row is toggled again with just its status changed, which shows that the choice
  // between start and stop comes from the status table.
  table.begin(1, 1);
  table.set(1, 1, adapters::StatusConnected{"127.0.0.1:9001"});
  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 0);
  sent = d.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<adapters::ControlStop>(sent[0]));
  EXPECT_EQ(d.app->connections_room.state->status, "Отключение: строка 1 — команда отправлена адаптеру");

  // The address has no port, so the row is refused before a command is sent, and the reason goes
  // into the status line.
  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 1);
  EXPECT_TRUE(d.commands().empty());
  EXPECT_EQ(d.app->connections_room.state->status, "Подключение не годится: " + adapters::connection_error_text(2));

  // Counting starts over here, so the next two numbers belong to the demo row and the activation
  // alone.
  Fixture::saves() = 0;
  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 2);  // demo flips, nothing is sent, the status stays
  EXPECT_FALSE(d.connections().items[2].demo_on);
  EXPECT_TRUE(d.commands().empty());
  EXPECT_EQ(Fixture::saves(), 1);

  // The second save comes from storing the new active row; the start command follows it.
  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 3);  // not active: activated and saved first
  EXPECT_EQ(d.connections().active, 3u);
  EXPECT_EQ(Fixture::saves(), 2);
  EXPECT_EQ(d.commands().size(), 1u);

  // Indexes count from 0 and messages from 1, so index 9 is reported as row 10.
  dialogs::connections::connections_toggle_row(*d.app, d.app->connections_room, 9);
  EXPECT_EQ(d.app->connections_room.state->status, "Строки 10 нет в списке");
}

TEST(ConnectionsWindow, RestartAfterAnEditOnlyForAListeningConnectionWithANewSpec) {
  auto q = entry(5, ConnectionKind::Quik, "Q");
  struct Case {
    // `want` is the message of a restart and also decides the number of commands: one when there
    // is a message, none otherwise.
    const char* name;
    bool listening;
    std::string new_name, new_addr;
    std::optional<std::string> want;
  };
  // A restart needs both a listening connection and a change in what it connects to. A new name
  // alone would drop a working link for nothing, and a stopped connection is not started by an
  // edit.
  const std::vector<Case> cases = {
      {"rename only", true, "Другое имя", "127.0.0.1:9001", std::nullopt},
      {"new address", true, "Q", "127.0.0.1:9100", "Сохранено; подключение на 127.0.0.1:9100"},
      {"stopped", false, "Q", "127.0.0.1:9100", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Dialogs d(with_connections({q}));
    if (k.listening) {
      d.app->handles.connection_status->begin(5, 1);
      d.app->handles.connection_status->set(5, 1, adapters::StatusConnected{"x"});
    }
    auto edited = q;
    edited.name = k.new_name;
    edited.addr = k.new_addr;
    EXPECT_EQ(dialogs::common::connections_apply_restart(*d.app, 0, q, edited), k.want);
    EXPECT_EQ(d.commands().size(), k.want ? 1u : 0u);
  }
}

TEST(ConnectionsWindow, EscapeLeavesModesClosesTheListAndIsGuarded) {
  Dialogs d;
  d.open_connections();
  dialogs::connections::connections_open_kind_picker(d.app->connections_room);
  d.key(false, true, false);
  EXPECT_TRUE(std::holds_alternative<ConnectionsList>(d.mode()));
  EXPECT_EQ(d.app->connections_room.state->status, "Добавление отменено");
  EXPECT_FALSE(dialogs::connections::connections_key_input(*d.app, d.app->connections_room, 'a', false, false, false, kOs));  // not in Form: not handled
  EXPECT_FALSE(dialogs::connections::connections_key_input(*d.app, d.app->connections_room, 0, false, false, true, kOs));
  // No time has passed since the Escape that left the picker, yet this one closes the list.
  // Leaving a mode does not start the 400 ms guard; closing the dialog does.
  d.key(false, true, false);
  EXPECT_FALSE(d.app->connections_room.state);
  EXPECT_EQ(d.panels_of(model::PanelKind::Connections), 0u);
  // The next dialog's Escape within 400 ms is swallowed.
  d.open_connections();
  dialogs::connections::connections_open_kind_picker(d.app->connections_room);
  // 399 ms after the close, Escape is still swallowed and the picker stays. One more millisecond
  // makes 400 and it works, so the limit itself is already free and the swallowed press has not
  // started the wait again.
  d.clock.advance(399ms);
  d.key(false, true, false);
  EXPECT_TRUE(std::holds_alternative<dialogs::connections::ConnectionsKindPicker>(d.mode()));
  d.clock.advance(1ms);
  d.key(false, true, false);
  EXPECT_TRUE(std::holds_alternative<ConnectionsList>(d.mode()));
}

TEST(ConnectionsWindow, ADoubleClickOpensTheRowItWasMadeOn) {
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "A"), entry(2, ConnectionKind::Quik, "B")}));
  d.open_connections();
  const auto g = dialogs::connections::connections_list_geometry(dialogs::common::dialog_layout(kPanel));
  const float row0 = g.y + 24 + 10, row1 = row0 + 28, x = g.x + 4;
  d.click_at(x, row0);
  d.clock.advance(100ms);
  d.click_at(x, row1);  // within 400 ms, but on another row
  EXPECT_FALSE(d.app->connection_settings_room.state);
  EXPECT_EQ(d.app->connections_room.state->selected, 1u);
  // The second press on row 1 comes 399 ms after the first one there, just inside the limit, so it
  // counts as a double click. The press on row 0 does not take part.
  d.clock.advance(399ms);
  d.click_at(x, row1);
  ASSERT_TRUE(d.app->connection_settings_room.state);
  EXPECT_EQ(d.app->connection_settings_room.state->connection_id, 2u);
}

TEST(ConnectionsWindow, TheWheelBringsEveryRowInReach) {
  std::vector<settings::ConnectionSettings> items;
  for (uint64_t i = 0; i < 12; ++i) items.push_back(entry(i + 1, ConnectionKind::Quik, "Q"));
  Dialogs d(with_connections(items));
  d.open_connections();
  render::OsWindow os;
  // Small enough that the twelve rows do not all fit, which is asserted below; with all of them
  // visible there would be nothing to scroll.
  os.config.width = 300, os.config.height = 328;
  os.has_title_bar = true;
  d.app->windows.os_windows[kOs] = std::move(os);
  const render::OsWindow& w = d.app->windows.os_windows[kOs];
  // The scroll works out its rows from the OS window, so the test takes the panel's rectangle from
  // there too and does not use kPanel.
  const auto rect = panel_rect_in_window(*d.app, w, kOs, d.app->connections_room.state->panel_id);
  ASSERT_TRUE(rect);
  const uint64_t visible =
      dialogs::connections::connections_list_geometry(dialogs::common::dialog_layout(*rect)).visible_rows;
  ASSERT_LT(visible, 12u);
  // Far more than the list holds: the first row stops at 12 minus the visible rows, so the last
  // row is at the bottom and no empty space follows it.
  ASSERT_TRUE(dialogs::connections::connections_scroll(*d.app, d.app->connections_room, -100, w, kOs));
  EXPECT_EQ(d.app->connections_room.state->first_row, 12 - visible);
  // The hit test shares the first row: the top row is now the first one scrolled to.
  const auto g = dialogs::connections::connections_list_geometry(dialogs::common::dialog_layout(*rect));
  const auto hit = dialogs::connections::connections_hit(dialogs::common::dialog_layout(*rect), g.x + 4, g.y + 24 + 10,
                                                         d.mode(), 12, d.app->connections_room.state->first_row);
  EXPECT_EQ(hit, (dialogs::connections::ConnectionsHit{ConnectionsHitCode::SelectRow, 12 - visible}));
  ASSERT_TRUE(dialogs::connections::connections_scroll(*d.app, d.app->connections_room, 3, w, kOs));
  EXPECT_EQ(d.app->connections_room.state->first_row, 12 - visible - 3);
  // A wheel value that is not a number is accepted but moves nothing. Converting it to a row
  // number would be undefined behaviour in C++.
  ASSERT_TRUE(dialogs::connections::connections_scroll(*d.app, d.app->connections_room, std::nanf(""), w, kOs));
  EXPECT_EQ(d.app->connections_room.state->first_row, 12 - visible - 3);
}

// ---- connection-settings window ----

TEST(ConnectionSettingsWindow, OpensByRowAndWorksByConnectionId) {
  auto a = entry(4, ConnectionKind::Quik, "A");
  auto b = entry(7, ConnectionKind::Quik, "B");
  Dialogs d(with_connections({a, b}));
  d.open_connections();
  LogCapture logs;
  // The list has rows 0 and 1. The log gives the index as passed, 3, while the message in the
  // connections window counts from 1 and says 4.
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 3);
  EXPECT_TRUE(logs.contains("connection settings: row 3 has no settings"));
  EXPECT_EQ(d.app->connections_room.state->status, "Строки 4 нет в списке");

  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 1);
  // The list already holds kOs, so each settings window opened here gets an OS id of its own.
  d.link_last(kOs + 1);
  ASSERT_TRUE(d.app->connection_settings_room.state);
  d.app->connection_settings_room.state->form.field(model::kFieldName).text = "B2";
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 1);  // the same row: the draft stays
  EXPECT_EQ(d.app->connection_settings_room.state->form.field(model::kFieldName).text, "B2");
  EXPECT_EQ(d.panels_of(model::PanelKind::ConnectionSettings), 1u);

  // Row 0 goes away meanwhile: the save finds connection 7 at its new row.
  {
    auto s = d.app->handles.settings->write();
    // Connection 7 moves from row 1 to row 0. A save by the remembered row would now point past
    // the end of the list.
    s->connection.items.erase(s->connection.items.begin());
  }
  dialogs::connection_settings::connection_settings_save(*d.app, d.app->connection_settings_room);
  EXPECT_FALSE(d.app->connection_settings_room.state);
  EXPECT_EQ(d.connections().items[0].name, "B2");
  EXPECT_EQ(d.app->connections_room.state->status, "Сохранено");

  // Gone altogether: nothing stored, the window stays.
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  d.link_last(kOs + 2);
  {
    auto s = d.app->handles.settings->write();
    s->connection.items.clear();
  }
  dialogs::connection_settings::connection_settings_save(*d.app, d.app->connection_settings_room);
  ASSERT_TRUE(d.app->connection_settings_room.state);
  // The window stays open with its draft, because closing it would look like a successful save.
  EXPECT_EQ(d.app->connection_settings_room.state->form.status, "Не сохранено: строки нет");
}

TEST(ConnectionSettingsWindow, AnotherRowReplacesTheDraftAndRenamesTheWindow) {
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "A"), entry(2, ConnectionKind::Quik, "B")}));
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  d.link_last();
  d.app->connection_settings_room.state->form.field(model::kFieldName).text = "draft";
  // A different row drops the unsaved draft and reuses the same window. That is why there is no
  // second link_last, and why the window's title has to change along with its content.
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 1);
  EXPECT_EQ(d.app->connection_settings_room.state->connection_id, 2u);
  EXPECT_EQ(d.app->connection_settings_room.state->form.field(model::kFieldName).text, "B");
  EXPECT_EQ(d.app->handles.workspace->read()->windows.back().name, "Настройки подключения: B");
}

TEST(ConnectionSettingsWindow, EmptyAccountNameAndEscape) {
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "A")}));
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  d.link_last();
  // Refers into the room's state, so it is good until the last Escape closes the window; the final
  // check goes through the room instead.
  auto& st = *d.app->connection_settings_room.state;
  // Puts the focus into the account name, so that Backspace and Enter below act on it and not on
  // the connection's own fields.
  st.focused_account_field = 0;
  while (!st.account_name.text.empty())
    ASSERT_TRUE(dialogs::connection_settings::connection_settings_key_input(*d.app, d.app->connection_settings_room, 0, true, false, false, kOs));
  ASSERT_TRUE(dialogs::connection_settings::connection_settings_key_input(*d.app, d.app->connection_settings_room, 0, false, false, true, kOs));
  EXPECT_EQ(st.form.status, "Не сохранено: имя счёта не может быть пустым");
  // The empty name is refused before any write, so the account keeps the name it had.
  EXPECT_EQ(Fixture::saves(), 0);
  st.delete_armed = true;
  ASSERT_TRUE(dialogs::connection_settings::connection_settings_key_input(*d.app, d.app->connection_settings_room, 0, false, true, false, kOs));
  EXPECT_FALSE(st.delete_armed);  // Escape only hides the confirmation
  // Moves past the 400 ms guard, so the next Escape is taken as a new press and closes the window.
  d.clock.advance(400ms);
  ASSERT_TRUE(dialogs::connection_settings::connection_settings_key_input(*d.app, d.app->connection_settings_room, 0, false, true, false, kOs));
  EXPECT_FALSE(d.app->connection_settings_room.state);
}

TEST(ConnectionSettingsWindow, QuikRefreshAsksTheBridgeAndCopiesItsAccounts) {
  Dialogs d(with_connections({entry(6, ConnectionKind::Quik, "Q")}));
  // The table the trading side reads too (start-up hands over the core loop's).
  ASSERT_TRUE(d.app->handles.trade_accounts);
  (*d.app->handles.trade_accounts->write())[6] = {core::events::AccountInfo{"F1", "L01", "Основной", {"TQBR"}, 0, 6, 6}};
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  auto sent = d.sent();
  ASSERT_EQ(sent.size(), 1u);
  // Opening the window asks the bridge of this one connection for its accounts; the target is the
  // connection's id, 6, not its row 0.
  EXPECT_EQ(sent[0].target, adapters::CommandTarget::of(6));
  EXPECT_TRUE(std::holds_alternative<adapters::BridgeRefreshAccounts>(sent[0].command));
  // The account already in the table is shown at once, without waiting for the bridge to reply.
  ASSERT_EQ(d.app->connection_settings_room.state->quik_accounts.size(), 1u);
  // The window keeps its own copy of the accounts. A tick compares it with the table and returns
  // true when it had to copy, so an unchanged table gives false and the account added next gives
  // true.
  EXPECT_FALSE(dialogs::connection_settings::connection_settings_tick(*d.app, d.app->connection_settings_room));  // unchanged
  (*d.app->handles.trade_accounts->write())[6].push_back({"F1", "L02", "", {}, 0, 6, 6});
  EXPECT_TRUE(dialogs::connection_settings::connection_settings_tick(*d.app, d.app->connection_settings_room));
  EXPECT_EQ(d.app->connection_settings_room.state->quik_accounts.size(), 2u);
}

TEST(ConnectionSettingsWindow, DeleteSendsForgetAndReportsInTheList) {
  Dialogs d(with_connections({entry(1, ConnectionKind::Quik, "A"), entry(2, ConnectionKind::Quik, "B")}, 1));
  d.open_connections();
  dialogs::connection_settings::connection_settings_open(*d.app, d.app->connection_settings_room, 0);
  d.link_last(kOs + 1);
  d.app->connection_settings_room.state->delete_armed = true;
  dialogs::connection_settings::connection_settings_delete_confirmed(*d.app, d.app->connection_settings_room);
  EXPECT_FALSE(d.app->connection_settings_room.state);
  EXPECT_EQ(d.connections().items.size(), 1u);
  // Row 1 was active. With A gone B moves up to row 0 and the index follows it, so the same
  // connection remains active.
  EXPECT_EQ(d.connections().active, 0u);
  // The settings window is closed by the deletion, so the result is reported in the list, which is
  // still open.
  EXPECT_EQ(d.app->connections_room.state->status, "Подключение «A» удалено");
  auto sent = d.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(adapters::control_id(sent[0]), 1u);
}

}  // namespace
}  // namespace korvid::ui::app
