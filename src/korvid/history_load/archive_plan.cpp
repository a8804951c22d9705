/*
 * Splits a time window into whole months, single days and the current day, and keeps the percent
 * loaded of such a window. Times are UTC seconds and ranges are half-open, so neighbouring periods
 * meet without overlapping. Planning steps through day starts, turns each into text and reads the
 * month's range back from that text. For progress, progress_start comes first; file updates then
 * replace the window's current file, and finishing a period moves its seconds into done. Only the
 * published percent is atomic, so calls that change one window must not run at the same time.
 */
#include "korvid/history_load/archive_plan.h"

#include <fmt/format.h>

#include <algorithm>

#include "korvid/core/history_paths.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/util/civil_date.h"
#include "korvid/util/numeric.h"

namespace korvid::history_load {

std::string_view archive_kind_text(uint8_t market) { return market == 0 ? "trades" : "aggTrades"; }

// Month and day are not checked here; date_start does that before it calls.
std::pair<uint64_t, bool> date_to_unix_seconds(int64_t year, unsigned month, unsigned day) {
  int64_t days = days_from_civil(year, month, day);
  if (days < 0) return {0, false};
  return {static_cast<uint64_t>(days) * kDay, true};
}

// The time of day is dropped by the division. The planner takes the first seven characters as the
// month, which relies on a four-digit year.
std::string day_text(uint64_t unix_seconds) {
  CivilDate d = civil_from_days(static_cast<int64_t>(unix_seconds / kDay));
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A fixed-width decimal with an optional leading '+'.
std::optional<int64_t> fixed_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<uint64_t> date_start(int64_t year, int64_t month, int64_t day) {
  // Checked while still signed, so a zero or negative value never reaches the unsigned casts
  // below.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > static_cast<int64_t>(days_in_month(year, static_cast<unsigned>(month)))) return std::nullopt;
  auto [secs, ok] = date_to_unix_seconds(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!ok) return std::nullopt;
  return secs;
}

}  // namespace

std::optional<TimeSpan> period_range(std::string_view period) {
  if (period.size() < 7) return std::nullopt;
  auto year = texts::parse_year4(period.substr(0, 4));
  auto month = fixed_number(period.substr(5, 2));
  if (!year || !month) return std::nullopt;
  if (period.size() >= 10) {
    auto day = fixed_number(period.substr(8, 2));
    if (!day) return std::nullopt;
    auto start = date_start(*year, *month, *day);
    if (!start) return std::nullopt;
    return TimeSpan{*start, *start + kDay};
  }
  auto start = date_start(*year, *month, 1);
  // December ends where January of the next year starts: "2024-12" runs to 2025-01-01. A month of
  // 13 fails in both calls.
  auto end = *month == 12 ? date_start(*year + 1, 1, 1) : date_start(*year, *month + 1, 1);
  if (!start || !end) return std::nullopt;
  return TimeSpan{*start, *end};
}

std::optional<uint64_t> chart_parse_date(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  // Both accepted forms have exactly ten characters, which also keeps the fixed offsets below in
  // bounds.
  if (text.size() != 10) return std::nullopt;
  std::optional<int64_t> y, m, d;
  if (text[4] == '-' && text[7] == '-') {
    y = texts::parse_year4(text.substr(0, 4));
    m = fixed_number(text.substr(5, 2));
    d = fixed_number(text.substr(8, 2));
  } else if (text[2] == '.' && text[5] == '.') {
    d = fixed_number(text.substr(0, 2));
    m = fixed_number(text.substr(3, 2));
    y = texts::parse_year4(text.substr(6, 4));
  }
  if (!y || !m || !d) return std::nullopt;
  return date_start(*y, *m, *d);
}

// Example: start 2024-01-30, to and now 2024-03-05 12:00, nothing cached. The plan is days 01-30
// and 01-31, month 2024-02, days 03-01 to 03-04, and recent from 00:00 to 12:00 on 03-05.
ArchivePlan plan_archive_periods(uint64_t start, uint64_t to, uint64_t now, const MonthCached& monthly_cached) {
  ArchivePlan plan;
  const uint64_t e = std::min(to, now);
  const uint64_t today0 = now - now % kDay;
  if (start >= e) return plan;
  if (today0 < e) plan.recent = TimeSpan{std::max(start, today0), e};
  const uint64_t stretch_end = std::min(e, today0);
  // Rounded down because files cover whole days; the first period may therefore begin before
  // start.
  uint64_t d = start - start % kDay;
  while (d < stretch_end) {
    std::string day = day_text(d);
    std::string month = day.substr(0, 7);
    auto mr = period_range(month);
    if (!mr) {
      plan.days.push_back(std::move(day));
      d = sat_add<uint64_t>(d, kDay);
      continue;
    }
    // An uncached month must begin at d and end by stretch_end. A cached one is taken even from
    // mid-month, and its end may pass stretch_end, which ends the loop.
    if ((d == mr->start && mr->end <= stretch_end) || (monthly_cached && monthly_cached(month))) {
      plan.months.push_back(std::move(month));
      d = mr->end;
      continue;
    }
    plan.days.push_back(std::move(day));
    // Adding a day here would wrap to a small value and the loop would start over.
    if (d > UINT64_MAX - kDay) break;
    d += kDay;
  }
  return plan;
}

stdfs::path archive_cache_path(const stdfs::path& base, std::string_view source, std::string_view symbol,
                               uint8_t market, std::string_view period) {
  return base / core::sanitize_file_name(source) / core::sanitize_file_name(symbol) /
         fmt::format("{}-{}.zip", archive_kind_text(market), core::sanitize_file_name(period));
}

stdfs::path archive_partial_path(const stdfs::path& target) {
  stdfs::path p = target;
  // Replaces the last extension: "trades-2024-02.zip" becomes "trades-2024-02.zip.part".
  p.replace_extension(".zip.part");
  return p;
}

uint64_t overlap(TimeSpan a, TimeSpan b) {
  const uint64_t lo = std::max(a.start, b.start);
  const uint64_t hi = std::min(a.end, b.end);
  // Ranges that are apart or only touch give 0; the comparison keeps the unsigned subtraction from
  // wrapping.
  return hi > lo ? hi - lo : 0;
}

WindowProgress progress_start(uint64_t window_start, uint64_t window_end, std::atomic<uint8_t>* shared) {
  WindowProgress p;
  p.window_start = window_start;
  // An end before the start becomes an empty window, so the span subtractions elsewhere cannot
  // wrap.
  p.window_end = std::max(window_start, window_end);
  p.shared = shared;
  progress_store(p);
  return p;
}

// Finished seconds plus the current file's percent of its overlap with the window. With a ten-day
// window, five days done and a one-day file at 50, that is 475200 of 864000 seconds, or 55.
uint8_t progress_percent(const WindowProgress& p) {
  const uint64_t span = p.window_end - p.window_start;
  if (span == 0) return 100;
  uint64_t value = p.done;
  if (p.current) {
    const uint64_t ov = overlap({p.current->start, p.current->end}, {p.window_start, p.window_end});
    value = sat_add<uint64_t>(value, static_cast<uint64_t>((static_cast<unsigned __int128>(p.current->percent) * ov) / 100));
  }
  const uint64_t v = std::min(value, span);
  return static_cast<uint8_t>(std::min<unsigned __int128>(static_cast<unsigned __int128>(v) * 100 / span, 100));
}

void progress_store(WindowProgress& p) {
  // Relaxed order is enough for a lone number that publishes no other data.
  if (p.shared) p.shared->store(progress_percent(p), std::memory_order_relaxed);
}

void progress_show_file(WindowProgress& p, TimeSpan range, uint8_t own_percent) {
  // A file wholly outside the window leaves the current one in place.
  if (!(range.end <= p.window_start || range.start >= p.window_end)) {
    p.current = WindowProgress::Current{range.start, range.end, own_percent};
  }
  progress_store(p);
}

void progress_finish_period(WindowProgress& p, std::optional<TimeSpan> range) {
  if (range) {
    progress_add_done(p, overlap(*range, {p.window_start, p.window_end}));
    // Its seconds are now in done, so keeping it as current would count them twice.
    if (p.current && p.current->start == range->start) p.current.reset();
  }
  progress_store(p);
}

void progress_add_done(WindowProgress& p, uint64_t seconds) {
  p.done = std::min(sat_add(p.done, seconds), p.window_end - p.window_start);
  progress_store(p);
}

void file_progress_download(FileProgress& f, uint64_t received, std::optional<uint64_t> length) {
  // Without a known, nonzero length there is no percent to work out, and the shown one stays.
  if (!f.range || !length || *length == 0 || f.window == nullptr) return;
  const uint64_t pct = std::min<unsigned __int128>(static_cast<unsigned __int128>(received) * 100 / *length, 100);
  progress_show_file(*f.window, *f.range, static_cast<uint8_t>(pct / 2));
}

void file_progress_read(FileProgress& f, uint64_t consumed, uint64_t size) {
  if (!f.range || size == 0 || f.window == nullptr) return;
  const uint64_t pct = std::min<unsigned __int128>(static_cast<unsigned __int128>(consumed) * 100 / size, 100);
  // With base 50 and share 50, a half-read file shows 50 + 50 x 50 / 100 = 75.
  const uint64_t share = std::min<uint64_t>(f.base + pct * std::min<uint64_t>(f.share, 100) / 100, 100);
  progress_show_file(*f.window, *f.range, static_cast<uint8_t>(share));
}

}  // namespace korvid::history_load
