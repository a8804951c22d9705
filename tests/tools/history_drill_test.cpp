// history_drill as a process against a loopback archive: a wrong checksum, the right file,
// and a rerun answered from the print store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "korvid/util/fileio.h"
#include "support/fake_archive.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// The log is what the child wrote to stderr. Status stays -1 when the child could not be started
// or did not exit normally.
struct DrillRun {
  int status = -1;
  std::string log;
};

// Runs the drill to its end and returns its exit status with its log. Repeated calls with one
// directory share what earlier runs stored there.
DrillRun drill(const std::filesystem::path& dir, const std::string& archive) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    // Inherited settings are dropped first, so the values appended below have no duplicate and the
    // caller's shell cannot change the run.
    if (v.rfind("KORVID_BINANCE_", 0) == 0 || v.rfind("SPDLOG_LEVEL=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("KORVID_BINANCE_ARCHIVE=" + archive);
  env.push_back("KORVID_BINANCE_ARCHIVE_MIRROR=" + archive);
  // Loopback port 1 keeps requests to this endpoint on the machine.
  env.push_back("KORVID_BINANCE_FUTURES_REST=http://127.0.0.1:1");
  env.push_back("KORVID_LOG_STYLE=never");
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must be complete by now and outlive the
  // spawn call; growing it could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {HISTORY_DRILL_BIN, dir.string(), "--source", "binance:futures", "--symbol",
                                   "BTCUSDT", "--from", "2024-01-02", "--to", "2024-01-03", "--bucket", "60",
                                   "--tick", "0.1", "--qty-decimals", "3"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log_path = (dir / "drill.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncation leaves each run a log of its own, though the path is the same every time.
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  DrillRun r;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int st = 0;
    // The log is read after the child has ended, when nothing more will be written to it.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.log = korvid::fs::read_file(log_path).value_or("");
  return r;
}

std::string day_zip() {
  std::vector<korvid::test::CsvTrade> rows;
  for (uint64_t i = 0; i < 500; ++i) {
    // 1704153600 is 2024-01-02 00:00 UTC. Trades come 170 s apart, the last at 499 * 170 = 84830
    // s, still inside the day's 86400; adding i varies the milliseconds.
    rows.push_back({(1704153600 + i * 170) * 1000 + i, 42000.0 + static_cast<double>(i % 37) * 0.1,
                    0.001 * static_cast<double>(1 + i % 50), i % 3 == 0});
  }
  return korvid::test::make_zip({{"BTCUSDT-trades-2024-01-02.csv", korvid::test::futures_trades_csv(rows)}});
}

}  // namespace

TEST(HistoryDrill, OnePastDay) {
  korvid::testing::TempDir dir;
  korvid::test::FakeArchive archive;
  const std::string path = korvid::test::archive_path(0, "BTCUSDT", "2024-01-02");
  const auto day_file = dir.path() / "history" / "binance_futures" / "BTCUSDT" / "2024-01-02.prints";

  // A bad checksum is reported in the log while the exit status stays 0, so the failed part and
  // the absent day file are what tell this run from a good one.
  archive.put(path, day_zip(), korvid::test::Checksum::Wrong);
  DrillRun wrong = drill(dir.path(), archive.base());
  EXPECT_EQ(wrong.status, 0) << wrong.log;
  EXPECT_NE(wrong.log.find("— checksum mismatch (published "), std::string::npos) << wrong.log;
  EXPECT_NE(wrong.log.find(", 1 part(s) failed"), std::string::npos) << wrong.log;
  EXPECT_FALSE(std::filesystem::exists(day_file));

  archive.put(path, day_zip());
  DrillRun right = drill(dir.path(), archive.base());
  EXPECT_EQ(right.status, 0) << right.log;
  EXPECT_NE(right.log.find("1 archive file(s)"), std::string::npos) << right.log;
  EXPECT_TRUE(std::filesystem::exists(day_file));

  // The store was filled by the run before, so an unchanged request count shows that the rerun did
  // not reach the archive.
  const size_t asked = archive.server().requests().size();
  DrillRun again = drill(dir.path(), archive.base());
  EXPECT_EQ(again.status, 0) << again.log;
  EXPECT_NE(again.log.find("the venue is not asked"), std::string::npos) << again.log;
  EXPECT_EQ(archive.server().requests().size(), asked);
}
