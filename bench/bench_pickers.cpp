// The instrument picker's visible list computed from scratch over 3000 rows (QUIK classes,
// Binance symbols, Cyrillic names), as every change of the search text does. "ratio" compares
// it with the least such a search implies, measured in the same run: symbols upper-cased
// beforehand, one find per row, hits stable-sorted by symbol (goal <= 4).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "korvid/ui/model/instrument_picker.h"

namespace m = korvid::ui::model;

namespace {

// Row i takes class i % 6. The first four classes get two letters and the row number, the last two
// get one letter, the number and USDT: row 27 is BB27 in TQTF, row 28 is C28USDT in USDT-M. The
// number keeps the symbols unique.
m::PickerRows fixture_rows() {
  korvid::core::InstrumentRowsTable t;
  static const char* kClasses[] = {"TQBR", "SPBFUT", "CETS", "TQTF", "USDT-M", "SPOT"};
  static const char* kNames[] = {"Сбербанк", "Газпром", "Лукойл", "Яндекс", "Норникель", "Bitcoin", "Ether"};
  for (int i = 0; i < 3000; ++i) {
    korvid::core::CatalogEntry e;
    const int c = i % 6;
    e.class_code = kClasses[c];
    if (c >= 4) e.symbol = fmt::format("{}{}USDT", static_cast<char>('A' + i % 26), i);
    else e.symbol = fmt::format("{}{}{}", static_cast<char>('A' + i % 26), static_cast<char>('A' + (i / 26) % 26), i);
    // Replaces the symbol whatever the class, in 31 rows (0, 97 and so on up to 2910), so that the
    // longest query has hits. "sbe" finds the same 31 symbols, while "sb" also finds ones like
    // SB44.
    if (i % 97 == 0) e.symbol = fmt::format("SBER{}", i);
    // Every fifth row keeps its display name unset, so the table holds both named and unnamed
    // rows.
    if (i % 5) e.display_name = fmt::format("{} {}", kNames[i % 7], i);
    e.values[0] = 100.0 + (i * 37 % 1000);
    t.catalog.push_back(e);
  }
  t.classes.assign(std::begin(kClasses), std::end(kClasses));
  return m::instrument_picker_build_rows(t, {});
}

// The upper-cased symbols are copied before the clock starts, so only casing the query, searching
// and sorting are timed. The result is a mean per query, so the list of queries must not be empty.
double baseline_us(const m::PickerRows& rows, const std::vector<std::string>& queries) {
  std::vector<std::string> upper;
  for (const auto& r : rows.rows) upper.push_back(r.symbol_upper);
  const int rounds = 50;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < rounds; ++k)
    for (const std::string& q : queries) {
      std::string uq = q;
      // Only ASCII letters change, 's' (115) becoming 'S' (83); the bytes of UTF-8 Cyrillic pass
      // through.
      for (char& ch : uq) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
      std::vector<uint32_t> hits;
      for (uint32_t i = 0; i < upper.size(); ++i)
        if (upper[i].find(uq) != std::string::npos) hits.push_back(i);
      // Sorts row indices, not strings. Hits are collected in ascending order, so equal symbols
      // would stay in row order.
      std::stable_sort(hits.begin(), hits.end(), [&](uint32_t a, uint32_t b) { return upper[a] < upper[b]; });
      sink += hits.size();
    }
  benchmark::DoNotOptimize(sink);
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  return us / (rounds * static_cast<double>(queries.size()));
}

// Each iteration takes the next query, so the mean covers a search text growing letter by letter.
void BM_picker_filter_prefix(benchmark::State& state) {
  const m::PickerRows rows = fixture_rows();
  const std::vector<std::string> queries = {"s", "sb", "sbe", "sber"};
  size_t q = 0, n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto v = m::instrument_picker_visible_rows(rows, queries[q], {}, true, m::PickerColumn::Ticker, nullptr);
    benchmark::DoNotOptimize(v);
    q = (q + 1) % queries.size();
    ++n;
  }
  const double ours = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(n ? n : 1);
  // Runs after the loop's time has been read, so its cost does not enter the picker's figure.
  const double bare = baseline_us(rows, queries);
  state.counters["us_per_filter"] = ours;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_picker_filter_prefix);

// No baseline is run here, so the result is a time alone, without a ratio.
void BM_picker_filter_all(benchmark::State& state) {
  const m::PickerRows rows = fixture_rows();
  size_t n = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto v = m::instrument_picker_visible_rows(rows, "", {}, false, m::PickerColumn::Name, nullptr);
    benchmark::DoNotOptimize(v);
    ++n;
  }
  state.counters["us_per_filter"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_picker_filter_all);

}  // namespace
