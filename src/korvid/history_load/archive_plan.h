// Archive periods of a footprint window (whole months, then days, then the recent part of
// today that only REST pages serve), their texts and ranges, the cache paths of the files,
// and the progress bookkeeping the downloader, the reader and the task share.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/print_day.h"

namespace korvid::history_load {

namespace stdfs = std::filesystem;
using core::TimeSpan;

inline constexpr uint64_t kDay = 86400;
inline constexpr uint64_t kOpenEnd = UINT64_MAX;

struct ArchivePlan {
  std::vector<std::string> months;  // "YYYY-MM"
  std::vector<std::string> days;    // "YYYY-MM-DD"
  std::optional<TimeSpan> recent;
};

// "trades" for futures (0), "aggTrades" for spot (1).
std::string_view archive_kind_text(uint8_t market);

// Seconds of 00:00 UTC of the date, and whether it is 1970-01-01 or later.
std::pair<uint64_t, bool> date_to_unix_seconds(int64_t year, unsigned month, unsigned day);
std::string day_text(uint64_t unix_seconds);
// [start, end) of a month ("YYYY-MM") or day ("YYYY-MM-DD") text; nothing for a text that
// does not name a valid date on or after 1970-01-01.
std::optional<TimeSpan> period_range(std::string_view period);

// A go-to date, "YYYY-MM-DD" or "DD.MM.YYYY" after trimming white space (fields may carry a
// leading '+', the year a '-'): 00:00 UTC of that date when it exists and is not before 1970.
std::optional<uint64_t> chart_parse_date(std::string_view text);

using MonthCached = std::function<bool(std::string_view month)>;
ArchivePlan plan_archive_periods(uint64_t start, uint64_t to, uint64_t now, const MonthCached& monthly_cached);

// base / source / symbol / "{kind}-{period}.zip", the components made safe as file names.
stdfs::path archive_cache_path(const stdfs::path& base, std::string_view source, std::string_view symbol,
                               uint8_t market, std::string_view period);
// The same path ending "zip.part".
stdfs::path archive_partial_path(const stdfs::path& target);

struct WindowProgress {
  struct Current {
    uint64_t start = 0;
    uint64_t end = 0;
    uint8_t percent = 0;
  };
  std::optional<Current> current;
  uint64_t window_start = 0;
  uint64_t window_end = 0;
  uint64_t done = 0;
  std::atomic<uint8_t>* shared = nullptr;  // the job's percent, read by the UI
};

uint64_t overlap(TimeSpan a, TimeSpan b);
// 0 when the window is not empty, else 100, stored to the shared percent.
WindowProgress progress_start(uint64_t window_start, uint64_t window_end, std::atomic<uint8_t>* shared);
uint8_t progress_percent(const WindowProgress& p);
void progress_store(WindowProgress& p);
void progress_show_file(WindowProgress& p, TimeSpan range, uint8_t own_percent);
void progress_finish_period(WindowProgress& p, std::optional<TimeSpan> range);
// Adds finished seconds (capped at the span) and stores the percent.
void progress_add_done(WindowProgress& p, uint64_t seconds);

// Progress of one archive file: its period range and the share of the file's percent that
// reading fills (a fresh download fills the first half itself).
struct FileProgress {
  std::optional<TimeSpan> range;
  uint64_t base = 0;
  uint64_t share = 100;
  WindowProgress* window = nullptr;
};
// Download half: min(received x 100 / length, 100) / 2.
void file_progress_download(FileProgress& f, uint64_t received, std::optional<uint64_t> length);
// Read part: base + min(consumed x 100 / size, 100) x share / 100.
void file_progress_read(FileProgress& f, uint64_t consumed, uint64_t size);

}  // namespace korvid::history_load
