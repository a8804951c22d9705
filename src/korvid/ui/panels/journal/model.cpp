/*
 * Journal entries are turned into what the panel shows: a calendar of day totals, the table's
 * rows, statistics and week figures. journal_build_view does this in one pass of steps and stores
 * the result in the view with the key it was built from, so repeated calls with nothing changed
 * cost one comparison. The other functions change the view's selection or derive small parts from
 * it; a changed selection takes effect at the next build, because it is part of the key.
 */
#include "korvid/ui/panels/journal/model.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "korvid/core/trading/journal.h"
#include "korvid/texts/date_texts.h"
#include "korvid/util/civil_date.h"

namespace korvid::ui::panels::journal {

namespace tr = core::trading;

namespace {

void add_to(DayTotals& t, const JournalEntry& e) {
  const double net = e.realized - e.fee;
  ++t.count;
  t.realized += e.realized;
  t.fees += e.fee;
  t.net += net;
  // A trade that realized nothing still adds to the count and the fees but is neither win nor
  // loss. Realized 5 with fee 1 is a win, while realized 1 with fee 1 is neither.
  if (e.realized != 0) {  // NaN counts as other than 0
    if (net > 0) ++t.wins;
    else if (net < 0) ++t.losses;
  }
}

template <class F>
std::vector<std::string> distinct(const std::vector<JournalEntry>& entries, F field) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const JournalEntry& e : entries) out.push_back(field(e));
  // `unique` drops only adjacent duplicates, so the sort must come first. It also gives
  // journal_next_choice a steady order to step through.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<uint32_t> two_digits(const std::string& s, size_t at) {
  if (s.size() < at + 2) return std::nullopt;
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return static_cast<uint32_t>((a - '0') * 10 + (b - '0'));
}

unsigned days_of(int32_t year, uint32_t month) {
  // The clamp keeps an odd month in the view from reaching the day count.
  const unsigned m = std::clamp<uint32_t>(month, 1, 12);
  return days_in_month(year, m);
}

}  // namespace

JournalView journal_view_at(uint64_t unix_seconds) {
  JournalView v;
  const CivilDate d = civil_from_days(static_cast<int64_t>(unix_seconds / 86400));
  // Outside these years the view keeps its default month, so its date texts stay four digits wide
  // in the year.
  if (d.year >= 1970 && d.year <= 9999) {
    v.year = static_cast<int32_t>(d.year);
    v.month = d.month;
  }
  return v;
}

bool journal_entry_matches(const JournalFilter& f, const JournalEntry& e) {
  if (f.day && tr::journal_day_text(e.ts) != *f.day) return false;
  if (f.account && e.account != *f.account) return false;
  if (f.symbol && e.symbol != *f.symbol) return false;
  if (f.side != kAny && static_cast<uint8_t>(e.side) != f.side) return false;
  if (f.result != kAny) {
    // With a result filter set, trades that realized nothing match neither profit nor loss.
    if (e.realized == 0) return false;
    // The negated comparisons also drop NaN, and a trade whose fee equals its gain fails both.
    if (f.result == 0 && !(e.fee < e.realized)) return false;
    if (f.result == 1 && !(e.realized < e.fee)) return false;
  }
  return true;
}

JournalFilter journal_view_filter(const JournalView& v) {
  return JournalFilter{v.selected_day, v.account_filter, v.symbol_filter, v.side_filter, v.result_filter};
}

std::vector<std::string> journal_accounts(const std::vector<JournalEntry>& entries) {
  return distinct(entries, [](const JournalEntry& e) { return e.account; });
}
std::vector<std::string> journal_symbols(const std::vector<JournalEntry>& entries) {
  return distinct(entries, [](const JournalEntry& e) { return e.symbol; });
}

std::map<std::string, DayTotals> journal_day_totals(const std::vector<JournalEntry>& entries) {
  std::map<std::string, DayTotals> out;
  // A day's first entry creates its zeroed total. The map is ordered by day text, so walking it
  // goes forward in time.
  for (const JournalEntry& e : entries) add_to(out[tr::journal_day_text(e.ts)], e);
  return out;
}

JournalStats journal_stats(const std::vector<JournalEntry>& entries) {
  JournalStats s;
  s.trades = entries.size();
  double win_sum = 0, loss_sum = 0;
  for (const JournalEntry& e : entries) {
    s.realized += e.realized;
    s.fees += e.fee;
    // Only trades with a realized result count as closed; the rest affect just the trade count and
    // the sums.
    if (e.realized != 0) {
      ++s.closed;
      const double n = e.realized - e.fee;
      if (n < 0) {
        ++s.losses;
        loss_sum += n;
      } else if (n > 0) {
        ++s.wins;
        win_sum += n;
      }
    }
  }
  s.net = s.realized - s.fees;
  // Break-even trades stay in the divisor: 3 wins, 1 loss and 1 break-even give 3 / 5 = 0.6.
  s.win_rate = s.closed ? static_cast<double>(s.wins) / static_cast<double>(s.closed) : 0;
  s.avg_win = s.wins ? win_sum / static_cast<double>(s.wins) : 0;
  s.avg_loss = s.losses ? loss_sum / static_cast<double>(s.losses) : 0;
  for (const auto& [day, t] : journal_day_totals(entries)) {
    // The strict comparison keeps the earlier day on a tie. NaN compares false with everything, so
    // it is tested apart: a NaN day takes the place, and the next day takes it back.
    if (!s.best_day || t.net > s.best_day->second || std::isnan(t.net) || std::isnan(s.best_day->second))
      s.best_day = std::pair{day, t.net};
    if (!s.worst_day || t.net < s.worst_day->second || std::isnan(t.net) || std::isnan(s.worst_day->second))
      s.worst_day = std::pair{day, t.net};
  }
  return s;
}

void journal_build_view(JournalView& v, const std::vector<JournalEntry>& entries, const JournalStamp& stamp) {
  JournalBuildKey key{v.selected_day, v.account_filter, v.symbol_filter, v.year, v.month, v.side_filter,
                      v.result_filter, stamp};
  // The entries themselves are not compared, so the caller must pass a different stamp whenever
  // they change, or the old result stays.
  if (v.computed && v.key == key) return;
  JournalComputed c;
  c.accounts = journal_accounts(entries);
  c.symbols = journal_symbols(entries);
  c.total_entries = entries.size();
  JournalFilter f = journal_view_filter(v);
  // With the day taken out of the filter, the calendar and month statistics cover the whole month;
  // a selected day narrows only the rows.
  f.day.reset();
  // For March 2024 this is "2024-03-", and the trailing dash leaves the day number at position 8.
  const std::string prefix = fmt::format("{:04}-{:02}-", v.year, v.month);
  std::vector<JournalEntry> month;
  for (const JournalEntry& e : entries) {
    if (!journal_entry_matches(f, e)) continue;
    const std::string day = tr::journal_day_text(e.ts);
    if (!day.starts_with(prefix)) continue;
    month.push_back(e);
    if (auto d = two_digits(day, 8)) add_to(c.calendar[*d], e);
  }
  c.month_stats = journal_stats(month);
  // Walks the entries backwards, so the last entry given becomes the top row.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!journal_entry_matches(f, *it)) continue;
    const std::string day = tr::journal_day_text(it->ts);
    if (v.selected_day ? day == *v.selected_day : day.starts_with(prefix)) c.rows.push_back(*it);
  }
  c.row_stats = journal_stats(c.rows);
  // The focus day is the selected one or, failing that, the last calendar day with trades.
  std::optional<uint32_t> focus;
  if (v.selected_day) focus = two_digits(*v.selected_day, 8);
  else if (!c.calendar.empty()) focus = c.calendar.rbegin()->first;
  if (focus) {
    if (auto it = c.calendar.find(*focus); it != c.calendar.end()) c.focus_cell = it->second;
    const std::vector<uint32_t> week = texts::iso_week_days_in_month(v.year, v.month, *focus);
    // The check is needed because front and back of an empty vector are undefined.
    if (!week.empty()) c.week_range = std::pair{week.front(), week.back()};
    DayTotals w;
    for (uint32_t d : week)
      if (auto it = c.calendar.find(d); it != c.calendar.end()) {
        w.count += it->second.count;
        w.wins += it->second.wins;
        w.losses += it->second.losses;
        w.realized += it->second.realized;
        w.fees += it->second.fees;
        w.net += it->second.net;
      }
    // Set even when the week has no trades, so the summary then shows a zero amount, while a
    // missing focus day leaves it empty and shows a dash.
    c.week_totals = w;
  }
  // Keeps at least one row in view when the list shrinks: scroll 9 with 5 rows becomes 4. This has
  // to come before `c` is moved from.
  v.row_scroll = std::min<uint64_t>(v.row_scroll, c.rows.empty() ? 0 : c.rows.size() - 1);
  v.computed = std::move(c);
  v.key = std::move(key);
}

void journal_toggle_day(JournalView& v, uint32_t day) {
  const unsigned count = days_of(v.year, v.month);
  if (day == 0 || day > count) return;
  std::string text = fmt::format("{:04}-{:02}-{:02}", v.year, v.month, day);
  // Pressing the selected day again clears the selection.
  if (v.selected_day == text) v.selected_day.reset();
  else v.selected_day = std::move(text);
  // The row list is about to change, so the old scroll position would point at unrelated entries.
  v.row_scroll = 0;
}

std::vector<std::optional<uint32_t>> journal_month_grid(const JournalView& v) {
  uint32_t lead = 0;
  if (v.month >= 1 && v.month <= 12) {
    const int64_t days = days_from_civil(v.year, v.month, 1);
    // Counts Monday as 0, so day 0 gives 3. March 1, 2024 is day 19783, and 19786 % 7 = 4, a
    // Friday: four blanks, then 31 days, 35 cells in all. The second modulo keeps the result
    // positive for dates before 1970.
    lead = static_cast<uint32_t>(((days + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  }
  std::vector<std::optional<uint32_t>> cells(lead);
  const unsigned n = days_of(v.year, v.month);
  for (uint32_t d = 1; d <= n; ++d) cells.emplace_back(d);
  while (cells.size() % 7 != 0) cells.emplace_back();
  return cells;
}

std::optional<std::string> journal_next_choice(const std::optional<std::string>& current,
                                               const std::vector<std::string>& list) {
  // Repeated calls step from no filter through each choice and back to none: with A and B the
  // order is none, A, B, none. A current value no longer in the list also leads back to none.
  if (list.empty()) return std::nullopt;
  if (!current) return list.front();
  auto it = std::find(list.begin(), list.end(), *current);
  if (it == list.end() || it + 1 == list.end()) return std::nullopt;
  return *(it + 1);
}

}  // namespace korvid::ui::panels::journal
