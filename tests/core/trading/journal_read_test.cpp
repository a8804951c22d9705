// Reading the trade journal back: day files written by the book through the journal writer,
// the line rules, the realized profit of each fill, the CSV export and the incremental reload.
#include "korvid/core/trading/journal_read.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "korvid/core/trading/book.h"
#include "korvid/core/trading/journal.h"
#include "support/fake_venue.h"
#include "support/file_util.h"
#include "support/temp_dir.h"
#include "core/trading/book_test_support.h"

namespace korvid::core::trading {
namespace {

using korvid::testing::TempDir;
namespace T = korvid::core::trading::testing;

constexpr uint64_t kDay = 1741132800;  // 2025-03-05 00:00:00 UTC

std::string header() { return journal_header_line() + "\n"; }

// A record line of 19 fields from the given ones (the rest empty).
std::string line(std::initializer_list<std::pair<size_t, std::string>> set) {
  // Indices must stay below kJournalFields, as nothing checks them. The result carries no line
  // feed, so callers add one, or leave it off to imitate a line still being written.
  std::string f[kJournalFields];
  for (auto& [i, v] : set) f[i] = v;
  std::string out;
  for (size_t i = 0; i < kJournalFields; ++i) out += (i ? "\t" : "") + f[i];
  return out;
}
// Side, quantity and price are taken as text so that a test can pass values the reader has to
// refuse, such as "buy" or an empty price. The fee in field 12 stays empty.
std::string fill_line(uint64_t ts, uint64_t conn, const char* side, const char* qty, const char* price,
                      const char* client = "", const char* account = "A1", const char* symbol = "TEST") {
  return line({{0, std::to_string(ts)}, {1, "fill"}, {2, std::to_string(conn)}, {3, account}, {4, symbol},
               {5, client}, {6, side}, {8, price}, {10, qty}});
}
// Field 10 holds the signed position after the fills before it, and field 13 the realized total so
// far, not the profit of one fill.
std::string position_line(uint64_t ts, uint64_t conn, const char* qty, const char* realized,
                          const char* account = "A1", const char* symbol = "TEST") {
  return line({{0, std::to_string(ts)}, {1, "position"}, {2, std::to_string(conn)}, {3, account}, {4, symbol},
               {10, qty}, {13, realized}});
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so a
// load on the next line sees all the bytes.
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}
// Adds no separator: text appended after a line without its line feed continues that same line.
void append(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::app) << text;
}

TEST(JournalReader, MissingDirectoryGivesNothing) {
  TempDir d;
  const JournalLoad l = JournalReader().load(d / "none");
  EXPECT_TRUE(l.entries.empty());
  EXPECT_EQ(l.files_read, 0u);
  // A missing directory still yields a stamp, equal to a default one, so it counts as an empty
  // journal and not as a failure.
  EXPECT_EQ(*journal_dir_stamp(d / "none"), JournalStamp{});
}

// Prefix and suffix are case-sensitive, and a directory or a symbolic link with a fitting name is
// left out. Names sort as text, so connection 10 comes before connection 2.
TEST(JournalReader, ListsOnlyJournalFilesInNameOrder) {
  TempDir d;
  for (const char* n : {"trade-.tsv", "trade-2-a-2025-03-05.tsv", "trade-10-a-2025-03-05.tsv", "trade-1.TSV",
                        "Trade-1.tsv", "export-2025.csv", "x.tsv"})
    write(d / n, header());
  std::filesystem::create_directory(d / "trade-dir.tsv");
  std::filesystem::create_symlink(d / "trade-.tsv", d / "trade-link.tsv");
  EXPECT_EQ(journal_list_files(d.path()),
            (std::vector<std::string>{"trade-.tsv", "trade-10-a-2025-03-05.tsv", "trade-2-a-2025-03-05.tsv"}));
  const JournalStamp s = *journal_dir_stamp(d.path());
  EXPECT_EQ(s.files, 3u);
  // The files left out hold the same header text, so a stamp that counted one of them would give a
  // larger sum than three headers.
  EXPECT_EQ(s.bytes, 3 * header().size());
  EXPECT_GT(s.newest, 0u);
}

// Parsed and rejected do not exclude each other. A line that splits into a valid record but makes
// no valid fill, such as one with side "buy", counts in both and gives no entry. A record of
// another kind is parsed without an entry and is not rejected; headers, comments and blank lines
// count in neither.
TEST(JournalReader, LineRules) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t parsed, rejected, entries;
  };
  const std::string f = fill_line(kDay, 1, "BUY", "1", "100");
  // Cuts the last tab together with the empty note after it, which leaves 18 fields.
  std::string f18 = f.substr(0, f.rfind('\t'));
  const Case cases[] = {
      {"header, comment, blank", header() + "# note\n   \n\t\n", 0, 0, 0},
      {"space then hash is parsed", " # x\n", 0, 1, 0},
      {"18 fields", f18 + "\n", 0, 1, 0},
      {"20 fields", f + "\t\n", 0, 1, 0},
      {"empty ts", line({{1, "fill"}, {2, "1"}}) + "\n", 0, 1, 0},
      {"negative ts", line({{0, "-5"}, {1, "fill"}, {2, "1"}}) + "\n", 0, 1, 0},
      {"plus ts", fill_line(0, 1, "BUY", "1", "100").replace(0, 1, "+7") + "\n", 1, 0, 1},
      {"lower-case side", fill_line(kDay, 1, "buy", "1", "100") + "\n", 1, 1, 0},
      {"fill without price", fill_line(kDay, 1, "BUY", "1", "") + "\n", 1, 1, 0},
      {"CRLF and no last LF", f + "\r\n" + f, 2, 0, 2},
      {"other kind", line({{0, "1"}, {1, "risk"}, {2, "1"}}) + "\n", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write(d / "trade-1-A1-2025-03-05.tsv", c.text);
    const JournalLoad l = JournalReader().load(d.path());
    EXPECT_EQ(l.lines_parsed, c.parsed);
    EXPECT_EQ(l.lines_rejected, c.rejected);
    EXPECT_EQ(l.entries.size(), c.entries);
  }
  // The table above checks counts only, so the time itself is checked here: the leading "0"
  // becomes "+7" and has to read as 7.
  auto plus = journal_parse_line(fill_line(0, 1, "BUY", "1", "100").replace(0, 1, "+7"));
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->ts, 7u);
}

TEST(JournalReader, FieldsClientsKindsAndEscapes) {
  TempDir d;
  const std::string order_other_conn =
      line({{0, "1"}, {1, "order"}, {2, "9"}, {5, "5"}, {6, "BUY"}, {7, "LIMIT"}});
  // The client id is 2^32, one more than 32 bits can hold, so the entry is expected to have no
  // client and hence no order kind. The quantity -2 comes back as 2, because the side already
  // tells the direction.
  std::string big = fill_line(kDay + 2, 1, "SELL", "-2", "inf", "4294967296");
  std::string noted = line({{0, std::to_string(kDay + 3)}, {1, "fill"}, {2, "1"}, {3, "A1"}, {4, "TEST"},
                            {5, "5"}, {6, "BUY"}, {8, "1e2"}, {10, "1"}, {12, "nan"}, {18, "a\\nb\\\\c\\q\\"}});
  write(d / "trade-1-A1-2025-03-05.tsv", header() + order_other_conn + "\n" + big + "\n" + noted + "\n");
  const JournalLoad l = JournalReader().load(d.path());
  // Three lines but two entries: the order line only supplies the kind for fills with its client
  // id.
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_FALSE(l.entries[0].client);
  EXPECT_FALSE(l.entries[0].kind);
  EXPECT_EQ(l.entries[0].qty, 2);
  EXPECT_TRUE(std::isinf(l.entries[0].price));
  EXPECT_EQ(l.entries[1].kind, "LIMIT");  // the client id alone keys the order types
  EXPECT_EQ(l.entries[1].price, 100);
  EXPECT_TRUE(std::isnan(l.entries[1].fee));
  EXPECT_EQ(l.entries[1].note, "a\nb\\c\\q\\");
}

TEST(JournalReader, TimeOrderButFileOrderPairing) {
  TempDir d;
  // Connection 10's file reads before connection 2's; fills still come out by time.
  write(d / "trade-10-A1-2025-03-05.tsv", header() + fill_line(kDay + 50, 10, "BUY", "1", "1") + "\n");
  write(d / "trade-2-A1-2025-03-05.tsv", header() + fill_line(kDay + 10, 2, "BUY", "1", "1") + "\n");
  const JournalLoad l = JournalReader().load(d.path());
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].conn, 2u);
  EXPECT_EQ(l.files_read, 2u);
}

// One byte that is not UTF-8 rejects its line only: the fills before and after it, and those
// appended to the file later, still load (and reach the CSV, which is written from the entries).
TEST(JournalReader, NonUtf8LineIsRejectedTheRestOfTheDayLoads) {
  TempDir d;
  const auto path = d / "trade-2-A1-2025-03-05.tsv";
  std::string bad = fill_line(kDay + 20, 2, "BUY", "1", "1");
  // The byte 0xFF occurs nowhere in valid UTF-8. Overwriting one byte keeps the length, so the
  // lines after it start where they would have anyway.
  bad[bad.size() / 2] = '\xff';
  write(path, header() + fill_line(kDay + 10, 2, "BUY", "1", "1") + "\n" + bad + "\n" +
                  fill_line(kDay + 30, 2, "SELL", "1", "2") + "\n");
  // The same reader serves both loads, so the second one also shows that a rejected line does not
  // upset reading on from the old end.
  JournalReader reader;
  JournalLoad l = reader.load(d.path());
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].ts, kDay + 10);
  EXPECT_EQ(l.entries[1].ts, kDay + 30);
  EXPECT_EQ(l.lines_rejected, 1u);
  EXPECT_TRUE(l.skipped.empty());
  {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << fill_line(kDay + 40, 2, "BUY", "1", "3") << "\n";
  }
  l = reader.load(d.path());
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[2].ts, kDay + 40);
  EXPECT_NE(journal_csv_text(l.entries).find("2025-03-05"), std::string::npos);
}

TEST(JournalReader, UnreadableFileIsSkippedTheRestLoads) {
  TempDir d;
  write(d / "trade-1-A1-2025-03-05.tsv", header() + fill_line(kDay, 1, "BUY", "1", "1") + "\n");
  // A directory takes the place of the second journal file here; the one fill expected comes from
  // the regular file.
  std::filesystem::create_directories(d / "trade-2-A1-2025-03-05.tsv");
  const JournalLoad l = JournalReader().load(d.path());
  EXPECT_EQ(l.entries.size(), 1u);
}

// 86399 is the last second of the first day, and 3661 is one hour, one minute and one second. A
// time too large for a calendar date gives an empty time but the day "unknown", so the day text is
// not empty even then.
TEST(JournalReader, DayAndTimeTexts) {
  EXPECT_EQ(journal_day_text(86399), "1970-01-01");
  EXPECT_EQ(journal_time_text(0), "1970-01-01 00:00:00");
  EXPECT_EQ(journal_time_text(kDay + 3661), "2025-03-05 01:01:01");
  EXPECT_EQ(journal_time_text(UINT64_MAX), "");
  EXPECT_EQ(journal_day_text(UINT64_MAX), "unknown");
}

// ---- realized profit, from files the book writes ----

struct BookDay {
  // The journal is built from dir's path, so dir has to be declared before it.
  TempDir dir;
  std::shared_ptr<TradeJournal> journal = std::make_shared<TradeJournal>(dir.path());
  TradingBook book;
  korvid::testing::FakeVenue venue;
  uint64_t now = kDay + 3600;

  BookDay() { restart(); }
  // A new book (its positions and realized start again) writing into the same day files.
  void restart() {
    book = TradingBook{};
    // The assignment above replaced the whole book, including its journal pointer, so the journal
    // has to be attached again before the next trade.
    book.journal = journal;
    journal->open("A1", 1, now);
    venue.place_answer = korvid::testing::FakeVenue::Answer::Never;
  }
  void trade(OrderSide side, double qty, double price) {
    // Each trade gets a second of its own, so sorting the entries by time keeps the order of the
    // trades.
    ++now;
    // Placing comes first because the fill event needs the id it returns; the event then books the
    // full quantity at the order's own price with a fee of 0.1.
    auto id = T::placed_id(book_place_order(book, T::request(side, qty, OrderKind::Limit, price), std::nullopt, venue,
                                            T::instrument(), now));
    book_apply_event(book, venue_events::Filled{id, qty, price, 0.1, now});
  }
  // Reads the files back through a new reader, so the values come from what was written and not
  // from the book in memory.
  std::vector<double> realized() const {
    std::vector<double> out;
    for (const JournalEntry& e : JournalReader().load(dir.path()).entries) out.push_back(e.realized);
    return out;
  }
};

// The book's running total goes 0, 10, 10, 5, and each fill gets the change: 0, 10, 0, -5. Taking
// the total itself for each fill would count the 10 again on the reopening buy.
TEST(JournalRealized, FlatThenReopenBooksNothingTwice) {
  BookDay b;
  b.trade(OrderSide::Buy, 1, 100);
  b.trade(OrderSide::Sell, 1, 110);  // +10, flat
  b.trade(OrderSide::Buy, 1, 120);   // reopens: nothing realized
  b.trade(OrderSide::Sell, 1, 115);  // -5
  EXPECT_EQ(b.realized(), (std::vector<double>{0, 10, 0, -5}));
  const JournalLoad l = JournalReader().load(b.dir.path());
  EXPECT_EQ(l.entries[3].position_qty, 0);
  EXPECT_EQ(l.entries[2].kind, "LIMIT");
  EXPECT_EQ(l.lines_rejected, 0u);
  double sum = 0;
  for (auto& e : l.entries) sum += e.realized;
  EXPECT_DOUBLE_EQ(sum, 5);  // the book's realized at its last position line
}

// Only the closed quantity earns a profit. Selling 3 at 90 against 1 bought at 100 closes 1 for
// -10 and leaves 2 short from 90, which the buy at 80 closes for (90 - 80) * 2 = 20.
TEST(JournalRealized, FlipBooksTheClosedPart) {
  BookDay b;
  b.trade(OrderSide::Buy, 1, 100);
  b.trade(OrderSide::Sell, 3, 90);  // closes 1 at -10, opens -2
  b.trade(OrderSide::Buy, 2, 80);   // closes the short at +20
  EXPECT_EQ(b.realized(), (std::vector<double>{0, -10, 20}));
  EXPECT_EQ(JournalReader().load(b.dir.path()).entries[1].position_qty, -2);
}

// The old book's total stands at 10 and the new one's begins at 0. A plain difference across the
// restart would book -10 on the new book's first fill, where 0 is expected.
TEST(JournalRealized, RestartedBookStartsFromItsOwnPosition) {
  BookDay b;
  b.trade(OrderSide::Buy, 1, 100);
  b.trade(OrderSide::Sell, 1, 110);  // +10
  b.trade(OrderSide::Buy, 1, 100);   // open, then the program restarts with the position kept away
  b.restart();
  b.trade(OrderSide::Buy, 1, 100);   // the new book: +1 from flat
  b.trade(OrderSide::Sell, 1, 105);  // +5
  EXPECT_EQ(b.realized(), (std::vector<double>{0, 10, 0, 0, 5}));
}

// A position line belongs to the last fill before it. The first fill gets no line of its own, so
// its position and profit stay at 0.
TEST(JournalRealized, TwoFillsOnePositionLine) {
  TempDir d;
  write(d / "trade-1-A1-2025-03-05.tsv", header() + fill_line(kDay, 1, "BUY", "1", "1") + "\n" +
                                            fill_line(kDay + 1, 1, "BUY", "1", "1") + "\n" +
                                            position_line(kDay + 1, 1, "2", "3") + "\n");
  const JournalLoad l = JournalReader().load(d.path());
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].position_qty, 0);
  EXPECT_EQ(l.entries[1].position_qty, 2);
  EXPECT_EQ(l.entries[1].realized, 3);  // no earlier position known: the line's value
}

// ---- CSV ----

TEST(JournalCsv, NumbersAndQuoting) {
  EXPECT_EQ(csv_number_text(2), "2");
  EXPECT_EQ(csv_number_text(1.25), "1.25");
  // Rounding removes the binary tail of 0.1 + 0.2. An amount too small to show becomes plain 0
  // without a minus sign, and NaN leaves the cell empty.
  EXPECT_EQ(csv_number_text(0.1 + 0.2), "0.3");
  EXPECT_EQ(csv_number_text(-2.5), "-2.5");
  EXPECT_EQ(csv_number_text(0.000000001), "0");
  EXPECT_EQ(csv_number_text(-0.000000001), "0");
  EXPECT_EQ(csv_number_text(NAN), "");

  EXPECT_EQ(journal_csv_text({}),
            "\xEF\xBB\xBFtime_utc,day,connection,account,symbol,side,qty,price,fee,realized,net,position_qty,client,kind,"
            "note\n");
  JournalEntry e;
  e.ts = kDay;
  e.conn = 3;
  // Text that starts with =, -, @ or a tab gets an apostrophe in front and is quoted, so a
  // spreadsheet does not run it as a formula. Number cells are exempt: position_qty stays -2.
  e.account = "=1+2";
  e.symbol = "-SYM";
  e.side = OrderSide::Sell;
  e.qty = 2;
  e.price = 100;
  // An unknown fee leaves the fee cell empty, and net with it, since net cannot be worked out
  // without the fee; realized still shows 0.
  e.fee = NAN;
  e.position_qty = -2;
  e.note = "a,\"b\"\nc";
  const std::string t = journal_csv_text({e});
  EXPECT_NE(t.find("\n2025-03-05 00:00:00,2025-03-05,3,\"'=1+2\",\"'-SYM\",SELL,2,100,,0,,-2,,,\"a,\"\"b\"\"\nc\"\n"),
            std::string::npos)
      << t;
  e.account = "@x";
  EXPECT_NE(journal_csv_text({e}).find(",\"'@x\","), std::string::npos);
  e.account = "\tx";
  EXPECT_NE(journal_csv_text({e}).find(",\"'\tx\","), std::string::npos);
}

TEST(JournalCsv, ExportWritesWholeAndAKilledWriterLeavesTheOldFile) {
  TempDir d;
  // The folder sub does not exist yet, so the export has to create it.
  const auto path = d / "sub/export-2025-03-05-000000.csv";
  JournalEntry e;
  e.ts = kDay;
  auto n = journal_export_csv(path, {e, e});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  const std::string first = korvid::testing::slurp(path);
  EXPECT_EQ(first, journal_csv_text({e, e}));
  // A writer killed mid-way: the file holds the old content or the new, never a part.
  std::vector<JournalEntry> many(200000, e);
  const pid_t pid = fork();
  if (pid == 0) {
    (void)journal_export_csv(path, many);
    // _exit skips the exit handlers and the stream buffers inherited from the parent, so the child
    // neither repeats test output nor cleans up anything of the parent's.
    _exit(0);
  }
  // The pause does not fix where the kill lands: the child may not have begun, be half-way or be
  // done, and the check below accepts each case.
  usleep(2000);
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting until the child is gone comes before reading, so the file can no longer change. Until
  // then its pid stays reserved, even if it had already ended before the kill.
  waitpid(pid, &status, 0);
  const std::string now = korvid::testing::slurp(path);
  // A plain comparison that prints only the size keeps a failure from dumping the text of 200000
  // entries.
  EXPECT_TRUE(now == first || now == journal_csv_text(many)) << now.size();
}

// ---- incremental reload ----

TEST(JournalReloadIncremental, RandomJournalsEqualAFullLoad) {
  // The fixed seed makes a given build repeat the same steps, so a failing round can be run again.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir d;
    JournalReader reader;
    std::vector<std::string> names;
    uint64_t ts = kDay;
    for (int step = 0; step < 30; ++step) {
      // Operations 0 to 2 all grow a file, which makes that the most frequent step; 3 to 6 have
      // one case each.
      const int op = static_cast<int>(rng() % 7);
      // Several days, so the rebuild resumes from its state before the last file.
      const std::string name =
          "trade-" + std::to_string(rng() % 3) + "-A1-2025-03-0" + std::to_string(5 + rng() % 3) + ".tsv";
      // "trade-" is six characters long, and the connection after it is a single digit from 0 to
      // 2.
      const std::string conn = name.substr(6, 1);
      const uint64_t c = std::stoull(conn);
      ++ts;
      // The remainder is cast to int before 2 is taken off, giving -2 to 2; in unsigned arithmetic
      // 0 - 2 would wrap to a huge number. Positions and totals are random and need not fit the
      // fills, since only the two loads are compared.
      const std::string f = fill_line(ts, c, rng() % 2 ? "BUY" : "SELL", "1", "100", "1") + "\n" +
                            position_line(ts, c, std::to_string(static_cast<int>(rng() % 5) - 2).c_str(),
                                          std::to_string(rng() % 50).c_str()) + "\n";
      if (op <= 2) {
        if (!std::filesystem::exists(d / name)) write(d / name, header());
        append(d / name, f);  // a grown file
      } else if (op == 3) {
        write(d / name, header() + f);  // rewritten
      } else if (op == 4) {
        std::filesystem::remove(d / name);  // vanished
      } else if (op == 5) {
        // The unfinished line already counts as a line when loaded. If a later step appends to
        // this file, both texts join into one line of 37 fields, so the reader has to take back
        // what it made of the first part.
        append(d / name, fill_line(++ts, c, "BUY", "1", "1"));  // a line without its LF yet
      } else {
        // A fill whose position line comes in a later file.
        if (!std::filesystem::exists(d / name)) write(d / name, header());
        append(d / name, fill_line(++ts, c, "SELL", "2", "1") + "\n");
      }
      const JournalLoad inc = reader.load(d.path());
      // A new reader has nothing kept from earlier steps, so its result is the reference for the
      // one that lives through the whole round.
      const JournalLoad full = JournalReader().load(d.path());
      // Stops at the first difference, since later steps would start from a state that is already
      // wrong.
      ASSERT_EQ(inc.entries, full.entries);
      EXPECT_EQ(inc.lines_parsed, full.lines_parsed);
      EXPECT_EQ(inc.lines_rejected, full.lines_rejected);
      EXPECT_EQ(inc.files_read, full.files_read);
    }
  }
}

TEST(JournalReloadIncremental, AGrownFileIsReadFromItsOldEnd) {
  TempDir d;
  const auto p = d / "trade-1-A1-2025-03-05.tsv";
  std::string text = header();
  for (int i = 0; i < 1000; ++i) text += fill_line(kDay + i, 1, "BUY", "1", "1") + "\n";
  write(p, text);
  JournalReader reader;
  (void)reader.load(d.path());
  const std::string more = fill_line(kDay + 5000, 1, "SELL", "1", "1") + "\n";
  append(p, more);
  const JournalLoad l = reader.load(d.path());
  EXPECT_EQ(l.entries.size(), 1001u);
  // The file holds over a thousand lines, so reading it again from the start would far exceed this
  // bound; the 100 spare bytes leave room for a small overlap.
  EXPECT_LT(reader.bytes_read_last(), more.size() + 100);
  // The same size and time: nothing read.
  (void)reader.load(d.path());
  EXPECT_EQ(reader.bytes_read_last(), 0u);
}

TEST(JournalReloadIncremental, ResumesBeforeTheLastFileWhileTheOthersStay) {
  TempDir d;
  const auto a = d / "trade-1-A1-2025-03-05.tsv", b = d / "trade-1-A1-2025-03-06.tsv";
  write(a, header() + fill_line(kDay, 1, "BUY", "1", "100") + "\n" + position_line(kDay, 1, "1", "0") + "\n");
  // The last fill of the first day waits for its position line, which the next day brings.
  append(a, fill_line(kDay + 1, 1, "BUY", "2", "100") + "\n");
  write(b, header());
  JournalReader reader;
  EXPECT_EQ(reader.load(d.path()).entries.size(), 2u);
  // Two fills and one position line, all from the first file; headers do not count as records.
  EXPECT_EQ(reader.records_rebuilt_last(), 3u);
  append(b, position_line(kDay + 86400, 1, "3", "0") + "\n");
  JournalLoad l = reader.load(d.path());
  EXPECT_EQ(reader.records_rebuilt_last(), 1u);  // only the grown last file
  ASSERT_EQ(l.entries.size(), 2u);
  // The waiting fill is in the first file and its position line in the second, so the state kept
  // before the last file has to include fills that still wait.
  EXPECT_EQ(l.entries[1].position_qty, 3);
  EXPECT_EQ(l.entries, JournalReader().load(d.path()).entries);
  // Again: the kept state is untouched by the resumed run.
  append(b, fill_line(kDay + 86401, 1, "SELL", "3", "110") + "\n" + position_line(kDay + 86401, 1, "0", "30") + "\n");
  l = reader.load(d.path());
  // All three records of the last file run again, not just the two new ones, because the kept
  // state lies before that file's start.
  EXPECT_EQ(reader.records_rebuilt_last(), 3u);
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[1].position_qty, 3);
  // The total goes from 0 to 30, which fits 3 units sold at 110 after being bought at 100.
  EXPECT_EQ(l.entries[2].realized, 30);
  EXPECT_EQ(l.entries, JournalReader().load(d.path()).entries);
  // A file before the last one changed: everything again.
  append(a, fill_line(kDay + 2, 1, "SELL", "1", "100") + "\n");
  l = reader.load(d.path());
  // Four records from the first file and three from the second.
  EXPECT_EQ(reader.records_rebuilt_last(), 7u);
  EXPECT_EQ(l.entries, JournalReader().load(d.path()).entries);
  // A new day: resumes from the previous last file's start, and keeps the new one's.
  const auto c = d / "trade-1-A1-2025-03-07.tsv";
  write(c, header() + fill_line(kDay + 2 * 86400, 1, "BUY", "1", "120") + "\n");
  l = reader.load(d.path());
  // Three records of the former last file plus the one in the new file.
  EXPECT_EQ(reader.records_rebuilt_last(), 4u);
  EXPECT_EQ(l.entries, JournalReader().load(d.path()).entries);
  append(c, position_line(kDay + 2 * 86400, 1, "1", "0") + "\n");
  l = reader.load(d.path());
  // Now only the two records of the new last file run, which shows that the kept state moved
  // forward with the load before.
  EXPECT_EQ(reader.records_rebuilt_last(), 2u);
  EXPECT_EQ(l.entries, JournalReader().load(d.path()).entries);
}

}  // namespace
}  // namespace korvid::core::trading
