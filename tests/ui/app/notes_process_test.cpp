// The real program on a private X display: text typed into a notes page with real X input is
// in the notebook file when SIGTERM comes 0.3 s later, well before the one-second autosave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "korvid_on_x.h"

namespace {

using namespace std::chrono_literals;
using namespace korvid::testing;

// One main window holding one notes panel.
constexpr const char* kWorkspace = R"([workspace]
name = "main"
active_window = 0

[[workspace.windows]]
id = 1
name = "main"
symbol = ""
kind = "main"

[[workspace.windows.panels]]
id = 1
kind = "notes"
symbol = ""
tick_group = 1
header_hidden = false

[workspace.windows.content]
type = "leaf"
panel_id = 1
)";

TEST(NotesAutosave, SigtermSoonAfterTypingKeepsTheText) {
  KorvidOnX x;
  if (const std::string why = x.prepare(); !why.empty()) GTEST_SKIP() << why;
  const auto config = x.config();
  std::ofstream(config / "workspace.toml") << kWorkspace;
  const std::string dump = x.dump();
  KorvidChild c = start_korvid(KORVID_BIN, x.base().string(), (x.dir / "korvid.log").string(), x.env());
  ASSERT_GT(c.pid, 0);
  if (!wait_for_text(dump, "\"label\": \"Жирный\"", 60s)) {
    kill(c.pid, SIGKILL);
    wait_exit(c.pid, 10s);
    GTEST_SKIP() << "the notes panel did not show:\n" << slurp(c.log_path);
  }
  std::string id = x_command(x.display, "xdotool search --onlyvisible --name '^KORVID$'");
  if (auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
  ASSERT_FALSE(id.empty());
  // A press on the empty page, then the words as a keyboard sends them.
  x_command(x.display, "xdotool mousemove --window " + id + " 300 300 click 1 sleep 0.2 type --delay 40 'Entry 101.5 stop'");
  std::this_thread::sleep_for(300ms);
  kill(c.pid, SIGTERM);
  ASSERT_EQ(wait_exit(c.pid, 30s), 0) << slurp(c.log_path);
  const auto book = config / "notes" / "panel-1.notebook.toml";
  ASSERT_TRUE(std::filesystem::exists(book)) << slurp(c.log_path);
  EXPECT_NE(slurp(book.string()).find("Entry 101.5 stop"), std::string::npos) << slurp(book.string());
  for (const auto& e : std::filesystem::directory_iterator(config / "notes"))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
