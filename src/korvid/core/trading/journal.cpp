/*
 * Writes the trade journal: tab-separated text lines, appended to one file per connection, account
 * and UTC day. A book event becomes a JournalLine, then an array of column texts, then one escaped
 * line. TradeJournal.select names the file wanted, and write opens it when a line arrives. A line
 * that cannot be written is held in memory and tried again by later select and write calls.
 * keep_held saves what is still held to a side file, and the destructor logs the rest.
 */
#include "korvid/core/trading/journal.h"

#include <fcntl.h>

#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <system_error>
#include <type_traits>

#include "korvid/util/civil_date.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::core::trading {

namespace {

using Fields = std::array<std::string, kJournalFields>;

// The enumerators index Fields, so their order is the column order of the file and must match
// kColumnNames. An existing file keeps its old header when it is appended to, so moving a column
// would put new lines at odds with that header.
enum Column : size_t {
  kTs, kEv, kConn, kAccount, kSymbol, kClient, kSide, kType, kPrice, kStop,
  kQty, kFilled, kFee, kRealized, kStatus, kTif, kRo, kOco, kNote,
};

constexpr const char* kColumnNames[kJournalFields] = {"ts",  "ev",    "conn",   "account", "symbol", "client", "side",
                                                      "type", "price", "stop",  "qty",     "filled", "fee",    "realized",
                                                      "status", "tif", "ro",    "oco",     "note"};

// Fills the columns all record types share. The others stay empty strings and still take their
// place between tabs, so each line has the same number of columns.
Fields common(std::string_view ev, uint64_t time, uint64_t conn, std::string_view account, std::string_view symbol) {
  Fields f;
  f[kTs] = std::to_string(time);
  f[kEv] = std::string(ev);
  f[kConn] = std::to_string(conn);
  f[kAccount] = std::string(account);
  f[kSymbol] = std::string(symbol);
  return f;
}

struct FieldsOf {
  Fields operator()(const JournalOrder& o) const {
    Fields f = common("order", o.time, o.connection_id, o.account, o.symbol);
    f[kClient] = std::to_string(o.local_id);
    f[kSide] = std::string(order_side_text(o.side));
    f[kType] = std::string(order_kind_text(o.kind));
    // An absent price leaves the column empty, which differs from a price of 0.
    if (o.price) f[kPrice] = journal_number_text(*o.price);
    if (o.stop) f[kStop] = journal_number_text(*o.stop);
    f[kQty] = journal_number_text(o.quantity);
    f[kFilled] = journal_number_text(o.filled);
    f[kStatus] = std::string(o.status);
    f[kTif] = std::string(time_in_force_text(o.tif));
    f[kRo] = o.reduce_only ? "1" : "0";
    if (o.oco) f[kOco] = std::to_string(*o.oco);
    // The note column serves two purposes: the reason wins, and the venue's order id is written
    // only when there is none.
    if (!o.reason.empty()) f[kNote] = std::string(o.reason);
    else if (o.venue_order_id) f[kNote] = std::string(*o.venue_order_id);
    return f;
  }
  Fields operator()(const JournalFill& x) const {
    Fields f = common("fill", x.time, x.connection_id, x.account, x.symbol);
    f[kClient] = std::to_string(x.local_id);
    f[kSide] = std::string(order_side_text(x.side));
    f[kPrice] = journal_number_text(x.price);
    // The quantity is written without its sign, since the side column gives the direction: a sell
    // of -2 is written as SELL and 2. Position lines keep the sign, as they have no side.
    f[kQty] = journal_number_text(std::fabs(x.quantity));
    f[kFee] = journal_number_text(x.fee);
    return f;
  }
  Fields operator()(const JournalPosition& p) const {
    Fields f = common("position", p.time, p.connection_id, p.account, p.symbol);
    f[kPrice] = journal_number_text(p.avg_price);
    f[kQty] = journal_number_text(p.quantity);
    f[kFee] = journal_number_text(p.fees);
    f[kRealized] = journal_number_text(p.realized);
    return f;
  }
  Fields operator()(const JournalRisk& r) const {
    Fields f = common("risk", r.time, r.connection_id, r.account, r.symbol);
    f[kSide] = std::string(order_side_text(r.side));
    f[kQty] = journal_number_text(r.quantity);
    f[kNote] = std::string(r.reason);
    return f;
  }
};

spdlog::logger& book_log() {
  static spdlog::logger& l = log::get("korvid::core::trading::book");
  return l;
}

spdlog::logger& trading_log() {
  static spdlog::logger& l = log::get("korvid::ui::render::app::trading");
  return l;
}

}  // namespace

std::string journal_header_line() {
  std::string s = "# zelk-journal v1";
  for (const char* name : kColumnNames) {
    s += '\t';
    s += name;
  }
  return s;
}

// Picks the line type at compile time. The last branch takes whatever the earlier ones did not
// name, so a new journal event needs its own branch before it.
JournalLine journal_line_of(const JournalEvent& event) {
  return std::visit(
      [](const auto& e) -> JournalLine {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, journal_events::OrderRecord>) {
          const Order& o = e.order;
          JournalOrder r{o.updated, o.connection_id, o.account, o.symbol, o.local_id, o.side, o.kind, o.price,
                         o.stop, o.quantity, o.filled, order_status_text(o.status), o.tif, o.reduce_only};
          if (o.venue_order_id) r.venue_order_id = std::string_view(*o.venue_order_id);
          // Only a rejected order passes its reason on; the reason booked on a cancelled order
          // does not reach the line.
          if (o.status == OrderStatus::Rejected) r.reason = o.reason;
          return r;
        } else if constexpr (std::is_same_v<E, journal_events::FillRecord>) {
          const Fill& f = e.fill;
          return JournalFill{f.time, f.connection_id, f.account, f.symbol, f.local_id, f.side, f.quantity, f.price,
                             f.fee};
        } else if constexpr (std::is_same_v<E, journal_events::PositionRecord>) {
          return JournalPosition{e.time,
                                 e.key.connection_id,
                                 e.key.account,
                                 e.key.symbol,
                                 e.position.quantity,
                                 e.position.avg_price,
                                 e.position.realized,
                                 e.position.fees};
        } else {
          return JournalRisk{e.time, e.connection_id, e.account, e.symbol, e.side, e.quantity, e.text};
        }
      },
      event);
}

// Escaping each field leaves tabs only as separators, so a reader can split on them before
// unescaping. The line break is not included; callers add it.
std::string journal_record_text(const JournalLine& event) {
  const Fields f = std::visit(FieldsOf{}, event);
  std::string line;
  for (size_t i = 0; i < f.size(); ++i) {
    if (i > 0) line += '\t';
    line += journal_escape(f[i]);
  }
  return line;
}

std::string journal_number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation at the shortest length that reads back the same; 1e308 needs 309 digits.
  char buf[400];
  // There is no exponent in the result: 1e-7 is written as 0.0000001.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, r.ptr);
}

// The backslash is escaped too, or a text holding a backslash and a t would read back as a tab.
// Text without special characters takes the short way out.
std::string journal_escape(std::string_view v) {
  if (v.find_first_of("\\\t\n\r") == std::string_view::npos) return std::string(v);
  std::string out;
  out.reserve(v.size() + 8);
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses journal_escape. An unknown pair such as \x keeps both characters, and a lone backslash
// at the end is kept as it is.
std::string journal_unescape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char n = v[i + 1];
    if (n == '\\') out += '\\';
    else if (n == 't') out += '\t';
    else if (n == 'n') out += '\n';
    else if (n == 'r') out += '\r';
    else {
      out += '\\';
      out += n;
    }
    // Steps over the second character of the pair; the loop's own step covers the backslash.
    ++i;
  }
  return out;
}

// Makes an account usable inside a file name: each character outside ASCII letters, digits, '-'
// and '_' becomes one underscore, however many bytes it has. "a.b/7" gives "a_b_7", and an empty
// account gives "_".
std::string journal_safe_account(std::string_view account) {
  std::string out;
  size_t pos = 0;
  while (pos < account.size()) {
    const unsigned char c = static_cast<unsigned char>(account[pos]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    out += '_';
    const size_t before = pos;
    if (!utf8::decode(account, pos)) pos = before + 1;  // a stray byte counts as one character
  }
  return out.empty() ? "_" : out;
}

// Whole days since 1970 in UTC: second 86399 still belongs to 1970-01-01, second 86400 starts
// 1970-01-02. Years above 9999 would break the fixed width and give "unknown".
std::string journal_day_text(uint64_t unix_seconds) {
  const CivilDate d = civil_from_days(static_cast<int64_t>(unix_seconds / 86400));
  if (d.year > 9999) return "unknown";
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::string journal_file_name(uint64_t connection_id, std::string_view account, std::string_view day) {
  return fmt::format("trade-{}-{}-{}.tsv", connection_id, journal_safe_account(account), day);
}

std::string journal_side_file_name(uint64_t unix_seconds) { return fmt::format("journal-unsaved-{}.tsv", unix_seconds); }

bool is_journal_side_file_name(std::string_view name) {
  constexpr std::string_view head = "journal-unsaved-", tail = ".tsv";
  // The name must be longer than head and tail together, 16 + 4 characters, so at least one digit
  // is required and the length computed below cannot wrap around.
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
  const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads the connection back from a name made by journal_file_name: "trade-12-acc-1970-01-02.tsv"
// gives 12. Only the first dash after the prefix counts, as the account and the day may hold
// dashes themselves.
std::optional<uint64_t> journal_file_connection(std::string_view name) {
  constexpr std::string_view kPrefix = "trade-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  return journal_parse_uint(name.substr(0, dash));
}

// A line with too few fields gives nullopt, just like a field that is not a number.
std::optional<uint64_t> journal_field_int(std::span<const std::string_view> fields, size_t index) {
  if (index >= fields.size()) return std::nullopt;
  return journal_parse_uint(journal_unescape(fields[index]));
}

// Accepts decimal digits after at most one '+'. Empty text, a lone '+', any other character or a
// value beyond 64 bits gives nullopt.
std::optional<uint64_t> journal_parse_uint(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With n at
    // 1844674407370955161 a 5 still fits and gives UINT64_MAX, while a 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) (void)ops_->close(fd_);
}

// Opens the day file for appending and first repairs its end. A finished record ends in a line
// break, so text after the last break is a torn write and is cut off. A missing file is normal;
// any other read error stops here, before the file is touched.
Result<JournalWriter> journal_open_day_file(const std::filesystem::path& directory, std::string_view account,
                                            uint64_t connection_id, std::string_view day, fs::FileOps& ops) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return Error(ErrorKind::Io, "create " + directory.string() + ": " + ec.message());
  const std::filesystem::path path = directory / journal_file_name(connection_id, account, day);

  bool needs_header = true;
  auto existing = fs::read_file(path, size_t{1} << 30, ops);
  if (existing) {
    const std::string& text = existing.value();
    size_t keep = text.size();
    if (!text.empty() && text.back() != '\n') {
      const size_t lf = text.rfind('\n');
      // For "head\nab" the last break is at 4, so 5 bytes stay and "ab" goes. Without any break
      // nothing stays, and the header is written anew.
      keep = lf == std::string::npos ? 0 : lf + 1;
      auto fd = ops.open(path, O_WRONLY, 0);
      if (!fd) return fd.error();
      Status cut = ops.truncate(*fd, keep);
      // The descriptor is closed before either result is checked, so a failed truncate does not
      // leak it.
      Status closed = ops.close(*fd);
      if (!cut) return cut.error().context(path.string());
      if (!closed) return closed.error();
    }
    needs_header = keep == 0;
  } else if (existing.error().kind != ErrorKind::NotFound) {
    return existing.error();
  }

  auto fd = ops.open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!fd) return fd.error();
  // The writer owns the descriptor from here on, so a failed header write closes it on return.
  JournalWriter writer(path, *fd, ops);
  if (needs_header) {
    if (Status st = fs::write_all(ops, writer.fd(), journal_header_line() + "\n"); !st) return st.error();
  }
  return writer;
}

// The line break goes out together with the record; its absence is how journal_open_day_file
// recognises a torn line.
Status journal_write_event(JournalWriter& writer, const JournalLine& event) {
  return fs::write_all(writer.ops(), writer.fd(), journal_record_text(event) + "\n");
}

// Last resort for lines that reached neither their file nor a side file: the log keeps their text.
TradeJournal::~TradeJournal() {
  for (const Held& h : held_) {
    std::string_view line = h.text;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    trading_log().error("trade journal: line never written ({}): {}", failure_, line);
  }
}

// Puts all held lines under one header, whichever file they were meant for; the connection and
// account columns still tell them apart. Returns nullopt both when nothing is held and when the
// side file fails. In the second case the lines stay held.
std::optional<std::filesystem::path> TradeJournal::keep_held(uint64_t now, const std::filesystem::path& fallback_dir) {
  if (held_.empty()) return std::nullopt;
  std::string text = journal_header_line() + "\n";
  for (const Held& h : held_) text += h.text;
  auto side = fs::write_side_file(directory_, fallback_dir, journal_side_file_name(now), text, *ops_);
  if (!side) {
    trading_log().error("trade journal: {} lines never written, nor their side file: {}", held_.size(),
                        side.error().message);
    return std::nullopt;
  }
  trading_log().error("trade journal: {} lines never written ({}) kept in {}", held_.size(), failure_, side->string());
  held_.clear();
  return *side;
}

// Only notes the wanted file in most cases; write opens it when there is a line, so choosing an
// account does not create an empty file. With lines held it opens the file itself, at most once
// per kJournalRetrySeconds.
void TradeJournal::select(std::string_view account, uint64_t connection_id, uint64_t now) {
  if (key_ && writer_ && key_->account == account && key_->connection_id == connection_id &&
      key_->day == journal_day_text(now)) {
    wanted_.reset();
    if (!held_.empty()) (void)write_held();
    return;
  }
  wanted_ = Wanted{std::string(account), connection_id, now};
  if (held_.empty() || now < retry_at_) return;
  // Set before the attempt, so a failed one also has to wait for the next.
  retry_at_ = now + kJournalRetrySeconds;
  // Moved out first because open clears wanted_ at once, and the account it is given as a view
  // would otherwise point into the destroyed value.
  const Wanted w = std::move(*wanted_);
  open(w.account, w.connection_id, w.now);
  if (writer_) (void)write_held();
}

void TradeJournal::open(std::string_view account, uint64_t connection_id, uint64_t now) {
  wanted_.reset();
  Key key{std::string(account), connection_id, journal_day_text(now)};
  if (key_ && *key_ == key && writer_) return;
  auto w = journal_open_day_file(directory_, account, connection_id, key.day, *ops_);
  if (!w) {
    trading_log().warn("trade journal open failed: {}", w.error().message);
    failure_ = w.error().message;
    failed_open_ = Wanted{std::string(account), connection_id, now};
    key_.reset();
    return;
  }
  writer_.reset();  // the old file closes before the new one takes its place
  writer_.emplace(std::move(w.value()));
  key_ = std::move(key);
  // Kept so that a reopening after a failed write computes the same day and returns to the same
  // file, even past midnight.
  opened_at_ = now;
  failed_open_.reset();
}

// The queue is bounded: at kJournalHeldMax lines the oldest is logged and dropped to make room for
// the new one.
void TradeJournal::hold(const Wanted& file, std::string text) {
  if (held_.size() >= kJournalHeldMax) {
    trading_log().error("trade journal: {} lines held, the oldest dropped: {}", held_.size(), held_.front().text);
    held_.pop_front();
  }
  held_.push_back({file, std::move(text)});
}

// Writes the held lines of the open file in the order they were held. True means no write failed;
// lines of other accounts or connections may remain. The day is not compared, so a line can land
// in a later day's file.
bool TradeJournal::write_held() {
  if (!writer_ || !key_) return false;
  // Only the open file's own lines go into it; the others wait for theirs.
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->file.account != key_->account || it->file.connection_id != key_->connection_id) {
      ++it;
      continue;
    }
    if (Status st = fs::write_all(writer_->ops(), writer_->fd(), it->text); !st) {
      book_log().warn("trade journal write failed: {}", st.error().message);
      failure_ = st.error().message;
      // Built before key_ is reset, as it reads the key.
      failed_open_ = Wanted{key_->account, key_->connection_id, opened_at_};
      writer_.reset();
      key_.reset();
      return false;
    }
    // Erased only after a successful write, so a line that fails stays in the queue.
    it = held_.erase(it);
  }
  if (held_.empty()) trading_log().info("trade journal: held lines written");
  return true;
}

// An error does not mean the line is lost: it is held and tried again later, so a caller that
// repeats it could get it twice in the file.
Status TradeJournal::write(const JournalLine& event) {
  std::optional<Wanted> file;
  if (wanted_) {
    file = std::move(*wanted_);
    open(file->account, file->connection_id, file->now);
  } else if (!writer_ && failed_open_) {
    // The file that failed is tried again with each line.
    file = failed_open_;
    open(file->account, file->connection_id, file->now);
  }
  // A line that cannot go now is held as the text journal_write_event writes.
  auto text = [&] { return journal_record_text(event) + "\n"; };
  if (!writer_) {
    // With neither a wanted nor a failed file there is nowhere to put the line: it is dropped and
    // the call succeeds.
    if (!file) return {};
    Error why(ErrorKind::Io, "trade journal not writable: " + failure_);
    hold(*file, text());
    return why;
  }
  // Held lines go first to keep the file in order; if they cannot be written, the new line queues
  // behind them.
  if (!held_.empty() && !write_held()) {
    Error why(ErrorKind::Io, "trade journal not writable: " + failure_);
    hold(file ? *file : held_.back().file, text());
    return why;
  }
  Status st = journal_write_event(*writer_, event);
  if (!st) {
    book_log().warn("trade journal write failed: {}", st.error().message);
    // The line may be half written: reopening the file is what cuts it; the line is held.
    Wanted again{key_->account, key_->connection_id, opened_at_};
    // Without a writer the next write reopens the file through failed_open_. If line A broke off
    // halfway, that opening cuts the half, write_held writes A whole, and only then the new line
    // follows.
    writer_.reset();
    key_.reset();
    failed_open_ = again;
    failure_ = st.error().message;
    hold(again, text());
  }
  return st;
}

}  // namespace korvid::core::trading
