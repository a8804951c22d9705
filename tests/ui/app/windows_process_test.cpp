// Runs the real program on a private X display: the main window appears in the accessibility
// dump with its chrome, status bar and panels, and SIGTERM ends it with status 0 after saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gl_env.h"
#include "korvid_on_x.h"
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

struct XGeometry {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const XGeometry&, const XGeometry&) = default;
};
std::ostream& operator<<(std::ostream& o, const XGeometry& g) {
  return o << g.w << "x" << g.h << " at (" << g.x << ", " << g.y << ")";
}

// The shown window titled exactly "KORVID" (the main window) and where it is.
std::optional<std::pair<std::string, XGeometry>> main_window_geometry(const std::string& display) {
  std::string id = x_command(display, "xdotool search --onlyvisible --name '^KORVID$'");
  if (auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
  if (id.empty()) return std::nullopt;
  const std::string shell = x_command(display, "xdotool getwindowgeometry --shell " + id);
  XGeometry g;
  if (std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.w, &g.h) != 4)
    return std::nullopt;
  return std::make_pair(id, g);
}

// Polls until the main window stands at `want` (10 s); the last geometry seen.
std::optional<XGeometry> wait_geometry(const std::string& display, const XGeometry& want) {
  std::optional<XGeometry> seen;
  for (int i = 0; i < 500; ++i) {
    if (auto g = main_window_geometry(display)) {
      seen = g->second;
      if (*seen == want) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return seen;
}

// The real pointer drags the main window by its title bar: the window follows the pointer
// exactly, however fast the motion comes, and the next start puts it back there.
TEST(KorvidWindows, TitleBarDragFollowsThePointerAndTheMainWindowComesBackThereAfterARestart) {
  // The first run is done: the wizard's window would take the drag's pointer.
  KorvidOnX x;
  if (const std::string why = x.prepare(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> env = x.env();
  KorvidChild c = start_korvid(KORVID_BIN, x.base().string(), (x.dir / "korvid.log").string(), env);
  ASSERT_GT(c.pid, 0);
  if (!wait_for_text(x.dump(), "\"surface\": \"KORVID\"", 60s)) {
    kill(c.pid, SIGKILL);
    wait_exit(c.pid, 10s);
    GTEST_SKIP() << "the main window did not show:\n" << slurp(c.log_path);
  }
  auto first = main_window_geometry(x.display);
  ASSERT_TRUE(first);
  const std::string id = first->first;
  // Smaller than the screen, so the work-area clamp leaves every position alone.
  x_command(x.display, "xdotool windowsize " + id + " 900 600 windowmove " + id + " 100 100");
  auto placed = wait_geometry(x.display, {100, 100, 900, 600});
  ASSERT_EQ(placed, (XGeometry{100, 100, 900, 600}));
  // Between the menu and the window buttons; 24 steps of (+7, +5) as fast as xdotool sends.
  std::string drag = "xdotool mousemove 700 110 sleep 0.3 mousedown 1";
  for (int i = 1; i <= 24; ++i) drag += " mousemove " + std::to_string(700 + 7 * i) + " " + std::to_string(110 + 5 * i);
  drag += " sleep 0.5 mouseup 1";
  x_command(x.display, drag);
  const XGeometry want{100 + 7 * 24, 100 + 5 * 24, 900, 600};
  auto dragged = wait_geometry(x.display, want);
  EXPECT_EQ(dragged, want) << "the window did not move with the pointer 1:1";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  kill(c.pid, SIGTERM);
  ASSERT_EQ(wait_exit(c.pid, 30s), 0) << slurp(c.log_path);
  ASSERT_TRUE(dragged);
  std::filesystem::remove(x.dir / "a11y.json");
  KorvidChild again = start_korvid(KORVID_BIN, x.base().string(), (x.dir / "korvid2.log").string(), env);
  ASSERT_GT(again.pid, 0);
  ASSERT_TRUE(wait_for_text(x.dump(), "\"surface\": \"KORVID\"", 60s)) << slurp(again.log_path);
  auto back = wait_geometry(x.display, *dragged);
  EXPECT_EQ(back, dragged) << "the restart did not put the main window back\n" << slurp(again.log_path);
  kill(again.pid, SIGTERM);
  EXPECT_EQ(wait_exit(again.pid, 30s), 0) << slurp(again.log_path);
}

}  // namespace
