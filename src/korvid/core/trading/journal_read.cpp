/*
 * Reads the day files of a journal directory into trade entries, each fill joined with its order's
 * type and with the profit derived from the position line that follows it, and writes entries as
 * CSV. JournalReader::load refreshes the parsed lines of each file, rereading just the new end of
 * one that grew, then replays the records in file name order and sorts the result by time. The
 * replay depends on order, so its saved state is reused only while the files it covers are
 * unchanged and still come first. The day's orders and the directory stamp are computed straight
 * from the directory, without the reader's state.
 */
#include "korvid/core/trading/journal_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <absl/container/flat_hash_map.h>

#include "korvid/core/trading/journal.h"
#include "korvid/util/civil_date.h"
#include "korvid/util/fileio.h"
#include "korvid/util/utf8.h"

namespace korvid::core::trading {

namespace {

// Reads a decimal and needs the whole text to be consumed, so "1.5x" gives none. from_chars takes
// no leading plus, so one is dropped first: "+1.5" reads as 1.5, while "+-1" keeps its plus and
// fails.
std::optional<double> number(std::string_view t) {
  if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// An empty field means the value is absent, so it becomes none instead of an empty string.
std::optional<std::string> text(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// True for lines that are neither a record nor damage: those starting with "#", as the header
// does, and blank ones. They change neither count.
bool is_comment(std::string_view line) {
  if (!line.empty() && line.front() == '#') return true;
  if (!utf8::is_valid(line)) return false;
  return utf8::trim(line).empty();
}

// The kinds the rebuild reads; other kinds are only counted.
bool rebuild_reads(const JournalRecord& r) { return r.ev == "fill" || r.ev == "order" || r.ev == "position"; }

// A line can raise both numbers, so their sum is not the number of lines.
struct Counts {
  uint64_t parsed = 0, rejected = 0;
};

// One line into the counts and, when the rebuild reads it, the record.
std::optional<JournalRecord> take_line(std::string_view line, Counts& c) {
  // Drops the CR of a CRLF ending, which would otherwise become part of the last field, the note.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // A line that is not UTF-8 is damaged like any other: the rest of its file still counts.
  if (!utf8::is_valid(line)) {
    ++c.rejected;
    return std::nullopt;
  }
  if (is_comment(line)) return std::nullopt;
  auto r = journal_parse_line(line);
  if (!r) {
    ++c.rejected;
    return std::nullopt;
  }
  ++c.parsed;
  // A fill without side, quantity or price is a well-formed line, so it counts as parsed and also
  // as rejected. Its record is still returned, and Rebuild::fill passes over it.
  if (r->ev == "fill" && (!r->side || !r->qty || !r->price)) ++c.rejected;
  if (!rebuild_reads(*r)) return std::nullopt;
  return r;
}

// The rebuild's keys own their texts: a rebuild's state outlives the records it read (the
// reader keeps it to resume from), and a file's records go when the file changes.
struct Key {
  uint64_t conn;
  std::string account, symbol;
};
// The same key without owned strings, so that a lookup with a record's texts allocates nothing. It
// is valid only as long as the record it points into.
struct KeyView {
  uint64_t conn;
  std::string_view account, symbol;
};
// Hashes both key forms alike: a Key goes through its view. Lookups by KeyView in a map of Key
// find nothing if the two ever differ.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(const KeyView& k) const {
    const size_t a = std::hash<std::string_view>{}(k.account), s = std::hash<std::string_view>{}(k.symbol);
    return k.conn * 0x9e3779b97f4a7c15ULL ^ (a * 31 + s);
  }
  size_t operator()(const Key& k) const { return (*this)(KeyView{k.conn, k.account, k.symbol}); }
};
struct KeyEq {
  using is_transparent = void;
  static KeyView view(const Key& k) { return {k.conn, k.account, k.symbol}; }
  static KeyView view(const KeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    const KeyView x = view(a), y = view(b);
    return x.conn == y.conn && x.account == y.account && x.symbol == y.symbol;
  }
};

}  // namespace

// Everything the rebuild knows after some records: the entries so far (in reading order), the
// order types, the fills waiting for their position line and the positions held. Owns it all.
struct JournalRebuildState {
  // A fill whose position line has not come yet. The index points into entries, so entries must
  // stay in reading order, with nothing removed or sorted, while the state is in use.
  struct Pending {
    size_t index;
    double signed_qty;
  };
  // The position as its last line gave it: the signed quantity and the running realized total,
  // from which the next fill's own share is derived.
  struct Held {
    double qty, realized;
  };
  std::vector<JournalEntry> entries;
  absl::flat_hash_map<uint32_t, std::string> types;
  absl::flat_hash_map<Key, Pending, KeyHash, KeyEq> pending;
  absl::flat_hash_map<Key, Held, KeyHash, KeyEq> held;
};

namespace {

// The fills of the records, read in file order, paired with their order types and positions.
class Rebuild {
 public:
  explicit Rebuild(JournalRebuildState& st) : st_(st) {}

  // Handles one record. Order matters: an order line must come before its fill to give it a type,
  // and a position line after the fill it belongs to.
  void take(const JournalRecord& r) {
    if (r.ev == "fill") fill(r);
    else if (r.ev == "order") {
      if (r.client && r.type) st_.types[*r.client] = *r.type;
    } else if (r.ev == "position") position(r);
  }

 private:
  using Pending = JournalRebuildState::Pending;
  using Held = JournalRebuildState::Held;

  // Inserts or overwrites. The owning Key with its string copies is built only when the key is
  // new.
  template <class Map, class V>
  static void put(Map& m, const KeyView& key, V v) {
    if (auto it = m.find(key); it != m.end())
      it->second = v;
    else
      m.emplace(Key{key.conn, std::string(key.account), std::string(key.symbol)}, v);
  }

  // Adds an entry at once, with its type if the order was already read, and leaves it pending. The
  // realized profit and the resulting position are filled in by the next position line of the same
  // connection, account and symbol.
  void fill(const JournalRecord& r) {
    if (!r.side || !r.qty || !r.price) return;
    JournalEntry e;
    e.account = r.account;
    e.symbol = r.symbol;
    e.note = r.note;
    e.client = r.client;
    if (r.client)
      if (auto t = st_.types.find(*r.client); t != st_.types.end()) e.kind = t->second;
    e.ts = r.ts;
    e.conn = r.conn;
    e.qty = std::fabs(*r.qty);
    e.price = *r.price;
    e.fee = r.fee.value_or(0.0);
    e.side = *r.side;
    st_.entries.push_back(std::move(e));
    // The sign comes from the side alone: a sell of 2 gives -2, whether the record says 2 or -2.
    const double f = *r.side == OrderSide::Buy ? std::fabs(*r.qty) : -std::fabs(*r.qty);
    // One slot per key: a later fill takes the place of one still waiting, so a position line is
    // paired with the latest fill.
    put(st_.pending, KeyView{r.conn, r.account, r.symbol}, Pending{st_.entries.size() - 1, f});
  }

  // Completes the pending fill of this key. The line carries a running total, so the fill's share
  // is the difference from the total held before. Held 2 with 10 realized, then a sell of 1 and a
  // line with quantity 1 and realized 15: the fill books 5.
  void position(const JournalRecord& r) {
    if (!r.qty) return;
    const double q = *r.qty;
    const double rv = r.realized.value_or(0.0);
    const KeyView key{r.conn, r.account, r.symbol};
    auto p = st_.pending.find(key);
    // With no fill waiting, the line only sets the base that later fills are measured against.
    if (p == st_.pending.end()) {
      put(st_.held, key, Held{q, rv});
      return;
    }
    const Pending fill = p->second;
    st_.pending.erase(p);
    JournalEntry& e = st_.entries[fill.index];
    double realized = 0;
    // A fill that opened a flat position books nothing, whatever the position carried before.
    if (std::fabs(q - fill.signed_qty) > 1e-9) {
      // The held total counts only if held quantity plus fill gives the new quantity, as 2 - 1 = 1
      // does. Otherwise the held position is not the one this fill changed, and the line's whole
      // total is booked.
      double prior = 0;
      if (auto h = st_.held.find(key); h != st_.held.end() && std::fabs(fill.signed_qty + h->second.qty - q) <= 1e-9)
        prior = h->second.realized;
      realized = rv - prior;
    }
    e.realized = realized;
    e.position_qty = q;
    if (std::fabs(q) > 1e-9)
      put(st_.held, key, Held{q, rv});
    else if (auto h = st_.held.find(key); h != st_.held.end())
      st_.held.erase(h);
  }

  JournalRebuildState& st_;
};

// What tells a changed file from an unchanged one: size, and modification time in nanoseconds.
struct FileMeta {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
};

// none: vanished; an error otherwise.
Result<std::optional<FileMeta>> meta_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileMeta>{};
    return fs::errno_error("stat", p, errno);
  }
  return std::optional<FileMeta>{FileMeta{static_cast<uint64_t>(st.st_size),
                                          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec}};
}

// The bytes of the file from `offset` to its end; a vanished file gives NotFound.
Result<std::string> read_from(const std::filesystem::path& p, uint64_t offset) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fs::errno_error("open", p, errno);
  std::string out;
  char buf[1 << 16];
  // pread takes its own position, so a read interrupted by a signal is repeated at the same place.
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      return fs::errno_error("read", p, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  ::close(fd);
  return out;
}

// How many bytes before the end of the last complete line are kept, to recognise on the next load
// that a file only grew.
constexpr size_t kCheckBytes = 64;

}  // namespace

// UTC time as text, empty past year 9999. 90061 is one day plus 3661 seconds and gives "1970-01-02
// 01:01:01".
std::string journal_time_text(uint64_t unix_seconds) {
  const CivilDate d = civil_from_days(static_cast<int64_t>(unix_seconds / 86400));
  if (d.year > 9999) return "";
  const uint64_t s = unix_seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, s / 3600, s / 60 % 60, s % 60);
}

// Names of the day files in byte order, the same order the reader's map keeps. A directory that
// cannot be opened gives an empty list, as an empty one does.
std::vector<std::string> journal_list_files(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    // symlink_status does not follow links, so a symbolic link is left out even when it points to
    // a regular file.
    const auto st = it->symlink_status(e2);
    if (e2 || !std::filesystem::is_regular_file(st)) continue;
    std::string name = it->path().filename().string();
    if (!utf8::is_valid(name) || name.size() <= 5) continue;
    if (name.starts_with("trade-") && name.ends_with(".tsv")) out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Sums up the directory without opening a file. One that vanishes between listing and stat is left
// out; any other stat error fails the whole stamp.
Result<JournalStamp> journal_dir_stamp(const std::filesystem::path& dir) {
  JournalStamp s;
  for (const std::string& name : journal_list_files(dir)) {
    auto m = meta_of(dir / name);
    if (!m) return m.error();
    if (!*m) continue;
    ++s.files;
    s.bytes += (*m)->size;
    // A time before 1970 is left out, since the cast to unsigned would make it the newest of all.
    if ((*m)->mtime_ns >= 0) s.newest = std::max(s.newest, static_cast<uint64_t>((*m)->mtime_ns / 1000000000));
  }
  return s;
}

// Collects (connection, client id) of the order lines in that day's files, across accounts. An
// order written several times appears once. It enters reduce_only, when given, if any of its lines
// carries the flag.
std::set<std::pair<uint64_t, uint32_t>> journal_day_orders(const std::filesystem::path& dir, std::string_view day,
                                                           std::set<std::pair<uint64_t, uint32_t>>* reduce_only) {
  std::set<std::pair<uint64_t, uint32_t>> out;
  const std::string ending = "-" + std::string(day) + ".tsv";
  for (const std::string& name : journal_list_files(dir)) {
    if (!name.ends_with(ending)) continue;
    auto text = fs::read_file(dir / name, size_t{1} << 30);
    if (!text) continue;
    std::string_view rest = text.value();
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      const std::string_view line = rest.substr(0, lf);
      // The last line may lack its LF; it is still parsed, and the empty rest then ends the loop.
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      auto r = journal_parse_line(line);
      if (!r || r->ev != "order" || !r->client) continue;
      out.emplace(r->conn, *r->client);
      if (reduce_only && r->ro.value_or(false)) reduce_only->emplace(r->conn, *r->client);
    }
  }
  return out;
}

// Splits before unescaping, so an escaped tab inside a text does not split its field. Only a wrong
// field count or an unreadable time or connection rejects the line; any other field that cannot be
// read is left unset for the caller to check.
std::optional<JournalRecord> journal_parse_line(std::string_view line) {
  std::string_view f[kJournalFields];
  size_t n = 0, start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // Checked before the store, since a twentieth field would be written past the end of the
    // array.
    if (n == kJournalFields) return std::nullopt;
    f[n++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (n != kJournalFields) return std::nullopt;
  auto ts = journal_parse_uint(f[0]);
  auto conn = journal_parse_uint(f[2]);
  if (!ts || !conn) return std::nullopt;
  JournalRecord r;
  r.ts = *ts;
  r.conn = *conn;
  r.ev = journal_unescape(f[1]);
  r.account = journal_unescape(f[3]);
  r.symbol = journal_unescape(f[4]);
  // The range check comes before the cast: 4294967296 gives no client id, where the cast alone
  // would make it 0.
  if (auto c = journal_field_int(f, 5); c && *c < (uint64_t{1} << 32)) r.client = static_cast<uint32_t>(*c);
  const std::string side = journal_unescape(f[6]);
  if (side == "BUY") r.side = OrderSide::Buy;
  else if (side == "SELL") r.side = OrderSide::Sell;
  r.type = text(journal_unescape(f[7]));
  r.price = number(journal_unescape(f[8]));
  r.stop = number(journal_unescape(f[9]));
  r.qty = number(journal_unescape(f[10]));
  r.filled = number(journal_unescape(f[11]));
  r.fee = number(journal_unescape(f[12]));
  r.realized = number(journal_unescape(f[13]));
  r.status = text(journal_unescape(f[14]));
  r.tif = text(journal_unescape(f[15]));
  const std::string ro = journal_unescape(f[16]);
  if (ro == "1") r.ro = true;
  else if (ro == "0") r.ro = false;
  if (auto o = journal_field_int(f, 17); o && *o < 256) r.oco = static_cast<uint8_t>(*o);
  r.note = journal_unescape(f[18]);
  return r;
}

// Defined here because destroying resume_ needs the complete JournalRebuildState.
JournalReader::JournalReader() = default;
JournalReader::~JournalReader() = default;

// Reads the file from `from` and returns only bytes not parsed yet, with `from` moved to match
// them. With complete_end 1000 and 64 check bytes the read starts at 936; if those 64 match they
// are cut off and `from` becomes 1000. If not, the kept lines are dropped and the file is read
// again from 0.
Result<std::string> JournalReader::read_new_bytes(const std::filesystem::path& path, FileLines& lines, uint64_t& from,
                                                  uint64_t& bytes_read) {
  auto got = read_from(path, from);
  if (!got) return got.error();
  std::string data = std::move(*got);
  bytes_read += data.size();
  // The check must be looked at too: when the complete lines fill 64 bytes or less, the read
  // starts at 0 although there is kept data to compare.
  if (from > 0 || !lines.check.empty()) {
    // The file grew: the bytes before the old end must be as they were, else it was rewritten.
    if (data.compare(0, lines.check.size(), lines.check) != 0) {
      lines = FileLines{};
      auto whole = read_from(path, 0);
      if (!whole) return whole.error();
      data = std::move(*whole);
      bytes_read += data.size();
      from = 0;
    } else {
      data.erase(0, lines.check.size());
      from = lines.complete_end;
    }
  }
  // Everything is about to be parsed from the start, so kept records would be counted twice.
  if (from == 0) lines = FileLines{};
  return data;
}

// Adds the complete lines of `data`, which must begin at a line start. The text after the last LF
// is held apart as `partial`, since it may still be growing.
void JournalReader::take_lines(FileLines& lines, const std::string& data, uint64_t from) {
  const size_t last_lf = data.rfind('\n');
  const size_t whole_end = last_lf == std::string::npos ? 0 : last_lf + 1;
  Counts c{lines.parsed, lines.rejected};
  size_t pos = 0;
  while (pos < whole_end) {
    const size_t lf = data.find('\n', pos);
    if (auto r = take_line(std::string_view(data).substr(pos, lf - pos), c)) lines.records.push_back(std::move(*r));
    pos = lf + 1;
  }
  lines.parsed = c.parsed;
  lines.rejected = c.rejected;
  lines.partial.reset();
  lines.partial_parsed = lines.partial_rejected = false;
  if (whole_end < data.size()) {
    Counts pc;
    // Counted apart from the totals: this text is read again next time, and adding it now would
    // count it twice.
    lines.partial = take_line(std::string_view(data).substr(whole_end), pc);
    lines.partial_parsed = pc.parsed > 0;
    lines.partial_rejected = pc.rejected > 0;
  }
  // Stops after the last LF, so the next read covers the partial line again. With `from` 1000 and
  // 150 bytes whose last LF is at index 119, it becomes 1120 and 30 bytes are left for later.
  lines.complete_end = from + whole_end;
  std::string check = std::move(lines.check);
  check.append(data, 0, whole_end);
  // Keeps the tail, the bytes just before complete_end, which read_new_bytes compares.
  if (check.size() > kCheckBytes) check.erase(0, check.size() - kCheckBytes);
  lines.check = std::move(check);
}

// Gives the current lines of one file, or none if it vanished or could not be read; only the
// latter is listed as skipped. Kept lines are moved out of files_, so load must replace files_
// before anything looks at it again.
std::optional<JournalReader::FileLines> JournalReader::refresh_file(const std::filesystem::path& dir,
                                                                    const std::string& name, JournalLoad& out,
                                                                    std::vector<std::string>& unchanged) {
  const std::filesystem::path path = dir / name;
  // Taken before the read: if the file grows in between, the recorded size is too small and the
  // next load looks at it again.
  auto m = meta_of(path);
  if (!m) {
    out.skipped.push_back(name);
    return std::nullopt;
  }
  if (!*m) return std::nullopt;  // vanished
  const FileMeta meta = **m;
  FileLines lines;
  uint64_t from = 0;
  if (auto old = files_.find(name); old != files_.end()) {
    FileLines& o = old->second;
    if (o.size == meta.size && o.mtime_ns == meta.mtime_ns) {
      unchanged.push_back(name);
      return std::move(o);
    }
    // Only growth allows a partial read. A file that shrank, or has a new time at the same size,
    // is read whole.
    if (meta.size > o.size && o.complete_end >= o.check.size()) {
      lines = std::move(o);
      from = lines.complete_end - lines.check.size();
    }
  }
  auto data = read_new_bytes(path, lines, from, bytes_read_last_);
  if (!data) {
    if (data.error().kind != ErrorKind::NotFound) out.skipped.push_back(name);
    return std::nullopt;
  }
  take_lines(lines, *data, from);
  lines.size = meta.size;
  lines.mtime_ns = meta.mtime_ns;
  return lines;
}

bool JournalReader::can_resume(const std::vector<std::string>& unchanged) const {
  // The kept state holds while the files it covers are the first ones, each as it was.
  bool resume = resume_ != nullptr && resume_files_.size() <= files_.size();
  auto it = files_.begin();
  // The binary search relies on the names having been added in the sorted order of
  // journal_list_files.
  for (size_t i = 0; resume && i < resume_files_.size(); ++i, ++it)
    resume = it->first == resume_files_[i] && std::binary_search(unchanged.begin(), unchanged.end(), it->first);
  return resume;
}

// Replays the files from `first` on and saves a copy of the state just before the last one. With
// files a, b and c the saved state covers a and b; when only c grows, the next load replays c
// alone.
void JournalReader::rebuild(const std::vector<const FileLines*>& order, bool resume, JournalRebuildState& work) {
  const size_t first = resume ? resume_files_.size() : 0;
  {
    // Room for every entry first: growing a copy of a large journal would move it all again.
    size_t records = 0;
    for (size_t i = first; i < order.size(); ++i) records += order[i]->records.size() + 1;
    work.entries.reserve((resume ? resume_->entries.size() : 0) + records / 2 + 1);
  }
  if (resume) {
    // Copied, not moved, as the next load may resume from the same state. The entries go in at the
    // front of an empty vector, so the pending indexes stay right.
    work.entries.insert(work.entries.end(), resume_->entries.begin(), resume_->entries.end());
    work.types = resume_->types;
    work.pending = resume_->pending;
    work.held = resume_->held;
  }
  // The next load resumes before the last file, the one that grows.
  const size_t keep_at = order.empty() ? 0 : order.size() - 1;
  Rebuild pass(work);
  for (size_t i = first;; ++i) {
    // Nothing is saved when the pass resumed exactly here, since resume_ already holds this state.
    // The loop tests this before its end condition, so an empty directory saves an empty state.
    if (i == keep_at && !(resume && first == keep_at)) {
      resume_ = std::make_unique<JournalRebuildState>(work);
      resume_files_.clear();
      for (auto it = files_.begin(); resume_files_.size() < keep_at; ++it) resume_files_.push_back(it->first);
    }
    if (i >= order.size()) break;
    for (const JournalRecord& r : order[i]->records) pass.take(r);
    if (order[i]->partial) pass.take(*order[i]->partial);
    records_rebuilt_last_ += order[i]->records.size() + (order[i]->partial ? 1 : 0);
  }
}

namespace {

// Stable, so fills of the same second keep their reading order. The comparison is signed: a time
// of 2^63 or more sorts before the ordinary ones.
void sort_by_time(std::vector<JournalEntry>& entries) {
  const auto by_time = [](const JournalEntry& a, const JournalEntry& b) {
    return static_cast<int64_t>(a.ts) < static_cast<int64_t>(b.ts);
  };
  // Day files read in name order are mostly in time order already.
  if (!std::is_sorted(entries.begin(), entries.end(), by_time))
    std::stable_sort(entries.begin(), entries.end(), by_time);
}

}  // namespace

JournalLoad JournalReader::load(const std::filesystem::path& dir) {
  JournalLoad out;
  bytes_read_last_ = 0;
  records_rebuilt_last_ = 0;
  std::map<std::string, FileLines> kept;
  std::vector<std::string> unchanged;  // names whose lines were kept as they were
  for (const std::string& name : journal_list_files(dir))
    if (auto lines = refresh_file(dir, name, out, unchanged)) kept.emplace(name, std::move(*lines));
  files_ = std::move(kept);

  // The pointers stay valid because files_ is not changed again during this load.
  std::vector<const FileLines*> order;
  order.reserve(files_.size());
  for (const auto& [name, f] : files_) {
    order.push_back(&f);
    ++out.files_read;
    out.lines_parsed += f.parsed + (f.partial_parsed ? 1 : 0);
    out.lines_rejected += f.rejected + (f.partial_rejected ? 1 : 0);
  }
  JournalRebuildState work;
  rebuild(order, can_resume(unchanged), work);
  out.entries = std::move(work.entries);
  // Sorts only the result. The state in resume_ keeps reading order, which its pending indexes
  // need.
  sort_by_time(out.entries);
  return out;
}

// ---- CSV ----

std::string csv_number_text(double v) {
  if (!std::isfinite(v)) return "";
  // Room for the longest value: a double has up to 309 digits before the point, plus sign, point
  // and 8 decimals.
  char buf[400];
  const auto r = fmt::format_to_n(buf, sizeof buf, "{:.8f}", v);
  size_t n = std::min(r.size, sizeof buf);
  // Trailing zeros go, then a bare point: 1.5 is formatted as "1.50000000" and becomes "1.5", and
  // 100 becomes "100", as the trimming stops at the point.
  if (std::string_view(buf, n).find('.') != std::string_view::npos) {
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
  }
  // A tiny negative such as -0.000000001 rounds to "-0.00000000" and is trimmed to "-0".
  if (std::string_view(buf, n) == "-0") return "0";
  return std::string(buf, n);
}

namespace {

// Appends one field, quoted only where needed, with inner quotes doubled. `text` is false for
// generated values, so a number like -1.5 is not taken for a formula.
void csv_field(std::string& out, std::string_view v, bool text) {
  // A text that a spreadsheet would run as a formula is kept as text by a leading quote.
  const bool formula = text && !v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' ||
                                               v[0] == '\t' || v[0] == '\r');
  const bool quote = formula || v.find_first_of(",\"\n\r") != std::string_view::npos;
  if (!quote) {
    out += v;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string journal_csv_text(const std::vector<JournalEntry>& entries) {
  std::string out;
  out.reserve(64 + entries.size() * 96);
  // The UTF-8 byte order mark, by which spreadsheets recognise the encoding.
  out += "\xEF\xBB\xBF";
  out += "time_utc,day,connection,account,symbol,side,qty,price,fee,realized,net,position_qty,client,kind,note\n";
  for (const JournalEntry& e : entries) {
    // The order must match the column names above and the flags in kText below; a new column needs
    // a place in all three.
    const std::string fields[] = {journal_time_text(e.ts),
                                  journal_day_text(e.ts),
                                  std::to_string(e.conn),
                                  e.account,
                                  e.symbol,
                                  std::string(order_side_text(e.side)),
                                  csv_number_text(e.qty),
                                  csv_number_text(e.price),
                                  csv_number_text(e.fee),
                                  csv_number_text(e.realized),
                                  csv_number_text(e.realized - e.fee),
                                  csv_number_text(e.position_qty),
                                  e.client ? std::to_string(*e.client) : std::string(),
                                  e.kind.value_or(""),
                                  e.note};
    constexpr bool kText[] = {false, false, false, true, true, false, false, false,
                              false, false, false, false, false, true, true};
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i > 0) out += ',';
      csv_field(out, fields[i], kText[i]);
    }
    out += '\n';
  }
  return out;
}

// Returns the number of entries written, without the header row.
Result<size_t> journal_export_csv(const std::filesystem::path& path, const std::vector<JournalEntry>& entries) {
  // A bare file name has an empty parent path, for which there is no directory to create.
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return Error(ErrorKind::Io, fmt::format("create {}: {}", path.parent_path().string(), ec.message()));
  }
  if (Status st = fs::write_file_atomic(path, journal_csv_text(entries)); !st) return st.error();
  return entries.size();
}

}  // namespace korvid::core::trading
