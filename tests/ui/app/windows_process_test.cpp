// Runs the real program on a private X display: the main window appears in the accessibility
// dump with its chrome, status bar and panels, and SIGTERM ends it with status 0 after saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gl_env.h"
#include "support/korvid_child.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace korvid::testing;

TEST(KorvidWindows, MainWindowIsShownAndSigtermSavesAndExits) {
  korvid::ui::render::testing::PrivateXvfb xvfb;
  std::string why;
  auto display = xvfb.start(&why);
  if (!display) GTEST_SKIP() << why;
  TempDir dir;
  std::string dump = (dir / "a11y.json").string();
  KorvidChild c = start_korvid(KORVID_BIN, (dir / "base").string(), (dir / "korvid.log").string(),
                               {"DISPLAY=" + *display, "KORVID_A11Y_DUMP=" + dump,
                                "KORVID_SEAL_KEY_FILE=" + (dir / "seal" / "master.key").string()});
  ASSERT_GT(c.pid, 0);
  bool shown = wait_for_text(dump, "\"surface\": \"KORVID\"", 60s);
  if (!shown && slurp(c.log_path).find("OpenGL") != std::string::npos) {
    kill(c.pid, SIGKILL);
    wait_exit(c.pid, 10s);
    GTEST_SKIP() << "no usable OpenGL on the private display:\n" << slurp(c.log_path);
  }
  ASSERT_TRUE(shown) << slurp(c.log_path);
  ASSERT_TRUE(wait_for_text(dump, "\"label\": \"Panel Tape", 10s)) << slurp(dump);
  // A fresh base: the panels carry the --symbol instrument.
  const std::string a11y = slurp(dump);
  for (const char* label : {"\"label\": \"KORVID\"", "\"label\": \"Status bar\"", "\"label\": \"Закрыть окно\"",
                            "\"label\": \"Panel DOM BTCUSDT\"", "\"label\": \"Panel Tape BTCUSDT\"", "\"seq\": "}) {
    EXPECT_NE(a11y.find(label), std::string::npos) << label << "\n" << a11y;
  }
  auto workspace_file = dir / "base" / "config" / "workspace.toml";
  std::error_code ec;
  std::filesystem::remove(workspace_file, ec);

  kill(c.pid, SIGTERM);
  EXPECT_EQ(wait_exit(c.pid, 30s), 0) << slurp(c.log_path);
  EXPECT_TRUE(std::filesystem::exists(workspace_file)) << "the close path saves the workspace";
  EXPECT_NE(slurp(c.log_path).find("window 1 shown: «KORVID»"), std::string::npos) << slurp(c.log_path);
}

}  // namespace
