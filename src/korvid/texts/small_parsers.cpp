#include "korvid/texts/small_parsers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "korvid/texts/intervals.h"
#include "korvid/util/civil_date.h"
#include "korvid/util/clock.h"
#include "korvid/util/numeric.h"

namespace korvid::texts {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

uint64_t sat_day_seconds(uint64_t day) { return sat_mul<uint64_t>(day, 86400); }

}  // namespace

uint64_t now_unix_ms(const Clock& clock) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.system_now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

std::pair<uint64_t, uint64_t> calendar_period(uint64_t unix_seconds, uint8_t unit) {
  const uint64_t days = unix_seconds / 86400;
  if (unit == static_cast<uint8_t>(PeriodUnit::Week)) {
    // 1970-01-01 was a Thursday; the days before the first Monday start at 0.
    const uint64_t monday = sat_sub<uint64_t>(sat_mul<uint64_t>(sat_add<uint64_t>(days, 3) / 7, 7), 3);
    const uint64_t start = sat_day_seconds(monday);
    return {start, sat_add<uint64_t>(start, 604800)};
  }
  if (unit == static_cast<uint8_t>(PeriodUnit::Month)) {
    // Day numbers beyond int64 cannot occur: unix_seconds / 86400 < 2^48.
    const CivilDate c = civil_from_days(static_cast<int64_t>(days));
    const int64_t first = days_from_civil(c.year, c.month, 1);
    const int64_t next = c.month == 12 ? days_from_civil(c.year + 1, 1, 1) : days_from_civil(c.year, c.month + 1, 1);
    return {sat_day_seconds(static_cast<uint64_t>(first)), sat_day_seconds(static_cast<uint64_t>(next))};
  }
  const uint64_t start = sat_day_seconds(days);
  return {start, sat_add<uint64_t>(start, 86400)};
}

uint64_t snap_interval_sec(uint64_t seconds) {
  if (seconds == 0) seconds = 1;
  uint64_t best = kIntervalCodes[0].seconds;
  uint64_t best_distance = seconds > best ? seconds - best : best - seconds;
  for (const IntervalCode& code : kIntervalCodes) {
    const uint64_t iv = code.seconds;
    const uint64_t d = seconds > iv ? seconds - iv : iv - seconds;
    if (d < best_distance) {  // strictly nearer: a tie keeps the smaller interval
      best = iv;
      best_distance = d;
    }
  }
  return best;
}

std::string_view interval_series_label(uint64_t seconds) {
  switch (snap_interval_sec(seconds)) {
    case 60: return "1м";
    case 300: return "5м";
    case 900: return "15м";
    case 1800: return "30м";
    case 3600: return "1ч";
    case 14400: return "4ч";
    default: return "1Д";
  }
}

std::optional<uint64_t> interval_text_seconds(std::string_view text) { return interval_code_seconds(text); }

std::optional<int32_t> parse_year4(std::string_view s) {
  if (s.size() != 4) return std::nullopt;
  const bool signed_form = s[0] == '+' || s[0] == '-';
  int32_t v = 0;
  for (size_t i = signed_form ? 1 : 0; i < 4; ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return s[0] == '-' ? -v : v;
}

namespace {

void add_tree(const std::filesystem::path& dir, uint64_t& total, std::error_code& ec) {
  namespace fs = std::filesystem;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    std::error_code entry_ec;
    const fs::file_status st = it->symlink_status(entry_ec);
    if (entry_ec || fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      std::error_code inner;
      add_tree(it->path(), total, inner);  // a subtree that cannot be read adds nothing
    } else if (fs::is_regular_file(st)) {
      const uintmax_t size = it->file_size(entry_ec);
      if (!entry_ec) total = sat_add<uint64_t>(total, size);
    }
  }
  ec.clear();  // a failure part-way through a listing keeps what was counted
}

}  // namespace

Status dir_size_total(const std::filesystem::path& dir, uint64_t& total) {
  std::error_code ec;
  std::filesystem::directory_iterator probe(dir, ec);
  if (ec) return Error(ErrorKind::Io, dir.string() + ": " + ec.message());
  add_tree(dir, total, ec);
  return ok_status();
}

}  // namespace korvid::texts
