// Runs the real program without a display: start-up log lines in order, a windowless run, a
// clean exit on SIGINT, the --symbol instrument in the fresh panels, and a second instance
// refused with status 2.
#include <gtest/gtest.h>

#include <string>

#include "support/korvid_child.h"
#include "korvid/settings/files.h"
#include "support/file_util.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace korvid::testing;

using Child = KorvidChild;

Child start(const std::string& config_dir, const std::string& log_path) {
  return start_korvid(KORVID_BIN, config_dir, log_path);
}

TEST(KorvidProcess, StartsInOrderStopsOnSigintAndRefusesASecondInstance) {
  korvid::testing::TempDir dir;
  Child first = start(dir.path().string(), (dir / "first.log").string());
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(wait_for_text(first.log_path, "adapter: not started (autoconnect is off)", 20s)) << slurp(first.log_path);

  Child second = start(dir.path().string(), (dir / "second.log").string());
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(wait_exit(second.pid, 20s), 2);
  EXPECT_NE(slurp(second.log_path).find("second instance refused, lock: "), std::string::npos);
  EXPECT_EQ(slurp(second.log_path).find("Zelk starting"), std::string::npos);

  kill(first.pid, SIGINT);
  EXPECT_EQ(wait_exit(first.pid, 20s), 0);

  const std::string log = slurp(first.log_path);
  const char* in_order[] = {
      "trace: on (book,feed)",
      "config: ",
      "single instance: ",
      "Zelk starting (symbol=BTCUSDT)",
      "adapter: autoconnect is off, not started",
      "Renderer backend: Авто",
      "Workspace restored: 1 window(s)",
      "Subscribe queued: BTCUSDT (Any)",
      "Initial subscriptions queued: 1",
  };
  size_t pos = 0;
  for (const char* line : in_order) {
    size_t at = log.find(line, pos);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (at != std::string::npos) pos = at;
  }
  EXPECT_NE(log.find("CoreEventLoop started"), std::string::npos);
  EXPECT_NE(log.find(": running without windows"), std::string::npos) << log;
  // A fresh base's panels take the instrument of --symbol and keep it in the saved workspace.
  const std::string stored = slurp((dir / "config" / "workspace.toml").string());
  EXPECT_NE(stored.find("\"BTCUSDT\""), std::string::npos) << stored;
}

// A lock file that cannot be opened for writing (a directory in its place) refuses the start as a
// held lock does: a second terminal could otherwise run on the same files.
TEST(KorvidProcess, RefusesToStartWhenTheLockFileCannotBeOpened) {
  korvid::testing::TempDir dir;
  std::filesystem::create_directories(dir / "config" / "zelk.lock");
  Child child = start(dir.path().string(), (dir / "child.log").string());
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(wait_exit(child.pid, 20s), 2);
  const std::string log = slurp(child.log_path);
  EXPECT_NE(log.find("single instance lock unavailable, start refused: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Zelk starting"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "workspace.toml"));
}

// The program's own layout cut right after the window's `kind = "main"` (the window's panels
// and dock tree gone): the start sets it aside and says so, and neither the default layout it
// runs with nor the exit's save removes the DOM's own settings file.
TEST(KorvidProcess, ALayoutCutShortKeepsThePanelFilesAndIsSetAside) {
  korvid::testing::TempDir dir;
  korvid::testing::ScopedEnv seal("KORVID_SEAL_KEY_FILE", (dir / "seal" / "master.key").c_str());
  const std::filesystem::path config = dir / "config";
  korvid::settings::Settings s = korvid::settings::settings_default();
  s.interface.scheme_chosen = true;
  korvid::settings::WindowSettings w;
  w.id = 1;
  w.name = "main";
  korvid::settings::PanelSettings dom;
  dom.id = 7;
  dom.symbol = "BTCUSDT";
  dom.tick_group = 1;
  dom.dom_settings = korvid::settings::DomPanelSettings{};
  dom.dom_settings->style.row_height = 31.0f;
  w.panels = {dom};
  w.content = korvid::settings::DockNodeSettings{korvid::settings::DockLeaf{7}};
  s.workspace.windows = {w};
  ASSERT_TRUE(korvid::settings::write_settings_files(config, s).ok());
  const std::string layout = slurp((config / "workspace.toml").string());
  const std::string panel_file = slurp((config / "panels" / "7.toml").string());
  ASSERT_NE(panel_file.find("row_height = 31.0"), std::string::npos) << panel_file;
  const std::string kind_line = "kind = \"main\"\n";
  ASSERT_NE(layout.find(kind_line), std::string::npos) << layout;
  const std::string cut = layout.substr(0, layout.find(kind_line) + kind_line.size());
  korvid::testing::put_file(config / "workspace.toml", cut);

  Child c = start(dir.path().string(), (dir / "korvid.log").string());
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(wait_for_text(c.log_path, "adapter: not started (autoconnect is off)", 20s)) << slurp(c.log_path);
  kill(c.pid, SIGINT);
  EXPECT_EQ(wait_exit(c.pid, 20s), 0);
  const std::string log = slurp(c.log_path);
  EXPECT_NE(log.find("settings: " + (config / "workspace.toml").string() +
                     " is not usable (cut short: window 1 has no `panels`)"),
            std::string::npos)
      << log;
  EXPECT_EQ(slurp((config / "workspace.toml.broken").string()), cut);
  EXPECT_NE(slurp((config / "workspace.toml").string()), cut);  // the exit wrote the default layout
  EXPECT_EQ(slurp((config / "panels" / "7.toml").string()), panel_file);
  EXPECT_EQ(log.find("removed stale"), std::string::npos) << log;
}

}  // namespace
