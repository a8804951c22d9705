/*
 * Collects wake-to-screen delays and sums them up in a log line about once a second; the period is
 * checked only when a sample arrives, so an idle stretch yields no line.
 */
#include "korvid/ui/app/perf.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace korvid::ui::app {

double percentile_ms(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // For 10 samples, p = 99 gives ceil(9.9) = 10, the largest, and p = 50 gives 5, the fifth
  // smallest.
  double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
  size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

std::optional<std::string> wake_to_present_add(WakeToPresent& w, Instant now, Nanos sample) {
  if (!w.period_start) w.period_start = now;
  // Negative delays count as 0.
  w.samples_ms.push_back(static_cast<double>(std::max(sample, Nanos{0}).count()) / 1e6);
  if (w.keep_all) w.all_ms.push_back(w.samples_ms.back());
  if (now - *w.period_start < std::chrono::seconds(1)) return std::nullopt;
  double max = *std::max_element(w.samples_ms.begin(), w.samples_ms.end());
  std::string line =
      fmt::format("perf: wake_to_present n={} p50_ms={:.2f} p99_ms={:.2f} max_ms={:.2f}", w.samples_ms.size(),
                  percentile_ms(w.samples_ms, 50), percentile_ms(w.samples_ms, 99), max);
  w.samples_ms.clear();
  w.period_start = now;
  return line;
}

}  // namespace korvid::ui::app
