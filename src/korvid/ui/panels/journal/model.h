// One journal panel's view of the loaded fills: the shown month, the selected day and the
// filters (inputs), and what a build computes from them (rows, calendar, totals). The build
// is skipped while its inputs and the journal's stamp are those of the last build.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/trading/journal_read.h"

namespace korvid::ui::panels::journal {

using core::trading::JournalEntry;
using core::trading::JournalStamp;

struct DayTotals {
  uint64_t count = 0, wins = 0, losses = 0;
  double realized = 0, fees = 0, net = 0;
  friend bool operator==(const DayTotals&, const DayTotals&) = default;
};

struct JournalStats {
  std::optional<std::pair<std::string, double>> best_day, worst_day;
  uint64_t trades = 0, closed = 0, wins = 0, losses = 0;
  double realized = 0, fees = 0, net = 0, win_rate = 0, avg_win = 0, avg_loss = 0;
};

inline constexpr uint8_t kAny = 2;  // side: 0 BUY, 1 SELL; result: 0 profit, 1 loss

struct JournalFilter {
  std::optional<std::string> day, account, symbol;
  uint8_t side = kAny;
  uint8_t result = kAny;
};

struct JournalComputed {
  std::vector<JournalEntry> rows;  // newest first
  JournalStats row_stats, month_stats;
  std::map<uint32_t, DayTotals> calendar;
  std::optional<DayTotals> focus_cell;
  std::optional<std::pair<uint32_t, uint32_t>> week_range;
  std::optional<DayTotals> week_totals;
  std::vector<std::string> accounts, symbols;
  uint64_t total_entries = 0;
};

struct JournalBuildKey {
  std::optional<std::string> selected_day, account_filter, symbol_filter;
  int32_t year = 0;
  uint32_t month = 0;
  uint8_t side_filter = kAny, result_filter = kAny;
  JournalStamp stamp;
  friend bool operator==(const JournalBuildKey&, const JournalBuildKey&) = default;
};

struct JournalView {
  int32_t year = 2026;
  uint32_t month = 1;
  std::optional<std::string> selected_day;
  std::optional<std::string> account_filter, symbol_filter;
  uint8_t side_filter = kAny, result_filter = kAny;
  uint64_t row_scroll = 0;
  std::string status;
  std::optional<JournalComputed> computed;
  std::optional<JournalBuildKey> key;
};

// A view on the UTC month of `unix_seconds`.
JournalView journal_view_at(uint64_t unix_seconds);

bool journal_entry_matches(const JournalFilter& f, const JournalEntry& e);
JournalFilter journal_view_filter(const JournalView& v);
std::vector<std::string> journal_accounts(const std::vector<JournalEntry>& entries);
std::vector<std::string> journal_symbols(const std::vector<JournalEntry>& entries);
std::map<std::string, DayTotals> journal_day_totals(const std::vector<JournalEntry>& entries);
JournalStats journal_stats(const std::vector<JournalEntry>& entries);
void journal_build_view(JournalView& v, const std::vector<JournalEntry>& entries, const JournalStamp& stamp);
// Day 1 is the 1st; a day the month does not have changes nothing.
void journal_toggle_day(JournalView& v, uint32_t day);
// Monday-first cells of the shown month: none or a day, padded to whole weeks.
std::vector<std::optional<uint32_t>> journal_month_grid(const JournalView& v);

// The next value of a filter over its list: first, then each next, then none after the last
// (or when the current is not in the list).
std::optional<std::string> journal_next_choice(const std::optional<std::string>& current,
                                               const std::vector<std::string>& list);

}  // namespace korvid::ui::panels::journal
