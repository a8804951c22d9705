// Runs the real program without a display: start-up log lines in order, a windowless run, a
// clean exit on SIGINT, the --symbol instrument in the fresh panels, and a second instance
// refused with status 2.
#include <gtest/gtest.h>

#include <string>

#include "support/korvid_child.h"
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

}  // namespace
