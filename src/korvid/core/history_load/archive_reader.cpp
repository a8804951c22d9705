/*
 * Reads trade rows out of the first .csv entry of a zip archive, from disk or from memory, and
 * hands them one by one to a sink. Both public readers build a libzip source and pass it to
 * read_from_source, which checks the entry's sizes, inflates it in steps and cuts it into lines.
 * LineReader parses each line, keeps the counts and calls the sink; an error from the sink or a
 * cancellation ends the read. The entry is not held in memory as a whole, only one buffer and one
 * unfinished line.
 */
#include "korvid/core/history_load/archive_reader.h"

#include <fmt/format.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korvid/adapters/binance/history.h"
#include "korvid/util/utf8.h"

namespace korvid::history {

namespace {

// Serves both as the message of cancelled_error and as the mark is_cancelled looks for, so the two
// cannot drift apart.
constexpr std::string_view kCancelled = "cancelled";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// parse_trimmed_u64 with a fast path for ASCII fields (every real archive field).
std::optional<uint64_t> field_u64(std::string_view field) {
  if (!ascii(field)) return adapters::binance::csv_field_u64(field);
  std::string_view t = trim(field);
  // One plus sign is accepted: "+5" gives 5, while "+" and "++5" give nothing.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161 a next digit of 5 still
    // fits and gives UINT64_MAX, while a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<double> decimal(std::string_view field) {
  if (!ascii(field) && !utf8::is_valid(field)) return std::nullopt;
  std::string_view t = trim(field);
  // std::from_chars does not take a leading plus, so it is removed here.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole field must be used up, so "1.5x" fails, and the finite test refuses the "inf" and
  // "nan" that from_chars accepts.
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The fast forms of the fields of every real archive row; anything else takes the general
// parsers above, which agree with these wherever both apply.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits with an optional fraction ("42000.5"): the value is m / 10^k with both parts exact,
// so one correctly rounded division gives what from_chars gives.
std::optional<double> plain_decimal(std::string_view f) {
  // Nineteen characters hold at most 19 digits, which fit in 64 bits, so m cannot wrap and k stays
  // inside kPow10.
  if (f.empty() || f.size() > 19) return std::nullopt;
  uint64_t m = 0;
  size_t i = 0, k = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) m = m * 10 + static_cast<uint64_t>(f[i] - '0');
  if (i == 0) return std::nullopt;
  if (i < f.size()) {
    // "5." and ".5" are left to the general parser.
    if (f[i] != '.' || i + 1 == f.size()) return std::nullopt;
    for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i, ++k) m = m * 10 + static_cast<uint64_t>(f[i] - '0');
    if (i < f.size()) return std::nullopt;
  }
  // Up to 2^53 an integer converts to double exactly; beyond that the division could round a
  // second time. "0.00012" gives m = 12 and k = 5, so 12 / 100000.
  if (m > (uint64_t{1} << 53)) return std::nullopt;
  return static_cast<double>(m) / kPow10[k];
}

std::optional<double> decimal_field(std::string_view f) {
  if (auto v = plain_decimal(f)) return v;
  return decimal(f);
}

std::optional<uint64_t> u64_field(std::string_view f) {
  // Nineteen digits cannot overflow 64 bits, so this loop needs no check. Longer fields, and those
  // with spaces or a plus sign, go to field_u64.
  if (!f.empty() && f.size() <= 19) {
    uint64_t v = 0;
    size_t i = 0;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(f[i] - '0');
    if (i == f.size()) return v;
  }
  return field_u64(f);
}

std::optional<uint8_t> maker_value(std::string_view f) {
  if (f == "true" || f == "True") return 1;
  if (f == "false" || f == "False") return 0;
  return std::nullopt;
}

std::optional<uint8_t> maker_field(std::string_view f) {
  std::string_view bare = f;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
  if (auto v = maker_value(bare)) return v;
  return maker_value(trim(f));
}

bool blank(std::string_view line) {
  for (char c : line) {
    if (!is_space(c)) return false;
  }
  return true;
}

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, and frees the source the archive
  // took over.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zip_error_text(zip_error_t* e) {
  // The text belongs to the error object, so it is copied before the object is released.
  std::string s = zip_error_strerror(e);
  zip_error_fini(e);
  return s;
}

// Holds references to the columns and the sink, so both must outlive it. The summary grows over
// the calls to line(), which must come in file order.
class LineReader {
 public:
  LineReader(const ArchiveColumns& columns, ArchiveRowSink& sink) : columns_(columns), sink_(sink) {}

  // One line (with its line end, or the end of the entry).
  Status line(std::string_view text, bool overlong) {
    std::optional<TradeLine> row = overlong ? std::nullopt : split_trade_line(text, columns_);
    if (!row) {
      // The first line that does not parse, before any row, is taken as the header; later ones
      // count as bad unless blank. An overlong line is bad even in first place.
      if (summary_.rows == 0 && !summary_.header_seen && !overlong) {
        summary_.header_seen = true;
      } else if (overlong || !blank(text)) {
        ++summary_.bad_rows;
      }
      return {};
    }
    // Cancellation is looked at only when a row has parsed, before it is counted or handed on.
    if (sink_.cancelled()) return cancelled_error();
    ++summary_.rows;
    if (!summary_.first_ms) summary_.first_ms = row->time_ms;
    // The first and last times follow the order of the file; they are not a minimum and a maximum.
    summary_.last_ms = row->time_ms;
    return sink_.row(*row);
  }

  ArchiveReadSummary summary_;

 private:
  const ArchiveColumns& columns_;
  ArchiveRowSink& sink_;
};

// Takes over src in every case: an opened archive owns it, and a failed open frees it here.
Result<ArchiveReadSummary> read_from_source(zip_source_t* src, const ArchiveColumns& columns, ArchiveRowSink& sink,
                                            FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!za) {
    zip_source_free(src);
    return Error(ErrorKind::Invalid, "zip: " + zip_error_text(&err));
  }
  zip_error_fini(&err);
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  std::optional<zip_uint64_t> pick;
  for (zip_int64_t i = 0; i < n && !pick; ++i) {
    const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The comparison uses the lowered name, so "A.CSV" matches too; the first match in archive
    // order wins.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0) pick = static_cast<zip_uint64_t>(i);
  }
  if (!pick) return Error(ErrorKind::Invalid, "archive: no .csv entry");
  zip_stat_t st;
  zip_stat_init(&st);
  // libzip marks which fields it filled in, and the sizes mean something only with their flags
  // set.
  if (zip_stat_index(za.get(), *pick, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
    return Error(ErrorKind::Invalid, "archive: the .csv entry has no sizes");
  }
  const uint64_t declared = st.size;
  // Dividing the declared size, rather than multiplying the packed one, cannot overflow. The check
  // runs before anything is inflated.
  if (declared / kArchiveInflateRatioMax > st.comp_size) {
    return Error(ErrorKind::Invalid,
                 fmt::format("archive: the .csv entry declares {} B from {} B packed (over {}x)", declared, st.comp_size,
                             kArchiveInflateRatioMax));
  }
  // Declared after the archive, so it is destroyed first and the entry is closed while its archive
  // is still open.
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(za.get(), *pick, 0));
  if (!entry) return Error(ErrorKind::Invalid, fmt::format("archive: cannot open the .csv entry: {}", zip_strerror(za.get())));

  LineReader reader(columns, sink);
  std::vector<char> buf(kArchiveReadStep);
  std::string line;
  line.reserve(256);
  bool overlong = false;
  uint64_t consumed = 0, reported = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(entry.get(), buf.data(), buf.size());
    if (got < 0) return Error(ErrorKind::Io, fmt::format("archive: {}", zip_file_strerror(entry.get())));
    if (got == 0) break;
    consumed += static_cast<uint64_t>(got);
    // The declared size is only the archive's claim, and the ratio check above rests on it;
    // stopping here holds the entry to that claim before the extra bytes are parsed.
    if (consumed > declared) {
      return Error(ErrorKind::Invalid, fmt::format("archive: the .csv entry inflates past its declared {} B", declared));
    }
    std::string_view chunk(buf.data(), static_cast<size_t>(got));
    while (!chunk.empty()) {
      const size_t nl = chunk.find('\n');
      // The newline counts as part of the line, for the length limit too.
      const size_t take = nl == std::string_view::npos ? chunk.size() : nl + 1;
      if (nl != std::string_view::npos && line.empty() && !overlong) {
        // A whole line inside the chunk is read where it lies.
        Status s = reader.line(chunk.substr(0, take), take > kArchiveLineMax);
        chunk.remove_prefix(take);
        if (!s) return s.error();
        continue;
      }
      if (!overlong) {
        // A line may span several chunks and is gathered here. Once it would pass the limit its
        // text is dropped and only the flag stays, so the rest up to the newline is skipped and
        // the whole counts as one bad row.
        if (line.size() + take > kArchiveLineMax) {
          overlong = true;
          line.clear();
        } else {
          line.append(chunk.data(), take);
        }
      }
      chunk.remove_prefix(take);
      // Without a newline the gathered part waits for the next chunk.
      if (nl == std::string_view::npos) break;
      Status s = reader.line(line, overlong);
      line.clear();
      overlong = false;
      if (!s) return s.error();
    }
    // Reports after at least 65536 new bytes, not after each step.
    if (progress && consumed - reported > 65535) {
      reported = consumed;
      file_progress_read(*progress, consumed, declared);
    }
  }
  // The last line may lack a newline, and then nothing in the loop has handed it on.
  if (!line.empty() || overlong) {
    if (Status s = reader.line(line, overlong); !s) return s.error();
  }
  if (progress) file_progress_read(*progress, consumed, declared);
  return reader.summary_;
}

}  // namespace

ArchiveColumns archive_columns_of(uint8_t market) {
  // Only market 0 has its times taken as they are; for other values the size of the number decides
  // the unit, in split_trade_line.
  if (market == 0) return {4, 5, TimeUnit::Millis};
  return {5, 6, TimeUnit::ByValue};
}

std::optional<TradeLine> split_trade_line(std::string_view line, const ArchiveColumns& columns) {
  // Fields up to the highest column needed; the rest of the line is not looked at.
  const uint64_t need = std::max<uint64_t>({2, columns.time_col, columns.maker_col});
  std::string_view fields[16];
  // Keeps the loop below inside the array, as it stores at most need + 1 fields.
  if (need >= 16) return std::nullopt;
  size_t count = 0, pos = 0;
  const char* data = line.data();
  const size_t n = line.size();
  while (count <= need) {
    size_t end = pos;
    while (end < n && data[end] != ',') ++end;
    // The fields are views into the line and quotes have no special meaning. With columns 4 and 5,
    // need is 5: the loop stops after six fields, and a line with only five is refused.
    fields[count++] = std::string_view(data + pos, end - pos);
    if (end == n) break;
    pos = end + 1;
  }
  if (count <= need) return std::nullopt;
  auto price = decimal_field(fields[1]);
  auto qty = decimal_field(fields[2]);
  auto time = u64_field(fields[columns.time_col]);
  auto bm = maker_field(fields[columns.maker_col]);
  if (!price || !qty || !time || !bm) return std::nullopt;
  uint64_t t = *time;
  // Above the threshold the time is divided by 1000 and the remainder dropped, so
  // 1704067200123456, if above it, becomes 1704067200123. A time equal to the threshold stays as
  // it is.
  if (columns.unit == TimeUnit::ByValue && t > kMicrosThreshold) t /= 1000;
  return TradeLine{t, *price, *qty, *bm};
}

Error cancelled_error() { return Error(ErrorKind::Other, std::string(kCancelled)); }
// Both kind and text must match, so other errors of kind Other are not mistaken for a
// cancellation.
bool is_cancelled(const Error& e) { return e.kind == ErrorKind::Other && e.message == kCancelled; }

Result<ArchiveReadSummary> read_archive_trades(const stdfs::path& zip_path, const ArchiveColumns& columns,
                                               ArchiveRowSink& sink, FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  // Start 0 and length -1 select the whole file.
  zip_source_t* src = zip_source_file_create(zip_path.c_str(), 0, -1, &err);
  if (src == nullptr) return Error(ErrorKind::Io, fmt::format("cannot open {}: {}", zip_path.string(), zip_error_text(&err)));
  zip_error_fini(&err);
  return read_from_source(src, columns, sink, progress);
}

Result<ArchiveReadSummary> read_archive_trades_bytes(std::string_view bytes, const ArchiveColumns& columns,
                                                     ArchiveRowSink& sink, FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer. It reads the caller's bytes in place, so they must
  // stay valid until this call returns.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (src == nullptr) return Error(ErrorKind::Invalid, "zip: " + zip_error_text(&err));
  zip_error_fini(&err);
  return read_from_source(src, columns, sink, progress);
}

}  // namespace korvid::history
