// The trade journal: one tab-separated text file per connection, account and UTC day, only
// ever appended to. Each record is one write of its text and LF, so a crash can tear at most
// the last line, which the next open of that file cuts away.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/core/trading/book_types.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::core::trading {

// The records the book hands over; they refer to the book's data for the length of a call.
struct JournalOrder {
  uint64_t time = 0;  // of the order's last change
  uint64_t connection_id = 0;
  std::string_view account, symbol;
  uint32_t local_id = 0;
  OrderSide side = OrderSide::Buy;
  OrderKind kind = OrderKind::Market;
  std::optional<double> price, stop;
  double quantity = 0, filled = 0;
  std::string_view status;  // "PENDING_NEW" ... "UNKNOWN"
  TimeInForce tif = TimeInForce::Gtc;
  bool reduce_only = false;
  std::optional<uint8_t> oco = std::nullopt;
  std::optional<std::string_view> venue_order_id = std::nullopt;
  std::string_view reason = std::string_view();  // a refusal's words: the note of a REJECTED row
};
struct JournalFill {
  uint64_t time = 0;
  uint64_t connection_id = 0;
  std::string_view account, symbol;
  uint32_t local_id = 0;
  OrderSide side = OrderSide::Buy;
  double quantity = 0;  // written without its sign
  double price = 0, fee = 0;
};
struct JournalPosition {
  uint64_t time = 0;
  uint64_t connection_id = 0;
  std::string_view account, symbol;
  double quantity = 0, avg_price = 0, realized = 0, fees = 0;
};
struct JournalRisk {
  uint64_t time = 0;
  uint64_t connection_id = 0;
  std::string_view account, symbol;
  OrderSide side = OrderSide::Buy;
  double quantity = 0;
  std::string_view reason;
};
using JournalLine = std::variant<JournalOrder, JournalFill, JournalPosition, JournalRisk>;

// The line of one of the book's journal records; it refers to `event` for the length of a call.
JournalLine journal_line_of(const JournalEvent& event);

inline constexpr size_t kJournalFields = 19;

// "# zelk-journal v1" and the 19 column names, TAB-separated, without the LF.
std::string journal_header_line();
// One record's line without its LF: 19 escaped fields joined by TAB.
std::string journal_record_text(const JournalLine& event);
// The shortest text that reads back as the same value, never with an exponent.
std::string journal_number_text(double v);
std::string journal_escape(std::string_view v);
std::string journal_unescape(std::string_view v);
// ASCII letters, digits, "-" and "_" stay; any other character becomes one "_".
std::string journal_safe_account(std::string_view account);
// "%Y-%m-%d" of the UTC day, "unknown" past year 9999.
std::string journal_day_text(uint64_t unix_seconds);
std::string journal_file_name(uint64_t connection_id, std::string_view account, std::string_view day);
// "journal-unsaved-<unix seconds>.tsv": no day file's name, so the journal's readers pass it by.
std::string journal_side_file_name(uint64_t unix_seconds);
// Whether a file name is one journal_side_file_name gives.
bool is_journal_side_file_name(std::string_view file_name);
// The connection id of a day file's name ("trade-{id}-..."); none for any other name.
std::optional<uint64_t> journal_file_connection(std::string_view file_name);
// Field `index` unescaped as an unsigned decimal ("+" allowed); none otherwise.
std::optional<uint64_t> journal_field_int(std::span<const std::string_view> fields, size_t index);
// A whole number of the journal: digits with an optional leading "+", none on overflow.
std::optional<uint64_t> journal_parse_uint(std::string_view t);

// One open day file. Moving keeps the descriptor; dropping closes it.
class JournalWriter {
 public:
  JournalWriter(std::filesystem::path path, int fd, fs::FileOps& ops) : path_(std::move(path)), fd_(fd), ops_(&ops) {}
  JournalWriter(JournalWriter&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), ops_(o.ops_) { o.fd_ = -1; }
  JournalWriter& operator=(JournalWriter&&) = delete;
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  ~JournalWriter();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }
  fs::FileOps& ops() const { return *ops_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  fs::FileOps* ops_;
};

// Creates the directory, cuts a torn last line, writes the header into a new or empty file.
Result<JournalWriter> journal_open_day_file(const std::filesystem::path& directory, std::string_view account,
                                            uint64_t connection_id, std::string_view day,
                                            fs::FileOps& ops = fs::real_file_ops());
// The record's text and its LF in one write (continued while it is short).
Status journal_write_event(JournalWriter& writer, const JournalLine& event);

// The open file and the key it was opened for. A failed write drops both, so the next open
// reopens the file and cuts whatever the failure left of the line.
class TradeJournal : public JournalSink {
 public:
  explicit TradeJournal(std::filesystem::path directory, fs::FileOps& ops = fs::real_file_ops())
      : directory_(std::move(directory)), ops_(&ops) {}
  // Lines still held (keep_held failed too) are logged whole, so that they are not lost unseen.
  ~TradeJournal() override;
  TradeJournal(const TradeJournal&) = delete;
  TradeJournal& operator=(const TradeJournal&) = delete;

  // Makes the file of this account and the UTC day of `now` the open one; a failure is
  // logged ("trade journal open failed: {}") and leaves the writer that was open in use.
  void open(std::string_view account, uint64_t connection_id, uint64_t now);
  // Names the file the next line belongs in; open() runs at that line's write, so a caller
  // that names a file on every tick and writes nothing costs no reopen and reread. While lines
  // are held (below) it also retries their file, at most every kJournalRetrySeconds.
  void select(std::string_view account, uint64_t connection_id, uint64_t now);
  // Nothing without a file named; a failure is logged ("trade journal write failed: {}"). A
  // line whose file cannot be opened or written is held in memory, in order, and written
  // before any later line of its file once it opens; failing() says so meanwhile.
  Status write(const JournalLine& event);
  // Whether lines are held because their file could not be opened or written; and why.
  bool failing() const { return !held_.empty(); }
  const std::string& failure() const { return failure_; }
  size_t held_lines() const { return held_.size(); }
  // At exit: the held lines, after the header, go to the side file journal_side_file_name(now)
  // in the journal's directory, or in `fallback_dir` when that cannot take it; the log names
  // it. None when nothing was held or no side file could be written (the lines stay held).
  std::optional<std::filesystem::path> keep_held(uint64_t now, const std::filesystem::path& fallback_dir);
  // The book's records go through write().
  Status append(const JournalEvent& event) override { return write(journal_line_of(event)); }
  bool is_open() const { return writer_.has_value(); }
  const std::filesystem::path& directory() const { return directory_; }
  const JournalWriter* writer() const { return writer_ ? &*writer_ : nullptr; }

 private:
  struct Key {
    std::string account;
    uint64_t connection_id = 0;
    std::string day;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::filesystem::path directory_;
  fs::FileOps* ops_;
  std::optional<JournalWriter> writer_;
  std::optional<Key> key_;
  struct Wanted {
    std::string account;
    uint64_t connection_id = 0;
    uint64_t now = 0;
  };
  std::optional<Wanted> wanted_;  // set by select() while it differs from key_
  struct Held {
    Wanted file;
    std::string text;  // with its LF
  };
  std::deque<Held> held_;
  std::optional<Wanted> failed_open_;  // the file whose open or write failed last
  std::string failure_;
  uint64_t retry_at_ = 0;   // unix seconds of the next retry from select()
  uint64_t opened_at_ = 0;  // the `now` the open file was opened for
  void hold(const Wanted& file, std::string text);
  // Writes the held lines of the open file; false (the rest kept) at a failure.
  bool write_held();
};

inline constexpr uint64_t kJournalRetrySeconds = 5;
inline constexpr size_t kJournalHeldMax = 100000;

}  // namespace korvid::core::trading
