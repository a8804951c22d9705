// trading_drill as a process: its journal holds only whole 19-field records of the kinds
// the run produces, each execution once, and the refusal as a risk line; its log shows the
// protection being armed and removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvid/util/fileio.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// Empty fields are kept, the last one too: "a\t\tb" gives three parts and an empty string gives
// one. The field counts below rely on this.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

TEST(TradingDrill, JournalAndLogOfTheRun) {
  korvid::testing::TempDir dir;
  std::vector<std::string> args = {TRADING_DRILL_BIN, dir.path().string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log_path = (dir.path() / "drill.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // Stops here on failure, since waitpid with a pid of -1 would wait for whichever child came
  // first.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int st = 0;
  waitpid(pid, &st, 0);
  const std::string log = korvid::fs::read_file(log_path).value_or("");
  // The run must exit normally with 0 before its journal is judged; on failure the log is the
  // message.
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << log;
  EXPECT_NE(log.find("Защита взведена: стоп 98.00, тейк 104.00"), std::string::npos) << log;
  EXPECT_NE(log.find("Защита снята: позиция закрыта"), std::string::npos) << log;

  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "journal")) files.push_back(e.path());
  // The checks below read files[0], so a second journal must end the test, not be passed over.
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.rfind("trade-1-", 0), 0u) << name;
  EXPECT_EQ(files[0].extension(), ".tsv");

  const std::string text = korvid::fs::read_file(files[0]).value_or("");
  ASSERT_FALSE(text.empty());
  // A missing final newline would mean a record cut short. It is removed before splitting, as it
  // would otherwise yield an extra empty line.
  ASSERT_EQ(text.back(), '\n');
  auto lines = split(text.substr(0, text.size() - 1), '\n');
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("# zelk-journal v1\tts\tev\tconn\taccount\tsymbol", 0), 0u) << lines[0];
  // The header has one field more than a record, because its version marker stands before the 19
  // column names. Column n of a record is therefore named by header field n + 1: f[1] is "ev".
  EXPECT_EQ(split(lines[0], '\t').size(), 20u);
  std::map<std::string, int> kinds;
  std::vector<std::string> risk_notes;
  std::map<std::string, std::vector<std::string>> resting_sell;  // client -> statuses of the LIMIT SELL 1 at 110
  std::map<std::string, int> fills_of;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto f = split(lines[i], '\t');
    ASSERT_EQ(f.size(), 19u) << lines[i];
    ++kinds[f[1]];
    if (f[1] == "risk") risk_notes.push_back(f[18]);
    // Price and quantity are compared as text, so "110.0" would not match. Statuses are gathered
    // per order in file order.
    if (f[1] == "order" && f[6] == "SELL" && f[7] == "LIMIT" && f[8] == "110" && f[10] == "1")
      resting_sell[f[5]].push_back(f[14]);
    if (f[1] == "fill") ++fills_of[f[5]];
  }
  // The limit sell rests and is cancelled, untouched by any fill.
  ASSERT_EQ(resting_sell.size(), 1u);
  // The size check above guarantees that begin() points at an entry.
  const auto& [sell_id, statuses] = *resting_sell.begin();
  // ACTIVE may stand anywhere in the sequence, but CANCELLED has to be the final status.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "ACTIVE"), statuses.end());
  EXPECT_EQ(statuses.back(), "CANCELLED");
  EXPECT_EQ(fills_of.count(sell_id), 0u);
  EXPECT_GT(kinds["order"], 0);
  EXPECT_GT(kinds["position"], 0);
  // A total over all orders, so an execution written twice would make it 3.
  EXPECT_EQ(kinds["fill"], 2);
  EXPECT_EQ(risk_notes, std::vector<std::string>{"volume above the limit"});
  // Order, position, fill and risk are each proven present above, so a size of 4 rules out a
  // further kind. Looking up a missing kind with [] would add it, but its own check would already
  // have failed.
  EXPECT_EQ(kinds.size(), 4u);
}

}  // namespace
