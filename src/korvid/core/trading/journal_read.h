// Reading the trade journal back: its day files listed and parsed, the user's fills rebuilt
// with their order types, realized profit and the position after each. A reader keeps what it
// parsed per file, so a reload after a fill reads only the lines appended since.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/trading/book_types.h"
#include "korvid/util/result.h"

namespace korvid::core::trading {

// One record line of a day file, its fields unescaped and converted.
struct JournalRecord {
  uint64_t ts = 0;
  std::string ev;
  uint64_t conn = 0;
  std::string account, symbol;
  std::optional<uint32_t> client;
  std::optional<OrderSide> side;
  std::optional<std::string> type;
  std::optional<double> price, stop, qty, filled, fee, realized;
  std::optional<std::string> status, tif;
  std::optional<bool> ro;
  std::optional<uint8_t> oco;
  std::string note;
};

// One fill rebuilt: the fill line, its order's type and the position line after it.
struct JournalEntry {
  std::string account, symbol, note;
  std::optional<std::string> kind;
  std::optional<uint32_t> client;
  uint64_t ts = 0;
  uint64_t conn = 0;
  double qty = 0;  // without its sign
  double price = 0;
  double fee = 0;
  double realized = 0;
  double position_qty = 0;  // signed, after this fill
  OrderSide side = OrderSide::Buy;
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct JournalLoad {
  std::vector<JournalEntry> entries;  // by time, reading order kept on ties
  uint64_t files_read = 0;
  uint64_t lines_parsed = 0;
  uint64_t lines_rejected = 0;
  std::vector<std::string> skipped;  // files that could not be read (a line not UTF-8 is rejected alone)
};

// All zero: nothing known.
struct JournalStamp {
  uint64_t files = 0, bytes = 0, newest = 0;
  friend bool operator==(const JournalStamp&, const JournalStamp&) = default;
};

// "%Y-%m-%d %H:%M:%S" of the UTC time; empty past year 9999.
std::string journal_time_text(uint64_t unix_seconds);
// The sorted names "trade-*.tsv" of regular files; empty when the directory cannot be listed.
std::vector<std::string> journal_list_files(const std::filesystem::path& dir);
// Files, bytes and the newest modification; the first error other than a vanished file.
Result<JournalStamp> journal_dir_stamp(const std::filesystem::path& dir);
// The (connection, order id) of every order line in the files of this UTC day ("YYYY-MM-DD"),
// of every account. Unreadable files and lines are passed over. `reduce_only`, when given, gets
// those of them sent reduce-only.
std::set<std::pair<uint64_t, uint32_t>> journal_day_orders(const std::filesystem::path& dir, std::string_view day,
                                                           std::set<std::pair<uint64_t, uint32_t>>* reduce_only = nullptr);
// One line without its ending; none when it is not 19 fields or its time or connection is bad.
std::optional<JournalRecord> journal_parse_line(std::string_view line);

struct JournalRebuildState;

// Keeps each file's parsed lines by (size, modification time): a grown file is read from where
// its last whole line ended (the bytes before checked), a changed one whole, a vanished one
// dropped. The rebuild resumes from its state before the last file when the files before it
// are all as they were. Every load equals a fresh full read.
class JournalReader {
 public:
  JournalReader();
  ~JournalReader();
  JournalReader(JournalReader&&) = delete;
  JournalReader& operator=(JournalReader&&) = delete;

  JournalLoad load(const std::filesystem::path& dir);
  // Bytes read from disk by the last load (tests and the bench see the incremental reads).
  uint64_t bytes_read_last() const { return bytes_read_last_; }
  // Records the last load's rebuild went through (all of them unless it resumed).
  uint64_t records_rebuilt_last() const { return records_rebuilt_last_; }

 private:
  struct FileLines {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    uint64_t complete_end = 0;  // after the last LF
    std::string check;          // the bytes just before complete_end
    std::vector<JournalRecord> records;  // of whole lines, the kinds the rebuild reads
    uint64_t parsed = 0, rejected = 0;
    std::optional<JournalRecord> partial;  // a last line without LF
    bool partial_parsed = false, partial_rejected = false;
  };
  // The steps of a load: one file's lines after it (none when skipped or vanished), the bytes
  // past what was kept, those bytes into lines, whether the kept rebuild still holds, the rebuild.
  std::optional<FileLines> refresh_file(const std::filesystem::path& dir, const std::string& name, JournalLoad& out,
                                        std::vector<std::string>& unchanged);
  static Result<std::string> read_new_bytes(const std::filesystem::path& path, FileLines& lines, uint64_t& from,
                                            uint64_t& bytes_read);
  static void take_lines(FileLines& lines, const std::string& data, uint64_t from);
  bool can_resume(const std::vector<std::string>& unchanged) const;
  void rebuild(const std::vector<const FileLines*>& order, bool resume, JournalRebuildState& work);

  std::map<std::string, FileLines> files_;
  uint64_t bytes_read_last_ = 0, records_rebuilt_last_ = 0;
  // The rebuild after the first `resume_files_.size()` files, those files' names in order.
  std::unique_ptr<JournalRebuildState> resume_;
  std::vector<std::string> resume_files_;
};

// The CSV form of a number: 8 decimals at most, trailing zeros cut, empty when not finite.
std::string csv_number_text(double v);
// The export file's whole content: byte-order mark, header, one line per entry.
std::string journal_csv_text(const std::vector<JournalEntry>& entries);
// Writes the content whole (creating the directory); the number of entries written.
Result<size_t> journal_export_csv(const std::filesystem::path& path, const std::vector<JournalEntry>& entries);

}  // namespace korvid::core::trading
