// Reads the trades of an exchange archive file: the first ".csv" entry of the zip, inflated
// in 64 KiB steps (never whole in memory), split into rows handed to a sink one by one.
//
// Bounds: a line over 1 MiB is a bad row; an entry that inflates past its declared size, or
// declares more than 64 times its packed size, is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "korvid/history_load/archive_plan.h"
#include "korvid/util/result.h"

namespace korvid::history_load {

inline constexpr size_t kArchiveReadStep = 65536;
inline constexpr size_t kArchiveLineMax = size_t{1} << 20;
inline constexpr uint64_t kArchiveInflateRatioMax = 64;
// Spot files hold milliseconds before 2025 and microseconds after: a time above this is µs.
inline constexpr uint64_t kMicrosThreshold = 100000000000000ull;

enum class TimeUnit : uint8_t { Millis = 0, ByValue = 1 };

struct ArchiveColumns {
  uint64_t time_col = 4;
  uint64_t maker_col = 5;
  TimeUnit unit = TimeUnit::Millis;
};
// Futures "trades" (4, 5, ms), spot "aggTrades" (5, 6, unit by value).
ArchiveColumns archive_columns_of(uint8_t market);

inline constexpr uint8_t kDecimalsUnknown = 0xFF;

struct TradeLine {
  uint64_t time_ms = 0;
  double price = 0;
  double qty = 0;
  uint8_t buyer_maker = 0;
  // Price and quantity as written, digits / 10^decimals, when the row had the plain form
  // (kDecimalsUnknown: not known). The doubles above are these correctly rounded, so a
  // reader may scale the digits instead.
  uint8_t price_decimals = kDecimalsUnknown;
  uint8_t qty_decimals = kDecimalsUnknown;
  uint64_t price_digits = 0;
  uint64_t qty_digits = 0;
  // The row's values; how they were written is no part of it.
  friend bool operator==(const TradeLine& a, const TradeLine& b) {
    return a.time_ms == b.time_ms && a.price == b.price && a.qty == b.qty && a.buyer_maker == b.buyer_maker;
  }
};

// The reader's reading of one line (with its line end): nothing when it is not a row.
// `readable_after`: bytes past the line's end that may be loaded (and are never used).
std::optional<TradeLine> split_trade_line(std::string_view line, size_t readable_after, const ArchiveColumns& columns);
// The two ways split_trade_line reads a line: the one pass over the plain form of real rows
// (false: not that form, nothing said about the line), and the field-by-field split that
// takes every form the parsers accept. Where the first answers, the second answers the same.
// `readable_after`: bytes past the line's end that may be loaded (and are never used).
bool split_trade_line_fast(std::string_view line, size_t readable_after, const ArchiveColumns& columns, TradeLine& out);
std::optional<TradeLine> split_trade_line_general(std::string_view line, const ArchiveColumns& columns);

struct ArchiveReadSummary {
  std::optional<uint64_t> first_ms;
  std::optional<uint64_t> last_ms;
  uint64_t rows = 0;
  uint64_t bad_rows = 0;
  bool header_seen = false;
};

class ArchiveRowSink {
 public:
  virtual ~ArchiveRowSink() = default;
  // Tested before every row.
  virtual bool cancelled() const = 0;
  // An error ends the read with it.
  virtual Status row(const TradeLine& line) = 0;
  // Rows in file order, a few hundred at a time. By default each goes to row() after the
  // cancel test; a sink may take them at once and test the flag once for the lot.
  virtual Status rows(std::span<const TradeLine> lines);
};

// The error of a read stopped by the cancel flag.
Error cancelled_error();
bool is_cancelled(const Error& e);

// Errors: kind Invalid for what is not a usable archive (the zip reader's text, "archive: no
// .csv entry", a refused entry), kind Io for read and inflate failures.
Result<ArchiveReadSummary> read_archive_trades(const stdfs::path& zip_path, const ArchiveColumns& columns,
                                               ArchiveRowSink& sink, FileProgress* progress);
// The same over bytes in memory (the fuzz target reads this way).
Result<ArchiveReadSummary> read_archive_trades_bytes(std::string_view bytes, const ArchiveColumns& columns,
                                                     ArchiveRowSink& sink, FileProgress* progress);

}  // namespace korvid::history_load
