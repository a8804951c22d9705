// What a start keeps clear of the files it did not read: new panels take no id a kept file
// names, and a key file that does not read holds back no save.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "korvid/settings/files.h"
#include "korvid/settings/keys.h"
#include "korvid/settings/loader.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"
#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/dialogs/connection_settings/room.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/panel_ids.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/app/shell.h"
#include "support/file_util.h"
#include "support/scoped_env.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;
namespace stdfs = std::filesystem;

// The files of a user's layout DOM 1 | tape 2 | notes 3, the layout itself damaged.
constexpr std::string_view kNotebook = "[[page]]\nid = 1\ncaption = \"План\"\ntext = \"уровень 42, стоп 41.5\"\n";

struct Start {
  korvid::testing::TempDir seal;
  korvid::testing::ScopedEnv seal_env{"KORVID_SEAL_KEY_FILE", (seal.path() / "master.key").c_str()};
  Fixture f;
  stdfs::path config() const { return f.app->config_dir.parent_path(); }
  // The start as the program runs it without windows: settings, workspace, the first notice.
  void run() {
    settings::clear_protected_files();
    settings::Settings loaded = settings::load_settings(f.app->config_dir);
    *f.app->handles.workspace->write() = restore_workspace(loaded.workspace, "BTCUSDT", f.app->config_dir);
    *f.app->handles.settings->write() = std::move(loaded);
    f.app->settings_writer = nullptr;
    resume_after_windows(*f.app);
  }
  std::vector<std::string> notice() const { return f.app->notice ? f.app->notice->second : std::vector<std::string>{}; }
  bool notice_has(std::string_view line) const {
    const auto lines = notice();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

std::vector<uint64_t> panel_ids(const model::Workspace& ws) {
  std::vector<uint64_t> out;
  for (const auto& w : ws.windows)
    for (const auto& [id, p] : w.panels) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

// Each store's file, set-aside copy and side file names its panel; names of other files do not.
TEST(PanelIdFloor, EveryFileThatNamesAPanelKeepsItsIdFromNewPanels) {
  struct Case {
    const char* file;  // under the base folder (config/ holds the configuration)
    uint64_t first_new;
  };
  const Case cases[] = {
      {"config/panels/7.toml", 8},
      {"config/panels/7.toml.broken", 8},
      {"config/panels/11.toml.tmp", 12},
      {"config/notes/panel-3.notebook.toml", 4},
      {"config/notes/panel-9.notebook.toml.unsaved-1700000000", 10},
      {"config/notes/panel-5.pos.closed-1700000000", 6},
      {"config/notes/panel-4.txt", 5},
      {"config/drawings/panel-12-BTCUSDT.toml", 13},
      {"config/drawings/panel-14-BTCUSDT.toml.broken", 15},
      {"panel-15.notebook.toml.unsaved-1700000000", 16},  // the data folder
      {"config/panels/dom.toml", 1},
      {"config/panels/7x.toml", 1},
      {"config/notes/price-BTCUSDT.txt", 1},
      {"config/notes/panel-.txt", 1},
      {"config/drawings/BTCUSDT.toml", 1},
      {"config/price_notes/panel-30.txt", 1},  // price notes are per symbol
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Fixture f;
    const stdfs::path base = f.app->config_dir.parent_path().parent_path();
    korvid::testing::put_file(base / c.file, "x");
    EXPECT_EQ(panel_id_floor(f.app->config_dir), c.first_new);
    // The start's own new panels (a fresh window's DOM and tape) and every later one start there.
    model::Workspace ws = restore_workspace({}, "BTCUSDT", f.app->config_dir);
    EXPECT_EQ(panel_ids(ws), (std::vector<uint64_t>{c.first_new, c.first_new + 1}));
    EXPECT_EQ(ws.take_panel_id(), c.first_new + 2);
  }
}

// A layout reset keeps the user's notebook, per-panel file and drawings; no panel of the run
// takes their ids, so a new notes panel writes a notebook of its own.
TEST(PanelIdFloor, AResetLayoutsNewNotesPanelLeavesTheKeptNotebookAsItWas) {
  Start s;
  const stdfs::path cfg = s.config();
  korvid::testing::put_file(cfg / "workspace.toml", "[workspace\nname = \"main\"\n");
  korvid::testing::put_file(cfg / "notes" / "panel-3.notebook.toml", kNotebook);
  s.run();
  ASSERT_TRUE(s.notice_has("workspace.toml: раскладка окон сброшена → копия workspace.toml.broken"));
  for (uint64_t id : panel_ids(*s.f.app->handles.workspace->read())) EXPECT_GT(id, 3u);

  open_aux_panel(*s.f.app, PanelKind::Notes);
  const uint64_t notes = *s.f.app->notes_room.focus_panel;
  EXPECT_GT(notes, 3u);
  // Its first page edited and written out as the exit does.
  model::workspace_panel(s.f.ws_mut(), notes)->notes->pages[0].doc = model::rich_text_from_plain("новая страница");
  panels::notes::notes_mark_dirty(*s.f.app, s.f.app->notes_room, notes);
  panels::notes::notes_flush_all(*s.f.app, s.f.app->notes_room);
  EXPECT_NE(korvid::testing::slurp(cfg / "notes" / fmt::format("panel-{}.notebook.toml", notes)).find("новая страница"),
            std::string::npos);
  ASSERT_TRUE(save_workspace(*s.f.app).ok());
  EXPECT_EQ(korvid::testing::slurp(cfg / "notes" / "panel-3.notebook.toml"), kNotebook);
}

// A key file in a directory's place: every save still writes the settings, the key file is left
// as it is, and the start notice says what it means.
TEST(KeyFile, AnUnreadableKeyFileHoldsBackNoSaveAndIsNamedAtStart) {
  Start s;
  const stdfs::path cfg = s.config();
  stdfs::create_directories(cfg / "secrets.bin" / "inside");
  s.run();
  EXPECT_TRUE(s.notice_has(
      "ключи подключений не прочитаны: secrets.bin (Is a directory); файл оставлен как есть"))
      << ::testing::PrintToString(s.notice());
  s.f.ws_mut().name = "после";
  ASSERT_TRUE(save_workspace(*s.f.app).ok());
  EXPECT_NE(korvid::testing::slurp(cfg / "workspace.toml").find("name = \"после\""), std::string::npos);
  EXPECT_TRUE(stdfs::is_directory(cfg / "secrets.bin" / "inside"));
  EXPECT_FALSE(s.f.app->settings_save_failed);

  // Keys typed into a connection this run cannot be kept: the settings are saved, the save says so.
  {
    auto st = s.f.app->handles.settings->write();
    auto c = settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    c.id = 7;
    c.api_key = "key-7";
    c.api_secret = "secret-7";
    st->connection.items.push_back(c);
  }
  EXPECT_FALSE(save_settings_now(*s.f.app).ok());
  EXPECT_NE(korvid::testing::slurp(cfg / "connections.toml").find("id = 7"), std::string::npos);
  EXPECT_EQ(korvid::testing::slurp(cfg / "connections.toml").find("key-7"), std::string::npos);
  EXPECT_TRUE(stdfs::is_directory(cfg / "secrets.bin" / "inside"));
}

// A damaged key file: the start says its keys were not read, the connection whose pair it held
// asks for the keys again, and the save that sets it aside names the copy at once.
TEST(KeyFile, ADamagedKeyFileIsSetAsideByTheNextSaveAndItsConnectionAsksForItsKeys) {
  Start s;
  const stdfs::path cfg = s.config();
  {
    auto st = s.f.app->handles.settings->write();
    auto c = settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    c.id = 5;
    c.api_key = "key-5";
    c.api_secret = "secret-5";
    st->connection.items.push_back(c);
    ASSERT_TRUE(settings::save_connection_secrets(s.f.app->config_dir, *st).ok());
  }
  const std::string whole = korvid::testing::slurp(cfg / "secrets.bin");
  ASSERT_NE(whole.find("\"5\""), std::string::npos);
  const std::string cut = whole.substr(0, whole.size() / 2);
  korvid::testing::put_file(cfg / "secrets.bin", cut);

  s.run();
  EXPECT_TRUE(s.notice_has("ключи подключений не прочитаны: secrets.bin (файл повреждён)"))
      << ::testing::PrintToString(s.notice());
  size_t row = 0;
  {
    auto st = s.f.app->handles.settings->read();
    const auto& items = st->connection.items;
    auto it = std::find_if(items.begin(), items.end(), [](const auto& c) { return c.id == 5; });
    ASSERT_NE(it, items.end());
    EXPECT_TRUE(it->api_key.empty());
    row = static_cast<size_t>(it - items.begin());
  }
  ASSERT_TRUE(s.f.app->open_dialog(model::PanelKind::ConnectionSettings, row));
  ASSERT_TRUE(s.f.app->connection_settings_room.state);
  EXPECT_TRUE(s.f.app->connection_settings_room.state->form.keys_lost);
  {
    // Said on the form's status line, whole in the narrowest window.
    const render::Rect narrow{0, 0, 480, 640};
    auto measure = render::text_measure_context_new();
    render::DrawList list;
    dialogs::connection_settings::connection_settings_render(
        narrow, *s.f.app->connection_settings_room.state,
        dialogs::common::DrawTarget{s.f.app->ui_metrics, -1, -1, list, *measure, 0});
    const auto& runs = measure->queues.main;
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                            [](const auto& r) { return r.text == dialogs::common::kKeysLostText; }));
    const auto line = dialogs::common::connection_form_layout(dialogs::common::dialog_layout(narrow),
                                                              settings::ConnectionKind::Binance)
                          .status_line;
    EXPECT_LE(render::text_width_cached(*measure, dialogs::common::kKeysLostText, s.f.app->ui_metrics.font_size_small),
              line.w);
  }

  s.f.app->notice.reset();
  ASSERT_TRUE(save_workspace(*s.f.app).ok());
  EXPECT_TRUE(s.notice_has("secrets.bin → копия secrets.bin.broken")) << ::testing::PrintToString(s.notice());
  EXPECT_EQ(korvid::testing::slurp(cfg / "secrets.bin.broken"), cut);
  EXPECT_FALSE(s.f.app->settings_save_failed);

  // Keys entered again are sealed into a new key file and the connection asks no more.
  {
    auto st = s.f.app->handles.settings->write();
    for (auto& c : st->connection.items)
      if (c.id == 5) c.api_key = "key-5b", c.api_secret = "secret-5b";
  }
  ASSERT_TRUE(save_settings_now(*s.f.app).ok());
  auto store = settings::secrets_file_from_json(cfg / "secrets.bin");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->pairs.at(5).api_key, "key-5b");
  EXPECT_FALSE(settings::keys_lost(cfg / "secrets.bin", 5));
}

}  // namespace
}  // namespace korvid::ui::app
