// Wake to screen: from a data wake's send stamp to the end of the first redraw of each window
// that started after the UI took the wake. With ZELK_PERF_LOG on, each period of at least one
// second that had samples gives one "perf: wake_to_present" line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvid/util/clock.h"

namespace korvid::ui::app {

struct WakeToPresent {
  std::vector<double> samples_ms;
  std::optional<Instant> period_start;
  bool keep_all = false;  // benchmarks read every sample afterwards
  std::vector<double> all_ms;
};

// Nearest-rank percentile (0 < p <= 100) of unsorted samples; 0 for none.
double percentile_ms(std::vector<double> samples, double p);
// Adds one sample taken at `now`; returns the line when it closed a period.
std::optional<std::string> wake_to_present_add(WakeToPresent& w, Instant now, Nanos sample);

}  // namespace korvid::ui::app
