// The bridge line parser against the least work a line implies: splitting it at "|" and one
// std::from_chars per numeric field, measured in the same run on the same lines (counter
// "ratio", goal <= 2). Lines: a quote of 20 + 20 levels, a trade, an order state and Z trade
// rows, in the mix a busy bridge sends.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/parser_quote.h"

namespace kq = korvid::adapters::quik;

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> lines;
  for (int k = 0; k < 4; ++k) {
    std::string q = fmt::format("Q|SBER|{}|20", 1700000000 + k);
    for (int i = 0; i < 20; ++i) q += fmt::format("|{:.2f}|{}", 250.0 - 0.01 * (i + 1), 10 + i * 7 + k);
    for (int i = 0; i < 20; ++i) q += fmt::format("|{:.2f}|{}", 250.0 + 0.01 * (i + 1), 12 + i * 5 + k);
    lines.push_back(q);
    lines.push_back(fmt::format("T|SBER|{}|{:.2f}|{}|{}", 1700000000 + k, 250.0 + 0.01 * k, 3 + k, k % 2 ? "B" : "S"));
    lines.push_back(fmt::format("O|{}|active|{}|{}|250.{}|0", 5000001 + k, k, 10 - k, k));
    lines.push_back(fmt::format("Z|trade|FIRM1|ACC1|TQBR|SBER|{}|{}|4|250.{}|{}|{}|0.10|0.20|0.05|{}", 9000001 + k,
                                5000001 + k, k, 3 + k, 750 + k, 1700000000 + k));
  }
  return lines;
}

double baseline_ns_per_line(const std::vector<std::string>& lines) {
  std::vector<std::string_view> fields;
  double sink = 0;
  const int rounds = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const auto& l : lines) {
      kq::split_collect_strs(l, '|', fields);
      for (std::string_view f : fields) {
        if (f.empty() || !((f[0] >= '0' && f[0] <= '9') || f[0] == '-' || f[0] == '+')) continue;
        double v = 0;
        std::from_chars(f.data(), f.data() + f.size(), v);
        sink += v;
      }
    }
  }
  benchmark::DoNotOptimize(sink);
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return ns / (rounds * static_cast<double>(lines.size()));
}

void BM_parse_bridge_line(benchmark::State& state) {
  const auto lines = corpus();
  size_t i = 0, records = 0;
  uint64_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto r = kq::parse_bridge_line(lines[i]);
    records += std::holds_alternative<kq::BridgeLine>(r);
    benchmark::DoNotOptimize(r);
    if (++i == lines.size()) i = 0;
    ++n;
  }
  const double ours = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(n ? n : 1);
  const double bare = baseline_ns_per_line(lines);
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_parse_bridge_line);

}  // namespace
