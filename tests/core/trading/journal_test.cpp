// The trade journal writer: golden lines, the file rules and what survives a failed or
// killed write.
#include "korvid/core/trading/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <sstream>

#include "support/fault_file_ops.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::core::trading {
namespace {

constexpr uint64_t kDay = 1741132800;  // 2025-03-05 00:00:00 UTC

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

size_t field_count(const std::string& line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1; }

JournalLine numbered(uint32_t n) {
  JournalOrder o;
  o.time = kDay + n;
  o.connection_id = 1;
  o.account = "demo";
  o.symbol = "TEST";
  o.local_id = n;
  o.kind = OrderKind::Limit;
  o.price = 100 + n;
  o.quantity = 1;
  o.status = "ACTIVE";
  return o;
}

TEST(JournalLines, Golden) {
  JournalOrder order;
  order.time = 1700000000;
  order.connection_id = 3;
  order.account = "A\t1";
  order.symbol = "SiZ5";
  order.local_id = 17;
  order.side = OrderSide::Sell;
  order.kind = OrderKind::StopLimit;
  order.price = 101.5;
  order.stop = 102;
  order.quantity = 2;
  order.filled = 0.5;
  order.status = "PARTIALLY_FILLED";
  order.tif = TimeInForce::Day;
  order.reduce_only = true;
  order.oco = 2;
  order.venue_order_id = "id\\n\r";
  JournalOrder bare = order;
  bare.account = "A1";
  bare.kind = OrderKind::Market;
  bare.price = bare.stop = std::nullopt;
  bare.oco = std::nullopt;
  bare.venue_order_id = std::nullopt;
  bare.reduce_only = false;
  bare.status = "PENDING_NEW";
  const std::pair<JournalLine, std::string> cases[] = {
      {order,
       "1700000000\torder\t3\tA\\t1\tSiZ5\t17\tSELL\tSTOP_LIMIT\t101.5\t102\t2\t0.5\t\t\tPARTIALLY_FILLED\tDAY\t1\t2\tid\\\\n\\r"},
      {bare, "1700000000\torder\t3\tA1\tSiZ5\t17\tSELL\tMARKET\t\t\t2\t0.5\t\t\tPENDING_NEW\tDAY\t0\t\t"},
      {JournalFill{1700000001, 3, "A1", "SiZ5", 17, OrderSide::Sell, -2, 101.5, 0.05},
       "1700000001\tfill\t3\tA1\tSiZ5\t17\tSELL\t\t101.5\t\t2\t\t0.05\t\t\t\t\t\t"},
      {JournalPosition{1700000001, 3, "A1", "SiZ5", -2, 101.5, 0.25, 0.05},
       "1700000001\tposition\t3\tA1\tSiZ5\t\t\t\t101.5\t\t-2\t\t0.05\t0.25\t\t\t\t\t"},
      {JournalRisk{1700000002, 3, "A1", "SiZ5", OrderSide::Buy, 1000, "volume above the limit"},
       "1700000002\trisk\t3\tA1\tSiZ5\t\tBUY\t\t\t\t1000\t\t\t\t\t\t\t\tvolume above the limit"},
  };
  for (const auto& [event, want] : cases) {
    const std::string got = journal_record_text(event);
    EXPECT_EQ(got, want);
    EXPECT_EQ(field_count(got), kJournalFields);
  }
  EXPECT_EQ(journal_header_line(),
            "# zelk-journal v1\tts\tev\tconn\taccount\tsymbol\tclient\tside\ttype\tprice\tstop\tqty\tfilled\tfee\t"
            "realized\tstatus\ttif\tro\toco\tnote");
}

TEST(JournalLines, BookRecordsBecomeLines) {
  Order o;
  o.local_id = 4;
  o.connection_id = 1;
  o.account = "A1";
  o.symbol = "TEST";
  o.side = OrderSide::Buy;
  o.kind = OrderKind::Limit;
  o.price = 99.5;
  o.quantity = 2;
  o.status = OrderStatus::Active;
  o.updated = 1700000000;
  o.venue_order_id = "v9";
  EXPECT_EQ(journal_record_text(journal_line_of(journal_events::OrderRecord{o})),
            "1700000000\torder\t1\tA1\tTEST\t4\tBUY\tLIMIT\t99.5\t\t2\t0\t\t\tACTIVE\tGTC\t0\t\tv9");
  Fill f{"A1", 1, "TEST", -2, 100, 0.1, 1700000001, 4, OrderSide::Sell};
  EXPECT_EQ(journal_record_text(journal_line_of(journal_events::FillRecord{f})),
            "1700000001\tfill\t1\tA1\tTEST\t4\tSELL\t\t100\t\t2\t\t0.1\t\t\t\t\t\t");
  journal_events::RiskRecord r{1700000002, "A1", 1, "TEST", OrderSide::Buy, 1000, "volume above the limit"};
  EXPECT_EQ(field_count(journal_record_text(journal_line_of(r))), kJournalFields);
}

TEST(JournalLines, Numbers) {
  const std::pair<double, const char*> cases[] = {
      {3.0, "3"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"},
      {1e21, "1000000000000000000000"},
      {-2, "-2"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {5e-324, nullptr},
  };
  for (const auto& [v, want] : cases) {
    const std::string got = journal_number_text(v);
    if (want) {
      EXPECT_EQ(got, want);
    }
    EXPECT_EQ(got.find_first_of("eE"), std::string::npos) << got;
    if (std::isfinite(v)) {
      EXPECT_EQ(std::strtod(got.c_str(), nullptr), v) << got;
    }
  }
}

TEST(JournalLines, NamesEscapesAndIntegers) {
  EXPECT_EQ(journal_file_name(3, "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 1", journal_day_text(kDay)),
            "trade-3-_____1-2025-03-05.tsv");
  EXPECT_EQ(journal_safe_account(""), "_");
  EXPECT_EQ(journal_safe_account("a-b_C9/."), "a-b_C9__");
  EXPECT_EQ(journal_day_text(UINT64_MAX), "unknown");
  for (const std::string v : {"a\tb\nc\rd\\e", "\\t", "x\\", ""}) EXPECT_EQ(journal_unescape(journal_escape(v)), v);
  EXPECT_EQ(journal_unescape("a\\qb\\"), "a\\qb\\");
  const std::vector<std::string_view> fields = {"+12", "", "+", "-1", "1a", "18446744073709551616",
                                                "18446744073709551615", "1\\t"};
  const std::optional<uint64_t> want[] = {12, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          UINT64_MAX, std::nullopt};
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(journal_field_int(fields, i), want[i]) << fields[i];
}

TEST(JournalFile, OpenRepairsAndHeaders) {
  testing::TempDir dir;
  const auto path = dir.path() / "journal" / journal_file_name(1, "demo", "2025-03-05");
  const std::string header = journal_header_line() + "\n";
  const std::string line = journal_record_text(numbered(1)) + "\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;  // after one open and one record
  };
  const Case cases[] = {
      {"new file", std::nullopt, header + line},
      {"empty file", "", header + line},
      {"whole lines stay, no second header", header + line, header + line + line},
      {"torn tail is cut", header + line + "1741132801\torder\t1\tde", header + line + line},
      {"no LF at all", "# zelk-jour", header + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path() / "journal");
    if (c.before) testing::put_file(path, *c.before);
    auto w = journal_open_day_file(dir.path() / "journal", "demo", 1, "2025-03-05");
    ASSERT_TRUE(w.ok()) << w.error().message;
    ASSERT_TRUE(journal_write_event(w.value(), numbered(1)).ok());
    EXPECT_EQ(testing::slurp(path), c.after);
  }
}

TEST(JournalFile, SwitchesFilesByAccountAndDay) {
  testing::TempDir dir;
  TradeJournal j(dir.path() / "journal");
  j.open("demo", 1, kDay + 10);
  ASSERT_TRUE(j.write(numbered(1)).ok());
  j.open("other", 1, kDay + 11);
  ASSERT_TRUE(j.write(numbered(2)).ok());
  j.open("demo", 1, kDay + 86400);
  ASSERT_TRUE(j.write(numbered(3)).ok());
  j.open("demo", 1, kDay + 86401);  // same key: the same file stays open
  ASSERT_TRUE(j.write(numbered(4)).ok());
  auto count = [&](const std::string& name) { return lines_of(testing::slurp(dir.path() / "journal" / name)).size(); };
  EXPECT_EQ(count("trade-1-demo-2025-03-05.tsv"), 2u);
  EXPECT_EQ(count("trade-1-other-2025-03-05.tsv"), 2u);
  EXPECT_EQ(count("trade-1-demo-2025-03-06.tsv"), 3u);

  // A directory that cannot be made: logged at each try, nothing written while nothing is open.
  testing::put_file(dir.path() / "blocker", "x");
  TradeJournal blocked(dir.path() / "blocker" / "journal");
  testing::LogCapture logs;
  blocked.open("demo", 1, kDay);
  blocked.open("demo", 1, kDay);
  const auto texts = logs.texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.rfind("trade journal open failed: ", 0) == 0; }),
            2);
  EXPECT_FALSE(blocked.is_open());
  // A line whose file cannot be opened is reported and held, never dropped as written.
  EXPECT_FALSE(blocked.write(numbered(1)).ok());
  EXPECT_TRUE(blocked.failing());
}

// The day file cannot be opened (a directory in its place, a read-only folder): each line is
// reported failed and held in order, the journal says it is failing, and once the file opens
// the held lines go in before the next one.
TEST(JournalFile, LinesHeldWhileTheDayFileCannotBeOpenedAreWrittenOnceItCan) {
  struct Blocker {
    const char* name;
    std::function<void(const std::filesystem::path& dir, const std::filesystem::path& file)> block, unblock;
  } rows[] = {
      {"a directory in the day file's place",
       [](const auto&, const auto& file) { std::filesystem::create_directories(file / "x"); },
       [](const auto&, const auto& file) { std::filesystem::remove_all(file); }},
      {"a file in the journal folder's place",
       [](const auto& dir, const auto&) { testing::put_file(dir, "x"); },
       [](const auto& dir, const auto&) { std::filesystem::remove(dir); }},
  };
  for (const Blocker& r : rows) {
    SCOPED_TRACE(r.name);
    testing::TempDir tmp;
    const auto dir = tmp.path() / "journal";
    const auto file = dir / "trade-1-demo-2025-03-05.tsv";
    r.block(dir, file);
    TradeJournal j(dir);
    j.select("demo", 1, kDay);
    EXPECT_FALSE(j.write(numbered(1)).ok());
    j.select("demo", 1, kDay + 1);  // within the retry pause: no new try
    EXPECT_FALSE(j.write(numbered(2)).ok());
    EXPECT_TRUE(j.failing());
    EXPECT_EQ(j.held_lines(), 2u);
    EXPECT_FALSE(j.failure().empty());

    r.unblock(dir, file);
    // The selection of a later tick retries and writes what was held, with no new line.
    j.select("demo", 1, kDay + kJournalRetrySeconds + 1);
    EXPECT_FALSE(j.failing());
    ASSERT_TRUE(j.write(numbered(3)).ok());
    auto got = lines_of(testing::slurp(file));
    ASSERT_FALSE(got.empty());
    got.erase(got.begin());
    EXPECT_EQ(got, (std::vector<std::string>{journal_record_text(numbered(1)), journal_record_text(numbered(2)),
                                             journal_record_text(numbered(3))}));
  }
  // A journal that goes while lines are held puts them in the log whole.
  testing::TempDir tmp;
  testing::put_file(tmp.path() / "journal", "x");
  testing::LogCapture logs;
  {
    TradeJournal j(tmp.path() / "journal");
    j.select("demo", 1, kDay);
    EXPECT_FALSE(j.write(numbered(5)).ok());
  }
  EXPECT_TRUE(logs.contains("trade journal: line never written ("));
  EXPECT_TRUE(logs.contains(journal_record_text(numbered(5))));
}

// Lines still held at exit go, after the header, to a side file the log names: beside the day
// files, or in the data folder when the journal's folder cannot take it. With neither they
// stay held, and the journal's end logs them.
TEST(JournalFile, LinesHeldAtExitGoToASideFile) {
  enum class Where { Journal, Data, Nowhere };
  struct Row {
    const char* name;
    bool fail_second_write;  // else the journal's folder is a file from the start
    bool data_blocked;
    Where where;
  } rows[] = {
      {"the day file's write fails", true, false, Where::Journal},
      {"a file in the journal folder's place", false, false, Where::Data},
      {"neither folder takes a file", false, true, Where::Nowhere},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::TempDir tmp;
    const auto dir = tmp.path() / "journal";
    const auto data = tmp.path() / "data";
    if (!r.fail_second_write) testing::put_file(dir, "x");
    if (r.data_blocked) testing::put_file(data, "x");
    else std::filesystem::create_directories(data);
    testing::FaultFileOps ops;
    testing::LogCapture logs;
    TradeJournal j(dir, ops);
    j.select("demo", 1, kDay);
    std::string held = journal_header_line() + "\n";
    if (r.fail_second_write) {
      ASSERT_TRUE(j.write(numbered(1)).ok());
      ops.fail_at = ops.calls;
    } else {
      EXPECT_FALSE(j.write(numbered(1)).ok());
      held += journal_record_text(numbered(1)) + "\n";
    }
    EXPECT_FALSE(j.write(numbered(2)).ok());
    held += journal_record_text(numbered(2)) + "\n";
    ASSERT_TRUE(j.failing());

    const auto side = j.keep_held(kDay + 60, data);
    if (r.where == Where::Nowhere) {
      EXPECT_FALSE(side);
      EXPECT_TRUE(j.failing()) << "lines no file took are still held for the log";
      EXPECT_TRUE(logs.contains("lines never written, nor their side file: "));
      continue;
    }
    ASSERT_TRUE(side);
    EXPECT_EQ(*side, (r.where == Where::Journal ? dir : data) / "journal-unsaved-1741132860.tsv");
    EXPECT_EQ(testing::slurp(*side), held);
    EXPECT_FALSE(j.failing());
    EXPECT_TRUE(logs.contains("kept in " + side->string()));
    EXPECT_FALSE(j.keep_held(kDay + 61, data)) << "nothing held, nothing more to keep";
  }
}

// Counts the files opened, to see which selections cost a reopen.
class OpenCountingOps : public fs::FileOps {
 public:
  Result<int> open(const std::filesystem::path& path, int flags, mode_t mode) override {
    ++opens;
    return fs::FileOps::open(path, flags, mode);
  }
  int opens = 0;
};

// A selection is taken up by the next line written: naming files every tick costs no open
// while nothing is written, and each line lands in the file selected last.
TEST(JournalFile, SelectionSwitchesAtTheNextLine) {
  testing::TempDir dir;
  OpenCountingOps ops;
  TradeJournal j(dir.path() / "journal", ops);
  for (int tick = 0; tick < 5; ++tick) {
    j.select("demo", 1, kDay);
    j.select("other", 2, kDay);
  }
  EXPECT_EQ(ops.opens, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "journal"));

  ASSERT_TRUE(j.write(numbered(1)).ok());  // "other" was selected last
  const int after_first = ops.opens;
  EXPECT_GT(after_first, 0);
  j.select("demo", 1, kDay);
  j.select("other", 2, kDay + 5);  // the same file as the open one: nothing to switch
  ASSERT_TRUE(j.write(numbered(2)).ok());
  EXPECT_EQ(ops.opens, after_first);
  j.select("demo", 1, kDay);
  ASSERT_TRUE(j.write(numbered(3)).ok());
  j.open("other", 2, kDay);  // an open in between wins over the older selection
  ASSERT_TRUE(j.write(numbered(4)).ok());

  auto lines = [&](const std::string& name) {
    auto got = lines_of(testing::slurp(dir.path() / "journal" / name));
    if (!got.empty()) got.erase(got.begin());
    return got;
  };
  EXPECT_EQ(lines("trade-2-other-2025-03-05.tsv"),
            (std::vector<std::string>{journal_record_text(numbered(1)), journal_record_text(numbered(2)),
                                      journal_record_text(numbered(4))}));
  EXPECT_EQ(lines("trade-1-demo-2025-03-05.tsv"), std::vector<std::string>{journal_record_text(numbered(3))});

  // A selection that cannot be opened: logged at each try, the lines held and reported.
  testing::put_file(dir.path() / "blocker", "x");
  TradeJournal blocked(dir.path() / "blocker" / "journal");
  testing::LogCapture logs;
  blocked.select("demo", 1, kDay);
  EXPECT_TRUE(logs.texts().empty());
  EXPECT_FALSE(blocked.write(numbered(1)).ok());
  blocked.select("demo", 1, kDay);
  EXPECT_FALSE(blocked.write(numbered(2)).ok());
  const auto texts = logs.texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.rfind("trade journal open failed: ", 0) == 0; }),
            3);
  EXPECT_FALSE(blocked.is_open());
  EXPECT_EQ(blocked.held_lines(), 2u);
}

// Every line the writer reported written is in the file exactly once and in order, whichever
// file call fails; the journal reopens and goes on, and the file holds whole lines only.
TEST(JournalFile, NoLineLostWhateverCallFails) {
  constexpr uint32_t kLines = 6;
  for (int fail_at = 0;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    testing::TempDir dir;
    testing::FaultFileOps ops;
    ops.fail_at = fail_at;
    ops.short_writes = true;
    std::vector<std::string> written;
    {
      TradeJournal j(dir.path() / "journal", ops);
      for (uint32_t n = 1; n <= kLines; ++n) {
        j.open("demo", 1, kDay);  // before every event, as the pump does
        if (j.is_open() && j.write(numbered(n)).ok()) written.push_back(journal_record_text(numbered(n)));
      }
    }
    TradeJournal after(dir.path() / "journal");
    after.open("demo", 1, kDay);
    ASSERT_TRUE(after.write(numbered(99)).ok());
    written.push_back(journal_record_text(numbered(99)));
    auto got = lines_of(testing::slurp(dir.path() / "journal" / "trade-1-demo-2025-03-05.tsv"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), journal_header_line());
    got.erase(got.begin());
    for (const auto& l : got) EXPECT_EQ(field_count(l), kJournalFields) << l;
    // A line reported failed is held and may go in with a later one; none twice, all in order.
    std::vector<std::string> kept;
    for (const auto& l : got) {
      if (std::find(written.begin(), written.end(), l) != written.end()) kept.push_back(l);
    }
    EXPECT_EQ(kept, written);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]) << "out of order or twice";
    if (fail_at >= ops.calls) break;  // the failure fell past the last call: every path walked
  }
}

// A writer that dies in the middle of its Nth record.
class DyingFileOps : public fs::FileOps {
 public:
  explicit DyingFileOps(int die_at) : die_at_(die_at) {}
  Result<size_t> write(int fd, const void* data, size_t size) override {
    if (writes_++ == die_at_) {
      (void)fs::FileOps::write(fd, data, size / 2);
      ::raise(SIGKILL);
    }
    return fs::FileOps::write(fd, data, size);
  }

 private:
  int die_at_;
  int writes_ = 0;
};

TEST(JournalFile, ChildKilledInAnyWriteLosesNoEarlierLine) {
  constexpr int kLines = 4;
  for (int die_at = 0; die_at <= kLines; ++die_at) {  // write 0 is the header
    SCOPED_TRACE(die_at);
    testing::TempDir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DyingFileOps ops(die_at);
      TradeJournal j(dir.path() / "journal", ops);
      j.open("demo", 1, kDay);
      for (uint32_t n = 1; n <= kLines; ++n) (void)j.write(numbered(n));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    TradeJournal after(dir.path() / "journal");
    after.open("demo", 1, kDay);
    ASSERT_TRUE(after.write(numbered(99)).ok());
    auto got = lines_of(testing::slurp(dir.path() / "journal" / "trade-1-demo-2025-03-05.tsv"));
    std::vector<std::string> want = {journal_header_line()};
    for (int n = 1; n < die_at; ++n) want.push_back(journal_record_text(numbered(static_cast<uint32_t>(n))));
    want.push_back(journal_record_text(numbered(99)));
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace korvid::core::trading
